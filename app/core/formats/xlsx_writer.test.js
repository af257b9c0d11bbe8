import { test } from 'node:test';
import assert from 'node:assert/strict';
import { templateWorkbook, reportWorkbook, columnLetter, safeSheetName, reportRowHeight } from './xlsx_writer.js';
import { zipEntries } from './zip.js';
import { readWorkbook } from './xlsx_reader.js';
import { parseCsv } from './csv.js';
import { HAS_PYTHON, HAS_SOFFICE, pythonZipReport, sofficeConvert, pdfPageCount, pngDataUrl } from './office_check.js';

const decode = (bytes) => new TextDecoder().decode(bytes);
async function parts(bytes) {
  const map = await zipEntries(bytes);
  return Object.fromEntries([...map].map(([name, b]) => [name, name.startsWith('xl/media/') ? b : decode(b)]));
}
// The <c …> element of one cell reference, with its attributes and content.
const cellOf = (xml, ref) => new RegExp('<c r="' + ref + '"[^>]*?(/>|>.*?</c>)').exec(xml)?.[0];
const styleOf = (xml, ref) => /s="(\d+)"/.exec(cellOf(xml, ref) || '')?.[1];
const rowOf = (xml, r) => new RegExp('<row r="' + r + '"[^>]*?(/>|>.*?</row>)').exec(xml)?.[0];

const TEMPLATE = [
  {
    name: 'ELEVES', head: true, widths: [20, 25, 8], textCols: [0, 1, 2],
    rows: [['NOM', 'PRÉNOMS', 'SEXE (M ou F)', 'CLASSE'], ['Diarra', '', 'F', '7e A'], ['  Koné & fils <x>', 'Awa "Bintou"']],
  },
  { name: 'CLASSES', rows: [['7e A'], ['8e B', null, 3]] },
  { name: 'MODE D\'EMPLOI', note: true, rows: [['1. Une ligne par élève.'], ['2. Enregistrez en .xlsx.']] },
];

test('columnLetter continues after Z with AA, AB… (bijective base 26)', () => {
  for (const [index, letters] of [[0, 'A'], [25, 'Z'], [26, 'AA'], [27, 'AB'], [51, 'AZ'], [52, 'BA'], [701, 'ZZ'], [702, 'AAA']]) {
    assert.equal(columnLetter(index), letters);
  }
});

test('sheet names lose the characters Excel refuses and stop at 31 characters', () => {
  assert.equal(safeSheetName('7e A/B', 1), '7e A B');
  assert.equal(safeSheetName('a[b]:c*?\\d', 1), 'a b  c   d');
  assert.equal(safeSheetName('Mathématiques - Sciences de la vie et de la terre', 2), 'Mathématiques - Sciences de la ');
  assert.equal(safeSheetName('', 3), 'Feuille3');
  assert.equal(safeSheetName(undefined, 4), 'Feuille4');
});

test('template workbook: its parts, in order, with the 1980 stamp and well-formed XML', { skip: !HAS_PYTHON && 'python3 absent' }, () => {
  const report = pythonZipReport(templateWorkbook(TEMPLATE));
  assert.equal(report.bad, null);
  assert.deepEqual(report.xmlErrors, []);
  assert.deepEqual(report.entries.map((e) => e.name), [
    '[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/styles.xml',
    'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml', 'xl/worksheets/sheet3.xml',
  ]);
  for (const entry of report.entries) assert.deepEqual(entry.date, [1980, 1, 1, 0, 0, 0]);
});

