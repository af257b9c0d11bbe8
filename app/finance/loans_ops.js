// Staff loans, the operations: the rules, a request, its grant, refusal or cancellation, the
// negotiated schedule, rescheduling, repayments in cash or from a salary and their cancellation.
//
// Each takes (doc, ctx, …) with ctx = { user, today, nowIso, newId(), hooks } and answers
// { ok: true, journal, notice, loan } or { ok: false, error, journal } (error "" when the right's
// refusal has been shown and journalled already). Every one checks its own right. A repayment is
// never removed: its cancellation is kept on it, and on the salary line it made.
import { hasRight, hasProfile } from '../core/accounts/rights.js';
import { formatMoney, parseNumber } from '../core/values.js';
import {
  STATUSES, REPAY_MODES, CASH_MODES, SALARY_MODE, RULES, MAX_INSTALMENTS, pretCfg, intOf, flatRate, total, rest,
  mkSched, isYm, checks, blocking, judgeSchedule, loanById, staffOf, borrowerName, activeRepayments, paidParts,
  deductionTarget, monthLabel, lines,
} from './loans_logic.js';

export const ASK_RIGHT = 'prets.demander';
export const REPAY_RIGHT = 'prets.rembourser';
export const MANAGE_RIGHT = 'prets.gerer';
export const LOAN_RIGHTS = [
  { key: ASK_RIGHT, label: 'Prêts : saisir une demande de prêt' },
  { key: REPAY_RIGHT, label: 'Prêts : enregistrer un remboursement ou une retenue sur salaire' },
  { key: MANAGE_RIGHT, label: 'Prêts : accorder, refuser, négocier, rééchelonner, annuler et fixer les règles' },
];

export const TEXTS = {
  refused: (right) => `Accès refusé : droit « ${right} » manquant.`,
  noStaff: 'Choisissez un employé.',
  amountAndTerm: 'Montant et durée obligatoires.',
  term: `Nombre de mensualités : entre 1 et ${MAX_INSTALMENTS}.`,
  badRate: "Taux d'intérêt invalide (0 à 100 %).",
  badFirst: 'Indiquez le mois de la première mensualité.',
  badNet: 'Salaire net de référence invalide.',
  notConform: (text) => `Demande non conforme aux règles : ${text}`,
  schedTotal: 'Le total des échéances doit être égal au montant à rembourser.',
  negotiatedTotal: (sum) => `Le total des échéances doit être égal à ${formatMoney(sum)}.`,
  badRepayment: (max) => `Montant invalide (maximum ${formatMoney(max)}).`,
  notFound: 'Prêt introuvable.',
  notAsk: "Ce prêt n'est plus une demande.",
  notGranted: "Ce prêt n'est pas en cours.",
  noCancel: 'Ce prêt a déjà des remboursements : il ne peut plus être annulé.',
  noDeduction: 'Aucune mensualité à retenir sur un salaire de cette année scolaire.',
  noBorrower: "Cet employé n'est plus au personnel : aucune retenue sur salaire possible.",
  noRepayment: 'Remboursement introuvable ou déjà annulé.',
  reason: "Motif de l'annulation obligatoire.",
  badRule: (label) => `Valeur invalide : ${label}.`,
  settled: 'Prêt entièrement remboursé.',
};

const refused = (error) => ({ ok: false, error, journal: [] });
const text = (v) => String(v ?? '').trim();
const whole = (v) => {
  const n = parseNumber(v);
  return Number.isFinite(n) ? Math.round(n) : NaN;
};

// A refusal in the words of the finance modules, shown and journalled.
function allowed(doc, ctx, right) {
  if (hasRight(doc, ctx.user, right)) return true;
  ctx.hooks?.notify?.(TEXTS.refused(right));
  ctx.hooks?.logOperation?.('Accès refusé', right, { r: 'REFUSÉ', o: 'permission', id: right });
  return false;
}

