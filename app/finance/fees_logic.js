// What each student owes for the current school year and by when: the fee catalogue, the rate
// grid, the payment terms, the schedules and the amounts due, paid and exigible. Pure functions
// over the document; today and the save counter are passed in.
import { parseNumber, schoolMonthDate, SCHOOL_MONTHS, foldText } from '../core/values.js';
import { createPaidCache } from './paid_cache.js';

export const DEFAULT_CATEGORIES = [
  { id: 'ins', lib: 'Inscription', auto: 1, ticket: 0, sys: 1 },
  { id: 'insA', lib: 'Réinscription (anciens)', auto: 1, ticket: 0, sys: 1 },
  { id: 'scol', lib: 'Scolarité annuelle', auto: 1, ticket: 0, sys: 1 },
  { id: 'cant', lib: 'Cantine', auto: 0, ticket: 1, sys: 0 },
  { id: 'trans', lib: 'Transport', auto: 0, ticket: 1, sys: 0 },
  { id: 'unif', lib: 'Uniforme', auto: 0, ticket: 0, sys: 0 },
  { id: 'sport', lib: 'Tenue de sport', auto: 0, ticket: 0, sys: 0 },
  { id: 'livr', lib: 'Livres / manuels', auto: 0, ticket: 0, sys: 0 },
  { id: 'exam', lib: 'Examens', auto: 1, ticket: 0, sys: 0 },
  { id: 'activ', lib: 'Activités', auto: 0, ticket: 0, sys: 0 },
  { id: 'assur', lib: 'Assurance', auto: 1, ticket: 0, sys: 0 },
  { id: 'carte', lib: 'Carte scolaire', auto: 1, ticket: 0, sys: 0 },
  { id: 'exc', lib: 'Frais exceptionnels', auto: 0, ticket: 0, sys: 0 },
];
export const DEFAULT_CATEGORY_IDS = new Set(DEFAULT_CATEGORIES.map((c) => c.id));
// System categories are the class fields themselves for the current year.
export const SYSTEM_FIELDS = { scol: 'scolarite', ins: 'insN', insA: 'insA' };

export const DEFAULT_TERMS = [
  { id: 'mensuel', lib: 'Mensuelle (9 mois)', sys: 1, tr: [] },
  { id: 'trim', lib: 'Par trimestre', sys: 0, tr: [
    { lib: '1er trimestre', i: 1, pct: 34 }, { lib: '2e trimestre', i: 4, pct: 33 }, { lib: '3e trimestre', i: 7, pct: 33 }] },
  { id: 'annuel', lib: 'Paiement unique', sys: 0, tr: [{ lib: 'Scolarité complète', i: 1, pct: 100 }] },
];
export const DEFAULT_TERM_IDS = new Set(DEFAULT_TERMS.map((t) => t.id));
export const TUITION_MONTHS = [1, 2, 3, 4, 5, 6, 7, 8, 9];
export const REGISTRATION_LABEL = "À l'inscription (inscription et frais)";
export const DEFAULT_LIMIT_DAY = 5;

const copy = (v) => JSON.parse(JSON.stringify(v));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
export const amount = (v) => {
  const n = parseNumber(v);
  return Number.isFinite(n) ? n : 0;
};
const list = (doc, key) => (doc && Array.isArray(doc[key]) ? doc[key].filter(Boolean) : []);

// Created on first use; a missing member comes back on every access, and so do the default
// terms records. The expense list of the expense pages is guaranteed by the same access.
export function finx(doc) {
  if (!isObject(doc.finx)) doc.finx = {};
  const f = doc.finx;
  if (!Array.isArray(f.cats)) f.cats = copy(DEFAULT_CATEGORIES);
  if (!isObject(f.tarifs)) f.tarifs = {};
  if (!isObject(f.mod)) f.mod = {};
  const m = f.mod;
  if (typeof m.defaut !== 'string' || !m.defaut) m.defaut = 'mensuel';
  if (!isObject(m.cls)) m.cls = {};
  if (!Array.isArray(m.defs)) m.defs = [];
  for (const t of DEFAULT_TERMS) if (!m.defs.some((d) => d && d.id === t.id)) m.defs.push(copy(t));
  if (!Array.isArray(doc.depenses)) doc.depenses = [];
  return f;
}

