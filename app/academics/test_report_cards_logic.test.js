import { test } from 'node:test';
import assert from 'node:assert/strict';
import { testResult, testCard, testMonths, mockExams, selectedEvaluations, testsAverage, asClassResult, TEST_TEXTS } from './test_report_cards_logic.js';

function school() {
  const doc = {
    school: { annee: '2026 - 2027' },
    classes: [{ id: 'c9', lib: '9e A', niveau: 9 }],
    subjects: [
      { id: 'm', classId: 'c9', lib: 'Mathématiques', coef: 3, mode: 'Comptée', ordre: 1 },
      { id: 'f', classId: 'c9', lib: 'Français', coef: 0, mode: 'Comptée', ordre: 2 },
      { id: 'd', classId: 'c9', lib: 'Dessin', coef: 1, mode: 'Facultative', ordre: 3 },
    ],
    students: ['a', 'b', 'c'].map((id) => ({ id, classId: 'c9', nom: id.toUpperCase(), prenoms: id })),
    evals: [], evalNotes: {},
  };
  const ev = (id, subjectId, date, max, coef, extra = {}) => doc.evals.push({ id, classId: 'c9', subjectId, type: 'DEV', no: 1, periode: 1, date, max, coef,
    valid: 'Validée', annee: '2026 - 2027', ...extra });
  ev('t1', 'm', '2026-11-04', 20, 2);
  ev('t2', 'm', '2026-11-20', 10, 0);
  ev('t3', 'f', '2026-11-12', 20, 1);
  ev('t4', 'd', '2026-11-12', 20, 1);
  ev('t5', 'm', '2026-12-02', 20, 1, { valid: 'Brouillon' });
  ev('t6', 'm', '2026-10-02', 20, 1, { annee: '2025 - 2026' });
  ev('x1', 'm', '2027-02-01', 20, 1, { type: 'DEFB', periode: 2, no: 1 });
  ev('x2', 'f', '2027-02-02', 40, 1, { type: 'DEFB', periode: 2, no: 1 });
  Object.assign(doc.evalNotes, { 't1|a': 15, 't2|a': 6, 't3|a': 10, 't4|a': 20, 't1|b': 10, 't3|b': 14, 'x1|a': 12, 'x2|a': 30 });
  return doc;
}

test('15/20 of coefficient 2 and 6/10 of coefficient 0 give 14: a zero coefficient weighs 1', () => {
  const doc = school();
  const evals = doc.evals.filter((e) => e.id === 't1' || e.id === 't2');
  assert.equal(testsAverage(evals, doc.evalNotes, 'a'), 14);
  assert.equal(testsAverage(evals, doc.evalNotes, 'c'), null);
});

test('only validated tests of the year, by month; mock exams by trimester and number', () => {
  const doc = school();
  assert.deepEqual(testMonths(doc, doc.classes[0]), [['2026-11', 'Novembre 2026']]);
  assert.deepEqual(mockExams(doc, doc.classes[0]), [['2|1', 'DEF blanc n° 1 — 2e trimestre']]);
  assert.deepEqual(selectedEvaluations(doc, doc.classes[0], 'DEV', '2026-11').map((e) => e.id), ['t1', 't2', 't3', 't4']);
});

test('the general average weighs subjects by coefficient (1 when 0), optional ones left out; ranks follow', () => {
  const doc = school();
  const r = testResult(doc, doc.classes[0], selectedEvaluations(doc, doc.classes[0], 'DEV', '2026-11'));
  // a: (14 × 3 + 10 × 1) / 4 = 13; b: (10 × 3 + 14) / 4 = 11; c: nothing.
  assert.deepEqual(r.rows.map((x) => [x.average, x.rank]), [[13, 1], [11, 2], [null, 0]]);
  assert.deepEqual(r.stats, { size: 3, ranked: 2, mean: 12, highest: 13, lowest: 11 });
  const card = testCard(doc, r, r.rows[0], 'DEV', 'Novembre 2026', { advice: true });
  assert.equal(card.title, 'BULLETIN DES DEVOIRS MENSUELS — NOVEMBRE 2026');
  assert.deepEqual(card.lines.map((l) => l[0]), ['Mathématiques', 'Français', 'Dessin (facultative)']);
  assert.deepEqual(card.summary[1], ['Rang', '1er / 2']);
  assert.ok(card.advice.length > 0 && card.advice.length <= 330);
});

test('a mock exam card has one note column per evaluation, a maximum other than 20 written out', () => {
  const doc = school();
  const r = testResult(doc, doc.classes[0], selectedEvaluations(doc, doc.classes[0], 'DEFB', '2|1'));
  const card = testCard(doc, r, r.rows[0], 'DEFB', 'DEF blanc n° 1 — 2e trimestre');
  assert.deepEqual(card.heads, ['Matières', 'Coef.', 'Note', 'Moy. / 20', 'Moy. classe']);
  assert.deepEqual(card.lines[1].slice(2, 4), ['30 / 40', '15,00']);
  const blank = testCard(doc, r, r.rows[2], 'DEFB', 'x');
  assert.equal(blank.empty, TEST_TEXTS.noMark);
  assert.doesNotMatch(JSON.stringify(blank), /NaN|undefined/);
});

test('the Excellence shape of a test result: halved in the first cycle, ranks and pass counts kept', () => {
  const doc = school();
  const r = testResult(doc, doc.classes[0], selectedEvaluations(doc, doc.classes[0], 'DEV', '2026-11'));
  const shaped = asClassResult(r, true, 12);
  assert.deepEqual(shaped.rows.map((x) => [x.average, x.average20, x.rank]), [[6.5, 13, 1], [5.5, 11, 2], [null, null, 0]]);
  assert.equal(shaped.stats.admitted, 1);
  assert.equal(shaped.rows[0].items[0].points, 7 * 3);
});
