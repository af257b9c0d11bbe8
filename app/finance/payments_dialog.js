// The payment dialog, the receipt dialog, a payment's action buttons (proof, refund, cancel,
// restore) with their dialogs, and the financial situation of a student.
import { db } from '../core/store/store.js';
import { requireRight } from '../core/accounts/session.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { printDocuments } from '../core/print/print.js';
import { todayIso, SCHOOL_MONTHS, formatDateFr } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { monthsDue, paidMonths, TUITION_MONTHS } from './fees_logic.js';
import {
  PAY_RIGHT, CANCEL_RIGHT, MODES, CANCEL_REASONS, REFUND_REASONS, paymentReasons, paymentChecks, recordPayment,
  createDoubleGuard, amountHint, sameToday, parseAmount, receiptNo, paymentById, studentOf, nameOf, refundsOf,
  refunded, refundable, cancelPayment, cancelProblem, restorePayment, canRestore, makeRefund, attachProof, TEXTS,
} from './payments_logic.js';
import { individualReceipt } from './receipts.js';
import { finishOperation } from '../core/operations.js';
import { sameFamilyText } from './family_payments_logic.js';
import {
  opContext, mayTakeMoney, refuseMoney, due, paid, balance, money, studentPicker, mayCorrect, mayRestore, tag,
} from './finance_ui.js';

const guard = createDoubleGuard();
let batchOpener = () => {};
// The batch dialog registers itself here, so that the two modules do not import each other.
export function setBatchOpener(fn) { batchOpener = fn; }

const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
const options = (list, chosen) => list.map((v) => el('option', { value: v, selected: v === chosen }, v));
const input = (props) => el('input', { className: 'qv-input', ...props });

