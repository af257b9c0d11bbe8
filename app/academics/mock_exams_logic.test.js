import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mockResult, mockSheet, setMockMark, setMockColumn, mockCard, rowCells, MOCK_TEXTS, DEFAULT_COLUMNS } from './mock_exams_logic.js';

const ADMIN = { login: 'admin', role: 'A' };
const ctx = { user: ADMIN, hooks: {} };

function school(marks, cols = null) {
  const doc = { school: { seuilAdmis: 10 }, users: [ADMIN], classes: [{ id: 'c9', lib: '9e A', niveau: 9 }], students: [] };
  marks.forEach((m, i) => doc.students.push({ id: `e${i}`, classId: 'c9', nom: `N${i}`, prenoms: `P${i}` }));
  const all = cols ? [...cols, ...Array.from({ length: 12 - cols.length }, () => ({ lib: '', coef: 0 }))] : DEFAULT_COLUMNS.map((c) => ({ ...c }));
  doc.def = { cols: all, notes: Object.fromEntries(marks.map((m, i) => [`e${i}`, m])) };
  return doc;
}

test('the sheet starts with the twelve initial columns before any change', () => {
  const sheet = mockSheet({});
  assert.equal(sheet.cols.length, 12);
  assert.deepEqual(sheet.cols[0], { lib: 'Rédaction', coef: 3 });
  assert.deepEqual(sheet.cols[11], { lib: 'Récitation', coef: 1 });
});

test('a column of coefficient 0 counts in no total and is never missing', () => {
  const cols = [{ lib: 'Maths', coef: 2 }, { lib: 'Dessin', coef: 0 }, { lib: 'Anglais', coef: 1 }];
  const doc = school([[15, 3, 12], [10, null, null]], cols);
  const r = mockResult(doc, doc.classes[0]);
  assert.deepEqual(rowCells(r.rows[0]), ['3', '42', '14,00', '1er', 'Admis(e)', '0']);
  assert.deepEqual(rowCells(r.rows[1]), ['2', '20', '10,00', '2e', 'Admis(e)', '1']);
  assert.deepEqual(mockCard(r, r.rows[0]).lines.map((l) => l[0]), ['Maths', 'Anglais']);
});

test('averages that print alike share their rank: 12.004 and 12.001 are both 12,00', () => {
  const cols = [{ lib: 'A', coef: 1 }];
  const doc = school([[12.004], [12.001], [9.999], []], cols);
  const r = mockResult(doc, doc.classes[0]);
  assert.deepEqual(r.rows.map((x) => rowCells(x).slice(2, 5)), [
    ['12,00', '1er ex', 'Admis(e)'], ['12,00', '1er ex', 'Admis(e)'], ['10,00', '3e', 'Admis(e)'], ['—', '—', '—']]);
});

test('marks: 0 to 20 only, an empty box removes the mark, the sheet is created on first use', () => {
  const doc = { school: {}, users: [ADMIN], classes: [], students: [] };
  for (const bad of ['21', '-1', 'abc', 20.5]) assert.deepEqual(setMockMark(doc, ctx, 'e0', 2, bad), { ok: false, error: MOCK_TEXTS.badMark }, String(bad));
  assert.equal(doc.def, undefined);
  assert.equal(setMockMark(doc, ctx, 'e0', 2, '12,5').ok, true);
  assert.equal(doc.def.cols.length, 12);
  assert.equal(doc.def.notes.e0[2], 12.5);
  setMockMark(doc, ctx, 'e0', 2, '');
  assert.equal(doc.def.notes.e0, undefined);
  assert.equal(setMockMark({ users: [], school: {} }, { user: { login: 'x', role: 'C' }, hooks: {} }, 'e0', 0, '10').ok, false);
});

test('a column edited: empty coefficient takes it out, a negative one is refused', () => {
  const doc = school([[10, 10]]);
  assert.equal(setMockColumn(doc, ctx, 0, { lib: 'Rédaction', coef: '' }).ok, true);
  assert.equal(doc.def.cols[0].coef, 0);
  assert.deepEqual(setMockColumn(doc, ctx, 0, { coef: '-2' }), { ok: false, error: MOCK_TEXTS.badCoef });
  assert.equal(mockResult(doc, doc.classes[0]).rows[0].coef, 2);
});

test('the card says in words what is missing; never NaN or undefined', () => {
  const none = school([[]], Array.from({ length: 12 }, () => ({ lib: '', coef: 0 })));
  const r0 = mockResult(none, none.classes[0]);
  assert.equal(mockCard(r0, r0.rows[0], { advice: true }).empty, MOCK_TEXTS.noColumn);
  const doc = school([[], [8, 12, 9]]);
  const r = mockResult(doc, doc.classes[0]);
  const blank = mockCard(r, r.rows[0], { advice: true });
  assert.equal(blank.empty, MOCK_TEXTS.noMark);
  const card = mockCard(r, r.rows[1], { advice: true });
  assert.ok(card.advice.length > 0 && card.advice.length <= 330);
  assert.doesNotMatch(JSON.stringify([blank, card]), /NaN|undefined/);
});