// Read-only look at the catalogue for documents that must not be written to (tests, prints).
export const categories = (doc) => (doc && isObject(doc.finx) && Array.isArray(doc.finx.cats) ? doc.finx.cats : DEFAULT_CATEGORIES);
export const serviceCategories = (doc) => categories(doc).filter((c) => c && !c.sys);
const termsDefs = (doc) => {
  const defs = doc && isObject(doc.finx) && isObject(doc.finx.mod) && Array.isArray(doc.finx.mod.defs) ? doc.finx.mod.defs : [];
  const merged = defs.filter(Boolean);
  for (const t of DEFAULT_TERMS) if (!merged.some((d) => d.id === t.id)) merged.push(t);
  return merged;
};
export const allTerms = termsDefs;
const modOf = (doc) => (doc && isObject(doc.finx) && isObject(doc.finx.mod) ? doc.finx.mod : {});

export const currentYear = (doc) => String(doc?.school?.annee || '');
export const classOf = (doc, student) => list(doc, 'classes').find((c) => c.id === student?.classId) || null;

export function rateOf(doc, cls, categoryId, year = currentYear(doc)) {
  if (!cls) return 0;
  if (year === currentYear(doc) && SYSTEM_FIELDS[categoryId]) return amount(cls[SYSTEM_FIELDS[categoryId]]);
  const grid = doc?.finx?.tarifs?.[year]?.[cls.id];
  return grid ? amount(grid[categoryId]) : 0;
}

export function setRate(doc, cls, categoryId, value, year = currentYear(doc)) {
  const f = finx(doc);
  const v = Math.max(0, amount(value));
  if (!isObject(f.tarifs[year])) f.tarifs[year] = {};
  if (!isObject(f.tarifs[year][cls.id])) f.tarifs[year][cls.id] = {};
  f.tarifs[year][cls.id][categoryId] = v;
  if (year === currentYear(doc) && SYSTEM_FIELDS[categoryId]) cls[SYSTEM_FIELDS[categoryId]] = v;
  return v;
}

// The current year's grid always shows the class fields, so that it can be copied to another year.
export function syncSystemRates(doc) {
  const f = finx(doc);
  const year = currentYear(doc);
  if (!isObject(f.tarifs[year])) f.tarifs[year] = {};
  for (const cls of list(doc, 'classes')) {
    if (!isObject(f.tarifs[year][cls.id])) f.tarifs[year][cls.id] = {};
    for (const [id, field] of Object.entries(SYSTEM_FIELDS)) f.tarifs[year][cls.id][id] = amount(cls[field]);
  }
}

export function categoryAmount(doc, student, category, cls = classOf(doc, student)) {
  const svc = isObject(student?.svc) ? student.svc : {};
  if (category.auto) return svc['-' + category.id] ? 0 : rateOf(doc, cls, category.id);
  const v = svc[category.id];
  if (typeof v === 'number') return v;
  if (v) return rateOf(doc, cls, category.id);
  return 0;
}

export function servicesTotal(doc, student, cls = classOf(doc, student)) {
  let sum = 0;
  for (const c of serviceCategories(doc)) sum += categoryAmount(doc, student, c, cls);
  return sum;
}

export const registrationOf = (student, cls) => (cls ? amount(student?.statut === 'Nouveau' ? cls.insN : cls.insA) : 0);

// The parts of the due: registration side (floored with the tuition) and services (never floored).
function dueParts(doc, student, cls = classOf(doc, student)) {
  const services = servicesTotal(doc, student, cls);
  if (!cls) return { cls, services, front: 0, tuition: 0, base: 0 };
  const front = registrationOf(student, cls) + amount(cls.autres) + amount(student.arriere) - amount(student.remise);
  const tuition = amount(cls.scolarite);
  return { cls, services, front, tuition, base: front + tuition };
}

