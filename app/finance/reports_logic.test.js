import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  periodRange, shiftReference, shiftCustom, previousRange, defaultGrain, grainBucket, rangeProblem, BAD_RANGE,
} from './reports_dates.js';
import {
  periodFigures, synthesis, byClass, byMode, byAccount, byCategory, payByEmployee, monthSituation, exportRows, DELETED_STUDENTS,
  REPORT_TEXTS, fileName, monthFileName,
} from './reports_logic.js';
import { saveAccount, saveCashSettings, solde, accounts } from './cash_logic.js';
import { dueOf } from './fees_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
let seq = 0;
const ctx = () => ({ user: admin, hooks: {}, today: '2026-09-01', newId: () => `n${(seq += 1)}` });

test('period kinds, their steps and the grain chosen by length', () => {
  const cases = [
    ['jour', '2027-02-15', '2027-02-15', '2027-02-15', '2027-02-14'],
    ['semaine', '2027-02-17', '2027-02-15', '2027-02-21', '2027-02-10'],
    ['mois', '2027-03-31', '2027-03-01', '2027-03-31', '2027-02-01'],
    ['trimestre', '2027-02-15', '2027-01-01', '2027-03-31', '2026-11-01'],
    ['annee', '2027-02-15', '2026-09-01', '2027-08-31', '2026-02-01'],
    ['annee', '2026-09-01', '2026-09-01', '2027-08-31', '2025-09-01'],
  ];
  for (const [kind, ref, from, to, back] of cases) {
    assert.deepEqual(periodRange(kind, ref), { from, to }, `${kind} ${ref}`);
    assert.equal(shiftReference(kind, ref, -1).slice(0, kind === 'jour' || kind === 'semaine' ? 10 : 7), back.slice(0, kind === 'jour' || kind === 'semaine' ? 10 : 7), `◀ ${kind}`);
  }
  // A month step from the 31st stays in the next month.
  assert.deepEqual(periodRange('mois', shiftReference('mois', '2027-01-31', 1)), { from: '2027-02-01', to: '2027-02-28' });
  assert.deepEqual(shiftCustom('2027-02-01', '2027-02-10', 1), { from: '2027-02-11', to: '2027-02-20' });
  assert.deepEqual(previousRange('2027-02-11', '2027-02-20'), { from: '2027-02-01', to: '2027-02-10' });
  assert.deepEqual(previousRange('2027-03-01', '2027-03-31'), { from: '2027-01-29', to: '2027-02-28' });
  assert.deepEqual([31, 32, 120, 121, 400, 401].map((n) => defaultGrain('2026-01-01', shiftCustom('2026-01-01', '2026-01-01', n - 1).from)),
    ['jour', 'semaine', 'semaine', 'mois', 'mois', 'trimestre']);
  assert.deepEqual(['jour', 'semaine', 'mois', 'trimestre', 'annee'].map((g) => grainBucket('2027-02-17', g).label),
    ['17/02/2027', 'Semaine du 15/02/2027', 'février 2027', '2027 T1', '2026-2027']);
  assert.equal(rangeProblem('2027-02-10', '2027-02-01'), BAD_RANGE);
  assert.equal(rangeProblem('2027-02-10', ''), BAD_RANGE);
  assert.equal(rangeProblem('2027-02-01', '2027-02-01'), '');
});

const CLASSES = [
  { id: 'c2', lib: '5e A', niveau: 8, insN: 0, insA: 0, scolarite: 100000, autres: 0 },
  { id: 'c1', lib: '6e A', niveau: 7, insN: 0, insA: 0, scolarite: 100000, autres: 0 },
];
const pay = (id, studentId, montant, date, over = {}) => ({ id, studentId, montant, date, mode: 'Espèces', recu: Number(id.slice(1)), ...over });

function school() {
  return {
    school: { annee: '2026 - 2027', nom: 'École Test' }, classes: CLASSES,
    students: [{ id: 'a', classId: 'c1', statut: 'Ancien' }, { id: 'b', classId: 'c2', statut: 'Ancien' }, { id: 'l', classId: 'c1', statut: 'Ancien', sorti: true }],
    staff: [{ id: 't1', nom: 'DIALLO Awa', civ: 'Mme', mode: 'Mensuel', base: 90000 }],
    payments: [
      pay('p1', 'a', 20000, '2027-01-20'),
      pay('p2', 'a', -5000, '2027-02-15', { remb: true, rembOf: 'p1' }),
      pay('p3', 'b', 40000, '2027-02-03', { mode: 'Orange Money', ref: 'TX1' }),
      pay('p4', 'b', 9000, '2027-02-04', { annule: true }),
      pay('p5', 'gone', 7000, '2027-02-05'),
      pay('p6', 'a', 3000, '2027-02-06', { mode: 'Retenue sur salaire' }),
      pay('p7', 'l', 1000, '2027-02-07'),
    ],
    depenses: [
      { id: 'd1', date: '2027-02-02', montant: 12000, cat: 'Fournitures', mode: 'Espèces', lib: 'Craies' },
      { id: 'd2', date: '2027-02-09', montant: 8000, cat: '', mode: '', lib: 'Divers' },
      { id: 'd3', date: '2027-02-10', montant: -12000, cat: 'Fournitures', mode: 'Espèces', lib: 'Annulation : Craies', annulDe: 'd1' },
      { id: 'd4', date: '2027-01-25', montant: 6000, cat: 'Transport', mode: 'Espèces', lib: 'Car' },
    ],
    salPays: [
      { id: 's1', date: '2027-02-08', staffId: 't1', mois: 5, montant: 60000, prime: 5000, retenue: 0 },
      { id: 's2', date: '2027-02-08', staffId: 't1', mois: 5, montant: 0, retenue: 10000, pret: 'x' },
      { id: 's3', date: '2027-02-08', staffId: 't1', mois: 5, montant: 30000, annule: { motif: 'erreur' } },
      { id: 's4', date: '2027-02-09', staffId: 'gone', mois: 5, montant: 15000 },
    ],
  };
}

