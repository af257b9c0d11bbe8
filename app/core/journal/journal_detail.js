// The detailed journal of this workstation as data: its filter, its spreadsheet rows and the
// pages of its printout. journal_detail_page.js draws them.
import { foldText, formatDateFr } from '../values.js';
import { sortedJournal, localDateOf, formatJournalTime } from './journal_chain.js';

export const DETAIL_ROWS = 500;
export const PRINT_ROWS_PER_PAGE = 32;
export const PRINT_MAX_ROWS = 640;
export const SEARCH_DELAY_MS = 350;

export const DETAIL_TEXTS = {
  tab: 'Ce poste / réseau local',
  search: 'Rechercher (opération, détail)',
  user: 'Utilisateur ou identifiant',
  from: 'Du',
  to: 'au',
  empty: 'Aucune ligne.',
  exportButton: 'Exporter (Excel)',
  printButton: '🖨 Imprimer',
  printTitle: 'JOURNAL DÉTAILLÉ',
};

export const DETAIL_HEADER = ['Date', 'Utilisateur', 'Opération', 'Détail', 'Résultat'];

export const detailFileName = (today) => `journal_local_${today}.csv`;
export const detailCountText = (n) => `${n} ligne(s)`;
export const printSubtitle = (today) => `Poste local — édité le ${formatDateFr(today)}`;

/*
 * criteria: { search (operation, detail, user and object), user (login, part of it), from, to
 * (yyyy-mm-dd, compared with the entry's local date) }. Returns { total, rows: newest first, at
 * most `limit` }.
 */
export function filterDetail(journal, criteria = {}, { limit = DETAIL_ROWS, dateOf = localDateOf } = {}) {
  const search = foldText(String(criteria.search ?? '').trim());
  const who = foldText(String(criteria.user ?? '').trim());
  const from = criteria.from || '';
  const to = criteria.to || '';
  const matches = sortedJournal({ journal }).filter((e) => {
    if (who && !foldText(e.u || '').includes(who)) return false;
    if (from || to) {
      const day = dateOf(e.t);
      if (from && day < from) return false;
      if (to && day > to) return false;
    }
    return !search || foldText(`${e.a} ${e.d} ${e.u} ${e.o ?? ''} ${e.oid ?? ''}`).includes(search);
  });
  return { total: matches.length, rows: matches.reverse().slice(0, limit) };
}

// The five cells of a line, as the table, the spreadsheet and the printout show them.
export function detailCells(entry, formatTime = formatJournalTime) {
  return [formatTime(entry.t), entry.u || '', entry.a || '', entry.d || '', entry.r || 'OK'];
}

export function detailCsvRows(rows, formatTime = formatJournalTime) {
  return [DETAIL_HEADER, ...rows.map((e) => detailCells(e, formatTime))];
}

// The printout: at most 640 lines, 32 to a page. Returns { title, subtitle, pages: [[cells]], shown, total }.
export function detailPrintPages(rows, today, { formatTime = formatJournalTime, perPage = PRINT_ROWS_PER_PAGE, max = PRINT_MAX_ROWS } = {}) {
  const kept = rows.slice(0, max).map((e) => detailCells(e, formatTime));
  const pages = [];
  for (let i = 0; i < kept.length; i += perPage) pages.push(kept.slice(i, i + perPage));
  return { title: DETAIL_TEXTS.printTitle, subtitle: printSubtitle(today), pages, shown: kept.length, total: rows.length };
}
