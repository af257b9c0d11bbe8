// Student attendance over the school document: the day grid (attS, "<date>|<student>" → "A", "R"
// or "J"; no entry = present), the lesson roll calls (attSeance, "<date>|<class>|<period>"), their
// merge into one status per student and day, the counts of a report period, the month grid's
// totals, and the operations that write them. No DOM, no clock: the pages pass what they need.
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { notify, logOperation }, now } and answer
// { ok: true, journal, notice } or { ok: false, error } (error "" when the rights check has spoken).
import { addRights, requireRight, hasRight, mayEditSubject, subjectTeacher, teacherClassIds, classSubjects }
  from '../core/accounts/rights.js';
import { putKey } from '../core/store/added_keys.js';
import { formatDateFr, schoolMonthCalendar, SCHOOL_MONTHS, WEEKDAYS } from '../core/values.js';
import { activeStudentsOfClass } from '../academics/classes_logic.js';
import { queueAttendanceChange } from '../academics/parent_messages_queue.js';
import { workingDays as timetableWorkingDays, weekdayOf, periodList, timetableOf } from './timetable_logic.js';

export const ATTENDANCE_RIGHT = 'presences.saisir';
addRights([{ key: ATTENDANCE_RIGHT, label: 'Saisir les présences des élèves' }], 'SE');

export const DAY_MARKS = ['A', 'R', 'J'];
export const SHOWN = { A: 'X', R: 'R', J: 'J' };
export const LESSON_MARKS = ['P', 'A', 'R'];
export const JUSTIFICATION_STATES = ['En attente', 'Justifiée', 'Non justifiée'];

export const ATT_TEXTS = {
  noClass: "Créez d'abord une classe.",
  noDay: "Cliquez d'abord sur le numéro du jour (en-tête de colonne).",
  noDayClear: "Cliquez d'abord sur le numéro du jour.",
  notSchoolDay: "Ce jour n'est pas un jour de classe.",
  badDate: 'Date invalide.',
  badMark: 'Marque invalide : X (absent), R (retard), J (justifié) ou vide (présent).',
  badLessonMark: 'Marque invalide : Présent, Absent ou Retard.',
  notInClass: "Cet élève n'est pas dans cette classe.",
  notYourClass: "Vous n'enseignez pas dans cette classe.",
  subject: 'Action non autorisée pour cette matière.',
  noSubject: "Cette classe n'a pas de matières : ajoutez-les dans « Matières et coefficients ».",
  badPeriod: "Cette période n'est pas une séance de l'emploi du temps.",
  noMarkToJustify: 'Seules une absence ou un retard se justifient.',
  badState: 'Statut de justification invalide.',
  legend: 'Seules les absences et retards se marquent : cliquez une case : X absent → R retard → J justifié → vide (= présent).',
  printLegend: 'X : absent · R : retard · J : absence justifiée · case vide : présent(e) · colonnes grisées : jour non ouvrable',
};

const fail = (error) => ({ ok: false, error });
const ISO = /^(\d{4})-(\d{2})-(\d{2})$/;
const pad2 = (n) => String(n).padStart(2, '0');

export function validIsoDate(text) {
  const m = ISO.exec(String(text ?? ''));
  if (!m) return false;
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]);
}

// ---------------------------------------------------------------- school days

// The timetable's working days, as a set for the grid's many lookups.
export const workingDays = (doc) => new Set(timetableWorkingDays(doc));

export function isSchoolDay(doc, iso, days = workingDays(doc)) {
  return validIsoDate(iso) && days.has(weekdayOf(iso));
}

// The days of school month I (0 = September … 11 = August) of the document's school year.
export function monthDays(doc, i) {
  const { year, month } = schoolMonthCalendar(doc?.school?.annee, Number(i));
  const count = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  const days = workingDays(doc);
  const out = [];
  for (let d = 1; d <= count; d += 1) {
    const iso = `${year}-${pad2(month + 1)}-${pad2(d)}`;
    const weekday = weekdayOf(iso);
    out.push({ iso, day: d, weekday, school: days.has(weekday), tip: `${WEEKDAYS[weekday]} ${d}` });
  }
  return out;
}

