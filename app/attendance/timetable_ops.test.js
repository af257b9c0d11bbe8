import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  setCell, setRoom, setSubjectTeacher, generateTimetable, buildTimetable, savePeriods, setSaturday, copyPlan, copyTimetable,
  gridLabel, teacherChoices, conflictLines, EDT_TEXTS, EDT_RIGHT,
} from './timetable_ops.js';
import { periodList, PERIOD_TEXTS } from './timetable_logic.js';
import { makeSchool } from './timetable_fixture.js';
import { DEFAULT_PERIODES } from '../core/store/document.js';

const admin = { id: 'u1', role: 'A', login: 'admin' };
const secretary = { id: 'u2', role: 'S', login: 'sec' };
// Diarra teaches maths in both classes; the right is granted to him by exception.
const teacher = { id: 'u3', role: 'E', login: 'diarra', staffId: 't1' };
const keita = { id: 'u4', role: 'E', login: 'keita', staffId: 't2' };

function context(user = admin) {
  const seen = { notices: [], journal: [] };
  return {
    user,
    hooks: {
      notify: (text, kind) => seen.notices.push({ text, kind }),
      logOperation: (action, detail, extra) => seen.journal.push({ action, detail, extra }),
    },
    seen,
  };
}

function school() {
  const doc = makeSchool();
  doc.perms = { u3: { grant: [EDT_RIGHT] }, u4: { grant: [EDT_RIGHT] } };
  return doc;
}

const snapshot = (doc) => JSON.stringify(doc);

test('a cell takes a subject of its class, keeps the room of the lesson it replaces, and is journalled', () => {
  const doc = school();
  assert.ok(setCell(doc, context(), 'c1', 1, 0, 'm1').ok);
  assert.ok(setRoom(doc, context(), 'c1', 1, 0, '  Salle des sciences du bâtiment B  ').ok);
  const result = setCell(doc, context(), 'c1', 1, 0, 'f1');
  assert.ok(result.ok);
  assert.deepEqual(doc.edt.slots, [{ classId: 'c1', jour: 1, periode: 0, subjectId: 'f1', salle: 'Salle des sciences d' }]);
  assert.deepEqual(result.journal.map((j) => [j.action, j.detail]), [['Emploi du temps modifié', '7e A — Lundi 07h45-08h45 : Français']]);
  assert.ok(setCell(doc, context(), 'c1', 1, 0, '').ok);
  assert.deepEqual(doc.edt.slots, []);
});

test('a cell refuses a break, a closed day and a subject of another class, changing nothing', () => {
  const doc = school();
  const before = snapshot(doc);
  for (const [args, error] of [
    [['c1', 1, 2, 'm1'], EDT_TEXTS.notALesson],
    [['c1', 0, 0, 'm1'], EDT_TEXTS.dayClosed],
    [['c1', 1, 0, 'm2'], EDT_TEXTS.subjectMissing],
    [['zz', 1, 0, 'm1'], EDT_TEXTS.classMissing],
  ]) {
    const result = setCell(doc, context(), ...args);
    assert.equal(result.ok, false, args.join());
    assert.equal(result.error, error);
  }
  assert.equal(snapshot(doc), before);
});

test('the right is checked inside the operation and a teacher changes only the classes he teaches', () => {
  const doc = school();
  const ctx = context(secretary);
  assert.equal(setCell(doc, ctx, 'c1', 1, 0, 'm1').ok, false);
  assert.deepEqual(ctx.seen.journal.map((j) => [j.action, j.detail]), [['Accès refusé', EDT_RIGHT]]);
  assert.ok(setCell(doc, context(teacher), 'c2', 1, 0, 'm2').ok, 'Diarra teaches maths in 7e B');
  // Keita teaches only French in 7e A.
  const refused = setCell(doc, context(keita), 'c2', 1, 1, 'm2');
  assert.equal(refused.ok, false);
  assert.equal(refused.error, EDT_TEXTS.notYourClass('7e B'));
  assert.equal(refused.journal[0].action, 'Accès refusé');
  assert.equal(setSubjectTeacher(doc, context(keita), 'm2', 't2').ok, false);
  assert.equal(copyTimetable(doc, context(keita), 'c1', ['c2']).ok, false);
  assert.equal(generateTimetable(doc, context(teacher)).ok, false);
  assert.equal(savePeriods(doc, context(teacher), '08h-09h\n09h-10h').ok, false);
  assert.equal(doc.edt.slots.length, 1);
});

