import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addRights } from '../core/accounts/rights.js';
import {
  LOAN_RIGHTS, TEXTS, saveRules, requestLoan, grantLoan, refuseLoan, cancelLoan, recordRepayment, deductFromSalary,
  cancelRepayment, negotiate, negotiationBase, reschedule,
} from './loans_ops.js';
import { total, rest, lines, pretCfg } from './loans_logic.js';

addRights(LOAN_RIGHTS.slice(0, 2), 'C');
addRights(LOAN_RIGHTS.slice(2));

const users = { A: { id: 'ua', login: 'admin', role: 'A' }, C: { id: 'uc', login: 'compta', role: 'C' }, S: { id: 'us', login: 'secr', role: 'S' } };
let seq = 0;
const ctx = (role = 'A', today = '2026-11-10') => {
  const seen = [];
  return { user: users[role], today, nowIso: `${today}T10:00:00.000Z`, newId: () => `id${++seq}`, seen,
    hooks: { notify: (m) => seen.push(m), logOperation: (a, d) => seen.push(`${a} ${d}`) } };
};
const makeDoc = () => ({
  school: { nom: 'École', annee: '2026 - 2027' }, prets: [], salPays: [],
  staff: [{ id: 's1', civ: 'M.', nom: 'Diarra Oumar', mode: 'Mensuel', base: 60000 }, { id: 's2', nom: 'Koné Awa', base: 200000 }],
});
const ask = (more = {}) => ({ staffId: 's1', montant: '100 000', nb: '6', debut: '2026-10', taux: '10', modeInt: 'fixe', net: '60000',
  motif: 'Santé', mode: 'Retenue sur salaire', cond: '', sched: null, ...more });
const snapshot = (doc) => JSON.stringify(doc);

function grantedLoan(doc) {
  const made = requestLoan(doc, ctx(), ask());
  assert.ok(made.ok, made.error);
  assert.ok(grantLoan(doc, ctx(), made.loan.id).ok);
  return made.loan;
}

test('a request: stored as "Demande" with its schedule, journalled; the personalised schedule gives nb', () => {
  const doc = makeDoc();
  const made = requestLoan(doc, ctx('C'), ask());
  assert.ok(made.ok);
  const loan = doc.prets[0];
  assert.deepEqual([loan.statut, loan.taux, loan.tauxSaisi, total(loan), loan.sched.map((s) => s.du).join(' '), loan.par],
    ['Demande', 10, 10, 110000, '18330 18330 18330 18330 18330 18350', 'compta']);
  assert.deepEqual(made.journal.map((j) => [j.action, j.detail]), [['Prêt demandé', 'M. Diarra Oumar 100\u202f000 FCFA']]);
  const pers = requestLoan(doc, ctx(), ask({ staffId: 's2', sched: [{ ym: '2026-12', du: 10000 }, { ym: '2026-11', du: 100000 }] }));
  assert.ok(pers.ok, pers.error);
  assert.deepEqual([pers.loan.nb, pers.loan.debut, pers.loan.modal.pers], [2, '2026-11', true]);
});

test('bad requests give their message and change nothing', () => {
  const cases = [
    [ask({ montant: '0' }), 'A', TEXTS.amountAndTerm],
    [ask({ montant: '-5000' }), 'A', TEXTS.amountAndTerm],
    [ask({ nb: '0' }), 'A', TEXTS.amountAndTerm],
    [ask({ nb: '61' }), 'A', TEXTS.term],
    [ask({ taux: '-2' }), 'A', TEXTS.badRate],
    [ask({ debut: '2026-13' }), 'A', TEXTS.badFirst],
    [ask({ net: '-1' }), 'A', TEXTS.badNet],
    [ask({ staffId: 'gone' }), 'A', TEXTS.noStaff],
    [ask({ sched: [{ ym: '2026-11', du: 100000 }] }), 'A', TEXTS.schedTotal],
    // 150 000 over 6 on a net of 60 000: the accountant is stopped, the direction is not.
    [ask({ montant: '150000' }), 'C', 'Demande non conforme aux règles : Mensualité 25\u202f000 FCFA > 33 % du net (19\u202f800 FCFA). Durée conseillée : 8 mois.'],
  ];
  for (const [values, role, error] of cases) {
    const doc = makeDoc();
    const before = snapshot(doc);
    const got = requestLoan(doc, ctx(role), values);
    assert.deepEqual([got.ok, got.error], [false, error], JSON.stringify(values));
    assert.equal(snapshot(doc), before);
  }
  assert.ok(requestLoan(makeDoc(), ctx('A'), ask({ montant: '150000' })).ok);
});

