// The page "journal_det": the journal of this workstation line by line, its search, its
// spreadsheet export and its printout.
import { db } from '../store/store.js';
import { el, button } from '../ui/dom.js';
import { dataTable } from '../ui/table.js';
import { searchBox } from '../ui/search.js';
import { downloadFile } from '../ui/files.js';
import { registerPage } from '../shell/registry.js';
import { printDocuments } from '../print/print.js';
import { todayIso } from '../values.js';
import { csvText, CSV_TYPE } from '../formats/csv.js';
import { formatJournalTime } from './journal_chain.js';
import {
  DETAIL_TEXTS, SEARCH_DELAY_MS, PRINT_MAX_ROWS, filterDetail, detailCountText, detailCsvRows, detailFileName,
  detailPrintPages, DETAIL_HEADER,
} from './journal_detail.js';

// The criteria stay as they were while the tab is open.
const criteria = { search: '', user: '', from: '', to: '' };

function resultCell(entry) {
  const r = entry.r || 'OK';
  return r === 'OK' ? r : el('span', { style: { color: 'var(--red)', fontWeight: '600' } }, r);
}

function detailTable(rows) {
  return dataTable([
    { t: 'Date', render: (e) => formatJournalTime(e.t) },
    { t: 'Utilisateur', k: 'u' },
    { t: 'Opération', render: (e) => el('strong', null, e.a || '') },
    { t: 'Détail', k: 'd' },
    { t: 'Résultat', render: resultCell },
  ], rows, { empty: DETAIL_TEXTS.empty });
}

// One A4 page per slice of lines, printed through the common print pipeline.
export function printDocument(printed) {
  const make = (tag, text, css) => {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (css) node.style.cssText = css;
    return node;
  };
  // With no line the sheet still says what was printed.
  const slices = printed.pages.length ? printed.pages : [[]];
  const pages = slices.map((lines) => {
    const page = make('section', undefined, 'padding: 12mm; font: 11px sans-serif;');
    page.setAttribute('data-doc', 'liste');
    page.append(make('h1', printed.title, 'font-size: 16px; margin: 0;'), make('p', printed.subtitle, 'margin: 2px 0 8px;'));
    const table = make('table', undefined, 'width: 100%; border-collapse: collapse;');
    const head = make('tr');
    for (const h of DETAIL_HEADER) head.append(make('th', h, 'text-align: left; border-bottom: 1px solid #000; padding: 2px;'));
    const thead = make('thead');
    thead.append(head);
    const body = make('tbody');
    for (const cells of lines) {
      const tr = make('tr');
      for (const c of cells) tr.append(make('td', c, 'border-bottom: 1px solid #ccc; padding: 2px; vertical-align: top;'));
      body.append(tr);
    }
    table.append(thead, body);
    page.append(table);
    return page;
  });
  printDocuments(pages, false);
}

function render(view) {
  const journal = () => db().journal || [];
  const count = el('p', { className: 'qv-jdet-count', style: { margin: '8px 0' } });
  const results = el('div', { className: 'qv-jdet-rows' });
  const user = el('input', { type: 'text', className: 'qv-input qv-jdet-user', value: criteria.user, placeholder: DETAIL_TEXTS.user,
    attrs: { 'aria-label': DETAIL_TEXTS.user, spellcheck: 'false' } });
  const from = el('input', { type: 'date', className: 'qv-input', value: criteria.from, attrs: { 'aria-label': DETAIL_TEXTS.from } });
  const to = el('input', { type: 'date', className: 'qv-input', value: criteria.to, attrs: { 'aria-label': DETAIL_TEXTS.to } });

  function show() {
    const found = filterDetail(journal(), criteria);
    count.textContent = detailCountText(found.total);
    results.replaceChildren(found.rows.length ? detailTable(found.rows) : el('p', { className: 'qv-sh-muted' }, DETAIL_TEXTS.empty));
  }
  // The list is redrawn once typing pauses, not at every keystroke.
  let timer = 0;
  const later = () => {
    clearTimeout(timer);
    timer = setTimeout(show, SEARCH_DELAY_MS);
  };
  const search = searchBox(() => { criteria.search = search.value; later(); }, DETAIL_TEXTS.search);
  search.value = criteria.search;
  user.addEventListener('input', () => { criteria.user = user.value; later(); });
  from.addEventListener('change', () => { criteria.from = from.value; show(); });
  to.addEventListener('change', () => { criteria.to = to.value; show(); });

  const exportCsv = () => {
    const rows = filterDetail(journal(), criteria, { limit: Infinity }).rows;
    downloadFile(detailFileName(todayIso()), csvText(detailCsvRows(rows), { quoteAll: true }), `${CSV_TYPE};charset=utf-8`);
  };
  const print = () => printDocument(detailPrintPages(filterDetail(journal(), criteria, { limit: PRINT_MAX_ROWS }).rows, todayIso()));

  view.append(
    el('div', { className: 'qv-sh-tabs', role: 'tablist' },
      el('button', { type: 'button', role: 'tab', className: 'qv-sh-tab on', attrs: { 'aria-selected': 'true' } }, DETAIL_TEXTS.tab)),
    el('section', { className: 'qv-sh-card' },
      el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '8px', alignItems: 'center' } },
        search, user,
        el('label', null, `${DETAIL_TEXTS.from} `, from),
        el('label', null, `${DETAIL_TEXTS.to} `, to),
        button(DETAIL_TEXTS.exportButton, exportCsv, 'sec'),
        button(DETAIL_TEXTS.printButton, print, 'sec')),
      count,
      results));
  show();
}

registerPage({ id: 'journal_det', title: 'Journal détaillé', icon: '🧾', group: 'Administration', roles: 'AD', render });
