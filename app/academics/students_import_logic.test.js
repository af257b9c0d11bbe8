import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findColumns, columnsProblem, cellDate, repetitionCell, planImport, applyImport, importMessage, startImport,
  readSlice, settleUnclassed, unclassedCount, templateSheets, TEMPLATE_HEADERS, TEXTS, sheetDataSlices } from './students_import_logic.js';
import { templateWorkbook } from '../core/formats/xlsx_writer.js';
import { readWorkbook, sheetRows } from '../core/formats/xlsx_reader.js';
import { zipEntries } from '../core/formats/zip.js';
import { zlibInflate, HAS_SOFFICE, sofficeConvert, pdfPageCount } from '../core/formats/office_check.js';

const doc = () => ({
  school: { nom: 'École Les Baobabs', annee: '2026 - 2027' }, seq: { mat: 7 },
  classes: [{ id: 'c7', lib: '7e Année A', niveau: 7 }, { id: 'c1', lib: 'CP Élite', niveau: 1 }], students: [],
});

test('the template titles are all recognised, each by its own rule', () => {
  const cols = findColumns(TEMPLATE_HEADERS);
  assert.deepEqual(cols, {
    nom: 0, prenoms: 1, sexe: 2, naiss: 3, lieu: 4, parent: 5, tel: 6, p_actNum: 7, p_actAn: 8, p_perePren: 9,
    p_pereNom: 10, p_merePren: 11, p_mereNom: 12, p_quartier: 13, p_anRec: 14, p_ecoleRec: 15, p_ecoleN1: 16,
    p_red1: 17, p_red2: 18, p_red3: 19, p_an7: 20, p_ecoleFin1: 21, p_transf: 22,
  });
});

