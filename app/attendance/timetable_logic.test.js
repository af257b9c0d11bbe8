import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  periodList, periodTimes, workingDays, weekdayOf, isWorkingDay, slotAt, lessonsOfClass, teacherConflicts, conflictSlots,
  roomConflictSlots, teachingPeriods, weeklyHours, checkPeriodLines, periodMapping, remapPeriodReferences,
  periodRecordCounts, PERIOD_TEXTS,
} from './timetable_logic.js';
import { DEFAULT_PERIODES } from '../core/store/document.js';
import { makeSchool } from './timetable_fixture.js';

const slot = (classId, jour, periode, subjectId, salle) => ({ classId, jour, periode, subjectId, ...(salle === undefined ? {} : { salle }) });

test('the period list names the first break Récréation and later ones Pause and reads the times', () => {
  const periods = periodList(makeSchool());
  assert.equal(periods.length, 8);
  assert.deepEqual(periods[2], { index: 2, label: '09h45-10h00', isBreak: true, breakName: 'Récréation', start: 585, end: 600 });
  assert.equal(periods[5].breakName, 'Pause');
  assert.equal(periods[0].breakName, '');
  assert.deepEqual(periodTimes('08h-09h'), { start: 480, end: 540, valid: true });
  assert.equal(periodTimes('Étude'), null);
});

test('working days and weekdays of dates', () => {
  const doc = makeSchool();
  doc.edt.jours = [6, 1, 2, 2];
  assert.deepEqual(workingDays(doc), [1, 2, 6]);
  // 2026-12-19 is a Saturday, 2026-12-20 a Sunday.
  for (const [date, day, working] of [['2026-12-19', 6, true], ['2026-12-20', 0, false], ['2026-12-21', 1, true], ['x', -1, false]]) {
    assert.equal(weekdayOf(date), day, date);
    assert.equal(isWorkingDay(doc, date), working, date);
  }
});

test('the lessons of a class on a date carry subject, derived teacher, room and period, in period order', () => {
  const doc = makeSchool();
  doc.edt.slots.push(slot('c1', 1, 3, 'f1', ' A1 '), slot('c1', 1, 0, 'm1'), slot('c1', 1, 2, 'm1'),
    slot('c1', 1, 4, 'gone'), slot('c2', 1, 0, 'm2'), slot('c1', 2, 0, 'm1'));
  const lessons = lessonsOfClass(doc, 'c1', '2026-12-21');
  // The break (period 2) and the deleted subject are left out.
  assert.deepEqual(lessons.map((l) => [l.periode, l.subjectId, l.staffId, l.salle, l.label]),
    [[0, 'm1', 't1', '', '07h45-08h45'], [3, 'f1', 't2', 'A1', '10h00-11h00']]);
  assert.equal(lessons[1].start, 600);
  assert.deepEqual(lessonsOfClass(doc, 'c1', '2026-12-20'), []);
  doc.edt.jours = [2, 3];
  assert.deepEqual(lessonsOfClass(doc, 'c1', '2026-12-21'), [], 'Monday no longer worked');
  assert.equal(slotAt(doc, 'c2', 1, 0).subjectId, 'm2');
  assert.equal(slotAt(doc, 'c2', 1, 1), null);
});

test('a teacher in two classes at once is one conflict; three classes give two, each against the first', () => {
  const doc = makeSchool();
  doc.classes.push({ id: 'c3', lib: '7e C', niveau: 7 });
  doc.subjects.push({ id: 'm3', classId: 'c3', lib: 'Mathématiques', groupe: 'Mathématiques', staffId: 't1' });
  doc.edt.slots.push(slot('c1', 1, 0, 'm1'), slot('c2', 1, 0, 'm2'));
  let conflicts = teacherConflicts(doc);
  assert.equal(conflicts.length, 1);
  assert.equal(conflicts[0].teacher.id, 't1');
  assert.deepEqual(conflictSlots(doc), new Set(doc.edt.slots));
  doc.edt.slots.push(slot('c3', 1, 0, 'm3'), slot('c1', 1, 1, 'f1'));
  conflicts = teacherConflicts(doc);
  assert.deepEqual(conflicts.map((c) => [c.first.classId, c.second.classId]), [['c1', 'c2'], ['c1', 'c3']]);
  // A slot whose subject has no teacher takes part in no conflict.
  doc.staff = doc.staff.filter((s) => s.id !== 't2');
  doc.edt.slots.push(slot('c1', 1, 1, 'f1'));
  assert.equal(teacherConflicts(doc).length, 2);
});

test('rooms conflict trimmed and without regard to case, only at the same day and period', () => {
  const doc = makeSchool();
  doc.edt.slots.push(slot('c1', 1, 0, 'm1', 'a1'), slot('c2', 1, 0, 'm2', 'A1 '), slot('c2', 1, 1, 'm2', 'a1'),
    slot('c1', 2, 0, 'm1', ''), slot('c2', 2, 0, 'm2', ' '));
  assert.deepEqual(roomConflictSlots(doc), new Set(doc.edt.slots.slice(0, 2)));
});

test('teaching periods and weekly hours of a teacher', () => {
  const doc = makeSchool();
  doc.edt.slots.push(slot('c1', 1, 4, 'm1'), slot('c2', 1, 0, 'm2'), slot('c1', 1, 0, 'm1'), slot('c1', 1, 2, 'm1'),
    slot('c1', 2, 1, 'm1'), slot('c1', 1, 1, 'f1'));
  assert.deepEqual(teachingPeriods(doc, 't1', 1), [0, 4], 'distinct, ascending, no break');
  assert.deepEqual(teachingPeriods(doc, 't2', 2), []);
  assert.equal(weeklyHours(doc, 't1'), 5);
  assert.equal(weeklyHours(doc, 't2'), 1);
});

