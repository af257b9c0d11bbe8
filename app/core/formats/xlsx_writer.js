// Excel workbooks written by hand: input templates that users fill in (text-formatted yellow
// cells under a frozen header) and formatted reports (logo, titles, shaded rows, A4 print setup).
import { zipStored, TEMPLATE_TIMESTAMP, DOCUMENT_TIMESTAMP } from './zip.js';
import { escapeXml, dataUrlImage } from './xml.js';

export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS_MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const NS_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const NS_PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const REL_TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
const CT = 'application/vnd.openxmlformats-officedocument.';
const INPUT_ROWS = 300;

// Column letters: 0 → A, 25 → Z, 26 → AA (bijective base 26).
export function columnLetter(index) {
  let n = index + 1;
  let letters = '';
  while (n > 0) {
    const r = (n - 1) % 26;
    letters = String.fromCharCode(65 + r) + letters;
    n = Math.floor((n - 1) / 26);
  }
  return letters;
}

// Excel refuses these characters and names longer than 31 characters.
export function safeSheetName(name, n) {
  const given = name === undefined || name === null || name === '' ? 'Feuille' + n : String(name);
  return given.replace(/[\\/?*[\]:]/g, ' ').slice(0, 31);
}

function inlineCell(ref, style, text) {
  const value = escapeXml(text);
  const t = value === '' ? '<t/>' : '<t xml:space="preserve">' + value + '</t>';
  return '<c r="' + ref + '" s="' + style + '" t="inlineStr"><is>' + t + '</is></c>';
}

function contentTypes(sheetCount, extra = {}) {
  let x = XML_HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    + '<Default Extension="xml" ContentType="application/xml"/>';
  if (extra.png) x += '<Default Extension="png" ContentType="image/png"/>';
  if (extra.jpg) x += '<Default Extension="jpg" ContentType="image/jpeg"/>';
  x += '<Override PartName="/xl/workbook.xml" ContentType="' + CT + 'spreadsheetml.sheet.main+xml"/>'
    + '<Override PartName="/xl/styles.xml" ContentType="' + CT + 'spreadsheetml.styles+xml"/>';
  for (let n = 1; n <= sheetCount; n++) {
    x += '<Override PartName="/xl/worksheets/sheet' + n + '.xml" ContentType="' + CT + 'spreadsheetml.worksheet+xml"/>';
  }
  for (const n of extra.drawings || []) {
    x += '<Override PartName="/xl/drawings/drawing' + n + '.xml" ContentType="' + CT + 'drawing+xml"/>';
  }
  return x + '</Types>';
}

const ROOT_RELS = XML_HEAD + '<Relationships xmlns="' + NS_PKG_REL + '">'
  + '<Relationship Id="rId1" Type="' + REL_TYPE + 'officeDocument" Target="xl/workbook.xml"/></Relationships>';

function workbookXml(names, definedNames = '') {
  const sheets = names.map((name, i) => '<sheet name="' + escapeXml(name) + '" sheetId="' + (i + 1) + '" r:id="rId' + (i + 1) + '"/>').join('');
  return XML_HEAD + '<workbook xmlns="' + NS_MAIN + '" xmlns:r="' + NS_REL + '"><sheets>' + sheets + '</sheets>'
    + definedNames + '</workbook>';
}

function workbookRels(count) {
  let x = XML_HEAD + '<Relationships xmlns="' + NS_PKG_REL + '">';
  for (let n = 1; n <= count; n++) {
    x += '<Relationship Id="rId' + n + '" Type="' + REL_TYPE + 'worksheet" Target="worksheets/sheet' + n + '.xml"/>';
  }
  return x + '<Relationship Id="rId' + (count + 1) + '" Type="' + REL_TYPE + 'styles" Target="styles.xml"/></Relationships>';
}

const font = (size, { b, i, color } = {}) => '<font>' + (b ? '<b/>' : '') + (i ? '<i/>' : '') + '<sz val="' + size + '"/>'
  + (color ? '<color rgb="FF' + color + '"/>' : '') + '<name val="Arial"/></font>';
const solid = (rgb) => '<fill><patternFill patternType="solid"><fgColor rgb="FF' + rgb + '"/><bgColor indexed="64"/></patternFill></fill>';
const BASE_FILLS = ['<fill><patternFill patternType="none"/></fill>', '<fill><patternFill patternType="gray125"/></fill>'];
const thin = (color) => {
  const side = (s) => '<' + s + ' style="thin">' + (color ? '<color rgb="FF' + color + '"/>' : '<color indexed="64"/>') + '</' + s + '>';
  return '<border>' + side('left') + side('right') + side('top') + side('bottom') + '<diagonal/></border>';
};
const NO_BORDER = '<border><left/><right/><top/><bottom/><diagonal/></border>';

