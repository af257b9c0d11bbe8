// Salaries over the school document: the hours a month pays (presence grid, or validated time-clock
// days with their adjustments, or the lock's snapshot), the salary of a month, the payment lines
// `salPays` and their cancellation. Pure: no DOM, no clock (ctx carries today, now and newId).
//
// Operations take (doc, ctx, …) with ctx = { user, today, now, newId, hooks: { logOperation } } and
// answer { ok: true, journal, notice } or { ok: false, error, journal }.
import { requireRight, addRights } from '../core/accounts/rights.js';
import { formatMoney, parseNumber, SCHOOL_MONTHS } from '../core/values.js';
import { gridHours, presentDays, validMonth, staffLabel } from '../attendance/staff_presence_logic.js';
import { pointedH, adjustedH } from '../attendance/time_clock_logic.js';

export const VIEW_RIGHT = 'payroll.view';
export const MANAGE_RIGHT = 'payroll.manage';
export const CLOCK_SOURCE = 'pointage';
// Checked by the salary and pay-lock operations (labels and profiles are the catalogue's).
addRights([VIEW_RIGHT, MANAGE_RIGHT, 'pointage.paie'].map((key) => ({ key })));

export const SALARY_TEXTS = {
  badMonth: "Mois hors de l'année scolaire.",
  missing: 'Employé introuvable.',
  badAmount: 'Montant invalide.',
  nothing: 'Indiquez un montant, une prime ou une retenue.',
  lineMissing: 'Versement introuvable.',
  alreadyCancelled: 'Ce versement est déjà annulé.',
  loanLine: 'Cette retenue de prêt se reprend depuis la page « Prêts ».',
  reasonShort: "Indiquez le motif de l'annulation (5 caractères au moins).",
  denied: (key) => `Accès refusé : droit « ${key} » manquant.`,
};

const fail = (error, journal = []) => ({ ok: false, error, journal });
const num = (v) => {
  const n = typeof v === 'number' ? v : parseNumber(v);
  return Number.isFinite(n) ? n : 0;
};
const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});

export const isCancelled = (line) => !!(line && line.annule);
export const salaryLines = (doc) => (Array.isArray(doc?.salPays) ? doc.salPays.filter(Boolean) : []);

// The lines that count for a person and month: a cancelled line counts for nothing.
export const linesOf = (doc, staffId, month) =>
  salaryLines(doc).filter((p) => p.staffId === staffId && Number(p.mois) === month && !isCancelled(p));

// The month's lock when it is on, else null.
export function lockOf(doc, month) {
  const lock = obj(doc?.paieVerrou)[month];
  return lock && lock.on ? lock : null;
}

const snapshotOf = (doc, staffId, month) => {
  const lock = lockOf(doc, month);
  return lock && lock.snap && lock.snap[staffId] ? lock.snap[staffId] : null;
};

export const sourceOf = (staff) => (staff?.srcHeures === CLOCK_SOURCE ? CLOCK_SOURCE : 'grille');

// The hours that pay STAFF for MONTH.
export function hoursOf(doc, staff, rawMonth) {
  const month = Number(rawMonth);
  const snap = snapshotOf(doc, staff?.id, month);
  if (snap) return num(snap.heures);
  if (sourceOf(staff) === CLOCK_SOURCE) return pointedH(doc, staff.id, month) + adjustedH(doc, staff.id, month);
  return gridHours(doc, staff, month);
}

const ZERO = { brut: 0, heures: 0, jours: 0, ind: 0, ret: 0, prime: 0, rete: 0, net: 0, verse: 0, reste: 0 };

// The fixed part of a month's pay, as a lock freezes it.
function fixedPart(doc, staff, month) {
  const hourly = staff.mode === 'Horaire';
  const heures = hourly ? hoursOf(doc, staff, month) : 0;
  return {
    heures,
    jours: hourly ? presentDays(doc, staff.id, month) : 0,
    brut: hourly ? heures * num(staff.taux) : num(staff.base),
    ind: num(staff.indem),
    ret: num(staff.retenue),
  };
}

