import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  dueOf, paidOf, balanceOf, standardSchedule, scheduleOf, situationOf, exigibleAt, daysLate, splitByPercent,
  spreadTotal, splitDue, termsOf, finx, rateOf, setRate, categoryAmount, monthsDue, DEFAULT_TERMS,
} from './fees_logic.js';

const CLASS = { id: 'c1', lib: '6e A', insN: 15000, insA: 10000, scolarite: 90000, autres: 5000 };

function docWith({ cls = CLASS, students = [], payments = [], jourLimite = 5, mod } = {}) {
  const doc = { school: { annee: '2026 - 2027', jourLimite }, classes: [cls], students, payments };
  if (mod) { finx(doc); Object.assign(doc.finx.mod, mod); }
  return doc;
}

const pay = (studentId, montant, over = {}) => ({ id: 'p' + Math.random(), studentId, montant, ...over });

test('amount due: registration by status, discount floored before services, arrears added', () => {
  const doc = docWith();
  finx(doc);
  setRate(doc, CLASS, 'cant', 8000);
  const cases = [
    [{ statut: 'Nouveau', remise: 20000 }, 90000],
    // 10 000 + 90 000 + 5 000 + 12 000: the algorithm, not the 107 000 of the worked example.
    [{ statut: 'Ancien', arriere: 12000 }, 117000],
    [{ statut: 'Nouveau', remise: 500000, svc: { cant: true } }, 8000],
    [{ statut: 'Nouveau', svc: { cant: 3000 } }, 113000],
    [{ statut: 'Nouveau', classId: 'gone', svc: { cant: 3000, trans: true } }, 3000],
  ];
  for (const [fields, due] of cases) {
    assert.equal(dueOf(doc, { id: 's', classId: 'c1', ...fields }), due, JSON.stringify(fields));
  }
});

test('obligatory category: billed at the class rate unless exempted, nothing without a rate', () => {
  const doc = docWith();
  const exam = finx(doc).cats.find((c) => c.id === 'exam');
  const s = { id: 's', classId: 'c1', svc: {} };
  assert.equal(categoryAmount(doc, s, exam), 0);
  setRate(doc, CLASS, 'exam', 2500);
  assert.equal(categoryAmount(doc, s, exam), 2500);
  assert.equal(categoryAmount(doc, { ...s, svc: { '-exam': 1 } }, exam), 0);
  setRate(doc, CLASS, 'scol', 95000);
  assert.equal(CLASS.scolarite, 95000, 'current-year system rate writes the class field');
  assert.equal(rateOf(doc, CLASS, 'scol', '2027 - 2028'), 0);
  CLASS.scolarite = 90000;
});

test('paid total: cancelled lines out, refunds subtract, same result through the long-list sums', () => {
  const payments = [pay('a', 10000), pay('a', 5000, { annule: true }), pay('a', -3000, { remb: true }), pay('b', 7000)];
  const doc = docWith({ payments });
  assert.equal(paidOf(doc, 'a', 1), 7000);
  for (let k = 0; k < 450; k += 1) payments.push(pay('c' + (k % 50), 100));
  assert.equal(paidOf(doc, 'a', 1), 7000);
  assert.equal(paidOf(doc, 'c3', 1), 900);
  payments.push(pay('a', 1000));
  assert.equal(paidOf(doc, 'a', 1), 8000, 'a longer list rebuilds the sums');
});

test('monthly schedule of 100 000: eight rows of 11 111, the last makes the total exact', () => {
  const cls = { ...CLASS, scolarite: 100000 };
  const doc = docWith({ cls });
  const s = { id: 's', classId: 'c1', statut: 'Nouveau' };
  const rows = standardSchedule(doc, s);
  assert.equal(rows[0].lib, "À l'inscription (inscription et frais)");
  assert.equal(rows[0].m, 20000);
  assert.deepEqual(rows.slice(1).map((r) => r.m), [11111, 11111, 11111, 11111, 11111, 11111, 11111, 11111, 11112]);
  assert.equal(rows[1].d, '2026-10-05');
  assert.equal(rows[9].d, '2027-06-05');
  assert.equal(rows.reduce((a, r) => a + r.m, 0), dueOf(doc, s));
});

