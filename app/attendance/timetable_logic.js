// The school's weekly timetable as the other features read it: the periods and working days, the
// lessons of a class on a date with their teacher and room, conflicts, the hours of a teacher, the
// checking of a new period list and the remap of every record that names a period by its index.
//
// Pure functions on the document (`doc.edt` = { periodes, jours, slots }); no DOM, no clock.
import { WEEKDAYS } from '../core/values.js';
import { subjectTeacher } from '../core/accounts/rights.js';
import { DEFAULT_PERIODES } from '../core/store/document.js';

export { WEEKDAYS };
export const DEFAULT_JOURS = [1, 2, 3, 4, 5, 6];
export const SATURDAY = 6;
export const ROOM_MAX = 20;
const BREAK_MARK = '|R';
const FIRST_BREAK = 'Récréation';
const LATER_BREAK = 'Pause';
// One or two digits, "h", optional two digits: "08h-09h" is 8:00 to 9:00.
const TIME = /(\d{1,2})h(\d{2})?/g;

export const PERIOD_TEXTS = {
  tooFew: 'Il faut au moins 2 périodes (une ligne par période).',
  noTime: (n, line) => `Ligne ${n} : indiquez le début et la fin (ex. 07h45-08h45) : « ${line} ».`,
  badTime: (n, line) => `Ligne ${n} : heure impossible : « ${line} ».`,
  endBeforeStart: (n, line) => `Ligne ${n} : la période finit avant de commencer : « ${line} ».`,
  overlap: (n, line, previous) => `Ligne ${n} : « ${line} » chevauche la période précédente « ${previous} ».`,
  recordsOnRemoved: (label, n) => `La période « ${label} » est supprimée alors que ${n} présence(s) ` +
    'enregistrée(s) s\'y rapportent : modifiez plutôt son horaire.',
};

const list = (value) => (Array.isArray(value) ? value : []);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// ---------------------------------------------------------------- periods and days

export function timetableOf(doc) {
  const edt = isObject(doc?.edt) ? doc.edt : {};
  return {
    periodes: Array.isArray(edt.periodes) ? edt.periodes.map(String) : [...DEFAULT_PERIODES],
    jours: Array.isArray(edt.jours) ? edt.jours.filter(Number.isInteger) : [...DEFAULT_JOURS],
    slots: list(edt.slots).filter(isObject),
  };
}

export const periodLabel = (text) => String(text ?? '').split('|')[0].trim();
export const isBreakText = (text) => String(text ?? '').trim().endsWith(BREAK_MARK);

// Minutes since midnight of a label's start and end; null for a label without two times. The hours
// are read as written: checkPeriodLines says whether they are possible.
export function periodTimes(label) {
  const times = [...String(label ?? '').matchAll(TIME)].map((m) => ({ h: Number(m[1]), m: Number(m[2] || 0) }));
  if (times.length < 2) return null;
  const [a, b] = times;
  return { start: a.h * 60 + a.m, end: b.h * 60 + b.m, valid: [a, b].every((t) => t.h <= 23 && t.m <= 59) };
}

// [{ index, label, isBreak, breakName, start, end }]; start/end in minutes, null without a time.
export function periodList(doc) {
  let breaks = 0;
  return timetableOf(doc).periodes.map((text, index) => {
    const isBreak = isBreakText(text);
    const label = periodLabel(text);
    const times = periodTimes(label);
    const breakName = isBreak ? (breaks++ === 0 ? FIRST_BREAK : LATER_BREAK) : '';
    return { index, label, isBreak, breakName, start: times ? times.start : null, end: times ? times.end : null };
  });
}

export const lessonPeriods = (doc) => periodList(doc).filter((p) => !p.isBreak);
export const workingDays = (doc) => [...new Set(timetableOf(doc).jours)].sort((a, b) => a - b);

