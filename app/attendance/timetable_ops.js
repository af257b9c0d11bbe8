// The operations of the timetable page: a cell, a room, a subject's teacher, the automatic grid,
// the period list, Saturday, and the copy of a class's grid to other classes.
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { notify, logOperation } }. They check the
// right (requireRight shows and journals a refusal), then a teacher's classes, then the values, and
// answer { ok: true, journal, notice, kind } or { ok: false, error, journal }; saving, journalling
// and redrawing are finishOperation's.
import { WEEKDAYS, foldText } from '../core/values.js';
import { addRights, requireRight, subjectTeacher, classSubjects, teacherClassIds } from '../core/accounts/rights.js';
import {
  timetableOf, periodList, workingDays, slotAt, teacherConflicts, checkPeriodLines, periodMapping, periodRecordCounts,
  remapPeriodReferences, ROOM_MAX, SATURDAY, PERIOD_TEXTS,
} from './timetable_logic.js';

export const EDT_RIGHT = 'edt.edit';
addRights([{ key: EDT_RIGHT, label: 'Emploi du temps : modifier, générer, copier' }]);

const MAX_PER_DAY = 2;
const MAX_TRIES = 200;

export const EDT_TEXTS = {
  notYourClass: (cls) => `Vous n'enseignez pas en ${cls} : vous ne pouvez pas modifier son emploi du temps.`,
  notAllClasses: 'Ce réglage change l\'emploi du temps de toute l\'école : il est réservé à la direction.',
  classMissing: 'Classe introuvable.',
  subjectMissing: 'Cette matière n\'est pas une matière de la classe.',
  notALesson: 'Ce créneau n\'est pas une heure de cours.',
  dayClosed: 'Ce jour n\'est pas ouvrable.',
  noSlot: 'Aucun cours à cet horaire.',
  staffMissing: 'Employé introuvable.',
  generated: 'Emploi du temps généré.',
  unplaced: (n) => `${n} heure(s) n'ont pas pu être placées.`,
  periodsSaved: 'Horaires enregistrés.',
  noTarget: 'Cochez au moins une classe.',
  emptySource: 'Cette classe n\'a pas d\'emploi du temps.',
  copied: (n, k) => `${n} créneau(x) copiés` + (k ? ` — ${k} conflit(s) d'enseignant à vérifier.` : '.'),
};

const fail = (error, journal = []) => ({ ok: false, error, journal });
const refused = () => ({ ok: false, error: '', journal: [] });
const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
const classById = (doc, id) => list(doc.classes).find((c) => c.id === id) || null;
const subjectById = (doc, id) => list(doc.subjects).find((s) => s.id === id) || null;
const staffLabel = (s) => [s?.civ, s?.nom].map((p) => String(p ?? '').trim()).filter(Boolean).join(' ');
const refusal = (detail) => [{ action: 'Accès refusé', detail, extra: { r: 'REFUSÉ', o: 'permission', id: EDT_RIGHT } }];

// The stored timetable, completed where a member is missing so that operations can write to it.
export function edtOf(doc) {
  const t = timetableOf(doc);
  if (!doc.edt || typeof doc.edt !== 'object') doc.edt = {};
  if (!Array.isArray(doc.edt.periodes)) doc.edt.periodes = t.periodes;
  if (!Array.isArray(doc.edt.jours)) doc.edt.jours = t.jours;
  if (!Array.isArray(doc.edt.slots)) doc.edt.slots = [];
  return doc.edt;
}

// The classes whose grid this user may change: all, except for a teacher (his own classes).
export function editableClassIds(doc, user) {
  return user?.role === 'E' ? teacherClassIds(doc, user) : list(doc.classes).map((c) => c.id);
}

