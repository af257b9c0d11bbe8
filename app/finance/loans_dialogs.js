// The loan dialog and what it opens: grant, refusal, cancellation, repayments in cash or from a
// salary and their cancellation, negotiation, rescheduling, the reminder message and the papers.
// Every change is written at once (money) before the dialog is drawn again.
import { db } from '../core/store/store.js';
import { can, hasProfile, isReadOnly } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { findPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button } from '../core/ui/dom.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { dataTable } from '../core/ui/table.js';
import { printDocuments } from '../core/print/print.js';
import { finishOperation } from '../core/operations.js';
import { formatMoney, formatDateFr, todayIso } from '../core/values.js';
import { salaryOf } from './salaries_logic.js';
import { waLink, waPhone } from './arrears_logic.js';
import { mayTakeMoney, tag } from './finance_ui.js';
import {
  STATUSES, CASH_MODES, REPAY_MODES, SALARY_MODE, MAX_INSTALMENTS, pretCfg, total, repaidOf, rest, lines, nextInstalment,
  lateInstalments, lineState, dueDate, daysBetween, delayWords, monthLabel, nextMonthOf, loanById, staffOf, borrowerName,
  loanChecks, blocking, deductionTarget, reminderMessage,
} from './loans_logic.js';
import {
  REPAY_RIGHT, MANAGE_RIGHT, grantLoan, refuseLoan, cancelLoan, mayCancelLoan, recordRepayment, deductFromSalary,
  cancelRepayment, negotiate, negotiationBase, reschedule,
} from './loans_ops.js';
import { field, input, choice, scheduleEditor, checksList, loanCtx } from './loans_request.js';
import { agreementPage, schedulePage } from './loans_print.js';

const money = (v) => formatMoney(v);
const pairs = (list) => list.map((v) => [v, v]);
export const STATUS_TONES = { Demande: 'info', Accordé: 'warn', Soldé: 'ok', Refusé: 'bad', Annulé: '' };
export const statusTag = (loan) => tag(loan.statut || '', STATUS_TONES[loan.statut] || '');

// Changes are offered only where they are written: the window that holds the store, on a page that
// is not read-only for the user.
export function writable() {
  const page = findPage('prets');
  return mayTakeMoney() && !(page && isReadOnly(page));
}
const direction = () => hasProfile('AD') && can(MANAGE_RIGHT);

let current = null;

// The result written at once; the dialog of the loan drawn again on what the disk holds.
async function commit(result, id) {
  if (!result.ok) {
    finishOperation(result, { redraw: false });
    return false;
  }
  await finishOperation(result, { redraw: false, now: true });
  setTimeout(() => { redrawKeepScroll(); openLoanDialog(id); }, 0);
  return true;
}

function printLoan(kind, loan) {
  const doc = db();
  const today = todayIso();
  const page = kind === 'convention' ? agreementPage(doc, loan, today) : schedulePage(doc, loan, today);
  if (printDocuments([page])) {
    logOperation(kind === 'convention' ? 'Impression · Convention de prêt' : 'Impression · Échéancier de prêt', borrowerName(doc, loan));
  }
}

export function openReminderDialog(loan) {
  const doc = db();
  const staff = staffOf(doc, loan);
  const text = el('textarea', { className: 'qv-input qv-ln-message', rows: 6, value: reminderMessage(doc, loan, todayIso()), dataset: { k: 'message' } });
  const phone = staff?.tel || '';
  const buttons = [{ t: 'Fermer', cls: 'sec' }];
  if (waPhone(phone)) {
    buttons.push({ t: 'WhatsApp', cls: 'sec', fn: () => { window.open(waLink(phone, text.value), '_blank', 'noopener'); return false; } });
  }
  buttons.push({ t: '📋 Copier', fn: async () => {
    try {
      await navigator.clipboard.writeText(text.value);
      notify('Message copié.');
    } catch {
      text.select();
      notify('Copie impossible : sélectionnez le texte et copiez-le (Ctrl C).', true);
    }
    return false;
  } });
  return openDialog('Rappel de remboursement', el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span qv-hint' }, "Message à transmettre à l'employé (aucun envoi automatique)."), el('div', { className: 'qv-span' }, text)),
  buttons, 620);
}

function openRepaymentDialog(loan) {
  const left = rest(loan);
  const next = nextInstalment(loan);
  const amount = input({ type: 'number', min: 1, step: 1, value: String(Math.min(left, next ? next.du - next.paid : left)), dataset: { k: 'montant' } });
  const mode = choice(pairs(CASH_MODES), CASH_MODES[0], { dataset: { k: 'mode' } });
  const note = input({ type: 'text', dataset: { k: 'note' } });
  return openDialog(`Remboursement — ${borrowerName(db(), loan)}`, el('div', { className: 'qv-form' },
    field(`Montant (FCFA) — reste dû : ${money(left)}`, amount, true), field('Mode', mode), field('Note', note)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => commit(recordRepayment(db(), loanCtx(), loan.id, { montant: amount.value, mode: mode.value, note: note.value }), loan.id) },
  ], 520);
}

