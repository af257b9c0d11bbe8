import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  allocate, childrenOf, familyChecks, recordFamilyPayment, saveFamily, sameFamilyText, shareWarning, dedupe, TEXTS,
  directoryFamilies, importableChildren,
} from './family_payments_logic.js';
import { createDoubleGuard, cancelPayment, restorePayment } from './payments_logic.js';
import { paidOf } from './fees_logic.js';

const kids = (...needs) => needs.map((need, k) => ({ id: `k${k + 1}`, need }));
const shares = (r) => [...r.out.values()];

test('allocate: each rule on the cases that matter, and the parts always add up', () => {
  const cases = [
    // [strategy, amount, needs, shares, surplus]
    ['egal', 100000, [50000, 20000, 60000], [40000, 20000, 40000], 0],
    ['ordre', 70000, [50000, 30000], [50000, 20000], 0],
    ['prop', 10001, [10000, 20000], [3334, 6667], 0],
    ['ordre', 90000, [20000, 30000], [60000, 30000], 40000],
    ['prop', 90000, [20000, 30000], [60000, 30000], 40000],
    ['egal', 90000, [20000, 30000], [60000, 30000], 40000],
    ['egal', 5000, [0, 0], [5000, 0], 5000],
    ['prop', 5000, [0, 0], [5000, 0], 5000],
    ['manuel', 70000, [50000, 30000], [50000, 20000], 0],
    ['egal', 7, [5, 5, 5], [3, 2, 2], 0],
    ['egal', 1001, [400, 400, 400], [334, 334, 333], 0],
    ['prop', 3, [1, 1, 1], [1, 1, 1], 0],
    ['prop', 100, [1, 1, 1000], [1, 0, 99], 0],
    ['egal', 0, [100], [0], 0],
    ['ordre', 1000.4, [2000], [1000], 0],
  ];
  for (const [strategy, amount, needs, want, surplus] of cases) {
    const r = allocate(kids(...needs), amount, strategy);
    assert.deepEqual(shares(r), want, `${strategy} ${amount} ${needs}`);
    assert.equal(r.surplus, surplus, `${strategy} ${amount} ${needs}: surplus`);
    assert.equal(shares(r).reduce((a, v) => a + v, 0), Math.max(0, Math.round(amount)), `${strategy} ${amount}: sum`);
  }
  assert.deepEqual(allocate([], 5000, 'egal'), { out: new Map(), surplus: 0 });
});

test('allocate: the parts add up for many amounts and needs, and no share but the eldest passes its need', () => {
  let seed = 7;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  for (let k = 0; k < 400; k += 1) {
    const needs = Array.from({ length: 1 + rnd(5) }, () => rnd(4) * 12500 + rnd(3) * 7);
    const amount = rnd(200000) + 1;
    for (const strategy of ['ordre', 'prop', 'egal']) {
      const r = allocate(kids(...needs), amount, strategy);
      const s = shares(r);
      assert.equal(s.reduce((a, v) => a + v, 0), amount, `${strategy} ${amount} ${needs}`);
      s.forEach((v, i) => assert.ok(v >= 0 && Number.isInteger(v)));
      s.slice(1).forEach((v, i) => assert.ok(v <= needs[i + 1], `${strategy} ${amount} ${needs}: child ${i + 2}`));
      assert.equal(r.surplus, Math.max(0, amount - needs.reduce((a, v) => a + v, 0)), `${strategy} ${amount} ${needs}: surplus`);
    }
  }
});

test('the warning line: the surplus first, else a total above the family\'s remainder', () => {
  assert.equal(shareWarning(40000, 90000, 50000),
    'Attention : 40\u202f000 FCFA dépassent ce que la famille doit encore ; le surplus est ajouté à l\'enfant le plus âgé (trop-perçu).');
  assert.equal(shareWarning(0, 60000, 50000), TEXTS.overWarning);
  assert.equal(shareWarning(0, 50000, 50000), '');
});

const ADMIN = { id: 'u1', login: 'admin', role: 'A' };
const TEACHER = { id: 'u9', login: 'prof', role: 'E' };

function setup(user = ADMIN) {
  const doc = {
    school: { annee: '2026 - 2027' }, seq: { recu: 12 }, perms: {}, journal: [],
    classes: [
      { id: 'c6', lib: '6e A', niveau: 6, insN: 10000, insA: 10000, scolarite: 40000 },
      { id: 'c9', lib: '3e A', niveau: 9, insN: 10000, insA: 10000, scolarite: 50000 },
      { id: 'cx', lib: 'Sans niveau', insN: 0, insA: 0, scolarite: 20000 },
    ],
    students: [
      { id: 'a', classId: 'c6', nom: 'Traoré', prenoms: 'Awa', statut: 'Nouveau' },
      { id: 'b', classId: 'c9', nom: 'Traoré', prenoms: 'Bakary', statut: 'Ancien' },
      { id: 'c', classId: 'cx', nom: 'Traoré', prenoms: 'Chaka', statut: 'Ancien' },
    ],
    famPay: [{ id: 'f1', code: 'FA-0001', nom: 'Famille TRAORÉ', eleves: ['a', 'c', 'gone', 'b'] }],
    payments: [],
  };
  let n = 0;
  const logged = [];
  const ctx = {
    user, today: '2026-11-20', time: '10:00', stamp: 0, newId: () => `id${++n}`,
    hooks: { notify: () => {}, logOperation: (a, d, x) => logged.push([a, d, x?.r]) },
  };
  return { doc, ctx, logged };
}

