// Staff loans, the figures: the lending rules, interest, schedules and how repayments settle them,
// the checks of a request against the rules, the instalments falling due and the reminder text.
// Pure: today's date and the salary reader are given by the caller. The salary reader is
// salaryOf(doc, staff, month) → { net, verse, … } of the salaries, month = school-year index 0..11.
import { SCHOOL_MONTHS, formatMoney, formatDateFr, schoolStartYear } from '../core/values.js';
import { staffName } from '../core/staff/staff_logic.js';

export const STATUSES = { ask: 'Demande', granted: 'Accordé', settled: 'Soldé', refused: 'Refusé', cancelled: 'Annulé' };
export const REPAY_MODES = ['Retenue sur salaire', 'Versement direct', 'Mixte (au choix chaque mois)'];
export const CASH_MODES = ['Espèces', 'Virement', 'Orange Money', 'Moov Money', 'Autre'];
export const SALARY_MODE = 'Retenue sur salaire';
export const INTEREST_KINDS = { fixe: 'Forfaitaire (% du montant prêté)', annuel: 'Annuel sur le capital restant dû' };
export const MAX_INSTALMENTS = 60;

// The rules dialog's fields, in its order, with their defaults.
export const RULES = [
  ['tauxMax', 'Mensualité maximale (% du salaire net)', 33],
  ['maxMois', 'Durée maximale (mois)', 12],
  ['multiple', 'Plafond (× salaire net)', 3],
  ['anc', 'Ancienneté minimale (mois, 0 = aucune)', 0],
  ['jour', "Jour d'échéance de chaque mois (1-28)", 28],
  ['rappel', 'Rappel : alerter X jours avant (0 = aucun)', 2],
  ['interet', "Taux d'intérêt par défaut (%, 0 = sans intérêt)", 0],
];
export const RULE_KIND = ['modeInt', 'Type de taux par défaut', 'fixe'];

const list = (doc, key) => (doc && Array.isArray(doc[key]) ? doc[key].filter(Boolean) : []);
const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
const pad2 = (n) => String(n).padStart(2, '0');
const DAY_MS = 86400000;
const dayNumber = (iso) => Date.UTC(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10))) / DAY_MS;
export const daysBetween = (from, to) => Math.round(dayNumber(to) - dayNumber(from));

// The rules with every missing or unreadable key at its default.
export function pretCfg(doc) {
  const stored = doc?.school?.pretCfg && typeof doc.school.pretCfg === 'object' ? doc.school.pretCfg : {};
  const cfg = {};
  for (const [key, , fallback] of RULES) {
    const v = Number(stored[key]);
    cfg[key] = stored[key] !== undefined && stored[key] !== '' && Number.isFinite(v) && v >= 0 ? v : fallback;
  }
  cfg.jour = Math.min(28, Math.max(1, Math.round(cfg.jour)));
  cfg.modeInt = stored.modeInt === 'annuel' ? 'annuel' : 'fixe';
  return cfg;
}

// ------------------------------------------------------------------ months

export const ymOf = (iso) => String(iso || '').slice(0, 7);
export const isYm = (ym) => /^\d{4}-(0[1-9]|1[0-2])$/.test(String(ym || ''));
export function addMonths(ym, k) {
  const total = Number(ym.slice(0, 4)) * 12 + Number(ym.slice(5, 7)) - 1 + k;
  return `${Math.floor(total / 12)}-${pad2((total % 12) + 1)}`;
}
export const calendarName = (ym) => SCHOOL_MONTHS[(Number(ym.slice(5, 7)) + 3) % 12];
export const monthLabel = (ym) => (isYm(ym) ? `${calendarName(ym)} ${ym.slice(0, 4)}` : String(ym || ''));
export const nextMonthOf = (today) => addMonths(ymOf(today), 1);

// The school-year month index of a calendar month, or -1 when it lies outside the year.
export function schoolMonthOf(doc, ym) {
  if (!isYm(ym)) return -1;
  const start = schoolStartYear(doc?.school?.annee, Number(ym.slice(0, 4)));
  const i = (Number(ym.slice(5, 7)) + 3) % 12;
  return Number(ym.slice(0, 4)) === (i < 4 ? start : start + 1) ? i : -1;
}