const loansList = (doc) => {
  if (!Array.isArray(doc.prets)) doc.prets = [];
  return doc.prets;
};
const stamp = (ctx) => ({ par: ctx.user?.login || '', date: ctx.nowIso || ctx.today });
const pick = (value, choices) => (choices.includes(value) ? value : choices[0]);
const detail = (doc, loan) => `${borrowerName(doc, loan)} ${formatMoney(loan.montant)}`;

export function saveRules(doc, ctx, values) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const next = {};
  for (const [key, label] of RULES) {
    const n = parseNumber(values[key]);
    if (values[key] !== undefined && values[key] !== '' && !Number.isFinite(n)) return refused(TEXTS.badRule(label));
    next[key] = Number.isFinite(n) ? Math.max(0, n) : 0;
  }
  next.jour = Math.min(28, Math.max(1, Math.round(next.jour) || 1));
  next.modeInt = values.modeInt === 'annuel' ? 'annuel' : 'fixe';
  if (!doc.school || typeof doc.school !== 'object') doc.school = {};
  doc.school.pretCfg = next;
  return { ok: true, notice: '', journal: [{ action: 'Règles des prêts modifiées', detail: '' }] };
}

/*
 * VALUES: staffId, montant, nb, debut ("YYYY-MM"), taux (typed), modeInt, net, motif, mode, cond,
 * sched (the personalised lines, or null). A blocking check stops anyone but the direction.
 */
export function requestLoan(doc, ctx, values) {
  if (!allowed(doc, ctx, ASK_RIGHT)) return refused('');
  const staff = (doc.staff || []).find((s) => s && s.id === values.staffId);
  if (!staff) return refused(TEXTS.noStaff);
  const montant = whole(values.montant);
  const nb = whole(values.nb);
  if (!(montant > 0) || !(nb > 0)) return refused(TEXTS.amountAndTerm);
  if (nb > MAX_INSTALMENTS) return refused(TEXTS.term);
  const rate = values.taux === '' || values.taux === undefined ? 0 : parseNumber(values.taux);
  if (!Number.isFinite(rate) || rate < 0 || rate > 100) return refused(TEXTS.badRate);
  if (!isYm(values.debut)) return refused(TEXTS.badFirst);
  const net = values.net === '' || values.net === undefined ? 0 : whole(values.net);
  if (!Number.isFinite(net) || net < 0) return refused(TEXTS.badNet);
  const modeInt = values.modeInt === 'annuel' ? 'annuel' : 'fixe';
  const interest = intOf(montant, nb, rate, modeInt);
  const loan = { id: ctx.newId(), staffId: staff.id, date: ctx.today, montant, taux: flatRate(interest, montant),
    tauxSaisi: rate, modeInt, nb, debut: values.debut, motif: text(values.motif), net, statut: STATUSES.ask,
    par: ctx.user?.login || '', paiements: [], sched: [],
    modal: { mode: pick(values.mode, REPAY_MODES), cond: text(values.cond), pers: !!values.sched, hist: [] } };
  const sum = total(loan);
  if (values.sched) {
    const judged = judgeSchedule(values.sched, sum);
    if (!judged.ok) return refused(TEXTS.schedTotal);
    loan.sched = judged.kept;
    loan.nb = judged.kept.length;
    loan.debut = judged.kept[0].ym;
    if (loan.nb > MAX_INSTALMENTS) return refused(TEXTS.term);
  } else {
    loan.sched = mkSched(sum, nb, values.debut);
  }
  const stop = blocking(checks(doc, staff, montant, loan.nb, loan.debut, net,
    { today: ctx.today, last: loan.sched.at(-1).ym }));
  if (stop.length && !hasProfile(doc, ctx.user, 'AD')) return refused(TEXTS.notConform(stop[0].text));
  loansList(doc).push(loan);
  return { ok: true, loan, notice: '', journal: [{ action: 'Prêt demandé', detail: detail(doc, loan), extra: { o: 'pret', id: loan.id } }] };
}