test('each operation checks its own right: refused, shown, journalled, nothing changed', () => {
  const doc = makeDoc();
  const loan = grantedLoan(doc);
  const other = requestLoan(doc, ctx(), ask({ staffId: 's2' })).loan;
  const cases = [
    ['C', (c) => grantLoan(doc, c, other.id), 'prets.gerer'],
    ['C', (c) => refuseLoan(doc, c, other.id), 'prets.gerer'],
    ['C', (c) => cancelLoan(doc, c, other.id), 'prets.gerer'],
    ['C', (c) => reschedule(doc, c, loan.id, { n: 3, start: '2027-01' }), 'prets.gerer'],
    ['C', (c) => saveRules(doc, c, { tauxMax: 50 }), 'prets.gerer'],
    ['S', (c) => recordRepayment(doc, c, loan.id, { montant: 1000, mode: 'Espèces' }), 'prets.rembourser'],
    ['S', (c) => deductFromSalary(doc, c, loan.id), 'prets.rembourser'],
    ['S', (c) => requestLoan(doc, c, ask({ staffId: 's2' })), 'prets.demander'],
  ];
  for (const [role, run, right] of cases) {
    const before = snapshot(doc);
    const c = ctx(role);
    const got = run(c);
    assert.deepEqual([got.ok, got.error], [false, ''], right);
    assert.deepEqual(c.seen, [`Accès refusé : droit « ${right} » manquant.`, `Accès refusé ${right}`]);
    assert.equal(snapshot(doc), before);
  }
});

test('grant, refuse and cancel follow the states', () => {
  const doc = makeDoc();
  const a = requestLoan(doc, ctx(), ask()).loan;
  const b = requestLoan(doc, ctx(), ask({ staffId: 's2' })).loan;
  assert.equal(grantLoan(doc, ctx(), a.id).journal[0].action, 'Prêt accordé');
  assert.deepEqual([a.statut, a.accord.par], ['Accordé', 'admin']);
  assert.equal(refuseLoan(doc, ctx(), a.id).error, TEXTS.notAsk);
  assert.equal(refuseLoan(doc, ctx(), b.id).journal[0].action, 'Prêt refusé');
  assert.equal(cancelLoan(doc, ctx(), b.id).error, TEXTS.notGranted);
  assert.ok(recordRepayment(doc, ctx('C'), a.id, { montant: '5000', mode: 'Espèces' }).ok);
  assert.equal(cancelLoan(doc, ctx(), a.id).error, TEXTS.noCancel);
});

test('cash repayments: bounded by the rest, the last one settles the loan', () => {
  const doc = makeDoc();
  const loan = grantedLoan(doc);
  for (const bad of ['0', '-10', '110001', 'abc']) {
    const before = snapshot(doc);
    assert.equal(recordRepayment(doc, ctx('C'), loan.id, { montant: bad }).error, 'Montant invalide (maximum 110\u202f000 FCFA).');
    assert.equal(snapshot(doc), before);
  }
  const first = recordRepayment(doc, ctx('C'), loan.id, { montant: '100000', mode: 'Orange Money', note: 'n°1' });
  assert.deepEqual([first.notice, first.journal.map((j) => j.action)], ['', ['Prêt remboursé']]);
  const last = recordRepayment(doc, ctx('C'), loan.id, { montant: '10000', mode: 'Espèces' });
  assert.deepEqual([last.notice, last.journal.map((j) => j.action), loan.statut], ['Prêt entièrement remboursé.', ['Prêt remboursé', 'Prêt soldé'], 'Soldé']);
  assert.equal(recordRepayment(doc, ctx('C'), loan.id, { montant: '1' }).error, TEXTS.notGranted);
});