// Right, then scope: a teacher changes only the grids of the classes he teaches.
function guard(doc, ctx, classIds) {
  if (!requireRight(doc, ctx.user, EDT_RIGHT, ctx.hooks || {})) return refused();
  const mine = editableClassIds(doc, ctx.user);
  // A class that does not exist is the operation's own error, not a question of scope.
  const outside = classIds.find((id) => classById(doc, id) && !mine.includes(id));
  if (outside === undefined) return null;
  const lib = classById(doc, outside)?.lib || outside;
  return fail(EDT_TEXTS.notYourClass(lib), refusal(`${EDT_RIGHT} : ${lib}`));
}

// The generator, the periods and Saturday change every class at once: never a teacher's to decide.
function schoolWide(doc, ctx, what) {
  if (!requireRight(doc, ctx.user, EDT_RIGHT, ctx.hooks || {})) return refused();
  return ctx.user?.role === 'E' ? fail(EDT_TEXTS.notAllClasses, refusal(`${EDT_RIGHT} : ${what}`)) : null;
}

// The label of a cell: weekday and period, as the journal names it.
const cellName = (doc, jour, periode) => `${WEEKDAYS[jour] || jour} ${periodList(doc)[periode]?.label ?? periode}`;

function lessonCell(doc, classId, jour, periode) {
  const cls = classById(doc, classId);
  if (!cls) return { error: EDT_TEXTS.classMissing };
  const period = periodList(doc)[periode];
  if (!period || period.isBreak) return { error: EDT_TEXTS.notALesson };
  if (!workingDays(doc).includes(jour)) return { error: EDT_TEXTS.dayClosed };
  return { cls, period };
}

/*
 * Places a subject in a cell (subjectId "" empties it). The old slot goes first, its room stays
 * with the new lesson.
 */
export function setCell(doc, ctx, classId, jour, periode, subjectId) {
  const stop = guard(doc, ctx, [classId]);
  if (stop) return stop;
  const cell = lessonCell(doc, classId, jour, periode);
  if (cell.error) return fail(cell.error);
  const subject = subjectId ? subjectById(doc, subjectId) : null;
  if (subjectId && (!subject || subject.classId !== classId)) return fail(EDT_TEXTS.subjectMissing);
  const edt = edtOf(doc);
  const old = slotAt(doc, classId, jour, periode);
  edt.slots = edt.slots.filter((s) => !(s.classId === classId && s.jour === jour && s.periode === periode));
  if (subject) edt.slots.push({ classId, jour, periode, subjectId: subject.id, salle: String(old?.salle ?? '').trim() });
  const detail = `${cell.cls.lib} — ${cellName(doc, jour, periode)} : ${subject ? subject.lib : '—'}`;
  return { ok: true, notice: '', journal: [{ action: 'Emploi du temps modifié', detail, extra: { o: 'classe', id: classId } }] };
}

// The room of a placed lesson, trimmed and cut at 20 characters.
export function setRoom(doc, ctx, classId, jour, periode, room) {
  const stop = guard(doc, ctx, [classId]);
  if (stop) return stop;
  const slot = slotAt(doc, classId, jour, periode);
  if (!slot) return fail(EDT_TEXTS.noSlot);
  const salle = String(room ?? '').trim().slice(0, ROOM_MAX).trim();
  if (salle === String(slot.salle ?? '')) return { ok: true, notice: '', journal: [] };
  slot.salle = salle;
  const detail = `${classById(doc, classId)?.lib || classId} — ${cellName(doc, jour, periode)} : ${salle ? `salle ${salle}` : 'sans salle'}`;
  return { ok: true, notice: '', journal: [{ action: 'Emploi du temps : salle', detail, extra: { o: 'classe', id: classId } }] };
}

// The teacher named on a subject for all its lessons in the class ("" goes back to the automatic rule).
export function setSubjectTeacher(doc, ctx, subjectId, staffId) {
  const subject = subjectById(doc, subjectId);
  if (!subject) return fail(EDT_TEXTS.subjectMissing);
  const stop = guard(doc, ctx, [subject.classId]);
  if (stop) return stop;
  const staff = staffId ? list(doc.staff).find((s) => s.id === staffId) : null;
  if (staffId && !staff) return fail(EDT_TEXTS.staffMissing);
  if (staff) subject.staffId = staff.id;
  else delete subject.staffId;
  const cls = classById(doc, subject.classId)?.lib || '';
  return {
    ok: true, notice: '',
    journal: [{ action: 'Enseignant de la matière', detail: `${subject.lib} (${cls}) : ${staff ? staffLabel(staff) : 'automatique'}`,
      extra: { o: 'matiere', id: subject.id } }],
  };
}