export const monthTitle = (doc, i) => {
  const { year } = schoolMonthCalendar(doc?.school?.annee, Number(i));
  return `${SCHOOL_MONTHS[Number(i)]} ${year}`;
};

// School month index of an ISO date (0 = September … 11 = August).
export const schoolMonthOf = (iso) => (Number(String(iso).slice(5, 7)) + 3) % 12;

// ---------------------------------------------------------------- the day grid

export const dayKey = (date, studentId) => `${date}|${studentId}`;

const grid = (doc) => (doc?.attS && typeof doc.attS === 'object' ? doc.attS : {});

export function dayMark(doc, date, studentId) {
  const v = grid(doc)[dayKey(date, studentId)];
  return DAY_MARKS.includes(v) ? v : '';
}

// A click: empty → A → R → J → empty.
export function nextMark(value) {
  const i = DAY_MARKS.indexOf(value);
  return i < 0 ? 'A' : i === DAY_MARKS.length - 1 ? '' : DAY_MARKS[i + 1];
}

// What a key typed on a grid cell means: a mark, "" for present, null for a key that is no mark.
export function markOfKey(key) {
  const k = String(key ?? '').toLowerCase();
  if (k === 'x' || k === 'a') return 'A';
  if (k === 'r') return 'R';
  if (k === 'j') return 'J';
  if (k === 'p' || k === 'delete' || k === 'backspace' || k === '0') return '';
  return null;
}

// The month grid's totals for one student over DAYS (from monthDays).
export function monthTotals(doc, studentId, days) {
  const counts = { A: 0, R: 0, J: 0 };
  let schoolDays = 0;
  const g = grid(doc);
  for (const d of days) {
    if (!d.school) continue;
    schoolDays += 1;
    const v = g[dayKey(d.iso, studentId)];
    if (v in counts) counts[v] += 1;
  }
  return { schoolDays, present: schoolDays - counts.A - counts.J, ...counts, rate: rateText(schoolDays, counts.A, counts.J) };
}

export function rateText(schoolDays, absent, justified) {
  if (!(schoolDays > 0)) return '';
  return `${Math.round((100 * (schoolDays - absent - justified)) / schoolDays)} %`;
}

// ---------------------------------------------------------------- the merge

const seances = (doc) => (doc?.attSeance && typeof doc.attSeance === 'object' ? doc.attSeance : {});
const justified = (rec, sid) => rec?.just?.[sid]?.statut === 'Justifiée';

/*
 * studentId → (date → "A" | "R" | "J") for the whole document in one pass over both records: the
 * day grid first; a date without a grid mark takes the lesson marks of roll calls not yet copied
 * into the grid ("A" when an absence is unjustified, else "R" for an unjustified lateness, else "J").
 */
export function dayStatusIndex(doc) {
  const index = new Map();
  const of = (sid) => {
    let m = index.get(sid);
    if (!m) index.set(sid, (m = new Map()));
    return m;
  };
  for (const [key, v] of Object.entries(grid(doc))) {
    const at = key.lastIndexOf('|');
    if (at < 0 || !DAY_MARKS.includes(v)) continue;
    of(key.slice(at + 1)).set(key.slice(0, at), v);
  }
  const fromLessons = new Map();
  for (const [key, rec] of Object.entries(seances(doc))) {
    if (!rec || rec.traite || !rec.marks || typeof rec.marks !== 'object') continue;
    const date = key.split('|')[0];
    for (const [sid, mark] of Object.entries(rec.marks)) {
      if (mark !== 'A' && mark !== 'R') continue;
      if (index.get(sid)?.has(date)) continue;
      const k = `${date}|${sid}`;
      const c = fromLessons.get(k) || { sid, date, A: 0, R: 0, J: 0 };
      if (justified(rec, sid)) c.J += 1;
      else c[mark] += 1;
      fromLessons.set(k, c);
    }
  }
  for (const c of fromLessons.values()) of(c.sid).set(c.date, c.A ? 'A' : c.R ? 'R' : 'J');
  return index;
}

// INDEX: a dayStatusIndex built once for many students; without it only this student's marks are read.
export function dayStatusOf(doc, studentId, index = null) {
  return (index || dayStatusIndex(studentScope(doc, studentId))).get(studentId) || new Map();
}

