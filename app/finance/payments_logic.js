// Payments and their corrections: the receipt counter, recording with its checks, cancellation and
// restoration, refunds, proofs, and what the payments journal filters and flags. A money record is
// never edited away: every correction is a further fact on it or a linked new line.
//
// Operations take (doc, ctx, …) with ctx = { user, today, time ("HH:MM"), newId(), hooks } and
// answer { ok: true, journal, notice, payment } or { ok: false, error, journal } (error "" when
// requireRight has already spoken). Saving and redrawing are the caller's.
import { nextCounterIn } from '../core/store/document.js';
import { requireRight } from '../core/accounts/rights.js';
import { foldText, formatMoney, compareFr, parseNumber } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { serviceCategories, balanceOf, paidOf, dueOf, classOf, amount } from './fees_logic.js';

export const PAY_RIGHT = 'finance.create_payment';
export const CANCEL_RIGHT = 'finance.cancel_payment';
export const MODES = ['Espèces', 'Orange Money', 'Moov Money', 'Virement bancaire', 'Chèque', 'Carte', 'Autre'];
export const CANCEL_REASONS = ['Erreur de montant', "Erreur d'élève", 'Erreur de mode de paiement', 'Doublon',
  'Chèque impayé / rejeté', 'Autre'];
export const REFUND_REASONS = ['Erreur de montant', 'Trop-perçu', "Départ ou désistement de l'élève",
  'Changement de classe ou de tarif', 'Autre'];
export const GUARD_MS = 4000;
export const PROOF_MAX_CHARS = 392000;

export const TEXTS = {
  noStudent: 'Choisissez un élève dans la liste.',
  badAmount: 'Montant invalide.',
  needRef: (mode) => `Indiquez la référence de la transaction (${mode}).`,
  refExists: (ref, no) => `La référence « ${ref} » existe déjà (reçu ${no}). Enregistrer quand même ?`,
  overBalance: (w) => `Ce montant dépasse le reste à payer (${formatMoney(w)}). Enregistrer quand même ?`,
  doubled: 'Ce paiement vient d\'être enregistré (double validation évitée).',
  refunded: 'Ce reçu a été remboursé : annulez d\'abord le remboursement (bouton Annuler sur la ligne « Remboursement »).',
  alreadyCancelled: 'Ce reçu est déjà annulé.',
  precise: 'Précisez le motif.',
  noRestore: 'Ce remboursement ne peut plus être rétabli : le reçu d\'origine est annulé ou déjà remboursé.',
  nothingToRefund: 'Rien à rembourser sur ce reçu.',
  notFound: 'Reçu introuvable.',
  cancelledNoRefund: 'Ce reçu est annulé : il ne peut pas être remboursé.',
  refundCap: (r) => `Le remboursement ne peut pas dépasser ${formatMoney(r)} (montant encaissé non encore remboursé).`,
  reasonRequired: 'Motif obligatoire.',
  proofEmpty: 'Choisissez un fichier ou saisissez la référence.',
  proofHeavy: 'Fichier trop lourd (maximum environ 280 Ko après réduction). Réduisez-le.',
  firstBad: 'Premier versement : montant invalide.',
};

const list = (doc, key) => (doc && Array.isArray(doc[key]) ? doc[key].filter(Boolean) : []);
export const needsReference = (mode) => mode !== 'Espèces' && mode !== 'Autre';
export const receiptNo = (p) => 'R' + String(p?.recu ?? '').padStart(5, '0');
export const nextReceiptNumber = (doc) => nextCounterIn(doc, 'recu');
export const paymentById = (doc, id) => list(doc, 'payments').find((p) => p.id === id) || null;
export const studentOf = (doc, p) => list(doc, 'students').find((s) => s.id === p?.studentId) || null;
export const nameOf = (doc, p) => { const s = studentOf(doc, p); return s ? studentName(s) : ''; };

export function paymentReasons(doc) {
  return ['Inscription / réinscription', 'Scolarité (tranche)', 'Mensualité',
    ...serviceCategories(doc).map((c) => c.lib), 'Autres frais', 'Solde'];
}