export function dueDate(ym, jour) {
  const year = Number(ym.slice(0, 4));
  const month = Number(ym.slice(5, 7));
  const last = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return `${ym}-${pad2(Math.min(Math.max(1, Math.round(jour) || 1), last))}`;
}

export const delayWords = (n) => (n <= 0 ? "aujourd'hui" : n === 1 ? 'demain' : `dans ${n} jours`);

// ------------------------------------------------------------------ amounts

export function intOf(amount, months, rate, kind) {
  const a = num(amount);
  const r = num(rate);
  if (!r || !a) return 0;
  if (kind !== 'annuel') return Math.round((a * r) / 100);
  const n = Math.max(1, Math.round(num(months)));
  let sum = 0;
  for (let k = 0; k < n; k++) sum += ((a - (k * a) / n) * r) / 1200;
  return Math.round(sum);
}

export const flatRate = (interest, amount) => (num(amount) ? Math.round((num(interest) / num(amount)) * 1e6) / 1e4 : 0);
export const total = (loan) => Math.round(num(loan?.montant) * (1 + num(loan?.taux) / 100));
export const activeRepayments = (loan) => (Array.isArray(loan?.paiements) ? loan.paiements.filter((p) => p && !p.annule) : []);
export const repaidOf = (loan) => activeRepayments(loan).reduce((a, p) => a + num(p.montant), 0);
export const rest = (loan) => Math.max(0, total(loan) - repaidOf(loan));

export function mkSched(sum, months, first) {
  const n = Math.max(1, Math.round(num(months)));
  const each = Math.floor(num(sum) / n / 5) * 5;
  return Array.from({ length: n }, (_, k) => ({ ym: addMonths(first, k), du: k < n - 1 ? each : num(sum) - each * (n - 1) }));
}

// The schedule with what the repayments cover, in order.
export function lines(loan) {
  let left = repaidOf(loan);
  return (Array.isArray(loan?.sched) ? loan.sched.filter(Boolean) : []).map((s, i) => {
    const du = num(s.du);
    const paid = Math.max(0, Math.min(du, left));
    left -= paid;
    return { n: i + 1, ym: s.ym, du, paid, settled: paid >= du };
  });
}

export const nextInstalment = (loan) => lines(loan).find((l) => !l.settled) || null;
export const lateInstalments = (loan, today) => (loan?.statut === STATUSES.granted
  ? lines(loan).filter((l) => !l.settled && l.ym < ymOf(today)) : []);

export function lineState(line, today) {
  if (line.settled) return 'Soldé';
  if (line.ym < ymOf(today)) return 'En retard';
  return line.paid > 0 ? 'Partiel' : 'À venir';
}

// The paid part of each instalment: what a new schedule keeps before the lines still to pay.
export const paidParts = (loan) => lines(loan).filter((l) => l.paid > 0).map((l) => ({ ym: l.ym, du: l.paid }));

// ------------------------------------------------------------------ people

export const loansOf = (doc) => list(doc, 'prets');
export const loanById = (doc, id) => loansOf(doc).find((p) => p.id === id) || null;
export const staffOf = (doc, loan) => list(doc, 'staff').find((s) => s.id === loan?.staffId) || null;
export const borrowerName = (doc, loan) => staffName(staffOf(doc, loan)) || '(supprimé)';

export function referenceNet(doc, staff, salaryOf) {
  if (!staff) return 0;
  if (staff.mode !== 'Horaire') return Math.max(0, num(staff.base) + num(staff.indem) - num(staff.retenue));
  const nets = [];
  for (let m = 0; m < 12; m++) {
    const net = num(salaryOf?.(doc, staff, m)?.net);
    if (net > 0) nets.push(net);
  }
  return nets.length ? Math.round(nets.reduce((a, v) => a + v, 0) / nets.length) : 0;
}

// ------------------------------------------------------------------ checks

export const LEVELS = { block: '⛔ ', warn: '⚠ ', ok: '✔ ' };
const TEMPORARY = ['cdd', 'vacataire', 'stage'];

