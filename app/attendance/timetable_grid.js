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

// ---------------------------------------------------------------- display merges

// The workstation's display merges: texts "<class>|<day>|<period>", each joining that lesson
// and the next one into one cell on screen and on paper. They never change the slots.
export const MERGE_PREF = 'qv_edtmerge';
export const mergeKey = (classId, day, periode) => `${classId}|${day}|${periode}`;

const sameLesson = (a, b, cls) => !!a?.subject && !!b?.subject
  && (a.subject.id === b.subject.id || gridLabel(a.subject, cls) === gridLabel(b.subject, cls));

// Whether the lesson of row R (column C) may be shown joined to the next period's.
export function canJoinNext(grid, r, c, cls) {
  const row = grid[r];
  const next = grid[r + 1];
  if (!row || !next || row.period.isBreak || next.period.isBreak) return false;
  return sameLesson(row.cells[c], next.cells[c], cls);
}

/*
 * Per column, the runs that the stored keys join: spans[c][r] = rows covered from r (0 when r is
 * inside a run started above, 1 when alone). A key whose lessons no longer match joins nothing.
 */
export function joinedRuns(grid, days, cls, keys) {
  return days.map((d, c) => {
    const spans = grid.map(() => 1);
    for (let r = 0; r < grid.length; r++) {
      if (spans[r] === 0) continue;
      let end = r;
      while (keys.has(mergeKey(cls.id, d.day, grid[end].period.index)) && canJoinNext(grid, end, c, cls)) end++;
      spans[r] = end - r + 1;
      for (let k = r + 1; k <= end; k++) spans[k] = 0;
    }
    return spans;
  });
}

// The keys after a change of the period list (mapping: old index → new or -1).
export function remapMergeKeys(keys, mapping) {
  const out = [];
  for (const key of keys) {
    const parts = String(key).split('|');
    const to = parts.length === 3 && /^\d+$/.test(parts[2]) ? mapping[Number(parts[2])] : -1;
    if (Number.isInteger(to) && to >= 0) out.push(`${parts[0]}|${parts[1]}|${to}`);
  }
  return out;
}

/*
 * The spans of a read-only class table: runs joined by the stored keys first, then equal cells
 * merged down each column among the cells left. { spans, joined }: joined[c][r] > 1 marks a run
 * of the keys, shown with its number of hours.
 */
export function classSpans(grid, days, cls, keys, lines) {
  const joined = joinedRuns(grid, days, cls, keys);
  const spans = days.map((_, c) => {
    const inRun = grid.map((_, r) => joined[c][r] !== 1);
    const texts = grid.map((row) => (row.period.isBreak ? '' : lines(row.cells[c]).join(' ')));
    const auto = mergeRuns(texts, grid.map((row, r) => row.period.isBreak || !!row.cells[c].closed || inRun[r]));
    return grid.map((_, r) => (inRun[r] ? joined[c][r] : auto[r]));
  });
  return { spans, joined };
}

export const runText = (n) => `(${n} heures de suite)`;
