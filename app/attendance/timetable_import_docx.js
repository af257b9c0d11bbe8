// The tables of a Word (.docx) document, as grids of cell texts with the text that comes before
// each one, read through the project's own ZIP reader. An archive entry may inflate to far more
// than the file's size: the inflation stops past a bound.
import { zipEntry, DOCUMENT_UNREADABLE } from '../core/formats/zip.js';
import { tagAttributes, unescapeXml } from '../core/formats/xml.js';
import { norm } from './timetable_import_logic.js';

export const INFLATED_MAX = 50 * 1024 * 1024;
export const DOCX_TEXTS = {
  tooBig: 'une partie du fichier Word dépasse 50 Mo une fois décompressée : fichier refusé',
  empty: 'document vide',
};
const DOCUMENT_PART = 'word/document.xml';
const MAIN_NAMESPACES = ['http://schemas.openxmlformats.org/wordprocessingml/2006/main', 'http://purl.oclc.org/ooxml/wordprocessingml/main'];

class TooBig extends Error {}

// Raw DEFLATE through the browser's stream, stopped as soon as the output passes `limit` bytes.
export async function inflateBounded(bytes, limit = INFLATED_MAX) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      await reader.cancel().catch(() => {});
      throw new TooBig(DOCX_TEXTS.tooBig);
    }
    chunks.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return out;
}

// The prefix the document gives the WordprocessingML namespace ('' when it is the default one).
function mainPrefix(xml) {
  for (const m of xml.matchAll(/xmlns(?::([\w.-]+))?\s*=\s*["']([^"']*)["']/g)) {
    if (MAIN_NAMESPACES.includes(m[2])) return m[1] || '';
  }
  return null;
}

const TOKEN = /<(\/?)(?:([\w.-]+):)?([\w.-]+)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>|<!\[CDATA\[([\s\S]*?)\]\]>|<[?!][^>]*>|([^<]+)/g;

/*
 * [{ grid, context }] for each table outside any other table, in document order: grid is rows of
 * cell texts (a cell spanning n grid columns counted n times, a vertical-merge continuation taking
 * the text above it), context the normalised text of the paragraphs since the previous table.
 */
export function docxTables(xml) {
  const prefix = mainPrefix(xml);
  if (prefix === null || !new RegExp(`<${prefix ? prefix + ':' : ''}body\\b`).test(xml)) throw new Error(DOCX_TEXTS.empty);
  const out = [];
  let context = '';
  let depth = 0;
  let inBody = false;
  let inText = false;
  let paragraph = null;
  let grid = null;
  let row = null;
  let cell = null;
  for (const m of xml.matchAll(TOKEN)) {
    if (m[7] !== undefined || m[6] !== undefined) {
      if (inText && paragraph !== null) paragraph += m[6] !== undefined ? m[6] : unescapeXml(m[7]);
      continue;
    }
    if (m[3] === undefined || (m[2] || '') !== prefix) continue;
    const closing = m[1] === '/';
    const empty = m[5] === '/';
    const name = m[3];
    if (name === 'body') { inBody = !closing; continue; }
    if (!inBody) continue;
    if (name === 't') { inText = !closing && !empty; continue; }
    // A tab stop defined in a paragraph's properties carries a position; a tab character does not.
    if (name === 'tab' && !closing && paragraph !== null && !/\bpos\s*=/.test(m[4])) paragraph += ' ';
    else if ((name === 'br' || name === 'cr') && !closing && paragraph !== null) paragraph += '\n';
    else if (name === 'p') {
      if (!closing) paragraph = '';
      if (closing || empty) {
        const text = paragraph || '';
        if (cell) cell.paras.push(text);
        else if (!depth) context += ' ' + text;
        paragraph = null;
      }
    } else if (name === 'tbl' && !empty) {
      depth += closing ? -1 : 1;
      if (!closing && depth === 1) grid = [];
      if (closing && depth === 0) {
        out.push({ grid, context: norm(context) });
        context = '';
        grid = null;
      }
    } else if (depth !== 1) {
      continue;
    } else if (name === 'tr') {
      if (!closing) row = [];
      if (closing || empty) { grid.push(resolveMerges(row, grid[grid.length - 1])); row = null; }
    } else if (name === 'tc') {
      if (!closing) cell = { paras: [], span: 1, merged: false };
      if ((closing || empty) && cell && row) {
        for (let i = 0; i < cell.span; i++) row.push({ text: cell.paras.join('\n').trim(), merged: cell.merged });
        cell = null;
      }
    } else if (cell && !closing && name === 'gridSpan') {
      cell.span = Math.max(1, Math.min(64, parseInt(tagAttributes(m[4]).val, 10) || 1));
    } else if (cell && !closing && name === 'vMerge') {
      cell.merged = (tagAttributes(m[4]).val || 'continue') === 'continue';
    }
  }
  return out;
}

function resolveMerges(row, above) {
  return row.map((c, k) => (c.merged && above ? String(above[k] ?? '') : c.text));
}

// The tables of a .docx file's bytes; a damaged archive or an entry too large is an error.
export async function readDocxTables(bytes) {
  let part;
  try {
    part = await zipEntry(bytes, DOCUMENT_PART, { inflate: (data) => inflateBounded(data), unreadable: DOCUMENT_UNREADABLE });
  } catch (error) {
    if (error instanceof TooBig || error?.cause instanceof TooBig) throw new Error(DOCX_TEXTS.tooBig);
    throw error;
  }
  let xml;
  try {
    xml = new TextDecoder('utf-8', { fatal: true }).decode(part);
  } catch {
    throw new Error(DOCUMENT_UNREADABLE);
  }
  return docxTables(xml);
}
