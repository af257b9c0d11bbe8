import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readWorkbook, readWorkbookFirstSheet, columnIndex, sharedStrings, sheetRows, isOldXls } from './xlsx_reader.js';
import { columnLetter } from './xlsx_writer.js';
import { zipStored } from './zip.js';
import { HAS_PYTHON, HAS_SOFFICE, pythonDeflatedZip, sofficeConvert, zlibInflate } from './office_check.js';

test('columnIndex reads column letters in base 26, A = 0, and inverts columnLetter', () => {
  for (const [ref, index] of [['A1', 0], ['Z10', 25], ['AA3', 26], ['ab7', 27], ['AZ1', 51], ['BA1', 52], ['ZZ9', 701], ['AAA1', 702], ['12', -1], ['', -1]]) {
    assert.equal(columnIndex(ref), index, ref);
  }
  for (let i = 0; i < 2000; i++) assert.equal(columnIndex(columnLetter(i) + '1'), i);
});

const MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const REL = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
// Written the way other programs write: shared strings with rich text and phonetic runs,
// entities, a prefixed namespace, skipped columns beyond Z, sheets numbered out of order.
const FOREIGN = {
  '[Content_Types].xml': '<Types/>',
  'xl/workbook.xml': `<?xml version="1.0"?><workbook ${MAIN} ${REL}><sheets><sheet name="Notes &amp; absences" sheetId="7" r:id="rId9"/>`
    + '<sheet name="" sheetId="3" r:id="rId2"/><sheet name="Orpheline" sheetId="4" r:id="rId4"/></sheets></workbook>',
  'xl/_rels/workbook.xml.rels': '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + '<Relationship Id="rId2" Type="t" Target="worksheets/sheet1.xml"/><Relationship Id="rId9" Type="t" Target="/xl/worksheets/sheet2.xml"/>'
    + '<Relationship Id="rId4" Type="t" Target="worksheets/sheet5.xml"/></Relationships>',
  'xl/sharedStrings.xml': `<sst ${MAIN} count="4" uniqueCount="4"><si><t>NOM</t></si><si><r><rPr><b/></rPr><t xml:space="preserve">Traoré </t></r><r><t>Moussa</t></r></si>`
    + '<si><t>Kôné</t><rPh sb="0" eb="1"><t>KONE</t></rPh></si><si><t>a &lt; b &amp; &#233;&#x263A;</t></si><si><t/></si></sst>',
  'xl/worksheets/sheet1.xml': `<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>`
    + '<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="C1" t="inlineStr"><x:is><x:t>inline</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>',
  'xl/worksheets/sheet2.xml': `<worksheet ${MAIN}><dimension ref="A1:AB5"/><sheetData>`
    + '<row r="1" spans="1:28"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s" s="3"><v>1</v></c><c r="AA1" t="s"><v>2</v></c><c r="AB1" t="s"><v>3</v></c></row>'
    + '<row r="2"/><row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3" t="inlineStr"><is><t>   </t></is></c></row>'
    + '<row r="4"><c r="B4"><v>12.5</v></c><c r="C4" t="b"><v>1</v></c><c r="D4" t="str"><f>A1&amp;"x"</f><v>NOMx</v></c>'
    + '<c r="E4" t="inlineStr"><is><r><t>riche </t></r><r><rPr><i/></rPr><t>texte</t></r></is></c><c r="F4" s="2"/></row>'
    + '<row r="5"><c t="inlineStr"><is><t>sans</t></is></c><c t="inlineStr"><is><t>référence</t></is></c></row></sheetData></worksheet>',
  'xl/worksheets/sheet9.xml': `<worksheet ${MAIN}><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>hors liste</t></is></c></row></sheetData></worksheet>`,
  'xl/theme/theme1.xml': '<ignored/>',
};
const SHEET2_ROWS = [
  ['NOM', 'Traoré Moussa', ...Array(24).fill(''), 'Kôné', 'a < b & é☺'],
  ['', '12.5', '1', 'NOMx', 'riche texte', ''],
  ['sans', 'référence'],
];

test('shared strings are the concatenated text of each item, phonetic guides left out', () => {
  assert.deepEqual(sharedStrings(FOREIGN['xl/sharedStrings.xml']), ['NOM', 'Traoré Moussa', 'Kôné', 'a < b & é☺', '']);
});

