// The figures of the analysis pages and the recap sheets: indicators over the periods, the
// distribution by mention (the school's bands, those of the report cards), subject means on 20,
// the histogram of averages, the detailed analysis of one period and the recap sheets, whose
// values for tests weigh each test by its own coefficient.
import { compareFr } from '../core/values.js';
import { compositionScale } from '../core/settings/formula.js';
import { subjectTeacher, requireRight } from '../core/accounts/rights.js';
import { classResult, averageText, passMark, periodCount, subjectAverage, exemptFrom } from './averages.js';
import { mention, MENTION_BANDS } from './decisions.js';
import { rankRows, rankText } from './ranks.js';
import { isFirstCycleClass } from './levels.js';
import { subjectMode, activeStudentsOfClass } from './classes_logic.js';
import { classSubjects } from '../core/accounts/rights.js';
import { studentName } from './report_cards_logic.js';

export const PERIOD_COLOURS = ['#4F81BD', '#C0504D', '#9BBB59', '#8064A2'];
export const HISTOGRAM_BINS = [[0, 4], [4, 8], [8, 10], [10, 12], [12, 14], [14, 16], [16, 20]];
export const MENTION_NAMES = MENTION_BANDS.map(([, name]) => name);
export const DIFFICULTY_BELOW = 8;
export const DIFFICULTY_MAX = 8;
export const HONOUR_TOP = 5;
export const LABEL_MAX = 26;

export const ANALYSIS_TEXTS = {
  block: 'STATISTIQUES DE LA CLASSE ACTIVE',
  indicators: ['Effectif de la classe', 'Élèves classés (avec notes)', 'Moyenne de la classe', 'Meilleure moyenne',
    'Moyenne la plus faible', 'Admis(es)', 'Ajourné(e)s', 'Taux de réussite (sur classés)'],
  byMention: 'Répartition par mention',
  bySubject: 'Moyenne de la classe par matière (/20)',
  chartMentions: 'Répartition des élèves par mention',
  chartSubjects: 'Moyenne de la classe par matière',
  printTitle: 'STATISTIQUES DE LA CLASSE',
  noMarks: 'Aucune note saisie pour cette période : saisissez d\'abord les notes.',
  noDifficulty: 'Aucun élève sous 8 de moyenne.',
};

const to20 = (cls, v) => (v === null || v === undefined ? null : (isFirstCycleClass(cls) ? v * 2 : v));
const shown = (subject) => subjectMode(subject) !== 'Masquée';

// "1er trim.", "2e trim.", "3e trim." (semesters too), then "Annuel".
export function analysisPeriods(school) {
  const list = [];
  for (let p = 1; p <= periodCount(school); p += 1) list.push({ period: p, label: `${p === 1 ? '1er' : `${p}e`} trim.` });
  list.push({ period: 'A', label: 'Annuel' });
  return list;
}

// The axis step of the mention chart: 2 up to 10 students, 5 up to 50, otherwise 10.
export function chartStep(max) {
  if (max <= 10) return 2;
  if (max <= 50) return 5;
  return 10;
}

// The top of an axis: the first step at or above MAX (at least one step).
export const axisTop = (max, step) => Math.max(step, Math.ceil(max / step) * step);

export const cutLabel = (text, n = LABEL_MAX) => (String(text).length > n ? `${String(text).slice(0, n - 1)}…` : String(text));

// The eight indicators of one class result, on 20.
function indicatorsOf(result, threshold) {
  const s = result.stats;
  const cls = result.cls;
  const admitted = result.ranked.filter((r) => r.average20 >= threshold).length;
  return [String(s.size), String(s.ranked), averageText(to20(cls, s.classAverage), '—'), averageText(to20(cls, s.highest), '—'),
    averageText(to20(cls, s.lowest), '—'), String(admitted), String(s.ranked - admitted),
    s.ranked ? `${(Math.round((admitted / s.ranked) * 1000) / 10).toFixed(1).replace('.', ',')} %` : '—'];
}

export function mentionCounts(result) {
  const counts = MENTION_NAMES.map(() => 0);
  for (const row of result.ranked) counts[MENTION_NAMES.indexOf(mention(row.average20))] += 1;
  return counts;
}

/*
 * The class block of the analysis page: { periods, indicators (rows of label + one value per
 * period), mentions (rows of band + counts), subjects (rows { label, coef, means (on 20, null
 * when none), low (below the pass mark) } with null rows between the subject groups) }.
 */
