import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  gridDays, classGrid, classCellLines, teacherGrid, mergeRuns, classSpans, remapMergeKeys, canJoinNext, NO_TEACHER, ROOM_TAKEN,
} from './timetable_grid.js';
import { makeSchool } from './timetable_fixture.js';

test('closed weekend days come after the working days as closed columns', () => {
  const doc = makeSchool();
  assert.deepEqual(gridDays(doc).map((d) => d.name), ['Lundi', 'Mardi', 'Mercredi', 'Jeudi', 'Vendredi', 'Samedi',
    'Dimanche — Fermé']);
  doc.edt.jours = [1, 2, 3, 4, 5];
  assert.deepEqual(gridDays(doc).slice(5).map((d) => [d.name, d.closed]), [['Samedi — Fermé', true], ['Dimanche — Fermé', true]]);
  assert.equal(gridDays(doc, false).length, 5);
});

test('a class grid marks teacher and room conflicts on the cells where they happen', () => {
  const doc = makeSchool();
  doc.edt.slots.push({ classId: 'c1', jour: 1, periode: 0, subjectId: 'm1', salle: 'a1' },
    { classId: 'c2', jour: 1, periode: 0, subjectId: 'm2', salle: 'A1 ' }, { classId: 'c1', jour: 1, periode: 1, subjectId: 'f1' },
    { classId: 'c1', jour: 2, periode: 1, subjectId: 'gone' });
  doc.staff = doc.staff.filter((s) => s.id !== 't2');
  const grid = classGrid(doc, 'c1');
  assert.equal(grid[2].cells.length, 0, 'break row');
  const monday = (p) => grid[p].cells[0];
  assert.deepEqual([monday(0).conflict, monday(0).roomConflict], [true, true]);
  assert.deepEqual(classCellLines(monday(0), doc.classes[0]), ['Mathématiques', 'Diarra', 'Salle a1', ROOM_TAKEN]);
  assert.deepEqual(classCellLines(monday(1), doc.classes[0]), ['Français', NO_TEACHER]);
  assert.deepEqual(classCellLines(grid[1].cells[1], doc.classes[0]), [], 'a deleted subject leaves the cell empty');
  assert.deepEqual(classCellLines(grid[0].cells[6], doc.classes[0]), ['Fermé']);
});

test('a teacher grid shows the class of the first slot at each time and counts the filled cells', () => {
  const doc = makeSchool();
  doc.edt.slots.push({ classId: 'c2', jour: 1, periode: 0, subjectId: 'm2' }, { classId: 'c1', jour: 1, periode: 0, subjectId: 'm1' },
    { classId: 'c1', jour: 3, periode: 4, subjectId: 'm1' }, { classId: 'c1', jour: 3, periode: 3, subjectId: 'f1' });
  const { rows, hours } = teacherGrid(doc, 't1');
  assert.equal(hours, 2);
  assert.deepEqual(rows[0].cells[0].lines, ['Mathématiques', '7e B']);
  assert.deepEqual(rows[2].cells[0].lines, ['—']);
  assert.deepEqual(rows[4].cells[2].lines, ['Mathématiques', '7e A']);
});

test('equal cells down a column merge, except empty cells, break names, closed days and wide cells', () => {
  const cases = [
    [['Maths', 'Maths  ', 'Maths', 'SVT'], [], [3, 0, 0, 1]],
    [['', '', 'A', 'A'], [], [1, 1, 2, 0]],
    [['Pause', 'Pause', 'Fermé', 'Fermé', '—', '—'], [], [1, 1, 1, 1, 1, 1]],
    [['A', 'A', 'A'], [false, true, false], [1, 1, 1]],
    [['A', 'B', 'A'], [], [1, 1, 1]],
  ];
  for (const [texts, wide, spans] of cases) assert.deepEqual(mergeRuns(texts, wide), spans, texts.join('/'));
});

test('display merges join a lesson to the next of the same subject, never across a break, and follow the periods', () => {
  const doc = makeSchool();
  const cls = doc.classes[0];
  // Monday: maths at 0, 1 (break at 2), 3, 4; Tuesday: maths at 0 and French at 1.
  for (const p of [0, 1, 3, 4]) doc.edt.slots.push({ classId: 'c1', jour: 1, periode: p, subjectId: 'm1' });
  doc.edt.slots.push({ classId: 'c1', jour: 2, periode: 0, subjectId: 'm1' }, { classId: 'c1', jour: 2, periode: 1, subjectId: 'f1' });
  const days = gridDays(doc, false);
  const grid = classGrid(doc, 'c1', days);
  assert.deepEqual([canJoinNext(grid, 0, 0, cls), canJoinNext(grid, 1, 0, cls), canJoinNext(grid, 0, 1, cls)], [true, false, false]);
  const keys = new Set(['c1|1|0', 'c1|1|1', 'c1|2|0']);
  const lines = (cell) => classCellLines(cell, cls, true);
  const { spans, joined } = classSpans(grid, days, cls, keys, lines);
  assert.deepEqual(joined[0].slice(0, 5), [2, 0, 1, 1, 1], 'the key on period 1 joins nothing across the break');
  // Periods 3 and 4 are not joined by a key but read the same: merged as equal cells.
  assert.deepEqual(spans[0].slice(0, 5), [2, 0, 1, 2, 0]);
  assert.deepEqual(spans[1].slice(0, 2), [1, 1], 'maths and French stay apart');
  assert.deepEqual(remapMergeKeys(['c1|1|0', 'c1|1|3', 'bad', 'c1|2|1'], [0, -1, 2, 4]), ['c1|1|0', 'c1|1|4']);
});
