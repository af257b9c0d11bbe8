import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resolveFormat, sheetsOf, sheetCount, runningTotals, knownFormat, batchTitle } from './receipts_logic.js';

test('a batch is named after its one class, else after the range of its dates', () => {
  const line = (classe, date) => ({ classe, date });
  const label = (p) => p.classe;
  const cases = [
    [[line('6e A', '2026-12-01'), line('6e A', '2026-12-19')], 'Reçus_6e A_2026-12-20'],
    [[line('6e A', '2026-12-19'), line('5e B', '2026-12-01'), line('6e A', '2026-12-10')], 'Reçus_2026-12-01_au_2026-12-19'],
    [[line('6e A', '2026-12-05'), line('', '2026-12-05')], 'Reçus_2026-12-05'],
    [[line('', ''), line('', '')], 'Reçus_2026-12-20'],
  ];
  for (const [items, want] of cases) assert.equal(batchTitle(items, label, '2026-12-20'), want);
});

test('format fallback walks compact, eco, lisible, indiv from the chosen one', () => {
  const fitting = (ok) => (key) => ok.includes(key);
  const cases = [
    ['compact', ['compact', 'eco'], 'compact', false],
    ['compact', ['eco'], 'eco', true],
    ['compact', ['lisible'], 'lisible', true],
    ['eco', ['compact'], 'indiv', true],
    ['nimporte', ['eco'], 'eco', false],
    ['indiv', [], 'indiv', false],
  ];
  for (const [chosen, ok, key, changed] of cases) assert.deepEqual(resolveFormat(chosen, fitting(ok)), { key, changed }, chosen);
  assert.equal(knownFormat('zzz'), 'eco');
});

test('seven receipts in compact: two sheets, the second with one receipt and five blanks', () => {
  const sheets = sheetsOf([1, 2, 3, 4, 5, 6, 7], 'compact');
  assert.equal(sheets.length, 2);
  assert.deepEqual(sheets[1], [7, null, null, null, null, null]);
  assert.equal(sheetCount(7, 'eco'), 2);
  assert.equal(sheetCount(7, 'indiv'), 7);
});

test('running totals count lower receipt numbers only, the remainder follows the current due', () => {
  const doc = {
    school: { annee: '2026 - 2027' },
    classes: [{ id: 'c', insA: 0, scolarite: 90000 }],
    payments: [
      { id: 'a', studentId: 's', montant: 20000, recu: 3 },
      { id: 'b', studentId: 's', montant: 30000, recu: 5 },
      { id: 'x', studentId: 's', montant: 99000, recu: 4, annule: true },
      { id: 'c', studentId: 's', montant: 10000, recu: 9 },
    ],
  };
  const s = { id: 's', classId: 'c', statut: 'Ancien' };
  assert.deepEqual(runningTotals(doc, doc.payments[1], s), { before: 20000, after: 50000, due: 90000, rest: 40000 });
  doc.classes[0].scolarite = 60000;
  assert.deepEqual(runningTotals(doc, doc.payments[1], s), { before: 20000, after: 50000, due: 60000, rest: 10000 });
});
