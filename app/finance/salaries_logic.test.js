import { test } from 'node:test';
import assert from 'node:assert/strict';
import { salaryOf, hoursOf, paySalary, cancelSalaryLine, SALARY_TEXTS } from './salaries_logic.js';
import { makeSchool } from '../attendance/timetable_fixture.js';

const admin = { login: 'admin', role: 'A' };
let ids = 0;
const ctx = (user = admin) => ({ user, today: '2026-10-05', now: '2026-10-05T10:00:00.000Z', newId: () => `id${++ids}`, hooks: {} });

// An hourly teacher paid on the time clock: 30 validated hours in October 2026 (school month 1).
function hourlySchool(extra = {}) {
  const doc = makeSchool();
  doc.school = { annee: '2026 - 2027' };
  doc.staff[0] = { ...doc.staff[0], mode: 'Horaire', taux: 2000, indem: 5000, retenue: 3000, srcHeures: 'pointage', ...extra };
  doc.pointage = { dec: { '2026-10-05|t1': { etat: 'valide', h: 30 } }, ajust: [] };
  doc.salPays = [];
  return doc;
}

test('gross, net and owed of the hourly example, payments and bonuses counted', () => {
  const doc = hourlySchool();
  const t1 = doc.staff[0];
  assert.equal(paySalary(doc, ctx(), { staffId: 't1', month: 1, montant: '40 000', prime: '10000', retenue: '2000' }).ok, true);
  const s = salaryOf(doc, t1, 1);
  assert.deepEqual({ brut: s.brut, heures: s.heures, ind: s.ind, ret: s.ret, prime: s.prime, rete: s.rete, net: s.net, verse: s.verse, reste: s.reste },
    { brut: 60000, heures: 30, ind: 5000, ret: 3000, prime: 10000, rete: 2000, net: 70000, verse: 40000, reste: 30000 });
  assert.equal(salaryOf(doc, t1, '1').reste, 30000);
  assert.equal(salaryOf(doc, t1, 12).net, 0);
  // Another month and another person are untouched by that line.
  assert.equal(salaryOf(doc, t1, 2).verse, 0);
  assert.equal(salaryOf(doc, doc.staff[1], 1).net, 0);
});

test('a monthly salary is the base whatever the hours', () => {
  const doc = hourlySchool({ mode: 'Mensuel', base: 150000 });
  const s = salaryOf(doc, doc.staff[0], 1);
  assert.deepEqual([s.brut, s.heures, s.jours, s.net], [150000, 0, 0, 152000]);
});

test('a cancelled line counts for nothing, a loan deduction line counts as a deduction', () => {
  const doc = hourlySchool();
  const t1 = doc.staff[0];
  doc.salPays.push(
    { id: 'a', staffId: 't1', mois: 1, montant: 50000, prime: 9000, retenue: 0, annule: { par: 'admin', date: 'x', motif: 'erreur de saisie' } },
    { id: 'b', staffId: 't1', mois: 1, montant: 0, prime: 0, retenue: 18330, pret: 'L1' },
  );
  const s = salaryOf(doc, t1, 1);
  assert.deepEqual([s.verse, s.prime, s.rete, s.net], [0, 0, 18330, 62000 - 18330]);
});

test('cancelling keeps the line, with its reason; a short reason or a loan line is refused', () => {
  const doc = hourlySchool();
  const { line } = paySalary(doc, ctx(), { staffId: 't1', month: 1, montant: 1000 });
  assert.equal(cancelSalaryLine(doc, ctx(), { lineId: line.id, motif: 'oui' }).error, SALARY_TEXTS.reasonShort);
  const r = cancelSalaryLine(doc, ctx(), { lineId: line.id, motif: 'Doublon de saisie' });
  assert.equal(r.ok, true);
  assert.equal(doc.salPays.length, 1);
  assert.deepEqual(doc.salPays[0].annule, { par: 'admin', date: '2026-10-05T10:00:00.000Z', motif: 'Doublon de saisie' });
  assert.equal(cancelSalaryLine(doc, ctx(), { lineId: line.id, motif: 'encore une fois' }).error, SALARY_TEXTS.alreadyCancelled);
  doc.salPays.push({ id: 'p', staffId: 't1', mois: 1, montant: 0, retenue: 500, pret: 'L1' });
  assert.equal(cancelSalaryLine(doc, ctx(), { lineId: 'p', motif: 'remboursé en espèces' }).error, SALARY_TEXTS.loanLine);
});

test('bad payments change nothing and say why', () => {
  const teacher = { login: 'prof', role: 'E' };
  const cases = [
    [{ staffId: 't1', month: 12, montant: 100 }, admin, SALARY_TEXTS.badMonth],
    [{ staffId: 't1', month: -1, montant: 100 }, admin, SALARY_TEXTS.badMonth],
    [{ staffId: 't1', month: 1, montant: -5 }, admin, SALARY_TEXTS.badAmount],
    [{ staffId: 't1', month: 1, prime: 'abc' }, admin, SALARY_TEXTS.badAmount],
    [{ staffId: 't1', month: 1 }, admin, SALARY_TEXTS.nothing],
    [{ staffId: 'zz', month: 1, montant: 100 }, admin, SALARY_TEXTS.missing],
    [{ staffId: 't1', month: 1, montant: 100 }, teacher, SALARY_TEXTS.denied('payroll.manage')],
  ];
  for (const [input, user, error] of cases) {
    const doc = hourlySchool();
    const logged = [];
    const r = paySalary(doc, { ...ctx(user), hooks: { logOperation: (...a) => logged.push(a) } }, input);
    assert.equal(r.error, error, JSON.stringify(input));
    assert.deepEqual(doc.salPays, []);
    if (user === teacher) assert.equal(logged[0][2].r, 'REFUSÉ');
  }
});

test('hours follow the source: validated days with adjustments, or the grid', () => {
  const doc = hourlySchool();
  const t1 = doc.staff[0];
  doc.pointage.ajust = [
    { id: 'j1', tid: 't1', mois: 1, h: 3 },
    { id: 'j2', tid: 't1', mois: 1, h: -1, annule: { par: 'a', date: 'x', motif: 'erreur' } },
    { id: 'j3', tid: 't1', mois: 2, h: 5 },
  ];
  doc.pointage.dec['2026-10-06|t1'] = { etat: 'rejete', h: 0 };
  doc.pointage.dec['2026-11-02|t1'] = { etat: 'valide', h: 4 };
  assert.equal(hoursOf(doc, t1, 1), 33);
  t1.srcHeures = '';
  t1.hJour = 4;
  doc.attT = { '2026-10-05|t1': 'P' };
  assert.equal(hoursOf(doc, t1, 1), 4);
});