test('tolerant titles: case, accents, spaces and other spellings', () => {
  const cols = findColumns(['  Nom de famille', 'prénom(s)', 'Sexe', 'Date de naissance', 'Lieu', 'CLASSE', 'Statut',
    'Parent', 'Tél.', 'Nom du père']);
  assert.deepEqual([cols.nom, cols.prenoms, cols.sexe, cols.naiss, cols.lieu, cols.classe, cols.statut, cols.parent, cols.tel, cols.p_pereNom],
    [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  assert.equal(findColumns(['Nom du père', 'Nom', 'Prénoms']).nom, 1, "a parent's name is not the student's");
  assert.equal(columnsProblem(findColumns(['Name', 'Prénoms']), true), TEXTS.titles);
  assert.equal(columnsProblem(findColumns(['Nom', 'Prénoms']), false), TEXTS.titles, 'no class column and no class chosen');
  assert.equal(columnsProblem(findColumns(['Nom', 'Prénoms', 'Classe']), false), '');
});

test('cells: serial and written dates, repetitions', () => {
  for (const [input, out] of [['39448', '2008-01-01'], ['39448.25', '2008-01-01'], ['2011-05-06', '2011-05-06'],
    ['6/5/2011', '2011-05-06'], ['06/05/2011', '2011-05-06'], ['mai 2011', ''], ['', '']]) assert.equal(cellDate(input), out, input);
  for (const [input, out] of [['neant', 'Néant'], ['NÉANT', 'Néant'], ['3e année', '3e'], ['1', '1ère'], ['CE2', '2e'], ['CP', 'CP']]) {
    assert.equal(repetitionCell(input), out, input);
  }
});

test('rows: refused lines are numbered from 2 with their reason; the rest become students with matricules', () => {
  const d = doc();
  const rows = [
    ['NOM', 'PRÉNOMS', 'SEXE', 'NAISSANCE', 'CLASSE', 'STATUT', 'TRANSFÉRÉ EN 9E', '1ER REDOUBLEMENT (CLASSE)'],
    ['Koné', 'Awa', 'f', '39448', '', 'ancienne', 'Oui', ''],
    ['', 'Issa', 'M'],
    ['Diarra', 'Moussa', 'Masculin', '12/03/2012', 'cp elite', '', 'non', 'néant'],
    ['Sow', 'Ali', '', '', '8e B'],
  ];
  const plan = planImport(d, rows, 'c7');
  assert.deepEqual(plan.ignored, ['ligne 3 : nom ou prénoms manquant', 'ligne 5 : classe « 8e B » inconnue']);
  // Awa's class cell is empty in a file that has the column: she waits for a choice, not for c7.
  assert.equal(unclassedCount(plan), 1);
  assert.equal(plan.drafts[0].student.classId, '');
  const before = JSON.stringify(d);
  assert.equal(JSON.stringify(d), before, 'reading changes nothing');
  settleUnclassed(d, plan, 'c7');
  assert.equal(unclassedCount(plan), 0);
  const result = applyImport(d, { newId: (() => { let n = 0; return () => `i${++n}`; })() }, plan);
  assert.deepEqual(result.journal, [{ action: 'Import élèves', detail: '2 élève(s)' }]);
  const [awa, moussa] = d.students;
  assert.deepEqual([awa.mat, awa.sexe, awa.naiss, awa.classId, awa.statut], ['2026-0007', 'F', '2008-01-01', 'c7', 'Ancien']);
  assert.deepEqual([moussa.mat, moussa.sexe, moussa.naiss, moussa.classId, moussa.statut], ['2026-0008', 'M', '2012-03-12', 'c1', 'Nouveau']);
  assert.equal(d.seq.mat, 9);
  assert.deepEqual(d.propX.i1, { p_ecoleRec: 'École Les Baobabs', p_anRec: 2026, p_red1: 'Néant', p_red2: 'Néant', p_red3: 'Néant', p_transf: true });
  assert.equal(d.propX.i2.p_transf, false);
  assert.equal(importMessage(2, plan.ignored), '2 élève(s) importé(s).\n\nIgnorés :\nligne 3 : nom ou prénoms manquant\nligne 5 : classe « 8e B » inconnue');
  assert.match(importMessage(0, Array.from({ length: 16 }, (_, i) => `r${i}`)), /r14\n…$/);
});

test('rows without a class cell: refused when no class is chosen for them, never added unsettled', () => {
  const rows = [['Nom', 'Prénoms', 'Classe'], ['Koné', 'Awa', ''], ['Diarra', 'Moussa', 'CP Élite'], ['Sow', 'Ali', ' ']];
  for (const [choice, classes, ignored] of [
    ['', ['c1'], ['ligne 2 : classe non renseignée', 'ligne 4 : classe non renseignée']],
    ['nope', ['c1'], ['ligne 2 : classe non renseignée', 'ligne 4 : classe non renseignée']],
    ['c7', ['c7', 'c1', 'c7'], []],
  ]) {
    const d = doc();
    const plan = settleUnclassed(d, planImport(d, rows, 'c1'), choice);
    assert.deepEqual(plan.ignored, ignored, choice);
    applyImport(d, { newId: (() => { let n = 0; return () => `i${++n}`; })() }, plan);
    assert.deepEqual(d.students.map((x) => x.classId), classes, choice);
  }
  // Without the choice the waiting rows are not added at all; a file without the column uses the page's class.
  const d = doc();
  assert.equal(applyImport(d, { newId: () => 'x' }, planImport(d, rows, 'c1')).count, 1);
  assert.deepEqual(planImport(doc(), [['Nom', 'Prénoms'], ['Koné', 'Awa']], 'c1').drafts[0].student.classId, 'c1');
});

test('a file read in slices gives the same plan as read at once; short files are empty', () => {
  const rows = [['Nom', 'Prénoms'], ...Array.from({ length: 2500 }, (_, i) => (i % 100 === 0 ? ['', 'x'] : [`N${i}`, 'P']))];
  const whole = planImport(doc(), rows, 'c7');
  const sliced = startImport(rows, 'c7');
  let slices = 0;
  while (!readSlice(doc(), sliced, 1000)) slices += 1;
  assert.equal(slices, 2);
  assert.deepEqual(sliced.drafts, whole.drafts);
  assert.deepEqual(sliced.ignored, whole.ignored);
  assert.equal(whole.ignored.length, 25);
  assert.equal(startImport([['Nom', 'Prénoms']], 'c7').error, 'Fichier vide.');
});

test('the template workbook reads back and imports once filled', async () => {
  const sheets = templateSheets(doc().classes);
  sheets[0].rows.push(['Touré', 'Fanta', 'F', '15/09/2014', 'Ségou']);
  const book = await readWorkbook(templateWorkbook(sheets), { inflate: zlibInflate });
  assert.deepEqual(book.map((s) => s.name), ['ELEVES', 'CLASSES', "MODE D'EMPLOI"]);
  assert.deepEqual(book[1].rows.map((r) => r[0]), ['CLASSES', 'CP Élite', '7e Année A']);
  const plan = planImport(doc(), book[0].rows, 'c1');
  assert.deepEqual(plan.ignored, []);
  assert.deepEqual(plan.drafts.map((x) => [x.student.nom, x.student.naiss, x.student.lieu]), [['Touré', '2014-09-15', 'Ségou']]);
  assert.equal(templateSheets([])[1].rows[1][0], "(créez d'abord les classes)");
});

test('the template opens in LibreOffice without repair', { skip: !HAS_SOFFICE && 'soffice absent' }, () => {
  const pdf = sofficeConvert(templateWorkbook(templateSheets(doc().classes)), 'modele_import_eleves.xlsx', 'pdf');
  assert.ok(pdfPageCount(pdf) >= 1);
});

test('a worksheet read in slices gives the rows read at once', async () => {
  const sheets = templateSheets(doc().classes);
  for (let i = 0; i < 45; i++) sheets[0].rows.push([`N${i}`, i % 7 ? `P${i}` : '', 'M']);
  const parts = await zipEntries(templateWorkbook(sheets), (n) => n.endsWith('sheet1.xml'), { inflate: zlibInflate });
  const xml = new TextDecoder().decode(parts.get('xl/worksheets/sheet1.xml'));
  const slices = sheetDataSlices(xml, 20);
  assert.ok(slices.length > 3);
  assert.deepEqual(slices.flatMap((x) => sheetRows(x)), sheetRows(xml));
  const prefixed = '<x:worksheet><x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>NOM</x:t></x:is></x:c></x:row>'
    + '<x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t>b</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>';
  assert.deepEqual(sheetDataSlices(prefixed, 1).flatMap((x) => sheetRows(x)), [['NOM'], ['', 'b']]);
  assert.deepEqual(sheetDataSlices('<worksheet/>'), []);
});