// opts: { amount, motif, mode } pre-filled (re-entry after a cancellation).
export function openPaymentDialog(studentId = '', opts = {}) {
  if (refuseMoney() || !requireRight(PAY_RIGHT)) return null;
  const doc = db();
  const state = { studentId, months: new Set(), reasonSet: false };
  const tiles = el('div', { className: 'qv-fin-tiles' });
  const chips = el('div', { className: 'qv-fin-chips' });
  const amount = input({ type: 'text', inputMode: 'decimal', placeholder: 'Saisir le montant reçu', value: opts.amount ?? '', dataset: { k: 'montant' } });
  const hint = el('div', { className: 'qv-fin-hint' });
  const sameFamily = el('div', { className: 'qv-fin-family' });
  const reason = el('select', { className: 'qv-input', dataset: { k: 'motif' } }, options(paymentReasons(doc), opts.motif));
  const mode = el('select', { className: 'qv-input', dataset: { k: 'mode' } }, options(MODES, opts.mode || 'Espèces'));
  const date = input({ type: 'date', value: todayIso(), dataset: { k: 'date' } });
  const ref = input({ type: 'text', placeholder: 'Ex. OM78452963', dataset: { k: 'ref' } });
  const payer = input({ type: 'text', placeholder: 'Nom du parent ou du payeur', maxLength: 80, dataset: { k: 'payeur' } });
  const student = () => (doc.students || []).find((s) => s.id === state.studentId) || null;

  const refreshHint = () => {
    const s = student();
    if (!s) { hint.replaceChildren(); return; }
    const n = parseAmount(amount.value);
    const w = Math.max(0, balance(s));
    const { text, tone } = amountHint(w, n, n > 0 && sameToday(doc, s.id, n, date.value || todayIso()));
    hint.className = `qv-fin-hint ${tone}`;
    hint.textContent = text;
  };
  const refreshMonths = () => {
    const s = student();
    const done = s ? paidMonths(doc, s.id) : new Set();
    chips.replaceChildren(...TUITION_MONTHS.map((i) => {
      const settled = done.has(i);
      return el('label', { className: 'qv-fin-chip' + (settled ? ' ok' : state.months.has(i) ? ' on' : ''), title: settled ? 'Déjà payé' : null },
        el('input', { type: 'checkbox', disabled: settled || !s, checked: state.months.has(i), onchange: (e) => {
          if (e.target.checked) state.months.add(i); else state.months.delete(i);
          if (state.months.size) {
            reason.value = 'Mensualité';
            amount.placeholder = `Mensualités : ${money(monthsDue(doc, s, state.months)).replace(' FCFA', '')} FCFA`;
          } else amount.placeholder = 'Saisir le montant reçu';
          refreshMonths();
        } }), ' ', SCHOOL_MONTHS[i] + (settled ? ' ✔' : ''));
    }));
  };
  const refreshInfo = () => {
    const s = student();
    sameFamily.textContent = s ? sameFamilyText(doc, s.id) : '';
    if (!s) { tiles.replaceChildren(); refreshMonths(); refreshHint(); return; }
    const b = balance(s);
    tiles.replaceChildren(
      el('div', { className: 'qv-fin-tile' }, el('span', null, 'Scolarité'), el('strong', null, money(due(s)))),
      el('div', { className: 'qv-fin-tile' }, el('span', null, 'Déjà payé'), el('strong', null, money(paid(s)))),
      el('div', { className: `qv-fin-tile ${b > 0 ? 'bad' : 'ok'}` }, el('span', null, 'RESTE'), el('strong', { className: 'qv-fin-rest' }, money(Math.max(0, b)))),
      ...(b < 0 ? [el('div', { className: 'qv-fin-over' }, `Trop-perçu : ${money(-b)}`)] : []));
    if (!state.reasonSet && !opts.motif) {
      const first = paymentReasons(doc).find((r) => r.startsWith('Scolarit'));
      if (first) reason.value = first;
      state.reasonSet = true;
    }
    refreshMonths();
    refreshHint();
  };
  const picker = studentPicker(doc.students || [], studentId, (id) => {
    state.studentId = id;
    state.months.clear();
    refreshInfo();
  });
  amount.addEventListener('input', refreshHint);
  date.addEventListener('change', refreshHint);
  refreshInfo();

  const body = el('div', { className: 'qv-form qv-fin-pay' },
    picker.el, el('div', { className: 'qv-span' }, tiles, sameFamily),
    el('div', { className: 'qv-span' }, el('div', { className: 'qv-f-cap' }, 'Payer par mois (facultatif) — cochez les mois réglés :'), chips),
    el('div', { className: 'qv-span' }, field('Montant versé (FCFA)', amount), hint),
    field('Motif', reason), field('Mode de paiement', mode), field('Date', date),
    field('Référence de la transaction (Orange / Moov Money, virement, chèque, carte)', ref),
    field('Versé par (parent ou payeur, facultatif)', payer));

  const save = async () => {
    const values = {
      studentId: state.studentId, montant: amount.value, motif: reason.value, mode: mode.value, date: date.value,
      ref: ref.value, payeur: payer.value, mois: [...state.months],
    };
    const check = paymentChecks(db(), values, opContext().stamp);
    if (check.error) { notify(check.error, true); return false; }
    for (const question of check.questions) if (!await confirmDialog(question, 'Enregistrer')) return false;
    const result = recordPayment(db(), opContext(), values, guard, Date.now());
    if (!result.ok) return finishOperation(result, { redraw: false });
    // The receipt is shown only once the payment is on disk.
    if (!await finishOperation(result, { redraw: false, now: true })) {
      // Nothing was recorded: the same payment may be entered again at once.
      guard.mark(values.studentId, result.payment.montant, -Infinity);
      changed();
      return true;
    }
    setTimeout(() => { redrawKeepScroll(); openReceiptDialog(result.payment.id); }, 50);
    return true;
  };
  return openDialog('Nouveau paiement', body, [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Enregistrer et afficher le reçu', id: 'qv-pay-save', fn: save },
  ], 720);
}

// After a change: the caller's list and any open situation dialog are drawn again.
function changed(after) {
  setTimeout(() => { redrawKeepScroll(); if (after) after(); }, 30);
}

