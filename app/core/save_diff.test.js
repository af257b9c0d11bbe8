import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createShadow, diffWalk, applyOps } from './save_diff.js';
import { seededRandom } from './demo/demo_school.js';

// What the other side holds: built only from the operations, each batch copied as a message would be.
// Small limits, so that the walk pauses inside objects and arrays of this small document too.
const LIMITS = { workPerCheck: 1, keysPerStep: 3 };

function run(state, live, mirror, shouldYield, between = () => {}) {
  const ops = [];
  const walk = diffWalk(state, live, ops, shouldYield, LIMITS);
  let top = mirror;
  for (;;) {
    const step = walk.next();
    top = applyOps(top, structuredClone(ops.splice(0)));
    if (step.done) return top;
    between();
  }
}

function sample() {
  return {
    v: 1, seq: { recu: 4, mat: 2 }, school: { nom: 'École', logo: 'data:image/png;base64,' + 'A'.repeat(5000) },
    students: Array.from({ length: 40 }, (_, i) => ({ id: `s${i}`, nom: `NOM${i}`, photo: 'P'.repeat(200 + i), inapte: [] })),
    grades: Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`1|s${i % 40}|m${i}`, { cl: i % 20 }])),
    journal: Array.from({ length: 30 }, (_, i) => ({ t: String(i), a: 'x' })),
    payments: [], tags: ['a', 'b'],
  };
}

const someStudent = (d, r) => d.students[Math.floor(r() * d.students.length)];
const MUTATIONS = [
  (d, r) => { const s = someStudent(d, r); if (s) s.nom = `X${r()}`; },
  (d, r) => { d.grades[`2|s1|m${Math.floor(r() * 9)}`] = { cl: 12.5, co: 30 }; },
  (d, r) => { delete d.grades[Object.keys(d.grades)[Math.floor(r() * Object.keys(d.grades).length)]]; },
  (d) => { d.journal.push({ t: 'n', a: 'y' }); },
  (d) => { d.journal.splice(0, 3); },
  (d, r) => { d.students.splice(Math.floor(r() * d.students.length), 1); },
  (d) => { d.students.unshift({ id: 'new', nom: 'NEUF', photo: 'Q', inapte: ['m1'] }); },
  (d) => { d.students.reverse(); },
  (d, r) => { const i = Math.floor(r() * d.students.length); if (d.students[i]) d.students[i] = { ...d.students[i], sorti: true }; },
  (d) => { d.payments.push({ id: 'p', montant: 5000, just: null }); },
  (d) => { d.tags = ['c']; },
  (d) => { d.seq.recu += 1; },
  (d) => { d.school.logo = ''; },
  (d) => { d.extra = { deep: { list: [1, [2, 3], { x: NaN }] } }; },
  (d) => { d.tags = { now: 'an object' }; },
  (d) => { d.students[0]?.inapte?.push('m2', 'm3'); },
  (d) => { if (d.students.length < 5) d.students.push(...sample().students.slice(0, 10)); },
  (d) => { d.students = d.students.filter((_, i) => i % 2); },
];

test('the copy built from the operations equals the document after any run of changes', () => {
  const random = seededRandom(11);
  const doc = sample();
  const state = createShadow(doc);
  let mirror = structuredClone(doc);
  for (let round = 0; round < 300; round++) {
    const count = 1 + Math.floor(random() * 4);
    for (let k = 0; k < count; k++) MUTATIONS[Math.floor(random() * MUTATIONS.length)](doc, random);
    mirror = run(state, doc, mirror, () => random() < 0.3);
    assert.deepEqual(mirror, doc, `round ${round}`);
  }
});

test('changes made while a walk is paused are caught by the next walk', () => {
  const random = seededRandom(5);
  const doc = sample();
  const state = createShadow(doc);
  let mirror = structuredClone(doc);
  for (let round = 0; round < 100; round++) {
    MUTATIONS[Math.floor(random() * MUTATIONS.length)](doc, random);
    // Now and then, not at every pause: each change adds work to the walk it interrupts.
    mirror = run(state, doc, mirror, () => true, () => {
      if (random() < 0.05) MUTATIONS[Math.floor(random() * MUTATIONS.length)](doc, random);
    });
    mirror = run(state, doc, mirror, () => false);
    assert.deepEqual(mirror, doc, `round ${round}`);
  }
});

test('one mark sends one small operation, not the document', () => {
  const doc = sample();
  const state = createShadow(doc);
  doc.grades['1|s3|m3'].cl = 15;
  const ops = [];
  [...diffWalk(state, doc, ops)];
  assert.deepEqual(ops, [{ p: ['grades', '1|s3|m3', 'cl'], v: 15 }]);
  doc.journal.splice(0, 10);
  doc.journal.push({ t: 'z', a: 'w' });
  ops.length = 0;
  [...diffWalk(state, doc, ops)];
  assert.equal(ops.length, 1);
  assert.deepEqual(ops[0].a.slice(0, 2), [{ i: 10 }, { i: 11 }]);
  assert.deepEqual(ops[0].a.at(-1), { v: { t: 'z', a: 'w' } });
});

test('a replaced document is walked like any other change', () => {
  const doc = sample();
  const state = createShadow(doc);
  let mirror = structuredClone(doc);
  const other = structuredClone(doc);
  other.students[2].nom = 'AUTRE';
  const ops = [];
  [...diffWalk(state, other, ops)];
  assert.deepEqual(ops, [{ p: ['students', 2, 'nom'], v: 'AUTRE' }]);
  mirror = applyOps(mirror, ops);
  assert.deepEqual(mirror, other);
  const list = [1, 2];
  const opsRoot = [];
  [...diffWalk(state, list, opsRoot)];
  assert.deepEqual(applyOps(mirror, opsRoot), list);
});
