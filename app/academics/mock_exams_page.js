// The page "def" (DEF blanc): the school's mock-exam score sheet for a level-9 class, edited in
// place, and its cards ("BULLETIN DU DEF BLANC", A5) printed two to a landscape page or one to
// a portrait page.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { navigateTo } from '../core/shell/navigation.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { previewDialog, placeSchoolImages } from '../core/print/print.js';
import { logOperation } from '../core/journal/journal.js';
import { formatDateFr, todayIso } from '../core/values.js';
import { operationContext } from './classes_page.js';
import { cardOptions, schoolNameLines } from './report_cards_logic.js';
import { renderSheet, fitCards } from './report_cards_layout.js';
import {
  MOCK_TEXTS as T, COLUMN_COUNT, isMockClass, mockResult, mockCard, rowCells, setMockMark, setMockColumn,
} from './mock_exams_logic.js';

const numberText = (v) => (v === null || v === undefined ? '' : String(v).replace('.', ','));

// One computed row redrawn in place after a mark: the grid is not drawn again under the user's hands.
function refreshComputed(grid, cls) {
  const result = mockResult(db(), cls);
  for (const row of result.rows) {
    const tr = grid.querySelector(`tr[data-student="${CSS.escape(row.student.id)}"]`);
    if (!tr) continue;
    rowCells(row).forEach((text, i) => { tr.querySelector(`td[data-cell="${i}"]`).textContent = text; });
  }
}

function markInput(cls, grid, row, c, mark) {
  const input = el('input', { className: 'qv-input df-mark', inputMode: 'decimal', value: numberText(mark), dataset: { col: String(c) },
    attrs: { 'aria-label': `${row.student.prenoms || ''} ${row.student.nom || ''} — colonne ${c + 1}` } });
  input.addEventListener('change', () => {
    const result = setMockMark(db(), operationContext(), row.student.id, c, input.value);
    if (!result.ok) {
      finishOperation(result, { redraw: false });
      input.classList.add('df-bad');
      return;
    }
    input.classList.remove('df-bad');
    finishOperation(result, { redraw: false });
    refreshComputed(grid, cls);
  });
  input.addEventListener('keydown', (e) => {
    if (!['Enter', 'ArrowDown', 'ArrowUp'].includes(e.key)) return;
    const column = [...grid.querySelectorAll(`input.df-mark[data-col="${c}"]`)];
    const next = column[column.indexOf(input) + (e.key === 'ArrowUp' ? -1 : 1)];
    if (next) { e.preventDefault(); next.focus(); next.select(); }
  });
  return input;
}

function columnHead(c, col) {
  const lib = el('input', { className: 'qv-input df-lib', value: col.lib, attrs: { 'aria-label': `Matière de la colonne ${c + 1}` } });
  const coef = el('input', { className: 'qv-input df-coef', inputMode: 'decimal', value: col.coef ? numberText(col.coef) : '', attrs: { 'aria-label': `Coefficient de la colonne ${c + 1}` } });
  const save = (values) => { if (finishOperation(setMockColumn(db(), operationContext(), c, values), { redraw: false })) redrawKeepScroll(); };
  lib.addEventListener('change', () => save({ lib: lib.value }));
  coef.addEventListener('change', () => save({ coef: coef.value }));
  return el('th', { className: col.coef > 0 ? '' : 'df-off' }, lib, coef);
}

// ---------------------------------------------------------------- cards

