// Staff presence over the school document: the day grid attT ("<date>|<staff>" → "P", "R", "A"
// or "J"), the hour exceptions attHx ("<date>|<staff>|<period>" → "A"), the hours of a day and of
// a school month derived from the timetable, the grid's totals, and the operations that write them.
//
// A day's teaching periods are frozen in attTp ("<date>|<staff>" → { p: [period indices], s }) when
// the day is first marked present, so that a later change of the timetable leaves the hours of the
// days already marked (and so their pay) as they were. `s` tells whether the person then had a slot
// anywhere in the timetable (a day without a lesson then counts nothing instead of hJour).
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { logOperation } } and answer
// { ok: true, journal, notice } or { ok: false, error, journal }.
import { hasProfile, refusalText, subjectTeacher } from '../core/accounts/rights.js';
import { formatDateFr, schoolMonthCalendar, SCHOOL_MONTHS } from '../core/values.js';
import { weekdayOf, teachingPeriods, hasAnySlot, periodList, workingDays } from './timetable_logic.js';
import { validIsoDate } from './attendance_logic.js';
import { putKey } from '../core/store/added_keys.js';

// Every profile of the page may mark.
export const MARK_ROLES = 'ADSC';
export const STAFF_MARKS = ['P', 'R', 'A', 'J'];
export const STAFF_SHOWN = { P: '✔', R: 'R', A: 'X', J: 'J' };

export const PRESENCE_TEXTS = {
  noStaff: "Ajoutez d'abord le personnel.",
  noDay: "Cliquez d'abord sur le numéro du jour (en-tête de colonne).",
  noDayClear: "Cliquez d'abord sur le numéro du jour.",
  notSchoolDay: "Ce jour n'est pas un jour de classe.",
  badDate: 'Date invalide.',
  badMark: 'Marque invalide : P, R, A, J ou vide.',
  badMonth: "Mois hors de l'année scolaire.",
  missing: 'Employé introuvable.',
  noTeacher: 'Aucun enseignant.',
  noLesson: "Aucun cours prévu pour cet enseignant ce jour-là dans l'emploi du temps.",
  exceptionHint: "Décochez l'heure où l'enseignant était absent (les autres heures du jour restent comptées).",
  hint: "Cochez la JOURNÉE de présence de l'enseignant : ses heures de cours du jour sont calculées automatiquement " +
    "d'après l'emploi du temps. Pour une absence d'une seule heure, utilisez « ⏱ Exception horaire ». " +
    '✔ présent → R retard → X absent → J justifié.',
};

const fail = (error, journal = []) => ({ ok: false, error, journal });
const pad2 = (n) => String(n).padStart(2, '0');
const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const staffOf = (doc, id) => (Array.isArray(doc?.staff) ? doc.staff : []).find((s) => s && s.id === id) || null;
export const staffLabel = (s) => [s?.civ, s?.nom].map((p) => String(p ?? '').trim()).filter(Boolean).join(' ');

export const validMonth = (month) => Number.isInteger(month) && month >= 0 && month <= 11;

// ---------------------------------------------------------------- days of a school month

// Every calendar day of school month MONTH, with whether the timetable works that weekday.
export function staffMonthDays(doc, month) {
  if (!validMonth(month)) return [];
  const { year, month: m0 } = schoolMonthCalendar(doc?.school?.annee, month);
  const count = new Date(Date.UTC(year, m0 + 1, 0)).getUTCDate();
  const worked = new Set(workingDays(doc));
  const out = [];
  for (let d = 1; d <= count; d += 1) {
    const iso = `${year}-${pad2(m0 + 1)}-${pad2(d)}`;
    const weekday = weekdayOf(iso);
    out.push({ iso, day: d, weekday, school: worked.has(weekday) });
  }
  return out;
}

export const isStaffSchoolDay = (doc, iso) => validIsoDate(iso) && workingDays(doc).includes(weekdayOf(iso));

export function staffMonthTitle(doc, month) {
  const { year } = schoolMonthCalendar(doc?.school?.annee, month);
  return `${SCHOOL_MONTHS[month]} ${year}`;
}

// ---------------------------------------------------------------- reading the grid

export const staffKey = (date, staffId) => `${date}|${staffId}`;
export const exceptionKey = (date, staffId, period) => `${date}|${staffId}|${period}`;

export function staffMark(doc, date, staffId) {
  const v = obj(doc?.attT)[staffKey(date, staffId)];
  return STAFF_MARKS.includes(v) ? v : '';
}

export const isException = (doc, date, staffId, period) => obj(doc?.attHx)[exceptionKey(date, staffId, period)] === 'A';

// empty → P → R → A → J → empty.
export function nextStaffMark(value) {
  const i = STAFF_MARKS.indexOf(value);
  return i < 0 ? 'P' : i === STAFF_MARKS.length - 1 ? '' : STAFF_MARKS[i + 1];
}