test('a salary deduction adds a deduction line; its cancellation keeps both, marked, and the loan runs again', () => {
  const doc = makeDoc();
  const loan = grantedLoan(doc);
  const made = deductFromSalary(doc, ctx('C', '2026-10-20'), loan.id);
  assert.ok(made.ok, made.error);
  const line = doc.salPays[0];
  assert.deepEqual({ ...line, id: 'x' }, { id: 'x', date: '2026-10-20', staffId: 's1', mois: 1, montant: 0, prime: 0, retenue: 18330, pret: loan.id });
  assert.deepEqual([made.payment.mode, made.payment.note, made.payment.salPayId], ['Retenue sur salaire', 'Octobre 2026', line.id]);
  assert.equal(made.journal[0].detail, 'M. Diarra Oumar 18\u202f330 FCFA Octobre 2026');
  // The November instalment is not due yet in October.
  assert.equal(deductFromSalary(doc, ctx('C', '2026-10-21'), loan.id).error, TEXTS.noDeduction);
  const gone = { ...doc, staff: [] };
  assert.equal(deductFromSalary(gone, ctx('C', '2026-11-20'), loan.id).error, TEXTS.noBorrower);
  assert.ok(recordRepayment(doc, ctx('C'), loan.id, { montant: String(rest(loan)) }).ok);
  assert.equal(loan.statut, 'Soldé');

  assert.equal(cancelRepayment(doc, ctx(), loan.id, made.payment.id, '  ').error, TEXTS.reason);
  const undone = cancelRepayment(doc, ctx(), loan.id, made.payment.id, 'Retenue en double');
  assert.ok(undone.ok);
  assert.equal(doc.salPays.length, 1, 'the salary line stays');
  assert.deepEqual(doc.salPays[0].annule, { par: 'admin', date: '2026-11-10T10:00:00.000Z', motif: 'Retenue en double' });
  assert.deepEqual([loan.paiements.length, loan.paiements[0].annule.motif, loan.statut, rest(loan)], [2, 'Retenue en double', 'Accordé', 18330]);
  assert.equal(undone.journal[0].action, 'Remboursement annulé');
  assert.equal(cancelRepayment(doc, ctx(), loan.id, made.payment.id, 'encore').error, TEXTS.noRepayment);
  assert.equal(cancelRepayment(doc, ctx('C'), loan.id, loan.paiements[1].id, 'erreur').error, '');
});

test('negotiation keeps the paid parts and asks the rest; rescheduling spreads the rest from a month', () => {
  const doc = makeDoc();
  const loan = grantedLoan(doc);
  recordRepayment(doc, ctx('C'), loan.id, { montant: '20000' });
  const base = negotiationBase(loan);
  assert.deepEqual(base.fixed, [{ ym: '2026-10', du: 18330 }, { ym: '2026-11', du: 1670 }]);
  assert.deepEqual([base.expected, base.open[0]], [90000, { ym: '2026-11', du: 16660 }]);
  assert.equal(negotiate(doc, ctx(), loan.id, { lines: [{ ym: '2027-01', du: 80000 }] }).error, 'Le total des échéances doit être égal à 90\u202f000 FCFA.');
  const done = negotiate(doc, ctx(), loan.id, { lines: [{ ym: '2027-02', du: 40000 }, { ym: '2027-01', du: 50000 }], note: 'Congé', mode: 'Versement direct' });
  assert.equal(done.journal[0].detail, 'M. Diarra Oumar — Congé');
  assert.deepEqual(loan.sched.map((s) => `${s.ym}:${s.du}`), ['2026-10:18330', '2026-11:1670', '2027-01:50000', '2027-02:40000']);
  assert.deepEqual([loan.nb, loan.modal.mode, loan.modal.pers, loan.modal.hist.length], [4, 'Versement direct', true, 1]);
  assert.ok(reschedule(doc, ctx(), loan.id, { n: '3', start: '2027-03' }).ok);
  assert.deepEqual(loan.sched.map((s) => `${s.ym}:${s.du}`), ['2026-10:18330', '2026-11:1670', '2027-03:30000', '2027-04:30000', '2027-05:30000']);
  assert.deepEqual(lines(loan).map((l) => l.settled), [true, true, false, false, false]);
  assert.equal(reschedule(doc, ctx(), loan.id, { n: '0', start: '2027-03' }).error, TEXTS.term);
});

test('the rules: stored at zero or more, the due day kept within 1 to 28, a text refused', () => {
  const doc = makeDoc();
  assert.ok(saveRules(doc, ctx(), { tauxMax: '40', maxMois: '-3', multiple: '2,5', anc: '', jour: '31', rappel: '0', interet: '5', modeInt: 'annuel' }).ok);
  assert.deepEqual(pretCfg(doc), { tauxMax: 40, maxMois: 0, multiple: 2.5, anc: 0, jour: 28, rappel: 0, interet: 5, modeInt: 'annuel' });
  const before = snapshot(doc);
  assert.equal(saveRules(doc, ctx(), { tauxMax: 'beaucoup' }).error, 'Valeur invalide : Mensualité maximale (% du salaire net).');
  assert.equal(snapshot(doc), before);
});