/*
 * Grade-book month of a date: 0 = October … 8 = June (July and August count with June). September
 * opens the school year: it belongs to the first term or semester and to no grade-book month, never
 * to June or the last term. A key that is not a date is kept in every period.
 */
export function periodMonthIndex(iso) {
  const m = Number(String(iso).slice(5, 7));
  if (!validIsoDate(iso) || !(m >= 1 && m <= 12)) return null;
  if (m === 9) return -1;
  return Math.min(8, (m - 10 + 12) % 12);
}

const isAnnual = (period) => period === undefined || period === null || period === '' || period === 'A';

export function inReportPeriod(index, period, school) {
  if (index === null || isAnnual(period)) return true;
  const p = String(period);
  if (/^M[0-8]$/.test(p)) return index === Number(p.slice(1));
  const n = Number(p);
  const first = index <= (Number(school?.trimestres) === 2 ? 3 : 2);
  if (Number(school?.trimestres) === 2) return n === 1 ? first : !first;
  if (index < 0) return n === 1;
  return Math.floor(index / 3) + 1 === n;
}

// {A, R, J} of the merged statuses of a student in a report period ("A" or none = the year, "M0" …
// "M8" = a grade-book month, 1 … 3 = a term or semester). INDEX: a dayStatusIndex built once for many.
export function attendanceCounts(doc, studentId, period, index = null) {
  const counts = { A: 0, R: 0, J: 0 };
  const days = dayStatusOf(doc, studentId, index);
  for (const [date, v] of days) if (inReportPeriod(periodMonthIndex(date), period, doc?.school)) counts[v] += 1;
  return counts;
}

// The part of the records that concerns one student, so that one card does not index the school.
function studentScope(doc, studentId) {
  const suffix = `|${studentId}`;
  const own = Object.fromEntries(Object.entries(grid(doc)).filter(([k]) => k.endsWith(suffix)));
  return { attS: own, attSeance: seances(doc) };
}

// ---------------------------------------------------------------- rights

// Day grid: the attendance right, and a teacher only in a class he teaches.
export function mayMarkClass(doc, ctx, classId) {
  if (!requireRight(doc, ctx.user, ATTENDANCE_RIGHT, ctx.hooks || {})) return '';
  if (ctx.user?.role === 'E' && !teacherClassIds(doc, ctx.user).includes(classId)) return ATT_TEXTS.notYourClass;
  return true;
}

export function mayMarkDays(doc, user, classId) {
  if (!hasRight(doc, user, ATTENDANCE_RIGHT)) return false;
  return user.role !== 'E' || teacherClassIds(doc, user).includes(classId);
}

// Lesson roll call: a teacher for his own subjects of the class; administrator and direction, or
// whoever holds eleves.edit, for every subject.
export function mayMarkLesson(doc, user, subject) {
  if (!user || !subject) return false;
  if (user.role === 'E') return mayEditSubject(doc, user, subject);
  return user.role === 'A' || user.role === 'D' || hasRight(doc, user, 'eleves.edit');
}

export const mayJustify = (doc, user) => !!user && 'ADS'.includes(user.role || '-') && hasRight(doc, user, 'eleves.edit');

const className = (doc, id) => (doc.classes || []).find((c) => c && c.id === id)?.lib || id;
// An active student of the class (one look at the list, no sort: a key typed in the grid asks it).
const studentOf = (doc, classId, studentId) =>
  (Array.isArray(doc?.students) ? doc.students : []).find((s) => s && s.id === studentId && s.classId === classId && !s.sorti) || null;
export const displayName = (s) => `${String(s?.prenoms ?? '').trim()} ${String(s?.nom ?? '').trim().toUpperCase()}`.trim();

// ---------------------------------------------------------------- day grid operations

function writeDay(doc, date, studentId, value) {
  if (!doc.attS || typeof doc.attS !== 'object') doc.attS = {};
  const key = dayKey(date, studentId);
  if (value) putKey(doc.attS, key, value);
  else delete doc.attS[key];
}