function cardNode(doc, cls, result, row) {
  const school = doc.school || {};
  const c = mockCard(result, row, { advice: !!cardOptions(school).conseil });
  const body = [
    el('div', { className: 'df-head' },
      el('div', null, school.ministere || '', el('br'), ...schoolNameLines(school.nom).map((t) => el('div', { className: 'df-school' }, t))),
      el('div', { className: 'df-head-r' }, 'RÉPUBLIQUE DU MALI', el('br'), 'Un Peuple - Un But - Une Foi')),
    el('div', { className: 'df-title' }, T.cardTitle),
    el('div', { className: 'df-sub' }, `Année scolaire : ${school.annee || ''} — Classe : ${cls.lib}`),
    el('div', { className: 'df-name' }, c.name),
  ];
  if (c.empty) body.push(el('p', { className: 'df-empty' }, c.empty));
  if (c.lines.length) {
    body.push(el('table', { className: 'rc-table df-table' },
      el('thead', null, el('tr', null, ['Matières', 'coef', 'Note /20', 'Note × coef', 'Appréciation'].map((h) => el('th', null, h)))),
      el('tbody', null, c.lines.map((l) => el('tr', null, l.map((v) => el('td', null, v)))),
        el('tr', { className: 'df-total' }, c.total.map((v) => el('td', null, v))))));
  }
  body.push(el('div', { className: 'df-summary' },
    el('div', null, 'Moyenne : ', el('b', null, c.average)), el('div', null, 'Rang : ', el('b', null, c.rank)),
    el('div', null, 'Décision : ', el('b', null, c.decision)), el('div', null, 'Appréciation : ', el('b', null, c.appreciation))),
  c.advice ? el('div', { className: 'df-advice' }, `Conseil : ${c.advice}`) : null,
  el('div', { className: 'df-sign' }, el('div', null, `${school.ville || 'Bamako'}, le ${formatDateFr(todayIso())}`), el('b', null, 'LE DIRECTEUR'),
    el('div', null, school.directeur || '')));
  const card = el('div', { className: 'rc-card df-card', dataset: { wmm: '148', student: row.student.id } }, el('div', { className: 'rc-inner' }, body));
  placeSchoolImages(card, 'defblanc');
  return card;
}

export function openMockCards(cls, studentId = '') {
  const doc = db();
  const result = mockResult(doc, cls);
  const rows = studentId ? result.rows.filter((r) => r.student.id === studentId) : result.rows;
  if (!rows.length) return notify(T.noStudent, true);
  let arrangement = 'two';
  const draw = () => {
    const cards = rows.map((row) => cardNode(doc, cls, result, row));
    const groups = [];
    const per = arrangement === 'two' ? 2 : 1;
    for (let i = 0; i < cards.length; i += per) groups.push(cards.slice(i, i + per).concat(per === 2 && i + 1 >= cards.length ? [null] : []));
    return { cards, sheets: groups.map((g) => renderSheet(g, arrangement)) };
  };
  const open = () => {
    const { cards, sheets } = draw();
    const handle = previewDialog(`Bulletins DEF blanc — ${cls.lib}`, sheets, 'defblanc', arrangement === 'two', '.rc-card');
    handle.el.style.maxWidth = '1100px';
    const select = el('select', { className: 'qv-input df-arrangement' },
      el('option', { value: 'two' }, '2 bulletins par page paysage'), el('option', { value: 'one' }, '1 bulletin par page A4 portrait'));
    select.value = arrangement;
    select.addEventListener('change', () => { arrangement = select.value; handle.close(); open(); });
    handle.el.querySelector('.qv-pv-bar').prepend(select);
    requestAnimationFrame(() => fitCards(cards));
    logOperation('Bulletins du DEF blanc', `${cls.lib} — ${rows.length} fiche(s)`);
  };
  open();
  return null;
}

function renderMock(view) {
  const doc = db();
  const cls = currentClass();
  if (!isMockClass(cls)) {
    navigateTo('devmois');
    return;
  }
  const result = mockResult(doc, cls);
  view.append(toolbar(classPicker(() => redrawKeepScroll()), button('Bulletins du DEF blanc', () => openMockCards(cls))),
    el('p', { className: 'qv-hint' }, T.note));
  if (!result.rows.length) { view.append(el('p', { className: 'qv-empty' }, T.noStudent)); return; }
  const grid = el('table', { className: 'df-grid' });
  const headCells = result.sheet.cols.map((col, c) => columnHead(c, col));
  grid.append(el('thead', null, el('tr', null, el('th', null, 'Élève'), headCells, T.heads.map((h) => el('th', null, h)))),
    el('tbody', null, result.rows.map((row) => el('tr', { dataset: { student: row.student.id } },
      el('td', { className: 'df-student' }, `${row.student.prenoms || ''} ${String(row.student.nom || '').toUpperCase()}`.trim()),
      Array.from({ length: COLUMN_COUNT }, (_, c) => el('td', null, markInput(cls, grid, row, c, row.marks[c]))),
      rowCells(row).map((text, i) => el('td', { className: 'df-computed', dataset: { cell: String(i) } }, text))))));
  view.append(el('div', { className: 'an-scroll' }, grid));
}

registerPage({ id: 'def', title: 'DEF blanc', icon: '📝', group: 'Notes et résultats', roles: 'ADS', render: renderMock });
