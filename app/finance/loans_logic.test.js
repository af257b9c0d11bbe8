import { test } from 'node:test';
import assert from 'node:assert/strict';
import { validateDocument } from '../core/store/document.js';
import {
  intOf, flatRate, total, mkSched, lines, rest, nextInstalment, lateInstalments, dueDate, upcoming, checks, blocking,
  referenceNet, schoolMonthOf, deductionTarget, judgeSchedule, reminderMessage, simulate, pretCfg, figures,
} from './loans_logic.js';

const staff = (more = {}) => ({ id: 's1', civ: 'M.', nom: 'Diarra Oumar', fonction: 'Enseignant', mode: 'Mensuel', base: 60000, ...more });
const schoolDoc = (more = {}) => ({ school: { nom: 'École des Baobabs', annee: '2026 - 2027', ...(more.school || {}) },
  staff: [staff()], prets: [], salPays: [], ...more, ...(more.school ? { school: { nom: 'École des Baobabs', annee: '2026 - 2027', ...more.school } } : {}) });
const granted = (more = {}) => {
  const loan = { id: 'L1', staffId: 's1', date: '2026-09-20', montant: 100000, taux: 10, tauxSaisi: 10, modeInt: 'fixe', nb: 6,
    debut: '2026-10', statut: 'Accordé', paiements: [], ...more };
  if (!loan.sched) loan.sched = mkSched(total(loan), loan.nb, loan.debut);
  return loan;
};

test('interest, the flat rate, the total and the schedule of the two kinds of rate', () => {
  const cases = [
    // amount, months, rate, kind → interest, total, instalments
    [100000, 6, 10, 'fixe', 10000, 110000, [18330, 18330, 18330, 18330, 18330, 18350]],
    [100000, 6, 12, 'annuel', 3500, 103500, [17250, 17250, 17250, 17250, 17250, 17250]],
    [100000, 6, 0, 'fixe', 0, 100000, [16665, 16665, 16665, 16665, 16665, 16675]],
    [0, 6, 10, 'fixe', 0, 0, [0, 0, 0, 0, 0, 0]],
    [50000, 1, 5, 'annuel', 208, 50208, [50208]],
  ];
  for (const [amount, months, rate, kind, interest, sum, dues] of cases) {
    assert.equal(intOf(amount, months, rate, kind), interest, `${amount} ${rate} ${kind}`);
    const loan = { montant: amount, taux: flatRate(interest, amount) };
    assert.equal(total(loan), sum);
    const sched = mkSched(sum, months, '2026-11');
    assert.deepEqual(sched.map((s) => s.du), dues);
    assert.deepEqual([sched[0].ym, sched.at(-1).ym], ['2026-11', months === 1 ? '2026-11' : '2027-04']);
  }
  assert.equal(flatRate(3500, 100000), 3.5);
  assert.deepEqual(mkSched(30000, 3, '2026-11').map((s) => s.ym), ['2026-11', '2026-12', '2027-01']);
});

test('repayments settle the schedule in order; late lines are the unsettled ones of past months', () => {
  const loan = granted({ paiements: [{ id: 'a', montant: 20000 }, { id: 'b', montant: 50000, annule: { motif: 'erreur' } }, { id: 'c', montant: 10000 }] });
  const got = lines(loan);
  assert.deepEqual(got.slice(0, 3).map((l) => [l.paid, l.settled]), [[18330, true], [11670, false], [0, false]]);
  assert.equal(rest(loan), 80000);
  assert.equal(nextInstalment(loan).ym, '2026-11');
  assert.deepEqual(lateInstalments(loan, '2027-01-03').map((l) => l.ym), ['2026-11', '2026-12']);
  assert.deepEqual(lateInstalments({ ...loan, statut: 'Demande' }, '2027-01-03'), []);
  const paidUp = granted({ paiements: [{ id: 'x', montant: 110000 }] });
  assert.deepEqual([rest(paidUp), nextInstalment(paidUp)], [0, null]);
});

