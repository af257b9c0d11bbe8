import { test } from 'node:test';
import assert from 'node:assert/strict';
import { calc, decide, correct, addClockEvent, validateReady, pointedH, clockLessons, clockDays, parseClockTime, CLOCK_TEXTS } from './time_clock_logic.js';
import { makeSchool } from './timetable_fixture.js';

const MONDAY = '2026-10-05';
const director = { login: 'dir', role: 'D' };
const ctx = (extra = {}) => ({ user: director, today: '2026-10-20', now: '2026-10-20T09:00:00.000Z', nowMin: 600, hooks: {}, ...extra });
const at = (date, hm) => {
  const [y, m, d] = date.split('-').map(Number);
  const [h, mi] = hm.split(':').map(Number);
  return new Date(y, m - 1, d, h, mi).getTime();
};

// T1: maths in 7e A at 07:45 and 08:45 (one lesson of two hours), maths in 7e B at 09:45, 10:45.
function school() {
  const doc = makeSchool();
  doc.school = { annee: '2026 - 2027' };
  doc.edt.periodes = ['07h45-08h45', '08h45-09h45', '09h45-10h45', '10h45-11h45', '11h45-12h45'];
  doc.edt.slots = [
    { classId: 'c1', jour: 1, periode: 0, subjectId: 'm1' }, { classId: 'c1', jour: 1, periode: 1, subjectId: 'm1' },
    { classId: 'c2', jour: 1, periode: 2, subjectId: 'm2' }, { classId: 'c1', jour: 1, periode: 3, subjectId: 'm1' },
  ];
  doc.pointage = { tol: 15, events: [], dec: {}, hist: [], ajust: [] };
  doc.attT = {};
  return doc;
}
let nextId = 1;
function clockIn(doc, date, typ, hm, flags = []) {
  doc.pointage.events.push({ id: nextId++, tid: 't1', typ, t: at(date, hm), jour: date, flags });
}

test('lessons: consecutive periods of one class and subject make one lesson', () => {
  assert.deepEqual(clockLessons(school(), 't1', MONDAY).map((l) => [l.classLib, l.start, l.end, l.hours]),
    [['7e A', 465, 585, 2], ['7e B', 585, 645, 1], ['7e A', 645, 705, 1]]);
});

test('tolerance 15 with a lesson at 07:45: the arrival decides, the departure cuts', () => {
  const cases = [
    ['07:58', '12:00', ['compte', 'compte', 'compte'], 4, 'pret'],
    ['08:00', '12:00', ['compte', 'compte', 'compte'], 4, 'pret'],
    ['08:05', '12:00', ['retard', 'compte', 'compte'], 2, 'a_examiner'],
    ['07:40', '10:30', ['compte', 'compte', 'non_commencee'], 3, 'pret'],
    ['07:40', '10:45', ['compte', 'compte', 'non_commencee'], 3, 'pret'],
  ];
  for (const [arrive, leave, statuses, proposed, state] of cases) {
    const doc = school();
    clockIn(doc, MONDAY, 'in', arrive);
    clockIn(doc, MONDAY, 'out', leave);
    const day = calc(doc, MONDAY, 't1', ctx());
    assert.deepEqual([day.lessons.map((l) => l.status), day.proposed, day.state], [statuses, proposed, state], `${arrive}-${leave}`);
  }
});

test('missing departure: a note today before closing, an anomaly afterwards or the next day', () => {
  const cases = [
    [{ today: MONDAY, nowMin: 600 }, '17:30', 'pret'],
    [{ today: MONDAY, nowMin: 1060 }, '17:30', 'a_examiner'],
    [{ today: MONDAY, nowMin: 1300 }, '', 'pret'],
    [{ today: '2026-10-06', nowMin: 400 }, '', 'a_examiner'],
  ];
  for (const [when, fermeture, state] of cases) {
    const doc = school();
    doc.pointage.fermeture = fermeture;
    clockIn(doc, MONDAY, 'in', '07:40');
    const day = calc(doc, MONDAY, 't1', ctx(when));
    assert.equal(day.state, state, JSON.stringify(when));
    assert.equal(day.proposed, null);
  }
});

