// The money overview of the home page: what the given students owe and paid, the school's
// expenses, the collections per calendar month and the number of students with a balance.
import { amount, dueOf } from './fees_logic.js';

const MONTHS_SHORT = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];

// Payments count as everywhere else: not cancelled, refunds subtracting. One pass over them.
export function homeFinance(doc, students) {
  const ids = new Set(students.map((s) => s.id));
  const paid = new Map();
  const byMonth = new Map();
  let collected = 0;
  for (const p of doc?.payments || []) {
    if (!p || p.annule || !ids.has(p.studentId)) continue;
    const m = amount(p.montant);
    collected += m;
    paid.set(p.studentId, (paid.get(p.studentId) || 0) + m);
    const month = /^\d{4}-\d{2}/.exec(String(p.date || ''))?.[0];
    if (month) byMonth.set(month, (byMonth.get(month) || 0) + m);
  }
  let expected = 0;
  let debtors = 0;
  for (const s of students) {
    const due = dueOf(doc, s);
    expected += due;
    if (due - (paid.get(s.id) || 0) > 0) debtors += 1;
  }
  const expenses = (doc?.depenses || []).reduce((a, d) => a + (d ? amount(d.montant) : 0), 0);
  const months = [...byMonth].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([key, total]) => {
    const [year, month] = [key.slice(0, 4), Number(key.slice(5, 7)) - 1];
    return { key, label: `${MONTHS_SHORT[month] || key} ${year.slice(2)}`, amount: total };
  });
  return { expected, collected, expenses, months, debtors };
}
