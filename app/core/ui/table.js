// Data tables that sort on a header click and page themselves.
import { el, popupMenu, closeMenu, nameButton } from './dom.js';
import {
  sortKey, sortOrder, pagingMode, pageSizeFrom, pageInfo, rangeText, pageText, emptyText,
  HIDDEN_PAGE_SIZE, DEFAULT_PAGE_SIZE, PAGE_SIZES, EMPTY_HINT,
} from './table_logic.js';

const SIZE_KEY = 'qv_pgsize';
const MARKS = { none: '↕', asc: '▲', desc: '▼' };

// The page size is a preference of this workstation; without storage the default is used.
function storedPageSize() {
  try {
    return pageSizeFrom(localStorage.getItem(SIZE_KEY));
  } catch {
    return DEFAULT_PAGE_SIZE;
  }
}

function storePageSize(size) {
  try {
    localStorage.setItem(SIZE_KEY, String(size));
    return true;
  } catch {
    return false;
  }
}

const hasText = (node) => [...node.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.textContent.trim());

// Three buttons or more in a cell: the first stays, the others go into a "⋮" menu.
export function groupCellButtons(td) {
  if (td.dataset.qvGrouped) return;
  let box = td;
  while (box.children.length === 1 && !hasText(box) && box.firstElementChild.tagName !== 'BUTTON') box = box.firstElementChild;
  const kids = [...box.children];
  if (kids.length < 3 || hasText(box) || kids.some((k) => k.tagName !== 'BUTTON')) return;
  td.dataset.qvGrouped = '1';
  const rest = kids.slice(1);
  rest.forEach(nameButton);
  const hold = el('span', { className: 'qv-hold', hidden: true }, rest);
  const more = el('button', {
    type: 'button', className: 'qv-btn sec qv-more', title: 'Autres actions',
    attrs: { 'aria-label': 'Autres actions', 'aria-haspopup': 'menu', 'aria-expanded': 'false' },
    onclick: () => popupMenu(more, hold),
  }, '⋮');
  box.append(more, hold);
}

// For tables a page builds by hand.
export function groupRowButtons(root) {
  for (const td of root.querySelectorAll('td')) groupCellButtons(td);
}

function emptyBlock(empty) {
  const shown = empty instanceof Node ? empty : emptyText(empty);
  return el('div', { className: 'qv-empty' },
    el('div', { className: 'qv-empty-ico', attrs: { 'aria-hidden': 'true' } }, '📭'),
    el('div', { className: 'qv-empty-text' }, shown),
    el('div', { className: 'qv-empty-hint' }, EMPTY_HINT));
}

const INTERACTIVE = 'button, a, input, select, textarea, label';

