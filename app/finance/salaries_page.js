// Page "salaires": the month's pay of every staff member, "Verser", the payment lines of the month
// (cancelled with a reason, never deleted), pay slips and pay receipts.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, can, isReadOnly } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { printDocuments } from '../core/print/print.js';
import { compareFr, formatDateFr, formatMoney, newId, todayIso } from '../core/values.js';
import { schoolMonthOf } from '../attendance/attendance_logic.js';
import { staffLabel, staffMonthTitle } from '../attendance/staff_presence_logic.js';
import { monthPicker } from '../attendance/staff_presence_page.js';
import { salaryOf, paySalary, cancelSalaryLine, salaryLines, MANAGE_RIGHT, isCancelled, lockOf } from './salaries_logic.js';
import { paySlip, receiptSheets } from './salaries_print.js';
import { mayTakeMoney, refuseMoney, tag } from './finance_ui.js';

const PAGE_ID = 'salaires';
const state = { month: schoolMonthOf(todayIso()) };

export const payContext = () => ({
  user: currentUser(), today: todayIso(), now: new Date().toISOString(), newId: () => newId(), hooks: { logOperation },
});
const staffSorted = (doc) => (doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(a.nom, b.nom));
// Money moves only from a page that is not read-only, with the right, in the window that writes.
const mayPay = () => !isReadOnly(findPage(PAGE_ID)) && can(MANAGE_RIGHT) && mayTakeMoney();

function field(label, input) {
  return el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), input);
}

function payDialog(staff) {
  const doc = db();
  const pay = salaryOf(doc, staff, state.month);
  const amount = el('input', { className: 'qv-input', inputMode: 'numeric', value: String(Math.max(0, pay.reste)) });
  const bonus = el('input', { className: 'qv-input', inputMode: 'numeric', placeholder: '0' });
  const deduction = el('input', { className: 'qv-input', inputMode: 'numeric', placeholder: '0' });
  void openDialog(`Versement — ${staffLabel(staff)} — ${staffMonthTitle(doc, state.month)}`, el('div', { className: 'qv-form' },
    field('Montant versé (FCFA)', amount), field('Prime exceptionnelle (FCFA)', bonus), field('Retenue exceptionnelle (FCFA)', deduction)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: async () => {
      if (refuseMoney()) return false;
      const result = paySalary(db(), payContext(), { staffId: staff.id, month: state.month, montant: amount.value, prime: bonus.value, retenue: deduction.value });
      if (!result.ok) { finishOperation(result, { redraw: false }); return false; }
      await finishOperation(result, { now: true });
      return true;
    } },
  ], 480);
}

function cancelDialog(line) {
  const reason = el('input', { className: 'qv-input', placeholder: 'Motif (5 caractères au moins)' });
  void openDialog('Annuler le versement', el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `${formatDateFr(line.date)} · ${formatMoney(line.montant)}. Le versement reste visible, marqué annulé.`),
    field('Motif de l\'annulation', reason)), [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Annuler le versement', cls: 'bad', fn: async () => {
      if (refuseMoney()) return false;
      const result = cancelSalaryLine(db(), payContext(), { lineId: line.id, motif: reason.value });
      if (!result.ok) { finishOperation(result, { redraw: false }); return false; }
      await finishOperation(result, { now: true });
      return true;
    } },
  ], 480);
}

function printSlips(doc, list) {
  const today = todayIso();
  if (printDocuments(list.map((s) => paySlip(doc, s, state.month, today)))) {
    logOperation('Impression', `Fiches de paie — ${staffMonthTitle(doc, state.month)} (${list.length})`, { o: 'salaire' });
  }
}

function printReceipts(doc, list) {
  if (printDocuments(receiptSheets(doc, list, state.month, todayIso()), true)) {
    logOperation('Impression', `Reçus de paie — ${staffMonthTitle(doc, state.month)} (${list.length})`, { o: 'salaire' });
  }
}

