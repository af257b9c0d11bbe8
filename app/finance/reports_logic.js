// The financial reports of a date range: each tab is a table model { cols, rows, total, note }
// read from the payments, expenses, salary lines and accounts already recorded. Nothing here
// writes. Account balances come from the cash desks' own functions (cash_logic.js), so a report
// and the desks cannot disagree. Pure: no DOM, no clock.
import { compareFr, formatDateFr } from '../core/values.js';
import { amount, dueOf, paidOf } from './fees_logic.js';
import { salaryOf } from './salaries_logic.js';
import { staffLabel } from '../attendance/staff_presence_logic.js';
import { ACCOUNT_TYPES, accounts, moneyRecords, ops, solde, unassigned } from './cash_logic.js';
import { addDays, grainBucket, previousRange } from './reports_dates.js';

export const SALARY_DEDUCTION = 'Retenue sur salaire';
export const DELETED_STUDENTS = 'Élèves supprimés ou inconnus';
export const DELETED_STAFF = '(personne supprimée)';
export const REPORT_TEXTS = {
  intro: 'Tous les chiffres viennent des paiements, dépenses, salaires et comptes déjà enregistrés : ce rapport ne modifie rien. Les paiements annulés ne sont pas comptés.',
  noAccount: "Aucun compte n'est configuré (page « Caisses et comptes »).",
  unassigned: (n) => `${n} opération(s) de la période ne sont affectées à aucun compte : voir « Caisses et comptes ».`,
  noReports: "Vous n'avez pas le droit « Voir les rapports financiers ».",
  noPayroll: 'Les montants de rémunération demandent le droit « Voir les salaires ».',
  monthNote: 'Heures, brut et net suivent la source choisie pour chaque personne et le verrouillage de la paie, exactement comme la page « Salaires du mois ».',
  counts: (p, d, s) => `${p} paiement(s) · ${d} dépense(s) · ${s} versement(s) de salaire. Résultat = encaissements − dépenses − salaires versés (sur les dates de saisie, hors prêts et transferts entre comptes).`,
};

const list = (doc, key) => (Array.isArray(doc?.[key]) ? doc[key].filter(Boolean) : []);
const day = (v) => String(v ?? '').slice(0, 10);
const within = (d, from, to) => d >= from && d <= to;
const sum = (items, f = (x) => amount(x.montant)) => items.reduce((a, x) => a + f(x), 0);
// One decimal, as a number (12.5); 0 when the base is 0.
export const rate1 = (part, whole) => (whole ? Math.round((1000 * part) / whole) / 10 : 0);
const col = (h, kind = 'text') => ({ h, kind });

// ---------------------------------------------------------------- sources

// Receipts: non-cancelled payments dated within, refunds included, deductions from a salary left out.
export const receiptsIn = (doc, from, to) => list(doc, 'payments')
  .filter((p) => !p.annule && p.mode !== SALARY_DEDUCTION && within(day(p.date), from, to));
// Official expenses dated within, the reversal of a cancelled one included (it counts negative).
export const expensesIn = (doc, from, to) => list(doc, 'depenses').filter((e) => within(day(e.date), from, to));
// Salary lines that paid money: a cancelled line counts for nothing, a loan line pays nothing.
export const salaryPayLines = (doc) => list(doc, 'salPays').filter((l) => !l.annule && !l.pret && amount(l.montant) !== 0);
export const salariesIn = (doc, from, to) => salaryPayLines(doc).filter((l) => within(day(l.date), from, to));
// Expenses counted once each: a reversal line lowers the sum but is not another expense.
const expenseCount = (items) => items.filter((e) => !e.annulDe).length;

export function periodFigures(doc, from, to) {
  const r = receiptsIn(doc, from, to);
  const e = expensesIn(doc, from, to);
  const s = salariesIn(doc, from, to);
  const receipts = sum(r);
  const expenses = sum(e);
  const salaries = sum(s);
  return { receipts, expenses, salaries, result: receipts - expenses - salaries, nReceipts: r.length, nExpenses: expenseCount(e), nSalaries: s.length };
}

// ---------------------------------------------------------------- "Synthèse"

export function synthesis(doc, from, to, grain) {
  const now = periodFigures(doc, from, to);
  const prev = previousRange(from, to);
  const before = periodFigures(doc, prev.from, prev.to);
  const buckets = new Map();
  const add = (date, field, value) => {
    const b = grainBucket(date, grain);
    if (!buckets.has(b.key)) buckets.set(b.key, { ...b, receipts: 0, expenses: 0, salaries: 0 });
    buckets.get(b.key)[field] += value;
  };
  for (const p of receiptsIn(doc, from, to)) add(day(p.date), 'receipts', amount(p.montant));
  for (const e of expensesIn(doc, from, to)) add(day(e.date), 'expenses', amount(e.montant));
  for (const l of salariesIn(doc, from, to)) add(day(l.date), 'salaries', amount(l.montant));
  const rows = [...buckets.values()].sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
    .map((b) => [b.label, b.receipts, b.expenses, b.salaries, b.receipts - b.expenses - b.salaries]);
  return {
    now, before, previous: prev,
    figures: [
      ['Encaissements', now.receipts, now.receipts - before.receipts],
      ['Dépenses', now.expenses, now.expenses - before.expenses],
      ['Salaires versés', now.salaries, now.salaries - before.salaries],
      ['Résultat de la période', now.result, now.result - before.result],
    ],
    line: REPORT_TEXTS.counts(now.nReceipts, now.nExpenses, now.nSalaries),
    cols: [col('Période'), col('Encaissements', 'money'), col('Dépenses', 'money'), col('Salaires versés', 'money'), col('Résultat', 'money')],
    rows,
    total: ['Total', now.receipts, now.expenses, now.salaries, now.result],
  };
}

