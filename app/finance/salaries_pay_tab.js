// Tab "Paie" of "pointage_heures": where each hourly person's hours come from, the hour
// adjustments, and the lock of a month's pay.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { can, currentUser } from '../core/accounts/session.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { compareFr, formatDateFr, formatMoney } from '../core/values.js';
import { staffLabel, gridHours } from '../attendance/staff_presence_logic.js';
import { pointedH, adjustedH } from '../attendance/time_clock_logic.js';
import { monthPicker } from '../attendance/staff_presence_page.js';
import { salaryOf, hoursOf, sourceOf, lockOf, monthName, CLOCK_SOURCE, VIEW_RIGHT } from './salaries_logic.js';
import {
  PAY_RIGHT, lockMonth, unlockMonth, lockWarning, setHourSource, addAdjustment, cancelAdjustment, adjustmentsOf,
} from './salaries_locks_logic.js';

const VIEW_LOG_MS = 60000;
let lastViewLog = 0;

const field = (label, input) => el('label', { className: 'qv-f qv-span' }, el('span', { className: 'qv-f-cap' }, label), input);
// Locks, sources and adjustments change what is paid: written at once, like a payment.
const end = async (result) => {
  if (!result.ok) { finishOperation(result, { redraw: false }); return false; }
  await finishOperation(result, { now: true });
  return true;
};

function lockDialog(month, ctx) {
  const doc = db();
  const note = el('input', { className: 'qv-input', attrs: { 'aria-label': 'Remarque' } });
  const warning = lockWarning(doc, month, ctx());
  void openDialog(`Verrouiller la paie de ${monthName(month)}`, el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `Verrouiller ${monthName(month)} fige, pour chaque personne, les heures, le brut, les indemnités et les retenues fixes. ` +
      'Après verrouillage, ni le pointage, ni la grille, ni le taux, ni le salaire de base ne changent le calcul de ce mois. ' +
      'Les primes et retenues exceptionnelles saisies plus tard restent comptées et visibles.'),
    warning ? el('p', { className: 'qv-span qv-tc-bad' }, warning) : null,
    field('Remarque', note)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Verrouiller', fn: () => end(lockMonth(db(), ctx(), { month, note: note.value })) },
  ], 560);
}

function unlockDialog(month, ctx) {
  const reason = el('input', { className: 'qv-input', attrs: { 'aria-label': 'Motif' } });
  void openDialog('Déverrouiller la paie', el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `Déverrouiller ${monthName(month)} : les montants seront de nouveau calculés d'après les données actuelles. L'opération est enregistrée dans l'historique.`),
    field('Motif', reason)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Déverrouiller', cls: 'bad', fn: () => end(unlockMonth(db(), ctx(), { month, motif: reason.value })) },
  ], 520);
}

function adjustDialog(staff, month, label, ctx) {
  const hours = el('input', { className: 'qv-input', inputMode: 'numeric', attrs: { 'aria-label': 'Heures' } });
  const reason = el('input', { className: 'qv-input', attrs: { 'aria-label': 'Motif' } });
  void openDialog('Ajuster les heures', el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `${staffLabel(staff)} · ${label}`),
    field('Heures à ajouter (positif) ou à retirer (négatif), en heures entières', hours), field('Motif', reason),
    el('p', { className: 'qv-span qv-hint' }, 'L\'ajustement compte seulement pour les personnes dont la source est « pointage validé ». Il reste dans l\'historique et ne peut pas être effacé, seulement annulé.')), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => end(addAdjustment(db(), ctx(), { staffId: staff.id, month, hours: hours.value, motif: reason.value })) },
  ], 520);
}

function cancelAdjustDialog(record, ctx) {
  const reason = el('input', { className: 'qv-input', attrs: { 'aria-label': 'Motif de l\'annulation' } });
  void openDialog('Annuler l\'ajustement', el('div', { className: 'qv-form' }, field('Motif de l\'annulation', reason)), [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Annuler l\'ajustement', cls: 'bad', fn: () => end(cancelAdjustment(db(), ctx(), { id: record.id, motif: reason.value })) },
  ], 460);
}

