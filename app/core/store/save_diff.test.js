import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createShadow, diffWalk, applyOps } from './save_diff.js';
import { seededRandom } from '../../demo/demo_school.js';
import { putKey } from './added_keys.js';

// What the other side holds: built only from the operations, each batch copied as a message would be.
// Small limits, so that the walk pauses inside objects and arrays of this small document too.
// Objects of 8 keys or more count as large, so that both ways of walking an object are taken.
const LIMITS = { workPerCheck: 1, keysPerStep: 3 };
const SHADOW = { largeKeys: 8 };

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
    attS: Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`2027-01-0${i % 9}|s${i}`, 'A'])),
    payments: [], tags: ['a', 'b'],
  };
}

const someStudent = (d, r) => d.students[Math.floor(r() * d.students.length)];
const MUTATIONS = [
  (d, r) => { const s = someStudent(d, r); if (s) s.nom = `X${r()}`; },
  (d, r) => {
    const key = `2|s1|m${Math.floor(r() * 9)}`;
    putKey(d.grades, key, { cl: 12.5, co: 30 });
  },
  (d, r) => { d.attS[`2027-02-0${Math.floor(r() * 9)}|s${Math.floor(r() * 40)}`] = r() < 0.5 ? 'A' : 'R'; },
  (d, r) => { const keys = Object.keys(d.attS); delete d.attS[keys[Math.floor(r() * keys.length)]]; },
  (d, r) => { const g = d.grades[Object.keys(d.grades)[0]]; if (g) g.co = Math.floor(r() * 40); },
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
  const state = createShadow(doc, SHADOW);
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
  const state = createShadow(doc, SHADOW);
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
  const state = createShadow(doc, SHADOW);
  doc.grades['1|s3|m3'].cl = 15;
  const ops = [];
  [...diffWalk(state, doc, ops)];
  assert.deepEqual(ops, [{ p: ['grades', '1|s3|m3', 'cl'], v: 15 }]);
  putKey(doc.grades, '3|s3|m3', { cl: 9 });
  ops.length = 0;
  [...diffWalk(state, doc, ops)];
  assert.deepEqual(ops, [{ p: ['grades', '3|s3|m3'], v: { cl: 9 } }]);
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
  const state = createShadow(doc, SHADOW);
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

test('a key added without its announcement reaches the copy at the next walk that lists every key', () => {
  const doc = sample();
  const state = createShadow(doc, SHADOW);
  let mirror = structuredClone(doc);
  putKey(doc.grades, '1|s0|m0', { cl: 3 });
  mirror = run(state, doc, mirror, () => false);
  doc.grades['9|s9|m9'] = { cl: 1 };
  mirror = run(state, doc, mirror, () => false);
  assert.equal(mirror.grades['9|s9|m9'], undefined, 'an announcing object is trusted for its new keys');
  const ops = [];
  [...diffWalk(state, doc, ops, () => false, { ...LIMITS, fullKeys: true })];
  assert.deepEqual(applyOps(mirror, structuredClone(ops)), doc);
});

// A walk that lists every key, paused at every check; BETWEEN(pause) runs at each pause.
function fullRun(state, live, mirror, between = () => {}) {
  const ops = [];
  const walk = diffWalk(state, live, ops, () => true, { ...LIMITS, fullKeys: true });
  let top = mirror;
  for (let pause = 0; ; pause++) {
    const step = walk.next();
    top = applyOps(top, structuredClone(ops.splice(0)));
    if (step.done) return top;
    between(pause);
  }
}

test('a walk listing every key stays exact whatever changes during its pauses', () => {
  const first = '1|s0|m0';
  const cases = [
    ['a key added without its announcement', (d) => { d.grades['9|s9|m9'] = { cl: 1 }; }, () => {}],
    ['a key deleted while paused', () => {}, (d, p) => { if (p === 3) delete d.grades[first]; }],
    ['an unannounced key deleted while paused', (d) => { d.grades['9|s9|m9'] = { cl: 1 }; },
      (d, p) => { if (p === 40) delete d.grades['9|s9|m9']; }],
    ['a value changed back and forth', (d) => { d.grades[first].cl = 19; },
      (d, p) => { if (p === 2) d.grades[first].cl = 0; if (p === 30) d.grades[first].cl = 19; }],
    ['an announced key while paused', () => {}, (d, p) => { if (p === 10) putKey(d.grades, '5|s5|m5', { cl: 5 }); }],
  ];
  for (const [name, before, during] of cases) {
    const doc = sample();
    const state = createShadow(doc, SHADOW);
    let mirror = structuredClone(doc);
    before(doc);
    mirror = fullRun(state, doc, mirror, (p) => during(doc, p));
    // A change made while paused asks for the next walk, which need not list every key.
    mirror = run(state, doc, mirror, () => false);
    assert.deepEqual(mirror, doc, name);
  }
});

test('the listing of a large object comes after a pause offered to it, and the walk pauses again after it', () => {
  const doc = sample();
  const state = createShadow(doc, SHADOW);
  doc.grades['9|s9|m9'] = { cl: 1 };
  const events = [];
  const keys = Object.keys;
  Object.keys = (obj) => {
    if (obj === doc.grades) events.push('list');
    return keys(obj);
  };
  try {
    [...diffWalk(state, doc, [], (whole) => { events.push(whole ? 'whole' : 'check'); return true; }, { fullKeys: true })];
  } finally {
    Object.keys = keys;
  }
  const at = events.indexOf('list');
  assert.ok(at > 0, 'the large object is listed');
  assert.deepEqual(events.slice(at - 1, at + 2), ['whole', 'list', 'check']);
});