/*
 * The request's checks against the rules: [{ level, text, months? }], `months` on the blocking
 * instalment check being the duration to advise. OPTIONS: today, last (the last instalment's
 * month, else first + months − 1), loanId (the loan being judged, not counted as another one).
 */
export function checks(doc, staff, amount, months, first, net, { today, last = '', loanId = '' } = {}) {
  const cfg = pretCfg(doc);
  const out = [];
  const a = num(amount);
  const n = Math.max(1, Math.round(num(months)));
  if (!(num(net) > 0)) {
    out.push({ level: 'warn', text: 'Salaire de référence inconnu : saisissez-le pour évaluer la capacité de remboursement.' });
  } else {
    const instalment = Math.ceil(a / n);
    const cap = Math.floor((num(net) * cfg.tauxMax) / 100);
    if (instalment > cap) {
      const advised = cap > 0 ? Math.ceil(a / cap) : MAX_INSTALMENTS;
      out.push({ level: 'block', months: Math.min(MAX_INSTALMENTS, advised),
        text: `Mensualité ${formatMoney(instalment)} > ${cfg.tauxMax} % du net (${formatMoney(cap)}). Durée conseillée : ${advised} mois.` });
    }
    if (a > num(net) * cfg.multiple) {
      out.push({ level: 'block', text: `Montant supérieur à ${cfg.multiple} fois le salaire net (${formatMoney(num(net) * cfg.multiple)}).` });
    }
  }
  if (n > cfg.maxMois) out.push({ level: 'warn', text: `Durée supérieure au maximum de l'école (${cfg.maxMois} mois).` });
  const lastMonth = isYm(last) ? last : isYm(first) ? addMonths(first, n - 1) : '';
  const contract = staff?.contrat && typeof staff.contrat === 'object' ? staff.contrat : {};
  const end = ymOf(contract.fin);
  if (isYm(end) && lastMonth && end < lastMonth) {
    out.push({ level: 'block', text: `Le contrat se termine en ${monthLabel(end)} avant la dernière mensualité (${monthLabel(lastMonth)}).` });
  } else if (!contract.fin && TEMPORARY.includes(String(contract.type || '').trim().toLowerCase())) {
    out.push({ level: 'warn', text: `Contrat ${contract.type} sans date de fin renseignée.` });
  }
  if (staff?.embauche && cfg.anc > 0 && today && /^\d{4}-\d{2}-\d{2}/.test(staff.embauche)) {
    const seniority = daysBetween(staff.embauche.slice(0, 10), today) / 30.4375;
    if (seniority < cfg.anc) {
      out.push({ level: 'block', text: `Ancienneté ${Math.max(0, Math.floor(seniority))} mois < minimum de l'école (${cfg.anc} mois).` });
    }
  }
  if (staff && loansOf(doc).some((p) => p.id !== loanId && p.staffId === staff.id
    && (p.statut === STATUSES.granted || p.statut === STATUSES.ask))) {
    out.push({ level: 'block', text: 'Cet employé a déjà un prêt en cours ou en attente.' });
  }
  const advances = (Array.isArray(staff?.avances) ? staff.avances : []).filter((v) => v && !v.rembourse)
    .reduce((s, v) => s + num(v.montant), 0);
  if (advances > 0) out.push({ level: 'warn', text: `Avances non remboursées : ${formatMoney(advances)}.` });
  if (!out.length) out.push({ level: 'ok', text: 'Aucune alerte : demande conforme aux règles de l\'école.' });
  return out;
}

export const blocking = (found) => found.filter((c) => c.level === 'block');
export const checkLine = (c) => LEVELS[c.level] + c.text;

// The request's own checks, as the loan dialog shows them.
export function loanChecks(doc, loan, today) {
  const sched = Array.isArray(loan.sched) ? loan.sched : [];
  return checks(doc, staffOf(doc, loan), loan.montant, loan.nb, sched[0]?.ym || loan.debut, loan.net,
    { today, last: sched.at(-1)?.ym || '', loanId: loan.id });
}