test('a period list is checked line by line with a French message', () => {
  const cases = [
    ['07h45-08h45', PERIOD_TEXTS.tooFew],
    ['\n  07h45-08h45  \n\n', PERIOD_TEXTS.tooFew],
    ['07h45-08h45\n25h00-26h00', PERIOD_TEXTS.badTime(2, '25h00-26h00')],
    ['07h45-08h45\n08h45-09h75', PERIOD_TEXTS.badTime(2, '08h45-09h75')],
    ['07h45-08h45\n10h00-09h00', PERIOD_TEXTS.endBeforeStart(2, '10h00-09h00')],
    ['07h45-08h45\n08h30-09h30', PERIOD_TEXTS.overlap(2, '08h30-09h30', '07h45-08h45')],
    ['07h45-08h45\nÉtude', PERIOD_TEXTS.noTime(2, 'Étude')],
  ];
  for (const [text, error] of cases) assert.deepEqual(checkPeriodLines(text), { ok: false, error }, text);
  assert.deepEqual(checkPeriodLines(' 08h-09h \n\n09h-10h|R\n10h-11h'), { ok: true, periodes: ['08h-09h', '09h-10h|R', '10h-11h'] });
});

test('the mapping of an edited period list keeps every unchanged period and pairs corrected hours in place', () => {
  const old = ['08h-09h', '09h-10h', '10h-11h', '11h-12h'];
  const cases = [
    [['08h-09h', '09h-10h', '10h-10h15|R', '10h15-11h', '11h-12h'], [0, 1, 3, 4]], // inserted, next one corrected
    [['07h-08h', '08h-09h', '09h-10h', '10h-11h', '11h-12h'], [1, 2, 3, 4]],
    [['08h-09h', '10h-11h', '11h-12h'], [0, -1, 1, 2]],
    [['08h-09h', '09h05-10h', '10h-11h', '11h-12h'], [0, 1, 2, 3]],
    [['08h-09h', '09h-10h'], [0, 1, -1, -1]],
  ];
  for (const [next, mapping] of cases) assert.deepEqual(periodMapping(old, next), mapping, next.join(' '));
});

test('inserting a period before the third keeps every lesson and every record at its hour', () => {
  const doc = makeSchool();
  doc.edt.slots.push(slot('c1', 1, 0, 'm1'), slot('c1', 1, 3, 'f1'), slot('c1', 1, 7, 'm1'), slot('c2', 2, 4, 'm2'));
  doc.attSeance = { '2026-12-21|c1|3': { subjectId: 'f1', marks: {} }, '2026-12-21|c1|0': { subjectId: 'm1' } };
  doc.attHx = { '2026-12-21|t1|7': 'A', 'odd-key': 'A' };
  doc.cahier = [{ id: 'e1', classId: 'c1', per: 3, nb: 2 }, { id: 'e2', per: '', nb: 1 }];
  const hourOf = (d, p) => periodList(d)[p].label;
  const before = doc.edt.slots.map((s) => `${s.classId}|${s.jour}|${hourOf(doc, s.periode)}`);
  const periodes = [...DEFAULT_PERIODES];
  periodes.splice(2, 0, '09h45-09h50|R');
  periodes[3] = '09h50-10h00|R';
  const mapping = periodMapping(doc.edt.periodes, periodes);
  doc.edt.periodes = periodes;
  assert.equal(remapPeriodReferences(doc, mapping), 0);
  assert.deepEqual(doc.edt.slots.map((s) => `${s.classId}|${s.jour}|${hourOf(doc, s.periode)}`), before);
  assert.deepEqual(Object.keys(doc.attSeance).sort(), ['2026-12-21|c1|0', '2026-12-21|c1|4']);
  assert.equal(doc.attSeance['2026-12-21|c1|4'].subjectId, 'f1');
  assert.deepEqual(doc.attHx, { '2026-12-21|t1|8': 'A', 'odd-key': 'A' });
  assert.deepEqual(doc.cahier.map((e) => [e.per, e.nb]), [[4, 2], ['', 1]]);
});

test('removing a period deletes its slots, frees its log entries of an hour and is counted before', () => {
  const doc = makeSchool();
  doc.edt.slots.push(slot('c1', 1, 0, 'm1'), slot('c1', 1, 1, 'm1'), slot('c1', 1, 3, 'f1'));
  doc.attHx = { '2026-12-21|t1|1': 'A', '2026-12-22|t1|1': 'A', '2026-12-21|t1|3': 'A' };
  doc.cahier = [{ per: 1, nb: 1 }, { per: 0, nb: 2 }];
  assert.deepEqual(periodRecordCounts(doc), new Map([[1, 2], [3, 1]]));
  const mapping = [0, -1, 1, 2, 3, 4, 5, 6];
  assert.equal(remapPeriodReferences(doc, mapping), 1);
  assert.deepEqual(doc.edt.slots.map((s) => s.periode), [0, 2]);
  assert.deepEqual(doc.attHx, { '2026-12-21|t1|2': 'A' });
  assert.deepEqual(doc.cahier.map((e) => [e.per, e.nb]), [['', 1], [0, 1]]);
});