// xf(numFmt, font, fill, border, alignment attributes or '')
function xf(numFmtId, fontId, fillId, borderId, alignment = '') {
  let x = '<xf numFmtId="' + numFmtId + '" fontId="' + fontId + '" fillId="' + fillId + '" borderId="' + borderId + '" xfId="0"';
  if (numFmtId) x += ' applyNumberFormat="1"';
  if (fontId) x += ' applyFont="1"';
  if (fillId) x += ' applyFill="1"';
  if (borderId) x += ' applyBorder="1"';
  if (!alignment) return x + '/>';
  return x + ' applyAlignment="1"><alignment ' + alignment + '/></xf>';
}

function styleSheet({ numFmts = '', fonts, fills, borders, xfs }) {
  return XML_HEAD + '<styleSheet xmlns="' + NS_MAIN + '">' + numFmts
    + '<fonts count="' + fonts.length + '">' + fonts.join('') + '</fonts>'
    + '<fills count="' + fills.length + '">' + fills.join('') + '</fills>'
    + '<borders count="' + borders.length + '">' + borders.join('') + '</borders>'
    + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    + '<cellXfs count="' + xfs.length + '">' + xfs.join('') + '</cellXfs>'
    + '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>';
}

// Template formats: 0 plain, 1 header, 2 input cell (text "@", yellow), 3 note.
const TEMPLATE_STYLES = styleSheet({
  fonts: [font(11), font(11, { b: true, color: 'FFFFFF' }), font(10, { i: true, color: '555555' })],
  fills: [...BASE_FILLS, solid('1F3864'), solid('FFF8D6')],
  borders: [NO_BORDER, thin()],
  xfs: [
    xf(0, 0, 0, 0),
    xf(0, 1, 2, 1, 'horizontal="center" vertical="center" wrapText="1"'),
    xf(49, 0, 3, 1),
    xf(0, 2, 0, 0, 'vertical="top" wrapText="1"'),
  ],
});

function colsXml(widths) {
  const list = (widths || []).map((w, i) => (w > 0 ? '<col min="' + (i + 1) + '" max="' + (i + 1) + '" width="' + w + '" customWidth="1"/>' : ''));
  const body = list.join('');
  return body ? '<cols>' + body + '</cols>' : '';
}

function frozenView(rowsAbove, extra = '') {
  if (!rowsAbove) return '<sheetViews><sheetView' + extra + ' workbookViewId="0"/></sheetViews>';
  const top = 'A' + (rowsAbove + 1);
  return '<sheetViews><sheetView' + extra + ' workbookViewId="0"><pane ySplit="' + rowsAbove + '" topLeftCell="' + top
    + '" activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="' + top + '" sqref="' + top + '"/></sheetView></sheetViews>';
}

function templateSheetXml(sheet) {
  const rows = sheet.rows || [];
  const textCols = new Set(sheet.textCols || []);
  const width = rows.reduce((m, r) => Math.max(m, r.length), 0);
  let data = '';
  rows.forEach((row, r) => {
    const header = sheet.head && r === 0;
    let cells = '';
    for (let c = 0; c < row.length; c++) {
      const style = header ? 1 : textCols.has(c) ? 2 : sheet.note ? 3 : 0;
      const value = row[c];
      const empty = value === null || value === undefined || value === '';
      if (empty && style !== 2) continue;
      const ref = columnLetter(c) + (r + 1);
      cells += empty ? '<c r="' + ref + '" s="2"/>' : inlineCell(ref, style, value);
    }
    data += '<row r="' + (r + 1) + '"' + (header ? ' ht="30" customHeight="1"' : '') + '>' + cells + '</row>';
  });
  if (sheet.head) {
    for (let r = rows.length + 1; r <= rows.length + INPUT_ROWS; r++) {
      let cells = '';
      for (let c = 0; c < width; c++) cells += '<c r="' + columnLetter(c) + r + '" s="2"/>';
      data += '<row r="' + r + '">' + cells + '</row>';
    }
  }
  return XML_HEAD + '<worksheet xmlns="' + NS_MAIN + '" xmlns:r="' + NS_REL + '">' + frozenView(sheet.head ? 1 : 0)
    + '<sheetFormatPr defaultRowHeight="15"/>' + colsXml(sheet.widths) + '<sheetData>' + data + '</sheetData></worksheet>';
}

