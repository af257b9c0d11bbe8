// The timetable printouts, A4 landscape: a class's or a teacher's grid under the school's
// letterhead, and the school-wide sheets with several classes per page.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { classTeacher } from '../academics/classes_logic.js';
import {
  gridDays, classGrid, classCellLines, teacherGrid, mergeRuns, staffLabel, classesByLevel, classSpans, runText,
} from './timetable_grid.js';

export const KIND = 'edt';
const FONT_PT = { 2: 10, 3: 8, 4: 7 };

const yearOf = (doc) => String(doc.school?.annee ?? '');
const cellContent = (lines) => lines.map((line, i) => el(i ? 'div' : 'strong', { className: i ? 'qv-edt-p-sub' : '' }, line));

/*
 * A table from rows of cell line lists, merged down each day column where the texts are equal
 * (or as SPANS say, when given). ROWS: [{ head, band (a break name spanning the days) or cells: [lines] }].
 */
function mergedTable(head, rows, className, title = null, given = null) {
  const columns = head.length - 1;
  const spans = given || [];
  for (let c = 0; !given && c < columns; c++) {
    spans.push(mergeRuns(rows.map((r) => (r.band !== undefined ? '' : r.cells[c].join(' '))), rows.map((r) => r.band !== undefined)));
  }
  return el('table', { className },
    el('thead', null,
      title ? el('tr', null, el('th', { className: 'qv-edt-p-title', colSpan: head.length }, title)) : null,
      el('tr', null, head.map((h) => el('th', null, h)))),
    el('tbody', null, rows.map((row, r) => el('tr', { className: row.band !== undefined || row.short ? 'qv-edt-p-break' : '' },
      el('th', null, row.head),
      row.band !== undefined
        ? el('td', { colSpan: columns }, row.band)
        : row.cells.map((lines, c) => (spans[c][r] === 0 ? null
          : el('td', { rowSpan: spans[c][r], className: lines[0] === 'Fermé' ? 'qv-edt-p-closed' : '' }, cellContent(lines))))))));
}

// The rows of a class's printed table with the runs the workstation joins (KEYS), and their spans.
function classRows(doc, cls, days, keys, breakName) {
  const grid = classGrid(doc, cls.id, days);
  const lines = (cell) => classCellLines(cell, cls, true);
  const { spans, joined } = classSpans(grid, days, cls, keys, lines);
  const rows = grid.map(({ period, cells }, r) => (period.isBreak
    ? { head: period.label, band: breakName(period) }
    : { head: period.label, cells: cells.map((cell, c) => (joined[c][r] > 1 ? [...lines(cell), runText(joined[c][r])] : lines(cell))) }));
  return { rows, spans };
}

function sheet(doc, title, table) {
  const page = el('div', { className: 'A4L qv-edt-sheet', dataset: { doc: KIND, title } },
    schoolHeader(doc.school || {}),
    el('h2', { className: 'qv-edt-p-h' }, title),
    table);
  placeSchoolImages(page, KIND);
  return page;
}

export function classSheet(doc, cls, keys = new Set()) {
  const days = gridDays(doc);
  const { rows, spans } = classRows(doc, cls, days, keys, (p) => p.breakName);
  const title = `Emploi du temps — ${cls.lib} — ${yearOf(doc)}`;
  return sheet(doc, title, mergedTable(['Horaires', ...days.map((d) => d.name)], rows, 'qv-edt-p-table', null, spans));
}

export function teacherSheet(doc, staff) {
  const { days, rows } = teacherGrid(doc, staff.id);
  const title = `Emploi du temps — ${staffLabel(staff)} — ${yearOf(doc)}`;
  const body = rows.map(({ period, cells }) => ({ head: period.label, cells: cells.map((c) => c.lines), short: period.isBreak }));
  return sheet(doc, title, mergedTable(['Horaires', ...days.map((d) => d.name)], body, 'qv-edt-p-table'));
}

// One class's table of the school-wide print, for the chosen days (working days only).
function schoolClassTable(doc, cls, days, keys) {
  const teacher = classTeacher(doc, cls);
  const title = `EMPLOI DU TEMPS — ${cls.lib}` + (teacher ? `  (Titulaire : ${staffLabel(teacher)})` : '');
  const { rows, spans } = classRows(doc, cls, days, keys, (p) => p.breakName.toUpperCase());
  return mergedTable(['Horaires', ...days.map((d) => d.name)], rows, 'qv-edt-p-table qv-edt-p-school', title, spans);
}

/*
 * The whole school: classes by level then name, perPage (2, 3 or 4) to an A4 landscape page,
 * separated by a dotted line, under "<school> — Année scolaire <year>".
 */
export function schoolSheets(doc, classes, dayNumbers, perPage, keys = new Set()) {
  const days = gridDays(doc, false).filter((d) => dayNumbers.includes(d.day));
  const sorted = classesByLevel(classes);
  const pages = [];
  for (let i = 0; i < sorted.length; i += perPage) {
    const page = el('div', {
      className: 'A4L qv-edt-sheet qv-edt-school', dataset: { doc: KIND, title: `Emplois du temps — ${yearOf(doc)}` },
      style: { fontSize: `${FONT_PT[perPage] || FONT_PT[3]}pt` },
    },
    el('div', { className: 'qv-edt-p-line' }, `${doc.school?.nom || ''} — Année scolaire ${yearOf(doc)}`),
    sorted.slice(i, i + perPage).map((cls) => el('div', { className: 'qv-edt-p-class' }, schoolClassTable(doc, cls, days, keys))));
    pages.push(page);
  }
  return pages;
}