// COLUMNS: {t, k or render(row, i), cls}; OPTIONS: {onRow(row, i), empty}. The answer is the
// table's block, with redraw(rows) to show other rows from the first page.
export function dataTable(columns, rows, options = {}) {
  const wrap = el('div', { className: 'qv-table' });
  const state = { rows: [], order: [], trs: [], keys: [], mode: 'all', page: 1, size: HIDDEN_PAGE_SIZE, sortCol: -1, dir: 1 };
  let tbody = null;
  let heads = [];
  let pager = null;

  const content = (col, row, i) => {
    if (col.render) return col.render(row, i);
    const v = row?.[col.k];
    return v === null || v === undefined ? '' : String(v);
  };

  const buildRow = (i) => {
    const row = state.rows[i];
    const tr = el('tr', { className: options.onRow ? 'qv-click' : null },
      columns.map((col) => el('td', { className: col.cls || null }, content(col, row, i))));
    for (const td of tr.cells) groupCellButtons(td);
    if (options.onRow) {
      tr.addEventListener('click', (e) => { if (!e.target.closest(INTERACTIVE)) options.onRow(row, i); });
    }
    return tr;
  };

  // Keys are worked out once per column, from the built cells or, for large tables, from a
  // drawing that is not kept.
  const keysOf = (ci) => {
    if (!state.keys[ci]) {
      state.keys[ci] = state.rows.map((row, i) => sortKey(state.mode === 'build'
        ? el('td', null, content(columns[ci], row, i)).textContent
        : state.trs[i].cells[ci].textContent));
    }
    return state.keys[ci];
  };

  const pagerButton = (text, label, page, disabled) => el('button', {
    type: 'button', className: 'qv-btn sec qv-page-btn', title: label, disabled,
    attrs: { 'aria-label': label }, onclick: () => { state.page = page; show(); },
  }, text);

  const drawPager = (info) => {
    const n = state.rows.length;
    pager.replaceChildren();
    if (state.mode === 'all') { pager.hidden = true; return; }
    pager.hidden = false;
    const range = el('span', { className: 'qv-page-range' }, rangeText(info, n));
    const at = el('span', { className: 'qv-page-at' }, pageText(info));
    const prev = pagerButton('‹', 'Page précédente', info.page - 1, info.page <= 1);
    const next = pagerButton('›', 'Page suivante', info.page + 1, info.page >= info.pages);
    if (state.mode === 'hide') { pager.append(range, prev, at, next); return; }
    const size = el('select', {
      className: 'qv-input qv-page-size', title: 'Lignes par page', attrs: { 'aria-label': 'Lignes par page' },
      onchange: () => {
        state.size = pageSizeFrom(size.value);
        storePageSize(state.size);
        state.page = 1;
        show();
      },
    }, PAGE_SIZES.map((s) => el('option', { value: String(s), selected: s === state.size }, s + ' / page')));
    pager.append(
      el('label', { className: 'qv-page-sizebox' }, 'Lignes par page ', size),
      pagerButton('«', 'Première page', 1, info.page <= 1), prev, at, next,
      pagerButton('»', 'Dernière page', info.pages, info.page >= info.pages), range);
  };

  const show = () => {
    closeMenu();
    const info = pageInfo(state.rows.length, state.page, state.size);
    state.page = info.page;
    if (state.mode === 'build') {
      tbody.replaceChildren(...state.order.slice(info.start, info.end).map(buildRow));
    } else {
      tbody.replaceChildren(...state.order.map((i) => state.trs[i]));
      state.order.forEach((i, pos) => { state.trs[i].hidden = state.mode === 'hide' && (pos < info.start || pos >= info.end); });
    }
    drawPager(info);
  };

  const drawMarks = () => {
    heads.forEach((th, ci) => {
      const mark = th.querySelector('.qv-sort-mark');
      if (!mark) return;
      const dir = ci !== state.sortCol ? 'none' : state.dir > 0 ? 'asc' : 'desc';
      mark.textContent = MARKS[dir];
      th.setAttribute('aria-sort', dir === 'none' ? 'none' : dir === 'asc' ? 'ascending' : 'descending');
    });
  };

  const sortBy = (ci) => {
    state.dir = state.sortCol === ci ? -state.dir : 1;
    state.sortCol = ci;
    state.order = sortOrder(state.order, keysOf(ci), state.dir);
    state.page = 1;
    show();
    drawMarks();
  };

  const header = (sortable) => {
    heads = columns.map((col, ci) => {
      const th = el('th', { className: col.cls || null, scope: 'col' }, col.t ?? '');
      if (sortable && th.textContent.trim() && !th.querySelector('input, select, textarea')) {
        th.classList.add('qv-sort');
        th.tabIndex = 0;
        th.append(el('span', { className: 'qv-sort-mark', attrs: { 'aria-hidden': 'true' } }, MARKS.none));
        th.addEventListener('click', () => sortBy(ci));
        th.addEventListener('keydown', (e) => {
          if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortBy(ci); }
        });
      }
      return th;
    });
    return el('thead', null, el('tr', null, heads));
  };

  const draw = (next) => {
    closeMenu();
    state.rows = Array.isArray(next) ? next : [];
    const n = state.rows.length;
    state.order = state.rows.map((_, i) => i);
    state.keys = [];
    state.page = 1;
    state.mode = pagingMode(n);
    state.size = state.mode === 'build' ? storedPageSize() : HIDDEN_PAGE_SIZE;
    if (!n) {
      wrap.replaceChildren(emptyBlock(options.empty));
      return;
    }
    state.trs = state.mode === 'build' ? [] : state.order.map(buildRow);
    tbody = el('tbody');
    pager = el('div', { className: 'qv-pager' });
    show();
    // Tables that are typed into do not reorder under the user's hands.
    const sortable = !tbody.querySelector('input, select, textarea');
    if (!sortable) state.sortCol = -1;
    const head = header(sortable);
    if (state.sortCol >= 0) {
      state.order = sortOrder(state.order, keysOf(state.sortCol), state.dir);
      show();
    }
    drawMarks();
    wrap.replaceChildren(el('div', { className: 'qv-tscroll' }, el('table', { className: 'qv-dt' }, head, tbody)), pager);
  };

  wrap.redraw = (next) => { draw(next); return wrap; };
  draw(rows);
  return wrap;
}
