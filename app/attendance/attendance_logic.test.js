import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  monthDays, monthTotals, dayStatusOf, attendanceCounts, setDayMark, cycleDayMark, clearDay, markLesson,
  justifyLesson, allPresentLesson, lessonRecap, rollCallsDue, termRange, nextMark, markOfKey, periodMonthIndex, schoolRates, ATT_TEXTS, dayStatusIndex,
} from './attendance_logic.js';
import { takeAddedKeys } from '../core/store/added_keys.js';

const users = {
  admin: { id: 'u1', login: 'admin', role: 'A' },
  sec: { id: 'u2', login: 'sec', role: 'S' },
  prof: { id: 'u3', login: 'prof', role: 'E', staffId: 't1' },
  other: { id: 'u4', login: 'autre', role: 'E', staffId: 't2' },
  compta: { id: 'u5', login: 'compta', role: 'C' },
};

function school() {
  return {
    school: { annee: '2026 - 2027', trimestres: 3 },
    edt: { jours: [1, 2, 3, 4, 5, 6], periodes: [], slots: [] },
    classes: [{ id: 'c1', lib: '6e A', niveau: 7 }, { id: 'c2', lib: '5e A', niveau: 8 }],
    subjects: [{ id: 'm1', classId: 'c1', lib: 'Maths', staffId: 't1' }, { id: 'm2', classId: 'c1', lib: 'Anglais', staffId: 't2' },
      { id: 'm3', classId: 'c2', lib: 'Maths', staffId: 't2' }],
    staff: [{ id: 't1', nom: 'Kaboré' }, { id: 't2', nom: 'Ouédraogo' }],
    students: [{ id: 's1', nom: 'Sawadogo', prenoms: 'Awa', classId: 'c1' }, { id: 's2', nom: 'Zongo', prenoms: 'Ali', classId: 'c1' },
      { id: 's3', nom: 'Traoré', prenoms: 'Issa', classId: 'c2' }],
    users: Object.values(users),
    attS: {},
    attSeance: {},
  };
}

const ctx = (user) => ({ user, hooks: {}, now: '2026-11-03T08:00:00.000Z' });

test('26 school days with 2 absences, 1 lateness and 1 justified absence: 23 present, "88 %"', () => {
  const doc = school();
  // April 2027 (school month 7): 30 days, four Sundays.
  const days = monthDays(doc, 7);
  assert.equal(days.length, 30);
  const open = days.filter((d) => d.school).map((d) => d.iso);
  assert.equal(open.length, 26);
  for (const [i, v] of [[0, 'A'], [1, 'A'], [2, 'R'], [3, 'J']]) {
    assert.ok(setDayMark(doc, ctx(users.sec), { classId: 'c1', date: open[i], studentId: 's1', value: v }).ok);
  }
  const t = monthTotals(doc, 's1', days);
  assert.deepEqual({ present: t.present, A: t.A, R: t.R, J: t.J, rate: t.rate }, { present: 23, A: 2, R: 1, J: 1, rate: '88 %' });
  assert.equal(monthTotals(doc, 's2', days).rate, '100 %');
  assert.equal(monthTotals({ ...doc, edt: { jours: [] } }, 's1', monthDays({ ...doc, edt: { jours: [] } }, 7)).rate, '');
});

test('a click cycles empty → X → R → J → empty, and keys name the marks', () => {
  assert.deepEqual(['', 'A', 'R', 'J'].map(nextMark), ['A', 'R', 'J', '']);
  assert.deepEqual(['x', 'A', 'r', 'J', 'Delete', 'p', 'q'].map(markOfKey), ['A', 'A', 'R', 'J', '', '', null]);
  const doc = school();
  const seen = [];
  for (let i = 0; i < 4; i += 1) {
    assert.ok(cycleDayMark(doc, ctx(users.admin), { classId: 'c1', date: '2026-11-03', studentId: 's1' }).ok);
    seen.push(doc.attS['2026-11-03|s1'] ?? '');
  }
  assert.deepEqual(seen, ['A', 'R', 'J', '']);
  assert.ok(!('2026-11-03|s1' in doc.attS), 'present leaves no entry');
});

