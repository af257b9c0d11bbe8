// The figures of the financial dashboard ("finance") and of the home page's money panel. Collected
// money is the sum of the non-cancelled payments, refunds (negative) subtracting; expenses are the
// official expenses plus the salary lines that paid money, both by their date. Pure: no DOM, no clock.
import { compareFr, SCHOOL_MONTHS, schoolStartYear } from '../core/values.js';
import { amount, dueOf, paidOf, exigibleAt } from './fees_logic.js';
import { needsReference } from './payments_logic.js';
import { salaryPayLines, classOrder } from './reports_logic.js';

const list = (doc, key) => (Array.isArray(doc?.[key]) ? doc[key].filter(Boolean) : []);
const day = (v) => String(v ?? '').slice(0, 10);
const inDates = (d, from, to) => (!from || d >= from) && (!to || d <= to);
const total = (items) => items.reduce((a, x) => a + amount(x.montant), 0);
const isRefund = (p) => !!p.remb || amount(p.montant) < 0;
export const rate = (collected, expected) => (expected > 0 ? Math.round((1000 * collected) / expected) / 10 : 0);

export const collectedPayments = (doc) => list(doc, 'payments').filter((p) => !p.annule);
// Official expenses and salary lines as { date, montant } records.
export const outgoings = (doc) => [...list(doc, 'depenses'), ...salaryPayLines(doc)];
const outIn = (doc, from, to) => total(outgoings(doc).filter((x) => inDates(day(x.date), from, to)));

function groupNet(payments, key, empty) {
  const groups = new Map();
  for (const p of payments) {
    const k = String(p[key] ?? '').trim() || empty;
    groups.set(k, (groups.get(k) || 0) + amount(p.montant));
  }
  return [...groups].map(([label, value]) => ({ label, value })).sort((a, b) => b.value - a.value || compareFr(a.label, b.label));
}

// Card "Encaissements filtrés": FILTERS { from, to, classId } (empty = open, all classes).
export function filteredCard(doc, { from = '', to = '', classId = '' } = {}) {
  const classOf = new Map(list(doc, 'students').map((s) => [s.id, s.classId]));
  const picked = list(doc, 'payments').filter((p) => inDates(day(p.date), from, to) && (!classId || classOf.get(p.studentId) === classId));
  const live = picked.filter((p) => !p.annule);
  const gross = live.filter((p) => !isRefund(p));
  const refunds = live.filter(isRefund);
  const cancelled = picked.filter((p) => p.annule && !isRefund(p));
  const g = total(gross);
  const r = Math.abs(total(refunds));
  const expenses = classId ? 0 : outIn(doc, from, to);
  return {
    gross: g, grossN: gross.length, refunded: r, refundedN: refunds.length, net: g - r,
    cancelledN: cancelled.length, cancelled: total(cancelled), expenses, outsideClass: !!classId, balance: g - r - expenses,
    byUser: groupNet(live, 'par', '(non renseigné)'), byMode: groupNet(live, 'mode', '(non renseigné)'),
    missingProofs: gross.filter((p) => needsReference(p.mode || '') && !String(p.ref ?? '').trim() && !p.just).length,
  };
}

// Card "Aujourd'hui".
export function todayCard(doc, today) {
  const dated = collectedPayments(doc).filter((p) => day(p.date) === today);
  const collected = total(dated);
  const expenses = outIn(doc, today, today);
  const cancellations = list(doc, 'payments').filter((p) => p.annule && day(p.annuleLe || p.date) === today).length;
  return { collected, count: dated.length, cancellations, expenses, balance: collected - expenses };
}

// Overdue at DATE: what had fallen due by then and is not paid, student by student.
export function overdueAt(doc, date, stamp) {
  return list(doc, 'students').reduce((a, s) => a + Math.max(0, exigibleAt(doc, s, date) - paidOf(doc, s.id, stamp)), 0);
}

// The year's figures over every student of the document, those who left included; DUE(student):
// dueOf, or the caller's kept value of it.
export function yearFigures(doc, due = (s) => dueOf(doc, s)) {
  const expected = list(doc, 'students').reduce((a, s) => a + due(s), 0);
  const collected = total(collectedPayments(doc));
  const expenses = total(outgoings(doc));
  return { expected, collected, remaining: Math.max(0, expected - collected), rate: rate(collected, expected), expenses, balance: collected - expenses };
}

