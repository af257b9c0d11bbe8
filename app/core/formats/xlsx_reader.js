// Reading back the cells of .xlsx workbooks, ours or another program's: shared or inline
// strings, values, cells placed by their column letters. Formatting is ignored.
import { zipEntries, WORKBOOK_UNREADABLE } from './zip.js';
import { tagAttributes, unescapeXml } from './xml.js';

export const OLD_XLS_TITLE = 'Format non pris en charge';
export const OLD_XLS_MESSAGE = 'Ce fichier est un ancien format .xls. Ouvrez-le dans Excel puis « Enregistrer sous » → Classeur Excel (.xlsx).';

// An old binary workbook, which is not read.
export function isOldXls(fileName) {
  return /\.xls$/i.test(String(fileName || ''));
}

const SHEET_PART = /^xl\/worksheets\/sheet(\d+)\.xml$/;
const KEPT = new Set(['xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/sharedStrings.xml']);
const decoder = new TextDecoder();

// Elements may carry a namespace prefix (x:row) in files of some programs.
const element = (name) => new RegExp('<(?:\\w+:)?' + name + '\\b([^>]*?)(?:/>|>([\\s\\S]*?)</(?:\\w+:)?' + name + '>)', 'g');
const TEXT = /<(?:\w+:)?t(?:\s[^>]*)?(?:\/>|>([\s\S]*?)<\/(?:\w+:)?t>)/g;
const PHONETIC = /<(?:\w+:)?rPh\b[\s\S]*?<\/(?:\w+:)?rPh>/g;

// Concatenated text of the <t> elements of a string item (phonetic guides left out).
function itemText(xml) {
  let text = '';
  for (const m of xml.replace(PHONETIC, '').matchAll(TEXT)) text += unescapeXml(m[1] || '');
  return text;
}

export function sharedStrings(xml) {
  return [...xml.matchAll(element('si'))].map((m) => itemText(m[2] || ''));
}

// "A1" → 0, "Z9" → 25, "AA3" → 26; -1 without letters.
export function columnIndex(ref) {
  const letters = /^[A-Za-z]+/.exec(String(ref || ''));
  if (!letters) return -1;
  let n = 0;
  for (const ch of letters[0].toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

const VALUE = /<(?:\w+:)?v(?:\s[^>]*)?>([\s\S]*?)<\/(?:\w+:)?v>/;
const INLINE = /<(?:\w+:)?is\b[^>]*>([\s\S]*?)<\/(?:\w+:)?is>/;

function cellText(attrs, inner, shared) {
  if (attrs.t === 'inlineStr') {
    const is = INLINE.exec(inner);
    return is ? itemText(is[1]) : '';
  }
  const v = VALUE.exec(inner);
  const value = v ? unescapeXml(v[1]) : '';
  if (attrs.t === 's') return shared[parseInt(value, 10)] ?? '';
  return value;
}

// Rows of cell texts of one worksheet; entirely blank rows are dropped.
export function sheetRows(xml, shared = []) {
  const rows = [];
  const data = /<(?:\w+:)?sheetData\b[^>]*>([\s\S]*?)<\/(?:\w+:)?sheetData>/.exec(xml);
  if (!data) return rows;
  for (const rowMatch of data[1].matchAll(element('row'))) {
    const row = [];
    let next = 0;
    for (const cell of (rowMatch[2] || '').matchAll(element('c'))) {
      const attrs = tagAttributes(cell[1]);
      const found = columnIndex(attrs.r);
      const col = found >= 0 ? found : next;
      while (row.length < col) row.push('');
      row[col] = cellText(attrs, cell[2] || '', shared);
      next = col + 1;
    }
    if (row.some((text) => text.trim() !== '')) rows.push(row);
  }
  return rows;
}

async function workbookParts(file, options) {
  const parts = await zipEntries(file, (name) => KEPT.has(name) || SHEET_PART.test(name), {
    unreadable: WORKBOOK_UNREADABLE, ...options,
  });
  const text = (name) => (parts.has(name) ? decoder.decode(parts.get(name)) : null);
  const strings = text('xl/sharedStrings.xml');
  return { parts, text, shared: strings ? sharedStrings(strings) : [] };
}

// Rows of the worksheet with the lowest number. options: {inflate}.
export async function readWorkbookFirstSheet(file, options = {}) {
  const { parts, text, shared } = await workbookParts(file, options);
  let first = null;
  for (const name of parts.keys()) {
    const m = SHEET_PART.exec(name);
    if (m && (first === null || Number(m[1]) < first.n)) first = { n: Number(m[1]), name };
  }
  if (!first) throw new Error('Aucune feuille trouvée dans le classeur.');
  return sheetRows(text(first.name), shared);
}

// "worksheets/sheet2.xml" or "/xl/worksheets/sheet2.xml" → the part name in the archive.
function partName(target) {
  const path = target.startsWith('/') ? target.slice(1) : 'xl/' + target;
  const out = [];
  for (const piece of path.split('/')) {
    if (piece === '..') out.pop();
    else if (piece !== '.' && piece !== '') out.push(piece);
  }
  return out.join('/');
}

// Every sheet in workbook order: [{name, rows}]. options: {inflate}.
export async function readWorkbook(file, options = {}) {
  const { text, shared } = await workbookParts(file, options);
  const workbook = text('xl/workbook.xml');
  if (workbook === null) throw new Error('Classeur Excel illisible.');
  const targets = new Map();
  for (const m of (text('xl/_rels/workbook.xml.rels') || '').matchAll(element('Relationship'))) {
    const attrs = tagAttributes(m[1]);
    if (attrs.Id && attrs.Target) targets.set(attrs.Id, partName(attrs.Target));
  }
  return [...workbook.matchAll(element('sheet'))].map((m, i) => {
    const attrs = tagAttributes(m[1]);
    const part = targets.get(attrs.id) || 'xl/worksheets/sheet' + (i + 1) + '.xml';
    const xml = text(part);
    return { name: attrs.name || 'Feuille ' + (i + 1), rows: xml === null ? [] : sheetRows(xml, shared) };
  });
}