// sheets: [{name, rows, head, widths, textCols, note}] → .xlsx bytes.
export function templateWorkbook(sheets) {
  const names = sheets.map((s, i) => safeSheetName(s.name, i + 1));
  const entries = [
    { name: '[Content_Types].xml', bytes: contentTypes(sheets.length) },
    { name: '_rels/.rels', bytes: ROOT_RELS },
    { name: 'xl/workbook.xml', bytes: workbookXml(names) },
    { name: 'xl/_rels/workbook.xml.rels', bytes: workbookRels(sheets.length) },
    { name: 'xl/styles.xml', bytes: TEMPLATE_STYLES },
  ];
  sheets.forEach((sheet, i) => entries.push({ name: 'xl/worksheets/sheet' + (i + 1) + '.xml', bytes: templateSheetXml(sheet) }));
  return zipStored(entries, TEMPLATE_TIMESTAMP);
}

// Report formats: 0 plain, 1 header, 2 text, 3 centred text, 4 number, 5 title, 6 subtitle,
// 7 note, 8-10 = 2-4 shaded, 11 bold.
const REPORT_STYLES = (() => {
  const text = 'horizontal="left" wrapText="1"';
  const centred = 'horizontal="center" wrapText="1"';
  const number = 'horizontal="center"';
  return styleSheet({
    numFmts: '<numFmts count="1"><numFmt numFmtId="164" formatCode="0.00"/></numFmts>',
    fonts: [
      font(10), font(10, { b: true, color: 'FFFFFF' }), font(15, { b: true, color: '1F3864' }),
      font(12, { b: true }), font(9, { i: true, color: '555555' }), font(10, { b: true }),
    ],
    fills: [...BASE_FILLS, solid('1F3864'), solid('F2F5FA')],
    borders: [NO_BORDER, thin('808080')],
    xfs: [
      xf(0, 0, 0, 0),
      xf(0, 1, 2, 1, 'horizontal="center" vertical="center" wrapText="1"'),
      xf(0, 0, 0, 1, text),
      xf(0, 0, 0, 1, centred),
      xf(164, 0, 0, 1, number),
      xf(0, 2, 0, 0, 'horizontal="center"'),
      xf(0, 3, 0, 0, 'horizontal="center"'),
      xf(0, 4, 0, 0, 'horizontal="center"'),
      xf(0, 0, 3, 1, text),
      xf(0, 0, 3, 1, centred),
      xf(164, 0, 3, 1, number),
      xf(0, 5, 0, 0),
    ],
  });
})();

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
// Missing values and NaN are written as empty text.
const reportText = (v) => (v === null || v === undefined || (typeof v === 'number' && !Number.isFinite(v)) ? '' : String(v));

// Points for a data row: enough lines for its longest wrapped cell, at most six.
export function reportRowHeight(row, cols) {
  let k = 1;
  cols.forEach((col, c) => {
    const width = col.w || 14;
    k = Math.max(k, Math.ceil(reportText(row[c]).length / Math.max(4, width * 1.1)));
  });
  return Math.min(k, 6) * 14 + 6;
}

// Header and footer codes: "&" starts a code, so a literal one is doubled.
const footerText = (text) => String(text).replace(/&/g, '&&');

function reportSheetXml(sheet, hasLogo) {
  const cols = sheet.cols || [];
  const lines = sheet.lines || [];
  const last = columnLetter(Math.max(cols.length, 1) - 1);
  const merges = [];
  const merge = (r) => { if (cols.length > 1) merges.push('A' + r + ':' + last + r); };
  let data = '';
  lines.forEach((line, i) => {
    const r = i + 1;
    data += '<row r="' + r + '" ht="' + (line.h || 22) + '" customHeight="1">' + inlineCell('A' + r, line.s ?? 6, line.t ?? '') + '</row>';
    merge(r);
  });
  const spacer = lines.length + 1;
  const headRow = lines.length + 2;
  data += '<row r="' + spacer + '" ht="6" customHeight="1"/>';
  data += '<row r="' + headRow + '" ht="32" customHeight="1">'
    + cols.map((col, c) => inlineCell(columnLetter(c) + headRow, 1, col.h ?? '')).join('') + '</row>';
  const rows = sheet.rows || [];
  rows.forEach((row, i) => {
    const r = headRow + 1 + i;
    const shaded = i % 2 === 1;
    let cells = '';
    cols.forEach((col, c) => {
      const ref = columnLetter(c) + r;
      const value = row[c];
      if (col.num && isNumber(value)) {
        cells += '<c r="' + ref + '" s="' + (shaded ? 10 : 4) + '"><v>' + value + '</v></c>';
        return;
      }
      const style = (col.a === 'c' ? 3 : 2) + (shaded ? 6 : 0);
      cells += inlineCell(ref, style, reportText(value));
    });
    data += '<row r="' + r + '" ht="' + reportRowHeight(row, cols) + '" customHeight="1">' + cells + '</row>';
  });
  if (sheet.note) {
    const r = headRow + rows.length + 2;
    data += '<row r="' + r + '">' + inlineCell('A' + r, 7, sheet.note) + '</row>';
    merge(r);
  }
  const widths = cols.map((col) => col.w || 14);
  const landscape = sheet.landscape !== false;
  const footer = '&L' + footerText(sheet.footL ?? 'Orvane') + '&CPage &P / &N&R&D';
  return XML_HEAD + '<worksheet xmlns="' + NS_MAIN + '" xmlns:r="' + NS_REL + '">'
    + '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>'
    + frozenView(headRow, ' showGridLines="0"')
    + '<sheetFormatPr defaultRowHeight="15"/>' + colsXml(widths)
    + '<sheetData>' + data + '</sheetData>'
    + (merges.length ? '<mergeCells count="' + merges.length + '">' + merges.map((m) => '<mergeCell ref="' + m + '"/>').join('') + '</mergeCells>' : '')
    + '<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.7" header="0.3" footer="0.3"/>'
    + '<pageSetup paperSize="9" orientation="' + (landscape ? 'landscape' : 'portrait') + '" fitToWidth="1" fitToHeight="0"/>'
    + '<headerFooter><oddFooter>' + escapeXml(footer) + '</oddFooter></headerFooter>'
    + (hasLogo ? '<drawing r:id="rId1"/>' : '')
    + '</worksheet>';
}