test('the checks: the cap of the net and the advised duration, the ceiling, the contract, seniority, other loans', () => {
  const doc = schoolDoc();
  const block = (found) => blocking(found).map((c) => c.text);
  const capped = checks(doc, staff(), 150000, 6, '2026-10', 60000, { today: '2026-09-15' });
  assert.deepEqual(block(capped), ['Mensualité 25\u202f000 FCFA > 33 % du net (19\u202f800 FCFA). Durée conseillée : 8 mois.']);
  assert.equal(blocking(capped)[0].months, 8);
  assert.deepEqual(checks(doc, staff(), 100000, 6, '2026-10', 60000, { today: '2026-09-15' }).map((c) => c.level), ['ok']);
  const cases = [
    // what differs → the texts expected, blocking first then warnings in order
    [{ net: 0 }, [], ['Salaire de référence inconnu : saisissez-le pour évaluer la capacité de remboursement.']],
    [{ amount: 190000, months: 10 }, ['Montant supérieur à 3 fois le salaire net (180\u202f000 FCFA).'], []],
    [{ months: 14, amount: 14000 }, [], ["Durée supérieure au maximum de l'école (12 mois)."]],
    [{ staff: { contrat: { type: 'CDD', fin: '2027-01-31' } } }, ['Le contrat se termine en Janvier 2027 avant la dernière mensualité (Mars 2027).'], []],
    [{ staff: { contrat: { type: 'vacataire' } } }, [], ['Contrat vacataire sans date de fin renseignée.']],
    [{ staff: { embauche: '2026-06-01' }, anc: 6 }, ["Ancienneté 3 mois < minimum de l'école (6 mois)."], []],
    [{ staff: { embauche: '2026-06-01' } }, [], []],
    [{ other: 'Demande' }, ['Cet employé a déjà un prêt en cours ou en attente.'], []],
    [{ other: 'Soldé' }, [], []],
    [{ staff: { avances: [{ montant: 5000 }, { montant: 7000, rembourse: true }] } }, [], ['Avances non remboursées : 5\u202f000 FCFA.']],
  ];
  for (const [c, blocks, warns] of cases) {
    const d = schoolDoc({ school: { pretCfg: { anc: c.anc ?? 0 } } });
    if (c.other) d.prets.push(granted({ id: 'old', statut: c.other }));
    const found = checks(d, staff(c.staff), c.amount ?? 100000, c.months ?? 6, '2026-10', c.net ?? 60000, { today: '2026-09-15' });
    assert.deepEqual(block(found), blocks, JSON.stringify(c));
    assert.deepEqual(found.filter((x) => x.level === 'warn').map((x) => x.text), warns, JSON.stringify(c));
  }
  // The loan being judged is not "another loan" of its borrower.
  const own = schoolDoc({ prets: [granted({ statut: 'Demande' })] });
  assert.deepEqual(block(checks(own, staff(), 100000, 6, '2026-10', 60000, { today: '2026-09-15', loanId: 'L1' })), []);
});

test('the reference net: the fixed salary, or the mean of the positive nets of an hourly employee', () => {
  const doc = schoolDoc();
  assert.equal(referenceNet(doc, staff({ base: 80000, indem: 10000, retenue: 5000 }), null), 85000);
  assert.equal(referenceNet(doc, staff({ base: 1000, retenue: 5000 }), null), 0);
  const nets = [40000, 0, 45001, -3, 0, 0, 0, 0, 0, 0, 0, 0];
  assert.equal(referenceNet(doc, staff({ mode: 'Horaire' }), (d, s, m) => ({ net: nets[m] })), 42501);
  assert.equal(referenceNet(doc, staff({ mode: 'Horaire' }), () => ({ net: 0 })), 0);
});

