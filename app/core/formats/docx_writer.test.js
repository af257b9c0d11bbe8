import { test } from 'node:test';
import assert from 'node:assert/strict';
import { wordDocument, HALF_WIDTH } from './docx_writer.js';
import { zipEntries, zipEntry } from './zip.js';
import { HAS_PYTHON, HAS_SOFFICE, pythonZipReport, sofficeConvert, pdfPageCount, pngDataUrl, tinyPng } from './office_check.js';

const decode = (bytes) => new TextDecoder().decode(bytes);
const documentOf = async (bytes) => decode(await zipEntry(bytes, 'word/document.xml'));
const count = (text, pattern) => (text.match(pattern) || []).length;

// A report card laid out the way the cards are: header, title, marks table, signatures.
function card(name) {
  const border = { val: 'single', sz: 4, color: '808080' };
  return [
    {
      table: [[
        { w: 1400, blocks: [{ p: [{ pic: 'logo', mm: 18 }] }] },
        { w: 6459, valign: 'center', blocks: [{ p: 'LYCÉE « LES ÉTOILES »', b: true, size: 20, align: 'center' }, { p: 'Tel : 20 22 33 44', size: 14, align: 'center' }] },
      ]],
      widths: [1400, 6459],
    },
    { p: [{ t: 'BULLETIN DE NOTES DU 1ER TRIMESTRE', b: true, u: true, color: '#1f3864', size: 22 }], align: 'center', before: 120, after: 60 },
    { p: ['Élève : ', { t: name, b: true }] },
    {
      table: [
        { cells: [{ text: 'Matières', w: 3000, vmerge: 'restart', fill: 'D9E2F3', b: true }, { text: 'Notes', w: 2000, span: 2, align: 'center', fill: 'D9E2F3' }], header: true },
        [{ w: 3000, vmerge: 'continue' }, { text: 'Classe', w: 1000 }, { text: 'Compo.', w: 1000 }],
        { cells: [{ text: 'Maths & <PC>', w: 3000, margins: { left: 80, right: 40 } }, { text: '12,5', w: 1000 }, { text: '14', w: 1000, borders: { bottom: { val: 'double', sz: 6, color: '6B1F2A' } } }], h: 300, exact: true },
      ],
      widths: [3000, 1000, 1000],
      borders: border,
    },
    { table: [[{ text: 'TOTAL', w: 3000, span: 3 }]], widths: [3000, 1000, 1000], borders: 'single' },
    {
      table: [[
        { w: 3900, blocks: [{ p: 'Le titulaire' }, { table: [[{ text: 'signature', w: 2000 }]], widths: [2000] }] },
        { w: 3959, align: 'right', blocks: [{ p: ['LE DIRECTEUR', { pic: 'cachet', w: 26, float: { x: 10, y: 2 } }] }, { p: 'Kati, le 20/12/2026\tNB\nligne' }] },
      ]],
      widths: [3900, 3959],
    },
  ];
}
const PICTURES = { font: 'Cambria', logo: pngDataUrl(30, 20), cachet: pngDataUrl(40, 40), qr: tinyPng(21, 21) };

test('Word document parts, pictures and the 2025 stamp', { skip: !HAS_PYTHON && 'python3 absent' }, async () => {
  const bytes = wordDocument([card('Diarra Awa')], 'two', PICTURES);
  const report = pythonZipReport(bytes);
  assert.equal(report.bad, null);
  assert.deepEqual(report.xmlErrors, []);
  assert.deepEqual(report.entries.map((e) => e.name), [
    '[Content_Types].xml', '_rels/.rels', 'word/document.xml', 'word/_rels/document.xml.rels',
    'word/media/qr.png', 'word/media/logo.png', 'word/media/cachet.png',
  ]);
  for (const entry of report.entries) assert.deepEqual(entry.date, [2025, 1, 1, 12, 0, 0]);
  const parts = await zipEntries(bytes);
  const types = decode(parts.get('[Content_Types].xml'));
  for (const ext of ['rels', 'xml', 'png', 'jpg']) assert.match(types, new RegExp('<Default Extension="' + ext + '"'));
  assert.match(types, /<Override PartName="\/word\/document.xml" ContentType="application\/vnd.openxmlformats-officedocument.wordprocessingml.document.main\+xml"\/>/);
  const rels = decode(parts.get('word/_rels/document.xml.rels'));
  for (const [id, target] of [['rIdQr', 'media/qr.png'], ['rIdLogo', 'media/logo.png'], ['rIdCachet', 'media/cachet.png']]) {
    assert.match(rels, new RegExp('Id="' + id + '" Type="[^"]*/image" Target="' + target + '"'));
  }
  // Without a stamp, and with a JPEG logo: only what is present is packed.
  const jpeg = 'data:image/jpeg;base64,' + Buffer.from([0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 50, 0, 100, 3, 0, 0, 0xFF, 0xD9]).toString('base64');
  const fewer = await zipEntries(wordDocument([card('X')], 'one', { logo: jpeg }));
  assert.deepEqual([...fewer.keys()].filter((n) => n.startsWith('word/media/')), ['word/media/logo.jpg']);
  assert.doesNotMatch(decode(fewer.get('word/_rels/document.xml.rels')), /rIdCachet|rIdQr/);
  // The cachet run of the card is left out rather than pointing at nothing.
  assert.doesNotMatch(decode(fewer.get('word/document.xml')), /rIdCachet/);
  // JPEG size read from its frame header: 100 × 50 with the longer side at 18 mm.
  assert.match(decode(fewer.get('word/document.xml')), /<wp:extent cx="648000" cy="324000"\/>/);
});