// CLS: the student's class (classOf), when the caller has it at hand.
export function dueOf(doc, student, cls = classOf(doc, student)) {
  const { base, services } = dueParts(doc, student, cls);
  return Math.max(0, base) + services;
}

const paidCache = createPaidCache();
let passCache = paidCache;
// The page gives a scheduler so that the sums do not outlive one drawing.
export function usePassScheduler(endOfPass) {
  passCache = createPaidCache(endOfPass);
}

export function paidOf(doc, studentId, stamp) {
  return passCache.paid(doc?.payments, studentId, stamp);
}

export const balanceOf = (doc, student, stamp) => dueOf(doc, student) - paidOf(doc, student.id, stamp);

export const monthlyShare = (cls) => Math.round(amount(cls?.scolarite) / 9);

export function limitDay(doc) {
  const d = Math.round(amount(doc?.school?.jourLimite));
  return d >= 1 && d <= 28 ? d : DEFAULT_LIMIT_DAY;
}

// Every schedule of the school asks for the same few dates: they are kept by year, month and day.
// A year text without its four digits reads the clock's year, so it is never kept.
const limitDates = new Map();
export function limitDate(doc, monthIndex) {
  const year = currentYear(doc);
  const day = limitDay(doc);
  if (!/^\d{4}/.test(year)) return schoolMonthDate(year, monthIndex, day);
  const key = `${year}|${monthIndex}|${day}`;
  let date = limitDates.get(key);
  if (date === undefined) {
    if (limitDates.size > 1000) limitDates.clear();
    date = schoolMonthDate(year, monthIndex, day);
    limitDates.set(key, date);
  }
  return date;
}

export function termsOf(doc, student) {
  const defs = termsDefs(doc);
  const mod = modOf(doc);
  const id = student?.modal || mod.cls?.[student?.classId] || mod.defaut || 'mensuel';
  return defs.find((d) => d.id === id) || defs[0];
}

const monthly = (terms) => !terms || terms.id === 'mensuel' || !Array.isArray(terms.tr) || terms.tr.length === 0;

export function splitByPercent(total, tranches) {
  const out = [];
  let sum = 0;
  tranches.forEach((t, k) => {
    if (k === tranches.length - 1) out.push(Math.max(0, total - sum));
    else {
      const v = Math.round((total * amount(t.pct)) / 100 / 100) * 100;
      out.push(v);
      sum += v;
    }
  });
  return out;
}

export function spreadTotal(rows, total) {
  const s = rows.reduce((acc, r) => acc + amount(r.m), 0) || 1;
  let sum = 0;
  return rows.map((r, k) => {
    if (k === rows.length - 1) return { ...r, m: Math.max(0, total - sum) };
    const v = Math.round((total * amount(r.m)) / s / 100) * 100;
    sum += v;
    return { ...r, m: v };
  });
}

/*
 * The first row is max(0, registration + services + other fees + arrears − discount); a discount
 * beyond that whole side comes off the tuition rows. The tuition rows hold what the first row
 * leaves of the due, so that paying every row shown settles exactly the amount due: nine rounded
 * monthly shares do not add up to the tuition (100 000 gives 9 × 11 111), and the last instalment
 * takes the difference. A discount that covers everything but the services leaves a due of the
 * services alone (the discount never lowers them): all of it is due at registration.
 */