const weeklyOf = (subject) => {
  for (const v of [subject.hSem, subject.coef]) {
    const n = Number(v);
    if (v !== '' && v !== null && v !== undefined && Number.isFinite(n) && n > 0) return n;
  }
  return 1;
};

/*
 * Fills every class from its subjects' weekly hours (rounded): a subject at most twice a day, on
 * the days where it has least so far, then where the class has least; a teacher never twice at
 * one time. Answers the number of hours that found no place.
 */
export function buildTimetable(doc) {
  const edt = edtOf(doc);
  const lessons = periodList(doc).filter((p) => !p.isBreak).map((p) => p.index);
  const days = workingDays(doc);
  const busy = new Set();
  const slots = [];
  let unplaced = 0;
  for (const cls of list(doc.classes)) {
    const subjects = classSubjects(doc, cls.id).map((s, i) => ({ s, i, h: weeklyOf(s) }))
      .sort((a, b) => b.h - a.h || a.i - b.i).map((x) => x.s);
    const taken = new Set();
    const perDay = new Map(days.map((d) => [d, 0]));
    for (const subject of subjects) {
      let hours = Math.round(weeklyOf(subject));
      const teacher = subjectTeacher(doc, subject);
      const mine = new Map(days.map((d) => [d, 0]));
      for (let tries = 0; hours > 0 && tries < MAX_TRIES; tries++) {
        const order = days.slice().sort((a, b) => mine.get(a) - mine.get(b) || perDay.get(a) - perDay.get(b)
          || days.indexOf(a) - days.indexOf(b));
        let placed = false;
        for (const day of order) {
          if (mine.get(day) >= MAX_PER_DAY) continue;
          const periode = lessons.find((p) => !taken.has(`${day}|${p}`) && !(teacher && busy.has(`${teacher.id}|${day}|${p}`)));
          if (periode === undefined) continue;
          slots.push({ classId: cls.id, jour: day, periode, subjectId: subject.id });
          taken.add(`${day}|${periode}`);
          if (teacher) busy.add(`${teacher.id}|${day}|${periode}`);
          mine.set(day, mine.get(day) + 1);
          perDay.set(day, perDay.get(day) + 1);
          hours--;
          placed = true;
          break;
        }
        if (!placed) break;
      }
      unplaced += hours;
    }
  }
  edt.slots = slots;
  return unplaced;
}

export function generateTimetable(doc, ctx) {
  const stop = schoolWide(doc, ctx, 'génération');
  if (stop) return stop;
  const unplaced = buildTimetable(doc);
  const journal = [{ action: 'Emploi du temps généré', detail: unplaced ? EDT_TEXTS.unplaced(unplaced) : `${doc.edt.slots.length} créneau(x)` }];
  return unplaced
    ? { ok: true, unplaced, journal, notice: EDT_TEXTS.unplaced(unplaced), kind: 'error' }
    : { ok: true, unplaced, journal, notice: EDT_TEXTS.generated };
}

/*
 * The "Horaires" dialog. The new list is checked (two lines at least, real hours in order); then
 * every lesson and every record that names a period follows its period to its new place, so an
 * inserted or removed line moves nothing else. Removing a period that roll calls or hour exceptions
 * point at is refused: those records would lose their hour.
 */
