import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  dayHours, gridHours, presentDays, plannedHours, staffTotals, staffMonthDays, exceptionCount, exceptionRows,
  setStaffMark, cycleStaffMark, allPresentStaff, clearStaffDay, saveHourExceptions, staffMark, PRESENCE_TEXTS,
} from './staff_presence_logic.js';
import { makeSchool } from './timetable_fixture.js';

const MONDAY = '2026-10-05';
const ctx = { user: { login: 'sec', role: 'S' }, hooks: {} };

// T1 hourly, three Monday periods (0, 1 and 3, the third after the break); T3 an hourly secretary.
function school() {
  const doc = makeSchool();
  doc.school = { annee: '2026 - 2027' };
  doc.staff[0] = { ...doc.staff[0], mode: 'Horaire', taux: 2000 };
  doc.staff.push({ id: 't3', nom: 'Traoré', fonction: 'Secrétaire', mode: 'Horaire', hJour: 4 });
  doc.edt.slots = [0, 1, 3].map((periode) => ({ classId: 'c1', jour: 1, periode, subjectId: 'm1' }));
  doc.attT = {};
  doc.attHx = {};
  return doc;
}

test('hours of a marked day: periods less exceptions, hJour without any slot, nothing when absent', () => {
  const cases = [
    ['t1', 'P', [], 3],
    ['t1', 'R', [3], 2],
    ['t1', 'A', [], 0],
    ['t1', 'J', [], 0],
    ['t3', 'P', [], 4],
    ['t2', 'P', [], 0],
  ];
  for (const [id, mark, excepted, hours] of cases) {
    const doc = school();
    assert.equal(setStaffMark(doc, ctx, { staffId: id, date: MONDAY, value: mark }).ok, true);
    for (const p of excepted) doc.attHx[`${MONDAY}|${id}|${p}`] = 'A';
    assert.equal(dayHours(doc, doc.staff.find((s) => s.id === id), MONDAY), hours, `${id} ${mark}`);
  }
});

test('a teacher with slots on other days counts nothing on a day without lessons', () => {
  const doc = school();
  const tuesday = '2026-10-06';
  setStaffMark(doc, ctx, { staffId: 't1', date: tuesday, value: 'P' });
  assert.equal(dayHours(doc, doc.staff[0], tuesday), 0);
});

test('a month sums its days; planned hours follow the timetable', () => {
  const doc = school();
  for (const date of ['2026-10-05', '2026-10-12', '2026-10-19']) setStaffMark(doc, ctx, { staffId: 't1', date, value: 'P' });
  setStaffMark(doc, ctx, { staffId: 't1', date: '2026-10-26', value: 'A' });
  doc.attHx['2026-10-12|t1|0'] = 'A';
  assert.equal(gridHours(doc, doc.staff[0], 1), 8);
  assert.equal(presentDays(doc, 't1', 1), 3);
  assert.equal(plannedHours(doc, doc.staff[0], 1), 4 * 3);
  assert.equal(exceptionCount(doc, 't1', 1), 1);
  assert.deepEqual(staffTotals(doc, 't1', staffMonthDays(doc, 1)), { present: 3, late: 0, absent: 1, justified: 0, rate: '75 %' });
  assert.equal(staffTotals(doc, 't2', staffMonthDays(doc, 1)).rate, '');
});

test("a day marked keeps its hours when the timetable changes later", () => {
  const doc = school();
  setStaffMark(doc, ctx, { staffId: 't1', date: MONDAY, value: 'P' });
  doc.edt.slots.push({ classId: 'c2', jour: 1, periode: 4, subjectId: 'm2' });
  doc.edt.slots.shift();
  assert.equal(dayHours(doc, doc.staff[0], MONDAY), 3);
  // A day marked after the change follows the new timetable.
  setStaffMark(doc, ctx, { staffId: 't1', date: '2026-10-12', value: 'P' });
  assert.equal(dayHours(doc, doc.staff[0], '2026-10-12'), 3);
  assert.deepEqual(doc.attTp['2026-10-12|t1'].p, [1, 3, 4]);
  // Marking it absent then present again keeps what was frozen first.
  cycleStaffMark(doc, ctx, { staffId: 't1', date: MONDAY });
  setStaffMark(doc, ctx, { staffId: 't1', date: MONDAY, value: 'P' });
  assert.deepEqual(doc.attTp[`${MONDAY}|t1`].p, [0, 1, 3]);
});