/*
 * The end of a dialog's money operation: a failed check keeps the dialog open; a result that could
 * not be written closes it on the stored state; DONE runs once the result is on disk.
 */
async function endMoneyOperation(result, done, after) {
  if (!result.ok) return !finishOperation(result, { redraw: false }) && !result.error;
  if (await finishOperation(result, { redraw: false, now: true })) done();
  else changed(after);
  return true;
}

export function paymentActions(p, after) {
  const doc = db();
  const items = [];
  // A window that does not write the store offers no change to a payment.
  const writes = mayTakeMoney();
  if (p.just) items.push(button('📎 Justificatif', () => viewProof(p.id), 'sec'));
  else if (!p.annule && writes) items.push(button('+ Justificatif', () => openProofDialog(p.id, after), 'sec'));
  if (p.remb) {
    const origin = paymentById(doc, p.rembOf);
    items.push(tag('Remboursement', 'info', `Remboursement du reçu ${origin ? receiptNo(origin) : receiptNo({ recu: p.rembRecu })} — ${p.motifRemb || ''}`));
  } else {
    if (refundsOf(doc, p).length && !p.annule) items.push(tag(`Remboursé ${money(refunded(doc, p))}`, 'info'));
    if (writes && mayCorrect() && !p.annule && refundable(doc, p) > 0) {
      items.push(button('Rembourser', () => openRefundDialog(p.id, after), 'sec',
        { title: 'Rembourser tout ou partie de ce paiement (opération distincte, plafonnée au montant encaissé)' }));
    }
  }
  if (writes && mayCorrect() && !p.annule) items.push(button('Annuler', () => openCancelDialog(p.id, after), 'bad', { title: 'Annuler ce paiement en cas d\'erreur' }));
  if (writes && mayRestore() && p.annule) {
    items.push(button('Rétablir', () => { void restoreFlow(p.id, after); }, 'sec', { title: `${p.motifAnnul || ''} — par ${p.annulePar || ''}` }));
  }
  return el('span', { className: 'qv-fin-actions' }, items);
}

export function openReceiptDialog(id, after) {
  const doc = db();
  const p = paymentById(doc, id);
  if (!p) { notify(TEXTS.notFound, true); return null; }
  const receipt = individualReceipt(doc, p);
  let dialog = null;
  const reopen = () => { dialog?.close(); if (after) after(); };
  const body = el('div', { className: 'qv-fin-receipt' }, el('div', { className: 'qv-rc-screen' }, receipt), paymentActions(p, reopen));
  dialog = openDialog(`Reçu ${receiptNo(p)}`, body, [
    { t: 'Fermer', cls: 'sec' },
    { t: '🖨 Imprimer', fn: () => { printDocuments([individualReceipt(db(), p)], false); return false; } },
    { t: '🖨 Reçus 4 par page…', cls: 'sec', fn: () => { batchOpener(); return false; } },
    ...(mayTakeMoney() ? [{ t: '➕ Nouvel encaissement', cls: 'sec', fn: () => { setTimeout(() => openPaymentDialog(p.studentId), 0); } }] : []),
  ], 860);
  return dialog;
}

const summary = (p) => `${nameOf(db(), p)} — ${formatDateFr(p.date)} — ${money(p.montant)} — ${p.mode || ''}${p.ref ? ` (${p.ref})` : ''}`;

