import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  gradeSheetFile, readGradeSheet, gradePreview, saveGradeImport, previewSummary, errorLines, fileProblem,
  readWorkbookSheets, workbookSheetName, gradeColumns, replacementLines, classCsvRows, readClassCsv,
} from './grades_import_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
const ctx = { user: admin, hooks: {} };

function doc() {
  return {
    school: { annee: '2026 - 2027', formule: 'v55', trimestres: 3 },
    classes: [{ id: 'c7', lib: '7e A', niveau: 7 }, { id: 'c8', lib: '8e B', niveau: 8 }],
    subjects: [{ id: 'm', classId: 'c7', lib: 'Mathématiques', coef: 3 }, { id: 'h', classId: 'c8', lib: 'Histoire', coef: 1 }],
    staff: [],
    students: [
      { id: 'e1', classId: 'c7', nom: 'Diarra', prenoms: 'Ali', mat: '2026-0001' },
      { id: 'e2', classId: 'c7', nom: 'Koné', prenoms: 'Awa Mariam', mat: '2026-0002' },
      { id: 'e3', classId: 'c7', nom: 'Sidibé', prenoms: 'Moussa', mat: '2026-0003' },
    ],
    grades: { '1|e1|m': { cl: 11 } },
  };
}

const sheetOf = (d, period = 1) => gradeSheetFile(d, d.classes[0], d.subjects[0], period).sheets[0].rows.map((r) => r.slice());
const read = (d, rows, period = 1) => readGradeSheet(d, rows, d.classes[0], d.subjects[0], period);

test('the downloaded sheet reads back as it was written, control text included', () => {
  const d = doc();
  const file = gradeSheetFile(d, d.classes[0], d.subjects[0], 1);
  assert.equal(file.name, 'fiche_notes_7eA_Mathématiques.xlsx');
  const rows = file.sheets[0].rows;
  assert.deepEqual(rows[0].slice(3, 5), ['NOTE DE CLASSE /20', 'COMPOSITION /40']);
  assert.equal(rows[1][8], 'QV1|7e A|Mathématiques|1er trimestre|2026 - 2027');
  assert.deepEqual(gradeColumns(rows[0]), { given: 1, family: 2, anyName: 1, mat: 6, cl: 3, co: 4 });
  const result = read(d, rows);
  assert.deepEqual(result.errors, []);
  assert.deepEqual(result.marks.map((m) => [m.student.id, m.field, m.value]), [['e1', 'cl', 11]]);
});

test('a valid sheet previews and saves exactly its new and replaced marks', () => {
  const d = doc();
  const rows = sheetOf(d);
  rows[1][3] = '13,5';
  rows[1][4] = '36';
  rows[2][3] = '9';
  const p = gradePreview(d, 1, read(d, rows));
  assert.equal(previewSummary(p), '2 nouvelle(s) note(s) — 1 note(s) remplacée(s) — 0 identique(s).');
  assert.deepEqual(replacementLines(p), ['Ali DIARRA : 11 devient 13,5 (classe)']);
  assert.equal(saveGradeImport(d, ctx, p, false, 'x').error, 'Cochez la confirmation du remplacement.');
  assert.deepEqual(d.grades, { '1|e1|m': { cl: 11 } });
  const saved = saveGradeImport(d, ctx, p, true, '7e A / Mathématiques / 1er trimestre');
  assert.equal(saved.notice, '3 note(s) enregistrée(s).');
  assert.equal(saved.journal[0].detail, '7e A / Mathématiques / 1er trimestre : 3 note(s) enregistrée(s), dont 1 remplacée(s)');
  assert.deepEqual(d.grades, { '1|e1|m': { cl: 13.5, co: 36 }, '1|e2|m': { cl: 9 } });
});

