import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classResult } from './averages.js';
import {
  resultsBand, bandValues, proclamationRows, monthProclamationRows, honourList, pageSlices, emptyReason, percentText, compositionLine, classFigures,
  PAGE_HEIGHT_MM, BOTTOM_MARGIN_MM, HEAD_ROW_MM, ROW_MM,
} from './proclamations_logic.js';

// One class, one counted subject; MARKS[i] is the composition of student i (undefined: none).
function schoolOf(marks, { niveau = 8, classes = 1, sexes = 'FM' } = {}) {
  const doc = { school: { formule: 'moy2', seuilAdmis: 10, trimestres: 3, annee: '2026 - 2027' }, classes: [], subjects: [], students: [], grades: {} };
  for (let c = 0; c < classes; c += 1) {
    doc.classes.push({ id: `c${c}`, lib: `${niveau}e ${'ABCDEFG'[c]}`, niveau });
    doc.subjects.push({ id: `m${c}`, classId: `c${c}`, lib: 'Mathématiques', coef: 2, mode: 'Comptée' });
    marks.forEach((m, i) => {
      const id = `s${c}_${i}`;
      doc.students.push({ id, classId: `c${c}`, nom: `N${i}`, prenoms: `P${i}`, sexe: sexes[i % sexes.length], statut: i % 3 ? 'Ancien' : 'Nouveau' });
      if (m !== undefined) doc.grades[`1|${id}|m${c}`] = { co: m };
    });
  }
  return doc;
}

test('tied students share "2e ex" and the next one is 4th; admitted rows are bold', () => {
  const doc = schoolOf([15, 12, 12, 9]);
  const rows = proclamationRows(classResult(doc, 'c0', 1), doc.school);
  assert.deepEqual(rows.map((r) => r.cells[0]), ['1er', '2e ex', '2e ex', '4e']);
  assert.deepEqual(rows.map((r) => r.cells[3]), ['15,00', '12,00', '12,00', '9,00']);
  assert.deepEqual(rows.map((r) => r.bold), [true, true, true, false]);
  // The school's mention bands, the same as the report cards'.
  assert.deepEqual(rows.map((r) => r.cells[4]), ['Bien', 'Assez bien', 'Assez bien', 'Insuffisant']);
});

test('the results band: counts, percentages with one decimal, and "—" when nobody composed', () => {
  const cases = [
    [[15, 12, undefined, 9], ['4', '3', '1', '2', '66,7', '1', '33,3']],
    [[undefined, undefined], ['2', '0', '2', '0', '—', '0', '—']],
    [[], ['0', '0', '0', '0', '—', '0', '—']],
  ];
  for (const [marks, expected] of cases) {
    const doc = schoolOf(marks);
    assert.deepEqual(bandValues(resultsBand([classResult(doc, 'c0', 1)], doc.school)), expected, JSON.stringify(marks));
  }
  const doc = schoolOf([15, 12, 11]);
  const band = resultsBand([classResult(doc, 'c0', 1)], doc.school);
  assert.deepEqual([band.girls, band.boys, band.nouveaux, band.anciens], [2, 1, 1, 2]);
  assert.equal(percentText(1, 8), '12,5');
});

test('a first-cycle average out of 10 is doubled before the pass mark and the mention', () => {
  const doc = schoolOf([6, 4], { niveau: 3 }); // first cycle: composition ÷ coefficient 2 → 3 and 2 out of 10
  doc.grades['1|s0_0|m0'] = { co: 12 }; // 6 / 10 → 12 / 20
  const rows = proclamationRows(classResult(doc, 'c0', 1), doc.school);
  assert.deepEqual(rows.map((r) => [r.cells[3], r.cells[4], r.bold]), [['6,00', 'Assez bien', true], ['2,00', 'Médiocre', false]]);
});

test('the honour list keeps exactly twenty rows numbered 1 to 20, best averages on 20 first', () => {
  const marks = Array.from({ length: 25 }, (_, i) => 20 - i * 0.5);
  const doc = schoolOf(marks.slice(0, 13), { classes: 1 });
  const other = schoolOf(marks.slice(13), { classes: 1 });
  for (const s of other.students) { s.id = `x${s.id}`; s.classId = 'c1'; }
  doc.classes.push({ id: 'c1', lib: '8e B', niveau: 8 });
  doc.subjects.push({ ...other.subjects[0], id: 'm1', classId: 'c1' });
  doc.students.push(...other.students);
  other.students.forEach((s, i) => { doc.grades[`1|${s.id}|m1`] = { co: marks[13 + i] }; });
  const { rows, results } = honourList(doc, 1);
  assert.equal(results.length, 2);
  assert.deepEqual(rows.map((r) => r.cells[0]), Array.from({ length: 20 }, (_, i) => String(i + 1)));
  assert.deepEqual(rows.map((r) => r.cells[3]), marks.slice(0, 20).map((m) => m.toFixed(2).replace('.', ',')));
  assert.equal(rows[13].cells[2], '8e B');
});

