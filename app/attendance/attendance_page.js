// Page "presence_eleves": the monthly grid of a class, where only absences and lateness are marked.
// A secretary types a whole month from the keyboard: arrows move, X (or A), R, J set a mark and go
// down to the next student, P or Suppr clears it, Space or Enter cycles it as a click does.
import { db } from '../core/store/store.js';
import { finishOperation, operationContext } from '../core/operations.js';
import { currentUser } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { SCHOOL_MONTHS, todayIso, formatDateFr } from '../core/values.js';
import { activeStudentsOfClass } from '../academics/classes_logic.js';
import {
  ATT_TEXTS, SHOWN, monthDays, monthTitle, monthTotals, dayMark, setDayMark, cycleDayMark, clearDay, markOfKey,
  mayMarkDays, displayName, schoolMonthOf, schoolRates, termRange,
} from './attendance_logic.js';
import { confirmDialog } from '../core/ui/dialogs.js';
import { printMonthSheet, columnsDialog, ratesTable, ratesSheet } from './attendance_print.js';
import { printDocuments } from '../core/print/print.js';
import { openDialog } from '../core/ui/dialogs.js';
import { parentAlertsDialog } from './parent_alerts_dialog.js';
import { imageImportDialog } from './image_import_dialog.js';

// Kept until the application is reloaded.
const state = { month: schoolMonthOf(todayIso()), day: '', focus: null };

export const opContext = () => operationContext();

const TOTALS = ['Présent (j)', 'Retards', 'Absences', 'Justifiées', 'Assiduité'];

function monthPicker(doc) {
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Mois' } },
    SCHOOL_MONTHS.map((_, i) => el('option', { value: String(i) }, monthTitle(doc, i))));
  select.value = String(state.month);
  select.addEventListener('change', () => {
    state.month = Number(select.value);
    state.day = '';
    state.focus = null;
    redrawKeepScroll();
  });
  return el('label', { className: 'qv-att-month' }, 'Mois : ', select);
}

function totalCells(t) {
  return [t.present, t.R, t.A, t.J, t.rate].map((v) => el('td', { className: 'n qv-att-tot' }, String(v)));
}

// A mark updates its own cell and its row's totals in place: the grid is never rebuilt while a
// month is typed, so a key costs the same in a school of 300 or of 6,000.
function write(table, cell, result, next = cell) {
  const done = finishOperation(result, { redraw: false });
  if (done) refreshRow(table, cell.closest('tr'));
  (done ? next : cell).focus();
}

function refreshRow(table, tr) {
  const doc = db();
  const sid = tr.querySelector('td.qv-att-cell')?.dataset.sid;
  const days = table.qvDays;
  for (const td of tr.querySelectorAll('td.qv-att-cell.on')) {
    const mark = dayMark(doc, td.dataset.date, sid);
    td.classList.remove('mA', 'mR', 'mJ');
    if (mark) td.classList.add(`m${mark}`);
    td.textContent = mark ? SHOWN[mark] : '';
  }
  const t = monthTotals(doc, sid, days);
  [t.present, t.R, t.A, t.J, t.rate].forEach((v, i) => { tr.querySelectorAll('td.qv-att-tot')[i].textContent = String(v); });
}

function cellAt(table, row, col) {
  return table.querySelector(`td[data-row="${row}"][data-col="${col}"]`);
}

// Next school-day cell from (ROW, COL) in direction (DR, DC), or null at the edge.
function neighbour(table, row, col, dr, dc) {
  for (let r = row + dr, c = col + dc; ; r += dr, c += dc) {
    const cell = cellAt(table, r, c);
    if (!cell) return null;
    if (cell.classList.contains('on')) return cell;
    if (dr) return null;
  }
}