test('a refund today on last month\'s payment counts negative today and the month before keeps its payment', () => {
  const doc = school();
  const today = periodFigures(doc, '2027-02-15', '2027-02-15');
  assert.deepEqual([today.receipts, today.nReceipts], [-5000, 1]);
  assert.equal(periodFigures(doc, '2027-01-01', '2027-01-31').receipts, 20000);
});

test('the summary of a 10-day range is compared with the 10 days before, by day, with a total', () => {
  const doc = school();
  const s = synthesis(doc, '2027-02-06', '2027-02-15', 'jour');
  assert.deepEqual(s.previous, { from: '2027-01-27', to: '2027-02-05' });
  // Now: p7 1 000 and the refund −5 000 (p6 is a deduction from a salary); before: p3 40 000 and p5 7 000.
  assert.deepEqual(s.figures, [
    ['Encaissements', -4000, -4000 - 47000],
    ['Dépenses', 8000 - 12000, -4000 - 12000],
    ['Salaires versés', 75000, 75000],
    ['Résultat de la période', -4000 + 4000 - 75000, (-75000) - (47000 - 12000)],
  ]);
  assert.deepEqual(s.rows.map((r) => r[0]), ['07/02/2027', '08/02/2027', '09/02/2027', '10/02/2027', '15/02/2027']);
  assert.deepEqual(s.total, ['Total', -4000, -4000, 75000, -75000]);
  assert.equal(s.line, REPORT_TEXTS.counts(2, 1, 2));
});

test('by class: receipts of students no longer in the document have their row and count in the total', () => {
  const doc = school();
  const t = byClass(doc, '2027-02-01', '2027-02-28');
  const due = dueOf(doc, doc.students[0]);
  assert.deepEqual(t.rows, [
    // a's cumulated paid holds the deduction from a salary p6: it paid the fees, though it is no receipt.
    ['6e A', 1, 2, -5000 + 1000, due, 18000, due - 18000, Math.round(1000 * 18000 / due) / 10],
    ['5e A', 1, 1, 40000, due, 40000, due - 40000, 40],
    [DELETED_STUDENTS, 0, 1, 7000, 0, 0, 0, 0],
  ]);
  assert.equal(t.total[3], -4000 + 40000 + 7000);
  assert.equal(t.total[2], 4);
  assert.deepEqual(exportRows(t).at(-1), t.total);
  assert.equal(exportRows(t)[0][0], 'Classe');
});

test('by mode, by category, and the pay per employee', () => {
  const doc = school();
  assert.deepEqual(byMode(doc, '2027-02-01', '2027-02-28').rows, [
    ['Orange Money', 40000, 1, 0, 0, 40000],
    ['Espèces', 3000, 3, 0, 1, 3000],
    ['Non précisé', 0, 0, 8000, 1, -8000],
  ]);
  const cats = byCategory(doc, '2027-01-01', '2027-02-28');
  assert.deepEqual(cats.rows, [['Sans catégorie', 1, 8000, 57.1], ['Transport', 1, 6000, 42.9], ['Fournitures', 1, 0, 0]]);
  assert.deepEqual(cats.total, ['Total', 3, 14000, 100]);
  assert.deepEqual(payByEmployee(doc, '2027-02-01', '2027-02-28').rows, [['(personne supprimée)', 1, 15000, 0, 0], ['Mme DIALLO Awa', 1, 60000, 5000, 10000]]);
  const month = monthSituation(doc, 5);
  assert.deepEqual(month.rows, [['Mme DIALLO Awa', 'Mensuel', 0, 90000, 90000 + 5000 - 10000, 60000, 25000]]);
  assert.equal(fileName('categorie', '2027-01-01', '2027-02-28'), 'depenses_par_categorie_2027-01-01_2027-02-28.csv');
  assert.equal(monthFileName(5, 'xlsx'), 'salaires_mois_6.xlsx');
});

test('by account: balances from the desks\' own function, and the operations that reach no account', () => {
  const doc = school();
  assert.equal(byAccount(doc, '2027-02-01', '2027-02-28').empty, REPORT_TEXTS.noAccount);
  saveAccount(doc, ctx(), { nom: 'Caisse', type: 'especes', soldeInit: 10000, dateInit: '2026-09-01' });
  const [cash] = accounts(doc);
  saveCashSettings(doc, ctx(), { debut: '2026-09-01', map: { Espèces: cash.id } });
  const t = byAccount(doc, '2027-02-01', '2027-02-28');
  // Before February: 10 000 + p1 20 000 − d4 6 000. In February: in p5 7 000, p7 1 000 and the
  // reversal d3 12 000; out the refund 5 000 and d1 12 000. The cancelled p4 and the deduction p6 move nothing.
  assert.deepEqual(t.rows, [['Caisse', 'Espèces (caisse)', 24000, 20000, 17000, 27000]]);
  assert.equal(t.rows[0][5], solde(doc, cash, '2027-02-28'));
  // Orange Money p3, the expense without mode d2, the salary lines s1 and s4 have no account.
  assert.equal(t.note, REPORT_TEXTS.unassigned(4));
});