export const groupOf = (doc, p) => (p?.famPay ? list(doc, 'payments').filter((q) => q.famPay === p.famPay) : [p]);
// The lines one receipt stands for: a child's line of a family payment has its own number, so
// cancelling it leaves the other children's receipts; lines sharing a number go together.
export const receiptLines = (doc, p) => groupOf(doc, p).filter((q) => q === p || q.recu === p?.recu);
export const refundsOf = (doc, p) => list(doc, 'payments').filter((q) => q.remb && !q.annule && q.rembOf === p?.id);
export const refunded = (doc, p) => refundsOf(doc, p).reduce((a, q) => a + Math.abs(amount(q.montant)), 0);

export function refundable(doc, p) {
  if (!p || p.annule || p.remb || !(amount(p.montant) > 0)) return 0;
  return Math.max(0, amount(p.montant) - refunded(doc, p));
}

export const hasRefund = (doc, p) => receiptLines(doc, p).some((q) => refundsOf(doc, q).length > 0);

export function canRestore(doc, p) {
  if (!p?.remb) return true;
  const origin = paymentById(doc, p.rembOf);
  if (!origin) return true;
  return !origin.annule && refundable(doc, origin) >= Math.abs(amount(p.montant));
}

// Student-and-amount keys saved from the dialog and when; a refused duplicate does not renew one.
export function createDoubleGuard() {
  const seen = new Map();
  const key = (studentId, montant) => `${studentId}|${montant}`;
  return {
    recent: (studentId, montant, nowMs) => nowMs - (seen.get(key(studentId, montant)) ?? -Infinity) < GUARD_MS,
    mark: (studentId, montant, nowMs) => { seen.set(key(studentId, montant), nowMs); },
  };
}

export const parseAmount = (v) => parseNumber(v);

// Checks 1 to 5 of the dialog: { error } at the first failure, else the questions to ask in order.
export function paymentChecks(doc, values, stamp) {
  const student = list(doc, 'students').find((s) => s.id === values.studentId);
  if (!student) return { error: TEXTS.noStudent };
  const montant = parseAmount(values.montant);
  if (!(montant > 0)) return { error: TEXTS.badAmount };
  const ref = String(values.ref ?? '').trim();
  if (needsReference(values.mode) && !ref) return { error: TEXTS.needRef(values.mode) };
  const questions = [];
  if (ref) {
    const same = list(doc, 'payments').find((p) => !p.annule && p.ref && foldText(p.ref) === foldText(ref));
    if (same) questions.push(TEXTS.refExists(ref, receiptNo(same)));
  }
  const balance = balanceOf(doc, student, stamp);
  if (balance >= 0 && montant > balance) questions.push(TEXTS.overBalance(balance));
  return { error: '', questions, student, montant };
}

function refused(error) {
  return { ok: false, error, journal: [] };
}

// Check 6 and the record itself; the questions have been answered yes by then.
export function recordPayment(doc, ctx, values, guard, nowMs) {
  if (!requireRight(doc, ctx.user, PAY_RIGHT, ctx.hooks)) return refused('');
  const check = paymentChecks(doc, values, ctx.stamp);
  if (check.error) return refused(check.error);
  if (guard && guard.recent(values.studentId, check.montant, nowMs)) return refused(TEXTS.doubled);
  const p = {
    id: ctx.newId(), date: values.date || ctx.today, studentId: values.studentId, montant: check.montant,
    motif: values.motif || '', mode: values.mode || 'Espèces',
  };
  const ref = String(values.ref ?? '').trim();
  if (ref) p.ref = ref;
  p.recu = nextReceiptNumber(doc);
  p.par = ctx.user?.login || '';
  if (values.withTime !== false) p.heure = ctx.time;
  const payeur = String(values.payeur ?? '').trim().slice(0, 80);
  if (payeur) p.payeur = payeur;
  if (Array.isArray(values.mois) && values.mois.length) p.mois = [...new Set(values.mois.map(Number))].sort((a, b) => a - b);
  if (!Array.isArray(doc.payments)) doc.payments = [];
  doc.payments.push(p);
  if (guard) guard.mark(values.studentId, check.montant, nowMs);
  const suffix = values.atEnrolment ? ' (à l\'inscription)' : '';
  return {
    ok: true, payment: p, notice: '',
    journal: [{ action: 'Paiement', detail: `${receiptNo(p)} ${studentName(check.student)} ${formatMoney(p.montant)}${suffix}`,
      extra: { o: 'paiement', id: p.id, nw: p.montant } }],
  };
}

