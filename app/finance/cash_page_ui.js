// What the tabs of "caisses" share: the end of their operations, whether this window may move money,
// the fields of their dialogs and the small tables.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { isReadOnly } from '../core/accounts/session.js';
import { findPage } from '../core/shell/registry.js';
import { el } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { formatDateFr, formatMoney } from '../core/values.js';
import { accountOf } from './cash_logic.js';
import { opContext, mayTakeMoney, refuseMoney } from './finance_ui.js';

export const PAGE_ID = 'caisses';
export const money = (v) => formatMoney(v);
export const dateFr = (v) => formatDateFr(v);
export const accountName = (doc, id) => accountOf(doc, id)?.nom || '—';

// Buttons that move money show only in the window that writes, on a page that is not read-only.
export function writable() {
  const page = findPage(PAGE_ID);
  return mayTakeMoney() && !(page && isReadOnly(page));
}

// Runs OP (doc, ctx) → result and ends it at once on disk; true when it was saved.
export async function run(op) {
  if (refuseMoney()) return false;
  return finishOperation(op(db(), opContext()), { now: true });
}

export const field = (label, control, span = false) => el('label', { className: 'qv-f' + (span ? ' qv-span' : '') },
  el('span', { className: 'qv-f-cap' }, label), control);

export function input(k, value = '', props = {}) {
  return el('input', { className: 'qv-input', value: value ?? '', dataset: { k }, ...props });
}

export function select(k, options, value = '') {
  return el('select', { className: 'qv-input', dataset: { k } },
    options.map(([v, t]) => el('option', { value: v, selected: String(v) === String(value ?? '') }, t)));
}

export const accountOptions = (list, none = '— aucun —') => [['', none], ...list.map((a) => [a.id, a.nom])];

/*
 * A dialog of FIELDS (built nodes) under an optional note, whose button runs SUBMIT(); the dialog
 * stays open while SUBMIT answers false (a refusal the user can mend).
 */
export function actionDialog(title, note, nodes, label, submit, width = 560) {
  const body = el('div', null, note ? el('p', { className: 'qv-pre qv-cash-note' }, note) : null, el('div', { className: 'qv-form' }, nodes));
  return openDialog(title, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: label, fn: async () => (await submit(body)) !== false },
  ], width);
}

// The reason asked for before OP(doc, ctx, motif) runs; the dialog stays open on a refusal.
export function reasonDialog(title, note, op, label = 'Confirmer') {
  if (refuseMoney()) return;
  const motif = input('motif', '', { placeholder: 'Motif' });
  void actionDialog(title, note, [field('Motif (obligatoire)', motif, true)], label, async () => {
    if (!motif.value.trim()) { notify('Motif obligatoire.', true); return false; }
    return run((doc, ctx) => op(doc, ctx, motif.value));
  }, 520);
}

// COLUMNS: [heading, cell(row)] ; a plain table, or EMPTY as a hint when there is no row.
export function simpleTable(columns, rows, empty, rowProps = () => null, cls = '') {
  if (!rows.length) return el('p', { className: `qv-hint ${cls}`.trim() }, empty);
  return el('table', { className: `qv-table ${cls}`.trim() },
    el('thead', null, el('tr', null, columns.map(([t]) => el('th', null, t)))),
    el('tbody', null, rows.map((r) => el('tr', rowProps(r), columns.map(([, cell, n]) => el('td', n ? { className: 'n' } : null, cell(r)))))));
}
