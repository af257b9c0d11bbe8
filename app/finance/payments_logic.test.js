import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  paymentChecks, recordPayment, cancelPayment, restorePayment, makeRefund, createDoubleGuard, receiptNo, refundable,
  paymentAlerts, filterPayments, firstPaymentProblem, attachProof, TEXTS,
} from './payments_logic.js';
import { paidOf } from './fees_logic.js';

const ADMIN = { id: 'u1', login: 'admin', role: 'A' };
const SECRETARY = { id: 'u2', login: 'secr', role: 'S' };

function setup(user = ADMIN) {
  const doc = {
    school: { annee: '2026 - 2027' }, seq: { recu: 1 }, perms: {}, journal: [],
    classes: [{ id: 'c1', lib: '6e A', insN: 10000, insA: 10000, scolarite: 90000 }],
    students: [{ id: 's1', classId: 'c1', nom: 'Diarra', prenoms: 'Awa', statut: 'Nouveau', mat: 'M1' },
      { id: 's2', classId: 'c1', nom: 'Koné', prenoms: 'Ali', statut: 'Ancien' }],
    payments: [],
  };
  const refusals = [];
  let n = 0;
  const ctx = {
    user, today: '2026-10-02', time: '09:30', stamp: 0, newId: () => `id${++n}`,
    hooks: { notify: () => {}, logOperation: (a, d) => refusals.push(d) },
  };
  return { doc, ctx, refusals };
}

const base = { studentId: 's1', montant: '10000', mode: 'Espèces', motif: 'Mensualité' };

test('checks stop at the first failure, in order', () => {
  const { doc } = setup();
  const cases = [
    [{ ...base, studentId: 'none', montant: '' }, TEXTS.noStudent],
    [{ ...base, montant: '0' }, TEXTS.badAmount],
    [{ ...base, montant: 'abc' }, TEXTS.badAmount],
    [{ ...base, mode: 'Orange Money' }, 'Indiquez la référence de la transaction (Orange Money).'],
    [{ ...base, mode: 'Autre' }, ''],
    [{ ...base, mode: 'Chèque', ref: 'CH1' }, ''],
  ];
  for (const [values, error] of cases) assert.equal(paymentChecks(doc, values, 0).error, error, JSON.stringify(values));
});

test('questions: a known reference, then an amount beyond a non-negative remainder', () => {
  const { doc, ctx } = setup();
  recordPayment(doc, ctx, { ...base, mode: 'Orange Money', ref: 'OM1', montant: '100000' }, null, 0);
  const q = paymentChecks(doc, { ...base, mode: 'Orange Money', ref: 'om1', montant: '5000' }, 1).questions;
  assert.equal(q[0], 'La référence « om1 » existe déjà (reçu R00001). Enregistrer quand même ?');
  assert.match(q[1], /^Ce montant dépasse le reste à payer \(0 FCFA\)/);
  recordPayment(doc, ctx, { ...base, montant: '5000' }, null, 0);
  assert.deepEqual(paymentChecks(doc, { ...base, montant: '5000' }, 2).questions, [], 'overpaid: no question');
});

test('the same student and amount within 4 s is refused, and the refusal does not renew the key', () => {
  const { doc, ctx } = setup();
  const guard = createDoubleGuard();
  assert.equal(recordPayment(doc, ctx, base, guard, 1000).ok, true);
  assert.equal(recordPayment(doc, ctx, base, guard, 4999).error, TEXTS.doubled);
  assert.equal(recordPayment(doc, ctx, base, guard, 5000).ok, true);
  assert.equal(recordPayment(doc, ctx, { ...base, studentId: 's2' }, guard, 5001).ok, true);
  assert.equal(doc.payments.length, 3);
});

test('receipt numbers: R99999 then R100000', () => {
  const { doc, ctx } = setup();
  doc.seq.recu = 99999;
  const a = recordPayment(doc, ctx, base, null, 0).payment;
  const b = recordPayment(doc, ctx, { ...base, montant: '200' }, null, 0).payment;
  assert.deepEqual([receiptNo(a), receiptNo(b)], ['R99999', 'R100000']);
});

test('refund of 3 000 on 10 000: own receipt, paid falls, next capped at 7 000, origin not cancellable', () => {
  const { doc, ctx } = setup();
  const p = recordPayment(doc, ctx, base, null, 0).payment;
  const r = makeRefund(doc, ctx, p.id, 3000, 'Trop-perçu');
  assert.equal(r.ok, true);
  assert.equal(r.payment.montant, -3000);
  assert.equal(r.payment.recu, 2);
  assert.equal(paidOf(doc, 's1', 9), 7000);
  assert.equal(makeRefund(doc, ctx, p.id, 7001, 'Trop-perçu').error, 'Le remboursement ne peut pas dépasser 7\u202F000 FCFA (montant encaissé non encore remboursé).');
  assert.equal(makeRefund(doc, ctx, p.id, 500, 'Autre').error, TEXTS.precise);
  assert.equal(makeRefund(doc, ctx, p.id, 500, '').error, TEXTS.reasonRequired);
  assert.equal(cancelPayment(doc, ctx, p.id, 'Doublon').error, TEXTS.refunded);
  assert.equal(cancelPayment(doc, ctx, r.payment.id, 'Erreur de montant').ok, true);
  assert.equal(refundable(doc, p), 10000);
  assert.equal(cancelPayment(doc, ctx, p.id, 'Doublon').ok, true);
  assert.equal(restorePayment(doc, ctx, r.payment.id).error, TEXTS.noRestore, 'its origin is cancelled');
  assert.equal(makeRefund(doc, ctx, p.id, 100, 'Trop-perçu').error, TEXTS.cancelledNoRefund);
});