function grid(doc, cls, days, students, editable) {
  const head = el('tr', null, el('th', null, 'N°'), el('th', { className: 'qv-att-name' }, 'Élève'),
    days.map((d) => el('th', {
      className: `qv-att-day${d.school ? '' : ' off'}${state.day === d.iso ? ' sel' : ''}`,
      title: d.tip,
      onclick: () => { state.day = d.iso; redrawKeepScroll(); },
    }, el('div', null, String(d.day)), el('div', { className: 'qv-att-wd' }, d.tip.slice(0, 1)))),
    TOTALS.map((t) => el('th', { className: 'qv-att-tot' }, t)));
  const rows = students.map((s, r) => el('tr', null,
    el('td', { className: 'n' }, String(r + 1)),
    el('td', { className: 'qv-att-name' }, displayName(s)),
    days.map((d, c) => {
      const mark = d.school ? dayMark(doc, d.iso, s.id) : '';
      return el('td', {
        className: `qv-att-cell${d.school ? ' on' : ' off'}${mark ? ` m${mark}` : ''}${state.day === d.iso ? ' sel' : ''}`,
        tabIndex: d.school && editable ? -1 : undefined,
        dataset: { row: r, col: c, sid: s.id, date: d.iso },
        title: `${displayName(s)} — ${d.tip}`,
      }, mark ? SHOWN[mark] : '');
    }),
    totalCells(monthTotals(doc, s.id, days))));
  const table = el('table', { className: 'qv-table qv-att-grid' }, el('thead', null, head), el('tbody', null, rows));
  table.qvDays = days;
  if (!editable) return table;
  const at = (cell) => ({ classId: cls.id, date: cell.dataset.date, studentId: cell.dataset.sid });
  const pos = (cell) => ({ row: Number(cell.dataset.row), col: Number(cell.dataset.col) });
  table.addEventListener('click', (e) => {
    const cell = e.target.closest?.('td.qv-att-cell.on');
    if (cell) write(table, cell, cycleDayMark(db(), opContext(), at(cell)));
  });
  // A redraw of the whole page (a day chosen, a day cleared) puts the focus back where it was.
  table.addEventListener('focusin', (e) => {
    const cell = e.target.closest?.('td.qv-att-cell.on');
    if (cell) state.focus = pos(cell);
  });
  table.addEventListener('keydown', (e) => {
    const cell = e.target.closest?.('td.qv-att-cell.on');
    if (!cell || e.ctrlKey || e.altKey || e.metaKey) return;
    const { row, col } = pos(cell);
    const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    if (moves[e.key]) {
      e.preventDefault();
      neighbour(table, row, col, ...moves[e.key])?.focus();
      return;
    }
    if (e.key === ' ' || e.key === 'Enter') {
      e.preventDefault();
      write(table, cell, cycleDayMark(db(), opContext(), at(cell)));
      return;
    }
    const value = markOfKey(e.key);
    if (value === null) return;
    e.preventDefault();
    // A typed mark goes down the day's column, as a paper sheet is read.
    write(table, cell, setDayMark(db(), opContext(), { ...at(cell), value }), neighbour(table, row, col, 1, 0) || cell);
  });
  return table;
}

function restoreFocus(view) {
  if (!state.focus) return;
  const { row, col } = state.focus;
  const cell = view.querySelector(`td.qv-att-cell.on[data-row="${row}"][data-col="${col}"]`);
  if (!cell) return;
  // The shell attaches the view before drawing it, so the next key already lands on the cell; its
  // scroll is put back after the drawing, then the cell is brought into sight.
  cell.focus({ preventScroll: true });
  setTimeout(() => { if (cell.isConnected) cell.scrollIntoView({ block: 'nearest', inline: 'nearest' }); }, 0);
}

async function clearChosenDay(cls, action) {
  if (!state.day) {
    notify(action === 'Tout présent' ? ATT_TEXTS.noDay : ATT_TEXTS.noDayClear, true);
    return;
  }
  if (action === 'Effacer le jour') {
    const d = state.day;
    const ok = await confirmDialog(`Effacer toutes les marques du ${Number(d.slice(8, 10))} ${SCHOOL_MONTHS[schoolMonthOf(d)].toLowerCase()} ?`, 'Effacer');
    if (!ok) return;
  }
  finishOperation(clearDay(db(), opContext(), { classId: cls.id, date: state.day }, action));
}