test('weekly hours 2.5 give 3 lessons and at most 2 a day; no teacher is placed twice at one time', () => {
  const doc = school();
  doc.edt.jours = [1, 2];
  doc.subjects.push({ id: 'x1', classId: 'c1', lib: 'Dessin', coef: 1 });
  const result = generateTimetable(doc, context());
  assert.ok(result.ok);
  const french = doc.edt.slots.filter((s) => s.subjectId === 'f1');
  assert.equal(french.length, 3);
  for (const day of [1, 2]) assert.ok(french.filter((s) => s.jour === day).length <= 2);
  assert.equal(doc.edt.slots.filter((s) => s.subjectId === 'x1').length, 1, 'coef as hours');
  const times = doc.edt.slots.filter((s) => s.subjectId.startsWith('m')).map((s) => `${s.jour}|${s.periode}`);
  assert.equal(new Set(times).size, times.length, 't1 never twice at once');
  assert.ok(doc.edt.slots.every((s) => !periodList(doc)[s.periode].isBreak));
  assert.equal(result.notice, EDT_TEXTS.generated);
  assert.equal(result.journal[0].action, 'Emploi du temps généré');
});

test('hours with no place left are counted and said as an error', () => {
  const doc = school();
  doc.edt.jours = [1];
  doc.edt.periodes = ['08h-09h', '09h-10h', '10h-11h'];
  doc.subjects = [{ id: 'a', classId: 'c1', lib: 'A', hSem: 2 }, { id: 'b', classId: 'c1', lib: 'B', hSem: 3 }];
  // B first (more hours): 2 on Monday, 1 left; A: 1 placed, 1 left. Then A first: 2 placed, 4 left; B: 1, 2 left.
  assert.equal(buildTimetable(doc), 2);
  doc.subjects[0].hSem = 6;
  const result = generateTimetable(doc, context());
  assert.equal(result.notice, EDT_TEXTS.unplaced(6));
  assert.equal(result.kind, 'error');
});

test('saving the periods refuses a bad list with its message and changes nothing', () => {
  const doc = school();
  doc.edt.slots.push({ classId: 'c1', jour: 1, periode: 7, subjectId: 'm1' });
  const before = snapshot(doc);
  for (const [text, error] of [
    ['07h45-08h45', PERIOD_TEXTS.tooFew],
    ['07h45-08h45\n25:00-26h00\n25h00-26h00', PERIOD_TEXTS.noTime(2, '25:00-26h00')],
    ['07h45-08h45\n25h00-26h00', PERIOD_TEXTS.badTime(2, '25h00-26h00')],
    ['07h45-08h45\n09h00-08h50', PERIOD_TEXTS.endBeforeStart(2, '09h00-08h50')],
    ['07h45-08h45\n08h00-09h00', PERIOD_TEXTS.overlap(2, '08h00-09h00', '07h45-08h45')],
  ]) assert.deepEqual(savePeriods(doc, context(), text), { ok: false, error, journal: [] }, text);
  assert.equal(snapshot(doc), before);
});

test('inserting a period before the third keeps every lesson and record at its hour; five lines drop the later lessons', () => {
  const doc = school();
  doc.edt.slots.push({ classId: 'c1', jour: 1, periode: 1, subjectId: 'm1' }, { classId: 'c1', jour: 1, periode: 3, subjectId: 'f1' },
    { classId: 'c2', jour: 3, periode: 7, subjectId: 'm2' });
  doc.attSeance = { '2026-12-21|c1|3': { subjectId: 'f1' } };
  doc.cahier = [{ id: 'e', per: 3, nb: 1 }];
  const hours = () => doc.edt.slots.map((s) => `${s.classId} ${s.jour} ${periodList(doc)[s.periode].label}`);
  const before = hours();
  const lines = ['07h30-08h30', '08h30-09h30', '09h30-09h45', '09h45-10h00|R', ...DEFAULT_PERIODES.slice(3)];
  const result = savePeriods(doc, context(), lines.join('\n'));
  assert.ok(result.ok, result.error);
  assert.deepEqual(doc.edt.periodes, lines);
  // The first two periods had their hours corrected in place: same lessons, new hours.
  assert.deepEqual(hours(), ['c1 1 08h30-09h30', 'c1 1 10h00-11h00', 'c2 3 13h15-14h15']);
  assert.deepEqual(hours().slice(1), before.slice(1));
  assert.deepEqual(Object.keys(doc.attSeance), ['2026-12-21|c1|4']);
  assert.equal(doc.cahier[0].per, 4);
  assert.equal(result.journal[0].action, 'Emploi du temps : horaires');

  const five = savePeriods(doc, context(), lines.slice(0, 5).join('\n'));
  assert.ok(five.ok);
  assert.equal(five.removed, 1, 'the lesson of 13h15 is gone with its period');
  assert.deepEqual(hours(), ['c1 1 08h30-09h30', 'c1 1 10h00-11h00']);
});