test('landscape: three cards give two pages of two halves and a dashed gutter', async () => {
  const xml = await documentOf(wordDocument([card('A'), card('B'), card('C')], 'two', PICTURES));
  assert.equal(HALF_WIDTH, 7859);
  assert.match(xml, /<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"\/><w:pgMar w:top="360" w:right="360" w:bottom="360" w:left="360"/);
  const pages = xml.split('<w:pageBreakBefore/>');
  assert.equal(pages.length, 2);
  const grid = '<w:tblGrid><w:gridCol w:w="7859"/><w:gridCol w:w="400"/><w:gridCol w:w="7859"/></w:tblGrid>';
  assert.equal(count(xml, new RegExp(grid, 'g')), 2);
  assert.equal(count(xml, /<w:tblW w:w="16118" w:type="dxa"\/>/g), 2);
  assert.equal(count(xml, /<w:left w:val="dashed" w:sz="4" w:space="0" w:color="999999"\/>/g), 2);
  assert.equal(count(pages[0], /BULLETIN DE NOTES/g), 2);
  assert.equal(count(pages[1], /BULLETIN DE NOTES/g), 1);
  // The last page's right half holds nothing but its closing paragraph.
  const halves = pages[1].split('<w:tcW w:w="7859" w:type="dxa"/></w:tcPr>');
  assert.equal(halves.length, 3);
  assert.match(halves[2], /^<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="20" w:lineRule="exact"\/><w:rPr><w:sz w:val="2"\/><w:szCs w:val="2"\/><\/w:rPr><\/w:pPr><\/w:p><\/w:tc><\/w:tr><\/w:tbl>/);
  // Rows never split across pages.
  assert.equal(count(xml, /<w:tr>/g), count(xml, /<w:tr><w:trPr><w:cantSplit\/>/g));
});

test('portrait: one card per page', async () => {
  const xml = await documentOf(wordDocument([card('A'), card('B'), card('C')], 'one', PICTURES));
  assert.match(xml, /<w:pgSz w:w="11906" w:h="16838"\/><w:pgMar w:top="567" w:right="567" w:bottom="567" w:left="567"/);
  assert.equal(count(xml, /<w:pageBreakBefore\/>/g), 2);
  assert.doesNotMatch(xml, /w:w="16118"/);
  assert.equal(count(xml, /BULLETIN DE NOTES/g), 3);
  const empty = await documentOf(wordDocument([], 'one'));
  assert.match(empty, /<w:body><w:p>.*<\/w:p><w:sectPr>/);
});

test('runs, paragraphs and cells carry their formatting; text is escaped', async () => {
  const xml = await documentOf(wordDocument([card('Koné "Issa" & <fils>')], 'one', PICTURES));
  assert.match(xml, /<w:t xml:space="preserve">Koné &quot;Issa&quot; &amp; &lt;fils&gt;<\/w:t>/);
  assert.match(xml, /<w:t xml:space="preserve">Maths &amp; &lt;PC&gt;<\/w:t>/);
  const font = '<w:rFonts w:ascii="Cambria" w:hAnsi="Cambria" w:cs="Cambria" w:eastAsia="Cambria"/>';
  assert.ok(xml.includes('<w:r><w:rPr>' + font + '<w:sz w:val="15"/><w:szCs w:val="15"/></w:rPr><w:t xml:space="preserve">Élève : </w:t></w:r>'));
  assert.ok(xml.includes('<w:rPr>' + font + '<w:b/><w:color w:val="1F3864"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:u w:val="single"/></w:rPr><w:t xml:space="preserve">BULLETIN DE NOTES DU 1ER TRIMESTRE</w:t>'));
  assert.match(xml, /<w:spacing w:before="120" w:after="60" w:line="240" w:lineRule="auto"\/><w:jc w:val="center"\/>/);
  assert.match(xml, /<w:t xml:space="preserve">Kati, le 20\/12\/2026<\/w:t><w:tab\/><w:t xml:space="preserve">NB<\/w:t><w:br\/><w:t xml:space="preserve">ligne<\/w:t>/);
  // Cells: width, span, vertical merge, shading, margins, borders, alignment.
  assert.match(xml, /<w:tcPr><w:tcW w:w="3000" w:type="dxa"\/><w:vMerge w:val="restart"\/><w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"\/><\/w:tcPr><w:p><w:pPr>[^]*?<w:b\/>[^]*?Matières/);
  assert.match(xml, /<w:tcW w:w="2000" w:type="dxa"\/><w:gridSpan w:val="2"\/><w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"\/><\/w:tcPr><w:p><w:pPr><w:spacing[^>]*\/><w:jc w:val="center"\/>/);
  assert.match(xml, /<w:tcPr><w:tcW w:w="3000" w:type="dxa"\/><w:vMerge\/><\/w:tcPr><w:p>/);
  assert.match(xml, /<w:tcMar><w:left w:w="80" w:type="dxa"\/><w:right w:w="40" w:type="dxa"\/><\/w:tcMar>/);
  assert.match(xml, /<w:tcBorders><w:bottom w:val="double" w:sz="6" w:space="0" w:color="6B1F2A"\/><\/w:tcBorders>/);
  assert.match(xml, /<w:tcW w:w="6459" w:type="dxa"\/><w:vAlign w:val="center"\/>/);
  assert.match(xml, /<w:trPr><w:cantSplit\/><w:trHeight w:val="300" w:hRule="exact"\/><\/w:trPr>/);
  assert.match(xml, /<w:trPr><w:cantSplit\/><w:tblHeader\/><\/w:trPr>/);
  assert.match(xml, /<w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="808080"\/>.*?<w:insideV w:val="single" w:sz="4" w:space="0" w:color="808080"\/><\/w:tblBorders>/);
  assert.match(xml, /<w:tblW w:w="5000" w:type="dxa"\/>.*?<w:tblLayout w:type="fixed"\/>/);
  // Two tables in a row are kept apart, and a cell ending with a table is closed by a paragraph.
  assert.doesNotMatch(xml, /<\/w:tbl><w:tbl>/);
  assert.doesNotMatch(xml, /<\/w:tbl><\/w:tc>/);
});

test('pictures keep their proportions; the floating stamp is anchored; ids are unique', async () => {
  const xml = await documentOf(wordDocument([card('A'), card('B')], 'two', PICTURES));
  // Logo 30 × 20 px with its longer side at 18 mm; stamp 40 × 40 px at 26 mm wide.
  assert.equal(count(xml, /<wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="648000" cy="432000"\/>/g), 2);
  assert.match(xml, /<a:blip r:embed="rIdLogo"\/>/);
  assert.match(xml, /<wp:anchor [^>]*behindDoc="0"[^>]*><wp:simplePos x="0" y="0"\/><wp:positionH relativeFrom="column"><wp:posOffset>360000<\/wp:posOffset><\/wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>72000<\/wp:posOffset><\/wp:positionV><wp:extent cx="936000" cy="936000"\/>/);
  const ids = [...xml.matchAll(/<wp:docPr id="(\d+)"/g)].map((m) => m[1]);
  assert.equal(ids.length, 4);
  assert.equal(new Set(ids).size, 4);
  const withQr = await documentOf(wordDocument([[{ p: [{ pic: 'qr', mm: 14 }, 'Notes en ligne'] }]], 'one', PICTURES));
  assert.match(withQr, /<a:blip r:embed="rIdQr"\/>.*<a:ext cx="504000" cy="504000"\/>/);
});

test('LibreOffice lays three landscape cards on two pages and three portrait cards on three', { skip: !HAS_SOFFICE && 'soffice absent' }, () => {
  const items = [card('A'), card('B'), card('C')];
  const landscape = sofficeConvert(wordDocument(items, 'two', PICTURES), 'bulletins.docx', 'pdf');
  assert.equal(pdfPageCount(landscape), 2);
  assert.equal(count(Buffer.from(landscape).toString('latin1'), /\/Subtype\s*\/Image/g) > 0, true);
  assert.equal(pdfPageCount(sofficeConvert(wordDocument(items, 'one', PICTURES), 'bulletins.docx', 'pdf')), 3);
});
