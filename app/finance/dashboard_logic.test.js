import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { filteredCard, todayCard, monthCard, yearFigures, modeShares, classCard, monthColumns, homePanel, overdueAt } from './dashboard_logic.js';
import { dueOf } from './fees_logic.js';
import { demoDocument } from '../demo/demo_school.js';
import { periodFigures } from './reports_logic.js';
import { periodRange } from './reports_dates.js';

const CLASS = { id: 'c1', lib: '6e A', niveau: 7, insN: 0, insA: 0, scolarite: 90000, autres: 0 };
const OTHER = { id: 'c2', lib: '5e A', niveau: 8, insN: 0, insA: 0, scolarite: 90000, autres: 0 };
const TODAY = '2027-02-15';

function school() {
  return {
    school: { annee: '2026 - 2027' }, classes: [OTHER, CLASS],
    students: [{ id: 'a', classId: 'c1', statut: 'Ancien' }, { id: 'b', classId: 'c2', statut: 'Ancien' }, { id: 'l', classId: 'c1', statut: 'Ancien', sorti: true }],
    payments: [
      { id: 'p1', studentId: 'a', montant: 20000, date: '2027-01-20', mode: 'Espèces', par: 'admin' },
      { id: 'p2', studentId: 'a', montant: -5000, date: TODAY, mode: 'Espèces', par: 'compta', remb: true, rembOf: 'p1' },
      { id: 'p3', studentId: 'b', montant: 30000, date: '2027-02-03', mode: 'Orange Money', par: 'compta' },
      { id: 'p4', studentId: 'b', montant: 9000, date: '2027-02-01', mode: 'Chèque', annule: true, annuleLe: TODAY },
      { id: 'p5', studentId: 'l', montant: 10000, date: '2026-10-02', mode: 'Virement bancaire', ref: 'V1' },
    ],
    depenses: [{ id: 'd1', date: TODAY, montant: 4000, cat: 'Fournitures' }, { id: 'd2', date: '2026-12-01', montant: 1000 }],
    salPays: [{ id: 's1', date: '2027-02-10', montant: 50000, staffId: 't' }, { id: 's2', date: '2027-02-10', montant: 0, retenue: 5, pret: 'x' },
      { id: 's3', date: '2027-02-10', montant: 7000, annule: { motif: 'erreur' } }],
  };
}

test('a refund of 5 000 today on last month\'s payment: today −5 000, gross 0, refunded 5 000, net −5 000', () => {
  const doc = school();
  const f = filteredCard(doc, { from: TODAY, to: TODAY });
  assert.deepEqual([f.gross, f.grossN, f.refunded, f.refundedN, f.net], [0, 0, 5000, 1, -5000]);
  assert.deepEqual([f.expenses, f.balance, f.outsideClass], [4000, -9000, false]);
  assert.deepEqual(todayCard(doc, TODAY), { collected: -5000, count: 1, cancellations: 1, expenses: 4000, balance: -9000 });
});

test('the filtered card over all dates, and with a class: expenses and salaries are 0 outside the class filter', () => {
  const doc = school();
  const all = filteredCard(doc);
  assert.deepEqual([all.gross, all.refunded, all.net, all.cancelledN, all.cancelled], [60000, 5000, 55000, 1, 9000]);
  assert.equal(all.expenses, 4000 + 1000 + 50000);
  assert.deepEqual(all.byUser, [{ label: 'compta', value: 25000 }, { label: 'admin', value: 20000 }, { label: '(non renseigné)', value: 10000 }]);
  // Orange Money without reference nor proof; the cheque is cancelled, the transfer has a reference.
  assert.equal(all.missingProofs, 1);
  const one = filteredCard(doc, { classId: 'c1' });
  assert.deepEqual([one.gross, one.net, one.expenses, one.outsideClass, one.balance], [30000, 25000, 0, true, 25000]);
});

test('month, year, modes, classes of the cycle and the months of the school year', () => {
  const doc = school();
  const expected = doc.students.reduce((a, s) => a + dueOf(doc, s), 0);
  assert.equal(expected, 270000, 'the student who left is counted in the year');
  const year = yearFigures(doc);
  assert.deepEqual(year, { expected, collected: 55000, remaining: 215000, rate: Math.round(1000 * 55000 / expected) / 10, expenses: 55000, balance: 0 });
  const month = monthCard(doc, TODAY);
  assert.deepEqual([month.recettes, month.expenses, month.balance, month.rate], [25000, 54000, -29000, 20.4]);
  assert.equal(month.overdue, overdueAt(doc, TODAY));
  assert.ok(month.overdue > 0 && month.overdue <= expected - 55000 + 5000);
  assert.deepEqual(modeShares(doc).map((m) => [m.label, m.value, m.share]), [['Orange Money', 30000, 55], ['Espèces', 15000, 27], ['Virement bancaire', 10000, 18]]);
  assert.deepEqual(classCard(doc, [OTHER, CLASS]).map((c) => [c.label, c.students, c.paid, c.rest, c.pct, c.tone]),
    [['6e A', 1, 15000, 75000, 17, 'bad'], ['5e A', 1, 30000, 60000, 33, 'bad']]);
  const months = monthColumns(doc);
  assert.deepEqual(months.map((m) => m.label).slice(0, 3), ['Sep', 'Oct', 'Nov']);
  assert.deepEqual(months.filter((m) => m.value).map((m) => [m.key, m.value, m.height]), [['2026-10', 10000, 48], ['2027-01', 20000, 96], ['2027-02', 25000, 120]]);
  assert.equal(months.find((m) => m.key === '2026-09').height, 2);
});

test('the home panel: the year over every student, the cycle share over the cycle\'s students', () => {
  const doc = school();
  const h = homePanel(doc, [doc.students[0]]);
  assert.deepEqual([h.expected, h.collected, h.expenses, h.debtors], [270000, 55000, 55000, 3]);
  assert.deepEqual([h.cycleCollected, h.cycleExpected], [15000, 90000]);
  assert.deepEqual(h.months.map((m) => [m.label, m.amount, m.height]), [['oct. 26', 10000, 40], ['janv. 27', 20000, 80], ['févr. 27', 25000, 100]]);
});

test('for the demonstration school, the collected total of the year is the sum of its receipts', async () => {
  const doc = await demoDocument({ students: 120, seed: 5, subtle: webcrypto.subtle });
  // Added up from the receipts themselves: each live receipt number once, refunds negative.
  let sum = 0;
  const seen = new Set();
  for (const p of doc.payments) {
    if (p.annule) continue;
    assert.ok(!seen.has(p.recu));
    seen.add(p.recu);
    sum += Number(p.montant);
  }
  assert.ok(sum > 0 && doc.payments.some((p) => p.remb) && doc.payments.some((p) => p.annule));
  assert.equal(yearFigures(doc).collected, sum);
  assert.equal(filteredCard(doc).net, sum);
  assert.equal(homePanel(doc, doc.students).collected, sum);
  assert.equal(monthColumns(doc).reduce((a, m) => a + m.value, 0), sum, 'every receipt falls in a month of the year');
  const year = periodRange('annee', '2027-02-15');
  assert.equal(periodFigures(doc, year.from, year.to).receipts, sum, 'the report of the school year agrees');
});