test('"Tout présent" keeps the marks already typed; "Effacer le jour" removes them all', () => {
  const doc = school();
  setStaffMark(doc, ctx, { staffId: 't2', date: MONDAY, value: 'A' });
  const r = allPresentStaff(doc, ctx, { date: MONDAY });
  assert.equal(r.ok, true);
  assert.deepEqual(['t1', 't2', 't3'].map((id) => staffMark(doc, MONDAY, id)), ['P', 'A', 'P']);
  clearStaffDay(doc, ctx, { date: MONDAY });
  assert.deepEqual(['t1', 't2', 't3'].map((id) => staffMark(doc, MONDAY, id)), ['', '', '']);
});

test('the hour exception dialog: unticked periods excepted, an empty day becomes present', () => {
  const doc = school();
  // Another teacher's lesson at the same period is not offered as this teacher's.
  doc.edt.slots.unshift({ classId: 'c1', jour: 1, periode: 1, subjectId: 'f1' });
  doc.edt.slots.push({ classId: 'c2', jour: 1, periode: 1, subjectId: 'm2' });
  doc.edt.slots = doc.edt.slots.filter((s) => !(s.classId === 'c1' && s.periode === 1 && s.subjectId === 'm1'));
  assert.deepEqual(exceptionRows(doc, 't1', MONDAY).map((r) => [r.period, r.subject, r.className]),
    [[0, 'Mathématiques', '7e A'], [1, 'Mathématiques', '7e B'], [3, 'Mathématiques', '7e A']]);
  assert.equal(saveHourExceptions(doc, ctx, { staffId: 't1', date: MONDAY, ticked: [0, 3] }).ok, true);
  assert.equal(staffMark(doc, MONDAY, 't1'), 'P');
  assert.equal(dayHours(doc, doc.staff[0], MONDAY), 2);
  saveHourExceptions(doc, ctx, { staffId: 't1', date: MONDAY, ticked: [0, 1, 3] });
  assert.equal(dayHours(doc, doc.staff[0], MONDAY), 3);
  assert.equal(saveHourExceptions(doc, ctx, { staffId: 't3', date: MONDAY, ticked: [] }).error, PRESENCE_TEXTS.noLesson);
});

test('bad marks change nothing', () => {
  const cases = [
    [{ staffId: 't1', date: '2026-10-04', value: 'P' }, ctx, PRESENCE_TEXTS.notSchoolDay],
    [{ staffId: 't1', date: '2026-02-30', value: 'P' }, ctx, PRESENCE_TEXTS.badDate],
    [{ staffId: 't1', date: MONDAY, value: 'Z' }, ctx, PRESENCE_TEXTS.badMark],
    [{ staffId: 'no', date: MONDAY, value: 'P' }, ctx, PRESENCE_TEXTS.missing],
    [{ staffId: 't1', date: MONDAY, value: 'P' }, { user: { role: 'E' } }, 'Action non autorisée pour votre profil (presence_ens).'],
  ];
  for (const [input, c, error] of cases) {
    const doc = school();
    assert.equal(setStaffMark(doc, c, input).error, error);
    assert.deepEqual(doc.attT, {});
  }
  assert.equal(allPresentStaff(school(), ctx, { date: '' }).error, PRESENCE_TEXTS.noDay);
});

test('a period removed from the timetable after the day was marked is still paid', async () => {
  const { remapPeriodReferences, periodMapping } = await import('./timetable_logic.js');
  const doc = school();
  setStaffMark(doc, ctx, { staffId: 't1', date: MONDAY, value: 'P' });
  const before = doc.edt.periodes;
  const after = before.filter((_, i) => i !== 0);
  remapPeriodReferences(doc, periodMapping(before, after));
  doc.edt.periodes = after;
  assert.deepEqual(doc.attTp[`${MONDAY}|t1`].p, [-1, 0, 2]);
  assert.equal(dayHours(doc, doc.staff[0], MONDAY), 3);
  assert.deepEqual(exceptionRows(doc, 't1', MONDAY).map((r) => r.period), [0, 2]);
});
