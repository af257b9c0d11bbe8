// The mock national exam of the 9th year ("DEF blanc"): one free score sheet for the school, its
// twelve editable columns, each student's points, average, rank and decision, and the card.
// Practice only: nothing here enters an official average.
import { requireRight } from '../core/accounts/rights.js';
import { parseNumber } from '../core/values.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { levelNumber } from './levels.js';
import { passMark, averageText, shortText } from './averages.js';
import { rankRows, rankText } from './ranks.js';
import { appreciation } from './decisions.js';
import { studentName } from './report_cards_logic.js';
import { workAdvice, classComposed } from './work_advice_logic.js';

export const MOCK_RIGHT = 'notes.edit';
export const COLUMN_COUNT = 12;
export const MOCK_MAX = 20;

export const MOCK_TEXTS = {
  note: 'DEF blanc : notes sur 20 × coefficient. Les 12 colonnes sont modifiables (matière et coefficient en tête). '
    + 'Une colonne sans coefficient n\'est pas comptée. Rang dans la classe.',
  badMark: 'Note invalide (0 à 20).',
  badCoef: 'Coefficient invalide (nombre positif ou vide).',
  noStudent: 'Cette classe n\'a pas d\'élève.',
  noColumn: 'Aucune matière du DEF blanc n\'a de coefficient : donnez un coefficient à au moins une colonne.',
  noMark: 'Aucune note de DEF blanc pour cet élève.',
  cardTitle: 'BULLETIN DU DEF BLANC',
  heads: ['Σ coef.', 'Σ points', 'Moyenne /20', 'Rang', 'Décision', 'Manquantes'],
};

export const DEFAULT_COLUMNS = [
  ['Rédaction', 3], ['Dictée - Questions', 2], ['Mathématiques', 3], ['Physique-chimie', 3], ['Anglais', 2], ['Biologie', 2],
  ['Histoire-Géographie', 2], ['ECM', 1], ['EPS', 1], ['Dessin', 1], ['Lecture', 1], ['Récitation', 1],
].map(([lib, coef]) => ({ lib, coef }));

export const isMockClass = (cls) => !!cls && levelNumber(cls.niveau) === 9;

const has = (v) => typeof v === 'number' && Number.isFinite(v);
const fail = (error) => ({ ok: false, error });

// The sheet as the pages read it: the stored one, or the initial columns before the first use.
export function mockSheet(doc) {
  const stored = doc?.def && typeof doc.def === 'object' ? doc.def : null;
  const cols = Array.from({ length: COLUMN_COUNT }, (_, i) => {
    const c = Array.isArray(stored?.cols) ? stored.cols[i] : null;
    return c && typeof c === 'object' ? { lib: String(c.lib ?? ''), coef: Number(c.coef) > 0 ? Number(c.coef) : 0 } : { ...DEFAULT_COLUMNS[i] };
  });
  return { cols, notes: stored?.notes && typeof stored.notes === 'object' ? stored.notes : {} };
}

// Created on the first change, with the initial columns.
function storedSheet(doc) {
  if (!doc.def || typeof doc.def !== 'object') doc.def = {};
  const sheet = mockSheet(doc);
  doc.def.cols = sheet.cols;
  if (!doc.def.notes || typeof doc.def.notes !== 'object') doc.def.notes = {};
  return doc.def;
}

export const activeColumns = (sheet) => sheet.cols.map((c, i) => ({ ...c, i })).filter((c) => c.coef > 0);

// The two-decimal value ranks compare: 12.004 and 12.001 are both 12,00 and share their rank.
const rounded = (v) => Math.round(v * 100) / 100;

/*
 * The rows of a class: { student, marks (12), coef, points, average, missing, rank, tied,
 * decision } in class order, and the ranked ones best first. Columns without a coefficient count
 * for nothing, missing marks included; the average is over the columns that have a mark.
 */