test('children: the students that still exist, highest class first, no level last', () => {
  const { doc } = setup();
  assert.deepEqual(childrenOf(doc, doc.famPay[0]).map((s) => s.id), ['b', 'a', 'c']);
  assert.equal(sameFamilyText(doc, 'a'), 'Même famille : Bakary TRAORÉ (3e A), Chaka TRAORÉ (Sans niveau)');
  assert.equal(sameFamilyText(doc, 'nobody'), '');
});

const values = (shares, more = {}) => ({ famId: 'f1', shares, motif: 'Scolarité (tranche)', mode: 'Espèces', date: '2026-11-20', ...more });

test('a family payment: one line per child with a share, consecutive receipt numbers, one group, journalled', () => {
  const { doc, ctx } = setup();
  const r = recordFamilyPayment(doc, ctx, values({ a: 20000, b: 30000, c: 0 }), createDoubleGuard(), 1000);
  assert.equal(r.ok, true);
  assert.deepEqual(doc.payments.map((p) => [p.studentId, p.montant, p.recu, p.famPay, p.fam]),
    [['b', 30000, 12, 'id1', 'f1'], ['a', 20000, 13, 'id1', 'f1']]);
  assert.equal(doc.seq.recu, 14);
  assert.ok(doc.payments.every((p) => !('heure' in p) && !('payeur' in p) && !('mois' in p)));
  assert.deepEqual(r.journal.map((j) => [j.action, j.detail]),
    [['Paiement famille', 'R00012 à R00013 Famille TRAORÉ 50\u202f000 FCFA (2 enfant(s))']]);
  assert.equal(paidOf(doc, 'a', 1), 20000);
  assert.deepEqual(dedupe(doc.payments).map((p) => p.recu), [12]);
});

test('cancelling one child\'s receipt leaves the others of the family payment, and restoring it brings back that one only', () => {
  const { doc, ctx } = setup();
  recordFamilyPayment(doc, ctx, values({ a: 20000, b: 30000, c: 5000 }), null, 0);
  const [first, second, third] = doc.payments;
  assert.equal(cancelPayment(doc, ctx, second.id, 'Erreur de montant').ok, true);
  assert.deepEqual(doc.payments.map((p) => !!p.annule), [false, true, false]);
  assert.equal(paidOf(doc, second.studentId, 2), 0);
  assert.equal(paidOf(doc, first.studentId, 2), 30000);
  assert.equal(cancelPayment(doc, ctx, third.id, 'Doublon').ok, true);
  assert.equal(restorePayment(doc, ctx, second.id).ok, true);
  assert.deepEqual(doc.payments.map((p) => !!p.annule), [false, false, true]);
});

test('bad input records nothing: no share, a missing reference, a total above the family\'s remainder asks first', () => {
  const { doc, ctx } = setup();
  const cases = [
    [values({}), TEXTS.noAmount],
    [values({ a: 0, b: '0' }), TEXTS.noAmount],
    [values({ a: -500 }), TEXTS.noAmount],
    [values({ a: 1000 }, { mode: 'Orange Money' }), 'Indiquez la référence de la transaction (Orange Money).'],
    [values({ a: 1000 }, { famId: 'none' }), TEXTS.noChild],
  ];
  for (const [v, error] of cases) {
    assert.equal(familyChecks(doc, v, 0).error, error);
    const r = recordFamilyPayment(doc, ctx, v, null, 0);
    assert.deepEqual([r.ok, r.error], [false, error]);
  }
  assert.deepEqual(doc.payments, []);
  assert.equal(doc.seq.recu, 12);
  // The family owes 60 000 + 50 000 + 20 000 = 130 000.
  assert.deepEqual(familyChecks(doc, values({ b: 100000, a: 30001 }), 0).questions,
    ['Le total (130\u202f001 FCFA) dépasse le reste à payer de la famille (130\u202f000 FCFA). Enregistrer quand même ?']);
  assert.deepEqual(familyChecks(doc, values({ b: 100000, a: 30000 }), 0).questions, []);
});