test('removing a period that roll calls point at is refused', () => {
  const doc = school();
  doc.attHx = { '2026-12-21|t1|7': 'A' };
  const before = snapshot(doc);
  const result = savePeriods(doc, context(), DEFAULT_PERIODES.slice(0, 7).join('\n'));
  assert.equal(result.ok, false);
  assert.match(result.error, /13h15-14h15.*1 présence/);
  assert.equal(snapshot(doc), before);
});

test('Saturday leaves the working days and comes back; its lessons stay', () => {
  const doc = school();
  doc.school = { nom: 'X' };
  doc.edt.slots.push({ classId: 'c1', jour: 6, periode: 0, subjectId: 'm1' });
  const off = setSaturday(doc, context(), false);
  assert.equal(off.journal[0].action, 'Emploi du temps : samedi non ouvrable');
  assert.deepEqual(doc.edt.jours, [1, 2, 3, 4, 5]);
  assert.equal(doc.school.samediOuvrable, false);
  assert.equal(doc.edt.slots.length, 1);
  setSaturday(doc, context(), true);
  setSaturday(doc, context(), true);
  assert.deepEqual(doc.edt.jours, [1, 2, 3, 4, 5, 6]);
});

test('copying a grid matches subjects by name, lists those without a namesake and replaces the targets', () => {
  const doc = school();
  doc.edt.slots.push({ classId: 'c1', jour: 1, periode: 0, subjectId: 'm1', salle: 'A1' },
    { classId: 'c1', jour: 1, periode: 1, subjectId: 'f1' }, { classId: 'c2', jour: 4, periode: 4, subjectId: 'm2' });
  const [plan] = copyPlan(doc, 'c1', ['c2']);
  assert.deepEqual([plan.slots.length, plan.replaced, plan.missing], [1, 1, ['Français']]);
  const result = copyTimetable(doc, context(), 'c1', ['c2']);
  assert.ok(result.ok);
  assert.deepEqual(doc.edt.slots.filter((s) => s.classId === 'c2'), [{ classId: 'c2', jour: 1, periode: 0, subjectId: 'm2' }]);
  // Diarra now has maths in both classes on Monday at 07h45.
  assert.equal(result.notice, EDT_TEXTS.copied(1, 1));
  assert.equal(result.journal[0].detail, '7e A → 7e B (1 créneaux)');
  assert.deepEqual(conflictLines(doc), ['Diarra — Lundi 07h45-08h45 : deux classes en même temps (7e A et 7e B)']);
  assert.equal(copyTimetable(doc, context(), 'c1', []).error, EDT_TEXTS.noTarget);
  assert.equal(copyTimetable(doc, context(), 'zz', ['c2']).error, EDT_TEXTS.classMissing);
  doc.edt.slots = [];
  assert.equal(copyTimetable(doc, context(), 'c1', ['c2']).error, EDT_TEXTS.emptySource);
});

test('grid labels fold the French sub-subjects from the seventh level', () => {
  for (const [lib, niveau, groupe, label] of [
    ['Dictée / Orthographe', 7, '', 'Français'], ['Étude de texte', 9, '', 'Français'], ['Rédaction', 5, '', 'Rédaction'],
    ['Philosophie', 12, 'Français', 'Français'], ['Mathématiques', 8, 'Mathématiques', 'Mathématiques'],
  ]) assert.equal(gridLabel({ lib, groupe }, { niveau }), label, lib);
});

test('the teacher list puts the free teachers of the discipline first and marks the busy ones', () => {
  const doc = school();
  doc.staff.push({ id: 't3', nom: 'Traoré', disciplines: ['Français'] });
  doc.subjects.push({ id: 'f2', classId: 'c2', lib: 'Français', groupe: 'Français', staffId: 't3' });
  doc.edt.slots.push({ classId: 'c2', jour: 1, periode: 0, subjectId: 'f2' });
  const choices = teacherChoices(doc, doc.subjects.find((s) => s.id === 'f1'), 1, 0);
  assert.equal(choices.first, '⚠ Choisir l\'enseignant…');
  assert.deepEqual(choices.groups.map((g) => [g.label, g.options.map((o) => o.text)]), [
    ['Enseignants de Français (libres)', ['Keita']],
    ['Déjà occupés à cette heure', ['Traoré — ⚠ occupé (7e B)']],
    ['Autres enseignants', ['Diarra']],
  ]);
  const set = setSubjectTeacher(doc, context(), 'f1', 't2');
  assert.deepEqual(set.journal[0].detail, 'Français (7e A) : Keita');
  assert.equal(teacherChoices(doc, doc.subjects.find((s) => s.id === 'f1'), 1, 0).first, '— enseignant —');
  assert.equal(setSubjectTeacher(doc, context(), 'f1', '').journal[0].detail, 'Français (7e A) : automatique');
  assert.equal(doc.subjects.find((s) => s.id === 'f1').staffId, undefined);
});
