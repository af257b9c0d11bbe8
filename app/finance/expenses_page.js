// The page "depenses": the month's official expenses, entered directly, exported, and cancelled
// (never deleted) by a reversal line with a reason.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { hasProfile, can, isReadOnly } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { formDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { formatDateFr, formatMoney, todayIso } from '../core/values.js';
import { MODES } from './payments_logic.js';
import { CATEGORIES, CREATE_RIGHT, CANCEL_RIGHT, addExpense, cancelExpense, monthExpenses, expenses, isCancelled } from './expenses_logic.js';
import { opContext, mayTakeMoney, refuseMoney } from './finance_ui.js';

const view = { month: todayIso().slice(0, 7) };
const salaryOfMonth = (doc, month) => (Array.isArray(doc.salPays) ? doc.salPays : [])
  .filter((p) => p && !p.annule && String(p.date || '').startsWith(month)).reduce((s, p) => s + (Number(p.montant) || 0), 0);

export function reasonDialog(title) {
  return formDialog(title, [{ k: 'motif', label: 'Motif (obligatoire)', req: true }], {}, null, 480).closed.then((read) => read?.motif ?? null);
}

function newExpense() {
  if (refuseMoney() || !can(CREATE_RIGHT)) return;
  const fields = [
    { k: 'date', label: 'Date', type: 'date', req: true },
    { k: 'cat', label: 'Catégorie', type: 'select', opts: CATEGORIES },
    { k: 'lib', label: 'Libellé', req: true },
    { k: 'montant', label: 'Montant (FCFA)', type: 'number', min: 0, req: true },
    { k: 'mode', label: 'Mode', type: 'select', opts: MODES },
    { k: 'ref', label: 'Référence', ph: 'Référence (facultatif)' },
  ];
  void formDialog('Nouvelle dépense', fields, { date: todayIso(), cat: CATEGORIES[1], mode: MODES[0] },
    (read) => finishOperation(addExpense(db(), opContext(), read), { now: true }), 560);
}

async function cancel(e) {
  if (refuseMoney()) return;
  const motif = await reasonDialog(`Annuler la dépense « ${e.lib} »`);
  if (motif === null) return;
  await finishOperation(cancelExpense(db(), opContext(), { id: e.id, motif }), { now: true });
}

function exportCsv(doc) {
  downloadFile('depenses.csv', csvText([['Date', 'Catégorie', 'Libellé', 'Montant', 'Mode', 'Référence'],
    ...expenses(doc).map((e) => [e.date, e.cat, e.lib, Number(e.montant) || 0, e.mode, e.ref])]), CSV_TYPE);
}

const PAGE = { id: 'depenses', title: 'Dépenses', icon: '💸', group: 'Finance', roles: 'ADC', ro: 'D', render };

function render(page) {
  const doc = db();
  const readOnly = isReadOnly(PAGE);
  const month = el('input', { type: 'month', className: 'qv-input', value: view.month, attrs: { 'aria-label': 'Mois' } });
  month.addEventListener('change', () => { view.month = month.value || todayIso().slice(0, 7); redrawKeepScroll(); });
  const rows = monthExpenses(doc, view.month);
  const total = rows.reduce((s, e) => s + (Number(e.montant) || 0), 0);
  const salaries = salaryOfMonth(doc, view.month);
  const mayCancel = !readOnly && mayTakeMoney() && hasProfile('AC') && can(CANCEL_RIGHT);
  page.append(
    toolbar(readOnly ? null : button('➕ Nouvelle dépense', newExpense), el('label', null, 'Mois : ', month),
      button('Exporter (CSV)', () => exportCsv(doc), 'sec')),
    el('p', null, `${rows.length} dépense(s) — ${formatMoney(total)}${salaries ? ` + salaires versés ce mois : ${formatMoney(salaries)}` : ''}`),
    rows.length ? el('table', { className: 'qv-table qv-exp-table' },
      el('thead', null, el('tr', null, ['Date', 'Catégorie', 'Libellé', 'Mode', 'Référence', 'Montant', ''].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((e) => {
        const gone = e.annulDe || isCancelled(doc, e);
        return el('tr', { dataset: { expense: e.id }, className: gone ? 'qv-cancelled' : null },
          el('td', null, formatDateFr(e.date)), el('td', null, e.cat || ''), el('td', null, el('strong', null, e.lib || '')),
          el('td', null, e.mode || ''), el('td', null, e.ref || ''), el('td', { className: 'n' }, formatMoney(e.montant)),
          el('td', null, mayCancel && !gone && !e.dem ? button('🗑', () => { void cancel(e); }, 'sec', { title: 'Annuler cette dépense (une ligne inverse est enregistrée)', attrs: { 'aria-label': 'Annuler la dépense' } }) : null));
      }))) : el('p', { className: 'qv-hint' }, 'Aucune dépense ce mois.'));
}

registerPage(PAGE);
