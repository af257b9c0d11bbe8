// Averages of a class for one period: subject averages, general averages, ranks and the class
// statistics, and the annual result built from the periods. Nothing here is stored: pages and
// documents call classResult when they are drawn and pass the one result to every student's row.
import { periodAverage } from '../core/settings/formula.js';
import { classSubjects } from '../core/accounts/rights.js';
import { isFirstCycleClass } from './levels.js';
import { activeStudentsOfClass, activeStudentsByClass, classById, subjectMode } from './classes_logic.js';
import { rankRows } from './ranks.js';

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);

export const isMonthPeriod = (period) => /^M[0-8]$/.test(String(period));
export const isAnnualPeriod = (period) => String(period) === 'A';
export const periodCount = (school) => (Number(school?.trimestres) === 2 ? 2 : 3);

const mark = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const positive = (value, fallback) => (Number(value) > 0 ? Number(value) : fallback);

// Only an optional subject can be waived, and only through the student's `inapte` list.
export function exemptFrom(student, subject) {
  return !!student && !!subject && Array.isArray(student.inapte) && student.inapte.includes(subject.id)
    && subjectMode(subject) === 'Facultative';
}

// The subject average of one grade entry for a trimester, semester or month; null when none.
export function subjectAverage(school, cls, subject, entry, period) {
  if (!entry || typeof entry !== 'object') return null;
  const firstCycle = isFirstCycleClass(cls);
  if (isMonthPeriod(period)) {
    const cl = mark(entry.cl);
    if (cl === null) return null;
    return (cl * (firstCycle ? 10 : 20)) / positive(entry.nb, 20);
  }
  if (firstCycle) {
    const co = mark(entry.co);
    return co === null ? null : co / positive(subject?.coef, 1);
  }
  const avg = periodAverage(school, entry.cl, entry.co);
  return typeof avg === 'number' && Number.isFinite(avg) ? avg : null;
}

// Σ coef and Σ average × coef over the counted subjects that have an average.
export function generalAverage(items) {
  let totalCoef = 0;
  let totalPoints = 0;
  for (const item of items) {
    if (subjectMode(item.subject) !== 'Comptée' || item.average === null) continue;
    const coef = Number(item.subject.coef) || 0;
    totalCoef += coef;
    totalPoints += item.average * coef;
  }
  return { totalCoef, totalPoints, average: totalCoef > 0 ? totalPoints / totalCoef : null };
}

const counted = (subject) => subjectMode(subject) === 'Comptée';
const shown = (subject) => subjectMode(subject) !== 'Masquée';

function itemOf(subject, average, exempt, extra) {
  const points = counted(subject) && average !== null ? average * (Number(subject.coef) || 0) : null;
  return { subject, cl: null, co: null, nb: null, average, exempt, points, ...extra };
}

// AVERAGE: the annual one is given, a period's is the weighted mean of its items.
function finishRow(student, allItems, cls, average = undefined, extra = {}) {
  const general = generalAverage(allItems);
  const avg = average === undefined ? general.average : average;
  return {
    student,
    items: allItems.filter((i) => shown(i.subject)),
    allItems,
    totalCoef: general.totalCoef,
    totalPoints: general.totalPoints,
    average: avg,
    average20: avg === null ? null : (isFirstCycleClass(cls) ? avg * 2 : avg),
    rank: 0,
    tied: false,
    ...extra,
  };
}

function periodRows(doc, cls, period, students, subjects) {
  const grades = doc?.grades && typeof doc.grades === 'object' ? doc.grades : {};
  return students.map((student) => {
    const allItems = subjects.map((subject) => {
      const exempt = exemptFrom(student, subject);
      const entry = exempt ? null : grades[`${period}|${student.id}|${subject.id}`];
      const average = exempt ? null : subjectAverage(doc?.school, cls, subject, entry, period);
      return itemOf(subject, average, exempt, exempt || !entry ? {} : { cl: mark(entry.cl), co: mark(entry.co), nb: mark(entry.nb) });
    });
    return finishRow(student, allItems, cls);
  });
}

const mean = (values) => (values.length ? values.reduce((s, v) => s + v, 0) / values.length : null);