// The first payment typed on the enrolment form, checked before the student is stored.
export function firstPaymentProblem(values) {
  const raw = String(values.montant ?? '').trim();
  if (!raw) return '';
  if (!(parseAmount(raw) > 0)) return TEXTS.firstBad;
  if (needsReference(values.mode) && !String(values.ref ?? '').trim()) return TEXTS.needRef(values.mode);
  return '';
}

export function cancelProblem(doc, p) {
  if (!p) return TEXTS.notFound;
  if (hasRefund(doc, p)) return TEXTS.refunded;
  if (p.annule) return TEXTS.alreadyCancelled;
  return '';
}

export function cancelPayment(doc, ctx, id, reason, precision = '') {
  if (!requireRight(doc, ctx.user, CANCEL_RIGHT, ctx.hooks)) return refused('');
  const p = paymentById(doc, id);
  const problem = cancelProblem(doc, p);
  if (problem) return refused(problem);
  const extra = String(precision ?? '').trim();
  if (!reason || (reason === 'Autre' && !extra)) return refused(TEXTS.precise);
  const motif = reason + (extra ? ' — ' + extra : '');
  for (const q of receiptLines(doc, p)) {
    q.annule = true;
    q.annuleLe = ctx.today;
    q.annulePar = ctx.user?.login || '';
    q.motifAnnul = motif;
  }
  return {
    ok: true, payment: p, notice: `Reçu ${receiptNo(p)} annulé.`,
    journal: [{ action: 'Reçu annulé', detail: `${receiptNo(p)} : ${motif}`, extra: { o: 'paiement', id: p.id, old: p.montant } }],
  };
}

export function restorePayment(doc, ctx, id) {
  if (!requireRight(doc, ctx.user, CANCEL_RIGHT, ctx.hooks)) return refused('');
  const p = paymentById(doc, id);
  if (!p || !p.annule) return refused(TEXTS.notFound);
  if (!canRestore(doc, p)) return refused(TEXTS.noRestore);
  for (const q of receiptLines(doc, p)) {
    if (!q.annule) continue;
    delete q.annule;
    q.retabliLe = ctx.today;
    q.retabliPar = ctx.user?.login || '';
  }
  return {
    ok: true, payment: p, notice: 'Reçu rétabli.',
    journal: [{ action: 'Reçu rétabli', detail: receiptNo(p), extra: { o: 'paiement', id: p.id, nw: p.montant } }],
  };
}

// A refund is money going out: it needs the payment right like any money operation.
export function makeRefund(doc, ctx, id, value, reason, precision = '') {
  if (!requireRight(doc, ctx.user, PAY_RIGHT, ctx.hooks)) return refused('');
  const p = paymentById(doc, id);
  if (!p || p.remb) return refused(TEXTS.notFound);
  if (p.annule) return refused(TEXTS.cancelledNoRefund);
  const sum = Math.round(parseAmount(value));
  if (!(sum >= 1)) return refused(TEXTS.badAmount);
  const max = refundable(doc, p);
  if (sum > max) return refused(TEXTS.refundCap(max));
  if (!reason) return refused(TEXTS.reasonRequired);
  const extra = String(precision ?? '').trim().slice(0, 120);
  if (reason === 'Autre' && !extra) return refused(TEXTS.precise);
  const motifRemb = reason + (extra ? ' — ' + extra : '');
  const line = {
    id: ctx.newId(), date: ctx.today, heure: ctx.time, studentId: p.studentId, montant: -sum,
    motif: `Remboursement du reçu ${receiptNo(p)}`, mode: p.mode || 'Espèces', recu: nextReceiptNumber(doc),
    par: ctx.user?.login || '', remb: true, rembOf: p.id, rembRecu: p.recu, motifRemb,
  };
  doc.payments.push(line);
  return {
    ok: true, payment: line, notice: `Remboursement ${receiptNo(line)} enregistré.`,
    journal: [{ action: 'Remboursement',
      detail: `${receiptNo(line)} sur ${receiptNo(p)} : ${formatMoney(sum)} — ${motifRemb} (${ctx.user?.login || ''})`,
      extra: { o: 'paiement', id: line.id, nw: -sum } }],
  };
}

