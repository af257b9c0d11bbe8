// Proclamations and the school honour list: the results band, the ranked rows of a class, the
// twenty best students of the school, the class statistics and the cutting of long lists into
// A4 pages. Every average, rank and mention comes from the class results; nothing is stored.
import { compareFr } from '../core/values.js';
import { classResult, schoolResults, classesOf, averageText, passMark } from './averages.js';
import { rankText } from './ranks.js';
import { mention } from './decisions.js';
import { levelNumber } from './levels.js';
import { studentName } from './report_cards_logic.js';

export const HONOUR_SIZE = 20;

// Printed page geometry, in millimetres.
export const PAGE_HEIGHT_MM = 297;
export const BOTTOM_MARGIN_MM = 11;
export const HEAD_ROW_MM = 7;
export const ROW_MM = 6.2;

export const PROCLAMATION_TEXTS = {
  tabClass: 'Proclamation de la classe',
  tabHonour: "Palmarès de l'école",
  tabStats: 'Statistiques de la classe',
  title: (cls) => `PROCLAMATION DES RÉSULTATS — ${cls}`,
  honourTitle: "PALMARÈS DE L'ÉCOLE — 20 meilleurs élèves",
  subtitle: (period, annee) => `${period} — Année scolaire ${annee}`,
  continued: (title, p, n) => `${title} — suite (page ${p}/${n})`,
  noSubjects: (cls) => `La classe « ${cls} » n'a aucune matière : ajoutez d'abord ses matières.`,
  noMarks: 'Aucune note saisie pour cette période : saisissez d\'abord les notes.',
  noClass: "Aucune classe : créez d'abord les classes.",
  bandHeads: ['EFFECTIF', 'ONT COMPOSÉ', 'ABSENTS', 'ADMIS', '% DE RÉUSSITE', 'AJOURNÉS', "% D'ÉCHECS"],
  classHeads: ['Rang', 'Prénoms et nom', 'Sexe', 'Moyenne', 'Mention'],
  honourHeads: ['N°', 'Prénoms et nom', 'Classe', 'Moyenne', 'Mention'],
  signature: 'Le Directeur',
};

// "58,3" for 7 of 12; "—" when nobody composed.
export function percentText(part, whole) {
  if (!(whole > 0)) return '—';
  return (Math.round((part / whole) * 1000) / 10).toFixed(1).replace('.', ',');
}

// A whole percentage, or "—".
export function wholePercent(part, whole) {
  return whole > 0 ? `${Math.round((part / whole) * 100)} %` : '—';
}

function sexCounts(students) {
  const c = { size: students.length, boys: 0, girls: 0, unknown: 0, nouveaux: 0, anciens: 0 };
  for (const s of students) {
    if (s.sexe === 'M') c.boys += 1;
    else if (s.sexe === 'F') c.girls += 1;
    else c.unknown += 1;
    if (s.statut === 'Nouveau') c.nouveaux += 1;
    else c.anciens += 1;
  }
  return c;
}

// The results band over class results (one per class and period).
export function resultsBand(results, school) {
  const threshold = passMark(school);
  const rows = results.flatMap((r) => r.rows);
  const composed = rows.filter((r) => r.average !== null);
  const admitted = composed.filter((r) => r.average20 >= threshold).length;
  const counts = sexCounts(rows.map((r) => r.student));
  return {
    size: rows.length,
    composed: composed.length,
    absents: rows.length - composed.length,
    admitted,
    failed: composed.length - admitted,
    success: percentText(admitted, composed.length),
    failure: percentText(composed.length - admitted, composed.length),
    ...counts,
  };
}

export const bandValues = (b) => [b.size, b.composed, b.absents, b.admitted, b.success, b.failed, b.failure].map(String);

export const bandLine = (b) => `Garçons : ${b.boys} · Filles : ${b.girls}   |   Nouveaux : ${b.nouveaux} · Anciens : ${b.anciens}`
  + '   |   Pourcentages calculés sur les élèves ayant composé   |   Élèves admis en gras';

// "Effectif : 40   •   Garçons : 22 …", with the unknown sex only when there is one.
export function compositionLine(students, prefix = '') {
  const c = sexCounts(students);
  return `${prefix}Effectif : ${c.size}   •   Garçons : ${c.boys}   •   Filles : ${c.girls}   •   Nouveaux : ${c.nouveaux}`
    + `   •   Anciens : ${c.anciens}${c.unknown ? `   •   Sexe non renseigné : ${c.unknown}` : ''}`;
}

