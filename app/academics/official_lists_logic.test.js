import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  countsLine, countsFor, rowGeometry, isPaged, pagedSlices, rollCallPages, subjectLabels, markSheets, classListRows,
  rollCallNameSize, examSettings, saveExamSettings,
} from './official_lists_logic.js';

const pupils = (classId, n, extra = () => ({})) => Array.from({ length: n }, (_, i) => ({
  id: `${classId}${i}`, classId, nom: `N${String(i).padStart(2, '0')}`, prenoms: 'P', sexe: i % 2 ? 'M' : 'F', statut: i ? 'Ancien' : 'Nouveau', ...extra(i),
}));

test('the counts line, with the unknown sex only when there is one', () => {
  assert.equal(countsLine(pupils('a', 3)), 'Effectif : 3   •   Garçons : 1   •   Filles : 2   •   Nouveaux : 1   •   Anciens : 2');
  assert.equal(countsLine(pupils('a', 2, (i) => (i ? { sexe: '' } : {}))),
    'Effectif : 2   •   Garçons : 0   •   Filles : 1   •   Sexe non renseigné : 1   •   Nouveaux : 1   •   Anciens : 1');
});

test('the counts of a list come from the class given by id, never from a label found in the title', () => {
  const doc = {
    classes: [{ id: 'x', lib: 'A' }, { id: 'y', lib: 'AB' }],
    students: [...pupils('x', 2), ...pupils('y', 5), { id: 'gone', classId: 'x', sorti: true }],
  };
  assert.match(countsFor(doc, { classId: 'y' }), /^Effectif : 5 /);
  assert.match(countsFor(doc, { classId: 'x' }), /^Effectif : 2 /);
  assert.match(countsFor(doc, { school: true }), /^École — Effectif : 7 /);
  assert.equal(countsFor(doc, {}), '');
});

test('row height and type size by number of rows', () => {
  const near = (a, b) => Math.abs(a - b) < 0.01;
  for (const [rows, landscape, h, font] of [
    [12, false, 7.5, 10.5], [40, false, 4.63, 8], [30, false, 6.13, 9], [200, false, 4.4, 8], [20, true, 5.71, 9], [0, false, 7.5, 10.5],
  ]) {
    const g = rowGeometry(rows, landscape);
    assert.ok(near(g.h, h) && g.font === font, `${rows} rows: ${g.h} mm at ${g.font} pt`);
  }
});

test('mark and signature sheets beyond 34 rows in portrait are paged; the foot goes on the last page', () => {
  assert.equal(isPaged('emarg', 35, false), true);
  assert.equal(isPaged('emarg', 34, false), false);
  assert.equal(isPaged('liste', 45, false), false);
  assert.equal(isPaged('fnotes', 45, true), false);
  const slices = pagedSlices(45, 60, 12, 15);
  assert.deepEqual(slices.flatMap(([a, b]) => [a, b]).filter((_, i, all) => i === 0 || i === all.length - 1), [0, 45]);
  assert.ok(slices.length >= 2);
  for (let i = 1; i < slices.length; i += 1) assert.equal(slices[i][0], slices[i - 1][1], 'pages follow each other');
});

test('a roll call of 41 students is three pages of 20, 20 and 1', () => {
  const doc = { students: pupils('c', 41) };
  const pages = rollCallPages(doc, 'c');
  assert.deepEqual(pages.map((p) => [p.rows.length, p.page, p.pages]), [[20, 1, 3], [20, 2, 3], [1, 3, 3]]);
  assert.deepEqual(pages[2].rows[0], ['41', 'P N40']);
  assert.deepEqual(rollCallPages({ students: [] }, 'c').map((p) => p.rows.length), [0]);
  assert.deepEqual([26, 27, 72, 73].map((n) => rollCallNameSize('x'.repeat(n))), [11, 8, 8, 6.5]);
});

test('blank mark sheets: ticked labels of classes with students, the composition scale, the teacher', () => {
  const doc = {
    school: { formule: 'v55' },
    staff: [{ id: 't1', civ: 'M.', nom: 'Keita' }],
    classes: [{ id: 'a', lib: '7e A', niveau: 7 }, { id: 'b', lib: '8e B', niveau: 8 }, { id: 'e', lib: '9e', niveau: 9 }],
    subjects: [
      { id: 's1', classId: 'a', lib: 'Maths', coef: 4, staffId: 't1' }, { id: 's2', classId: 'a', lib: 'Français', coef: 3 },
      { id: 's3', classId: 'b', lib: 'Maths', coef: 3 }, { id: 's4', classId: 'e', lib: 'Dessin', coef: 1 },
    ],
    students: [...pupils('a', 2), ...pupils('b', 1)],
  };
  assert.deepEqual(subjectLabels(doc, doc.classes), ['Français', 'Maths', 'Dessin'], 'in subject order, each label once');
  const sheets = markSheets(doc, doc.classes, new Set(['Maths', 'Dessin']));
  assert.deepEqual(sheets.map((s) => s.title), ['FICHE DE NOTES — MATHS — 7e A', 'FICHE DE NOTES — MATHS — 8e B']);
  assert.equal(sheets[0].subtitle, 'Coef 4 — Professeur : M. Keita — Composition sur 40');
  assert.deepEqual(sheets[0].heads, ['N°', 'Prénoms et nom', 'Classe /20', 'Compo. /40', 'Observations']);
  assert.deepEqual(sheets[0].rows[1], ['2', 'P N01', '', '', '']);
  assert.deepEqual(markSheets(doc, doc.classes, new Set()), []);
  assert.deepEqual(classListRows(doc, 'b')[0], ['1', 'P N00', '', 'F', '', '', '']);
});

test('composition sheet settings: read with defaults, stored only when they change, under a right', () => {
  assert.deepEqual(examSettings({}), { count: 10, named: false, examen: '', session: '', centre: '', matiere: '' });
  assert.equal(examSettings({ examSheet: { count: 500 } }).count, 10);
  const doc = { school: {} };
  const ctx = (role) => ({ user: { id: 'u', role }, hooks: {} });
  const values = { count: '3', named: false, examen: 'DEF blanc', session: 'Juin 2027', centre: '', matiere: 'Maths' };
  assert.deepEqual(saveExamSettings(doc, ctx('E'), values), { ok: false, error: '' });
  assert.equal(doc.school.examSheet, undefined);
  const saved = saveExamSettings(doc, ctx('S'), values);
  assert.equal(saved.changed, true);
  assert.deepEqual(doc.school.examSheet, { count: 3, named: false, examen: 'DEF blanc', session: 'Juin 2027', centre: '', matiere: 'Maths' });
  assert.equal(saveExamSettings(doc, ctx('E'), values).changed, false, 'the same settings need no right and store nothing');
});