// "+12 000" or "−3 000": the sign always shown, digits grouped by the caller's money format.
export const signedDifference = (n, format) => `${n > 0 ? '+' : n < 0 ? '−' : '±'}${format(Math.abs(n))}`;

// ---------------------------------------------------------------- "Par classe"

export const classOrder = (a, b) => (Number(a.niveau) || 0) - (Number(b.niveau) || 0) || compareFr(a.lib, b.lib);

export function byClass(doc, from, to, stamp) {
  const students = new Map(list(doc, 'students').map((s) => [s.id, s]));
  const classIds = new Set(list(doc, 'classes').map((c) => c.id));
  const receipts = new Map();
  const unknown = { n: 0, m: 0 };
  for (const p of receiptsIn(doc, from, to)) {
    const s = students.get(p.studentId);
    if (!s || !classIds.has(s.classId)) { unknown.n += 1; unknown.m += amount(p.montant); continue; }
    const r = receipts.get(s.classId) || { n: 0, m: 0 };
    r.n += 1;
    r.m += amount(p.montant);
    receipts.set(s.classId, r);
  }
  const total = ['Total', 0, 0, 0, 0, 0, 0, 0];
  const rows = [];
  for (const c of list(doc, 'classes').slice().sort(classOrder)) {
    const present = list(doc, 'students').filter((s) => s.classId === c.id && !s.sorti);
    const r = receipts.get(c.id) || { n: 0, m: 0 };
    // A class whose every student has left still shows when it took money in the range.
    if (!present.length && !r.n) continue;
    const due = present.reduce((a, s) => a + dueOf(doc, s), 0);
    const paid = present.reduce((a, s) => a + paidOf(doc, s.id, stamp), 0);
    rows.push([c.lib || '', present.length, r.n, r.m, due, paid, Math.max(0, due - paid), rate1(paid, due)]);
  }
  if (unknown.n) rows.push([DELETED_STUDENTS, 0, unknown.n, unknown.m, 0, 0, 0, 0]);
  for (const row of rows) for (let k = 1; k <= 6; k++) total[k] += row[k];
  total[7] = rate1(total[5], total[4]);
  return {
    cols: [col('Classe'), col('Élèves', 'int'), col('Paiements', 'int'), col('Encaissé sur la période', 'money'), col('Dû (situation à ce jour)', 'money'),
      col('Payé cumulé', 'money'), col('Reste', 'money'), col('Taux payé/dû', 'pct')],
    rows, total,
  };
}

// ---------------------------------------------------------------- "Par mode de paiement"

export function byMode(doc, from, to) {
  const modes = new Map();
  const at = (mode) => {
    const key = String(mode ?? '').trim() || 'Non précisé';
    if (!modes.has(key)) modes.set(key, { mode: key, r: 0, nr: 0, e: 0, ne: 0 });
    return modes.get(key);
  };
  for (const p of receiptsIn(doc, from, to)) { const m = at(p.mode); m.r += amount(p.montant); m.nr += 1; }
  for (const e of expensesIn(doc, from, to)) { const m = at(e.mode); m.e += amount(e.montant); if (!e.annulDe) m.ne += 1; }
  const rows = [...modes.values()].sort((a, b) => b.r - a.r || compareFr(a.mode, b.mode)).map((m) => [m.mode, m.r, m.nr, m.e, m.ne, m.r - m.e]);
  const total = ['Total', 0, 0, 0, 0, 0];
  for (const row of rows) for (let k = 1; k <= 5; k++) total[k] += row[k];
  return {
    cols: [col('Mode'), col('Encaissements', 'money'), col('Nb', 'int'), col('Dépenses', 'money'), col('Nb', 'int'), col('Solde', 'money')],
    rows, total,
  };
}

// ---------------------------------------------------------------- "Par caisse et compte"

