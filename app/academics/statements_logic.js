// The annual statement of marks: for one student of the annual class result, the marks, subject
// averages and points of each period side by side, the totals and the general averages, all
// printed on the class's own scale (out of 10 in the first cycle).
import { averageText, periodCount, classResult } from './averages.js';
import { rankText } from './ranks.js';
import { isFirstCycleClass } from './levels.js';
import { subjectMode } from './classes_logic.js';
import { schoolShortName } from './students_logic.js';

export const STATEMENT_TEXTS = {
  title: 'RELEVE ANNUEL DES NOTES',
  left: 'MEN/CNECE',
  right: ['REPUBLIQUE DU MALI', 'UN PEUPLE – UN BUT – UNE FOI'],
  columns: ['Notes classe', 'Comp × 2', 'Moyenne', 'Notes coef.'],
  subjects: 'MATIERES',
  coef: 'coef',
  signature: 'Signature des maitres',
  total: 'Total Général',
  general: 'Moyenne Générale',
  annual: 'Moyenne annuelle',
  nb: 'NB : Les ratures, les grattages, surcharges et usages du correcteur conduisent à la nullité de la présente pièce.',
  place: 'A………………………………….le…………………………………..',
  signatures: ['Observation du Directeur', 'Certifié conforme par le CAP', 'Le Directeur d’école (Nom et Prénom)'],
  note: 'Relevé annuel V55 : les trois trimestres côte à côte (notes de classe, composition, moyenne, notes coefficientées), moyenne annuelle, rang et décision.',
  noStudent: 'Aucun élève.',
  noSubjects: (cls) => `La classe « ${cls} » n'a aucune matière : ajoutez d'abord ses matières.`,
  noMarks: "Aucune moyenne annuelle : saisissez d'abord les notes des trimestres.",
};

const DASH = '–';

const oneDecimal = (v) => (typeof v === 'number' && Number.isFinite(v) ? (Math.round(v * 10) / 10).toFixed(1).replace('.', ',') : '');

// The authority's name: `capNom`, else `cap` without everything up to "CAP de ".
export function capName(school) {
  if (String(school?.capNom ?? '').trim()) return String(school.capNom).trim();
  const cap = String(school?.cap ?? '');
  const at = cap.search(/CAP de /i);
  return (at >= 0 ? cap.slice(at + 'CAP de '.length) : cap).trim();
}

export const statementSchool = (school) => String(school?.nomCourt ?? '').trim() || String(school?.nom ?? '').trim() || schoolShortName(school);

// "1er TRIMESTRE", "2e TRIMESTRE"… (SEMESTRE with two periods).
export function blockTitle(school, p) {
  return `${p === 1 ? '1er' : `${p}e`} ${periodCount(school) === 2 ? 'SEMESTRE' : 'TRIMESTRE'}`;
}

// " /10" in a first-cycle class, whose averages are out of 10, otherwise " /20".
export const scaleSuffix = (cls) => (isFirstCycleClass(cls) ? ' /10' : ' /20');

/*
 * The statement of ROW (a row of the annual RESULT): { head, blocks, rows [{ label, coef,
 * cells [[cl, co, average, points] per period] }], total { coef, points per period },
 * averages (per period), annual, rank }.
 */
export function statementOf(doc, result, row) {
  const school = doc?.school || {};
  const cls = result.cls;
  const n = periodCount(school);
  const suffix = scaleSuffix(cls);
  const subjects = result.all;
  const rows = [];
  subjects.forEach((subject, s) => {
    if (subjectMode(subject) === 'Masquée') return;
    const counts = subjectMode(subject) === 'Comptée';
    const cells = [];
    for (let p = 0; p < n; p += 1) {
      const item = row.periods?.[p]?.allItems?.[s];
      if (!item || item.exempt) {
        cells.push(['', '', '', '']);
        continue;
      }
      cells.push([oneDecimal(item.cl), oneDecimal(item.co), averageText(item.average), counts ? averageText(item.points) : DASH]);
    }
    rows.push({ label: subject.libRel || subject.lib || '', coef: counts ? String(Number(subject.coef) || 0) : DASH, cells });
  });
  const periods = row.periods || [];
  const totalCoef = subjects.filter((s) => subjectMode(s) === 'Comptée').reduce((sum, s) => sum + (Number(s.coef) || 0), 0);
  return {
    head: {
      cap: capName(school),
      school: statementSchool(school),
      prenoms: String(row.student.prenoms ?? '').trim(),
      nom: String(row.student.nom ?? '').trim().toUpperCase(),
      annee: school.annee || '',
    },
    blocks: Array.from({ length: n }, (_, p) => blockTitle(school, p + 1)),
    rows,
    total: { coef: String(totalCoef), points: periods.map((r) => (r?.average === null || r?.average === undefined ? '' : averageText(r.totalPoints))) },
    averages: periods.map((r) => (r?.average === null || r?.average === undefined ? '' : `${averageText(r.average)}${suffix}`)),
    annual: row.average === null ? '' : `${averageText(row.average)}${suffix}`,
    rank: row.rank > 0 ? `${rankText(row.rank, row.tied)} sur ${result.stats.size}` : '',
  };
}

// The annual result of a class with the students to print, or the reason there are none.
export function statementsOf(doc, classId, studentId = '') {
  const result = classResult(doc, classId, 'A');
  if (!result.cls) return { result, statements: [], empty: STATEMENT_TEXTS.noStudent };
  if (!result.all.length) return { result, statements: [], empty: STATEMENT_TEXTS.noSubjects(result.cls.lib) };
  const rows = result.ranked.filter((r) => !studentId || r.student.id === studentId);
  if (!rows.length) return { result, statements: [], empty: result.rows.length ? STATEMENT_TEXTS.noMarks : STATEMENT_TEXTS.noStudent };
  return { result, statements: rows.map((r) => ({ row: r, statement: statementOf(doc, result, r) })), empty: '' };
}
