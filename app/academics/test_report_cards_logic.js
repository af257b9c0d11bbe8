// Report cards of the validated tests of a month, or of one validated mock exam: informative
// documents read from the evaluations register, which change no mark and no official average.
import { classSubjects } from '../core/accounts/rights.js';
import { activeStudentsOfClass, subjectMode } from './classes_logic.js';
import { averageText, shortText } from './averages.js';
import { rankRows, rankText } from './ranks.js';
import { studentName, MONTHS } from './report_cards_logic.js';
import { workAdvice, classComposed } from './work_advice_logic.js';

export const VALIDATED = 'Validée';
export const MAX_NOTE_COLUMNS = 8;

export const TEST_TEXTS = {
  intro: 'Documents distincts du bulletin trimestriel : ils lisent les évaluations validées (page « Évaluations ») et ne modifient '
    + 'aucune note ni aucune moyenne officielle.',
  noTest: '— aucun devoir validé —',
  noMock: '— aucun DEF blanc validé —',
  emptyTests: 'Aucun devoir validé pour ce mois. Saisissez puis validez les devoirs dans « Évaluations ».',
  emptyMock: 'Aucun DEF blanc validé pour cette classe. Saisissez puis validez-le dans « Évaluations ».',
  noMark: 'Aucune note pour cet élève dans ces évaluations.',
  footnote: 'Document informatif : il ne remplace pas le bulletin trimestriel et n\'entre dans aucune moyenne officielle. '
    + 'Notes ramenées sur 20 et pondérées par le coefficient de chaque évaluation ; moyenne générale pondérée par le coefficient '
    + 'des matières (matières facultatives non comptées). Seules les évaluations validées sont retenues.',
  journal: (kind) => (kind === 'DEFB' ? 'Bulletin du DEF blanc' : 'Bulletin des devoirs mensuels'),
  title: (kind, label) => `${kind === 'DEFB' ? 'BULLETIN DU DEF BLANC' : 'BULLETIN DES DEVOIRS MENSUELS'} — ${String(label).toUpperCase()}`,
};

const has = (v) => typeof v === 'number' && Number.isFinite(v);
const weight = (v) => (Number(v) > 0 ? Number(v) : 1);
const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);

// The validated evaluations of TYPE ("DEV" or "DEFB") of a class in the school year (or without one).
export function validatedOf(doc, cls, type) {
  const year = doc?.school?.annee || '';
  return list(doc, 'evals').filter((ev) => ev.classId === cls?.id && ev.type === type && ev.valid === VALIDATED
    && (!ev.annee || ev.annee === year));
}

// "2026-11" → "Novembre 2026".
export function monthLabel(key) {
  const [y, m] = String(key).split('-').map(Number);
  const names = [...MONTHS.slice(3, 9), 'Juillet', 'Août', 'Septembre', ...MONTHS.slice(0, 3)];
  return `${names[m - 1]} ${y}`;
}

// The months in which validated tests are dated, latest first: [[key, label]].
export function testMonths(doc, cls) {
  const keys = new Set(validatedOf(doc, cls, 'DEV').map((ev) => String(ev.date || '').slice(0, 7)).filter((k) => /^\d{4}-(0[1-9]|1[0-2])$/.test(k)));
  return [...keys].sort().reverse().map((k) => [k, monthLabel(k)]);
}

// Each validated mock exam of the class once, by trimester and number: [[key, label]].
export function mockExams(doc, cls, periodName = (p) => `${p}e trimestre`) {
  const seen = new Map();
  for (const ev of validatedOf(doc, cls, 'DEFB')) {
    const key = `${Number(ev.periode) || 0}|${Number(ev.no) || 0}`;
    if (!seen.has(key)) seen.set(key, `DEF blanc n° ${Number(ev.no) || 0} — ${periodName(Number(ev.periode) || 1)}`);
  }
  return [...seen.entries()].sort(([a], [b]) => a.localeCompare(b, 'en', { numeric: true }));
}