// The weekday of an ISO date, read at noon so that no time-zone change moves it.
export function weekdayOf(isoDate) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(isoDate ?? ''));
  if (!m) return -1;
  return new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12)).getUTCDay();
}

export const isWorkingDay = (doc, isoDate) => workingDays(doc).includes(weekdayOf(isoDate));

// ---------------------------------------------------------------- slots and lessons

export const slotAt = (doc, classId, day, period) =>
  timetableOf(doc).slots.find((s) => s.classId === classId && s.jour === day && s.periode === period) || null;

const subjectIndex = (doc) => new Map(list(doc?.subjects).filter(Boolean).map((s) => [s.id, s]));

// The subject of a slot, when it still exists and belongs to the slot's class.
function slotSubject(subjects, slot) {
  const subject = subjects.get(slot.subjectId);
  return subject && subject.classId === slot.classId ? subject : null;
}

export const normalRoom = (room) => String(room ?? '').trim().toLowerCase();

/*
 * The lessons of a class on a date: [{ periode, label, start, end, subjectId, subject, teacher,
 * staffId, salle }] in period order. None on a day that is not a working day; breaks and slots whose
 * subject was deleted are left out. The teacher is derived now from the subject (the teacher rule).
 */
export function lessonsOfClass(doc, classId, isoDate) {
  const day = weekdayOf(isoDate);
  if (!workingDays(doc).includes(day)) return [];
  return lessonsOfClassOnWeekday(doc, classId, day);
}

export function lessonsOfClassOnWeekday(doc, classId, day) {
  const periods = periodList(doc);
  const subjects = subjectIndex(doc);
  const out = [];
  for (const slot of timetableOf(doc).slots) {
    if (slot.classId !== classId || slot.jour !== day) continue;
    const period = periods[slot.periode];
    const subject = slotSubject(subjects, slot);
    if (!period || period.isBreak || !subject) continue;
    const teacher = subjectTeacher(doc, subject);
    out.push({
      periode: slot.periode, label: period.label, start: period.start, end: period.end,
      subjectId: subject.id, subject, teacher, staffId: teacher ? teacher.id : '', salle: String(slot.salle ?? '').trim(),
    });
  }
  return out.sort((a, b) => a.periode - b.periode);
}

/*
 * Walking the slots in stored order, a slot whose subject has a teacher conflicts with the first
 * earlier slot of the same teacher, day and period: [{ teacher, day, period, first, second }].
 * Slots on days no longer worked or on periods that became breaks still count.
 */
export function teacherConflicts(doc) {
  const subjects = subjectIndex(doc);
  const teachers = new Map();
  const firstAt = new Map();
  const out = [];
  for (const slot of timetableOf(doc).slots) {
    const subject = slotSubject(subjects, slot);
    if (!subject) continue;
    if (!teachers.has(subject.id)) teachers.set(subject.id, subjectTeacher(doc, subject));
    const teacher = teachers.get(subject.id);
    if (!teacher || !teacher.id) continue;
    const key = `${teacher.id}|${slot.jour}|${slot.periode}`;
    const first = firstAt.get(key);
    if (first) out.push({ teacher, day: slot.jour, period: slot.periode, first, second: slot });
    else firstAt.set(key, slot);
  }
  return out;
}

// The slots (records of doc.edt.slots) that take part in a teacher conflict.
export function conflictSlots(doc) {
  const set = new Set();
  for (const c of teacherConflicts(doc)) set.add(c.first).add(c.second);
  return set;
}

// The slots whose room is also given to another slot of the same day and period (case and outer
// spaces ignored).
export function roomConflictSlots(doc) {
  const byTime = new Map();
  for (const slot of timetableOf(doc).slots) {
    const room = normalRoom(slot.salle);
    if (!room) continue;
    const key = `${slot.jour}|${slot.periode}|${room}`;
    byTime.set(key, [...(byTime.get(key) || []), slot]);
  }
  const set = new Set();
  for (const slots of byTime.values()) if (slots.length > 1) for (const s of slots) set.add(s);
  return set;
}