function salaryTable(doc, staff, paying) {
  let net = 0;
  let paid = 0;
  const rows = staff.map((s) => {
    const p = salaryOf(doc, s, state.month);
    net += p.net;
    paid += p.verse;
    return el('tr', { dataset: { sid: s.id } },
      el('td', null, staffLabel(s)), el('td', null, s.mode || 'Mensuel'),
      el('td', { className: 'n' }, s.mode === 'Horaire' ? `${p.jours} j / ${p.heures} h` : '—'),
      el('td', { className: 'n' }, formatMoney(p.brut)),
      el('td', { className: 'n' }, formatMoney(p.ind - p.ret + p.prime - p.rete)),
      el('td', { className: 'n net' }, formatMoney(p.net)),
      el('td', { className: 'n' }, formatMoney(p.verse)),
      el('td', { className: 'n' }, p.reste <= 0 ? tag('Soldé', 'ok') : formatMoney(p.reste)),
      el('td', { className: 'qv-pay-acts' },
        paying ? button('Verser', () => payDialog(s), '') : null,
        button('Fiche', () => printSlips(db(), [s]), 'sec'),
        button('Reçu', () => printReceipts(db(), [s]), 'sec')));
  });
  return [
    el('table', { className: 'qv-table qv-pay-table' },
      el('thead', null, el('tr', null, ['Employé', 'Mode', 'Jours / heures', 'Brut', 'Indem. − retenues', 'Net', 'Versé', 'Reste', '']
        .map((t, i) => el('th', { className: i >= 2 && i <= 7 ? 'n' : null }, t)))),
      el('tbody', null, rows)),
    el('p', { className: 'qv-pay-foot' }, `Masse salariale du mois : ${formatMoney(net)} — versé : ${formatMoney(paid)} — reste : ${formatMoney(net - paid)}`),
  ];
}

function linesCard(doc, paying) {
  const names = new Map((doc.staff || []).filter(Boolean).map((s) => [s.id, staffLabel(s)]));
  const lines = salaryLines(doc).filter((l) => Number(l.mois) === state.month);
  if (!lines.length) return null;
  return el('div', { className: 'qv-card' }, el('h3', null, `Versements de ${staffMonthTitle(doc, state.month)}`),
    el('table', { className: 'qv-table qv-pay-table' },
      el('thead', null, el('tr', null, ['Date', 'Employé', 'Montant', 'Prime', 'Retenue', 'État', ''].map((t) => el('th', null, t)))),
      el('tbody', null, lines.map((l) => el('tr', { className: isCancelled(l) ? 'qv-pay-cancelled' : null },
        el('td', null, formatDateFr(l.date)), el('td', null, names.get(l.staffId) || l.staffId),
        el('td', { className: 'n' }, formatMoney(l.montant)), el('td', { className: 'n' }, formatMoney(l.prime)),
        el('td', { className: 'n' }, formatMoney(l.retenue)),
        el('td', null, isCancelled(l) ? `Annulé le ${formatDateFr(String(l.annule.date).slice(0, 10))} par ${l.annule.par} : ${l.annule.motif}`
          : l.pret ? 'Retenue de prêt' : 'Actif'),
        el('td', null, paying && !isCancelled(l) && !l.pret ? button('Annuler', () => cancelDialog(l), 'sec') : null))))));
}

function render(view) {
  const doc = db();
  const staff = staffSorted(doc);
  const paying = mayPay();
  view.append(toolbar(monthPicker(doc, state.month, (m) => { state.month = m; redrawKeepScroll(); }),
    button('🖨 Reçus de paie (4/page)', () => printReceipts(db(), staffSorted(db())), 'sec'),
    button('🖨 Toutes les fiches de paie', () => printSlips(db(), staffSorted(db())), 'sec')));
  view.append(el('p', { className: 'qv-hint' }, 'Le salaire à l\'heure est calculé automatiquement à partir de la grille « Présence des enseignants » (jours de présence × heures par jour × taux horaire).'));
  const lock = lockOf(doc, state.month);
  if (lock) view.append(el('p', { className: 'qv-hint' }, `Période verrouillée le ${formatDateFr(String(lock.date).slice(0, 10))} par ${lock.par} : brut, heures, indemnités et retenues fixes sont figés.`));
  if (!staff.length) { view.append(el('div', { className: 'qv-card' }, 'Aucun employé.')); return; }
  view.append(...salaryTable(doc, staff, paying));
  const card = linesCard(doc, paying);
  if (card) view.append(card);
}

registerPage({ id: PAGE_ID, title: 'Salaires du mois', icon: '💼', group: 'Personnel', roles: 'ADC', ro: 'D', render });
