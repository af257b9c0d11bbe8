import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classResult, subjectAverage, averageText, shortText } from './averages.js';
import { rankText } from './ranks.js';
import { mention, decision, distinctions, appreciationIn } from './decisions.js';

const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} ≠ ${expected}`);

test('subject average of a trimester under each formula, and of a month', () => {
  const secondary = { id: 'c', niveau: 9 };
  const primary = { id: 'p', niveau: 3 };
  const subject = { id: 's', coef: 2, mode: 'Comptée' };
  const cases = [
    ['v55', secondary, { cl: 12, co: 30 }, 1, 14],
    ['v55', secondary, { co: 30 }, 1, 15],
    ['v55', secondary, { cl: 12 }, 1, 12],
    ['moy3', secondary, { cl: 12, co: 15 }, 1, 14],
    ['moy3', secondary, { co: 15 }, 1, 15],
    ['moy2', secondary, { cl: 12, co: 15 }, 1, 13.5],
    ['v55', secondary, {}, 1, null],
    // First cycle: the trimester mark is on 10 × coefficient; the class mark does not count.
    ['v55', primary, { co: 13, cl: 20 }, 2, 6.5],
    ['v55', primary, { cl: 20 }, 2, null],
    // Months: cl × S ÷ nb, nb 20 by default; the composition never counts.
    ['v55', secondary, { cl: 8, co: 40 }, 'M3', 8],
    ['v55', primary, { cl: 15, nb: 30 }, 'M0', 5],
    ['v55', primary, { co: 15 }, 'M0', null],
  ];
  for (const [formule, cls, entry, period, expected] of cases) {
    const got = subjectAverage({ formule }, cls, subject, entry, period);
    if (expected === null) assert.equal(got, null, `${formule} ${JSON.stringify(entry)} ${period}`);
    else close(got, expected, `${formule} ${JSON.stringify(entry)} ${period}`);
  }
  const perso = { formule: 'perso', fp: { mode: 'poids', wcl: 1, wco: 1, cmax: 40, manq: 'seul' } };
  assert.equal(subjectAverage(perso, secondary, subject, { cl: 10 }, 1), 10);
  assert.equal(subjectAverage(perso, secondary, subject, { co: 20 }, 1), 10);
});

// A class of four with three subjects: counted, optional (one student exempt) and masked conduct.
function classDoc({ niveau = 9, marks = {}, school = {} } = {}) {
  const students = ['Awa', 'Bakary', 'Chaka', 'Djénéba'].map((prenoms, i) => ({
    id: `e${i}`, classId: 'c', nom: `Nom${i}`, prenoms, sexe: i % 2 ? 'M' : 'F', inapte: i === 3 ? ['opt'] : [],
  }));
  students.push({ id: 'gone', classId: 'c', nom: 'Zorro', prenoms: 'Parti', sorti: true });
  return {
    school: { formule: 'moy2', seuilAdmis: 10, trimestres: 3, ...school },
    classes: [{ id: 'c', lib: '9e A', niveau }],
    subjects: [
      { id: 'math', classId: 'c', lib: 'Mathématiques', coef: 2, mode: 'Comptée', ordre: 1 },
      { id: 'opt', classId: 'c', lib: 'Musique', coef: 1, mode: 'Facultative', ordre: 2 },
      { id: 'cond', classId: 'c', lib: 'Conduite', coef: 1, mode: 'Masquée', ordre: 3 },
    ],
    students,
    grades: marks,
  };
}

test('ranks with ties, statistics, and what masked, optional and exempt subjects do', () => {
  const marks = {
    '1|e0|math': { cl: 14.5, co: 14.5 }, '1|e1|math': { cl: 12, co: 12 }, '1|e2|math': { cl: 12, co: 12 },
    '1|e3|math': { cl: 9, co: 9 }, '1|e3|opt': { cl: 20, co: 20 }, '1|e0|opt': { cl: 4, co: 4 },
    '1|e1|cond': { cl: 5, co: 5 }, '1|gone|math': { cl: 20, co: 20 },
  };
  const result = classResult(classDoc({ marks }), 'c', 1);
  assert.deepEqual(result.rows.map((r) => r.student.prenoms), ['Awa', 'Bakary', 'Chaka', 'Djénéba']);
  assert.deepEqual(result.rows.map((r) => rankText(r.rank, r.tied)), ['1er', '2e ex', '2e ex', '4e']);
  assert.deepEqual(result.ranked.map((r) => r.student.id), ['e0', 'e1', 'e2', 'e3']);
  // The optional subject gives points to nobody's average, and the exempt student has no mark in it.
  assert.equal(result.rows[0].average, 14.5);
  const exempt = result.rows[3].allItems.find((i) => i.subject.id === 'opt');
  assert.deepEqual([exempt.exempt, exempt.average, exempt.cl], [true, null, null]);
  assert.equal(result.rows[0].totalCoef, 2);
  // Masked conduct: out of the shown items and statistics, still found for the reprimand box.
  assert.deepEqual(result.shown.map((s) => s.id), ['math', 'opt']);
  assert.deepEqual(result.rows[1].items.map((i) => i.subject.id), ['math', 'opt']);
  assert.equal(result.stats.subjects.cond, undefined);
  assert.equal(distinctions(result.rows[1], {}).blame, true);
  assert.equal(distinctions(result.rows[0], {}).blame, false);
  const { stats } = result;
  assert.deepEqual([stats.size, stats.ranked, stats.admitted, stats.highest, stats.lowest], [4, 4, 3, 14.5, 9]);
  close(stats.classAverage, (14.5 + 12 + 12 + 9) / 4, 'class average');
  assert.deepEqual(stats.bySex, { F: { size: 2, ranked: 2, admitted: 2 }, M: { size: 2, ranked: 2, admitted: 1 } });
  assert.deepEqual(stats.subjects.opt, { mean: 4, highest: 4, lowest: 4 });
});

test('a student with marks only in an optional subject has no average, rank, mention or decision', () => {
  const doc = classDoc({ marks: { '1|e0|opt': { cl: 15, co: 15 }, '2|e1|math': { cl: 12, co: 12 } } });
  const row = classResult(doc, 'c', 1).rows[0];
  assert.deepEqual([row.average, row.rank, rankText(row.rank, row.tied), mention(row.average20)], [null, 0, '', '']);
  assert.deepEqual(distinctions(row, doc.school), { avertissement: false, encouragement: false, felicitations: false, blame: false });
  const annual = classResult(doc, 'c', 'A').rows[0];
  assert.deepEqual(decision(annual, 'A', doc.school), { decision: '—' });
  assert.deepEqual(decision(row, 3, doc.school, annual), { decision: '—', annual: '' });
});

test('annual average is the mean of the period averages that exist', () => {
  const marks = {
    '1|e0|math': { cl: 12, co: 12 }, '2|e0|math': { cl: 14, co: 14 },
    '1|e1|math': { cl: 8 }, '2|e1|math': { cl: 10 }, '3|e1|math': { cl: 9 },
    '1|e1|opt': { cl: 20 },
  };
  const doc = classDoc({ marks });
  const annual = classResult(doc, 'c', 'A');
  const [awa, bakary] = annual.rows;
  assert.equal(awa.average, 13);
  assert.deepEqual(awa.allItems[0].periodAverages, [12, 14, null]);
  assert.equal(awa.periods.length, 3);
  close(bakary.average, 9, 'bakary');
  assert.deepEqual(decision(awa, 'A', doc.school), { decision: 'Admis(e)' });
  assert.deepEqual(decision(bakary, 'A', doc.school), { decision: 'Redouble / à revoir' });
  const third = classResult(doc, 'c', 3).rows[0];
  assert.deepEqual(decision(third, 3, doc.school, awa), { decision: 'Admis(e) en classe supérieure', annual: '13' });
  assert.equal(decision(third, 2, doc.school, awa), null);
  // Two semesters: the second is the last period.
  const semesters = { ...doc.school, trimestres: 2 };
  assert.equal(decision(third, 2, semesters, awa).decision, 'Admis(e) en classe supérieure');
});

test('first cycle: averages out of 10, doubled for every threshold', () => {
  const doc = classDoc({ niveau: 4, marks: { '1|e0|math': { co: 11 } } });
  const result = classResult(doc, 'c', 1);
  const row = result.rows[0];
  assert.equal(row.average, 5.5);
  assert.equal(row.average20, 11);
  assert.equal(mention(row.average20), 'Passable');
  assert.equal(result.stats.admitted, 1);
  assert.equal(appreciationIn(result.cls, result.all[0], 5.5), 'Passable');
});

test('display of averages rounds the binary value, halves up', () => {
  assert.deepEqual([averageText(13.125), averageText(14), averageText(null, '—'), averageText(2 / 3)],
    ['13,13', '14,00', '—', '0,67']);
  assert.deepEqual([shortText(12.5), shortText(13), shortText(12.345)], ['12,5', '13', '12,35']);
});