test('a class without subjects or without marks gives its French message', () => {
  const doc = schoolOf([undefined]);
  assert.match(emptyReason(classResult(doc, 'c0', 1)), /^Aucune note saisie/);
  doc.subjects = [];
  assert.equal(emptyReason(classResult(doc, 'c0', 1)), "La classe « 8e A » n'a aucune matière : ajoutez d'abord ses matières.");
  assert.equal(emptyReason(classResult(schoolOf([12]), 'c0', 1)), null);
  const figures = classFigures(classResult(schoolOf([undefined]), 'c0', 1), {}).figures.map(([, v]) => v);
  assert.deepEqual(figures, ['1', '0', '—', '—', '—', '—']);
});

test('page slices: every row once, none past the bottom margin', () => {
  for (const [count, first, other] of [[140, 80, 12], [0, 80, 12], [30, 80, 12], [1, 250, 12]]) {
    const slices = pageSlices(count, first, other);
    assert.equal(slices[0][0], 0);
    assert.equal(slices.at(-1)[1], count);
    slices.forEach(([a, b], i) => {
      if (i) assert.equal(a, slices[i - 1][1]);
      const head = i ? other : first;
      assert.ok(head + HEAD_ROW_MM + (b - a) * ROW_MM <= PAGE_HEIGHT_MM - BOTTOM_MARGIN_MM || b - a === 1, `${count} page ${i}`);
    });
  }
  assert.equal(pageSlices(140, 80, 12).length, 4);
  // 32 rows fill the first page: the signature goes to a page of its own.
  assert.deepEqual(pageSlices(32, 80, 12, 20), [[0, 32], [32, 32]]);
  assert.deepEqual(pageSlices(20, 80, 12, 20), [[0, 20]]);
});

test('the composition line names unknown sexes only when there are some', () => {
  assert.equal(compositionLine([{ sexe: 'F', statut: 'Nouveau' }, { sexe: 'M' }]),
    'Effectif : 2   •   Garçons : 1   •   Filles : 1   •   Nouveaux : 1   •   Anciens : 1');
  assert.match(compositionLine([{}], 'École — '), /^École — Effectif : 1 .*Sexe non renseigné : 1$/);
});

test('the demonstration school: every average and rank of a proclamation is the one of its report cards', async () => {
  const { webcrypto } = await import('node:crypto');
  const { demoDocument } = await import('../demo/demo_school.js');
  const { buildCard } = await import('./report_cards_logic.js');
  const doc = await demoDocument({ students: 300, seed: 3, subtle: webcrypto.subtle });
  const cls = doc.classes.find((c) => Number(c.niveau) >= 7 && classResult(doc, c.id, 1).ranked.length > 5);
  for (const period of [1, 2, 'A']) {
    const result = classResult(doc, cls.id, period);
    const rows = proclamationRows(result, doc.school);
    assert.ok(rows.length > 5, `${cls.lib} ${period}`);
    for (const row of rows) {
      const cardRow = result.rows.find((r) => r.student.id === row.id);
      const card = buildCard(doc, cardRow, classResult(doc, cls.id, period), period, { today: '2027-02-15' });
      assert.equal(row.cells[3], card.summary.average, `${row.cells[1]} ${period}`);
      assert.equal(`${row.cells[0]} / ${result.stats.size}`, card.summary.rank, `${row.cells[1]} ${period}`);
      assert.equal(row.cells[4], card.summary.mention);
    }
  }
});

test('the month proclamation ranks the month and prints averages on 20, first cycle included', () => {
  const cases = [
    // A second-cycle month: the test out of 20 as it is.
    [8, { cl: [14, 9, 14] }, ['1er ex', '1er ex', '3e'], ['14,00', '14,00', '9,00']],
    // A first-cycle month: 7 points out of 10 is 7 on 10, printed 14 on 20.
    [3, { cl: [7, 4, 5], nb: 10 }, ['1er', '2e', '3e'], ['14,00', '10,00', '8,00']],
  ];
  for (const [niveau, { cl, nb }, ranks, averages] of cases) {
    const doc = schoolOf([], { niveau });
    cl.forEach((m, i) => {
      doc.students.push({ id: `x${i}`, classId: 'c0', nom: `N${i}`, prenoms: `P${i}`, sexe: 'F' });
      doc.grades[`M2|x${i}|m0`] = nb ? { cl: m, nb } : { cl: m };
    });
    const rows = monthProclamationRows(classResult(doc, 'c0', 'M2'), doc.school);
    assert.deepEqual(rows.map((r) => r.cells[0]), ranks, `level ${niveau}`);
    assert.deepEqual(rows.map((r) => r.cells[3]), averages, `level ${niveau}`);
  }
  assert.deepEqual(monthProclamationRows(classResult(schoolOf([12]), 'c0', 'M0'), {}), []);
});