test('the right is checked inside the operation, and the four-second guard refuses the same family payment again', () => {
  const teacher = setup(TEACHER);
  const refused = recordFamilyPayment(teacher.doc, teacher.ctx, values({ a: 1000 }), null, 0);
  assert.deepEqual([refused.ok, refused.error, teacher.doc.payments.length], [false, '', 0]);
  assert.deepEqual(teacher.logged, [['Accès refusé', 'finance.create_payment', 'REFUSÉ']]);

  const { doc, ctx } = setup();
  const guard = createDoubleGuard();
  assert.equal(recordFamilyPayment(doc, ctx, values({ a: 1000 }), guard, 10000).ok, true);
  const again = recordFamilyPayment(doc, ctx, values({ a: 1000 }), guard, 13999);
  assert.deepEqual([again.ok, again.error], [false, TEXTS.doubled]);
  assert.equal(recordFamilyPayment(doc, ctx, values({ a: 1000 }), guard, 14000).ok, true);
  assert.equal(doc.payments.length, 2);
});

test('the family editor: name required, a child in one family only, a new code from the counter', () => {
  const { doc, ctx } = setup();
  const cases = [
    [{ nom: ' ', eleves: ['x'] }, TEXTS.noName],
    [{ nom: 'Famille KONÉ', eleves: [] }, TEXTS.noChildren],
    [{ nom: 'Famille KONÉ', eleves: ['b'] }, 'Bakary TRAORÉ est déjà dans une autre famille.'],
  ];
  for (const [v, error] of cases) assert.equal(saveFamily(doc, ctx, v).error, error);
  doc.students.push({ id: 'd', classId: 'c6', nom: 'Koné', prenoms: 'Dado' });
  const r = saveFamily(doc, ctx, { nom: ' Famille KONÉ ', tel: '70 00 00 00', eleves: ['d', 'd'] });
  assert.equal(r.ok, true);
  assert.deepEqual([r.family.code, r.family.nom, r.family.eleves, r.family.par], ['FA-0001', 'Famille KONÉ', ['d'], 'admin']);
  assert.deepEqual(r.journal[0], { action: 'Famille de paiement créée', detail: 'FA-0001 Famille KONÉ (1 enfant(s))' });
  assert.equal(saveFamily(doc, ctx, { id: 'f1', nom: 'Famille TRAORÉ', eleves: ['a', 'b'] }).journal[0].action, 'Famille de paiement modifiée');
});

test('lines of a family payment that share one receipt number are cancelled and restored together', () => {
  const { doc, ctx } = setup();
  doc.payments.push({ id: 'l1', studentId: 'a', montant: 1000, recu: 5, famPay: 'g', fam: 'f1' },
    { id: 'l2', studentId: 'b', montant: 2000, recu: 5, famPay: 'g', fam: 'f1' },
    { id: 'l3', studentId: 'c', montant: 3000, recu: 6, famPay: 'g', fam: 'f1' });
  assert.equal(cancelPayment(doc, ctx, 'l2', 'Doublon').ok, true);
  assert.deepEqual(doc.payments.map((p) => !!p.annule), [true, true, false]);
  assert.equal(restorePayment(doc, ctx, 'l1').ok, true);
  assert.deepEqual(doc.payments.map((p) => !!p.annule), [false, false, false]);
});

test('the parents\' directory gives its families\' children, without archived guardians, closed links or taken children', () => {
  const doc = {
    students: ['s1', 's2', 's3', 's4'].map((id) => ({ id, nom: 'Koné', prenoms: id, classId: 'c1' })),
    familles: [{ id: 'f1', fam: 'FAM-0001', statut: 'active' }, { id: 'f2', fam: 'FAM-0002', statut: 'archive' }],
    responsables: [
      { id: 'g1', famId: 'f1', nom: 'Koné', prenoms: 'Moussa', statut: 'actif' },
      { id: 'g2', famId: 'f1', nom: 'Traoré', prenoms: 'Awa', statut: 'archive' },
      { id: 'g3', famId: 'f2', nom: 'Diallo', prenoms: 'Ali', statut: 'actif' },
    ],
    liens: [
      { parId: 'g1', studentId: 's1', statut: 'actif' },
      { parId: 'g1', studentId: 's2', statut: 'actif' },
      { parId: 'g1', studentId: 's3', statut: 'clos' },
      { parId: 'g2', studentId: 's4', statut: 'actif' },
      { parId: 'g3', studentId: 's4', statut: 'actif' },
      { parId: 'g1', studentId: 'gone', statut: 'actif' },
    ],
    famPay: [{ id: 'p9', nom: 'Famille X', eleves: ['s2'] }],
  };
  const found = directoryFamilies(doc, '2026-11-03');
  assert.deepEqual(found.map((f) => [f.label, f.name, f.students]), [['FAM-0001 — Moussa KONÉ', 'KONÉ', ['s1', 's2']]]);
  assert.deepEqual(importableChildren(doc, found[0], [], ''), ['s1'], 's2 is in another payment family');
  assert.deepEqual(importableChildren(doc, found[0], [], 'p9'), ['s1', 's2'], 'unless it is the family being edited');
  assert.deepEqual(importableChildren(doc, found[0], ['s1'], 'p9'), ['s2']);
});
