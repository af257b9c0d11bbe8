// CSV as the school's spreadsheets expect it: a byte-order mark so that Excel reads UTF-8,
// ";" between cells (the French list separator) and CR LF between rows.

export const CSV_TYPE = 'text/csv';
const BOM = '\uFEFF';

/*
 * A text that a spreadsheet would run as a formula ("=", "+", "-", "@"), or that starts with a
 * tab or a carriage return, which some programs drop before looking, gets a leading apostrophe
 * so that it stays text. Numbers stay numbers, negative ones included.
 */
export function safeCsvCell(value) {
  if (typeof value !== 'string') return value;
  return /^[=+\-@\t\r]/.test(value) ? "'" + value : value;
}

function cellText(value, quoteAll) {
  const safe = safeCsvCell(value);
  const text = safe === null || safe === undefined ? '' : String(safe);
  if (quoteAll || /[;"\n\r]/.test(text)) return '"' + text.replace(/"/g, '""') + '"';
  return text;
}

// rows: lists of cell values (text, number or nothing); every text cell is made safe
// (safeCsvCell). `quoteAll` puts every cell between double quotes, as the detailed journal does.
export function csvText(rows, { quoteAll = false } = {}) {
  return BOM + rows.map((row) => row.map((value) => cellText(value, quoteAll)).join(';')).join('\r\n');
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five bytes it leaves undefined stay
// the control characters of the same number, as browsers decode them.
const CP1252_HIGH = '\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F' +
  '\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178';

function decodeWindows1252(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 1) {
    const b = bytes[i];
    text += b >= 0x80 && b < 0xA0 ? CP1252_HIGH[b - 0x80] : String.fromCharCode(b);
  }
  return text;
}

/*
 * The text of a CSV file's bytes. A byte-order mark names the encoding (UTF-8, UTF-16 LE or BE);
 * without one the bytes are read as strict UTF-8, and as Windows-1252, what Excel writes on a
 * French Windows, when they are not UTF-8.
 */
export function decodeCsvBytes(bytes) {
  const [a, b, c] = bytes;
  if (a === 0xEF && b === 0xBB && c === 0xBF) return new TextDecoder('utf-8').decode(bytes.subarray(3));
  if (a === 0xFF && b === 0xFE) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (a === 0xFE && b === 0xFF) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return decodeWindows1252(bytes);
  }
}

// A chosen CSV file as text, whatever of the three encodings it was saved in.
export async function readCsvFile(file) {
  return decodeCsvBytes(new Uint8Array(await file.arrayBuffer()));
}

// The separator of a file: ";" unless its first line holds more commas than semicolons.
export function csvSeparator(text) {
  const end = text.indexOf('\n');
  const first = end < 0 ? text : text.slice(0, end);
  const count = (ch) => first.split(ch).length - 1;
  return count(';') >= count(',') ? ';' : ',';
}

// Rows of cell texts; quoted cells may hold separators, doubled quotes and line breaks.
export function parseCsv(text) {
  const source = text.startsWith(BOM) ? text.slice(1) : text;
  const sep = csvSeparator(source);
  const rows = [];
  let row = [];
  let cell = '';
  let pending = false; // something was read since the last row ended
  let quoted = false;
  for (let i = 0; i < source.length; i++) {
    const ch = source[i];
    if (quoted) {
      if (ch === '"') {
        if (source[i + 1] === '"') { cell += '"'; i++; } else quoted = false;
      } else cell += ch;
      continue;
    }
    if (ch === '"') {
      quoted = true;
      pending = true;
    } else if (ch === sep) {
      row.push(cell);
      cell = '';
      pending = true;
    } else if (ch === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      pending = false;
    } else if (ch !== '\r') {
      cell += ch;
      pending = true;
    }
  }
  if (pending) { row.push(cell); rows.push(row); }
  return rows.filter((r) => r.some((c) => c.trim() !== ''));
}