// The periods a day counts: those frozen when it was marked, else the timetable of today.
export function dayPeriods(doc, staffId, date) {
  const frozen = obj(doc?.attTp)[staffKey(date, staffId)];
  if (frozen && Array.isArray(frozen.p)) return { periods: frozen.p.filter(Number.isInteger), anySlot: !!frozen.s };
  return { periods: teachingPeriods(doc, staffId, weekdayOf(date)), anySlot: hasAnySlot(doc, staffId) };
}

export function dayHours(doc, staff, date) {
  if (!staff) return 0;
  const mark = staffMark(doc, date, staff.id);
  if (mark !== 'P' && mark !== 'R') return 0;
  const { periods, anySlot } = dayPeriods(doc, staff.id, date);
  if (!periods.length) return anySlot ? 0 : Math.max(0, Number(staff.hJour) || 0);
  return periods.filter((p) => !isException(doc, date, staff.id, p)).length;
}

export function gridHours(doc, staff, month) {
  return staffMonthDays(doc, month).reduce((sum, d) => sum + dayHours(doc, staff, d.iso), 0);
}

export function presentDays(doc, staffId, month) {
  return staffMonthDays(doc, month).filter((d) => ['P', 'R'].includes(staffMark(doc, d.iso, staffId))).length;
}

export function plannedHours(doc, staff, month) {
  if (!staff) return 0;
  const byWeekday = new Map();
  let sum = 0;
  for (const d of staffMonthDays(doc, month)) {
    if (!d.school) continue;
    if (!byWeekday.has(d.weekday)) byWeekday.set(d.weekday, teachingPeriods(doc, staff.id, d.weekday).length);
    sum += byWeekday.get(d.weekday);
  }
  return sum;
}

export function exceptionCount(doc, staffId, month) {
  const days = new Set(staffMonthDays(doc, month).map((d) => d.iso));
  let n = 0;
  for (const [key, v] of Object.entries(obj(doc?.attHx))) {
    const [date, id] = key.split('|');
    if (v === 'A' && id === staffId && days.has(date)) n += 1;
  }
  return n;
}

// Row totals: "Présent" = P + R, "Retards", "Absences", "Justifiées", "Taux".
export function staffTotals(doc, staffId, days) {
  const c = { P: 0, R: 0, A: 0, J: 0 };
  for (const d of days) {
    const v = staffMark(doc, d.iso, staffId);
    if (v) c[v] += 1;
  }
  const marked = c.P + c.R + c.A + c.J;
  return { present: c.P + c.R, late: c.R, absent: c.A, justified: c.J, rate: marked ? `${Math.round((100 * (c.P + c.R)) / marked)} %` : '' };
}

// The persons of the hour exception dialog: teachers and hourly staff.
export const exceptionStaff = (doc) => (Array.isArray(doc?.staff) ? doc.staff : [])
  .filter((s) => s && (s.fonction === 'Enseignant' || s.mode === 'Horaire'));

// The teacher's periods of DATE for the exception dialog: [{ period, label, subject, className, excepted }].
export function exceptionRows(doc, staffId, date) {
  const periods = periodList(doc);
  // A period removed from the timetable since (index -1) always counts: it is not offered.
  const list = dayPeriods(doc, staffId, date).periods.filter((p) => p >= 0);
  const day = weekdayOf(date);
  const slots = Array.isArray(doc?.edt?.slots) ? doc.edt.slots : [];
  const subjects = new Map((doc?.subjects || []).filter(Boolean).map((s) => [s.id, s]));
  const classes = new Map((doc?.classes || []).filter(Boolean).map((c) => [c.id, c]));
  // The teacher's own slot of that period, not another class's lesson at the same time.
  const own = (s) => {
    const subject = s && subjects.get(s.subjectId);
    return !!subject && subject.classId === s.classId && subjectTeacher(doc, subject)?.id === staffId;
  };
  return list.map((p) => {
    const slot = slots.find((s) => s && s.jour === day && s.periode === p && own(s));
    const subject = slot ? subjects.get(slot.subjectId) : null;
    return {
      period: p, label: periods[p]?.label || `Période ${p + 1}`,
      subject: subject?.lib || '—', className: slot ? classes.get(slot.classId)?.lib || '' : '',
      excepted: isException(doc, date, staffId, p),
    };
  });
}

// ---------------------------------------------------------------- operations

function mayMark(doc, ctx) {
  if (hasProfile(doc, ctx.user, MARK_ROLES)) return true;
  const journal = [{ action: 'Accès refusé', detail: 'presence_ens', extra: { r: 'REFUSÉ', o: 'permission', id: 'presence_ens' } }];
  return fail(refusalText('presence_ens'), journal);
}

// Freezing happens once, at the first present mark of the day.
function freezeDay(doc, staffId, date) {
  if (!doc.attTp || typeof doc.attTp !== 'object') doc.attTp = {};
  const key = staffKey(date, staffId);
  if (doc.attTp[key]) return;
  putKey(doc.attTp, key, { p: teachingPeriods(doc, staffId, weekdayOf(date)), s: hasAnySlot(doc, staffId) });
}