async function deduct(loan) {
  const doc = db();
  const target = deductionTarget(doc, loan, todayIso());
  if (!target) return;
  const staff = staffOf(doc, loan);
  const pay = salaryOf(doc, staff, target.month);
  const after = pay.net - target.amount;
  const month = monthLabel(target.line.ym);
  const warn = pay.verse > after ? ' ⚠ Le salaire est déjà versé au-delà de ce nouveau net.' : '';
  const ask = `Retenir ${money(target.amount)} sur le salaire de ${month} de ${borrowerName(doc, loan)} ? Une « retenue exceptionnelle » sera ajoutée à ce salaire (net actuel : ${money(pay.net)} → ${money(after)}).${warn}`;
  if (!await confirmDialog(ask, 'Retenir')) return;
  await commit(deductFromSalary(db(), loanCtx(), loan.id), loan.id);
}

function openCancelRepaymentDialog(loan, pay) {
  const linked = pay.mode === SALARY_MODE && pay.salPayId;
  const motif = input({ type: 'text', placeholder: 'Motif obligatoire', dataset: { k: 'motif' } });
  const question = linked
    ? `Annuler ce remboursement de ${money(pay.montant)} (la retenue sur salaire liée sera annulée) ?`
    : `Annuler ce remboursement de ${money(pay.montant)} ?`;
  return openDialog('Confirmation', el('div', { className: 'qv-form' }, el('p', { className: 'qv-span' }, question),
    el('p', { className: 'qv-span qv-hint' }, "Le remboursement reste dans l'historique, marqué « annulé »."), field('Motif', motif, true)), [
    { t: 'Retour', cls: 'sec' },
    { t: 'Annuler le remboursement', cls: 'bad', fn: () => commit(cancelRepayment(db(), loanCtx(), loan.id, pay.id, motif.value), loan.id) },
  ], 560);
}

function openNegotiationDialog(loan) {
  const base = negotiationBase(loan);
  const editor = scheduleEditor(base.open.length ? base.open : [{ ym: nextMonthOf(todayIso()), du: base.expected }], () => base.expected);
  const mode = choice(pairs(REPAY_MODES), loan.modal?.mode || REPAY_MODES[0], { dataset: { k: 'mode' } });
  const note = input({ type: 'text', placeholder: 'Résumé de la négociation (facultatif)', dataset: { k: 'note' } });
  const cond = el('textarea', { className: 'qv-input', rows: 2, value: loan.modal?.cond || '', dataset: { k: 'cond' } });
  const fixed = base.fixed.length ? el('div', { className: 'qv-span qv-ln-fixed' }, el('h4', null, 'Déjà payé'),
    el('ul', null, base.fixed.map((s) => el('li', null, `${monthLabel(s.ym)} : ${money(s.du)}`)))) : null;
  return openDialog(`Modalités de remboursement — ${borrowerName(db(), loan)}`, el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `Convenez avec l'employé du mode, des conditions et du rythme de remboursement. Le total doit rester égal à ${money(base.expected)}.`),
    fixed, editor.el, field('Mode de remboursement', mode), field('Note de négociation', note), field('Conditions convenues', cond, true)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => commit(negotiate(db(), loanCtx(), loan.id, { lines: editor.rows(), mode: mode.value, note: note.value, cond: cond.value }), loan.id) },
  ], 700);
}

function openRescheduleDialog(loan) {
  const n = input({ type: 'number', min: 1, max: MAX_INSTALMENTS, step: 1, value: '3', dataset: { k: 'n' } });
  const start = input({ type: 'month', value: nextMonthOf(todayIso()), dataset: { k: 'start' } });
  return openDialog(`Rééchelonner le solde — ${money(rest(loan))}`, el('div', { className: 'qv-form' },
    field('Nouvelles mensualités', n), field('À partir de', start)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Rééchelonner', fn: () => commit(reschedule(db(), loanCtx(), loan.id, { n: n.value, start: start.value }), loan.id) },
  ], 480);
}

async function grant(loan) {
  const stop = blocking(loanChecks(db(), loan, todayIso()));
  if (stop.length && !await confirmDialog('Des alertes bloquantes existent. Accorder malgré tout ?', 'Accorder')) return;
  await commit(grantLoan(db(), loanCtx(), loan.id), loan.id);
}

async function ask(question, label, run, id) {
  if (await confirmDialog(question, label)) await commit(run(), id);
}

