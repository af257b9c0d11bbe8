// The queue of messages to families (`notifs`), fed by the grade book's setter and the day grid of
// attendance inside their own operations, so a message is saved with the mark that caused it.
// A marks message gathers the student's marks typed the same day; an attendance message is one per
// student and day. Nothing is sent from here: the page "notifnotes" hands the text to the user.
import { newId, todayIso } from '../core/values.js';
import { FAMILY_LETTER } from '../core/accounts/rights.js';

const queueOf = (doc) => {
  if (!Array.isArray(doc.notifs)) doc.notifs = [];
  return doc.notifs;
};
const sameItem = (a, b) => String(a.t) === String(b.t) && a.sb === b.sb && a.f === b.f;
const login = (ctx) => String(ctx?.user?.login ?? '');
const isFamily = (ctx) => ctx?.user?.role === FAMILY_LETTER;
const nowIso = (ctx) => ctx?.now || new Date().toISOString();
const makeId = (ctx) => (typeof ctx?.newId === 'function' ? ctx.newId() : newId());
const absentValue = (v) => v === null || v === undefined || v === '' || (typeof v === 'number' && !Number.isFinite(v));

/*
 * One class or composition mark changed through the grade book's setter: { period, studentId,
 * subjectId, label, field: "cl"|"co", before, after, scale }. Today's waiting message of the student
 * gains, replaces or loses the item; a mark that differs from one already sent is a correction.
 */
export function queueMarkChange(doc, ctx, change) {
  if (doc?.school?.notifDev === false || isFamily(ctx)) return;
  const { period, studentId, subjectId, field, before, after } = change;
  if (field !== 'cl' && field !== 'co') return;
  if (before === after || (absentValue(before) && absentValue(after))) return;
  const queue = queueOf(doc);
  const now = nowIso(ctx);
  const today = todayIso(new Date(now));
  const item = { t: String(period), sb: subjectId, lb: String(change.label ?? ''), f: field };
  const waiting = queue.find((m) => m && !m.kind && !m.sent && m.sid === studentId && m.d === today);
  if (absentValue(after)) {
    if (!waiting) return;
    waiting.items = (waiting.items || []).filter((it) => !sameItem(it, item));
    waiting.ts = now;
    if (!waiting.items.length) queue.splice(queue.indexOf(waiting), 1);
    return;
  }
  const corr = queue.some((m) => m && !m.kind && m.sent && m.sid === studentId
    && (m.items || []).some((it) => sameItem(it, item) && it.v !== after));
  const message = waiting || { id: makeId(ctx), sid: studentId, d: today, items: [], by: login(ctx), ts: now };
  if (!waiting) queue.push(message);
  message.items = (message.items || []).filter((it) => !sameItem(it, item));
  message.items.push({ ...item, v: after, mx: Number(change.scale) || 20, ...(corr ? { corr: true } : {}) });
  message.ts = now;
}

/*
 * One day mark of a student changed in the attendance grid: { date, studentId, before, after }.
 * "A" or "R" queue (or update) the unsent message of that day, unless the same value was already
 * sent; anything else withdraws the unsent one.
 */
export function queueAttendanceChange(doc, ctx, { date, studentId, before, after }) {
  if (doc?.school?.notifAbs === false || isFamily(ctx)) return;
  if ((before || '') === (after || '')) return;
  if (!(doc.students || []).some((s) => s && s.id === studentId)) return;
  const queue = queueOf(doc);
  const ofDay = (m) => m && m.kind === 'abs' && m.sid === studentId && m.d === date;
  const waiting = queue.find((m) => ofDay(m) && !m.sent);
  if (after !== 'A' && after !== 'R') {
    if (waiting) queue.splice(queue.indexOf(waiting), 1);
    return;
  }
  const now = nowIso(ctx);
  if (waiting) {
    waiting.items = [{ ab: after }];
    waiting.ts = now;
    return;
  }
  if (queue.some((m) => ofDay(m) && m.sent && m.items?.[0]?.ab === after)) return;
  queue.push({ id: makeId(ctx), sid: studentId, d: date, kind: 'abs', items: [{ ab: after }], by: login(ctx), ts: now });
}