function teacherSlots(doc, staffId) {
  const subjects = subjectIndex(doc);
  const teachers = new Map();
  return timetableOf(doc).slots.filter((slot) => {
    const subject = slotSubject(subjects, slot);
    if (!subject || !staffId) return false;
    if (!teachers.has(subject.id)) teachers.set(subject.id, subjectTeacher(doc, subject));
    return teachers.get(subject.id)?.id === staffId;
  });
}

// The distinct lesson periods, ascending, at which the teacher has a slot on that weekday.
export function teachingPeriods(doc, staffId, weekday) {
  const periods = periodList(doc);
  const set = new Set(teacherSlots(doc, staffId)
    .filter((s) => s.jour === weekday && periods[s.periode] && !periods[s.periode].isBreak).map((s) => s.periode));
  return [...set].sort((a, b) => a - b);
}

// Slots whose subject the teacher teaches, on any stored day.
export const weeklyHours = (doc, staffId) => teacherSlots(doc, staffId).length;

// Whether the teacher has any slot at all (a day without lessons then counts no default hours).
export const hasAnySlot = (doc, staffId) => weeklyHours(doc, staffId) > 0;

// ---------------------------------------------------------------- the period list

/*
 * The lines of the "Horaires" dialog: trimmed, empty ones dropped. Every line needs a start and an
 * end that are real hours, the end after the start, and no period may begin before the previous one
 * ends. { ok, periodes } or { ok: false, error }.
 */
export function checkPeriodLines(text) {
  const lines = String(text ?? '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  if (lines.length < 2) return { ok: false, error: PERIOD_TEXTS.tooFew };
  let previous = null;
  for (const [i, line] of lines.entries()) {
    const label = periodLabel(line);
    const times = periodTimes(label);
    if (!times) return { ok: false, error: PERIOD_TEXTS.noTime(i + 1, line) };
    if (!times.valid) return { ok: false, error: PERIOD_TEXTS.badTime(i + 1, line) };
    if (times.end <= times.start) return { ok: false, error: PERIOD_TEXTS.endBeforeStart(i + 1, line) };
    if (previous && times.start < previous.end) return { ok: false, error: PERIOD_TEXTS.overlap(i + 1, line, previous.line) };
    previous = { end: times.end, line };
  }
  return { ok: true, periodes: lines };
}

/*
 * Old index → new index (-1 when the period is gone) from the old list to the new one. Lines kept
 * word for word are matched first (longest common subsequence), so inserting or removing a period
 * moves nothing else; between two kept lines, the same number of old and new lines are paired in
 * order (an hour corrected in place keeps its lessons), otherwise each old line goes to the next new
 * line of its kind (lesson or break) whose hours overlap it; any old line left over is removed.
 */
export function periodMapping(oldList, newList) {
  const a = oldList.map((t) => String(t).trim());
  const b = newList.map((t) => String(t).trim());
  const n = a.length;
  const m = b.length;
  const lcs = Array.from({ length: n + 1 }, () => new Array(m + 1).fill(0));
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) lcs[i][j] = a[i] === b[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
  }
  const mapping = new Array(n).fill(-1);
  const pairGap = (i0, i1, j0, j1) => {
    if (i1 - i0 === j1 - j0) {
      for (let k = 0; k < i1 - i0; k++) mapping[i0 + k] = j0 + k;
      return;
    }
    // Unequal counts: each old period goes to the next new one of its kind whose hours overlap it.
    let next = j0;
    for (let k = i0; k < i1; k++) {
      for (let t = next; t < j1; t++) {
        if (!samePlace(a[k], b[t])) continue;
        mapping[k] = t;
        next = t + 1;
        break;
      }
    }
  };
  let i = 0;
  let j = 0;
  let gapI = 0;
  let gapJ = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      pairGap(gapI, i, gapJ, j);
      mapping[i] = j;
      i++; j++;
      gapI = i; gapJ = j;
    } else if (lcs[i + 1][j] >= lcs[i][j + 1]) i++;
    else j++;
  }
  pairGap(gapI, n, gapJ, m);
  return mapping;
}