export function classAnalysis(doc, cls) {
  const school = doc?.school || {};
  const threshold = passMark(school);
  const periods = analysisPeriods(school);
  const results = periods.map((p) => classResult(doc, cls, p.period));
  const values = results.map((r) => indicatorsOf(r, threshold));
  const counts = results.map(mentionCounts);
  const trimesters = results.slice(0, -1);
  const subjects = [];
  const all = results[0].all;
  const gaps = [Number(school.gap1) || 0, Number(school.gap2) || 0].filter((g) => g > 0);
  let n = 0;
  for (const subject of all) {
    const means = trimesters.map((r) => to20(cls, r.stats.subjects[subject.id]?.mean ?? null));
    if (!(Number(subject.coef) > 0) && means.every((m) => m === null)) continue;
    if (!shown(subject) && means.every((m) => m === null)) continue;
    if (gaps.includes(n)) subjects.push(null);
    n += 1;
    subjects.push({ label: subject.libRel || subject.lib, coef: Number(subject.coef) || 0, means, low: means.map((m) => m !== null && m < threshold) });
  }
  return {
    periods,
    results,
    indicators: ANALYSIS_TEXTS.indicators.map((label, i) => [label, ...values.map((v) => v[i])]),
    mentions: MENTION_NAMES.map((name, i) => [name, ...counts.map((c) => c[i])]),
    subjects,
    hasMarks: results.some((r) => r.ranked.length > 0),
  };
}

export function histogram(result) {
  const values = result.ranked.map((r) => r.average20);
  return HISTOGRAM_BINS.map(([from, to], i) => ({
    label: `${from}–${to}`,
    count: values.filter((v) => v >= from && (i === HISTOGRAM_BINS.length - 1 ? v <= to : v < to)).length,
    from,
  }));
}

// The detailed analysis of one period, or { empty } with its message.
export function detailedAnalysis(doc, cls, period, cycleClasses = []) {
  const school = doc?.school || {};
  const threshold = passMark(school);
  const result = classResult(doc, cls, period);
  if (!result.ranked.length) return { empty: ANALYSIS_TEXTS.noMarks, result };
  const s = result.stats;
  const subjects = result.shown.map((subject) => {
    const values = result.rows.map((r) => r.allItems.find((i) => i.subject === subject)?.average).filter((v) => v !== null && v !== undefined);
    const x = s.subjects[subject.id] || {};
    const above = values.filter((v) => to20(cls, v) >= threshold).length;
    const teacher = subjectTeacher(doc, subject);
    return {
      label: subject.libRel || subject.lib,
      coef: Number(subject.coef) || 0,
      mean: x.mean ?? null,
      mean20: to20(cls, x.mean ?? null),
      highest: x.highest ?? null,
      lowest: x.lowest ?? null,
      share: values.length ? Math.round((above / values.length) * 100) : null,
      teacher: teacher ? `${teacher.prenoms || ''} ${teacher.nom || ''}`.trim() : '',
    };
  });
  const difficulty = result.ranked.filter((r) => r.average20 < DIFFICULTY_BELOW).slice().reverse().slice(0, DIFFICULTY_MAX);
  const comparison = cycleClasses.map((c) => {
    const r = c.id === cls.id ? result : classResult(doc, c, period);
    const admitted = r.ranked.filter((x) => x.average20 >= threshold).length;
    return [c.lib, `${r.stats.ranked} / ${r.stats.size}`, averageText(r.stats.classAverage, '—'),
      r.stats.ranked ? `${Math.round((admitted / r.stats.ranked) * 100)} %` : '—'];
  });
  const sexes = [['Filles', 'F'], ['Garçons', 'M']].map(([label, k]) => [label, `${s.bySex[k].admitted} / ${s.bySex[k].ranked} admis`]);
  return {
    result,
    figures: [[`${s.ranked} / ${s.size}`, 'élèves classés'], [averageText(s.classAverage, '—'), 'moyenne de la classe'],
      [s.ranked ? `${Math.round((s.admitted / s.ranked) * 100)} %` : '—', 'taux de réussite'],
      [averageText(s.highest, '—'), 'meilleure moyenne'], [averageText(s.lowest, '—'), 'plus faible moyenne']],
    bins: histogram(result),
    sexes,
    subjects,
    honour: result.ranked.slice(0, HONOUR_TOP).map((r) => [rankText(r.rank, r.tied), studentName(r.student), averageText(r.average)]),
    difficulty: difficulty.map((r) => [studentName(r.student), averageText(r.average)]),
    comparison,
    threshold,
  };
}

const pct = (n) => (n === null ? '' : `${n} %`);

// The CSV of the detailed analysis.
export function analysisCsvRows(analysis) {
  return [['Matière', 'Coef', 'Moyenne', 'Plus forte', 'Plus faible', `% ≥ ${analysis.threshold}`],
    ...analysis.subjects.map((x) => [x.label, String(x.coef), averageText(x.mean), averageText(x.highest), averageText(x.lowest), pct(x.share)])];
}

// ---------------------------------------------------------------- recap sheets

