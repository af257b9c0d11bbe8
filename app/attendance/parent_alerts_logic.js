// Parent alerts of absences: the queue alertsP ({id, k, sid, d, st, t, tm}), the message to the
// parents and the SMS and WhatsApp links that carry it. The application sends nothing itself: the
// links open the user's messaging application, and the user marks the state by hand.
import { requireRight } from '../core/accounts/rights.js';
import { formatDateFr, newId } from '../core/values.js';
import { activeStudentsOfClass } from '../academics/classes_logic.js';
import { ATTENDANCE_RIGHT, ATT_TEXTS, dayKey, dayMark, displayName, mayMarkClass, validIsoDate } from './attendance_logic.js';

export const ALERT_STATES = { w: '⏳ en attente', ok: '✓ envoyée', bad: '⚠ échec' };

export const ALERT_TEXTS = {
  hint: 'Aucun message n\'est envoyé automatiquement par l\'application. « Mettre en file » enregistre l\'alerte dans '
    + 'l\'application ; « SMS » et « WhatsApp » ouvrent votre application de messagerie avec le texte prêt ; marquez '
    + 'ensuite l\'état vous-même (l\'application ne peut pas savoir si le message est réellement parti).',
  empty: 'Aucune alerte en file pour ce jour.',
  noPhone: 'non renseigné',
  unknown: 'Alerte introuvable.',
  badState: 'État d\'alerte invalide.',
};

const fail = (error) => ({ ok: false, error });
const queue = (doc) => (Array.isArray(doc?.alertsP) ? doc.alertsP : []);
const className = (doc, id) => (doc.classes || []).find((c) => c && c.id === id)?.lib || id;

// The parent phone as a number to dial: digits and "+" only ("" when none).
export const phoneDigits = (text) => String(text ?? '').replace(/[^\d+]/g, '');

export function alertMessage(doc, student, date) {
  const school = String(doc?.school?.nom ?? '').trim() || 'complexe scolaire';
  return `Bonjour, nous vous informons que ${displayName(student)} était absent(e) le ${formatDateFr(date)} au ${school}. `
    + 'Merci de nous contacter en cas de besoin.';
}

// The device's SMS application on PHONE with TEXT ready.
export const smsLink = (phone, text) => `sms:${phoneDigits(phone)}?body=${encodeURIComponent(text)}`;

// A WhatsApp chat with PHONE (international form without its "+") and TEXT ready. The school PC
// has no Internet, so the link opens the installed application rather than a web address.
export const whatsappLink = (phone, text) =>
  `whatsapp://send?phone=${phoneDigits(phone).replace(/^\+/, '')}&text=${encodeURIComponent(text)}`;

// The class's students marked absent ("A") in the day grid on DATE.
export const absentsOfDay = (doc, classId, date) =>
  activeStudentsOfClass(doc, classId).filter((s) => dayMark(doc, date, s.id) === 'A');

// The queued alerts of DATE for the class's students, in the class order.
export function alertsOfDay(doc, classId, date) {
  const order = new Map(activeStudentsOfClass(doc, classId).map((s, i) => [s.id, { i, s }]));
  return queue(doc).filter((a) => a && a.d === date && order.has(a.sid))
    .sort((a, b) => order.get(a.sid).i - order.get(b.sid).i)
    .map((alert) => ({ alert, student: order.get(alert.sid).s }));
}

// "Mettre en file les absents du jour": one waiting alert per absent student not queued yet for DATE.
export function queueAbsents(doc, ctx, { classId, date }, makeId = newId) {
  const allowed = mayMarkClass(doc, ctx, classId);
  if (allowed !== true) return fail(allowed);
  if (!validIsoDate(date)) return fail(ATT_TEXTS.badDate);
  if (!Array.isArray(doc.alertsP)) doc.alertsP = [];
  const queued = new Set(doc.alertsP.filter((a) => a && a.d === date).map((a) => a.sid));
  let n = 0;
  for (const s of absentsOfDay(doc, classId, date)) {
    if (queued.has(s.id)) continue;
    doc.alertsP.push({ id: makeId(), k: dayKey(date, s.id), sid: s.id, d: date, st: 'w', t: ctx.now || '', tm: '' });
    n += 1;
  }
  return {
    ok: true,
    journal: n ? [{ action: 'Alertes parents mises en file', detail: `${className(doc, classId)} ${formatDateFr(date)} : ${n}`, extra: { o: 'presence' } }] : [],
    notice: `${n} alerte(s) mise(s) en file.`,
  };
}

// "✓ Envoyée" (the time noted), "⚠ Échec" or "⏳" (back to waiting).
export function setAlertState(doc, ctx, { id, st }) {
  if (!requireRight(doc, ctx.user, ATTENDANCE_RIGHT, ctx.hooks || {})) return fail('');
  if (!(st in ALERT_STATES)) return fail(ALERT_TEXTS.badState);
  const alert = queue(doc).find((a) => a && a.id === id);
  if (!alert) return fail(ALERT_TEXTS.unknown);
  const student = (doc.students || []).find((s) => s && s.id === alert.sid);
  const allowed = mayMarkClass(doc, ctx, student?.classId);
  if (allowed !== true) return fail(allowed);
  if (alert.st === st) return { ok: true, journal: [] };
  const before = alert.st;
  alert.st = st;
  if (st === 'ok') alert.tm = ctx.now || '';
  return {
    ok: true,
    journal: [{
      action: 'Alerte parent',
      detail: `${displayName(student)} — ${formatDateFr(alert.d)} : ${ALERT_STATES[st]}`,
      extra: { o: 'presence', id: alert.id, old: before, nw: st },
    }],
  };
}