export function standardSchedule(doc, student) {
  const { cls, services, front, tuition, base } = dueParts(doc, student);
  const due = Math.max(0, base) + services;
  const scol = base > 0 ? Math.max(0, tuition - Math.max(0, -(front + services))) : 0;
  const rows = [{ d: '', m: due - scol, lib: REGISTRATION_LABEL }];
  const terms = termsOf(doc, student);
  if (monthly(terms)) {
    const share = monthlyShare(cls);
    TUITION_MONTHS.forEach((i, k) => rows.push({
      d: limitDate(doc, i), lib: SCHOOL_MONTHS[i], m: k === TUITION_MONTHS.length - 1 ? Math.max(0, scol - share * 8) : share,
    }));
    // A discount reaching into the tuition lowers the months from the last one backwards.
    let over = rows.reduce((a, r) => a + r.m, 0) - due;
    for (let k = rows.length - 1; k > 0 && over > 0; k -= 1) {
      const cut = Math.min(rows[k].m, over);
      rows[k].m -= cut;
      over -= cut;
    }
  } else {
    const parts = splitByPercent(scol, terms.tr);
    terms.tr.forEach((t, k) => rows.push({ d: limitDate(doc, amount(t.i)), lib: t.lib || '', m: parts[k] }));
  }
  return rows;
}

// September is month 0 of the school year.
const schoolMonthOf = (iso) => (Number(String(iso).slice(5, 7)) + 3) % 12;

// What the months ticked in the payment dialog come to: the schedule rows that fall due in them,
// so that ticking every month of a monthly schedule proposes its exact tuition.
export function monthsDue(doc, student, months) {
  const ticked = new Set([...months].map(Number));
  return scheduleOf(doc, student).filter((r) => r.d && ticked.has(schoolMonthOf(r.d))).reduce((a, r) => a + r.m, 0);
}

export const versementLabel = (k) => (k === 0 ? '1er versement' : `${k + 1}e versement`);

export function scheduleOf(doc, student) {
  if (Array.isArray(student?.ech) && student.ech.length) {
    return student.ech.map((r, k) => ({ d: r.d || '', m: amount(r.m), lib: versementLabel(k) }));
  }
  return standardSchedule(doc, student);
}

export function situationRows(rows, paid, date) {
  let before = 0;
  let total = 0;
  let next = null;
  const out = rows.map((row) => {
    const after = before + row.m;
    let status;
    if (paid >= after - 0.5) status = 'Payé';
    else if (paid > before) status = 'Partiel';
    else if (row.d && row.d < date) status = 'En retard';
    else if (row.d) status = 'À venir';
    else status = 'En retard';
    const late = (status === 'En retard' || status === 'Partiel') && (!row.d || row.d < date);
    const remainder = Math.max(0, Math.min(row.m, after - paid));
    if (!next && status !== 'Payé' && row.m > 0) next = { d: row.d, lib: row.lib, m: Math.min(row.m, after - paid) };
    before = after;
    total += row.m;
    // Object.assign, not a spread: the spread of these rows was most of the time of a school's balances.
    return Object.assign({}, row, { status, late, remainder });
  });
  return { rows: out, total, paid, next };
}

export function situationOf(doc, student, date, stamp) {
  const paid = paidOf(doc, student.id, stamp);
  return { ...situationRows(scheduleOf(doc, student), paid, date), due: dueOf(doc, student) };
}

const DAY_MS = 86400000;
const dayNumber = (iso) => Date.UTC(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10))) / DAY_MS;

export function daysLate(doc, student, date, stamp) {
  const row = situationOf(doc, student, date, stamp).rows.find((r) => r.status !== 'Payé' && r.late && r.d);
  return row ? Math.max(0, Math.round(dayNumber(date) - dayNumber(row.d))) : 0;
}

// The rows of the standard schedule are exact (see standardSchedule), so what is exigible at a
// date is the sum of the rows due by then, for the monthly terms too.
export function exigibleAt(doc, student, date) {
  const due = dueOf(doc, student);
  const rows = Array.isArray(student?.ech) && student.ech.length
    ? student.ech.map((r) => ({ d: r.d || '9999-12-31', m: amount(r.m) }))
    : standardSchedule(doc, student);
  const sum = rows.filter((r) => !r.d || r.d <= date).reduce((a, r) => a + r.m, 0);
  return Math.min(due, sum);
}