export function savePeriods(doc, ctx, text) {
  const stop = schoolWide(doc, ctx, 'horaires');
  if (stop) return stop;
  const checked = checkPeriodLines(text);
  if (!checked.ok) return fail(checked.error);
  const edt = edtOf(doc);
  const mapping = periodMapping(edt.periodes, checked.periodes);
  const records = periodRecordCounts(doc);
  const lost = mapping.findIndex((to, from) => to < 0 && records.get(from));
  if (lost >= 0) return fail(checkedRemoval(doc, lost, records.get(lost)));
  const before = edt.periodes.join(' ; ');
  edt.periodes = checked.periodes;
  const removed = remapPeriodReferences(doc, mapping);
  const detail = `${before} → ${checked.periodes.join(' ; ')}` + (removed ? ` (${removed} cours supprimé(s))` : '');
  return { ok: true, removed, mapping, notice: EDT_TEXTS.periodsSaved, journal: [{ action: 'Emploi du temps : horaires', detail }] };
}

function checkedRemoval(doc, index, count) {
  return PERIOD_TEXTS.recordsOnRemoved(periodList(doc)[index]?.label || String(index), count);
}

// The Saturday slots stay when Saturday stops being worked; they show again when it comes back.
export const saturdayLessons = (doc) => timetableOf(doc).slots.filter((s) => s.jour === SATURDAY).length;

export function setSaturday(doc, ctx, worked) {
  const stop = schoolWide(doc, ctx, 'samedi');
  if (stop) return stop;
  const edt = edtOf(doc);
  const days = new Set(edt.jours.filter((d) => d !== SATURDAY));
  if (worked) days.add(SATURDAY);
  edt.jours = [...days].sort((a, b) => a - b);
  if (doc.school && typeof doc.school === 'object') doc.school.samediOuvrable = !!worked;
  return { ok: true, notice: '', journal: [{ action: `Emploi du temps : samedi ${worked ? 'ouvrable' : 'non ouvrable'}`, detail: '' }] };
}

/*
 * What copying a class's grid would do, per ticked class: the source slots whose subject has a
 * namesake (same name exactly) in the target, the target's slots replaced, and the subject names
 * that have none. Rooms are not copied.
 */
export function copyPlan(doc, sourceId, targetIds) {
  const source = timetableOf(doc).slots.filter((s) => s.classId === sourceId);
  const subjects = new Map(list(doc.subjects).map((s) => [s.id, s]));
  return targetIds.map((targetId) => {
    const byName = new Map(classSubjects(doc, targetId).map((s) => [s.lib, s]));
    const slots = [];
    const missing = [];
    for (const slot of source) {
      const from = subjects.get(slot.subjectId);
      if (!from || from.classId !== sourceId) continue;
      const to = byName.get(from.lib);
      if (to) slots.push({ classId: targetId, jour: slot.jour, periode: slot.periode, subjectId: to.id });
      else if (!missing.includes(from.lib)) missing.push(from.lib);
    }
    const replaced = timetableOf(doc).slots.filter((s) => s.classId === targetId).length;
    return { classId: targetId, lib: classById(doc, targetId)?.lib || '', slots, replaced, missing };
  });
}

export function copyTimetable(doc, ctx, sourceId, targetIds) {
  const ids = [...new Set(targetIds)].filter((id) => id !== sourceId && classById(doc, id));
  const stop = guard(doc, ctx, ids);
  if (stop) return stop;
  if (!ids.length) return fail(EDT_TEXTS.noTarget);
  const source = classById(doc, sourceId);
  if (!source) return fail(EDT_TEXTS.classMissing);
  if (!timetableOf(doc).slots.some((s) => s.classId === sourceId)) return fail(EDT_TEXTS.emptySource);
  const plan = copyPlan(doc, sourceId, ids);
  const edt = edtOf(doc);
  edt.slots = edt.slots.filter((s) => !ids.includes(s.classId)).concat(plan.flatMap((p) => p.slots));
  const n = plan.reduce((sum, p) => sum + p.slots.length, 0);
  const conflicts = teacherConflicts(doc).length;
  return {
    ok: true, copied: n, conflicts,
    notice: EDT_TEXTS.copied(n, conflicts), kind: conflicts ? 'warn' : '',
    journal: [{ action: 'Emploi du temps copié', detail: `${source.lib} → ${plan.map((p) => p.lib).join(', ')} (${n} créneaux)` }],
  };
}