test('paying every row shown settles the student, whatever the terms or the discount', () => {
  const terms = ['mensuel', 'trim', 'annuel'];
  const students = [
    { statut: 'Nouveau' }, { statut: 'Ancien', arriere: 12345 }, { statut: 'Nouveau', remise: 30000 },
    { statut: 'Nouveau', remise: 45000, svc: { cant: 7000 } },
  ];
  for (const scolarite of [100000, 95000, 77777]) {
    for (const modal of terms) {
      for (const fields of students) {
        const doc = docWith({ cls: { ...CLASS, scolarite } });
        const s = { id: 's', classId: 'c1', modal, ...fields };
        doc.students.push(s);
        for (const row of scheduleOf(doc, s)) if (row.m > 0) doc.payments.push(pay('s', row.m));
        assert.equal(balanceOf(doc, s, 0), 0, `${scolarite} ${modal} ${JSON.stringify(fields)}`);
        assert.ok(scheduleOf(doc, s).every((r) => r.m >= 0));
      }
    }
  }
});

test('first row: the discount comes off registration, services, other fees and arrears before the tuition', () => {
  // Registration 15 000 + other fees 5 000 + cantine 8 000 = 28 000 on the first row side.
  const rowsOf = (modal, remise) => {
    const doc = docWith();
    setRate(doc, CLASS, 'cant', 8000);
    const s = { id: 's', classId: 'c1', statut: 'Nouveau', modal, remise, svc: { cant: true } };
    return { rows: standardSchedule(doc, s).map((r) => r.m), due: dueOf(doc, s) };
  };
  const cases = [
    // In the band between registration + other fees (20 000) and the whole side (28 000).
    ['annuel', 24000, [4000, 90000]],
    ['mensuel', 24000, [4000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000]],
    ['annuel', 28000, [0, 90000]],
    // Beyond the whole side: the rest of the discount comes off the tuition rows.
    ['annuel', 40000, [0, 78000]],
    ['mensuel', 40000, [0, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 8000, 0]],
    // Beyond everything but the services: the due is the services, all on the first row.
    ['mensuel', 500000, [8000, 0, 0, 0, 0, 0, 0, 0, 0, 0]],
    ['annuel', 112000, [8000, 0]],
  ];
  for (const [modal, remise, want] of cases) {
    const { rows, due } = rowsOf(modal, remise);
    assert.deepEqual(rows, want, `${modal} ${remise}`);
    assert.equal(rows.reduce((a, m) => a + m, 0), due, `${modal} ${remise}: the rows make the due`);
  }
});

test('ticked months come to the schedule rows due in them', () => {
  const all = [1, 2, 3, 4, 5, 6, 7, 8, 9];
  const doc = docWith({ cls: { ...CLASS, scolarite: 100000 } });
  const s = { id: 's', classId: 'c1', statut: 'Nouveau' };
  assert.equal(monthsDue(doc, s, new Set(all)), 100000, 'nine months: the tuition, not 9 × 11 111');
  assert.equal(monthsDue(doc, s, new Set([1, 9])), 11111 + 11112);
  assert.equal(monthsDue(doc, s, new Set()), 0);
  // A discount beyond the first row's side lowers the last months, and the proposal with them.
  assert.equal(monthsDue(doc, { ...s, remise: 30000 }, new Set([9])), 1112);
  // Terms by tranche: a month proposes the tranche due in it; an individual schedule its rows.
  const trim = docWith({ cls: { ...CLASS, scolarite: 95000 }, mod: { defaut: 'trim' } });
  assert.equal(monthsDue(trim, s, new Set([1, 2, 3])), 32300);
  const own = { ...s, ech: [{ d: '2026-09-20', m: 40000 }, { d: '2026-10-05', m: 30000 }, { d: '2026-10-25', m: 5000 }] };
  assert.equal(monthsDue(doc, own, new Set([1])), 35000);
  assert.equal(monthsDue(doc, own, new Set(all)), 35000, 'September is not a tuition month');
});