test('every fault of a sheet is an error with its line, and any error blocks the whole import', () => {
  const d = doc();
  const rows = sheetOf(d);
  rows[2][3] = '12';
  rows.push(['4', 'Awa Mariam', 'KONÉ', '15', '', '', '', '', '']);
  rows.push(['5', 'Inconnu', 'PERSONNE', '10', '', '', '', '', '']);
  rows.push(['6', 'Moussa', 'SIDIBÉ', '', '41', '', '2026-0001', '', '']);
  rows.push(['7', 'X', 'Y', '', '', '', '2099-0001', '', '']);
  rows[3][3] = '12,5x';
  const result = read(d, rows);
  assert.deepEqual(result.errors, [
    'ligne 4 « Moussa SIDIBÉ » : note « 12,5x » invalide (0 à 20)',
    'ligne 5 « Awa Mariam KONÉ » : élève présent deux fois dans la feuille',
    'ligne 6 « Inconnu PERSONNE » : élève introuvable dans la classe 7e A',
    'ligne 7 « Moussa SIDIBÉ » : le matricule 2026-0001 appartient à Ali DIARRA, pas au nom indiqué',
    'ligne 8 « X Y » : matricule 2099-0001 inconnu dans la classe 7e A',
  ]);
  const p = gradePreview(d, 1, result);
  assert.equal(errorLines(p.errors)[0], "5 erreur(s) : rien n'est enregistré tant que le fichier n'est pas corrigé.");
  assert.equal(saveGradeImport(d, ctx, p, true, 'x').ok, false);
  assert.deepEqual(d.grades, { '1|e1|m': { cl: 11 } });
});

test('a control text of another period, class or year is refused with its message', () => {
  const d = doc();
  const rows = sheetOf(d, 2);
  assert.deepEqual(read(d, rows, 1).errors,
    ['mauvaise période : le fichier est celui de « 2e trimestre », la période affichée est « 1er trimestre »']);
  rows[1][8] = 'QV1|8e B|Mathématiques|1er trimestre|2025 - 2026';
  assert.deepEqual(read(d, rows, 1).errors, [
    'mauvaise classe : le fichier est celui de « 8e B », vous importez dans « 7e A »',
    "mauvaise année scolaire : le fichier est celui de « 2025 - 2026 », l'année en cours est « 2026 - 2027 »",
  ]);
  assert.equal(read(d, [['a', 'b'], ['1', '2']]).error,
    'Titres « PRÉNOMS » et « NOM » introuvables : utilisez la fiche de notes Excel fournie par le logiciel.');
});

test('file limits', () => {
  assert.equal(fileProblem(0), 'Fichier vide.');
  assert.equal(fileProblem(6000000), 'Fichier trop volumineux (6 Mo, maximum 5 Mo).');
  assert.equal(fileProblem(100, 3001), 'Trop de lignes (3001, maximum 3000).');
  assert.equal(fileProblem(100, 3000), '');
});

test('a workbook maps its sheets to classes and subjects and reports the others', () => {
  const d = doc();
  const rows = sheetOf(d);
  rows[2][3] = '8';
  const sheets = [
    { name: workbookSheetName(d.classes[0], d.subjects[0]), rows },
    { name: 'INFOS', rows: [['x']] },
    { name: 'Brouillon', rows: [] },
    { name: '9e C - Histoire', rows: [] },
    { name: '8e B - Chimie', rows: [] },
  ];
  const result = readWorkbookSheets(d, admin, sheets, 1);
  assert.deepEqual(result.unused, ['Brouillon', '9e C - Histoire (classe inconnue)', '8e B - Chimie (matière inconnue ou non autorisée)']);
  assert.deepEqual(result.marks.map((m) => [m.student.id, m.value]), [['e1', 11], ['e2', 8]]);
  assert.equal(readWorkbookSheets(d, admin, [{ name: 'INFOS', rows: [] }], 1).error, 'Aucune feuille utilisable dans ce classeur.');
});

test('the class CSV template reads back into marks of the subjects it names', () => {
  const d = doc();
  const file = classCsvRows(d, d.classes[0], 1);
  assert.equal(file.name, 'notes_7e_A_T1.csv');
  const rows = file.rows.map((r) => r.slice());
  assert.deepEqual(rows[0], ['Matricule', 'Élève', 'Mathématiques | classe', 'Mathématiques | compo']);
  rows[2][3] = '30';
  rows[3][2] = '25';
  const read = readClassCsv(d, admin, rows, d.classes[0], 1);
  assert.deepEqual(read.errors, ['ligne 4 « Moussa SIDIBÉ » : Mathématiques : note « 25 » invalide (0 à 20)']);
  assert.deepEqual(read.marks.map((m) => [m.student.id, m.field, m.value]), [['e1', 'cl', 11], ['e2', 'co', 30]]);
});