// Rows of the class proclamation, best first.
export function proclamationRows(result, school) {
  const threshold = passMark(school);
  return result.ranked.map((row) => ({
    id: row.student.id,
    cells: [rankText(row.rank, row.tied), studentName(row.student), row.student.sexe || '', averageText(row.average), mention(row.average20)],
    bold: row.average20 >= threshold,
  }));
}

// Classes by level then label: the order ties keep in the honour list.
export function orderedClasses(doc) {
  return classesOf(doc).slice().sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));
}

// The twenty best averages on 20 of the school; equal ones keep class then rank order.
export function honourList(doc, period) {
  const classes = orderedClasses(doc);
  const results = schoolResults(doc, classes, period);
  const all = [];
  for (const cls of classes) for (const row of results.get(cls.id).ranked) all.push({ row, cls, i: all.length });
  all.sort((a, b) => b.row.average20 - a.row.average20 || a.i - b.i);
  const threshold = passMark(doc?.school);
  return {
    results: [...results.values()],
    rows: all.slice(0, HONOUR_SIZE).map(({ row, cls }, n) => ({
      id: row.student.id,
      cells: [String(n + 1), studentName(row.student), cls.lib, averageText(row.average), mention(row.average20)],
      bold: row.average20 >= threshold,
    })),
  };
}

// What stops a class proclamation: no subject, or no average at all. Null when it can be drawn.
export function emptyReason(result) {
  if (!result.cls) return PROCLAMATION_TEXTS.noClass;
  if (!result.all.length) return PROCLAMATION_TEXTS.noSubjects(result.cls.lib);
  if (!result.ranked.length) return PROCLAMATION_TEXTS.noMarks;
  return null;
}

export const proclamationOf = (doc, classId, period) => classResult(doc, classId, period);

/*
 * Rows per page: the first page holds FIRST_MM of header above its table, the others OTHER_MM
 * (the "suite" line); FOOT_MM (place, date, signature) goes under the last row, on a page of
 * its own when it does not fit. Answers [[start, end], …]; an empty list still gives one page.
 */
export function pageSlices(count, firstMm, otherMm, footMm = 0, rowMm = ROW_MM) {
  const free = PAGE_HEIGHT_MM - BOTTOM_MARGIN_MM - HEAD_ROW_MM;
  const room = (head) => Math.max(1, Math.floor((free - head) / rowMm));
  const slices = [];
  let start = 0;
  let capacity = room(firstMm);
  do {
    slices.push([start, Math.min(count, start + capacity)]);
    start += capacity;
    capacity = room(otherMm);
  } while (start < count);
  const [a, b] = slices.at(-1);
  const head = slices.length === 1 ? firstMm : otherMm;
  if (footMm > 0 && head + (b - a) * rowMm + footMm > free) slices.push([count, count]);
  return slices;
}

// The class statistics tab: six figures, a table per subject and one by sex.
export function classFigures(result, school) {
  const s = result.stats;
  const threshold = passMark(school);
  return {
    figures: [
      ['élèves', String(s.size)],
      ['avec moyenne', String(s.ranked)],
      ['moyenne de la classe', averageText(s.classAverage, '—')],
      ['plus forte moyenne', averageText(s.highest, '—')],
      ['plus faible moyenne', averageText(s.lowest, '—')],
      [`taux de réussite (≥ ${threshold})`, wholePercent(s.admitted, s.ranked)],
    ],
    subjects: result.shown.map((subject) => {
      const x = s.subjects[subject.id] || {};
      return [subject.lib, averageText(x.mean, '—'), averageText(x.highest, '—'), averageText(x.lowest, '—')];
    }),
    sexes: [['Filles', 'F'], ['Garçons', 'M']].map(([label, k]) => {
      const x = s.bySex[k];
      return [label, String(x.ranked), String(x.admitted), wholePercent(x.admitted, x.ranked)];
    }),
  };
}

// ---------------------------------------------------------------- the month's proclamation

export const MONTH_TEXTS = {
  tab: 'Proclamation du mois',
  title: (word, cls) => `PROCLAMATION — ${String(word).toUpperCase()} — ${cls}`,
  subtitle: (word, month, annee) => `${word} — ${month} — Année scolaire ${annee}`,
  heads: ['Rang', 'Prénoms et nom', 'Sexe', 'Moyenne /20', 'Mention'],
  empty: 'Aucune note saisie pour ce mois.',
};

// The month's rows print the average on 20 even in a first-cycle class, where the month is on 10.
export function monthProclamationRows(result, school) {
  const threshold = passMark(school);
  return result.ranked.map((row) => ({
    id: row.student.id,
    cells: [rankText(row.rank, row.tied), studentName(row.student), row.student.sexe || '', averageText(row.average20), mention(row.average20)],
    bold: row.average20 >= threshold,
  }));
}