test('a workbook of another program, deflated, reads sheet by sheet in workbook order', { skip: !HAS_PYTHON && 'python3 absent' }, async () => {
  const zip = pythonDeflatedZip(FOREIGN);
  for (const options of [{ inflate: zlibInflate }, {}]) {
    assert.deepEqual(await readWorkbook(zip, options), [
      { name: 'Notes & absences', rows: SHEET2_ROWS },
      { name: 'Feuille 2', rows: [['NOM', '', 'inline']] },
      { name: 'Orpheline', rows: [] },
    ]);
    // The first sheet is the lowest-numbered part, whatever the workbook order.
    assert.deepEqual(await readWorkbookFirstSheet(zip, options), [['NOM', '', 'inline']]);
  }
});

test('stored entries with inline strings only read too', async () => {
  const zip = zipStored([
    { name: 'xl/workbook.xml', bytes: FOREIGN['xl/workbook.xml'].replace(/<sheet name="" .*?<\/sheets>/, '</sheets>') },
    { name: 'xl/_rels/workbook.xml.rels', bytes: FOREIGN['xl/_rels/workbook.xml.rels'] },
    { name: 'xl/worksheets/sheet2.xml', bytes: FOREIGN['xl/worksheets/sheet2.xml'].replace(/t="s"( s="\d")?><v>(\d)<\/v>/g, 't="inlineStr"$1><is><t>s$2</t></is>') },
  ]);
  const [sheet] = await readWorkbook(zip);
  assert.deepEqual(sheet.rows[0].filter(Boolean), ['s0', 's1', 's2', 's3']);
  assert.equal(sheet.rows[0].length, 28);
  assert.deepEqual(await readWorkbookFirstSheet(zip), sheet.rows);
});

test('sheetRows: missing cells are empty texts, blank rows dropped, no sheet data no rows', () => {
  assert.deepEqual(sheetRows('<worksheet><sheetData><row><c r="C2"><v>3</v></c></row><row><c r="A3"><v> </v></c></row></sheetData></worksheet>'), [['', '', '3']]);
  assert.deepEqual(sheetRows('<worksheet><sheetData/></worksheet>'), []);
  assert.deepEqual(sheetRows('<worksheet/>'), []);
});

test('a workbook saved by LibreOffice reads back', { skip: !HAS_SOFFICE && 'soffice absent' }, async () => {
  const csv = 'NOM;PRÉNOMS;NOTE\nDiarra;Awa « Bintou »;12,5\nKoné;Issa & fils;\n;;\nSow;"deux\nlignes";7';
  const xlsx = sofficeConvert(new TextEncoder().encode(csv), 'import.csv', 'xlsx:Calc MS Excel 2007 XML', 'Text - txt - csv (StarCalc):59,34,76');
  const rows = await readWorkbookFirstSheet(xlsx, { inflate: zlibInflate });
  assert.deepEqual(rows.map((r) => r.slice(0, 2)), [['NOM', 'PRÉNOMS'], ['Diarra', 'Awa « Bintou »'], ['Koné', 'Issa & fils'], ['Sow', 'deux\nlignes']]);
  assert.deepEqual(await readWorkbook(xlsx), [{ name: 'import', rows }]);
});

test('unreadable workbooks give the messages the imports show', async () => {
  const notZip = new TextEncoder().encode('NOM;PRÉNOMS\nDiarra;Awa');
  await assert.rejects(readWorkbookFirstSheet(notZip), { message: "Ce fichier n'est pas un classeur Excel (.xlsx)." });
  await assert.rejects(readWorkbook(notZip), { message: "Ce fichier n'est pas un classeur Excel (.xlsx)." });
  const noSheet = zipStored([{ name: 'xl/workbook.xml', bytes: FOREIGN['xl/workbook.xml'] }, { name: 'xl/worksheets/chart1.xml', bytes: '<x/>' }]);
  await assert.rejects(readWorkbookFirstSheet(noSheet), { message: 'Aucune feuille trouvée dans le classeur.' });
  const noWorkbook = zipStored([{ name: 'xl/worksheets/sheet1.xml', bytes: FOREIGN['xl/worksheets/sheet2.xml'] }]);
  await assert.rejects(readWorkbook(noWorkbook), { message: 'Classeur Excel illisible.' });
  // Without the shared strings their cells are empty: the first row is then blank.
  assert.deepEqual(await readWorkbookFirstSheet(noWorkbook), SHEET2_ROWS.slice(1));
});

test('old .xls files are recognised by their name', () => {
  for (const [name, expected] of [['notes.xls', true], ['NOTES.XLS', true], ['notes.xlsx', false], ['notes.xls.csv', false], ['', false], [undefined, false]]) {
    assert.equal(isOldXls(name), expected, String(name));
  }
});
