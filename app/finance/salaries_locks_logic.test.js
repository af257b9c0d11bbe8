import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lockMonth, unlockMonth, lockWarning, setHourSource, addAdjustment, cancelAdjustment, addAdvance, toggleAdvance,
  openAdvances, LOCK_TEXTS } from './salaries_locks_logic.js';
import { salaryOf, paySalary, SALARY_TEXTS } from './salaries_logic.js';
import { decide } from '../attendance/time_clock_logic.js';
import { makeSchool } from '../attendance/timetable_fixture.js';

const admin = { login: 'admin', role: 'A' };
const director = { login: 'dir', role: 'D' };
let ids = 0;
const ctx = (user = admin) => ({ user, today: '2026-10-20', now: '2026-10-20T10:00:00.000Z', nowMin: 600, newId: () => `id${++ids}`, hooks: {} });

function school() {
  const doc = makeSchool();
  doc.school = { annee: '2026 - 2027' };
  doc.staff[0] = { ...doc.staff[0], mode: 'Horaire', taux: 2000, hJour: 4 };
  doc.staff[1] = { ...doc.staff[1], mode: 'Mensuel', base: 100000 };
  doc.attT = { '2026-10-05|t1': 'P', '2026-10-06|t1': 'P' };
  doc.salPays = [];
  return doc;
}

test('a locked month ignores a later rate change but counts a bonus added after the lock', () => {
  const doc = school();
  const t1 = doc.staff[0];
  assert.equal(lockMonth(doc, ctx(director), { month: 1, note: 'fin du mois' }).ok, true);
  t1.taux = 5000;
  doc.attT['2026-10-07|t1'] = 'P';
  doc.staff[1].base = 1;
  let s = salaryOf(doc, t1, 1);
  assert.deepEqual([s.heures, s.brut, s.net], [8, 16000, 16000]);
  assert.equal(salaryOf(doc, doc.staff[1], 1).brut, 100000);
  paySalary(doc, ctx(), { staffId: 't1', month: 1, prime: 3000 });
  s = salaryOf(doc, t1, 1);
  assert.deepEqual([s.brut, s.prime, s.net, s.reste], [16000, 3000, 19000, 19000]);
  // Another month is not frozen.
  assert.equal(salaryOf(doc, t1, 2).brut, 0);
});

test('unlocking: administrator only, with a reason; the old lock is kept and amounts follow the data again', () => {
  const doc = school();
  lockMonth(doc, ctx(), { month: 1 });
  doc.staff[0].taux = 3000;
  assert.equal(unlockMonth(doc, ctx(director), { month: 1, motif: 'erreur de taux' }).error, LOCK_TEXTS.adminOnly);
  assert.equal(unlockMonth(doc, ctx(), { month: 1, motif: 'non' }).error, LOCK_TEXTS.reason);
  assert.equal(unlockMonth(doc, ctx(), { month: 1, motif: 'erreur de taux' }).ok, true);
  assert.equal(doc.paieVerrou[1].anc.snap.t1.brut, 16000);
  assert.equal(salaryOf(doc, doc.staff[0], 1).brut, 24000);
  assert.deepEqual(doc.pointage.hist.map((h) => h.a), ['verrouillage', 'deverrouillage']);
});

test('the lock warns of pending time-clock days, which then cannot be validated', () => {
  const doc = school();
  doc.staff[0].srcHeures = 'pointage';
  doc.edt.slots = [{ classId: 'c1', jour: 1, periode: 0, subjectId: 'm1' }];
  const t = (hm) => new Date(2026, 9, 5, ...hm).getTime();
  doc.pointage = { events: [{ id: 1, tid: 't1', typ: 'in', t: t([8, 30]), jour: '2026-10-05' }, { id: 2, tid: 't1', typ: 'out', t: t([12, 0]), jour: '2026-10-05' }], dec: {}, hist: [], ajust: [] };
  assert.equal(lockWarning(doc, 1, ctx()),
    'Attention : 1 jour(s) de personnes payées sur le pointage ne sont pas validés (Diarra 05/10/2026…). Ils ne seront pas comptés.');
  lockMonth(doc, ctx(), { month: 1 });
  assert.equal(salaryOf(doc, doc.staff[0], 1).heures, 0);
  assert.equal(decide(doc, ctx(), { date: '2026-10-05', staffId: 't1', state: 'valide', motif: 'retard excusé' }).ok, false);
});