// Instalment t falls t calendar months after the start, same day (an overflowing day rolls over).
export function addMonths(iso, t) {
  const [y, m, d] = [Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10))];
  const date = new Date(Date.UTC(y, m + t, d));
  return date.toISOString().slice(0, 10);
}

export function splitDue(due, count, start, first = 0) {
  const n = Math.min(12, Math.max(1, Math.round(amount(count)) || 1));
  const x = amount(first);
  const amounts = [];
  if (x > 0 && n > 1) {
    const r = Math.round((due - x) / (n - 1) / 100) * 100;
    amounts.push(x);
    for (let t = 1; t < n - 1; t += 1) amounts.push(r);
    amounts.push(due - x - (n - 2) * r);
  } else {
    const r = Math.round(due / n / 100) * 100;
    for (let t = 0; t < n - 1; t += 1) amounts.push(r);
    amounts.push(due - (n - 1) * r);
  }
  return amounts.map((m, t) => ({ d: addMonths(start, t), m }));
}

// The lines of the "Détail du total dû" card, zero lines left out.
export function dueDetail(doc, student) {
  const cls = classOf(doc, student);
  const rows = [
    ['Inscription / réinscription', registrationOf(student, cls)],
    ['Scolarité', cls ? amount(cls.scolarite) : 0],
    ...serviceCategories(doc).map((c) => [c.lib, categoryAmount(doc, student, c, cls)]),
    ['Autres frais de la classe', cls ? amount(cls.autres) : 0],
    ['Arriérés', cls ? amount(student.arriere) : 0],
    ['Remise', cls ? -amount(student.remise) : 0],
  ];
  return rows.filter(([, v]) => v !== 0);
}

const digits = (v) => String(v ?? '').replace(/\D/g, '');
export function siblingsOf(doc, student) {
  if (!student) return [];
  const tel = digits(student.tel);
  const parent = foldText(student.parent || '').trim();
  return list(doc, 'students').filter((s) => s.id !== student.id
    && ((tel && digits(s.tel) === tel) || (parent.length > 4 && foldText(s.parent || '').trim() === parent)));
}

// Months of the school year already settled by a student's payments (informative).
export function paidMonths(doc, studentId) {
  const months = new Set();
  for (const p of list(doc, 'payments')) {
    if (p.annule || p.studentId !== studentId || !Array.isArray(p.mois)) continue;
    for (const m of p.mois) months.add(Number(m));
  }
  return months;
}

// The years the rate page offers: those with a grid, the current one and its neighbours.
export function rateYears(doc) {
  const years = new Set(Object.keys(doc?.finx?.tarifs || {}));
  const cur = currentYear(doc);
  if (cur) years.add(cur);
  const m = /^(\d{4})\s*-\s*(\d{4})$/.exec(cur.trim());
  if (m) {
    const [a, b] = [Number(m[1]), Number(m[2])];
    years.add(`${a - 1} - ${b - 1}`);
    years.add(`${a + 1} - ${b + 1}`);
  }
  return [...years].sort();
}

// Row total of the grid: registration, tuition and every obligatory service.
export function obligatoryTotal(doc, cls, year) {
  let sum = rateOf(doc, cls, 'ins', year) + rateOf(doc, cls, 'scol', year);
  for (const c of serviceCategories(doc)) if (c.auto) sum += rateOf(doc, cls, c.id, year);
  return sum;
}

export function termsTotal(terms) {
  return (terms.tr || []).reduce((a, t) => a + amount(t.pct), 0);
}

// Deleting a terms record sends its classes and students back to the school's terms.
export function deleteTerms(doc, id) {
  const f = finx(doc);
  f.mod.defs = f.mod.defs.filter((d) => d.id !== id);
  if (f.mod.defaut === id) f.mod.defaut = 'mensuel';
  for (const [k, v] of Object.entries(f.mod.cls)) if (v === id) delete f.mod.cls[k];
  for (const s of list(doc, 'students')) if (s.modal === id) delete s.modal;
}