// ---------------------------------------------------------------- reading for the grids

const FRENCH_PARTS = ['redaction', 'dictee', 'lecture', 'recitation', 'grammaire', 'conjugaison', 'orthographe',
  'vocabulaire', 'expression', 'etude de texte', 'poesie', 'langage', 'comprehension'];

// For classes of level 7 and above the French sub-subjects show as "Français".
export function gridLabel(subject, cls) {
  if (!subject) return '';
  const name = String(subject.lib ?? '');
  if (Number(cls?.niveau) >= 7) {
    const folded = foldText(name.trim());
    if (subject.groupe === 'Français' || FRENCH_PARTS.some((p) => folded.startsWith(p))) return 'Français';
  }
  return name;
}

export const printLabel = (subject) => String(subject?.libRel || subject?.lib || '');

// Ambiguous: no named teacher and more than one staff member holds the subject's discipline.
export function ambiguousTeacher(doc, subject) {
  if (!subject || subject.staffId || !subject.groupe) return false;
  return list(doc.staff).filter((s) => Array.isArray(s.disciplines) && s.disciplines.includes(subject.groupe)).length > 1;
}

/*
 * The teacher list under a filled cell: { first, groups: [{ label, options: [{ id, text }] }] }.
 * Busy = teaches another class at that day and period.
 */
export function teacherChoices(doc, subject, jour, periode) {
  const staff = list(doc.staff);
  const busyIn = new Map();
  for (const slot of timetableOf(doc).slots) {
    if (slot.jour !== jour || slot.periode !== periode || slot.classId === subject.classId) continue;
    const other = subjectById(doc, slot.subjectId);
    const teacher = other && other.classId === slot.classId ? subjectTeacher(doc, other) : null;
    if (teacher && !busyIn.has(teacher.id)) busyIn.set(teacher.id, classById(doc, slot.classId)?.lib || '');
  }
  const derived = subjectTeacher(doc, subject);
  let first = '— enseignant —';
  if (ambiguousTeacher(doc, subject)) first = '⚠ Choisir l\'enseignant…';
  else if (!subject.staffId && derived) first = `${staffLabel(derived)} (automatique)`;
  const text = (s) => (busyIn.has(s.id) ? `${staffLabel(s)} — ⚠ occupé (${busyIn.get(s.id)})` : staffLabel(s));
  const ofDiscipline = staff.filter((s) => subject.groupe && Array.isArray(s.disciplines) && s.disciplines.includes(subject.groupe));
  const free = ofDiscipline.filter((s) => !busyIn.has(s.id));
  const taken = ofDiscipline.filter((s) => busyIn.has(s.id));
  const others = staff.filter((s) => !ofDiscipline.includes(s));
  const groups = [];
  if (free.length) {
    groups.push({ label: ofDiscipline.length === 1 ? `Enseignant de ${subject.groupe}` : `Enseignants de ${subject.groupe} (libres)`,
      options: free.map((s) => ({ id: s.id, text: text(s) })) });
  }
  if (taken.length) groups.push({ label: 'Déjà occupés à cette heure', options: taken.map((s) => ({ id: s.id, text: text(s) })) });
  if (others.length) groups.push({ label: 'Autres enseignants', options: others.map((s) => ({ id: s.id, text: text(s) })) });
  return { first, groups, ambiguous: ambiguousTeacher(doc, subject) };
}

// The conflict check's lines.
export function conflictLines(doc) {
  const periods = periodList(doc);
  const lib = (id) => classById(doc, id)?.lib || '';
  const lines = teacherConflicts(doc).map((c) => `${staffLabel(c.teacher)} — ${WEEKDAYS[c.day]} ${periods[c.period]?.label ?? c.period} : ` +
    `deux classes en même temps (${lib(c.first.classId)} et ${lib(c.second.classId)})`);
  return lines.length ? lines : ['Aucun conflit : aucun enseignant n\'est placé deux fois au même horaire.'];
}