test('hour source and adjustments: hourly staff only, refused on a locked month, cancelled never erased', () => {
  const doc = school();
  assert.equal(setHourSource(doc, ctx(), { staffId: 't2', month: 1, source: 'pointage' }).error, LOCK_TEXTS.hourlyOnly);
  assert.equal(setHourSource(doc, ctx(), { staffId: 't1', month: 1, source: 'pointage' }).ok, true);
  assert.equal(salaryOf(doc, doc.staff[0], 1).heures, 0);
  for (const [h, motif] of [[0, 'oubli du relevé'], [2, 'non'], ['abc', 'oubli du relevé']]) {
    assert.equal(addAdjustment(doc, ctx(), { staffId: 't1', month: 1, hours: h, motif }).error, LOCK_TEXTS.badAdjust);
  }
  assert.equal(addAdjustment(doc, ctx(), { staffId: 't1', month: 1, hours: '2,7', motif: 'sortie pédagogique' }).ok, true);
  assert.equal(salaryOf(doc, doc.staff[0], 1).heures, 2);
  const id = doc.pointage.ajust[0].id;
  assert.equal(cancelAdjustment(doc, ctx(), { id, motif: '' }).error, LOCK_TEXTS.cancelReason);
  assert.equal(cancelAdjustment(doc, ctx(), { id, motif: 'saisi deux fois' }).ok, true);
  assert.equal(doc.pointage.ajust.length, 1);
  assert.equal(salaryOf(doc, doc.staff[0], 1).heures, 0);
  lockMonth(doc, ctx(), { month: 1 });
  assert.equal(addAdjustment(doc, ctx(), { staffId: 't1', month: 1, hours: 1, motif: 'sortie pédagogique' }).error, LOCK_TEXTS.lockedAdjust);
  assert.equal(setHourSource(doc, ctx(), { staffId: 't1', month: 1, source: '' }).error, LOCK_TEXTS.lockedSource);
  const accountant = { login: 'c', role: 'C' };
  assert.equal(lockMonth(doc, ctx(accountant), { month: 2 }).error, SALARY_TEXTS.denied('pointage.paie'));
  assert.equal(lockMonth(doc, ctx(), { month: 12 }).error, SALARY_TEXTS.badMonth);
});

test('advances: a positive amount, the open sum follows repayments', () => {
  const doc = school();
  assert.equal(addAdvance(doc, ctx(), { staffId: 't1', montant: '0', date: '2026-10-01' }).error, LOCK_TEXTS.badAdvance);
  assert.equal(addAdvance(doc, ctx(), { staffId: 't1', montant: '-5', date: '2026-10-01' }).error, LOCK_TEXTS.badAdvance);
  addAdvance(doc, ctx(), { staffId: 't1', montant: '15 000', date: '2026-10-01', motif: 'Santé' });
  addAdvance(doc, ctx(), { staffId: 't1', montant: 5000, date: '2026-10-02' });
  assert.equal(openAdvances(doc.staff[0]), 20000);
  toggleAdvance(doc, ctx(), { staffId: 't1', id: doc.staff[0].avances[0].id });
  assert.equal(openAdvances(doc.staff[0]), 5000);
  assert.equal(addAdvance(doc, ctx({ role: 'S', login: 's' }), { staffId: 't1', montant: 1 }).error, SALARY_TEXTS.denied('payroll.manage'));
});
