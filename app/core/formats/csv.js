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