// MONTH: the school month index 0 to 11 (a numeric text is read as its number).
export function salaryOf(doc, staff, rawMonth, { ignoreLock = false } = {}) {
  const month = rawMonth === '' || rawMonth === null ? NaN : Number(rawMonth);
  if (!staff || !validMonth(month)) return { ...ZERO };
  const snap = ignoreLock ? null : snapshotOf(doc, staff.id, month);
  const fixed = snap
    ? { heures: num(snap.heures), jours: num(snap.jours), brut: num(snap.brut), ind: num(snap.ind), ret: num(snap.ret) }
    : fixedPart(doc, staff, month);
  let prime = 0;
  let rete = 0;
  let verse = 0;
  for (const line of linesOf(doc, staff.id, month)) {
    prime += num(line.prime);
    rete += num(line.retenue);
    verse += num(line.montant);
  }
  const net = fixed.brut + fixed.ind - fixed.ret + prime - rete;
  return { ...fixed, prime, rete, net, verse, reste: net - verse };
}

// ---------------------------------------------------------------- operations

// The right checked inside the operation; the refusal is journalled "REFUSÉ".
export function guard(doc, ctx, key) {
  if (requireRight(doc, ctx.user, key, { logOperation: ctx.hooks?.logOperation })) return true;
  return fail(SALARY_TEXTS.denied(key));
}

const staffOf = (doc, id) => (Array.isArray(doc?.staff) ? doc.staff : []).find((s) => s && s.id === id) || null;
export const monthName = (month) => SCHOOL_MONTHS[month] || '';

// An amount typed in a form: empty is 0; anything else must be a number ≥ 0.
function amountOf(value) {
  if (value === null || value === undefined || String(value).trim() === '') return 0;
  const n = typeof value === 'number' ? value : parseNumber(value);
  return Number.isFinite(n) && n >= 0 ? Math.round(n) : NaN;
}

// "Verser": one payment line {id, date, staffId, mois, montant, prime, retenue}.
export function paySalary(doc, ctx, { staffId, month, montant, prime, retenue }) {
  const allowed = guard(doc, ctx, MANAGE_RIGHT);
  if (allowed !== true) return allowed;
  if (!validMonth(month)) return fail(SALARY_TEXTS.badMonth);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(SALARY_TEXTS.missing);
  const values = [montant, prime, retenue].map(amountOf);
  if (values.some(Number.isNaN)) return fail(SALARY_TEXTS.badAmount);
  if (values.every((v) => v === 0)) return fail(SALARY_TEXTS.nothing);
  const [m, p, r] = values;
  const line = { id: ctx.newId(), date: ctx.today, staffId, mois: month, montant: m, prime: p, retenue: r };
  if (!Array.isArray(doc.salPays)) doc.salPays = [];
  doc.salPays.push(line);
  return {
    ok: true,
    line,
    journal: [{
      action: 'Salaire versé',
      detail: `${staffLabel(staff)} ${monthName(month)} ${formatMoney(m)}` +
        (p ? ` · prime ${formatMoney(p)}` : '') + (r ? ` · retenue ${formatMoney(r)}` : ''),
      extra: { o: 'salaire', id: line.id },
    }],
    notice: 'Versement enregistré.',
  };
}

// A payment line is never deleted: it is marked cancelled with who, when and why.
export function cancelSalaryLine(doc, ctx, { lineId, motif }) {
  const allowed = guard(doc, ctx, MANAGE_RIGHT);
  if (allowed !== true) return allowed;
  const line = salaryLines(doc).find((p) => p.id === lineId);
  if (!line) return fail(SALARY_TEXTS.lineMissing);
  if (isCancelled(line)) return fail(SALARY_TEXTS.alreadyCancelled);
  if (line.pret) return fail(SALARY_TEXTS.loanLine);
  const reason = String(motif ?? '').trim();
  if (reason.length < 5) return fail(SALARY_TEXTS.reasonShort);
  line.annule = { par: ctx.user?.login || '', date: ctx.now, motif: reason };
  const staff = staffOf(doc, line.staffId);
  return {
    ok: true,
    journal: [{
      action: 'Versement de salaire annulé',
      detail: `${staffLabel(staff) || line.staffId} ${monthName(Number(line.mois))} ${formatMoney(line.montant)} · ${reason}`,
      extra: { o: 'salaire', id: line.id },
    }],
    notice: 'Versement annulé.',
  };
}