function actions(doc, loan, today) {
  const out = [];
  const write = writable();
  const boss = write && direction();
  const repays = write && can(REPAY_RIGHT);
  if (loan.statut === STATUSES.ask && boss) {
    out.push(button('🤝 Négocier les modalités', () => openNegotiationDialog(loan), 'sec'),
      button('✔ Accorder le prêt', () => { void grant(loan); }),
      button('Refuser', () => { void ask('Refuser cette demande ?', 'Refuser', () => refuseLoan(db(), loanCtx(), loan.id), loan.id); }, 'bad'));
  }
  if (loan.statut === STATUSES.granted) {
    if (repays) out.push(button('➕ Enregistrer un remboursement', () => openRepaymentDialog(loan)));
    const target = repays ? deductionTarget(doc, loan, today) : null;
    if (target) out.push(button(`✂ Retenir ${money(target.amount)} sur le salaire de ${monthLabel(target.line.ym)}`, () => { void deduct(loan); }, 'sec'));
    if (boss) out.push(button('🤝 Modalités', () => openNegotiationDialog(loan), 'sec'), button('Rééchelonner', () => openRescheduleDialog(loan), 'sec'));
  }
  if (loan.statut !== STATUSES.ask && loan.statut !== STATUSES.refused) {
    out.push(button('🖨 Convention', () => printLoan('convention', loan), 'sec'), button('🖨 Échéancier', () => printLoan('echeancier', loan), 'sec'));
  }
  if (boss && mayCancelLoan(loan)) {
    out.push(button('Annuler le prêt', () => { void ask('Annuler ce prêt ?', 'Annuler le prêt', () => cancelLoan(db(), loanCtx(), loan.id), loan.id); }, 'bad'));
  }
  return out;
}

function heading(doc, loan, today) {
  const next = nextInstalment(loan);
  const cfg = pretCfg(doc);
  const tile = (label, value) => el('div', { className: 'qv-fin-tile' }, el('span', null, label), el('strong', null, value));
  const granted = loan.statut === STATUSES.granted;
  const parts = [el('div', { className: 'qv-fin-tiles' }, tile('à rembourser', money(total(loan))), tile('remboursé', money(repaidOf(loan))),
    tile('reste dû', money(rest(loan))), tile('prochaine échéance', next ? `${monthLabel(next.ym)} · ${money(next.du - next.paid)}` : '—'))];
  parts.push(el('p', { className: 'qv-ln-who' }, statusTag(loan), ' ', el('strong', null, borrowerName(doc, loan)),
    ` — demandé le ${formatDateFr(loan.date)}`,
    loan.accord ? `, accordé le ${formatDateFr(String(loan.accord.date || '').slice(0, 10))} par ${loan.accord.par || ''}` : '',
    loan.motif ? ` — ${loan.motif}` : ''));
  parts.push(el('p', null, `🤝 Modalités : ${loan.modal?.mode || ''}` + (loan.modal?.pers ? ' · échéancier personnalisé' : '')
    + (loan.modal?.cond ? ` — ${loan.modal.cond}` : '')));
  if (granted && next && cfg.rappel > 0) {
    const date = dueDate(next.ym, cfg.jour);
    const days = daysBetween(today, date);
    if (days >= 0 && days <= cfg.rappel) {
      parts.push(el('p', { className: 'qv-fin-hint warn' }, `🔔 Échéance ${delayWords(days)} (${formatDateFr(date)}) : ${money(next.du - next.paid)} `,
        button('Message de rappel', () => openReminderDialog(loan), 'sec')));
    }
  }
  const late = lateInstalments(loan, today);
  if (late.length) parts.push(el('p', { className: 'qv-fin-hint bad' }, `⛔ ${late.length} mensualité(s) en retard : ${late.map((l) => monthLabel(l.ym)).join(', ')}`));
  if (loan.statut === STATUSES.ask) parts.push(checksList(loanChecks(doc, loan, today)));
  return parts;
}

export function openLoanDialog(id) {
  current?.close();
  const doc = db();
  const loan = loanById(doc, id);
  if (!loan) { notify('Prêt introuvable.', true); return null; }
  const today = todayIso();
  const boss = writable() && direction();
  const repayments = (loan.paiements || []).filter(Boolean).slice().reverse();
  const body = el('div', { className: 'qv-ln-dialog', dataset: { loan: loan.id } }, heading(doc, loan, today),
    el('div', { className: 'qv-fin-actions qv-ln-actions' }, actions(doc, loan, today)),
    el('h4', null, 'Échéancier'),
    dataTable([
      { t: 'N°', k: 'n' }, { t: 'Mois', render: (l) => monthLabel(l.ym) }, { t: 'Mensualité', cls: 'n', render: (l) => money(l.du) },
      { t: 'Payé', cls: 'n', render: (l) => money(l.paid) }, { t: 'État', render: (l) => lineState(l, today) },
    ], lines(loan), { empty: 'Aucune échéance.' }),
    el('h4', null, 'Remboursements'),
    dataTable([
      { t: 'Date', render: (p) => formatDateFr(p.date) }, { t: 'Montant', cls: 'n', render: (p) => money(p.montant) },
      { t: 'Mode', k: 'mode' },
      { t: 'Note', render: (p) => (p.note || '') + (p.annule ? ` [annulé : ${p.annule.motif || ''}]` : '') },
      { t: 'Annuler', render: (p) => (boss && !p.annule && loan.statut !== STATUSES.cancelled
        ? button('Annuler', () => openCancelRepaymentDialog(loan, p), 'bad') : '') },
    ], repayments, { empty: 'Aucun remboursement.' }));
  const handle = openDialog(`Prêt — ${borrowerName(doc, loan)}`, body, [{ t: 'Fermer', cls: 'sec' }], 900);
  current = handle;
  void handle.closed.then(() => { if (current === handle) current = null; });
  return handle;
}