export function byAccount(doc, from, to) {
  const all = accounts(doc);
  if (!all.length) return { empty: REPORT_TEXTS.noAccount, cols: [], rows: [], total: null };
  const records = moneyRecords(doc);
  const rows = all.map((a) => {
    const start = solde(doc, a, addDays(from, -1), records);
    const inside = ops(doc, a, to, records).filter((o) => o.date >= from);
    const entries = inside.filter((o) => o.m > 0).reduce((s, o) => s + o.m, 0);
    const exits = inside.filter((o) => o.m < 0).reduce((s, o) => s - o.m, 0);
    return [a.nom || '', ACCOUNT_TYPES[a.type] || a.type || '', start, entries, exits, solde(doc, a, to, records)];
  });
  const total = ['Total', '', 0, 0, 0, 0];
  for (const row of rows) for (let k = 2; k <= 5; k++) total[k] += row[k];
  const loose = unassigned(doc, records).filter((r) => ['payments', 'depenses', 'salPays'].includes(r.t) && within(r.date, from, to)).length;
  return {
    cols: [col('Compte'), col('Type'), col('Solde au début', 'money'), col('Entrées', 'money'), col('Sorties', 'money'), col('Solde à la fin', 'money')],
    rows, total, note: loose ? REPORT_TEXTS.unassigned(loose) : '',
  };
}

// ---------------------------------------------------------------- "Dépenses par catégorie"

export function byCategory(doc, from, to) {
  const cats = new Map();
  for (const e of expensesIn(doc, from, to)) {
    const key = String(e.cat ?? '').trim() || 'Sans catégorie';
    const c = cats.get(key) || { n: 0, m: 0 };
    if (!e.annulDe) c.n += 1;
    c.m += amount(e.montant);
    cats.set(key, c);
  }
  const all = [...cats.values()].reduce((a, c) => a + c.m, 0);
  const rows = [...cats].sort(([ka, a], [kb, b]) => b.m - a.m || compareFr(ka, kb)).map(([k, c]) => [k, c.n, c.m, rate1(c.m, all)]);
  return {
    cols: [col('Catégorie'), col('Nb', 'int'), col('Montant', 'money'), col('Part', 'pct')],
    rows, total: ['Total', rows.reduce((a, r) => a + r[1], 0), all, all ? 100 : 0],
  };
}

// ---------------------------------------------------------------- "Rémunérations"

// Per employee over the range: the lines that paid money, and the bonuses and deductions entered
// (a loan deduction is a deduction entered; a cancelled line counts for nothing).
export function payByEmployee(doc, from, to) {
  const staff = new Map(list(doc, 'staff').map((s) => [s.id, s]));
  const people = new Map();
  for (const l of list(doc, 'salPays')) {
    if (l.annule || !within(day(l.date), from, to)) continue;
    const p = people.get(l.staffId) || { n: 0, m: 0, prime: 0, ret: 0 };
    if (!l.pret && amount(l.montant) !== 0) { p.n += 1; p.m += amount(l.montant); }
    p.prime += amount(l.prime);
    p.ret += amount(l.retenue);
    people.set(l.staffId, p);
  }
  const rows = [...people].map(([id, p]) => [staff.has(id) ? staffLabel(staff.get(id)) : DELETED_STAFF, p.n, p.m, p.prime, p.ret])
    .sort((a, b) => compareFr(a[0], b[0]));
  const total = ['Total', 0, 0, 0, 0];
  for (const row of rows) for (let k = 1; k <= 4; k++) total[k] += row[k];
  return {
    cols: [col('Employé'), col('Versements', 'int'), col('Montants versés', 'money'), col('Primes saisies', 'money'), col('Retenues saisies', 'money')],
    rows, total,
  };
}

// The pay of one school month for every staff member, as the salaries page computes it.
export function monthSituation(doc, month) {
  const rows = list(doc, 'staff').slice().sort((a, b) => compareFr(a.nom, b.nom)).map((s) => {
    const pay = salaryOf(doc, s, month);
    return [staffLabel(s), s.mode || '', pay.heures, pay.brut, pay.net, pay.verse, pay.reste];
  });
  const total = ['Total', '', 0, 0, 0, 0, 0];
  for (const row of rows) for (let k = 2; k <= 6; k++) total[k] += row[k];
  return {
    cols: [col('Employé'), col('Mode'), col('Heures', 'num'), col('Brut', 'money'), col('Net à payer', 'money'), col('Déjà versé', 'money'), col('Reste', 'money')],
    rows, total, note: REPORT_TEXTS.monthNote,
  };
}

// ---------------------------------------------------------------- exports

export const FILE_PREFIX = {
  synthese: 'synthese', classe: 'par_classe', mode: 'par_mode', compte: 'par_compte', categorie: 'depenses_par_categorie',
  remunerations: 'remunerations',
};
export const fileName = (tab, from, to, ext = 'csv') => `${FILE_PREFIX[tab]}_${from}_${to}.${ext}`;
export const monthFileName = (month, ext = 'csv') => `salaires_mois_${Number(month) + 1}.${ext}`;

// Rows for a CSV or a workbook: the header, the rows and the total, amounts as plain numbers and
// rates as numbers with one decimal.
export function exportRows(table) {
  return [table.cols.map((c) => c.h), ...table.rows, ...(table.total ? [table.total] : [])];
}

// The sheet under the title: "<school> · du <d1> au <d2>".
export const subtitle = (school, from, to) => `${String(school?.nom ?? '').trim() || 'Établissement'} · du ${formatDateFr(from)} au ${formatDateFr(to)}`;
export const editedLine = (today, login) => `Édité le ${formatDateFr(today)} par ${login || ''}`;