test('blocking flags are anomalies, the others notes', () => {
  const doc = school();
  clockIn(doc, MONDAY, 'in', '07:40', ['hors_zone', 'sans_position']);
  clockIn(doc, MONDAY, 'out', '12:00');
  const day = calc(doc, MONDAY, 't1', ctx());
  assert.deepEqual(day.anomalies, ["hors de la zone de l'école"]);
  assert.ok(day.notes.includes('position non transmise'));
});

test('validation: retained late lessons, reasons, the grid filled but never overwritten', () => {
  const doc = school();
  clockIn(doc, MONDAY, 'in', '08:05');
  clockIn(doc, MONDAY, 'out', '12:00');
  assert.equal(decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: 'valide', retained: ['0'] }).error, CLOCK_TEXTS.reasonAnomaly);
  assert.equal(decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: 'valide', retained: ['0'], motif: 'Bouchon au carrefour' }).ok, true);
  assert.equal(calc(doc, MONDAY, 't1', ctx()).hours, 4);
  assert.equal(doc.attT[`${MONDAY}|t1`], 'R');
  assert.equal(pointedH(doc, 't1', 1), 4);
  assert.equal(decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: 'rejete', motif: 'pas venu du tout' }).error, CLOCK_TEXTS.hasDecision);
  assert.equal(decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: null, motif: 'non' }).error, CLOCK_TEXTS.reasonCancel);
  assert.equal(decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: null, motif: 'erreur de saisie' }).ok, true);
  assert.equal(pointedH(doc, 't1', 1), 0);
  assert.deepEqual(doc.pointage.hist.map((h) => h.a), ['validation', 'decision_annulee']);

  const other = '2026-10-12';
  doc.attT[`${other}|t1`] = 'A';
  clockIn(doc, other, 'in', '07:30');
  clockIn(doc, other, 'out', '12:00');
  assert.equal(decide(doc, ctx(), { date: other, staffId: 't1', state: 'valide' }).ok, true);
  assert.equal(doc.attT[`${other}|t1`], 'A');
});

test('a validated day keeps its hours when the timetable changes, and shows it is stale after new events', () => {
  const doc = school();
  clockIn(doc, MONDAY, 'in', '07:40');
  clockIn(doc, MONDAY, 'out', '12:00');
  decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: 'valide' });
  doc.edt.slots.pop();
  assert.equal(pointedH(doc, 't1', 1), 4);
  clockIn(doc, MONDAY, 'out', '12:30');
  assert.equal(calc(doc, MONDAY, 't1', ctx()).stale, true);
});

test('a locked pay month refuses decisions and corrections', () => {
  const doc = school();
  clockIn(doc, MONDAY, 'in', '07:40');
  clockIn(doc, MONDAY, 'out', '12:00');
  doc.paieVerrou = { 1: { on: true, snap: {} } };
  assert.equal(decide(doc, ctx(), { date: MONDAY, staffId: 't1', state: 'valide' }).error, CLOCK_TEXTS.lockedDecision);
  assert.equal(correct(doc, ctx(), { date: MONDAY, staffId: 't1', arrival: '07:30', motif: 'oubli du matin' }).error, CLOCK_TEXTS.lockedCorrection);
});

test('corrections: the departure alone keeps the clocked arrival; bad times are refused', () => {
  const doc = school();
  clockIn(doc, MONDAY, 'in', '07:40');
  const cases = [
    [{ departure: '25:00', motif: 'oubli du soir' }, CLOCK_TEXTS.badTime],
    [{ departure: '07h00', motif: 'oubli du soir' }, CLOCK_TEXTS.order],
    [{ departure: '12:00', motif: 'non' }, CLOCK_TEXTS.reasonCorrection],
  ];
  for (const [input, error] of cases) assert.equal(correct(doc, ctx(), { date: MONDAY, staffId: 't1', ...input }).error, error);
  assert.equal(correct(doc, ctx(), { date: MONDAY, staffId: 't1', departure: '12h00', motif: 'oubli du soir' }).ok, true);
  const day = calc(doc, MONDAY, 't1', ctx());
  assert.deepEqual([day.arrival, day.departure, day.proposed], [460, 720, 4]);
  assert.deepEqual(doc.pointage.dec[`${MONDAY}|t1`].corr.orig, { in: 460, out: null });
});