export const RECAP_KINDS = [['composition', 'Composition'], ['classe', 'Note de classe'], ['mois', 'Devoir du mois'], ['devoirs', 'Devoirs (évaluations validées)']];

/*
 * The mean on 20 of the validated "DEV" tests of a subject and trimester for one student: each
 * test weighs its coefficient, so a test of coefficient 0 counts for nothing, as in the register.
 */
export function testsValue(evals, marks, studentId) {
  let points = 0;
  let weights = 0;
  for (const ev of evals) {
    const max = Number(ev.max);
    const c = Number(ev.coef);
    const m = marks[`${ev.id}|${studentId}`];
    if (!(max > 0) || !(c > 0) || typeof m !== 'number' || !Number.isFinite(m)) continue;
    points += (m / max) * 20 * c;
    weights += c;
  }
  return weights > 0 ? points / weights : null;
}

/*
 * A recap sheet: KIND one of RECAP_KINDS, PERIOD a trimester (or "M0"…"M8" for "mois"), ORDER
 * "merite" or "alpha". Answers { subjects, rows [{ student, raw (printed per subject), values,
 * total, average, rank, tied }], means (per subject), classMean, ranked, size, scale }.
 */
export function recapSheet(doc, cls, kind, period, order = 'merite') {
  const school = doc?.school || {};
  const first = isFirstCycleClass(cls);
  const subjects = classSubjects(doc, cls.id).filter(shown);
  const students = activeStudentsOfClass(doc, cls.id);
  const grades = doc?.grades || {};
  const year = school.annee || '';
  const tests = (doc?.evals || []).filter((ev) => ev && ev.classId === cls.id && ev.type === 'DEV' && ev.valid === 'Validée'
    && Number(ev.periode) === Number(period) && (!ev.annee || ev.annee === year));
  const compScale = compositionScale(school);
  const valueOf = (student, subject) => {
    if (exemptFrom(student, subject)) return { raw: null, value: null };
    const entry = grades[`${period}|${student.id}|${subject.id}`] || {};
    const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
    if (kind === 'composition') {
      const co = num(entry.co);
      if (co === null) return { raw: null, value: null };
      return { raw: co, value: first ? co / (Number(subject.coef) > 0 ? Number(subject.coef) : 1) : (co / compScale) * 20 };
    }
    if (kind === 'classe') return { raw: num(entry.cl), value: num(entry.cl) };
    if (kind === 'mois') {
      const v = subjectAverage(school, cls, subject, grades[`${period}|${student.id}|${subject.id}`], period);
      return { raw: v, value: v };
    }
    const v = testsValue(tests.filter((ev) => ev.subjectId === subject.id), doc?.evalNotes || {}, student.id);
    return { raw: v, value: v };
  };
  const rows = students.map((student) => {
    const cells = subjects.map((subject) => valueOf(student, subject));
    let total = 0;
    let coefs = 0;
    subjects.forEach((subject, i) => {
      if (subjectMode(subject) !== 'Comptée' || cells[i].value === null) return;
      const coef = Number(subject.coef) > 0 ? Number(subject.coef) : 1;
      total += cells[i].value * coef;
      coefs += coef;
    });
    return { student, raw: cells.map((c) => c.raw), values: cells.map((c) => c.value), total: coefs ? total : null, average: coefs ? total / coefs : null };
  });
  const ranked = rankRows(rows);
  const meanOf = (vs) => (vs.length ? vs.reduce((a, b) => a + b, 0) / vs.length : null);
  const means = subjects.map((_, i) => meanOf(rows.map((r) => r.values[i]).filter((v) => v !== null)));
  const ordered = order === 'alpha'
    ? rows.slice().sort((a, b) => compareFr(a.student.nom, b.student.nom) || compareFr(a.student.prenoms, b.student.prenoms))
    : [...ranked, ...rows.filter((r) => r.average === null)];
  return {
    subjects,
    rows: ordered,
    means,
    classMean: meanOf(ranked.map((r) => r.average)),
    ranked: ranked.length,
    size: rows.length,
    scale: first && kind === 'composition' ? 10 : 20,
  };
}

export const HEAD_RIGHT = 'notes.view';
const COLOUR = /^#[0-9a-fA-F]{6}$/;

// The heading colour of list documents (`entCol`); an empty value returns to the default.
export function setHeadColour(doc, ctx, value) {
  if (!requireRight(doc, ctx.user, HEAD_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  const colour = String(value ?? '').trim();
  if (colour && !COLOUR.test(colour)) return { ok: false, error: 'Couleur invalide.' };
  if (!doc.school || typeof doc.school !== 'object') doc.school = {};
  if (colour) doc.school.entCol = colour;
  else delete doc.school.entCol;
  return { ok: true, journal: [{ action: "Couleur de l'en-tête", detail: colour || '(par défaut)' }] };
}
