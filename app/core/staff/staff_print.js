// The printed staff list: one A4 document of kind "liste" with the school's header and images.
import { db } from '../store/store.js';
import { logOperation } from '../journal/journal.js';
import { el } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { printDocuments, placeSchoolImages, schoolHeader } from '../print/print.js';
import { printedList, STAFF_TEXTS } from './staff_logic.js';

export function staffListDocument(doc) {
  const list = printedList(doc);
  const page = el('div', { className: 'qv-st-print', dataset: { doc: 'liste' } },
    schoolHeader(doc.school || {}),
    el('h2', { className: 'qv-st-print-title' }, list.title),
    el('p', { className: 'qv-st-print-sub' }, list.subtitle),
    el('table', { className: 'qv-st-print-table' },
      el('thead', null, el('tr', null, list.columns.map((c) => el('th', null, c)))),
      el('tbody', null, list.rows.map((row) => el('tr', null, row.map((cell) => el('td', null, cell)))))));
  placeSchoolImages(page, 'liste');
  return { page, count: list.rows.length };
}

// true once the print has been handed to the browser.
export async function printStaffList() {
  const doc = db();
  const { page, count } = staffListDocument(doc);
  if (!count) {
    notify(STAFF_TEXTS.none, true);
    return false;
  }
  if (!await printDocuments([page], false)) return false;
  logOperation(STAFF_TEXTS.printEntry, `${count} personne(s)`);
  return true;
}
