import { test } from 'node:test';
import assert from 'node:assert/strict';
import { homeFinance } from './overview_logic.js';
import { dueOf } from './fees_logic.js';

const CLASS = { id: 'c1', lib: '6e A', insN: 10000, insA: 5000, scolarite: 90000, autres: 0 };
const pay = (studentId, montant, date, over = {}) => ({ id: 'p' + Math.random(), studentId, montant, date, ...over });

test('home money overview: the year over every student, the tuition share of the given students, months, debtors', () => {
  const students = [
    { id: 'a', classId: 'c1', statut: 'Nouveau' },
    { id: 'b', classId: 'c1', statut: 'Ancien', remise: 95000 },
    { id: 'c', classId: 'c1', statut: 'Nouveau' },
  ];
  const other = { id: 'z', classId: 'c1', statut: 'Nouveau' };
  const doc = {
    school: { annee: '2026 - 2027' }, classes: [CLASS], students: [...students, other],
    payments: [
      pay('a', 50000, '2026-09-20'), pay('a', 30000, '2026-10-02'), pay('a', -5000, '2026-10-15', { remb: true }),
      pay('c', 100000, '2026-10-20', { annule: true }), pay('c', 20000, '2027-01-05'),
      pay('z', 70000, '2026-10-01'), // another cycle's student
      pay('a', 1000, ''), // no date: counted, in no month
    ],
    depenses: [{ montant: 12000 }, { montant: 3000 }, { montant: -3000, annulDe: 'x' }],
  };
  const f = homeFinance(doc, students);
  // The year counts every student of the document; the cycle share only the given ones.
  assert.equal(f.expected, 100000 + 0 + 100000 + 100000);
  assert.equal(f.expected, doc.students.reduce((a, s) => a + dueOf(doc, s), 0));
  assert.equal(f.collected, 50000 + 30000 - 5000 + 20000 + 70000 + 1000);
  assert.deepEqual([f.cycleCollected, f.cycleExpected], [50000 + 30000 - 5000 + 20000 + 1000, 200000]);
  assert.equal(f.expenses, 12000);
  assert.deepEqual(f.months.map((m) => [m.label, m.amount]), [['sept. 26', 50000], ['oct. 26', 95000], ['janv. 27', 20000]]);
  assert.equal(f.debtors, 3, 'b owes nothing; a, c and z have a balance');
});

test('home money overview with no student and no payment', () => {
  const f = homeFinance({ classes: [], payments: [] }, []);
  assert.deepEqual([f.expected, f.collected, f.expenses, f.months, f.debtors, f.cycleExpected], [0, 0, 0, [], 0, 0]);
});