export function renderPayTab(view, doc, page, { monthLabel, writable, context }) {
  view.append(el('h3', null, 'Source des heures et paie'));
  if (!can(VIEW_RIGHT)) {
    view.append(el('p', { className: 'qv-hint' }, 'Les montants de paie demandent le droit « Voir les salaires ».'));
    return;
  }
  if (Date.now() - lastViewLog >= VIEW_LOG_MS) {
    lastViewLog = Date.now();
    logOperation('Consultation · paie et heures pointées', monthLabel(doc, page.month), { o: 'paie' });
  }
  const month = page.month;
  const lock = lockOf(doc, month);
  const manage = writable && can(PAY_RIGHT);
  view.append(toolbar(monthPicker(doc, month, (m) => { page.month = m; redrawKeepScroll(); }, monthLabel),
    manage && !lock ? button(`Verrouiller la paie de ${monthName(month)}`, () => lockDialog(month, context), '') : null,
    manage && lock && currentUser()?.role === 'A' ? button('Déverrouiller (administrateur)', () => unlockDialog(month, context), 'bad') : null));
  view.append(el('p', { className: 'qv-hint' }, 'Par défaut, les heures des enseignants payés à l\'heure viennent de la grille « Présence des enseignants » (aucun changement). ' +
    'Choisissez « Pointage validé » pour une personne seulement quand vous voulez payer d\'après les jours validés. Les salaires fixes ne sont jamais touchés.'));
  if (lock) {
    view.append(el('p', { className: 'qv-tc-lock' }, `Période verrouillée le ${formatDateFr(String(lock.date).slice(0, 10))} par ${lock.par}` +
      `${lock.note ? ` · ${lock.note}` : ''}. Les montants ci-dessous sont figés.`));
  }
  const staff = (doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(a.nom, b.nom));
  const rows = staff.map((s) => {
    const hourly = s.mode === 'Horaire';
    const pay = salaryOf(doc, s, month);
    const src = el('select', { className: 'qv-input', disabled: !hourly || !manage || !!lock, attrs: { 'aria-label': `Source des heures — ${staffLabel(s)}` } },
      el('option', { value: '' }, 'Grille de présence'), el('option', { value: CLOCK_SOURCE }, 'Pointage validé'));
    src.value = sourceOf(s) === CLOCK_SOURCE ? CLOCK_SOURCE : '';
    src.addEventListener('change', () => void end(setHourSource(db(), context(), { staffId: s.id, month, source: src.value })));
    return el('tr', { dataset: { sid: s.id } }, el('td', null, staffLabel(s)), el('td', null, s.mode || 'Mensuel'), el('td', null, src),
      ...[gridHours(doc, s, month), pointedH(doc, s.id, month), adjustedH(doc, s.id, month), hourly ? hoursOf(doc, s, month) : 0]
        .map((n) => el('td', { className: 'n' }, String(n))),
      el('td', { className: 'n' }, formatMoney(pay.brut)), el('td', { className: 'n' }, formatMoney(pay.net)),
      el('td', null, manage && !lock && hourly ? button('Ajuster', () => adjustDialog(s, month, monthLabel(doc, month), context), 'sec') : null));
  });
  view.append(el('table', { className: 'qv-table qv-pay-table' },
    el('thead', null, el('tr', null, ['Personne', 'Mode', 'Source des heures', 'Heures grille', 'Heures pointées', 'Ajust.', 'Heures retenues', 'Brut', 'Net', 'Ajuster']
      .map((t) => el('th', null, t)))),
    el('tbody', null, rows)));
  const adjustments = adjustmentsOf(doc, month);
  if (!adjustments.length) return;
  const names = new Map(staff.map((s) => [s.id, staffLabel(s)]));
  view.append(el('div', { className: 'qv-card' }, el('h3', null, `Ajustements de ${monthName(month)}`),
    el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Date', 'Personne', 'Heures', 'Motif', 'Par', 'État', 'Annuler'].map((t) => el('th', null, t)))),
      el('tbody', null, adjustments.map((a) => el('tr', { className: a.annule ? 'qv-pay-cancelled' : null },
        el('td', null, formatDateFr(String(a.date).slice(0, 10))), el('td', null, names.get(a.tid) || a.tid), el('td', { className: 'n' }, `${a.h} h`),
        el('td', null, a.motif), el('td', null, a.par), el('td', null, a.annule ? 'Annulé' : 'Actif'),
        el('td', null, !a.annule && manage && !lock ? button('Annuler', () => cancelAdjustDialog(a, context), 'sec') : null)))))));
}