function drawingXml() {
  const size = '609600';
  return XML_HEAD + '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"'
    + ' xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="' + NS_REL + '">'
    + '<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>60000</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>30000</xdr:rowOff></xdr:from>'
    + '<xdr:ext cx="' + size + '" cy="' + size + '"/>'
    + '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Logo"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>'
    + '<xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>'
    + '<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="' + size + '" cy="' + size + '"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>'
    + '</xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>';
}

const singleRel = (type, target) => XML_HEAD + '<Relationships xmlns="' + NS_PKG_REL + '">'
  + '<Relationship Id="rId1" Type="' + REL_TYPE + type + '" Target="' + target + '"/></Relationships>';

// A sheet name inside a formula: between single quotes, inner quotes doubled.
const quotedName = (name) => "'" + name.replace(/'/g, "''") + "'";

// sheets: [{name, logo, landscape, footL, lines, cols, rows, note}] → .xlsx bytes.
export function reportWorkbook(sheets) {
  const names = sheets.map((s, i) => safeSheetName(s.name, i + 1));
  const logos = sheets.map((s) => (s.logo ? dataUrlImage(s.logo) : null));
  const drawings = [];
  logos.forEach((logo, i) => { if (logo) drawings.push(i + 1); });
  const defined = names.map((name, i) => {
    const r = (sheets[i].lines || []).length + 2;
    return '<definedName name="_xlnm.Print_Titles" localSheetId="' + i + '">' + escapeXml(quotedName(name) + '!$' + r + ':$' + r) + '</definedName>';
  }).join('');
  const entries = [
    {
      name: '[Content_Types].xml',
      bytes: contentTypes(sheets.length, { png: logos.some((l) => l?.ext === 'png'), jpg: logos.some((l) => l?.ext === 'jpg'), drawings }),
    },
    { name: '_rels/.rels', bytes: ROOT_RELS },
    { name: 'xl/workbook.xml', bytes: workbookXml(names, defined ? '<definedNames>' + defined + '</definedNames>' : '') },
    { name: 'xl/_rels/workbook.xml.rels', bytes: workbookRels(sheets.length) },
    { name: 'xl/styles.xml', bytes: REPORT_STYLES },
  ];
  sheets.forEach((sheet, i) => {
    const n = i + 1;
    const logo = logos[i];
    entries.push({ name: 'xl/worksheets/sheet' + n + '.xml', bytes: reportSheetXml(sheet, Boolean(logo)) });
    if (!logo) return;
    entries.push(
      { name: 'xl/worksheets/_rels/sheet' + n + '.xml.rels', bytes: singleRel('drawing', '../drawings/drawing' + n + '.xml') },
      { name: 'xl/drawings/drawing' + n + '.xml', bytes: drawingXml() },
      { name: 'xl/drawings/_rels/drawing' + n + '.xml.rels', bytes: singleRel('image', '../media/image' + n + '.' + logo.ext) },
      { name: 'xl/media/image' + n + '.' + logo.ext, bytes: logo.bytes },
    );
  });
  return zipStored(entries, DOCUMENT_TIMESTAMP);
}