// One cell set to VALUE ("A", "R", "J" or "" for present).
export function setDayMark(doc, ctx, { classId, date, studentId, value }) {
  const allowed = mayMarkClass(doc, ctx, classId);
  if (allowed !== true) return fail(allowed);
  if (!validIsoDate(date)) return fail(ATT_TEXTS.badDate);
  if (value !== '' && !DAY_MARKS.includes(value)) return fail(ATT_TEXTS.badMark);
  if (!isSchoolDay(doc, date)) return fail(ATT_TEXTS.notSchoolDay);
  const student = studentOf(doc, classId, studentId);
  if (!student) return fail(ATT_TEXTS.notInClass);
  const before = dayMark(doc, date, studentId);
  if (before === value) return { ok: true, journal: [], changed: false };
  writeDay(doc, date, studentId, value);
  queueAttendanceChange(doc, ctx, { date, studentId, before, after: value });
  return {
    ok: true,
    changed: true,
    journal: [{
      action: 'Présence du jour',
      detail: `${className(doc, classId)} — ${formatDateFr(date)} — ${displayName(student)} : ${value ? SHOWN[value] : 'présent(e)'}`,
      extra: { o: 'presence', id: dayKey(date, studentId), old: before, nw: value },
    }],
  };
}

export function cycleDayMark(doc, ctx, { classId, date, studentId }) {
  return setDayMark(doc, ctx, { classId, date, studentId, value: nextMark(dayMark(doc, date, studentId)) });
}

// "Tout présent" and "Effacer le jour": every mark of DATE removed for the class's students.
export function clearDay(doc, ctx, { classId, date }, action = 'Tout présent') {
  const allowed = mayMarkClass(doc, ctx, classId);
  if (allowed !== true) return fail(allowed);
  if (!date) return fail(ATT_TEXTS.noDay);
  if (!validIsoDate(date)) return fail(ATT_TEXTS.badDate);
  if (!isSchoolDay(doc, date)) return fail(ATT_TEXTS.notSchoolDay);
  let n = 0;
  for (const s of activeStudentsOfClass(doc, classId)) {
    const before = dayMark(doc, date, s.id);
    if (!before) continue;
    writeDay(doc, date, s.id, '');
    queueAttendanceChange(doc, ctx, { date, studentId: s.id, before, after: '' });
    n += 1;
  }
  return {
    ok: true,
    journal: n ? [{ action, detail: `${className(doc, classId)} — ${formatDateFr(date)} : ${n} marque(s) retirée(s)`, extra: { o: 'presence' } }] : [],
    notice: `${n} marque(s) retirée(s).`,
  };
}

// ---------------------------------------------------------------- lesson roll calls

export const lessonKey = (date, classId, period) => `${date}|${classId}|${period}`;

export function lessonRecord(doc, date, classId, period) {
  const rec = seances(doc)[lessonKey(date, classId, period)];
  return rec && typeof rec === 'object' ? rec : null;
}

function lessonGuard(doc, ctx, { classId, date, subjectId }) {
  if (!requireRight(doc, ctx.user, 'eleves.view', ctx.hooks || {})) return '';
  if (!validIsoDate(date)) return ATT_TEXTS.badDate;
  const subject = classSubjects(doc, classId).find((s) => s.id === subjectId);
  if (!subject) return ATT_TEXTS.noSubject;
  if (!mayMarkLesson(doc, ctx.user, subject)) {
    ctx.hooks?.logOperation?.('Accès refusé', `presences : ${subject.lib || subject.id}`, { r: 'REFUSÉ', o: 'permission', id: ATTENDANCE_RIGHT });
    return ATT_TEXTS.subject;
  }
  return subject;
}

function ensureLesson(doc, ctx, { classId, date, period }, subject) {
  if (!doc.attSeance || typeof doc.attSeance !== 'object') doc.attSeance = {};
  const key = lessonKey(date, classId, period);
  let rec = doc.attSeance[key];
  if (!rec || typeof rec !== 'object') {
    rec = { subjectId: subject.id, staffId: subjectTeacher(doc, subject)?.id || '', by: '', t: '', marks: {}, just: {} };
    doc.attSeance[key] = rec;
  }
  rec.marks = rec.marks && typeof rec.marks === 'object' ? rec.marks : {};
  rec.just = rec.just && typeof rec.just === 'object' ? rec.just : {};
  rec.by = ctx.user?.login || '';
  rec.t = ctx.now || '';
  return rec;
}