// Card "Ce mois": the calendar month of TODAY.
export function monthCard(doc, today, stamp) {
  const month = today.slice(0, 7);
  const recettes = total(collectedPayments(doc).filter((p) => day(p.date).startsWith(month)));
  const expenses = total(outgoings(doc).filter((x) => day(x.date).startsWith(month)));
  const year = yearFigures(doc);
  return { recettes, expenses, balance: recettes - expenses, overdue: overdueAt(doc, today, stamp), rate: year.rate };
}

// Card "Encaissements par mode de paiement", all dates.
export function modeShares(doc) {
  const payments = collectedPayments(doc);
  const all = total(payments);
  return groupNet(payments, 'mode', 'Autre').map((g) => ({ ...g, share: all ? Math.round((100 * g.value) / all) : 0 }));
}

export const recoveryTone = (pct) => (pct > 75 ? 'ok' : pct > 40 ? 'warn' : 'bad');

// Card "Par classe": the given classes (the current cycle's), by level then label, their students
// who have not left.
export function classCard(doc, classes, stamp) {
  return classes.slice().sort(classOrder).map((c) => {
    const students = list(doc, 'students').filter((s) => s.classId === c.id && !s.sorti);
    const due = students.reduce((a, s) => a + dueOf(doc, s), 0);
    const paid = students.reduce((a, s) => a + paidOf(doc, s.id, stamp), 0);
    const pct = due > 0 ? Math.round((100 * paid) / due) : 0;
    return { label: c.lib || '', students: students.length, due, paid, rest: Math.max(0, due - paid), pct, tone: recoveryTone(pct) };
  });
}

// Card "Encaissements par mois": September to August of the school year, bars of at most 120 px.
export function monthColumns(doc, fallbackYear) {
  const start = schoolStartYear(doc?.school?.annee, fallbackYear);
  const keys = SCHOOL_MONTHS.map((_, i) => {
    const m = (8 + i) % 12;
    return `${start + (m < 8 ? 1 : 0)}-${String(m + 1).padStart(2, '0')}`;
  });
  const values = keys.map((k) => total(collectedPayments(doc).filter((p) => day(p.date).startsWith(k))));
  const top = Math.max(1, ...values);
  return keys.map((key, i) => ({
    key, label: SCHOOL_MONTHS[i].slice(0, 3), value: values[i], height: Math.max(2, Math.round((120 * values[i]) / top)),
  }));
}

const MONTHS_SHORT = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];

/*
 * The home page's panel: the year's figures, the collections of the last nine calendar months that
 * have any, the students with a balance to pay, and the tuition share of the current cycle's
 * students (CYCLE: those students).
 */
export function homePanel(doc, cycle, stamp) {
  // Each student's due once, each class found once: the panel is drawn with the home page.
  const classes = new Map();
  for (const c of list(doc, 'classes')) if (!classes.has(c.id)) classes.set(c.id, c);
  const dues = new Map();
  const due = (s) => {
    let v = dues.get(s);
    if (v === undefined) {
      v = dueOf(doc, s, classes.get(s?.classId) || null);
      dues.set(s, v);
    }
    return v;
  };
  const year = yearFigures(doc, due);
  const byMonth = new Map();
  for (const p of collectedPayments(doc)) {
    const key = /^\d{4}-\d{2}/.exec(day(p.date))?.[0];
    if (key) byMonth.set(key, (byMonth.get(key) || 0) + amount(p.montant));
  }
  const months = [...byMonth].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).slice(-9).map(([key, value]) => (
    { key, label: `${MONTHS_SHORT[Number(key.slice(5, 7)) - 1]} ${key.slice(2, 4)}`, amount: value }));
  const top = Math.max(0, ...months.map((m) => m.amount));
  for (const m of months) m.height = top > 0 ? Math.max(3, Math.round((100 * Math.max(0, m.amount)) / top)) : 3;
  const debtors = list(doc, 'students').filter((s) => due(s) - paidOf(doc, s.id, stamp) > 0).length;
  const ids = new Set((cycle || []).map((s) => s.id));
  const cycleCollected = total(collectedPayments(doc).filter((p) => ids.has(p.studentId)));
  const cycleExpected = (cycle || []).reduce((a, s) => a + due(s), 0);
  return { ...year, months, debtors, cycleCollected, cycleExpected };
}
