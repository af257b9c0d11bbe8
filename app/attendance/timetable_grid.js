// What the timetable grids show, without the DOM: the day columns (closed weekend days included),
// the cells of a class or a teacher with their conflicts, and the merging of equal cells down a
// column of a read-only table.
import { WEEKDAYS, compareFr } from '../core/values.js';
import { subjectTeacher } from '../core/accounts/rights.js';
import {
  timetableOf, periodList, workingDays, conflictSlots, roomConflictSlots, SATURDAY,
} from './timetable_logic.js';
import { gridLabel, printLabel, ambiguousTeacher } from './timetable_ops.js';

const SUNDAY = 0;
export const CLOSED = 'Fermé';
export const CLOSED_TIP = 'Jour non ouvrable';
export const NO_TEACHER = '⚠ sans enseignant';
export const ROOM_TAKEN = '⚠ salle déjà occupée';
// Cells that are never merged with their neighbours.
const UNMERGED = new Set(['Fermé', 'FERMÉ', '—', '-', 'Pause', 'Récréation', 'RÉCRÉATION', 'PAUSE']);

const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
export const staffLabel = (s) => [s?.civ, s?.nom].map((p) => String(p ?? '').trim()).filter(Boolean).join(' ');

/*
 * The day columns of a grid: the working days in order, then Saturday and Sunday when they are not
 * worked, as closed columns ("<day> — Fermé"), when withClosed.
 */
export function gridDays(doc, withClosed = true) {
  const days = workingDays(doc).map((day) => ({ day, name: WEEKDAYS[day], closed: false }));
  if (!withClosed) return days;
  for (const day of [SATURDAY, SUNDAY]) {
    if (!days.some((d) => d.day === day)) days.push({ day, name: `${WEEKDAYS[day]} — ${CLOSED}`, closed: true });
  }
  return days;
}

/*
 * The grid of a class: one row per period, { period, cells: [{ day, closed, slot, subject, teacher,
 * ambiguous, conflict, roomConflict }] } (break rows have no cells). A slot whose subject was
 * deleted shows as an empty cell.
 */
export function classGrid(doc, classId, days = gridDays(doc)) {
  const subjects = new Map(list(doc.subjects).map((s) => [s.id, s]));
  const conflicts = conflictSlots(doc);
  const rooms = roomConflictSlots(doc);
  const slots = new Map();
  for (const slot of timetableOf(doc).slots) if (slot.classId === classId) slots.set(`${slot.jour}|${slot.periode}`, slot);
  return periodList(doc).map((period) => ({
    period,
    cells: period.isBreak ? [] : days.map(({ day, closed }) => {
      if (closed) return { day, closed };
      const slot = slots.get(`${day}|${period.index}`) || null;
      const subject = slot ? subjects.get(slot.subjectId) : null;
      const live = subject && subject.classId === classId ? subject : null;
      return {
        day, closed: false, slot, subject: live,
        teacher: live ? subjectTeacher(doc, live) : null,
        ambiguous: live ? ambiguousTeacher(doc, live) : false,
        conflict: !!live && conflicts.has(slot),
        roomConflict: !!slot && rooms.has(slot),
      };
    }),
  }));
}

// The read-only text of a class cell: the subject, the teacher (or the warning) and the room.
export function classCellLines(cell, cls, forPrint = false) {
  if (cell.closed) return [CLOSED];
  if (!cell.subject) return [];
  const lines = [forPrint ? printLabel(cell.subject) : gridLabel(cell.subject, cls)];
  if (cell.teacher) lines.push(staffLabel(cell.teacher) + (cell.ambiguous && !forPrint ? ' ?' : ''));
  else if (!forPrint) lines.push(NO_TEACHER);
  const room = String(cell.slot?.salle ?? '').trim();
  if (room && !forPrint) lines.push(`Salle ${room}`);
  if (cell.roomConflict && !forPrint) lines.push(ROOM_TAKEN);
  return lines;
}

/*
 * The grid of a teacher over the working days: per lesson period and day, the grid label and class
 * of the first slot (stored order) whose subject this teacher teaches. { rows, hours }.
 */
export function teacherGrid(doc, staffId) {
  const subjects = new Map(list(doc.subjects).map((s) => [s.id, s]));
  const classes = new Map(list(doc.classes).map((c) => [c.id, c]));
  const teachers = new Map();
  const first = new Map();
  for (const slot of timetableOf(doc).slots) {
    const subject = subjects.get(slot.subjectId);
    if (!subject || subject.classId !== slot.classId) continue;
    if (!teachers.has(subject.id)) teachers.set(subject.id, subjectTeacher(doc, subject)?.id || '');
    if (teachers.get(subject.id) !== staffId) continue;
    const key = `${slot.jour}|${slot.periode}`;
    if (!first.has(key)) first.set(key, { slot, subject, cls: classes.get(slot.classId) || null });
  }
  const days = gridDays(doc, false);
  let hours = 0;
  const rows = periodList(doc).map((period) => ({
    period,
    cells: days.map(({ day }) => {
      if (period.isBreak) return { day, lines: ['—'] };
      const found = first.get(`${day}|${period.index}`);
      if (!found) return { day, lines: [] };
      hours++;
      return { day, lines: [gridLabel(found.subject, found.cls), String(found.cls?.lib ?? '')] };
    }),
  }));
  return { days, rows, hours };
}

export const teachersOf = (doc) => list(doc.staff).filter((s) => s.fonction === 'Enseignant')
  .sort((a, b) => compareFr(staffLabel(a), staffLabel(b)));

/*
 * Going down a column, consecutive cells with the same text (white space collapsed) become one
 * cell: answers, per row, the rows the cell spans (0 for a row covered by the cell above). Empty
 * cells, closed days, break names and cells that span several columns never merge.
 */
export function mergeRuns(texts, wide = []) {
  const norm = texts.map((t) => String(t ?? '').replace(/\s+/g, ' ').trim());
  const spans = norm.map(() => 1);
  let start = 0;
  for (let i = 1; i <= norm.length; i++) {
    const mergeable = (k) => norm[k] !== '' && !UNMERGED.has(norm[k]) && !wide[k];
    if (i < norm.length && mergeable(i) && mergeable(start) && norm[i] === norm[start]) {
      spans[start] += 1;
      spans[i] = 0;
      continue;
    }
    start = i;
  }
  return spans;
}

// The classes of the school-wide print: by level, then name.
export const classesByLevel = (classes) => list(classes).slice()
  .sort((a, b) => (Number(a.niveau) || 0) - (Number(b.niveau) || 0) || compareFr(a.lib, b.lib));
