import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chartStep, axisTop, classAnalysis, histogram, detailedAnalysis, recapSheet, testsValue, MENTION_NAMES, cutLabel, setHeadColour,
} from './proclamations_analysis_logic.js';
import { classResult } from './averages.js';
import { mention } from './decisions.js';

function classDoc({ niveau = 8, formule = 'moy2', marks = [[14, 16], [8, 10], [undefined, undefined]] } = {}) {
  const doc = {
    school: { formule, seuilAdmis: 10, trimestres: 3, annee: '2026 - 2027' },
    classes: [{ id: 'c', lib: `${niveau}e A`, niveau }],
    subjects: [
      { id: 'fr', classId: 'c', lib: 'Français', coef: 3, mode: 'Comptée', ordre: 1 },
      { id: 'ma', classId: 'c', lib: 'Mathématiques', coef: 2, mode: 'Comptée', ordre: 2 },
    ],
    students: marks.map((_, i) => ({ id: `s${i}`, classId: 'c', nom: `N${i}`, prenoms: `P${i}`, sexe: i % 2 ? 'M' : 'F' })),
    grades: {},
    evals: [],
    evalNotes: {},
  };
  marks.forEach(([fr, ma], i) => {
    if (fr !== undefined) doc.grades[`1|s${i}|fr`] = { co: fr };
    if (ma !== undefined) doc.grades[`1|s${i}|ma`] = { co: ma };
  });
  return doc;
}

test('the axis step of the mention chart', () => {
  for (const [max, step, top] of [[0, 2, 2], [7, 2, 8], [10, 2, 10], [11, 5, 15], [50, 5, 50], [51, 10, 60]]) {
    assert.equal(chartStep(max), step, `step ${max}`);
    assert.equal(axisTop(max, chartStep(max)), top, `top ${max}`);
  }
  assert.equal(cutLabel('Éducation physique et sportive (EPS)'), 'Éducation physique et spo…');
  assert.equal(cutLabel('Français'), 'Français');
});

test('the class analysis: indicators on 20, mentions in the school\'s bands, subject means', () => {
  const doc = classDoc();
  const a = classAnalysis(doc, doc.classes[0]);
  assert.deepEqual(a.periods.map((p) => p.label), ['1er trim.', '2e trim.', '3e trim.', 'Annuel']);
  // Averages: s0 = (14×3 + 16×2)/5 = 14.8, s1 = (8×3 + 10×2)/5 = 8.8.
  assert.deepEqual(a.indicators.map((r) => r[1]), ['3', '2', '11,80', '14,80', '8,80', '1', '1', '50,0 %']);
  assert.deepEqual(a.indicators.map((r) => r[2]), ['3', '0', '—', '—', '—', '0', '0', '—']);
  // The bands are those of the report cards' mention.
  assert.deepEqual(MENTION_NAMES, ['Très bien', 'Bien', 'Assez bien', 'Passable', 'Insuffisant', 'Médiocre']);
  assert.deepEqual(a.mentions.map((r) => r[1]), [0, 1, 0, 0, 1, 0]);
  assert.equal(mention(14.8), 'Bien');
  assert.deepEqual(a.subjects.map((s) => [s.label, s.means[0], s.low[0]]), [['Français', 11, false], ['Mathématiques', 13, false]]);
  assert.equal(a.hasMarks, true);
});

test('a first-cycle class is charted on 20', () => {
  const doc = classDoc({ niveau: 3, marks: [[27, 16]] }); // 27 / 3 = 9 and 16 / 2 = 8 out of 10
  const a = classAnalysis(doc, doc.classes[0]);
  assert.deepEqual(a.subjects.map((s) => s.means[0]), [18, 16]);
  assert.equal(a.indicators[2][1], '17,20');
  assert.deepEqual(histogram(classResult(doc, 'c', 1)).map((b) => b.count), [0, 0, 0, 0, 0, 0, 1]);
});