test('day marks are announced to the save', () => {
  const doc = school();
  takeAddedKeys(doc.attS);
  setDayMark(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-03', studentId: 's2', value: 'R' });
  assert.deepEqual([...takeAddedKeys(doc.attS)], ['2026-11-03|s2']);
});

test('refused day marks change nothing and say why in French', () => {
  const cases = [
    [users.sec, { classId: 'c1', date: '2026-11-01', studentId: 's1', value: 'A' }, ATT_TEXTS.notSchoolDay], // a Sunday
    [users.sec, { classId: 'c1', date: '2026-02-30', studentId: 's1', value: 'A' }, ATT_TEXTS.badDate],
    [users.sec, { classId: 'c1', date: '2026-11-03', studentId: 's1', value: 'Z' }, ATT_TEXTS.badMark],
    [users.sec, { classId: 'c1', date: '2026-11-03', studentId: 's3', value: 'A' }, ATT_TEXTS.notInClass],
    [users.other, { classId: 'c2', date: '2026-11-03', studentId: 's3', value: 'A' }, null],
    [users.prof, { classId: 'c2', date: '2026-11-03', studentId: 's3', value: 'A' }, ATT_TEXTS.notYourClass],
    [users.compta, { classId: 'c1', date: '2026-11-03', studentId: 's1', value: 'A' }, ''],
  ];
  for (const [user, args, error] of cases) {
    const doc = school();
    const notes = [];
    const r = setDayMark(doc, { user, hooks: { notify: (m) => notes.push(m) }, now: '' }, args);
    if (error === null) {
      assert.ok(r.ok, `${user.login} marks his own class`);
      continue;
    }
    assert.equal(r.ok, false, JSON.stringify(args));
    assert.equal(r.error, error);
    if (error === '') assert.match(notes[0], /Action non autorisée/);
    assert.deepEqual(doc.attS, {});
  }
});

test('clearing a day removes the class marks of that day only', () => {
  const doc = school();
  doc.attS = { '2026-11-03|s1': 'A', '2026-11-03|s2': 'R', '2026-11-04|s1': 'A', '2026-11-03|s3': 'A' };
  assert.equal(clearDay(doc, ctx(users.sec), { classId: 'c1', date: '' }).error, ATT_TEXTS.noDay);
  assert.equal(clearDay(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-08' }).error, ATT_TEXTS.notSchoolDay);
  const r = clearDay(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-03' });
  assert.ok(r.ok);
  assert.deepEqual(doc.attS, { '2026-11-04|s1': 'A', '2026-11-03|s3': 'A' });
});

// Two lessons of 10 November for s1, marked MARKS with the justification states JUST.
function lessons(marks, just) {
  const doc = school();
  marks.forEach((mark, i) => {
    doc.attSeance[`2026-11-10|c1|${i}`] = {
      subjectId: 'm1', staffId: 't1', by: 'prof', t: '', marks: { s1: mark },
      just: just[i] ? { s1: { statut: just[i], motif: '', by: 'sec', date: '2026-11-10' } } : {},
    };
  });
  return doc;
}

test('the merge of lesson marks into a day', () => {
  const cases = [
    [['A', 'A'], ['Justifiée', ''], 'A'],
    [['A', 'A'], ['Justifiée', 'Justifiée'], 'J'],
    [['R', 'A'], ['', 'Justifiée'], 'R'],
    [['A', 'P'], ['En attente', ''], 'A'],
    [['P', 'P'], ['', ''], undefined],
  ];
  for (const [marks, just, status] of cases) {
    assert.equal(dayStatusOf(lessons(marks, just), 's1').get('2026-11-10'), status, JSON.stringify([marks, just]));
  }
  const copied = lessons(['A', 'A'], ['', '']);
  for (const rec of Object.values(copied.attSeance)) rec.traite = '2026-11-10T18:00:00Z';
  assert.equal(dayStatusOf(copied, 's1').size, 0, 'a roll call copied into the grid no longer counts');
});

test('a day marked "J" in the grid hides that day\'s lesson marks', () => {
  const doc = lessons(['A', 'R'], ['', '']);
  doc.attS['2026-11-10|s1'] = 'J';
  assert.deepEqual([...dayStatusOf(doc, 's1')], [['2026-11-10', 'J']]);
  assert.deepEqual(attendanceCounts(doc, 's1', 1), { A: 0, R: 0, J: 1 });
});

test('report periods: September only in the first term, July and August with June', () => {
  const doc = school();
  doc.attS = { '2026-09-15|s1': 'A', '2026-10-05|s1': 'A', '2027-01-12|s1': 'R', '2027-06-10|s1': 'A', '2027-07-02|s1': 'A', 'hier|s1': 'R' };
  const cases = [
    [undefined, { A: 4, R: 2, J: 0 }], ['A', { A: 4, R: 2, J: 0 }],
    [1, { A: 2, R: 1, J: 0 }], [2, { A: 0, R: 2, J: 0 }], [3, { A: 2, R: 1, J: 0 }],
    ['M0', { A: 1, R: 1, J: 0 }], ['M8', { A: 2, R: 1, J: 0 }], ['M3', { A: 0, R: 2, J: 0 }],
  ];
  for (const [period, counts] of cases) assert.deepEqual(attendanceCounts(doc, 's1', period), counts, String(period));
  const semesters = { ...doc, school: { ...doc.school, trimestres: 2 } };
  assert.deepEqual(attendanceCounts(semesters, 's1', 1), { A: 2, R: 2, J: 0 });
  assert.deepEqual(attendanceCounts(semesters, 's1', 2), { A: 2, R: 1, J: 0 });
  // A lesson absence of 15 September counts the same way as a grid mark.
  const lesson = school();
  lesson.attSeance['2026-09-15|c1|0'] = { subjectId: 'm1', marks: { s1: 'A' }, just: {} };
  assert.deepEqual([1, 3, 'M8'].map((p) => attendanceCounts(lesson, 's1', p).A), [1, 0, 0]);
  assert.equal(periodMonthIndex('2026-13-01'), null);
});

test('lesson roll call: the same button twice removes the mark and its justification', () => {
  const doc = school();
  const at = { classId: 'c1', date: '2026-11-10', period: 0, subjectId: 'm1', studentId: 's1' };
  assert.ok(markLesson(doc, ctx(users.prof), { ...at, mark: 'A' }).ok);
  const rec = doc.attSeance['2026-11-10|c1|0'];
  assert.deepEqual({ subjectId: rec.subjectId, staffId: rec.staffId, by: rec.by, marks: rec.marks }, { subjectId: 'm1', staffId: 't1', by: 'prof', marks: { s1: 'A' } });
  assert.ok(justifyLesson(doc, ctx(users.sec), { ...at, statut: 'Justifiée', motif: 'maladie' }).ok);
  assert.equal(rec.just.s1.motif, 'maladie');
  assert.ok(markLesson(doc, ctx(users.prof), { ...at, mark: 'A' }).ok);
  assert.deepEqual([rec.marks, rec.just], [{}, {}]);
});

test('lesson roll call refusals', () => {
  const doc = school();
  const at = { classId: 'c1', date: '2026-11-10', period: 0, studentId: 's1', mark: 'A' };
  assert.equal(markLesson(doc, ctx(users.prof), { ...at, subjectId: 'm2' }).error, ATT_TEXTS.subject, 'not his subject');
  assert.equal(markLesson(doc, ctx(users.prof), { ...at, subjectId: 'm1', mark: 'Z' }).error, ATT_TEXTS.badLessonMark);
  assert.equal(markLesson(doc, ctx(users.prof), { ...at, subjectId: 'm1' }, () => false).error, ATT_TEXTS.badPeriod);
  assert.equal(allPresentLesson(doc, ctx(users.sec), { ...at, subjectId: 'm1' }).ok, true, 'the secretariat holds eleves.edit');
  assert.equal(justifyLesson(doc, ctx(users.prof), { ...at, statut: 'Justifiée' }).ok, false, 'a teacher does not justify');
  assert.equal(justifyLesson(doc, ctx(users.sec), { ...at, statut: 'Justifiée' }).error, ATT_TEXTS.noMarkToJustify, 'everyone was marked present');
  assert.deepEqual(Object.keys(doc.attSeance), ['2026-11-10|c1|0']);
});

test('month recap of the roll calls and the school rates of a term', () => {
  const doc = lessons(['A', 'R'], ['Justifiée', '']);
  const recap = lessonRecap(doc, 'c1', '2026-11');
  assert.deepEqual(recap.map((r) => [r.student.id, r.A, r.R, r.J]), [['s1', 1, 1, 1], ['s2', 0, 0, 0]]);
  doc.attS['2026-11-03|s2'] = 'J';
  doc.attS['2026-11-20|s2'] = 'A';
  // 2 to 14 November: twelve school days, two students in 6e A; the 20th is outside.
  const { schoolDays, rows } = schoolRates(doc, '2026-11-02', '2026-11-14', dayStatusIndex(doc));
  assert.equal(schoolDays, 12);
  const c1 = rows.find((r) => r.classId === 'c1');
  assert.deepEqual([c1.A, c1.R, c1.J, c1.rate], [0, 1, 1, '96 %']);
});

test('roll calls due: started lessons of today without a roll call', () => {
  const doc = school();
  doc.edt.periodes = ['07h45-08h45', '09h45-10h00|R', '10h00-11h00', 'Étude'];
  // Tuesday 10 November 2026 (weekday 2).
  doc.edt.slots = [0, 1, 2, 3].map((periode) => ({ classId: 'c1', jour: 2, periode, subjectId: 'm1' }))
    .concat([{ classId: 'c2', jour: 3, periode: 0, subjectId: 'm3' }, { classId: 'gone', jour: 2, periode: 0, subjectId: 'm1' }]);
  const at = (h, m) => h * 60 + m;
  assert.equal(rollCallsDue(doc, '2026-11-10', at(9, 59)), 2, 'the first lesson and the one without a time');
  assert.equal(rollCallsDue(doc, '2026-11-10', at(10, 0)), 3, '10h00-11h00 is due from 10:00');
  doc.attSeance['2026-11-10|c1|0'] = { subjectId: 'm1', marks: {}, just: {} };
  assert.equal(rollCallsDue(doc, '2026-11-10', at(10, 0)), 2);
});

test('term ranges follow the report periods', () => {
  const doc = school();
  assert.deepEqual([1, 2, 3].map((n) => termRange(doc, n)), [
    { from: '2026-09-01', to: '2026-12-31' }, { from: '2027-01-01', to: '2027-03-31' }, { from: '2027-04-01', to: '2027-08-31' }]);
  doc.school.trimestres = 2;
  assert.deepEqual(termRange(doc, 2), { from: '2027-02-01', to: '2027-08-31' });
});
