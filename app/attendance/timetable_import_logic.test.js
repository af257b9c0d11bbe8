import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  norm, dayOf, isBreakLabel, startMinutes, tableOf, pdfTable, chooseTable, recogniseSubject, buildSlots, importQuestion,
} from './timetable_import_logic.js';
import { makeSchool } from './timetable_fixture.js';

const item = (x, y, s, size = 10, w = 0) => ({ x, y, s, size, w });

test('texts are normalised, and days, breaks and times read from them', () => {
  const cases = [
    [norm('  Éducation  civique & Morale '), 'education civique morale'],
    [dayOf('MERCREDI 12'), 3], [dayOf('Dimanche'), 0], [dayOf('lun.'), 0],
    [isBreakLabel('Récréation'), true], [isBreakLabel('Pause-déjeuner'), true], [isBreakLabel('Repassage'), false],
    [startMinutes('10h15 - 11h15'), 615], [startMinutes('de 8 h à 9 h'), 480], [startMinutes('7:45'), 465], [startMinutes('Matin'), null],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('a Word grid with the days as rows is read through its transposition, breaks spanning the days kept as breaks', () => {
  const grid = [
    ['', '07h45-08h45', '08h45-09h45', 'Récréation', '10h00-11h00'],
    ['Lundi', 'Maths', 'Français', 'Récréation', 'Anglais'],
    ['Mardi', 'Français', '', 'Récréation', 'Maths'],
  ];
  const rows = tableOf(grid);
  assert.deepEqual(rows.map((r) => [r.label, r.pause, r.cells]), [
    ['07h45-08h45', false, { 1: 'Maths', 2: 'Français' }],
    ['08h45-09h45', false, { 1: 'Français' }],
    ['Récréation', true, { 1: 'Récréation', 2: 'Récréation' }],
    ['10h00-11h00', false, { 1: 'Anglais', 2: 'Maths' }],
  ]);
  assert.deepEqual(tableOf([['Nom', 'Prénom'], ['a', 'b']]), []);
});

test('a PDF page: repeated day headers keep one column, a label split over two lines gives one row, cells join their lines', () => {
  const items = [
    item(50, 800, 'Emploi du temps 6e A', 14),
    item(150, 760, 'Lundi'), item(185, 760, 'Lundi'), item(250, 760, 'Mardi'), item(350, 760, 'Mercredi'),
    item(40, 730, '07h45 -'), item(40, 719, '08h45'),
    item(150, 730, 'Physique-'), item(150, 719, 'Chimie'), item(250, 730, 'Maths'),
    item(40, 690, '08h45 - 09h45'), item(250, 690, 'Français'), item(350, 690, 'EPS'),
    item(40, 660, 'Pause'), item(150, 660, 'Pause'), item(250, 660, 'Pause'),
  ];
  const found = pdfTable(items);
  assert.deepEqual(found.rows.map((r) => [r.label, r.pause, r.cells]), [
    ['07h45 - 08h45', false, { 1: 'Physique-\nChimie', 2: 'Maths' }],
    ['08h45 - 09h45', false, { 2: 'Français', 3: 'EPS' }],
    ['Pause', true, { 1: 'Pause', 2: 'Pause' }],
  ]);
  assert.match(found.heading, /emploi du temps 6e a/);
  assert.equal(pdfTable([item(10, 10, 'Lundi'), item(10, 40, 'Rien')]), null);
});

test('texts of neighbouring cells that the reader joined into one item go back to their columns', () => {
  // "07h45 - 08h45 Maths Français" as one item 250 wide: the words are placed by their characters.
  const joined = '07h45 - 08h45 Maths Français';
  const items = [item(170, 760, 'Lundi'), item(270, 760, 'Mardi'), item(40, 730, joined, 10, joined.length * 9.6)];
  assert.deepEqual(pdfTable(items).rows.map((r) => [r.label, r.cells]), [['07h45 - 08h45', { 1: 'Maths', 2: 'Français' }]]);
});

test('the table named after the class is chosen, else the first one with rows', () => {
  const rows = [{ label: 'x', pause: false, cells: { 1: 'a' } }];
  const candidates = [{ rows: [], context: '6e b' }, { rows, context: 'classe de 6e b' }, { rows: [...rows], context: 'classe de 6e a' }];
  assert.deepEqual(chooseTable(candidates, { lib: '6e A' }), { table: candidates[2].rows, count: 2, byName: true });
  assert.deepEqual(chooseTable(candidates, { lib: '5e' }), { table: rows, count: 2, byName: false });
  assert.match(chooseTable([null, { rows: [], context: '' }], { lib: '6e A' }).error, /aucun tableau/);
});

test('subjects are recognised by name, abbreviation, beginning, inclusion or discipline, else not at all', () => {
  const subjects = [
    { id: 'm', lib: 'Mathématiques' }, { id: 'p', lib: 'Physique-Chimie' }, { id: 'h', lib: 'Histoire-Géographie' },
    { id: 's', lib: 'Sciences de la vie et de la Terre', groupe: 'Biologie' }, { id: 'e', lib: 'Anglais' },
  ];
  const cases = [['maths', 'm'], ['MATHS', 'm'], ['Math\nM. Diarra', 'm'], ['PC', 'p'], ['Physique-\nChimie', 'p'],
    ['HG', 'h'], ['SVT', 's'], ['Angl', 'e'], ['Cours d\'Anglais', 'e'], ['Musique', null], ['', null]];
  for (const [text, id] of cases) assert.equal(recogniseSubject(text, subjects)?.id ?? null, id, text);
});

test('rows go to the periods starting at their time, or in order when a time matches none', () => {
  const doc = makeSchool();
  const row = (label, cells) => ({ label, pause: false, cells });
  const byTime = buildSlots(doc, [row('10h00-11h00', { 1: 'maths' }), row('07h45', { 2: 'Français' })], 'c1');
  assert.deepEqual(byTime.slots.map((s) => [s.jour, s.periode, s.subjectId]), [[1, 3, 'm1'], [2, 0, 'f1']]);
  const inOrder = buildSlots(doc, [row('8h', { 1: 'Maths' }), row('9h', { 1: 'Maths' }), row('10h15', { 1: 'Maths' })], 'c1');
  assert.deepEqual(inOrder.slots.map((s) => s.periode), [0, 1, 3]);
});

test('an unknown subject is listed, a Saturday column is ignored when Saturday is not worked, extra rows are counted', () => {
  const doc = makeSchool();
  doc.edt.jours = [1, 2, 3, 4, 5];
  doc.edt.periodes = ['07h45-08h45', '08h45-09h45'];
  const table = [
    { label: 'a', pause: false, cells: { 1: 'Maths', 6: 'Maths' } },
    { label: 'b', pause: false, cells: { 1: 'Chant   choral' } },
    { label: 'c', pause: false, cells: { 1: 'Maths' } },
  ];
  const result = buildSlots(doc, table, 'c1');
  assert.deepEqual(result.slots, [{ classId: 'c1', jour: 1, periode: 0, subjectId: 'm1' }]);
  assert.deepEqual(result.unrecognised, ['Chant choral']);
  assert.equal(result.withoutPeriod, 1);
  assert.equal(importQuestion(result, { count: 2, byName: false }, '7e A'),
    '1 cours reconnus pour 7e A (le fichier contient 2 tableaux : le premier a été pris). Non reconnus (1) : Chant choral' +
    '. 1 ligne(s) du fichier sans horaire correspondant dans la grille. Remplacer l\'emploi du temps de 7e A ?');
});
