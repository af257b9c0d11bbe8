import { test } from 'node:test';
import assert from 'node:assert/strict';
import { consistencyFindings, consistencySteps } from './integrity_checks.js';
import { createAnomalyWatch } from './anomaly_watch.js';

const NOW = new Date(2027, 1, 15, 10, 0, 0).getTime();

// A school large enough for the checks to pause many times, with anomalies spread through it.
function bigSchool({ students = 5000, badEvery = 997, seed = 1 } = {}) {
  const classes = [{ id: 'c9', lib: '9e A', niveau: 9, titulaire: 'st1' }, { id: 'c3', lib: '3e A', niveau: 3 }];
  const subjects = [
    { id: 'ma', classId: 'c9', lib: 'Maths', coef: 4, staffId: 'st1' },
    { id: 'fr', classId: 'c9', lib: 'Français', coef: 3 },
    { id: 'ca', classId: 'c3', lib: 'Calcul', coef: 2, staffId: 'st1' },
  ];
  const list = [];
  const grades = {};
  for (let i = 0; i < students; i++) {
    const cls = i % 3 ? 'c9' : 'c3';
    list.push({ id: `e${i}`, nom: `Nom${i % 1700}`, prenoms: `P${(i * seed) % 1900}`, sexe: i % 401 ? 'F' : '',
      naiss: i % 613 ? '2012-05-01' : '1990-01-01', classId: i % 1201 ? cls : 'perdue' });
    for (const j of subjects.filter((s) => s.classId === cls)) {
      grades[`1|e${i}|${j.id}`] = { cl: (i * 7) % 21, co: i % badEvery ? (i % 20) : 55 };
      if (i % 5 === 0) grades[`M2|e${i}|${j.id}`] = { cl: i % 777 ? 12 : -1 };
    }
  }
  return { school: { maxEleves: 1500 }, classes, subjects, staff: [{ id: 'st1', nom: 'Koné', mode: 'Mensuel', base: 1 }], students: list, grades };
}

test('the checks in slices find what the whole checks find', () => {
  for (const doc of [bigSchool(), bigSchool({ students: 3000, badEvery: 13, seed: 7 }), bigSchool({ students: 10 }),
    { students: [], grades: {} }, {}]) {
    const steps = consistencySteps(doc, { now: NOW });
    let pauses = 0;
    let step = steps.next();
    for (; !step.done; step = steps.next()) pauses += 1;
    assert.deepEqual(step.value, consistencyFindings(doc, { now: NOW }));
    if ((doc.students || []).length >= 3000) assert.ok(pauses >= 3, `paused ${pauses} times`);
  }
});

// A watch over a document held here, with a clock that moves by the work done and tasks run by hand.
function harness(doc) {
  const state = { doc, count: 0, clock: 0, tasks: [], runs: 0, told: [] };
  const watch = createAnomalyWatch({
    doc: () => state.doc,
    count: () => state.count,
    now: () => NOW,
    clock: () => state.clock,
    later: (fn) => state.tasks.push(fn),
    steps: function* steps(d, now) {
      state.runs += 1;
      const inner = consistencySteps(d, { now });
      for (let step = inner.next(); ; step = inner.next()) {
        if (step.done) return step.value;
        state.clock += 5;
        yield;
      }
    },
    done: (failed, previous) => state.told.push([failed, previous]),
  });
  const runTasks = () => { while (state.tasks.length) state.tasks.shift()(); };
  return { state, watch, runTasks };
}

const failedOf = (doc) => consistencyFindings(doc, { now: NOW }).filter((c) => c.count > 0);

test('the watch checks once per state of the document, in slices from the first time', () => {
  const doc = bigSchool();
  const { state, watch, runTasks } = harness(doc);
  assert.equal(watch.failed(), null, 'nothing is known before the first run ends');
  assert.ok(watch.stale());
  assert.equal(state.tasks.length, 1);
  runTasks();
  assert.deepEqual(state.told, [[failedOf(doc), null]]);
  state.told.length = 0;
  assert.deepEqual(watch.failed(), failedOf(doc));
  assert.equal(state.runs, 1);
  assert.equal(state.tasks.length, 0);
  for (let k = 0; k < 3; k++) watch.failed();
  assert.equal(state.runs, 1, 'a page change without a change checks nothing again');

  doc.students[4].sexe = '';
  doc.grades['1|e4|ma'].cl = 30;
  state.count += 1;
  const before = watch.failed();
  assert.ok(watch.stale(), 'the last findings are shown while the run goes on');
  assert.notDeepEqual(before, failedOf(doc));
  assert.equal(state.tasks.length, 1);
  watch.failed();
  assert.equal(state.tasks.length, 1, 'one run at a time');
  runTasks();
  assert.equal(watch.stale(), false);
  assert.deepEqual(watch.failed(), failedOf(doc));
  assert.equal(state.told.length, 1);
  assert.deepEqual(state.told[0], [failedOf(doc), before]);
});

test('a change during a run starts it again on the new state', () => {
  const doc = bigSchool();
  const { state, watch, runTasks } = harness(doc);
  watch.failed();
  runTasks();
  state.count += 1;
  watch.failed();
  state.tasks.shift()();
  doc.grades['1|e1|fr'].co = 99;
  state.count += 1;
  const runs = state.runs;
  runTasks();
  assert.equal(state.runs, runs + 1);
  assert.deepEqual(watch.failed(), failedOf(doc));
  assert.equal(watch.stale(), false);
  // A document replaced (restore) is a new state even at the same count.
  const other = bigSchool({ students: 3000, badEvery: 13 });
  state.doc = other;
  watch.failed();
  runTasks();
  assert.deepEqual(watch.failed(), failedOf(other));
});

test('a small school is checked within the call', () => {
  const doc = bigSchool({ students: 20 });
  const { state, watch } = harness(doc);
  watch.failed();
  doc.students[0].sexe = '';
  state.count += 1;
  assert.deepEqual(watch.failed(), failedOf(doc));
  assert.equal(state.tasks.length, 0);
});