// PERIOD: the lesson's period reference, checked by the caller against the timetable (isLesson).
export function markLesson(doc, ctx, { classId, date, period, subjectId, studentId, mark }, isLesson = () => true) {
  const subject = lessonGuard(doc, ctx, { classId, date, subjectId });
  if (typeof subject === 'string') return fail(subject);
  if (!isLesson(period)) return fail(ATT_TEXTS.badPeriod);
  if (!LESSON_MARKS.includes(mark)) return fail(ATT_TEXTS.badLessonMark);
  const student = studentOf(doc, classId, studentId);
  if (!student) return fail(ATT_TEXTS.notInClass);
  const rec = ensureLesson(doc, ctx, { classId, date, period }, subject);
  // The same button again takes the mark back, and its justification with it.
  const removed = rec.marks[studentId] === mark;
  if (removed) {
    delete rec.marks[studentId];
    delete rec.just[studentId];
  } else {
    rec.marks[studentId] = mark;
    if (mark === 'P') delete rec.just[studentId];
  }
  const word = { P: 'présent(e)', A: 'absent(e)', R: 'en retard' }[mark];
  return {
    ok: true,
    journal: [{
      action: 'Appel par séance',
      detail: `${className(doc, classId)} — ${subject.lib || ''} — ${formatDateFr(date)} — ${displayName(student)} : ${removed ? 'marque retirée' : word}`,
      extra: { o: 'presence', id: lessonKey(date, classId, period) },
    }],
  };
}

export function allPresentLesson(doc, ctx, { classId, date, period, subjectId }, isLesson = () => true) {
  const subject = lessonGuard(doc, ctx, { classId, date, subjectId });
  if (typeof subject === 'string') return fail(subject);
  if (!isLesson(period)) return fail(ATT_TEXTS.badPeriod);
  const rec = ensureLesson(doc, ctx, { classId, date, period }, subject);
  for (const s of activeStudentsOfClass(doc, classId)) if (!rec.marks[s.id]) rec.marks[s.id] = 'P';
  return {
    ok: true,
    journal: [{ action: 'Appel par séance', detail: `${className(doc, classId)} — ${subject.lib || ''} — ${formatDateFr(date)}`, extra: { o: 'presence' } }],
  };
}

// The subject of an existing roll call can be changed by whoever may mark the new one.
export function setLessonSubject(doc, ctx, { classId, date, period, subjectId }) {
  const subject = lessonGuard(doc, ctx, { classId, date, subjectId });
  if (typeof subject === 'string') return fail(subject);
  const rec = lessonRecord(doc, date, classId, period);
  if (!rec || rec.subjectId === subject.id) return { ok: true, journal: [] };
  const before = rec.subjectId;
  rec.subjectId = subject.id;
  rec.staffId = subjectTeacher(doc, subject)?.id || '';
  return { ok: true, journal: [{ action: 'Appel par séance', detail: `${className(doc, classId)} — ${formatDateFr(date)} : matière ${subject.lib || ''}`, extra: { o: 'presence', old: before, nw: subject.id } }] };
}

export function justifyLesson(doc, ctx, { classId, date, period, studentId, statut, motif }) {
  if (!requireRight(doc, ctx.user, 'eleves.edit', ctx.hooks || {})) return fail('');
  if (!mayJustify(doc, ctx.user)) return fail(ATT_TEXTS.subject);
  if (!JUSTIFICATION_STATES.includes(statut)) return fail(ATT_TEXTS.badState);
  const rec = lessonRecord(doc, date, classId, period);
  const mark = rec?.marks?.[studentId];
  if (mark !== 'A' && mark !== 'R') return fail(ATT_TEXTS.noMarkToJustify);
  const student = studentOf(doc, classId, studentId);
  if (!student) return fail(ATT_TEXTS.notInClass);
  const reason = String(motif ?? '').trim();
  rec.just = rec.just && typeof rec.just === 'object' ? rec.just : {};
  rec.just[studentId] = { statut, motif: reason, by: ctx.user?.login || '', date: String(ctx.now || '').slice(0, 10) };
  return {
    ok: true,
    journal: [{ action: "Justification d'absence", detail: `${displayName(student)} — ${statut}${reason ? ` (${reason})` : ''}`, extra: { o: 'presence', id: lessonKey(date, classId, period) } }],
    notice: 'Justification enregistrée.',
  };
}

