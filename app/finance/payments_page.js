// The page "paiements": every payment with its search, filters and alerts, the export, and the
// buttons of each line.
import { db, changeCount } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText } from '../core/formats/csv.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { todayIso, formatDateFr, compareFr } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { classOf } from './fees_logic.js';
import {
  MODES, STATES, paymentAlerts, alertButtonText, filterPayments, distinct, csvRows, CSV_HEADER, visibleTotal, receiptNo,
  studentOf, REFUND_REASONS,
} from './payments_logic.js';
import { openPaymentDialog, openReceiptDialog, paymentActions } from './payments_dialog.js';
import { openBatchDialog } from './batch_dialog.js';
import { money, tag, mayTakeMoney } from './finance_ui.js';

// Kept until the application is reloaded.
const filters = { q: '', classId: '', from: '', to: '', min: '', max: '', user: '', mode: '', motif: '', state: 'Tous', open: false };
let alertFilter = null;

const redraw = () => redrawKeepScroll();

function alertsDialog(alerts) {
  const body = alerts.length ? el('ul', { className: 'qv-fin-alerts' }, alerts.map((a) => el('li', null,
    tag(a.info ? 'info' : 'à vérifier', a.info ? 'info' : a.red ? 'bad' : 'warn'), ' ', `${a.label} : ${a.payments.length}`, ' ',
    button('Voir', () => { alertFilter = { label: a.label, ids: a.payments.map((p) => p.id) }; dialog.close(); redraw(); }, 'sec'))))
    : el('p', null, 'Rien à signaler.');
  const dialog = openDialog('Alertes des paiements', body, [{ t: 'Fermer', cls: 'sec' }], 640);
}

function detailFilters(doc) {
  const opt = (v, t = v) => el('option', { value: v }, t);
  const select = (key, items, first = 'Tous') => {
    const s = el('select', { className: 'qv-input', dataset: { k: key } }, opt('', first), items.map((v) => (Array.isArray(v) ? opt(v[0], v[1]) : opt(v))));
    s.value = filters[key];
    s.addEventListener('change', () => { filters[key] = s.value; redraw(); });
    return s;
  };
  const field = (key, type, extra = {}) => {
    const i = el('input', { className: 'qv-input', type, value: filters[key], dataset: { k: key }, ...extra });
    i.addEventListener('change', () => { filters[key] = i.value; redraw(); });
    return i;
  };
  const classes = (doc.classes || []).filter(Boolean).slice()
    .sort((a, b) => (Number(a.niveau) || 0) - (Number(b.niveau) || 0) || compareFr(a.lib, b.lib)).map((c) => [c.id, c.lib || '']);
  const refundReason = (p) => !p.remb && !REFUND_REASONS.includes(p.motif);
  const state = select('state', STATES.slice(1), 'Tous');
  return el('div', { className: 'qv-fin-filters' },
    el('label', null, 'Classe ', select('classId', classes, 'Toutes')),
    el('label', null, 'Du ', field('from', 'date')), el('label', null, 'Au ', field('to', 'date')),
    el('label', null, 'Montant minimum ', field('min', 'number', { min: 0 })),
    el('label', null, 'Montant maximum ', field('max', 'number', { min: 0 })),
    el('label', null, 'Utilisateur ', select('user', distinct(doc, 'par'))),
    el('label', null, 'Mode ', select('mode', distinct(doc, 'mode').length ? distinct(doc, 'mode') : MODES)),
    el('label', null, 'Motif ', select('motif', distinct(doc, 'motif', refundReason))),
    el('label', null, 'État ', state));
}

function render(view) {
  const doc = db();
  const stamp = changeCount();
  const alerts = paymentAlerts(doc, stamp);
  const search = el('input', {
    type: 'search', className: 'qv-input qv-search', value: filters.q,
    placeholder: 'Nom, matricule, n° de reçu, montant, référence…', attrs: { 'aria-label': 'Rechercher un paiement' },
  });
  const today = todayIso();
  search.addEventListener('change', () => { filters.q = search.value; redraw(); });
  search.addEventListener('keydown', (e) => { if (e.key === 'Enter') { filters.q = search.value; redraw(); } });
  view.append(toolbar(
    mayTakeMoney() ? button('➕ Nouveau paiement', () => openPaymentDialog('')) : null,
    button('🖨 Reçus 4 par page', () => openBatchDialog(), 'sec'),
    button('Exporter (CSV)', () => downloadFile('paiements.csv', csvText([CSV_HEADER, ...csvRows(db())]), 'text/csv;charset=utf-8'), 'sec')));
  view.append(el('div', { className: 'qv-fin-panel' },
    search,
    button('Filtres', () => { filters.open = !filters.open; redraw(); }, 'sec', { attrs: { 'aria-expanded': String(filters.open) } }),
    button('Aujourd\'hui', () => { filters.from = today; filters.to = today; redraw(); }, 'sec'),
    button('Ce mois', () => { filters.from = today.slice(0, 8) + '01'; filters.to = today; redraw(); }, 'sec'),
    button('Réinitialiser', () => {
      Object.assign(filters, { q: '', classId: '', from: '', to: '', min: '', max: '', user: '', mode: '', motif: '', state: 'Tous' });
      alertFilter = null;
      redraw();
    }, 'sec'),
    button(alertButtonText(alerts), () => alertsDialog(alerts), alerts.some((a) => !a.info) ? 'bad' : 'sec', { className: 'qv-btn qv-fin-alert-btn' })));
  if (filters.open) view.append(detailFilters(doc));
  if (alertFilter) {
    view.append(el('div', { className: 'qv-fin-chip-line' }, tag(`Alerte : ${alertFilter.label}`, 'warn'), ' ',
      button('Retirer', () => { alertFilter = null; redraw(); }, 'sec')));
  }
  const shown = filterPayments(doc, { ...filters, alertIds: alertFilter?.ids }, stamp);
  view.append(el('p', { className: 'qv-fin-summary' }, `${shown.length} paiement(s) — total ${money(visibleTotal(shown))}`));
  const cols = [
    { t: 'Reçu', render: (p) => receiptNo(p) },
    { t: 'Date', render: (p) => formatDateFr(p.date) },
    { t: 'Élève', render: (p) => { const s = studentOf(doc, p); return s ? studentName(s) : '(supprimé)'; } },
    { t: 'Classe', render: (p) => classOf(doc, studentOf(doc, p))?.lib || '' },
    { t: 'Motif', k: 'motif' },
    { t: 'Mode', k: 'mode' },
    { t: 'Montant', cls: 'n', render: (p) => (p.annule ? tag('ANNULÉ', 'bad') : money(p.montant)) },
    { t: '', render: (p) => el('span', { className: 'qv-fin-line-actions' }, button('Reçu', () => openReceiptDialog(p.id), 'sec'), paymentActions(p)) },
  ];
  view.append(dataTable(cols, shown, { empty: 'Aucun paiement.' }));
}

registerPage({ id: 'paiements', title: 'Journal des paiements', icon: '🧾', group: 'Finance', roles: 'ADSC', ro: 'D', render });