test('cancel then restore: the amount leaves and comes back, family lines follow, history stays', () => {
  const { doc, ctx } = setup();
  doc.payments.push({ id: 'f1', studentId: 's1', montant: 4000, recu: 7, famPay: 'g', date: '2026-10-01' },
    { id: 'f2', studentId: 's2', montant: 6000, recu: 7, famPay: 'g', date: '2026-10-01' });
  assert.equal(cancelPayment(doc, ctx, 'f1', 'Autre', '').error, TEXTS.precise);
  const done = cancelPayment(doc, ctx, 'f1', 'Autre', 'saisie');
  assert.equal(done.journal[0].detail, 'R00007 : Autre — saisie');
  assert.equal(paidOf(doc, 's2', 1), 0);
  assert.equal(cancelPayment(doc, ctx, 'f2', 'Doublon').error, TEXTS.alreadyCancelled);
  assert.equal(restorePayment(doc, ctx, 'f2').ok, true);
  assert.equal(paidOf(doc, 's1', 2) + paidOf(doc, 's2', 2), 10000);
  assert.equal(doc.payments[0].motifAnnul, 'Autre — saisie');
  assert.equal(doc.payments[0].retabliPar, 'admin');
});

test('every money operation checks its right inside, and a refusal changes nothing', () => {
  const { doc, ctx } = setup();
  recordPayment(doc, ctx, base, null, 0);
  const id = doc.payments[0].id;
  const secretary = setup(SECRETARY);
  secretary.doc = doc;
  const sctx = { ...secretary.ctx };
  assert.equal(cancelPayment(doc, sctx, id, 'Doublon').ok, false);
  assert.equal(doc.payments[0].annule, undefined);
  doc.perms = { u1: { deny: ['finance.create_payment'] } };
  const before = JSON.stringify(doc.payments);
  for (const run of [() => makeRefund(doc, ctx, id, 1000, 'Trop-perçu'), () => recordPayment(doc, ctx, base, null, 0),
    () => attachProof(doc, ctx, id, null, 'X1')]) {
    const r = run();
    assert.deepEqual([r.ok, r.error], [false, '']);
  }
  assert.equal(JSON.stringify(doc.payments), before);
  assert.deepEqual(secretary.refusals, ['finance.cancel_payment']);
});

test('first payment on the enrolment form: empty is nothing, a bad amount or a missing reference refuse', () => {
  assert.equal(firstPaymentProblem({ montant: '' }), '');
  assert.equal(firstPaymentProblem({ montant: '-5' }), TEXTS.firstBad);
  assert.equal(firstPaymentProblem({ montant: '5000', mode: 'Moov Money' }), TEXTS.needRef('Moov Money'));
  assert.equal(firstPaymentProblem({ montant: '5000', mode: 'Espèces' }), '');
});

test('alerts and the journal filters', () => {
  const { doc } = setup();
  doc.payments.push(
    { id: 'a', studentId: 's1', montant: 5000, recu: 1, date: '2026-10-01', mode: 'Espèces' },
    { id: 'b', studentId: 's1', montant: 5000, recu: 2, date: '2026-10-01', mode: 'Orange Money' },
    { id: 'c', studentId: 'gone', montant: 100, recu: 2, date: '2026-10-03', mode: 'Espèces' },
    { id: 'd', studentId: 's2', montant: 999999, recu: 4, date: '2026-10-04', mode: 'Espèces', annule: true },
  );
  const alerts = Object.fromEntries(paymentAlerts(doc, 0).map((a) => [a.id, a.payments.map((p) => p.id)]));
  assert.deepEqual(alerts, { double: ['a', 'b'], recu: ['b', 'c'], orphan: ['c'], proof: ['b'], cancelled: ['d'] });
  assert.deepEqual(filterPayments(doc, { q: 'awa diarra' }, 0).map((p) => p.id), ['b', 'a']);
  assert.deepEqual(filterPayments(doc, { state: 'Annulés' }, 0).map((p) => p.id), ['d']);
  assert.deepEqual(filterPayments(doc, { from: '2026-10-02', to: '2026-10-03' }, 0).map((p) => p.id), ['c']);
  assert.deepEqual(filterPayments(doc, { q: 'r00004' }, 0).map((p) => p.id), ['d']);
});