test('what falls due: within the reminder window, nearest first; a window of 0 lists nothing', () => {
  const loans = [granted({ id: 'a', staffId: 's1' }), granted({ id: 'b', staffId: 's2', debut: '2026-10', sched: [{ ym: '2026-10', du: 5000 }] }),
    granted({ id: 'c', staffId: 's3', statut: 'Demande' })];
  const doc = schoolDoc({ staff: [staff(), staff({ id: 's2', nom: 'Koné Awa', civ: 'Mme' }), staff({ id: 's3' })], prets: loans,
    school: { pretCfg: { jour: 28, rappel: 2 } } });
  assert.deepEqual(upcoming(doc, '2026-10-26').map((u) => [u.loan.id, u.days, u.date, u.amount]),
    [['a', 2, '2026-10-28', 18330], ['b', 2, '2026-10-28', 5000]]);
  assert.deepEqual(upcoming(doc, '2026-10-28').map((u) => u.days), [0, 0]);
  assert.deepEqual(upcoming(doc, '2026-10-25'), []);
  assert.deepEqual(upcoming(doc, '2026-10-29'), []);
  doc.school.pretCfg.rappel = 0;
  assert.deepEqual(upcoming(doc, '2026-10-28'), []);
  assert.equal(pretCfg({ school: {} }).rappel, 2);
  assert.equal(dueDate('2027-02', 31), '2027-02-28');
  assert.equal(dueDate('2027-02', 28), '2027-02-28');
  assert.equal(reminderMessage(doc, loans[1], '2026-10-26'),
    'Bonjour Mme Koné Awa, nous vous rappelons que la mensualité de votre prêt (5\u202f000 FCFA) est prévue le 28/10/2026 (Octobre 2026). Reste à rembourser : 110\u202f000 FCFA. Merci. — La Direction, École des Baobabs');
});

test('the salary month of a deduction: the first unpaid instalment of this school year up to the current month', () => {
  const doc = schoolDoc();
  assert.deepEqual([schoolMonthOf(doc, '2026-09'), schoolMonthOf(doc, '2027-01'), schoolMonthOf(doc, '2027-08'),
    schoolMonthOf(doc, '2027-09'), schoolMonthOf(doc, '2026-08')], [0, 4, 11, -1, -1]);
  const loan = granted({ paiements: [{ id: 'p', montant: 20000 }] });
  assert.deepEqual(deductionTarget(doc, loan, '2026-11-10'), { line: lines(loan)[1], amount: 16660, month: 2 });
  assert.equal(deductionTarget(doc, loan, '2026-10-10'), null);
  const earlyYear = granted({ debut: '2026-07', sched: mkSched(110000, 6, '2026-07') });
  assert.equal(deductionTarget(doc, earlyYear, '2026-09-10').line.ym, '2026-09');
  assert.equal(deductionTarget(doc, { ...loan, statut: 'Demande' }, '2026-11-10'), null);
});

test('the schedule editor: valid when the months are set and the lines total the amount', () => {
  const cases = [
    [[{ ym: '2026-12', du: 60000 }, { ym: '2026-11', du: 50000 }], 110000, true, ['2026-11', '2026-12']],
    [[{ ym: '2026-11', du: 60000 }, { ym: '2026-12', du: 40000 }], 110000, false, ['2026-11', '2026-12']],
    [[{ ym: '', du: 110000 }], 110000, false, []],
    [[{ ym: '2026-11', du: 110000 }, { ym: '2026-12', du: 0 }], 110000, true, ['2026-11']],
    [[{ ym: '2026-11', du: 120000 }, { ym: '2026-12', du: -10000 }], 110000, false, ['2026-11']],
  ];
  for (const [rows, expected, ok, kept] of cases) {
    const judged = judgeSchedule(rows, expected);
    assert.equal(judged.ok, ok, JSON.stringify(rows));
    assert.deepEqual(judged.kept.map((r) => r.ym), kept);
  }
});

test('the simulation and the figures of the page', () => {
  assert.deepEqual(simulate(100000, 6, 10, 'fixe', 60000), { interest: 10000, total: 110000, instalment: 18334, share: 31 });
  assert.equal(simulate(100000, 6, 0, 'fixe', 0).share, null);
  const doc = schoolDoc({ prets: [granted({ id: 'a' }), granted({ id: 'b', paiements: [{ montant: 110000 }], statut: 'Soldé' }),
    granted({ id: 'c', statut: 'Demande' })] });
  assert.deepEqual(figures(doc, '2026-12-01'), { running: 1, toRecover: 110000, late: 1, asked: 1 });
});

test('a document whose loans the page could not read is refused at the door', () => {
  const base = { school: {}, students: [] };
  assert.equal(validateDocument({ ...base, prets: [granted()] }), '');
  assert.match(validateDocument({ ...base, prets: [{ ...granted(), sched: 'six' }] }), /prets, enregistrement n° 1 « L1 » : « sched » doit être une liste/);
  assert.match(validateDocument({ ...base, prets: [{ montant: 5 }] }), /prets/);
});