export function openCancelDialog(id, after) {
  if (refuseMoney()) return null;
  const doc = db();
  const p = paymentById(doc, id);
  const problem = cancelProblem(doc, p);
  if (problem) { notify(problem, true); return null; }
  const reason = el('select', { className: 'qv-input', dataset: { k: 'motifAnnul' } }, options(CANCEL_REASONS, CANCEL_REASONS[0]));
  const precision = input({ type: 'text', placeholder: 'Précision (obligatoire si « Autre »)', dataset: { k: 'precision' } });
  const again = el('input', { type: 'checkbox' });
  const body = el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, summary(p)),
    el('p', { className: 'qv-span qv-hint' }, 'Le reçu reste dans le journal, marqué ANNULÉ ; son montant n\'est plus compté. L\'opération est enregistrée dans l\'historique.'),
    field('Motif', reason), field('Précision', precision),
    el('label', { className: 'qv-f qv-f-inline qv-span' }, again, ' Ressaisir ensuite le paiement correct'));
  return openDialog(`Annuler le reçu ${receiptNo(p)}`, body, [
    { t: 'Retour', cls: 'sec' },
    { t: 'Annuler le paiement', cls: 'bad', fn: () => endMoneyOperation(
      cancelPayment(db(), opContext(), id, reason.value, precision.value),
      () => changed(() => {
        if (after) after();
        if (again.checked) openPaymentDialog(p.studentId, { amount: String(p.montant), motif: p.motif, mode: p.mode });
      }), after) },
  ], 560);
}

async function restoreFlow(id, after) {
  if (refuseMoney() || !requireRight(CANCEL_RIGHT)) return false;
  const doc = db();
  const p = paymentById(doc, id);
  if (!p) return false;
  if (!canRestore(doc, p)) { notify(TEXTS.noRestore, true); return false; }
  if (!await confirmDialog(`Rétablir le reçu ${receiptNo(p)} (${money(p.montant)}) ?`, 'Rétablir')) return false;
  const result = restorePayment(db(), opContext(), id);
  if (!result.ok) return finishOperation(result, { redraw: false });
  const done = await finishOperation(result, { redraw: false, now: true });
  changed(after);
  return done;
}

export function openRefundDialog(id, after) {
  if (refuseMoney()) return null;
  const doc = db();
  const p = paymentById(doc, id);
  const max = refundable(doc, p);
  if (!max) { notify(TEXTS.nothingToRefund, true); return null; }
  const done = refunded(doc, p);
  const amount = input({ type: 'number', min: 1, step: 1, placeholder: `Maximum : ${money(max)}`, dataset: { k: 'rembMontant' } });
  const reason = el('select', { className: 'qv-input', dataset: { k: 'motifRemb' } }, el('option', { value: '' }, '—'), options(REFUND_REASONS));
  const precision = input({ type: 'text', placeholder: 'Précision (obligatoire si « Autre »)', maxLength: 120, dataset: { k: 'precision' } });
  const body = el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `${nameOf(doc, p)} — ${formatDateFr(p.date)} — payé ${money(p.montant)}`
      + (done ? ` — déjà remboursé ${money(done)}` : '') + ` — remboursable : ${money(max)}`),
    el('p', { className: 'qv-span qv-hint' }, 'Le reçu d\'origine est conservé. Le remboursement est une opération distincte, liée à ce reçu, avec son propre reçu ; il ne peut pas dépasser le montant encaissé.'),
    field('Montant à rembourser (FCFA)', amount), field('Motif', reason), field('Précision', precision));
  return openDialog(`Rembourser — reçu ${receiptNo(p)}`, body, [
    { t: 'Retour', cls: 'sec' },
    { t: 'Enregistrer le remboursement', fn: () => {
      const result = makeRefund(db(), opContext(), id, amount.value, reason.value, precision.value);
      return endMoneyOperation(result, () => changed(() => { if (after) after(); openReceiptDialog(result.payment.id); }), after);
    } },
  ], 560);
}

const PROOF_SIDE = 1100;
function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(new Error('Lecture impossible.'));
    r.readAsDataURL(file);
  });
}

async function proofFile(file) {
  if (file.type === 'application/pdf') return { nom: file.name, type: 'application/pdf', data: await readAsDataUrl(file) };
  if (!file.type.startsWith('image/')) throw new Error('Formats acceptés : photo ou PDF.');
  const url = await readAsDataUrl(file);
  const img = new Image();
  img.src = url;
  try { await img.decode(); } catch { throw new Error('Image illisible.'); }
  const k = Math.min(1, PROOF_SIDE / Math.max(img.naturalWidth, img.naturalHeight));
  const canvas = el('canvas', { width: Math.round(img.naturalWidth * k), height: Math.round(img.naturalHeight * k) });
  canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
  return { nom: file.name, type: 'image/jpeg', data: canvas.toDataURL('image/jpeg', 0.7) };
}