function findLoan(doc, id, status) {
  const loan = loanById(doc, id);
  if (!loan) return { error: TEXTS.notFound };
  if (status && loan.statut !== status) return { error: status === STATUSES.ask ? TEXTS.notAsk : TEXTS.notGranted };
  return { loan };
}

export function grantLoan(doc, ctx, id) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id, STATUSES.ask);
  if (error) return refused(error);
  loan.statut = STATUSES.granted;
  loan.accord = stamp(ctx);
  return { ok: true, loan, notice: '', journal: [{ action: 'Prêt accordé', detail: detail(doc, loan), extra: { o: 'pret', id } }] };
}

export function refuseLoan(doc, ctx, id) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id, STATUSES.ask);
  if (error) return refused(error);
  loan.statut = STATUSES.refused;
  return { ok: true, loan, notice: '', journal: [{ action: 'Prêt refusé', detail: detail(doc, loan), extra: { o: 'pret', id } }] };
}

export const mayCancelLoan = (loan) => loan?.statut === STATUSES.ask
  || (loan?.statut === STATUSES.granted && activeRepayments(loan).length === 0);

export function cancelLoan(doc, ctx, id) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id);
  if (error) return refused(error);
  if (!mayCancelLoan(loan)) return refused(loan.statut === STATUSES.granted ? TEXTS.noCancel : TEXTS.notGranted);
  loan.statut = STATUSES.cancelled;
  loan.annule = stamp(ctx);
  return { ok: true, loan, notice: '', journal: [{ action: 'Prêt annulé', detail: detail(doc, loan), extra: { o: 'pret', id } }] };
}

// What the negotiation edits: a request's whole schedule, or a granted loan's unpaid remainders
// after its paid parts.
export function negotiationBase(loan) {
  if (loan.statut === STATUSES.ask) return { fixed: [], open: loan.sched.map((s) => ({ ...s })), expected: total(loan) };
  const open = lines(loan).filter((l) => !l.settled).map((l) => ({ ym: l.ym, du: l.du - l.paid }));
  return { fixed: paidParts(loan), open, expected: rest(loan) };
}

export function negotiate(doc, ctx, id, values) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id);
  if (error) return refused(error);
  if (loan.statut !== STATUSES.ask && loan.statut !== STATUSES.granted) return refused(TEXTS.notGranted);
  const base = negotiationBase(loan);
  const judged = judgeSchedule(values.lines || [], base.expected);
  if (!judged.ok) return refused(TEXTS.negotiatedTotal(base.expected));
  const sched = [...base.fixed, ...judged.kept];
  if (sched.length > MAX_INSTALMENTS) return refused(TEXTS.term);
  const note = text(values.note);
  const hist = Array.isArray(loan.modal?.hist) ? loan.modal.hist : [];
  loan.sched = sched;
  loan.nb = sched.length;
  loan.debut = sched[0].ym;
  loan.modal = { mode: pick(values.mode, REPAY_MODES), cond: text(values.cond), pers: true,
    hist: [...hist, { date: ctx.nowIso || ctx.today, par: ctx.user?.login || '', note }] };
  return { ok: true, loan, notice: '',
    journal: [{ action: 'Modalités de prêt négociées', detail: borrowerName(doc, loan) + (note ? ` — ${note}` : ''), extra: { o: 'pret', id } }] };
}

export function reschedule(doc, ctx, id, values) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id, STATUSES.granted);
  if (error) return refused(error);
  const n = whole(values.n);
  if (!(n >= 1 && n <= MAX_INSTALMENTS)) return refused(TEXTS.term);
  if (!isYm(values.start)) return refused(TEXTS.badFirst);
  const sched = [...paidParts(loan), ...(rest(loan) > 0 ? mkSched(rest(loan), n, values.start) : [])];
  if (sched.length > MAX_INSTALMENTS) return refused(TEXTS.term);
  loan.sched = sched;
  loan.nb = sched.length;
  return { ok: true, loan, notice: '', journal: [{ action: 'Prêt rééchelonné', detail: `${borrowerName(doc, loan)} ${n} mois`, extra: { o: 'pret', id } }] };
}