// Period subject averages and general averages of each period, plainly averaged where they exist.
function annualRows(cls, periods, students, subjects) {
  return students.map((student, i) => {
    const perStudent = periods.map((p) => p.rows[i]);
    const allItems = subjects.map((subject, s) => {
      const periodAverages = perStudent.map((row) => row.allItems[s].average);
      const exempt = exemptFrom(student, subject);
      return itemOf(subject, mean(periodAverages.filter((a) => a !== null)), exempt, { periodAverages });
    });
    const average = mean(perStudent.map((r) => r.average).filter((a) => a !== null));
    return finishRow(student, allItems, cls, average, { periods: perStudent });
  });
}

function extremes(values) {
  if (!values.length) return { mean: null, highest: null, lowest: null };
  return { mean: mean(values), highest: Math.max(...values), lowest: Math.min(...values) };
}

export function classStatistics(rows, subjects, school, threshold) {
  const ranked = rows.filter((r) => r.average !== null);
  const passes = (r) => r.average20 >= threshold;
  const bySex = {};
  for (const sex of ['M', 'F']) {
    const of = rows.filter((r) => r.student.sexe === sex);
    const rankedOf = of.filter((r) => r.average !== null);
    bySex[sex] = { size: of.length, ranked: rankedOf.length, admitted: rankedOf.filter(passes).length };
  }
  const overall = extremes(ranked.map((r) => r.average));
  const perSubject = {};
  subjects.filter(shown).forEach((subject) => {
    const values = rows.map((r) => r.allItems.find((i) => i.subject === subject)?.average).filter((a) => a !== null && a !== undefined);
    perSubject[subject.id] = extremes(values);
  });
  const admitted = ranked.filter(passes).length;
  return {
    size: rows.length,
    ranked: ranked.length,
    classAverage: overall.mean,
    highest: overall.highest,
    lowest: overall.lowest,
    admitted,
    rate: ranked.length ? admitted / ranked.length : null,
    bySex,
    subjects: perSubject,
  };
}

// The pass mark is always in the document; a missing one is read as 10 all the same.
export function passMark(school) {
  const n = Number(school?.seuilAdmis);
  return school?.seuilAdmis !== '' && school?.seuilAdmis !== null && Number.isFinite(n) ? n : 10;
}

/*
 * The result of a class for a period (1, 2, 3, "M0"…"M8" or "A"):
 * { cls, period, rows (class order), ranked (best first), shown, all, stats }.
 * A row: { student, items, allItems, totalCoef, totalPoints, average, average20, rank, tied,
 * periods (annual only) }; an item: { subject, cl, co, nb, average, exempt, points, periodAverages }.
 * Averages that do not exist are null.
 */
export function classResult(doc, clsOrId, period) {
  const cls = typeof clsOrId === 'string' ? classById(doc, clsOrId) : clsOrId;
  return resultOf(doc, cls, period, cls ? activeStudentsOfClass(doc, cls.id) : []);
}

function resultOf(doc, cls, period, students) {
  const all = cls ? classSubjects(doc, cls.id) : [];
  const school = doc?.school || {};
  let rows;
  if (isAnnualPeriod(period)) {
    const periods = [];
    for (let p = 1; p <= periodCount(school); p += 1) periods.push(resultOf(doc, cls, p, students));
    rows = annualRows(cls, periods, students, all);
  } else {
    rows = periodRows(doc, cls, String(period), students, all);
  }
  const ranked = rankRows(rows);
  return {
    cls,
    period: isAnnualPeriod(period) || isMonthPeriod(period) ? String(period) : Number(period),
    rows,
    ranked,
    shown: all.filter(shown),
    all,
    stats: classStatistics(rows, all, school, passMark(school)),
  };
}

// Every class of the list once, keyed by class id: what a whole-school print shares.
export function schoolResults(doc, classes, period) {
  const results = new Map();
  // The students are grouped once: reading the whole list for each class grew with its square.
  const byClass = activeStudentsByClass(doc);
  for (const cls of classes) results.set(cls.id, resultOf(doc, cls, period, byClass.get(cls.id) || []));
  return results;
}

export const classesOf = (doc) => list(doc, 'classes');

// Two decimals with a comma after rounding the binary value to the nearest hundredth, halves up.
export function averageText(value, empty = '') {
  if (value === null || value === undefined || !Number.isFinite(value)) return empty;
  return (Math.floor(value * 100 + 0.5) / 100).toFixed(2).replace('.', ',');
}

// 12.5 → "12,5": two decimals at most, no trailing zeros.
export function shortText(value, empty = '') {
  if (value === null || value === undefined || !Number.isFinite(value)) return empty;
  return String(Math.floor(value * 100 + 0.5) / 100).replace('.', ',');
}