// The school's rates of a term, counted up to today while the term runs.
function ratesDialog() {
  const doc = db();
  const semesters = Number(doc.school?.trimestres) === 2;
  const word = semesters ? 'semestre' : 'trimestre';
  const count = semesters ? 2 : 3;
  const pick = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Période' } },
    Array.from({ length: count }, (_, i) => el('option', { value: String(i + 1) }, `${i === 0 ? '1er' : `${i + 1}e`} ${word}`)));
  const holder = el('div');
  let shown = null;
  const draw = () => {
    const { from, to } = termRange(doc, pick.value);
    const today = todayIso();
    const end = to < today ? to : today;
    const rates = schoolRates(doc, from, end);
    const title = `Assiduité des élèves — ${pick.selectedOptions[0].textContent} — ${doc.school?.annee || ''}`;
    const subtitle = end < from ? `La période commence le ${formatDateFr(from)}.`
      : `Du ${formatDateFr(from)} au ${formatDateFr(end)} : ${rates.schoolDays} jour(s) de classe`;
    shown = { title, subtitle, rates };
    holder.replaceChildren(el('p', { className: 'qv-hint' }, subtitle), ratesTable(doc, rates));
  };
  pick.addEventListener('change', draw);
  draw();
  void openDialog('📊 Assiduité de l\'école', el('div', null, el('label', null, 'Période : ', pick), holder), [
    { t: 'Fermer', cls: 'sec' },
    { t: '🖨 Imprimer', fn: () => { printDocuments([ratesSheet(doc, shown.title, shown.subtitle, shown.rates)]); return false; } },
  ], 720);
}

function render(view) {
  const doc = db();
  const cls = currentClass();
  if (!cls) {
    view.append(el('div', { className: 'qv-card' }, ATT_TEXTS.noClass));
    return;
  }
  const user = currentUser();
  const editable = mayMarkDays(doc, user, cls.id);
  const days = monthDays(doc, state.month);
  const students = activeStudentsOfClass(doc, cls.id);
  view.append(toolbar(classPicker(() => { state.focus = null; redrawKeepScroll(); }), monthPicker(doc),
    editable ? button('Tout présent (jour choisi)', () => clearChosenDay(cls, 'Tout présent'), 'sec') : null,
    editable ? button('Effacer le jour', () => clearChosenDay(cls, 'Effacer le jour'), 'sec') : null));
  view.append(el('p', { className: 'qv-hint' }, ATT_TEXTS.legend,
    editable ? ' Au clavier : flèches pour se déplacer, X, R ou J pour marquer, P ou Suppr pour effacer.' : ''));
  if (state.day) view.append(el('p', { className: 'qv-hint' }, `Jour choisi : ${formatDateFr(state.day)}`));
  view.append(el('div', { className: 'qv-att-wrap' }, grid(doc, cls, days, students, editable)));
  if (!students.length) view.append(el('p', { className: 'qv-hint' }, 'Aucun élève.'));
  view.append(toolbar(
    button('🖨 Imprimer', () => printMonthSheet(doc, cls, state.month), 'sec'),
    button('⚙ Colonnes à imprimer', columnsDialog, 'sec'),
    button('📷 Importer depuis une image', () => imageImportDialog(cls, state.month, opContext), 'sec'),
    button('📣 Alertes parents', () => parentAlertsDialog(cls, opContext), 'sec'),
    button('📊 Assiduité de l\'école', ratesDialog, 'sec')));
  const first = view.querySelector('td.qv-att-cell.on[tabindex]');
  if (first) first.tabIndex = 0;
  restoreFocus(view);
}

registerPage({ id: 'presence_eleves', title: 'Présence des élèves', icon: '✅', group: 'Élèves', roles: 'ADSE', render });