function samePlace(oldText, newText) {
  if (isBreakText(oldText) !== isBreakText(newText)) return false;
  const x = periodTimes(periodLabel(oldText));
  const y = periodTimes(periodLabel(newText));
  return !!x && !!y && x.start < y.end && y.start < x.end;
}

const mapOf = (mapping) => (index) => (Number.isInteger(index) && index >= 0 && index < mapping.length ? mapping[index] : -1);

// Records other than the slots that name a period by its index and would lose their meaning if
// the period went away: roll calls by lesson and hour exceptions of staff presence.
export function periodRecordCounts(doc) {
  const counts = new Map();
  for (const member of ['attSeance', 'attHx']) {
    for (const key of Object.keys(isObject(doc?.[member]) ? doc[member] : {})) {
      const p = Number(key.split('|')[2]);
      if (Number.isInteger(p)) counts.set(p, (counts.get(p) || 0) + 1);
    }
  }
  return counts;
}

function remapKeys(object, map) {
  if (!isObject(object)) return object;
  const out = {};
  for (const [key, value] of Object.entries(object)) {
    const parts = key.split('|');
    if (parts.length < 3 || !/^\d+$/.test(parts[2])) {
      out[key] = value;
      continue;
    }
    const to = map(Number(parts[2]));
    if (to < 0) continue;
    parts[2] = String(to);
    out[parts.join('|')] = value;
  }
  return out;
}

/*
 * Moves every reference to a period from its old index to its new one, in place:
 * - `edt.slots[].periode` (a slot of a removed period is deleted),
 * - `attSeance` keys "<date>|<class>|<period>" and `attHx` keys "<date>|<staff>|<period>" (an entry
 *   of a removed period is dropped: callers refuse such a change first, see periodRecordCounts),
 * - `cahier[].per` with its span `nb` (an entry whose first period is removed keeps no hour),
 * - the periods frozen on a marked day of staff presence, `attTp[].p` (a removed period stays as -1:
 *   the hour was taught and is still paid).
 * mapping: old index → new index or -1, as from periodMapping. Returns the number of slots removed.
 */
export function remapPeriodReferences(doc, mapping) {
  const map = mapOf(mapping);
  let removed = 0;
  if (isObject(doc.edt) && Array.isArray(doc.edt.slots)) {
    const kept = [];
    for (const slot of doc.edt.slots) {
      if (!isObject(slot) || !Number.isInteger(slot.periode)) {
        kept.push(slot);
        continue;
      }
      const to = map(slot.periode);
      if (to < 0) {
        removed++;
        continue;
      }
      slot.periode = to;
      kept.push(slot);
    }
    doc.edt.slots = kept;
  }
  for (const member of ['attSeance', 'attHx']) if (isObject(doc[member])) doc[member] = remapKeys(doc[member], map);
  for (const frozen of Object.values(isObject(doc.attTp) ? doc.attTp : {})) {
    if (isObject(frozen) && Array.isArray(frozen.p)) frozen.p = frozen.p.map((p) => (p < 0 ? p : map(p)));
  }
  for (const entry of list(doc.cahier)) {
    if (!isObject(entry) || !Number.isInteger(entry.per)) continue;
    const first = map(entry.per);
    if (first < 0) {
      entry.per = '';
      entry.nb = 1;
      continue;
    }
    const span = Number.isInteger(entry.nb) && entry.nb > 1 ? entry.nb : 1;
    const last = map(entry.per + span - 1);
    entry.per = first;
    if (span > 1) entry.nb = last > first ? last - first + 1 : 1;
  }
  return removed;
}