export function mockResult(doc, cls) {
  const sheet = mockSheet(doc);
  const active = activeColumns(sheet);
  const threshold = passMark(doc?.school);
  const rows = (cls ? activeStudentsOfClass(doc, cls.id) : []).map((student) => {
    const list = Array.isArray(sheet.notes[student.id]) ? sheet.notes[student.id] : [];
    const marks = sheet.cols.map((_, i) => (has(list[i]) ? list[i] : null));
    let coef = 0;
    let points = 0;
    let missing = 0;
    for (const c of active) {
      if (marks[c.i] === null) { missing += 1; continue; }
      coef += c.coef;
      points += marks[c.i] * c.coef;
    }
    const average = coef > 0 ? points / coef : null;
    return { student, marks, coef, points, average, missing, rank: 0, tied: false, decision: '' };
  });
  const ranked = rankRows(rows, (r) => (r.average === null ? null : rounded(r.average)));
  for (const r of rows) if (r.average !== null) r.decision = rounded(r.average) >= threshold ? 'Admis(e)' : 'Non admis(e)';
  return { sheet, active, rows, ranked, threshold };
}

// The computed cells of the grid, as printed.
export const rowCells = (row) => [shortText(row.coef), shortText(row.points), averageText(row.average, '—'),
  row.average === null ? '—' : rankText(row.rank, row.tied), row.decision || '—', String(row.missing)];

export function setMockMark(doc, ctx, studentId, column, value) {
  if (!requireRight(doc, ctx.user, MOCK_RIGHT, ctx.hooks || {})) return fail('');
  if (!Number.isInteger(column) || column < 0 || column >= COLUMN_COUNT) return fail(MOCK_TEXTS.badMark);
  const text = String(value ?? '').trim();
  const n = text === '' ? null : (typeof value === 'number' ? value : parseNumber(text));
  if (n !== null && !(Number.isFinite(n) && n >= 0 && n <= MOCK_MAX)) return fail(MOCK_TEXTS.badMark);
  const sheet = storedSheet(doc);
  const marks = Array.from({ length: COLUMN_COUNT }, (_, i) => (has(sheet.notes[studentId]?.[i]) ? sheet.notes[studentId][i] : null));
  marks[column] = n;
  if (marks.every((m) => m === null)) delete sheet.notes[studentId];
  else sheet.notes[studentId] = marks;
  return { ok: true, journal: [] };
}

// A column's label and coefficient; an empty coefficient takes the column out of every total.
export function setMockColumn(doc, ctx, column, { lib, coef }) {
  if (!requireRight(doc, ctx.user, MOCK_RIGHT, ctx.hooks || {})) return fail('');
  if (!Number.isInteger(column) || column < 0 || column >= COLUMN_COUNT) return fail(MOCK_TEXTS.badCoef);
  const sheet = storedSheet(doc);
  const col = sheet.cols[column];
  if (lib !== undefined) col.lib = String(lib).trim();
  if (coef !== undefined) {
    const text = String(coef ?? '').trim();
    const n = text === '' ? 0 : (typeof coef === 'number' ? coef : parseNumber(text));
    if (!Number.isFinite(n) || n < 0) return fail(MOCK_TEXTS.badCoef);
    col.coef = n;
  }
  return { ok: true, journal: [{ action: 'DEF blanc : colonne', detail: `${column + 1} — ${col.lib || '(sans nom)'} — coef. ${shortText(col.coef)}` }] };
}

/*
 * The card record of one row: its table over the active columns, the summary lines and the
 * advice (with the option). Words only where a value is missing: never NaN or "undefined".
 */
export function mockCard(result, row, { advice = false } = {}) {
  const lines = result.active.map((c) => {
    const m = row.marks[c.i];
    return [c.lib || `Colonne ${c.i + 1}`, shortText(c.coef), m === null ? '—' : shortText(m), m === null ? '—' : shortText(m * c.coef),
      m === null ? '' : appreciation({ lib: c.lib }, m)];
  });
  const has20 = row.average !== null;
  const adviceText = advice && has20 ? workAdvice(result.active.map((c) => ({
    label: c.lib, value: row.marks[c.i], composed: classComposed(result.rows.map((r) => r.marks[c.i])),
  })), row.average) : '';
  return {
    name: studentName(row.student),
    empty: !result.active.length ? MOCK_TEXTS.noColumn : (has20 ? '' : MOCK_TEXTS.noMark),
    lines,
    total: ['TOTAL', shortText(row.coef), '', shortText(row.points), ''],
    average: averageText(row.average, '—'),
    rank: has20 ? `${rankText(row.rank, row.tied)} / ${result.ranked.length}` : '—',
    decision: row.decision || '—',
    appreciation: has20 ? appreciation(null, row.average) : '—',
    advice: adviceText,
  };
}