// file: { nom, type, data } already read and reduced, or null.
export function attachProof(doc, ctx, id, file, reference = '') {
  if (!requireRight(doc, ctx.user, PAY_RIGHT, ctx.hooks)) return refused('');
  const p = paymentById(doc, id);
  if (!p) return refused(TEXTS.notFound);
  const ref = String(reference ?? '').trim();
  const newRef = !p.ref && ref;
  if (!file && !newRef) return refused(TEXTS.proofEmpty);
  if (file && String(file.data).length > PROOF_MAX_CHARS) return refused(TEXTS.proofHeavy);
  if (file) {
    p.just = { nom: String(file.nom || '').slice(0, 80), par: ctx.user?.login || '', date: ctx.today, type: file.type, data: file.data };
  }
  if (newRef) p.ref = ref;
  return {
    ok: true, payment: p, notice: 'Justificatif enregistré.',
    journal: [{ action: 'Justificatif ajouté', detail: receiptNo(p) + (file ? ' (fichier)' : '') + (p.ref ? ` réf. ${p.ref}` : '') }],
  };
}

// The live line under the amount of the payment dialog.
export function amountHint(w, s, duplicateToday) {
  let text = '';
  let tone = 'ok';
  if (s > 0) {
    if (w <= 0) { text = 'Cet élève est déjà soldé : tout versement serait un trop-perçu.'; tone = 'bad'; }
    else if (s > w) { text = `Attention : ce montant dépasse le reste à payer (${formatMoney(w)}) de ${formatMoney(s - w)} (trop-perçu).`; tone = 'bad'; }
    else if (s < w) { text = `Paiement partiel : il restera ${formatMoney(w - s)}.`; tone = 'warn'; }
  }
  if (duplicateToday) {
    text = (text ? text + ' ' : '') + 'Un paiement identique a déjà été enregistré aujourd\'hui pour cet élève : vérifiez qu\'il ne s\'agit pas d\'un doublon.';
  }
  return { text, tone };
}

export const sameToday = (doc, studentId, montant, today) => list(doc, 'payments').some((p) => !p.annule && !p.remb
  && p.studentId === studentId && amount(p.montant) === montant && p.date === today);

// ------------------------------------------------------------------ journal: search and alerts

export function searchText(doc, p) {
  const s = studentOf(doc, p);
  return foldText([s ? studentName(s) : '', s?.mat || '', receiptNo(p), String(p.recu ?? ''), p.motif, p.mode, p.ref,
    p.payeur, p.par, String(Math.abs(amount(p.montant))), p.motifRemb, p.motifAnnul].filter(Boolean).join(' '));
}

export function matchesSearch(doc, p, query) {
  const words = foldText(query).split(/\s+/).filter(Boolean);
  if (!words.length) return true;
  const text = searchText(doc, p);
  return words.every((w) => text.includes(w));
}

const sameGroup = (items) => items.every((p) => p.famPay && p.famPay === items[0].famPay);
function groupsBy(items, key) {
  const map = new Map();
  for (const p of items) map.set(key(p), [...(map.get(key(p)) || []), p]);
  return [...map.values()];
}

export const ALERTS = [
  { id: 'double', label: 'Double paiement possible (même élève, même montant, même jour)', info: false },
  { id: 'over', label: 'Trop-perçu (l\'élève a versé plus que le dû)', info: false },
  { id: 'recu', label: 'Écart : même numéro de reçu sur des paiements sans lien', info: false, red: true },
  { id: 'orphan', label: 'Écart : paiement d\'un élève introuvable', info: false, red: true },
  { id: 'proof', label: 'Justificatif manquant (référence de transaction absente)', info: false },
  { id: 'cancelled', label: 'Reçus annulés', info: true },
  { id: 'refunds', label: 'Remboursements', info: true },
];