export function selectedEvaluations(doc, cls, kind, key) {
  if (kind === 'DEFB') return validatedOf(doc, cls, 'DEFB').filter((ev) => `${Number(ev.periode) || 0}|${Number(ev.no) || 0}` === key);
  return validatedOf(doc, cls, 'DEV').filter((ev) => String(ev.date || '').slice(0, 7) === key);
}

/*
 * The mean on 20 of one student's marks: Σ (mark ÷ max × 20 × c) ÷ Σ c, c the evaluation's
 * coefficient or 1 when it is 0 or missing; no maximum or no mark, no weight.
 */
export function testsAverage(evals, marks, studentId) {
  let points = 0;
  let weights = 0;
  for (const ev of evals) {
    const max = Number(ev.max);
    const m = marks[`${ev.id}|${studentId}`];
    if (!(max > 0) || !has(m)) continue;
    points += (m / max) * 20 * weight(ev.coef);
    weights += weight(ev.coef);
  }
  return weights > 0 ? points / weights : null;
}

/*
 * The class result of the selection EVALS: { subjects [{ subject, evals }], rows [{ student,
 * values (per subject), average, rank, tied }], ranked, means, stats }. Optional subjects are
 * listed but not counted; a masked subject is left out.
 */
export function testResult(doc, cls, evals) {
  const marks = doc?.evalNotes && typeof doc.evalNotes === 'object' ? doc.evalNotes : {};
  const byDate = (a, b) => String(a.date || '').localeCompare(String(b.date || '')) || (Number(a.no) || 0) - (Number(b.no) || 0);
  const subjects = classSubjects(doc, cls.id).filter((s) => subjectMode(s) !== 'Masquée')
    .map((subject) => ({ subject, evals: evals.filter((ev) => ev.subjectId === subject.id).sort(byDate) }))
    .filter((s) => s.evals.length);
  const rows = activeStudentsOfClass(doc, cls.id).map((student) => {
    const values = subjects.map((s) => testsAverage(s.evals, marks, student.id));
    let points = 0;
    let coefs = 0;
    subjects.forEach((s, i) => {
      if (values[i] === null || subjectMode(s.subject) === 'Facultative') return;
      points += values[i] * weight(s.subject.coef);
      coefs += weight(s.subject.coef);
    });
    return { student, values, average: coefs > 0 ? points / coefs : null, rank: 0, tied: false };
  });
  const ranked = rankRows(rows);
  const mean = (vs) => (vs.length ? vs.reduce((a, b) => a + b, 0) / vs.length : null);
  const averages = ranked.map((r) => r.average);
  return {
    cls,
    evals,
    subjects,
    rows,
    ranked,
    means: subjects.map((_, i) => mean(rows.map((r) => r.values[i]).filter(has))),
    stats: {
      size: rows.length, ranked: ranked.length, mean: mean(averages),
      highest: averages.length ? Math.max(...averages) : null, lowest: averages.length ? Math.min(...averages) : null,
    },
  };
}

const markText = (m, max) => (has(m) ? (Number(max) === 20 ? shortText(m) : `${shortText(m)} / ${shortText(Number(max))}`) : '-');

/*
 * One card record. KIND "DEV" or "DEFB"; LABEL the selection ("Novembre 2026"); OPTIONS.advice.
 */
