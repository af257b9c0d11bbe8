import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cycleOfLevel, existingCycles, effectiveCycle, classesOfCycle, studentsOfCycle, recordInCycle, pickClass }
  from './cycle_logic.js';

const makeClass = (id, niveau) => ({ id, lib: id, niveau });
const makeStudent = (id, classId) => ({ id, classId, nom: id, prenoms: '' });

test('a class belongs to the cycle of its level', () => {
  const cases = [[0, 'pre'], [1, 'c1'], [6, 'c1'], [7, 'c2'], [9, 'c2'], [10, 'lyc'], [12, 'lyc'], [undefined, 'pre']];
  for (const [level, cycle] of cases) assert.equal(cycleOfLevel(level), cycle, String(level));
});

test('only cycles holding a class exist, and a stored cycle that does not exist counts as none', () => {
  const classes = [makeClass('9A', 9), makeClass('7A', 7), makeClass('8B', 8)];
  assert.deepEqual(existingCycles(classes), ['c2']);
  assert.deepEqual(existingCycles([makeClass('T', 12), makeClass('CP', 1), makeClass('PS', 0)]), ['pre', 'c1', 'lyc']);
  assert.equal(effectiveCycle('c2', classes), 'c2');
  assert.equal(effectiveCycle('lyc', classes), '');
  assert.equal(effectiveCycle('', classes), '');
});

test('a cycle selects its classes, their students and the records of those students', () => {
  const classes = [makeClass('CP', 1), makeClass('7A', 7)];
  const students = [makeStudent('a', 'CP'), makeStudent('b', '7A'), makeStudent('c', 'gone')];
  assert.deepEqual(classesOfCycle(classes, 'c2').map((c) => c.id), ['7A']);
  assert.deepEqual(classesOfCycle(classes, '').map((c) => c.id), ['CP', '7A']);
  assert.deepEqual(studentsOfCycle(students, classes, 'c1').map((s) => s.id), ['a']);
  assert.deepEqual(studentsOfCycle(students, classes, '').map((s) => s.id), ['a', 'b', 'c']);
  const cases = [[{ studentId: 'b' }, 'c2', true], [{ eleveId: 'a' }, 'c2', false], [{ eleveId: 'a' }, '', true],
    [{ studentId: 'nobody' }, 'c1', false], [{}, 'c1', false]];
  for (const [record, cycle, expected] of cases) {
    assert.equal(recordInCycle(record, students, classes, cycle), expected, JSON.stringify([record, cycle]));
  }
});

test('the current class stays when it is a candidate, else the first candidate takes its place', () => {
  const candidates = [makeClass('7A', 7), makeClass('8A', 8)];
  assert.equal(pickClass(candidates, '8A').id, '8A');
  assert.equal(pickClass(candidates, 'CP').id, '7A');
  assert.equal(pickClass([], 'CP'), null);
});