export function writeStaffMark(doc, staffId, date, value) {
  if (!doc.attT || typeof doc.attT !== 'object') doc.attT = {};
  const key = staffKey(date, staffId);
  if (value) {
    if (value === 'P' || value === 'R') freezeDay(doc, staffId, date);
    putKey(doc.attT, key, value);
  } else delete doc.attT[key];
}

export function setStaffMark(doc, ctx, { staffId, date, value }) {
  const allowed = mayMark(doc, ctx);
  if (allowed !== true) return allowed;
  if (!validIsoDate(date)) return fail(PRESENCE_TEXTS.badDate);
  if (value !== '' && !STAFF_MARKS.includes(value)) return fail(PRESENCE_TEXTS.badMark);
  if (!isStaffSchoolDay(doc, date)) return fail(PRESENCE_TEXTS.notSchoolDay);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(PRESENCE_TEXTS.missing);
  const before = staffMark(doc, date, staffId);
  if (before === value) return { ok: true, journal: [] };
  writeStaffMark(doc, staffId, date, value);
  return {
    ok: true,
    journal: [{
      action: 'Présence du personnel',
      detail: `${formatDateFr(date)} — ${staffLabel(staff)} : ${value ? STAFF_SHOWN[value] : 'effacé'}`,
      extra: { o: 'presence_ens', id: staffKey(date, staffId), old: before, nw: value },
    }],
  };
}

export const cycleStaffMark = (doc, ctx, { staffId, date }) =>
  setStaffMark(doc, ctx, { staffId, date, value: nextStaffMark(staffMark(doc, date, staffId)) });

function dayGuard(doc, ctx, date, noDay) {
  const allowed = mayMark(doc, ctx);
  if (allowed !== true) return allowed;
  if (!date) return fail(noDay);
  if (!validIsoDate(date)) return fail(PRESENCE_TEXTS.badDate);
  if (!isStaffSchoolDay(doc, date)) return fail(PRESENCE_TEXTS.notSchoolDay);
  return true;
}

// "✔ Tout présent (jour choisi)": "P" for every person without a mark; marks already typed stay.
export function allPresentStaff(doc, ctx, { date }) {
  const allowed = dayGuard(doc, ctx, date, PRESENCE_TEXTS.noDay);
  if (allowed !== true) return allowed;
  let n = 0;
  for (const s of (doc.staff || []).filter(Boolean)) {
    if (staffMark(doc, date, s.id)) continue;
    writeStaffMark(doc, s.id, date, 'P');
    n += 1;
  }
  return {
    ok: true,
    journal: n ? [{ action: 'Tout présent (personnel)', detail: `${formatDateFr(date)} : ${n} personne(s)`, extra: { o: 'presence_ens' } }] : [],
    notice: `${n} personne(s) marquée(s) présente(s).`,
  };
}

export function clearStaffDay(doc, ctx, { date }) {
  const allowed = dayGuard(doc, ctx, date, PRESENCE_TEXTS.noDayClear);
  if (allowed !== true) return allowed;
  let n = 0;
  for (const s of (doc.staff || []).filter(Boolean)) {
    if (!staffMark(doc, date, s.id)) continue;
    writeStaffMark(doc, s.id, date, '');
    n += 1;
  }
  return {
    ok: true,
    journal: n ? [{ action: 'Effacer le jour (personnel)', detail: `${formatDateFr(date)} : ${n} marque(s)`, extra: { o: 'presence_ens' } }] : [],
    notice: `${n} marque(s) retirée(s).`,
  };
}

// "Enregistrer" of the exception dialog: TICKED holds the periods the teacher did teach.
export function saveHourExceptions(doc, ctx, { staffId, date, ticked }) {
  const allowed = mayMark(doc, ctx);
  if (allowed !== true) return allowed;
  if (!validIsoDate(date)) return fail(PRESENCE_TEXTS.badDate);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(PRESENCE_TEXTS.missing);
  const periods = dayPeriods(doc, staffId, date).periods.filter((p) => p >= 0);
  if (!periods.length) return fail(PRESENCE_TEXTS.noLesson);
  const kept = new Set((ticked || []).map(Number));
  if (!doc.attHx || typeof doc.attHx !== 'object') doc.attHx = {};
  const removed = [];
  for (const p of periods) {
    const key = exceptionKey(date, staffId, p);
    if (kept.has(p)) delete doc.attHx[key];
    else { putKey(doc.attHx, key, 'A'); removed.push(p); }
  }
  if (!staffMark(doc, date, staffId)) writeStaffMark(doc, staffId, date, 'P');
  const labels = periodList(doc);
  return {
    ok: true,
    journal: [{
      action: 'Exception horaire',
      detail: `${staffLabel(staff)} — ${formatDateFr(date)} : ${removed.length ? removed.map((p) => labels[p]?.label || p).join(', ') : 'aucune heure retirée'}`,
      extra: { o: 'presence_ens', id: staffKey(date, staffId) },
    }],
    notice: 'Exception horaire enregistrée.',
  };
}
