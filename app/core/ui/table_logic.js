// Sorting and paging of data tables, apart from the page so they can be tested alone.
import { compareFr } from '../values.js';

export const SMALL_TABLE = 60;       // up to this many rows, no pager
export const HIDDEN_PAGE_SIZE = 50;  // rows per page when every row is built and pages are hidden
export const BUILT_WHOLE_MAX = 150;  // above this, only the rows of the current page are built
export const PAGE_SIZES = [25, 50, 100, 200];
export const DEFAULT_PAGE_SIZE = 50;
export const EMPTY_TEXT = 'Aucune donnée à afficher';
export const EMPTY_HINT = 'Aucun enregistrement ne correspond aux critères actuels.';

const DATE_START = /^(\d{2})\/(\d{2})\/(\d{4})/;
const AMOUNT = /^-?[\d\s.,]*\d[\d\s.,]*\s*(?:FCFA|CFA|F|%)?$/;

// A cell's text becomes a number for dates dd/mm/yyyy and amounts, else its lower-case text.
export function sortKey(text) {
  const t = String(text ?? '').replace(/[\u00a0\u202f]/g, ' ').trim();
  const date = DATE_START.exec(t);
  if (date) return Number(date[3] + date[2] + date[1]);
  if (AMOUNT.test(t)) {
    const n = parseFloat(t.replace(/[^\d,.-]/g, '').replace(',', '.'));
    if (!Number.isNaN(n)) return n;
  }
  return t.toLowerCase();
}

// Numbers before texts; texts in French order with digit runs read as numbers.
export function compareKeys(a, b) {
  const an = typeof a === 'number';
  const bn = typeof b === 'number';
  if (an && bn) return a - b;
  if (an !== bn) return an ? -1 : 1;
  return compareFr(a, b);
}

// ORDER lists row positions as shown; equal keys keep that order (the sort is stable).
export function sortOrder(order, keys, dir) {
  return [...order].sort((i, j) => dir * compareKeys(keys[i], keys[j]));
}

// "all": every row shown; "hide": every row built, pages hidden; "build": only one page built.
export function pagingMode(count) {
  if (count <= SMALL_TABLE) return 'all';
  return count <= BUILT_WHOLE_MAX ? 'hide' : 'build';
}

export function pageSizeFrom(stored) {
  const n = Number(stored);
  return PAGE_SIZES.includes(n) ? n : DEFAULT_PAGE_SIZE;
}

// The page is kept within bounds; FROM and TO are 1-based row numbers for the range text.
export function pageInfo(count, page, size) {
  const pages = Math.max(1, Math.ceil(count / size));
  const p = Math.min(Math.max(1, page), pages);
  const start = (p - 1) * size;
  return { page: p, pages, start, end: Math.min(count, start + size), from: count ? start + 1 : 0, to: Math.min(count, start + size) };
}

export function rangeText(info, count) {
  return info.from + '–' + info.to + ' sur ' + count;
}

export function pageText(info) {
  return 'Page ' + info.page + ' / ' + info.pages;
}

export function emptyText(empty) {
  return !empty || empty === 'Aucune donnée.' ? EMPTY_TEXT : empty;
}
