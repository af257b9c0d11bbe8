// The teachers' time clock over the school document (record `pointage`): clock events judged
// against the timetable with the tolerance, the decisions on each day, corrections, and the hours
// of validated days that pay may take instead of the presence grid.
import { schoolMonthCalendar } from '../core/values.js';

const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const pad2 = (n) => String(n).padStart(2, '0');

export const clockOf = (doc) => obj(doc?.pointage);

// "yyyy-mm" of school month MONTH.
export function monthPrefix(doc, month) {
  const { year, month: m0 } = schoolMonthCalendar(doc?.school?.annee, month);
  return `${year}-${pad2(m0 + 1)}`;
}

// Hours of the validated days of STAFFID in the calendar month of school month MONTH.
export function pointedH(doc, staffId, month) {
  const prefix = `${monthPrefix(doc, month)}-`;
  let sum = 0;
  for (const [key, d] of Object.entries(obj(clockOf(doc).dec))) {
    const [date, id] = key.split('|');
    if (id === staffId && date.startsWith(prefix) && d && d.etat === 'valide') sum += Number(d.h) || 0;
  }
  return sum;
}

// Sum of the person's adjustments of MONTH that are not cancelled.
export function adjustedH(doc, staffId, month) {
  const list = Array.isArray(clockOf(doc).ajust) ? clockOf(doc).ajust : [];
  return list.filter((a) => a && a.tid === staffId && a.mois === month && !a.annule).reduce((s, a) => s + (Number(a.h) || 0), 0);
}