export function openProofDialog(id, after) {
  if (refuseMoney()) return null;
  const p = paymentById(db(), id);
  if (!p) return null;
  const file = el('input', { type: 'file', className: 'qv-input', accept: 'image/*,application/pdf' });
  const ref = input({ type: 'text', placeholder: 'Référence de la transaction (facultatif)', disabled: !!p.ref, value: p.ref || '' });
  const body = el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span qv-hint' }, 'Photo ou PDF du ticket, du bordereau ou de la capture du transfert. Le reçu et le montant ne sont pas modifiés.'),
    field('Fichier', file), field(p.ref ? 'Référence (déjà enregistrée)' : 'Référence', ref));
  return openDialog(`Justificatif — reçu ${receiptNo(p)}`, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: async () => {
      let data = null;
      if (file.files?.[0]) {
        try { data = await proofFile(file.files[0]); } catch (error) { notify(error.message, true); return false; }
      }
      return endMoneyOperation(attachProof(db(), opContext(), id, data, p.ref ? '' : ref.value), () => changed(after), after);
    } },
  ], 520);
}

function viewProof(id) {
  const p = paymentById(db(), id);
  const j = p?.just;
  if (!j) return null;
  const shown = j.type === 'application/pdf'
    ? el('a', { href: j.data, download: j.nom || 'justificatif.pdf', target: '_blank' }, 'Ouvrir le PDF')
    : el('img', { src: j.data, alt: j.nom || '', className: 'qv-fin-proof' });
  return openDialog(`Justificatif — reçu ${receiptNo(p)}`,
    el('div', null, el('p', null, `${j.nom || ''} — ajouté par ${j.par || ''} le ${formatDateFr(j.date)}`), shown), [{ t: 'Fermer', cls: 'sec' }], 760);
}

export function openSituationDialog(studentId) {
  const doc = db();
  const s = (doc.students || []).find((x) => x.id === studentId);
  if (!s) return null;
  let dialog = null;
  const reopen = () => { dialog?.close(); openSituationDialog(studentId); };
  const months = paidMonths(doc, s.id);
  const rows = (doc.payments || []).filter((p) => p && p.studentId === s.id)
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : (b.recu || 0) - (a.recu || 0)));
  const short = (p) => (Array.isArray(p.mois) && p.mois.length ? ` (${p.mois.map((i) => SCHOOL_MONTHS[i].slice(0, 3)).join(', ')})` : '');
  const body = el('div', { className: 'qv-fin-situation' },
    el('p', null, `Dû : ${money(due(s))} — versé : ${money(paid(s))} — reste : ${money(Math.max(0, balance(s)))}`),
    el('div', { className: 'qv-fin-chips' }, TUITION_MONTHS.map((i) => tag(SCHOOL_MONTHS[i] + (months.has(i) ? ' ✔' : ''), months.has(i) ? 'ok' : 'warn'))),
    rows.length ? el('table', { className: 'qv-fin-table' },
      el('thead', null, el('tr', null, ['Reçu', 'Date', 'Motif', 'Mode', 'Montant', ''].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((p) => el('tr', { className: p.annule ? 'qv-fin-void' : null },
        el('td', null, receiptNo(p)), el('td', null, formatDateFr(p.date)), el('td', null, (p.motif || '') + short(p)),
        el('td', null, (p.mode || '') + (p.ref ? ` — ${p.ref}` : '')),
        el('td', { className: 'n' }, p.annule ? el('s', null, money(p.montant)) : money(p.montant)),
        el('td', null, button('Reçu', () => openReceiptDialog(p.id, reopen), 'sec'), paymentActions(p, reopen))))))
      : el('p', null, 'Aucun paiement.'));
  dialog = openDialog(`Situation financière — ${studentName(s)}`, body, [{ t: 'Fermer', cls: 'sec' }], 760);
  return dialog;
}

export { studentOf };