test('events typed by hand, then the ready days validated in one go; nothing is dropped', () => {
  const doc = school();
  doc.pointage.events = Array.from({ length: 6000 }, (_, i) => ({ id: i + 1, tid: 't2', typ: 'in', t: at('2026-09-01', '07:00'), jour: '2026-09-01' }));
  assert.equal(addClockEvent(doc, ctx(), { staffId: 't1', date: MONDAY, typ: 'in', time: '7:40' }).ok, true);
  assert.equal(addClockEvent(doc, ctx(), { staffId: 't1', date: MONDAY, typ: 'out', time: '12:00' }).ok, true);
  assert.equal(addClockEvent(doc, ctx(), { staffId: 't1', date: MONDAY, typ: 'out', time: '12' }).error, CLOCK_TEXTS.badTime);
  assert.equal(doc.pointage.events.length, 6002);
  assert.deepEqual(clockDays(doc, 1), [{ date: MONDAY, staffId: 't1' }]);
  assert.equal(validateReady(doc, ctx(), { month: 1 }).notice, '1 jour(s) validé(s).');
  assert.equal(pointedH(doc, 't1', 1), 4);
  const accountant = { login: 'compta', role: 'C' };
  assert.equal(addClockEvent(doc, ctx({ user: accountant }), { staffId: 't1', date: MONDAY, typ: 'in', time: '8:00' }).error,
    CLOCK_TEXTS.denied('pointage.valider'));
});

test('clock times read as typed', () => {
  for (const [text, min] of [['7:50', 470], ['07:50', 470], ['7h50', 470], ['', null]]) assert.equal(parseClockTime(text), min);
  for (const text of ['24:00', '7:60', '7', 'abc']) assert.ok(Number.isNaN(parseClockTime(text)), text);
});

test('settings: tolerance and closing time checked before anything changes', async () => {
  const { saveClockSettings, SETTINGS_TEXTS } = await import('./time_clock_logic.js');
  const doc = school();
  assert.equal(saveClockSettings(doc, ctx(), { tol: '-1', fermeture: '' }).error, SETTINGS_TEXTS.badTolerance);
  assert.equal(saveClockSettings(doc, ctx(), { tol: '10', fermeture: '25:00' }).error, SETTINGS_TEXTS.badClosing);
  assert.equal(doc.pointage.tol, 15);
  assert.equal(saveClockSettings(doc, ctx(), { tol: '10', fermeture: '17h30' }).ok, true);
  assert.deepEqual([doc.pointage.tol, doc.pointage.fermeture], [10, '17:30']);
});

test('scans to watch over the last 30 days: three doubtful scans, or two out of the zone, or two clocks', async () => {
  const { scansToWatch } = await import('./time_clock_logic.js');
  const doc = school();
  const ev = (tid, jour, flags) => doc.pointage.events.push({ id: nextId++, tid, typ: 'in', t: 0, jour, flags });
  ev('t1', '2026-10-01', ['doublon']);
  ev('t1', '2026-10-02', ['sans_position', 'doublon']);
  ev('t1', '2026-10-19', ['depart_repete']);
  ev('t2', '2026-10-10', ['hors_zone']);
  ev('t2', '2026-10-12', ['hors_zone']);
  ev('t2', '2026-09-15', ['hors_zone', 'horloge']);
  ev('t3', '2026-10-05', ['horloge']);
  const rows = scansToWatch(doc, '2026-10-20');
  assert.deepEqual(rows.map((r) => [r.staffId, r.count, r.watch, r.last]),
    [['t1', 2, false, '2026-10-02'], ['t2', 2, true, '2026-10-12'], ['t3', 1, false, '2026-10-05']]);
  assert.equal(rows[0].detail, 'Scan répété : 2, Position non transmise : 1');
});