export function testCard(doc, result, row, kind, label, { advice = false } = {}) {
  const marks = doc?.evalNotes || {};
  const noteColumns = kind === 'DEFB' ? Math.min(MAX_NOTE_COLUMNS, Math.max(1, ...result.subjects.map((s) => s.evals.length))) : 0;
  const heads = ['Matières', 'Coef.', ...Array.from({ length: noteColumns }, () => 'Note'),
    kind === 'DEFB' ? 'Moy. / 20' : 'Note de devoir / 20', 'Moy. classe'];
  const lines = result.subjects.map((s, i) => {
    const optional = subjectMode(s.subject) === 'Facultative';
    const notes = Array.from({ length: noteColumns }, (_, k) => {
      const ev = s.evals[k];
      return ev ? markText(marks[`${ev.id}|${row.student.id}`], ev.max) : '';
    });
    return [`${s.subject.lib}${optional ? ' (facultative)' : ''}`, shortText(weight(s.subject.coef)), ...notes,
      averageText(row.values[i], '—'), averageText(result.means[i], '—')];
  });
  const hasAverage = row.average !== null;
  const adviceText = advice && hasAverage ? workAdvice(result.subjects.map((s, i) => ({ s, i }))
    .filter(({ s }) => subjectMode(s.subject) !== 'Facultative')
    .map(({ s, i }) => ({ label: s.subject.lib, value: row.values[i], composed: classComposed(result.rows.map((r) => r.values[i])) })), row.average) : '';
  const st = result.stats;
  return {
    title: TEST_TEXTS.title(kind, label),
    identity: [['Élève', studentName(row.student)], ['Matricule', row.student.matricule || '—'], ['Classe', result.cls.lib || ''],
      ['Effectif classé', String(st.ranked)], ['Année', doc?.school?.annee || '']],
    heads,
    lines,
    empty: hasAverage ? '' : TEST_TEXTS.noMark,
    summary: [['Moyenne générale', hasAverage ? `${averageText(row.average)} / 20` : '—'],
      ['Rang', hasAverage ? `${rankText(row.rank, row.tied)} / ${st.ranked}` : '—'],
      ['Moyenne de la classe', averageText(st.mean, '—')],
      ['Plus forte / plus faible', `${averageText(st.highest, '—')} / ${averageText(st.lowest, '—')}`]],
    advice: adviceText,
    footnote: TEST_TEXTS.footnote,
  };
}

// The list under the selectors: ranked students first by rank, then the others by name.
export function listedRows(result, compare) {
  const rest = result.rows.filter((r) => r.average === null).sort((a, b) => compare(studentName(a.student), studentName(b.student)));
  return [...result.ranked, ...rest];
}

/*
 * The test result in the shape of a class result, for the Excellence card: items on the class's
 * scale (halved in a first-cycle class, the value on 20 kept for thresholds).
 */
export function asClassResult(result, firstCycle = false, threshold = 10) {
  const scale = (v) => (v === null ? null : (firstCycle ? v / 2 : v));
  const rows = result.rows.map((r) => {
    const items = result.subjects.map((s, i) => {
      const average = scale(r.values[i]);
      const counted = subjectMode(s.subject) === 'Comptée';
      return { subject: s.subject, cl: null, co: null, nb: null, average, exempt: false, points: counted && average !== null ? average * weight(s.subject.coef) : null };
    });
    const counted = items.filter((i) => i.points !== null);
    return {
      student: r.student, items, allItems: items, rank: r.rank, tied: r.tied,
      totalCoef: counted.reduce((a, i) => a + weight(i.subject.coef), 0), totalPoints: counted.reduce((a, i) => a + i.points, 0),
      average: scale(r.average), average20: r.average,
    };
  });
  const st = result.stats;
  const subjects = {};
  result.subjects.forEach((s, i) => { subjects[s.subject.id] = { mean: scale(result.means[i]) }; });
  const ranked = rows.filter((r) => r.average !== null).sort((a, b) => a.rank - b.rank);
  return {
    cls: result.cls, period: 'M0', rows, ranked, shown: result.subjects.map((s) => s.subject), all: result.subjects.map((s) => s.subject),
    stats: { size: st.size, ranked: st.ranked, classAverage: scale(st.mean), highest: scale(st.highest), lowest: scale(st.lowest),
      admitted: ranked.filter((r) => r.average20 >= threshold).length, rate: null, bySex: {}, subjects },
  };
}