// The live simulation of the request form.
export function simulate(amount, months, rate, kind, net) {
  const a = num(amount);
  const n = Math.max(1, Math.round(num(months)));
  const interest = intOf(a, n, rate, kind);
  const sum = total({ montant: a, taux: flatRate(interest, a) });
  const instalment = Math.ceil(sum / n);
  return { interest, total: sum, instalment, share: num(net) > 0 ? Math.round((100 * instalment) / num(net)) : null };
}

// ------------------------------------------------------------------ schedule editor

// { ok, sum, kept }: the lines with a month and a positive whole amount, by month.
export function judgeSchedule(rows, expected) {
  const clean = rows.map((r) => ({ ym: String(r.ym || ''), du: Math.round(num(r.du)) }));
  const sum = clean.reduce((a, r) => a + r.du, 0);
  const ok = clean.length > 0 && sum === num(expected) && clean.every((r) => isYm(r.ym)) && clean.some((r) => r.du > 0)
    && clean.every((r) => r.du >= 0);
  const kept = clean.filter((r) => isYm(r.ym) && r.du > 0).sort((a, b) => (a.ym < b.ym ? -1 : a.ym > b.ym ? 1 : 0));
  return { ok, sum, kept };
}

export function scheduleTag(sum, expected) {
  return sum === num(expected)
    ? `✔ Total des échéances : ${formatMoney(sum)} = montant à rembourser`
    : `⛔ Total ${formatMoney(sum)} ≠ ${formatMoney(expected)} (écart ${formatMoney(sum - num(expected))})`;
}

// ------------------------------------------------------------------ what falls due

// The granted loans whose next instalment falls within the reminder window, nearest first. A
// window of 0 days means no reminder at all.
export function upcoming(doc, today) {
  const cfg = pretCfg(doc);
  if (!(cfg.rappel > 0)) return [];
  const out = [];
  for (const loan of loansOf(doc)) {
    if (loan.statut !== STATUSES.granted) continue;
    const line = nextInstalment(loan);
    if (!line || !isYm(line.ym)) continue;
    const date = dueDate(line.ym, cfg.jour);
    const days = daysBetween(today, date);
    if (days >= 0 && days <= cfg.rappel) out.push({ loan, line, date, days, amount: line.du - line.paid, name: borrowerName(doc, loan) });
  }
  return out.sort((a, b) => a.days - b.days || (a.name < b.name ? -1 : 1));
}

export function upcomingText(found) {
  if (!found.length) return '';
  const names = [...new Set(found.map((u) => u.name))].join(', ');
  return `🔔 ${found.length} remboursement(s) de prêt à échéance ${delayWords(found[0].days)} — ${names}. Cliquez pour voir.`;
}

export function reminderMessage(doc, loan, today) {
  const cfg = pretCfg(doc);
  const line = nextInstalment(loan);
  const staff = staffOf(doc, loan);
  const school = String(doc?.school?.nom || '').trim() || "l'école";
  if (!line) return '';
  const date = dueDate(line.ym, cfg.jour);
  return `Bonjour ${staffName(staff)}, nous vous rappelons que la mensualité de votre prêt (${formatMoney(line.du - line.paid)}) est prévue le ${formatDateFr(date)} (${monthLabel(line.ym)}). Reste à rembourser : ${formatMoney(rest(loan))}. Merci. — La Direction, ${school}`;
}

// ------------------------------------------------------------------ figures of the page

export function figures(doc, today) {
  const all = loansOf(doc);
  const granted = all.filter((p) => p.statut === STATUSES.granted);
  return {
    running: granted.length,
    toRecover: granted.reduce((a, p) => a + rest(p), 0),
    late: granted.filter((p) => lateInstalments(p, today).length > 0).length,
    asked: all.filter((p) => p.statut === STATUSES.ask).length,
  };
}

// The instalment a salary deduction takes: the first unsettled line of a month of the school
// year that is not after the current month; null when there is none.
export function deductionTarget(doc, loan, today) {
  if (loan?.statut !== STATUSES.granted) return null;
  const line = lines(loan).find((l) => !l.settled && l.ym <= ymOf(today) && schoolMonthOf(doc, l.ym) >= 0);
  if (!line) return null;
  const amount = Math.min(line.du - line.paid, rest(loan));
  return amount > 0 ? { line, amount, month: schoolMonthOf(doc, line.ym) } : null;
}