test('template sheet: frozen 30-point header, widths, formats by role, 300 yellow text rows', async () => {
  const p = await parts(templateWorkbook(TEMPLATE));
  const sheet = p['xl/worksheets/sheet1.xml'];
  assert.match(sheet, /<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"\/>/);
  assert.match(rowOf(sheet, 1), /^<row r="1" ht="30" customHeight="1">/);
  assert.match(sheet, /<cols><col min="1" max="1" width="20" customWidth="1"\/><col min="2" max="2" width="25" customWidth="1"\/><col min="3" max="3" width="8" customWidth="1"\/><\/cols>/);
  for (const [ref, style] of [['A1', '1'], ['D1', '1'], ['A2', '2'], ['B2', '2'], ['D2', '0'], ['A3', '2']]) {
    assert.equal(styleOf(sheet, ref), style, ref);
  }
  assert.equal(cellOf(sheet, 'B2'), '<c r="B2" s="2"/>');
  assert.equal(cellOf(sheet, 'A3'), '<c r="A3" s="2" t="inlineStr"><is><t xml:space="preserve">  Koné &amp; fils &lt;x&gt;</t></is></c>');
  assert.equal(cellOf(sheet, 'B3'), '<c r="B3" s="2" t="inlineStr"><is><t xml:space="preserve">Awa &quot;Bintou&quot;</t></is></c>');
  // Row 3 has no D cell: an empty cell is only written when it is an input cell.
  assert.equal(cellOf(sheet, 'D3'), undefined);
  assert.equal(rowOf(sheet, 4), '<row r="4"><c r="A4" s="2"/><c r="B4" s="2"/><c r="C4" s="2"/><c r="D4" s="2"/></row>');
  assert.ok(rowOf(sheet, 303));
  assert.equal(rowOf(sheet, 304), undefined);
  assert.equal((sheet.match(/<c [^>]*s="2"\/>/g) || []).length, 300 * 4 + 1);
  // No header: no pane, no input rows, plain cells, numbers as text.
  const plain = p['xl/worksheets/sheet2.xml'];
  assert.doesNotMatch(plain, /<pane/);
  assert.equal(cellOf(plain, 'C2'), '<c r="C2" s="0" t="inlineStr"><is><t xml:space="preserve">3</t></is></c>');
  assert.equal(cellOf(plain, 'B2'), undefined);
  assert.ok(!rowOf(plain, 3));
  assert.equal(styleOf(p['xl/worksheets/sheet3.xml'], 'A2'), '3');
  // Styles: the input format is text ("@", id 49) on yellow with a thin border.
  const styles = p['xl/styles.xml'];
  const xfs = /<cellXfs count="4">(.*)<\/cellXfs>/.exec(styles)[1].match(/<xf [^>]*?(\/>|>.*?<\/xf>)/g);
  assert.match(xfs[1], /fontId="1" fillId="2" borderId="1".*horizontal="center" vertical="center" wrapText="1"/);
  assert.match(xfs[2], /^<xf numFmtId="49" fontId="0" fillId="3" borderId="1"/);
  assert.match(xfs[3], /fontId="2".*vertical="top" wrapText="1"/);
  const fills = styles.match(/<fill>.*?<\/fill>/g);
  assert.match(fills[2], /FF1F3864/);
  assert.match(fills[3], /FFFFF8D6/);
  assert.match(styles.match(/<font>.*?<\/font>/g)[2], /<i\/><sz val="10"\/><color rgb="FF555555"\/><name val="Arial"\/>/);
  assert.match(p['xl/workbook.xml'], /<sheet name="ELEVES" sheetId="1" r:id="rId1"\/><sheet name="CLASSES" sheetId="2" r:id="rId2"\/><sheet name="MODE D&apos;EMPLOI" sheetId="3" r:id="rId3"\/>/);
});

test('a template reads back with its sheets and rows; untouched input rows are dropped', async () => {
  const sheets = await readWorkbook(templateWorkbook(TEMPLATE));
  assert.deepEqual(sheets, [
    { name: 'ELEVES', rows: [['NOM', 'PRÉNOMS', 'SEXE (M ou F)', 'CLASSE'], ['Diarra', '', 'F', '7e A'], ['  Koné & fils <x>', 'Awa "Bintou"']] },
    { name: 'CLASSES', rows: [['7e A'], ['8e B', '', '3']] },
    { name: "MODE D'EMPLOI", rows: [['1. Une ligne par élève.'], ['2. Enregistrez en .xlsx.']] },
  ]);
});

const LONG = 'Keïta Fatoumata '.repeat(6);
const REPORT = [
  {
    name: 'Classe 7e A/B', logo: pngDataUrl(30, 20), footL: 'Lycée A & B',
    lines: [{ t: 'LYCÉE DE KATI', s: 5, h: 26 }, { t: 'PROPOSITION DE PASSAGE' }, { t: 'Établi le 01/07/2027', s: 7 }],
    cols: [{ h: 'N°', w: 5, a: 'c' }, { h: 'Prénoms et nom', w: 30 }, { h: 'Moyenne annuelle', w: 10, num: true }, { h: 'Sexe', a: 'c' }],
    rows: [[1, 'Traoré Moussa', 12.5, 'M'], [2, LONG, NaN, 'F'], [3, 'Coulibaly', '—'], [4, 'Sow', 9]],
    note: 'Moyenne annuelle ≥ 10 → proposition « Pass »',
  },
  { landscape: false, lines: [{ t: 'SANS LOGO' }], cols: [{ h: 'A' }], rows: [['x']] },
];

test('report workbook: parts, logo picture and drawing, print titles, 2025 stamp', { skip: !HAS_PYTHON && 'python3 absent' }, async () => {
  const bytes = reportWorkbook(REPORT);
  const report = pythonZipReport(bytes);
  assert.equal(report.bad, null);
  assert.deepEqual(report.xmlErrors, []);
  assert.deepEqual(report.entries.map((e) => e.name), [
    '[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/styles.xml',
    'xl/worksheets/sheet1.xml', 'xl/worksheets/_rels/sheet1.xml.rels', 'xl/drawings/drawing1.xml',
    'xl/drawings/_rels/drawing1.xml.rels', 'xl/media/image1.png', 'xl/worksheets/sheet2.xml',
  ]);
  for (const entry of report.entries) assert.deepEqual(entry.date, [2025, 1, 1, 12, 0, 0]);
  const p = await parts(bytes);
  const types = p['[Content_Types].xml'];
  assert.match(types, /<Default Extension="png" ContentType="image\/png"\/>/);
  assert.doesNotMatch(types, /Extension="jpg"/);
  assert.match(types, /PartName="\/xl\/drawings\/drawing1.xml"/);
  assert.match(types, /PartName="\/xl\/worksheets\/sheet2.xml"/);
  assert.match(p['xl/workbook.xml'], /<sheet name="Classe 7e A B" sheetId="1" r:id="rId1"\/><sheet name="Feuille2" sheetId="2" r:id="rId2"\/>/);
  // Three title lines: the header is row 5 and repeats on every printed page.
  assert.match(p['xl/workbook.xml'], /<definedNames><definedName name="_xlnm.Print_Titles" localSheetId="0">&apos;Classe 7e A B&apos;!\$5:\$5<\/definedName><definedName name="_xlnm.Print_Titles" localSheetId="1">&apos;Feuille2&apos;!\$3:\$3<\/definedName><\/definedNames>/);
  assert.match(p['xl/worksheets/_rels/sheet1.xml.rels'], /Target="..\/drawings\/drawing1.xml"/);
  assert.match(p['xl/drawings/_rels/drawing1.xml.rels'], /Target="..\/media\/image1.png"/);
  const drawing = p['xl/drawings/drawing1.xml'];
  assert.match(drawing, /<xdr:col>0<\/xdr:col><xdr:colOff>60000<\/xdr:colOff><xdr:row>0<\/xdr:row><xdr:rowOff>30000<\/xdr:rowOff>/);
  assert.match(drawing, /<xdr:ext cx="609600" cy="609600"\/>/);
  assert.match(drawing, /name="Logo".*noChangeAspect="1"/);
  assert.match(p['xl/worksheets/sheet1.xml'], /<drawing r:id="rId1"\/><\/worksheet>$/);
  assert.doesNotMatch(p['xl/worksheets/sheet2.xml'], /<drawing/);
  assert.equal(p['xl/media/image1.png'][1], 0x50);
  // A JPEG logo gives the jpg default and a .jpg picture.
  const jpeg = 'data:image/jpeg;base64,' + Buffer.from([0xFF, 0xD8, 0xFF, 0xD9]).toString('base64');
  const withJpeg = await parts(reportWorkbook([{ logo: jpeg, cols: [{ h: 'A' }], rows: [] }]));
  assert.match(withJpeg['[Content_Types].xml'], /<Default Extension="jpg" ContentType="image\/jpeg"\/>/);
  assert.doesNotMatch(withJpeg['[Content_Types].xml'], /Extension="png"/);
  assert.ok(withJpeg['xl/media/image1.jpg']);
});

test('report sheet: merged titles, spacer, frozen header, shaded rows, numbers, note, page setup', async () => {
  const p = await parts(reportWorkbook(REPORT));
  const sheet = p['xl/worksheets/sheet1.xml'];
  assert.match(sheet, /<sheetView showGridLines="0" workbookViewId="0"><pane ySplit="5" topLeftCell="A6" activePane="bottomLeft" state="frozen"\/>/);
  assert.match(sheet, /<sheetPr><pageSetUpPr fitToPage="1"\/><\/sheetPr>/);
  assert.match(rowOf(sheet, 1), /^<row r="1" ht="26" customHeight="1"><c r="A1" s="5"/);
  assert.match(rowOf(sheet, 2), /^<row r="2" ht="22" customHeight="1"><c r="A2" s="6"/);
  assert.equal(styleOf(sheet, 'A3'), '7');
  assert.equal(rowOf(sheet, 4), '<row r="4" ht="6" customHeight="1"/>');
  assert.match(rowOf(sheet, 5), /^<row r="5" ht="32" customHeight="1">/);
  assert.deepEqual(['A5', 'B5', 'C5', 'D5'].map((r) => styleOf(sheet, r)), ['1', '1', '1', '1']);
  // Data rows 6..9: every second one shaded; numbers in "0.00"; NaN and text as text cells.
  assert.equal(cellOf(sheet, 'C6'), '<c r="C6" s="4"><v>12.5</v></c>');
  assert.equal(cellOf(sheet, 'A6'), '<c r="A6" s="3" t="inlineStr"><is><t xml:space="preserve">1</t></is></c>');
  assert.equal(styleOf(sheet, 'B6'), '2');
  assert.equal(cellOf(sheet, 'C7'), '<c r="C7" s="8" t="inlineStr"><is><t/></is></c>');
  assert.deepEqual(['A7', 'B7', 'D7'].map((r) => styleOf(sheet, r)), ['9', '8', '9']);
  assert.equal(cellOf(sheet, 'C8'), '<c r="C8" s="2" t="inlineStr"><is><t xml:space="preserve">—</t></is></c>');
  assert.equal(cellOf(sheet, 'D8'), '<c r="D8" s="3" t="inlineStr"><is><t/></is></c>');
  assert.equal(cellOf(sheet, 'C9'), '<c r="C9" s="10"><v>9</v></c>');
  // 96 characters in a 30-wide column: ceil(96 / 33) = 3 lines → 48 points.
  assert.match(rowOf(sheet, 6), /ht="20"/);
  assert.match(rowOf(sheet, 7), /ht="48"/);
  // The note two rows below the last data row, merged like the titles.
  assert.equal(rowOf(sheet, 10), undefined);
  assert.match(rowOf(sheet, 11), /<c r="A11" s="7" t="inlineStr"><is><t xml:space="preserve">Moyenne annuelle ≥ 10 → proposition « Pass »<\/t>/);
  assert.match(sheet, /<mergeCells count="4"><mergeCell ref="A1:D1"\/><mergeCell ref="A2:D2"\/><mergeCell ref="A3:D3"\/><mergeCell ref="A11:D11"\/><\/mergeCells>/);
  assert.match(sheet, /<cols><col min="1" max="1" width="5" customWidth="1"\/><col min="2" max="2" width="30" customWidth="1"\/><col min="3" max="3" width="10" customWidth="1"\/><col min="4" max="4" width="14" customWidth="1"\/><\/cols>/);
  assert.match(sheet, /<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.7" header="0.3" footer="0.3"\/><pageSetup paperSize="9" orientation="landscape" fitToWidth="1" fitToHeight="0"\/>/);
  assert.match(sheet, /<oddFooter>&amp;LLycée A &amp;&amp; B&amp;CPage &amp;P \/ &amp;N&amp;R&amp;D<\/oddFooter>/);
  const second = p['xl/worksheets/sheet2.xml'];
  assert.match(second, /orientation="portrait"/);
  assert.match(second, /<oddFooter>&amp;LOrvane&amp;C/);
  // A single column is not merged.
  assert.doesNotMatch(second, /mergeCell/);
  // Styles: "0.00" is format 164; shaded formats sit on the F2F5FA fill.
  const styles = p['xl/styles.xml'];
  assert.match(styles, /<numFmt numFmtId="164" formatCode="0.00"\/>/);
  const xfs = /<cellXfs count="12">(.*)<\/cellXfs>/.exec(styles)[1].match(/<xf [^>]*?(\/>|>.*?<\/xf>)/g);
  assert.match(xfs[4], /numFmtId="164" fontId="0" fillId="0" borderId="1"/);
  assert.match(xfs[10], /numFmtId="164" fontId="0" fillId="3" borderId="1"/);
  assert.match(xfs[8], /fillId="3" borderId="1".*horizontal="left" wrapText="1"/);
  assert.match(xfs[5], /fontId="2"/);
  assert.match(xfs[11], /fontId="5"/);
  assert.match(styles.match(/<fill>.*?<\/fill>/g)[3], /FFF2F5FA/);
  assert.match(styles.match(/<font>.*?<\/font>/g)[2], /<b\/><sz val="15"\/><color rgb="FF1F3864"\/>/);
  assert.match(styles.match(/<border>.*?<\/border>/g)[1], /<left style="thin"><color rgb="FF808080"\/><\/left>/);
});

test('report row height: lines of the longest wrapped cell, 1 to 6', () => {
  const cols = [{ w: 10 }, {}];
  for (const [row, height] of [[[], 20], [['a'.repeat(11)], 20], [['a'.repeat(12)], 34], [[null, 'b'.repeat(31)], 48], [['c'.repeat(500)], 90], [[NaN, 3.25], 20]]) {
    assert.equal(reportRowHeight(row, cols), height, JSON.stringify(row));
  }
  // A very narrow column still counts at least 4 characters a line.
  assert.equal(reportRowHeight(['abcdefgh'], [{ w: 1 }]), 34);
});

test('LibreOffice opens both workbooks and sees their cells', { skip: !HAS_SOFFICE && 'soffice absent' }, () => {
  const csv = (bytes) => parseCsv(new TextDecoder().decode(sofficeConvert(bytes, 'classeur.xlsx', 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true')));
  assert.deepEqual(csv(templateWorkbook(TEMPLATE)).slice(0, 3),
    [['NOM', 'PRÉNOMS', 'SEXE (M ou F)', 'CLASSE'], ['Diarra', '', 'F', '7e A'], ['  Koné & fils <x>', 'Awa "Bintou"', '', '']]);
  const rows = csv(reportWorkbook(REPORT));
  assert.deepEqual(rows[0], ['LYCÉE DE KATI', '', '', '']);
  assert.deepEqual(rows[3], ['N°', 'Prénoms et nom', 'Moyenne annuelle', 'Sexe']);
  assert.deepEqual(rows[4], ['1', 'Traoré Moussa', '12.50', 'M']);
  assert.deepEqual(rows[7], ['4', 'Sow', '9.00', '']);
  assert.equal(rows[8][0], 'Moyenne annuelle ≥ 10 → proposition « Pass »');
  assert.equal(pdfPageCount(sofficeConvert(reportWorkbook(REPORT.slice(0, 1)), 'rapport.xlsx', 'pdf')), 1);
});