test('tranche split rounds to the hundred and the last takes the rest', () => {
  const trim = DEFAULT_TERMS.find((t) => t.id === 'trim').tr;
  assert.deepEqual(splitByPercent(95000, trim), [32300, 31400, 31300]);
  const doc = docWith({ cls: { ...CLASS, scolarite: 95000 }, mod: { defaut: 'trim' } });
  const rows = standardSchedule(doc, { id: 's', classId: 'c1', statut: 'Ancien' });
  assert.deepEqual(rows.map((r) => [r.d, r.m]), [['', 15000], ['2026-10-05', 32300], ['2027-01-05', 31400], ['2027-04-05', 31300]]);
});

test('terms: student, then class, then school, an unknown id gives the first record', () => {
  const doc = docWith({ mod: { defaut: 'annuel', cls: { c1: 'trim' } } });
  assert.equal(termsOf(doc, { classId: 'c1', modal: 'mensuel' }).id, 'mensuel');
  assert.equal(termsOf(doc, { classId: 'c1' }).id, 'trim');
  assert.equal(termsOf(doc, { classId: 'c2' }).id, 'annuel');
  assert.equal(termsOf(doc, { classId: 'c1', modal: 'zzz' }).id, 'mensuel');
});

test('splitting the due into instalments, with and without a first amount', () => {
  assert.deepEqual(splitDue(100000, 3, '2026-10-31').map((r) => r.m), [33300, 33300, 33400]);
  assert.deepEqual(splitDue(100000, 3, '2026-10-31', 40000).map((r) => r.m), [40000, 30000, 30000]);
  assert.deepEqual(splitDue(100000, 3, '2026-10-31').map((r) => r.d), ['2026-10-31', '2026-12-01', '2026-12-31']);
  assert.equal(splitDue(1000, 40, '2026-10-01').length, 12);
  const spread = spreadTotal([{ d: 'a', m: 1 }, { d: 'b', m: 1 }, { d: 'c', m: 1 }], 100000);
  assert.deepEqual(spread.map((r) => r.m), [33300, 33300, 33400]);
});

test('exigible: with limit day 5, October only on 4 November, November too on the 5th', () => {
  const doc = docWith();
  const s = { id: 's', classId: 'c1', statut: 'Ancien' };
  // 10 000 + 5 000 at registration, then 10 000 a month.
  assert.equal(exigibleAt(doc, s, '2026-11-04'), 25000);
  assert.equal(exigibleAt(doc, s, '2026-11-05'), 35000);
  assert.equal(exigibleAt(doc, s, '2027-08-01'), dueOf(doc, s));
  const own = { ...s, ech: [{ d: '2026-10-01', m: 60000 }, { d: '2027-01-01', m: 45000 }] };
  assert.equal(exigibleAt(doc, own, '2026-12-31'), 60000);
});

test('situation of each row: paid, partial with its remainder, late by date, and days late', () => {
  const cls = { ...CLASS, insA: 25000, autres: 5000, scolarite: 90000 };
  const s = { id: 's', classId: 'c1', statut: 'Ancien' };
  const at50 = situationOf(docWith({ cls, payments: [pay('s', 50000)] }), s, '2026-12-10', 0);
  assert.deepEqual(at50.rows.slice(0, 5).map((r) => r.status), ['Payé', 'Payé', 'Payé', 'En retard', 'À venir']);
  const at45 = situationOf(docWith({ cls, payments: [pay('s', 45000)] }), s, '2026-11-01', 0);
  assert.equal(at45.rows[2].status, 'Partiel');
  assert.equal(at45.rows[2].remainder, 5000);
  assert.deepEqual(at45.next, { d: '2026-11-05', lib: 'Novembre', m: 5000 });
  const tolerant = situationOf(docWith({ cls, payments: [pay('s', 29999.6)] }), s, '2026-09-10', 0);
  assert.equal(tolerant.rows[0].status, 'Payé');
  assert.equal(daysLate(docWith({ cls, payments: [pay('s', 30000)] }), s, '2026-11-15', 0), 41);
  assert.equal(daysLate(docWith({ cls, payments: [pay('s', 30000)] }), s, '2026-10-05', 0), 0);
});