// After a repayment: a loan whose rest reaches 0 is settled.
function settle(doc, loan, journal) {
  if (loan.statut !== STATUSES.granted || rest(loan) > 0) return '';
  loan.statut = STATUSES.settled;
  journal.push({ action: 'Prêt soldé', detail: borrowerName(doc, loan), extra: { o: 'pret', id: loan.id } });
  return TEXTS.settled;
}

export function recordRepayment(doc, ctx, id, values) {
  if (!allowed(doc, ctx, REPAY_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id, STATUSES.granted);
  if (error) return refused(error);
  const max = rest(loan);
  const montant = whole(values.montant);
  if (!(montant > 0) || montant > max) return refused(TEXTS.badRepayment(max));
  const pay = { id: ctx.newId(), date: ctx.today, montant, mode: pick(values.mode, CASH_MODES), note: text(values.note),
    par: ctx.user?.login || '' };
  if (!Array.isArray(loan.paiements)) loan.paiements = [];
  loan.paiements.push(pay);
  const journal = [{ action: 'Prêt remboursé', detail: `${borrowerName(doc, loan)} ${formatMoney(montant)}`, extra: { o: 'pret', id } }];
  const notice = settle(doc, loan, journal);
  return { ok: true, loan, payment: pay, notice, journal };
}

// The deduction adds a line to the salaries that only deducts, and the repayment that names it.
export function deductFromSalary(doc, ctx, id) {
  if (!allowed(doc, ctx, REPAY_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id, STATUSES.granted);
  if (error) return refused(error);
  if (!staffOf(doc, loan)) return refused(TEXTS.noBorrower);
  const target = deductionTarget(doc, loan, ctx.today);
  if (!target) return refused(TEXTS.noDeduction);
  const label = monthLabel(target.line.ym);
  const line = { id: ctx.newId(), date: ctx.today, staffId: loan.staffId, mois: target.month, montant: 0, prime: 0,
    retenue: target.amount, pret: loan.id };
  if (!Array.isArray(doc.salPays)) doc.salPays = [];
  doc.salPays.push(line);
  const pay = { id: ctx.newId(), date: ctx.today, montant: target.amount, mode: SALARY_MODE, note: label, salPayId: line.id,
    par: ctx.user?.login || '' };
  if (!Array.isArray(loan.paiements)) loan.paiements = [];
  loan.paiements.push(pay);
  const journal = [{ action: 'Retenue prêt', detail: `${borrowerName(doc, loan)} ${formatMoney(target.amount)} ${label}`, extra: { o: 'pret', id } }];
  const notice = settle(doc, loan, journal);
  return { ok: true, loan, payment: pay, salaryLine: line, notice, journal };
}

// The repayment stays, cancelled with its reason; so does its salary line, whose deduction then
// counts for nothing and the month's net rises back.
export function cancelRepayment(doc, ctx, id, payId, motif) {
  if (!allowed(doc, ctx, MANAGE_RIGHT)) return refused('');
  const { loan, error } = findLoan(doc, id);
  if (error) return refused(error);
  const pay = activeRepayments(loan).find((p) => p.id === payId);
  if (!pay || (loan.statut !== STATUSES.granted && loan.statut !== STATUSES.settled)) return refused(TEXTS.noRepayment);
  const reason = text(motif);
  if (!reason) return refused(TEXTS.reason);
  const mark = { ...stamp(ctx), motif: reason };
  pay.annule = mark;
  const line = pay.salPayId ? (doc.salPays || []).find((l) => l && l.id === pay.salPayId) : null;
  if (line && !line.annule) line.annule = { ...mark };
  if (loan.statut === STATUSES.settled && rest(loan) > 0) loan.statut = STATUSES.granted;
  return { ok: true, loan, notice: '',
    journal: [{ action: 'Remboursement annulé', detail: `${borrowerName(doc, loan)} ${formatMoney(pay.montant)} · ${reason}`, extra: { o: 'pret', id } }] };
}