// Each alert with the payments it concerns; only those with at least one payment.
export function paymentAlerts(doc, stamp) {
  const all = list(doc, 'payments');
  const live = all.filter((p) => !p.annule && !p.remb);
  const students = new Map(list(doc, 'students').map((s) => [s.id, s]));
  const sets = {
    double: groupsBy(live, (p) => `${p.studentId}|${amount(p.montant)}|${p.date}`)
      .filter((g) => g.length > 1 && !sameGroup(g)).flat(),
    over: live.filter((p) => students.has(p.studentId) && balanceOf(doc, students.get(p.studentId), stamp) < 0),
    recu: groupsBy(live, (p) => String(p.recu)).filter((g) => g.length > 1 && !sameGroup(g)).flat(),
    orphan: live.filter((p) => !students.has(p.studentId)),
    proof: live.filter((p) => needsReference(p.mode) && !p.ref && !p.just),
    cancelled: all.filter((p) => p.annule && !p.remb),
    refunds: all.filter((p) => p.remb && !p.annule),
  };
  return ALERTS.map((a) => ({ ...a, payments: sets[a.id] })).filter((a) => a.payments.length > 0);
}

export function alertButtonText(alerts) {
  if (!alerts.length) return 'Aucune alerte';
  return `⚠ ${alerts.length} point(s) à voir` + (alerts.every((a) => a.info) ? ' (information)' : '');
}

export const STATES = ['Tous', 'Non annulés', 'Annulés', 'Remboursements', 'Reçus remboursés',
  'Élève avec reste à payer', 'Élève soldé'];

// filters: { q, classId, from, to, min, max, user, mode, motif, state, alertIds }
export function filterPayments(doc, filters, stamp) {
  const f = filters || {};
  const students = new Map(list(doc, 'students').map((s) => [s.id, s]));
  const only = f.alertIds ? new Set(f.alertIds) : null;
  const min = parseAmount(f.min);
  const max = parseAmount(f.max);
  return list(doc, 'payments').filter((p) => {
    const s = students.get(p.studentId);
    const abs = Math.abs(amount(p.montant));
    if (only && !only.has(p.id)) return false;
    if (f.classId && s?.classId !== f.classId) return false;
    if (f.from && p.date < f.from) return false;
    if (f.to && p.date > f.to) return false;
    if (Number.isFinite(min) && abs < min) return false;
    if (Number.isFinite(max) && abs > max) return false;
    if (f.user && p.par !== f.user) return false;
    if (f.mode && p.mode !== f.mode) return false;
    if (f.motif && p.motif !== f.motif) return false;
    switch (f.state) {
      case 'Non annulés': if (p.annule) return false; break;
      case 'Annulés': if (!p.annule) return false; break;
      case 'Remboursements': if (!p.remb) return false; break;
      case 'Reçus remboursés': if (p.remb || !refundsOf(doc, p).length) return false; break;
      case 'Élève avec reste à payer': if (!s || !(balanceOf(doc, s, stamp) > 0)) return false; break;
      case 'Élève soldé': if (!s || balanceOf(doc, s, stamp) > 0) return false; break;
      default: break;
    }
    return matchesSearch(doc, p, f.q || '');
  }).sort((a, b) => amount(b.recu) - amount(a.recu));
}

export const distinct = (doc, key, test = () => true) => [...new Set(list(doc, 'payments').filter(test)
  .map((p) => p[key]).filter(Boolean))].sort(compareFr);

export const CSV_HEADER = ['Reçu', 'Date', 'Matricule', 'Élève', 'Classe', 'Motif', 'Mode', 'Montant', 'Annulé'];
export function csvRows(doc) {
  return list(doc, 'payments').map((p) => {
    const s = studentOf(doc, p);
    return [receiptNo(p), p.date || '', s?.mat || '', s ? studentName(s) : '', classOf(doc, s)?.lib || '', p.motif || '',
      p.mode || '', amount(p.montant), p.annule ? 'oui' : ''];
  });
}

export const visibleTotal = (items) => items.filter((p) => !p.annule).reduce((a, p) => a + amount(p.montant), 0);

// The tiles of the payment dialog.
export function studentFigures(doc, student, stamp) {
  const due = dueOf(doc, student);
  const paid = paidOf(doc, student.id, stamp);
  return { due, paid, balance: due - paid };
}