test('the detailed analysis, and its message for a period without marks', () => {
  const doc = classDoc({ marks: [[14, 16], [8, 10], [4, 5], [12, 12]] });
  const d = detailedAnalysis(doc, doc.classes[0], 1, doc.classes);
  assert.deepEqual(d.bins.map((b) => b.count), [0, 1, 1, 0, 1, 1, 0]);
  assert.deepEqual(d.difficulty.map((r) => r[1]), ['4,40']);
  assert.deepEqual(d.comparison, [['8e A', '4 / 4', '10,00', '50 %']]);
  assert.deepEqual(d.subjects.map((s) => s.share), [50, 75]);
  assert.equal(detailedAnalysis(doc, doc.classes[0], 2).empty, 'Aucune note saisie pour cette période : saisissez d\'abord les notes.');
});

test('recap sheet "Composition" under v55: a composition of 30 prints 30 and counts as 15', () => {
  const doc = classDoc({ formule: 'v55', marks: [[30, 20], [undefined, 40]] });
  const sheet = recapSheet(doc, doc.classes[0], 'composition', 1);
  const s0 = sheet.rows.find((r) => r.student.id === 's0');
  assert.deepEqual(s0.raw, [30, 20]);
  assert.deepEqual(s0.values, [15, 10]);
  assert.equal(s0.total, 15 * 3 + 10 * 2);
  assert.equal(s0.average, 13);
  assert.deepEqual(sheet.rows.map((r) => r.student.id), ['s1', 's0']); // s1: 20 alone
  assert.deepEqual(sheet.means, [15, 15]);
  assert.equal(sheet.scale, 20);
  // First cycle: the mark ÷ the coefficient, out of 10.
  const first = classDoc({ niveau: 2, marks: [[27, 16]] });
  const f = recapSheet(first, first.classes[0], 'composition', 1);
  assert.deepEqual([f.rows[0].values, f.scale], [[9, 8], 10]);
});

test('tests in the recap sheets: a test of coefficient 0 counts for nothing', () => {
  const evals = [
    { id: 'a', max: 20, coef: 2 }, { id: 'b', max: 10, coef: 1 }, { id: 'z', max: 20, coef: 0 }, { id: 'n', max: 0, coef: 1 },
  ];
  const marks = { 'a|s': 10, 'b|s': 10, 'z|s': 0, 'n|s': 5 };
  assert.equal(testsValue(evals, marks, 's'), (10 * 2 + 20) / 3);
  assert.equal(testsValue([evals[2]], marks, 's'), null);
  const doc = classDoc();
  doc.evals = [
    { id: 'e1', classId: 'c', subjectId: 'fr', type: 'DEV', valid: 'Validée', periode: 1, annee: '2026 - 2027', max: 20, coef: 1 },
    { id: 'e0', classId: 'c', subjectId: 'fr', type: 'DEV', valid: 'Validée', periode: 1, annee: '2026 - 2027', max: 20, coef: 0 },
    { id: 'e2', classId: 'c', subjectId: 'fr', type: 'DEV', valid: 'Brouillon', periode: 1, max: 20, coef: 1 },
  ];
  doc.evalNotes = { 'e1|s0': 16, 'e0|s0': 0, 'e2|s0': 2 };
  const sheet = recapSheet(doc, doc.classes[0], 'devoirs', 1);
  assert.deepEqual(sheet.rows[0].values, [16, null]);
  assert.equal(sheet.ranked, 1);
});

test('the heading colour: checked, kept, removed, journalled; refused without the right', () => {
  const doc = { school: {}, users: [{ login: 'u', role: 'S' }], perms: {} };
  const log = [];
  const ctx = { user: doc.users[0], hooks: { notify: () => {}, logOperation: (...a) => log.push(a) } };
  assert.deepEqual(setHeadColour(doc, ctx, '#112233').journal, [{ action: "Couleur de l'en-tête", detail: '#112233' }]);
  assert.equal(doc.school.entCol, '#112233');
  assert.equal(setHeadColour(doc, ctx, 'red').error, 'Couleur invalide.');
  assert.equal(doc.school.entCol, '#112233');
  assert.equal(setHeadColour(doc, ctx, '').ok, true);
  assert.equal('entCol' in doc.school, false);
  const outsider = { ...ctx, user: { login: 'x', role: 'C' } };
  assert.deepEqual(setHeadColour(doc, outsider, '#000000'), { ok: false, error: '' });
  assert.equal(log.length, 1);
});