export function justificationText(rec, studentId) {
  const j = rec?.just?.[studentId];
  if (!j || !j.statut) return 'Non justifiée';
  return j.motif ? `${j.statut} — ${j.motif}` : j.statut;
}

// "Récapitulatif du mois": per student, over the class's roll calls of calendar month MONTH ("yyyy-mm").
export function lessonRecap(doc, classId, month) {
  const rows = new Map(activeStudentsOfClass(doc, classId).map((s) => [s.id, { student: s, A: 0, R: 0, J: 0 }]));
  for (const [key, rec] of Object.entries(seances(doc))) {
    const [date, cid] = key.split('|');
    if (cid !== classId || !date.startsWith(`${month}-`) || !rec?.marks) continue;
    for (const [sid, mark] of Object.entries(rec.marks)) {
      const row = rows.get(sid);
      if (!row || (mark !== 'A' && mark !== 'R')) continue;
      row[mark] += 1;
      if (justified(rec, sid)) row.J += 1;
    }
  }
  return [...rows.values()];
}

// ---------------------------------------------------------------- the school's rates

// For every class: its school days in [FROM, TO] (ISO dates), the merged absences and the rate.
export function schoolRates(doc, from, to, index = dayStatusIndex(doc)) {
  const days = workingDays(doc);
  let schoolDays = 0;
  for (let t = Date.parse(`${from}T12:00:00Z`), end = Date.parse(`${to}T12:00:00Z`); t <= end; t += 86400000) {
    if (days.has(new Date(t).getUTCDay())) schoolDays += 1;
  }
  const byClass = new Map();
  for (const s of Array.isArray(doc?.students) ? doc.students : []) {
    if (!s || s.sorti) continue;
    const row = byClass.get(s.classId) || { classId: s.classId, students: 0, A: 0, R: 0, J: 0 };
    row.students += 1;
    for (const [date, v] of index.get(s.id) || []) if (date >= from && date <= to && days.has(weekdayOf(date))) row[v] += 1;
    byClass.set(s.classId, row);
  }
  const rows = [...byClass.values()].map((r) => ({ ...r, rate: rateText(schoolDays * r.students, r.A, r.J) }));
  const total = rows.reduce((t, r) => ({ students: t.students + r.students, A: t.A + r.A, R: t.R + r.R, J: t.J + r.J }),
    { students: 0, A: 0, R: 0, J: 0 });
  return { schoolDays, rows, total: { ...total, rate: rateText(schoolDays * total.students, total.A, total.J) } };
}

// First and last ISO dates of term (or semester) N of the school year, as the report periods count
// them: September opens the first, July and August close the last.
export function termRange(doc, n) {
  const start = Number(String(doc?.school?.annee ?? '').slice(0, 4)) || new Date().getFullYear();
  const next = start + 1;
  const semesters = Number(doc?.school?.trimestres) === 2;
  const bounds = semesters
    ? [[`${start}-09-01`, `${next}-01-31`], [`${next}-02-01`, `${next}-08-31`]]
    : [[`${start}-09-01`, `${start}-12-31`], [`${next}-01-01`, `${next}-03-31`], [`${next}-04-01`, `${next}-08-31`]];
  const [from, to] = bounds[Math.min(bounds.length, Math.max(1, Number(n) || 1)) - 1];
  return { from, to };
}

// Today's lessons that have started and have no roll call (NOW: minutes since midnight). A period
// whose label gives no time counts as started.
export function rollCallsDue(doc, today, now) {
  const periods = periodList(doc);
  const day = weekdayOf(today);
  const byClass = new Map();
  for (const s of Array.isArray(doc?.students) ? doc.students : []) if (s && !s.sorti) byClass.set(s.classId, true);
  const classes = new Set((doc?.classes || []).filter((c) => c && byClass.has(c.id)).map((c) => c.id));
  let due = 0;
  for (const slot of timetableOf(doc).slots) {
    const p = periods[slot.periode];
    if (slot.jour !== day || !classes.has(slot.classId) || !p || p.isBreak) continue;
    if (p.start !== null && p.start > now) continue;
    if (!lessonRecord(doc, today, slot.classId, slot.periode)) due += 1;
  }
  return due;
}
