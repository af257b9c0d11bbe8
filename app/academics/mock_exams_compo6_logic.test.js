import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addComposedSubject, removeComposedSubject, setComposedMax, setComposedMark, compositionResult, compoOf, COMPO6_TEXTS,
} from './mock_exams_compo6_logic.js';

const ADMIN = { login: 'admin', role: 'A' };
const ctx = { user: ADMIN, hooks: {} };

function school() {
  return { school: {}, users: [ADMIN], classes: [{ id: 'c6', lib: '6e A', niveau: 6 }],
    students: ['a', 'b', 'c'].map((id) => ({ id, classId: 'c6', nom: id.toUpperCase(), prenoms: id })) };
}

test('statements: total over the composed marks, average on 20 to two decimals, shared ranks, the school\'s mentions', () => {
  const doc = school();
  addComposedSubject(doc, ctx, 'c6', 1, 'fr', 40);
  addComposedSubject(doc, ctx, 'c6', 1, 'ma', 60);
  for (const [s, sub, v] of [['a', 'fr', 30], ['a', 'ma', 45], ['b', 'fr', 20], ['b', 'ma', 55.001]]) setComposedMark(doc, ctx, 'c6', 1, s, sub, v);
  const r = compositionResult(doc, doc.classes[0], 1);
  assert.deepEqual(r.rows.map((x) => [x.total, x.totalMax, x.average, x.rank, x.mention]),
    [[75, 100, 15, 1, 'Bien'], [75.001, 100, 15, 1, 'Bien'], [0, 0, null, 0, '']]);
});

test('marks beyond the maximum are refused; a lower maximum is refused while marks exceed it', () => {
  const doc = school();
  assert.deepEqual(addComposedSubject(doc, ctx, 'c6', 2, '', 20), { ok: false, error: COMPO6_TEXTS.chooseSubject });
  for (const bad of [0, 101, 'x', 2.5]) assert.deepEqual(addComposedSubject(doc, ctx, 'c6', 2, 'fr', bad), { ok: false, error: COMPO6_TEXTS.badMax });
  addComposedSubject(doc, ctx, 'c6', 2, 'fr', 40);
  assert.deepEqual(setComposedMark(doc, ctx, 'c6', 2, 'a', 'fr', '41'), { ok: false, error: 'Note hors barème : de 0 à 40' });
  setComposedMark(doc, ctx, 'c6', 2, 'a', 'fr', '32');
  assert.deepEqual(setComposedMax(doc, ctx, 'c6', 2, 'fr', 30), { ok: false, error: COMPO6_TEXTS.marksAbove(1, 30) });
  assert.equal(compoOf(doc, 'c6', 2).notes['a|fr'], 32);
  assert.equal(setComposedMax(doc, ctx, 'c6', 2, 'fr', 32).ok, true);
});

test('removing a composed subject removes its marks; added back, it starts empty', () => {
  const doc = school();
  addComposedSubject(doc, ctx, 'c6', 3, 'fr', 20);
  addComposedSubject(doc, ctx, 'c6', 3, 'ma', 20);
  setComposedMark(doc, ctx, 'c6', 3, 'a', 'fr', 12);
  setComposedMark(doc, ctx, 'c6', 3, 'a', 'ma', 14);
  removeComposedSubject(doc, ctx, 'c6', 3, 'fr');
  addComposedSubject(doc, ctx, 'c6', 3, 'fr', 20);
  assert.deepEqual(compoOf(doc, 'c6', 3).notes, { 'a|ma': 14 });
  assert.equal(setComposedMark(doc, { user: { login: 'x', role: 'C' }, hooks: {} }, 'c6', 3, 'a', 'ma', 10).ok, false);
});
