// The report tables on screen, on an A4 sheet, in CSV and in .xlsx. A table is the model of
// reports_logic.js: { cols: [{ h, kind }], rows, total, note }; kinds "money", "int", "num", "pct".
import { db } from '../core/store/store.js';
import { currentUser } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { reportWorkbook, XLSX_TYPE } from '../core/formats/xlsx_writer.js';
import { printDocuments, placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { formatMoney, todayIso } from '../core/values.js';
import { exportRows, editedLine } from './reports_logic.js';

const decimal = (n) => String(Math.round(Number(n) * 100) / 100).replace('.', ',');
// Rates keep one decimal, 12,0 as well as 12,5.
const oneDecimal = (n) => (Math.round(Number(n) * 10) / 10).toFixed(1).replace('.', ',');

export function cellText(value, kind) {
  if (typeof value !== 'number') return String(value ?? '');
  if (kind === 'money') return formatMoney(value);
  if (kind === 'pct') return `${oneDecimal(value)} %`;
  if (kind === 'num') return decimal(value);
  return String(value);
}

const isNumberCol = (kind) => kind === 'money' || kind === 'int' || kind === 'num' || kind === 'pct';

export function tableBlock(table, className = 'qv-rp-table') {
  const cells = (row, tag) => row.map((v, k) => el(tag, { className: isNumberCol(table.cols[k]?.kind) ? 'n' : null }, cellText(v, table.cols[k]?.kind)));
  return el('table', { className },
    el('thead', null, el('tr', null, table.cols.map((c) => el('th', { className: isNumberCol(c.kind) ? 'n' : null }, c.h)))),
    el('tbody', null, table.rows.map((r) => el('tr', null, cells(r, 'td')))),
    table.total ? el('tfoot', null, el('tr', { className: 'qv-rp-total' }, cells(table.total, 'td'))) : null);
}

// Tables of more than six columns go on a landscape sheet.
export const isWide = (table) => table.cols.length > 6;

// An A4 sheet: the school's header, the title, the line under it, the table, who printed it.
export function reportSheet(title, line, table) {
  const doc = db() || {};
  const page = el('div', { className: 'qv-rp-sheet' + (isWide(table) ? ' A4L' : ''), dataset: { doc: 'liste', title } },
    schoolHeader(doc.school || {}),
    el('h3', { className: 'qv-rp-title' }, title),
    el('p', { className: 'qv-rp-sub' }, line),
    tableBlock(table, 'qv-rp-grid'),
    table.note ? el('p', { className: 'qv-rp-note' }, table.note) : null,
    el('p', { className: 'qv-rp-edited' }, editedLine(todayIso(), currentUser()?.login || '')));
  placeSchoolImages(page, 'liste');
  return page;
}

// CSV: amounts as plain numbers; rates and hours keep their decimal comma.
export function csvRows(table) {
  return exportRows(table).map((row, i) => (i === 0 ? row : row.map((v, k) => {
    const kind = table.cols[k]?.kind;
    if (typeof v !== 'number') return v;
    return kind === 'pct' ? oneDecimal(v) : kind === 'num' ? decimal(v) : v;
  })));
}

export function workbook(title, line, table) {
  const school = (db() || {}).school || {};
  return reportWorkbook([{
    name: title, logo: school.logo || null, landscape: isWide(table), footL: String(school.nom ?? '').trim() || 'Orvane',
    lines: [{ t: title, s: 5, h: 26 }, { t: line, s: 6 }],
    cols: table.cols.map((c) => ({ h: c.h, num: isNumberCol(c.kind), w: c.kind === 'text' || !c.kind ? 26 : 16, a: isNumberCol(c.kind) ? 'c' : '' })),
    rows: exportRows(table).slice(1),
    note: table.note || '',
  }]);
}

// "Imprimer / PDF", "Excel (CSV)" and "Excel (.xlsx)" for one table; FILE is the CSV name.
export function exportButtons(title, line, table, file) {
  const xlsxName = file.replace(/\.csv$/, '.xlsx');
  return el('div', { className: 'qv-rp-actions' },
    button('🖨 Imprimer / PDF', () => {
      try {
        if (printDocuments([reportSheet(title, line, table)], isWide(table))) logOperation('Impression · rapport financier', `${title} · ${line}`);
      } catch (error) {
        notify(`Impression impossible : ${error.message}`, true);
      }
    }, 'sec'),
    button('Excel (CSV)', () => {
      downloadFile(file, csvText(csvRows(table)), `${CSV_TYPE};charset=utf-8`);
      logOperation(`Export · ${file}`, `${title} · ${line}`);
    }, 'sec'),
    button('Excel (.xlsx)', () => {
      downloadFile(xlsxName, workbook(title, line, table), XLSX_TYPE);
      logOperation(`Export · ${xlsxName}`, `${title} · ${line}`);
    }, 'sec'));
}
