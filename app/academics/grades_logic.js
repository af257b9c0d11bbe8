// The grade book over the school document: period codes, grade keys, writing a mark, the typing
// guard's checks, the first-cycle trimester marks drawn from validated tests (with the lazy upgrade
// of old grade records), the class results shown beside the grid, copying and clearing marks, and
// the photo quality check. No DOM, no clock: the pages pass what they need.
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { notify, logOperation } } and answer
// { ok: true, journal, notice } or { ok: false, error } (error "" when the rights check has spoken).
import { subjectAverage, generalAverage, exemptFrom } from './averages.js';
import { rankRows, rankText } from './ranks.js';
import { compareFr, foldText, parseNumber } from '../core/values.js';
import { requireGradeRight, mayEditSubject, classSubjects, subjectTeacher } from '../core/accounts/rights.js';
import { compositionScale, CLASS_MARK_SCALE } from '../core/settings/formula.js';
import { putKey } from '../core/store/added_keys.js';
import { isFirstCycleClass } from './levels.js';
import { subjectScale, activeStudentsOfClass } from './classes_logic.js';
import { queueMarkChange } from './parent_messages_queue.js';

export const MONTHS = ['Octobre', 'Novembre', 'Décembre', 'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin'];
export const MONTH_CODES = MONTHS.map((_, i) => `M${i}`);
export const MONTH_WORDS = ['Devoir du mois', 'Composition du mois', 'Évaluation du mois'];
export const FIELDS = ['cl', 'co', 'nb'];
const EPSILON = 1e-9;

export const GRADE_TEXTS = {
  onlyDigits: 'Seuls les chiffres et la virgule sont acceptés.',
  decimals: 'Format de note invalide (2 décimales maximum).',
  invalid: 'Note invalide.',
  range: (max) => `Note refusée : elle doit être comprise entre 0 et ${numberText(max)}.`,
  exempt: 'Élève non concerné par cette matière.',
  same: 'La source et la destination sont identiques.',
  noMonth: 'Cochez au moins un mois.',
  noPreview: "Faites d'abord l'aperçu.",
  copied: (n, r) => `${n} note(s) copiée(s), ${r} remplacée(s).`,
  nothingCopied: 'Aucune note copiée.',
  nothingToClear: 'Aucune note à vider.',
  cleared: 'Notes vidées',
  noClass: "Créez d'abord une classe.",
  noSubjects: "Cette classe n'a pas de matières : ajoutez-les dans « Matières et coefficients ».",
};

// 12.5 → "12,5", 14 → "14": the shortest form, with the decimal comma.
export function numberText(n) {
  if (n === null || n === undefined || !Number.isFinite(Number(n))) return '';
  return String(Math.round(Number(n) * 1000) / 1000).replace('.', ',');
}

const round = (n, decimals) => Math.round(n * 10 ** decimals) / 10 ** decimals;
const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);

// ---------------------------------------------------------------- periods and keys

export const trimesterCount = (school) => (Number(school?.trimestres) === 2 ? 2 : 3);

export function periodLabel(school, period) {
  const p = String(period);
  if (p === 'A') return 'ANNUEL';
  if (/^M[0-8]$/.test(p)) {
    const word = MONTH_WORDS.includes(school?.libMois) ? school.libMois : MONTH_WORDS[0];
    return `${word} — ${MONTHS[Number(p.slice(1))]}`;
  }
  const n = Number(p);
  if (trimesterCount(school) === 2) return n === 1 ? '1er semestre' : '2e semestre';
  return n === 1 ? '1er trimestre' : `${n}e trimestre`;
}

export const isMonth = (period) => /^M[0-8]$/.test(String(period));

// The choices of "Période :": the trimesters, then optionally "Annuel" and the nine months.
export function periodChoices(school, { annual = false, months = false } = {}) {
  const choices = [];
  for (let n = 1; n <= trimesterCount(school); n += 1) choices.push([String(n), periodLabel(school, n)]);
  if (annual) choices.push(['A', 'Annuel']);
  if (months) for (const code of MONTH_CODES) choices.push([code, periodLabel(school, code)]);
  return choices;
}

// The current school month minus one, kept within October (M0) and June (M8). SCHOOL_MONTH: 0 for
// September … 11 for August.
export function defaultMonth(schoolMonth) {
  const i = Number(schoolMonth) - 2;
  return `M${Math.min(8, Math.max(0, i))}`;
}

// Calendar date (yyyy-mm-dd) → school month index, September = 0.
export const schoolMonthOf = (isoDate) => (Number(String(isoDate).slice(5, 7)) + 3) % 12;

export const gradeKey = (period, studentId, subjectId) => `${period}|${studentId}|${subjectId}`;

export function gradeEntry(doc, period, studentId, subjectId) {
  const entry = doc?.grades?.[gradeKey(period, studentId, subjectId)];
  return entry && typeof entry === 'object' ? entry : {};
}

export const isExempt = exemptFrom;

// The maximum of each input of a period grid: { cl, co }.
export function entryScales(school, cls, subject, period) {
  if (isMonth(period)) return { cl: isFirstCycleClass(cls) ? subjectScale(subject) : CLASS_MARK_SCALE, co: compositionScale(school) };
  return { cl: CLASS_MARK_SCALE, co: isFirstCycleClass(cls) ? subjectScale(subject) : compositionScale(school) };
}

// ---------------------------------------------------------------- typing guard

const ALLOWED_CHAR = /^[0-9.,]$/;
const TYPING_FORM = /^(?:\d+(?:[.,]\d{0,2})?|[.,]\d{1,2})?$/;

// A typed character the inputs refuse before it lands.
export const refusedChar = (ch) => typeof ch === 'string' && ch.length === 1 && !ALLOWED_CHAR.test(ch);

/*
 * TEXT as typed or committed: { ok: true, value } (null for empty) or { ok: false, error }.
 * RANGE_TEXT(max) words the out-of-range refusal (the grid's by default).
 */
export function checkMarkText(text, max, rangeText = GRADE_TEXTS.range) {
  const t = String(text ?? '').trim();
  if (t === '') return { ok: true, value: null };
  if (/[^0-9.,]/.test(t)) return { ok: false, error: GRADE_TEXTS.onlyDigits };
  if (!TYPING_FORM.test(t)) {
    return { ok: false, error: /^\d*[.,]\d{3,}$/.test(t) ? GRADE_TEXTS.decimals : GRADE_TEXTS.invalid };
  }
  const value = Number(t.replace(',', '.').replace(/^\./, '0.').replace(/\.$/, ''));
  if (!Number.isFinite(value)) return { ok: false, error: GRADE_TEXTS.invalid };
  if (value < 0 || value > max + EPSILON) return { ok: false, error: rangeText(max) };
  return { ok: true, value };
}

// ---------------------------------------------------------------- writing

// Sets or removes one field; an entry left empty goes. Answers whether anything changed.
export function putField(doc, key, field, value) {
  if (!doc.grades || typeof doc.grades !== 'object') doc.grades = {};
  const entry = doc.grades[key] && typeof doc.grades[key] === 'object' ? doc.grades[key] : {};
  const had = entry[field];
  if (value === null || value === undefined || !Number.isFinite(value)) {
    if (had === undefined) return false;
    delete entry[field];
  } else {
    if (had === value) return false;
    entry[field] = value;
  }
  // putKey: the save finds new keys of these large objects by their announcement alone.
  if (FIELDS.some((f) => entry[f] !== undefined)) putKey(doc.grades, key, entry);
  else delete doc.grades[key];
  return true;
}

/*
 * Writes one mark of the period grids. VALUE: a number, or null/unreadable to remove the field.
 * The right and the teacher's subject are checked here, whatever the page showed. In a first-cycle
 * month the points carry their scale in `nb`.
 */
export function writeMark(doc, ctx, { period, studentId, subjectId, field, value }) {
  const subject = list(doc, 'subjects').find((s) => s.id === subjectId) || null;
  if (!requireGradeRight(doc, ctx.user, ctx.hooks || {}, subject)) return { ok: false, error: '' };
  if (!subject) return { ok: false, error: 'Matière introuvable.' };
  const student = list(doc, 'students').find((s) => s.id === studentId);
  if (!student) return { ok: false, error: 'Élève introuvable.' };
  if (isExempt(student, subject)) return { ok: false, error: GRADE_TEXTS.exempt };
  const cls = list(doc, 'classes').find((c) => c.id === subject.classId) || null;
  const n = typeof value === 'number' ? value : parseNumber(value);
  const key = gradeKey(period, studentId, subjectId);
  if (Number.isFinite(n)) {
    const max = entryScales(doc.school, cls, subject, period)[field];
    if (n < 0 || n > max + EPSILON) return { ok: false, error: GRADE_TEXTS.range(max) };
  }
  const scale = entryScales(doc.school, cls, subject, period)[field];
  const before = doc.grades?.[key]?.[field];
  const changed = putField(doc, key, field, Number.isFinite(n) ? n : null);
  if (changed) {
    queueMarkChange(doc, ctx, {
      period, studentId, subjectId, label: subject.lib ?? subject.nom ?? '', field, before, after: Number.isFinite(n) ? n : null, scale,
    });
  }
  if (field === 'cl' && isMonth(period) && isFirstCycleClass(cls)) {
    putField(doc, key, 'nb', Number.isFinite(n) ? subjectScale(subject) : null);
  }
  return { ok: true, changed, journal: [] };
}

// The mark an input shows: a first-cycle month mark stored without `nb` was typed on 20.
export function shownMark(entry, field, cls, subject, period) {
  const v = entry?.[field];
  if (typeof v !== 'number') return null;
  if (field === 'cl' && isMonth(period) && isFirstCycleClass(cls) && !(Number(entry.nb) > 0)) {
    return round((v * subjectScale(subject)) / CLASS_MARK_SCALE, 2);
  }
  return v;
}

// ---------------------------------------------------------------- averages of the grid

// The grid shows the averages the report cards print: one computation for both.
export const subjectAverageOf = subjectAverage;
export { rankText };

/*
 * Subject averages, general averages and ranks of a class for a trimester or month:
 * { rows: [{ student, subjects: {id: average|null}, average, rank, tied }] } in class order.
 */
export function classResults(doc, cls, period, students = activeStudentsOfClass(doc, cls.id),
  subjects = classSubjects(doc, cls.id)) {
  const grades = doc.grades || {};
  const rows = students.map((student) => {
    const averages = {};
    const items = subjects.map((subject) => {
      const avg = isExempt(student, subject) ? null
        : subjectAverage(doc.school, cls, subject, grades[gradeKey(period, student.id, subject.id)], period);
      averages[subject.id] = Number.isFinite(avg) ? avg : null;
      return { subject, average: averages[subject.id] };
    });
    return { student, subjects: averages, average: generalAverage(items).average, rank: 0, tied: false };
  });
  rankRows(rows);
  return { rows };
}

// The formula part of the grid's hint.
export function formulaHint(school, customText = '') {
  if (school?.formule === 'v55') return '(classe + compo) / 3';
  if (school?.formule === 'moy3') return '(classe + 2×compo)/3';
  if (school?.formule === 'perso') return customText;
  return '(classe + compo)/2';
}

export function gridHint(school, customText = '') {
  return `Saisissez la note de classe (sur 20) et la composition (sur ${numberText(compositionScale(school))}). ` +
    `Entrée ou ↓ passe à l'élève suivant. La moyenne = ${formulaHint(school, customText)}. ` +
    'Les notes hors limites ou mal saisies sont refusées avec un signal sonore. Les notes sont enregistrées automatiquement.';
}

// ---------------------------------------------------------------- first-cycle marks from tests

const yearMatches = (ev, year) => !ev.annee || ev.annee === year;
const isValidatedTest = (ev) => ev.valid === 'Validée' && ev.type === 'DEV';

function markOf(doc, evalId, studentId) {
  const v = doc.evalNotes?.[`${evalId}|${studentId}`];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

// Hand-typed first-cycle trimester marks become one validated test per class, subject and period.
function conversionSteps(doc, year, newId, now) {
  const steps = [];
  const firstCycle = new Map(list(doc, 'classes').filter(isFirstCycleClass).map((c) => [c.id, c]));
  const subjects = new Map(list(doc, 'subjects').filter((s) => firstCycle.has(s.classId)).map((s) => [s.id, s]));
  const groups = new Map();
  for (const [key, entry] of Object.entries(doc.grades || {})) {
    const [period, studentId, subjectId] = key.split('|');
    if (!['1', '2', '3'].includes(period) || !subjects.has(subjectId)) continue;
    if (!entry || typeof entry.co !== 'number' || doc.g1c?.[key]) continue;
    const group = `${subjectId}|${period}`;
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push({ studentId, co: entry.co });
  }
  const evals = list(doc, 'evals');
  for (const [group, marks] of groups) {
    const [subjectId, period] = group.split('|');
    const subject = subjects.get(subjectId);
    const coef = Number(subject.coef) > 0 ? Number(subject.coef) : 1;
    const highest = evals.filter((e) => e.classId === subject.classId && e.subjectId === subjectId && e.type === 'DEV' &&
      Number(e.periode) === Number(period) && e.annee === year).reduce((m, e) => Math.max(m, Number(e.no) || 0), 0);
    const teacher = subjectTeacher(doc, subject);
    const ev = {
      id: newId(), annee: year, classId: subject.classId, subjectId, staffId: teacher ? teacher.id : '', type: 'DEV',
      no: highest + 1, lib: 'Composition', date: '', coef: 1, max: 10, periode: Number(period),
      comment: 'Ancienne composition reprise automatiquement (V223)', valid: 'Validée', publi: 'Non publiée',
      created: now, by: 'V223',
    };
    steps.push({ kind: 'eval', ev, marks: marks.map((m) => [m.studentId, Math.min(10, round(m.co / coef, 3))]) });
  }
  return steps;
}

// The changes that bring stored records to the current form: text marks read as numbers,
// unreadable ones and empty entries removed.
function formSteps(doc) {
  const steps = [];
  for (const [key, entry] of Object.entries(doc.grades || {})) {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) { steps.push({ kind: 'drop', key }); continue; }
    for (const f of FIELDS) {
      if (entry[f] === undefined || typeof entry[f] === 'number' && Number.isFinite(entry[f])) continue;
      const n = parseNumber(entry[f]);
      steps.push({ kind: 'field', key, field: f, value: Number.isFinite(n) ? n : null });
    }
    if (!FIELDS.some((f) => entry[f] !== undefined)) steps.push({ kind: 'drop', key });
  }
  return steps;
}

function firstCycleSteps(doc, year, pendingEvals) {
  const steps = [];
  const evals = [...list(doc, 'evals'), ...pendingEvals.map((p) => p.ev)];
  const pendingMarks = new Map();
  for (const p of pendingEvals) for (const [sid, v] of p.marks) pendingMarks.set(`${p.ev.id}|${sid}`, v);
  const mark = (evId, sid) => (pendingMarks.has(`${evId}|${sid}`) ? pendingMarks.get(`${evId}|${sid}`) : markOf(doc, evId, sid));
  for (const cls of list(doc, 'classes').filter(isFirstCycleClass)) {
    const students = activeStudentsOfClass(doc, cls.id);
    for (const subject of classSubjects(doc, cls.id)) {
      const coef = Number(subject.coef) > 0 ? Number(subject.coef) : 1;
      for (const period of [1, 2, 3]) {
        const tests = evals.filter((e) => e.classId === cls.id && e.subjectId === subject.id && Number(e.periode) === period &&
          isValidatedTest(e) && yearMatches(e, year));
        for (const student of students) {
          const key = gradeKey(period, student.id, subject.id);
          const entry = doc.grades?.[key];
          let sum = 0;
          let maxSum = 0;
          for (const t of tests) {
            const v = mark(t.id, student.id);
            if (v !== null && Number(t.max) > 0) { sum += v; maxSum += Number(t.max); }
          }
          if (entry && entry.cl !== undefined) steps.push({ kind: 'setAside', key, value: entry.cl });
          if (maxSum > 0) {
            const co = round((sum / maxSum) * 10 * coef, 3);
            if (!entry || entry.co !== co) steps.push({ kind: 'field', key, field: 'co', value: co });
            if (!doc.g1c?.[key]) steps.push({ kind: 'flag', key, on: true });
          } else if (doc.g1c?.[key]) {
            if (entry && entry.co !== undefined) steps.push({ kind: 'field', key, field: 'co', value: null });
            steps.push({ kind: 'flag', key, on: false });
          }
        }
      }
    }
  }
  return steps;
}

function applyStep(doc, step) {
  if (step.kind === 'drop') delete doc.grades[step.key];
  else if (step.kind === 'field') putField(doc, step.key, step.field, step.value);
  else if (step.kind === 'setAside') {
    if (!doc.clOld223 || typeof doc.clOld223 !== 'object') doc.clOld223 = {};
    doc.clOld223[step.key] = step.value;
    putField(doc, step.key, 'cl', null);
  } else if (step.kind === 'flag') {
    if (!doc.g1c || typeof doc.g1c !== 'object') doc.g1c = {};
    if (step.on) putKey(doc.g1c, step.key, 1);
    else delete doc.g1c[step.key];
  } else if (step.kind === 'eval') {
    if (!Array.isArray(doc.evals)) doc.evals = [];
    doc.evals.push(step.ev);
    if (!doc.evalNotes || typeof doc.evalNotes !== 'object') doc.evalNotes = {};
    for (const [sid, v] of step.marks) putKey(doc.evalNotes, `${step.ev.id}|${sid}`, v);
  } else if (step.kind === 'migrated') doc.mig223 = 1;
}

/*
 * Brings the grade records to their current form and recomputes the first-cycle trimester marks.
 * Every change is worked out first and applied only when all of it could be: a failure leaves the
 * marks as they were. Answers whether the document changed (the caller then saves it, once).
 * ctx: { year, newId(), now (ISO text) }.
 */
export function upgradeGrades(doc, ctx) {
  if (!doc || typeof doc !== 'object') return false;
  let steps;
  try {
    if (!doc.grades || typeof doc.grades !== 'object' || Array.isArray(doc.grades)) return false;
    steps = formSteps(doc);
    const conversions = doc.mig223 ? [] : conversionSteps(doc, ctx.year, ctx.newId, ctx.now);
    if (!doc.mig223) steps.push(...conversions, { kind: 'migrated' });
    // The form steps do not change the marks the computation reads, apart from text marks,
    // which the computation then meets on the next reading.
    steps.push(...firstCycleSteps(doc, ctx.year, conversions));
  } catch {
    return false;
  }
  for (const step of steps) applyStep(doc, step);
  return steps.length > 0;
}

// ---------------------------------------------------------------- copy

export const copyKindLabel = (school, period, kind) => (isMonth(period) ? 'Devoir /20'
  : kind === 'co' ? `Composition /${numberText(compositionScale(school))}` : 'Note de classe /20');

const monthValue = (entry) => {
  if (!entry || typeof entry.cl !== 'number') return null;
  return Number(entry.nb) > 0 ? (entry.cl * 20) / Number(entry.nb) : entry.cl;
};

/*
 * P: { source: { period, kind } | { months: [codes] }, dest: { period, kind }, subjectId ('' = all) }.
 * Answers { ok, error } or { ok, items: [{ key, field, value, old, student, subject, conflict }],
 * counts: { fresh, conflicts, same, noSource, exempt, outside } }.
 */
export function copyPreview(doc, user, cls, p) {
  const src = p.source;
  const dest = p.dest;
  const destField = isMonth(dest.period) ? 'cl' : dest.kind;
  if (!src.months && String(src.period) === String(dest.period) && (isMonth(src.period) || src.kind === dest.kind)) {
    return { ok: false, error: GRADE_TEXTS.same };
  }
  if (src.months && !src.months.length) return { ok: false, error: GRADE_TEXTS.noMonth };
  const max = destField === 'co' ? compositionScale(doc.school) : CLASS_MARK_SCALE;
  const subjects = classSubjects(doc, cls.id).filter((s) => mayEditSubject(doc, user, s) && (!p.subjectId || s.id === p.subjectId));
  const counts = { fresh: 0, conflicts: 0, same: 0, noSource: 0, exempt: 0, outside: 0 };
  const items = [];
  for (const subject of subjects) {
    for (const student of activeStudentsOfClass(doc, cls.id)) {
      if (isExempt(student, subject)) { counts.exempt += 1; continue; }
      let value;
      if (src.months) {
        const values = src.months.map((m) => monthValue(doc.grades?.[gradeKey(m, student.id, subject.id)])).filter((v) => v !== null);
        value = values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
      } else {
        const entry = doc.grades?.[gradeKey(src.period, student.id, subject.id)];
        value = isMonth(src.period) ? monthValue(entry) : typeof entry?.[src.kind] === 'number' ? entry[src.kind] : null;
      }
      if (value === null) { counts.noSource += 1; continue; }
      value = round(value, 2);
      if (value < 0 || value > max + EPSILON) { counts.outside += 1; continue; }
      const key = gradeKey(dest.period, student.id, subject.id);
      const old = doc.grades?.[key]?.[destField];
      if (typeof old !== 'number') counts.fresh += 1;
      else if (Math.abs(old - value) < EPSILON) { counts.same += 1; continue; } else counts.conflicts += 1;
      items.push({ key, field: destField, value, old: typeof old === 'number' ? old : null, student, subject,
        conflict: typeof old === 'number' });
    }
  }
  return { ok: true, items, counts };
}

export const copySummary = (c) => `Vous allez copier ${c.fresh} note(s) nouvelle(s) ; ${c.conflicts} conflit(s) ` +
  `(note déjà saisie et différente) ; ${c.same} identique(s) ignorée(s).`;
export const copyIgnored = (c) => `Ignorées : ${c.noSource} sans note source, ${c.exempt} élève(s) non concerné(s), ` +
  `${c.outside} hors barème.`;

// REPLACE: the keys of the conflicts ticked "Remplacer ?".
export function applyCopy(doc, ctx, preview, replace, label) {
  if (!preview) return { ok: false, error: GRADE_TEXTS.noPreview };
  if (!requireGradeRight(doc, ctx.user, ctx.hooks || {})) return { ok: false, error: '' };
  let copied = 0;
  let replaced = 0;
  for (const item of preview.items) {
    if (!mayEditSubject(doc, ctx.user, item.subject)) continue;
    if (item.conflict && !replace.has(item.key)) continue;
    putField(doc, item.key, item.field, item.value);
    copied += 1;
    if (item.conflict) replaced += 1;
  }
  if (!copied) return { ok: true, copied, notice: GRADE_TEXTS.nothingCopied, journal: [] };
  return {
    ok: true, copied, notice: GRADE_TEXTS.copied(copied, replaced),
    journal: [{ action: 'Copie de notes', detail: `${label} : ${copied} note(s), dont ${replaced} remplacée(s)`, extra: { o: 'notes' } }],
  };
}

// ---------------------------------------------------------------- clearing

const CLEAR_FIELDS = { both: ['cl', 'co'], cl: ['cl'], co: ['co'] };

// What "Vider" would remove: [{ key, field, value }] and the number of students concerned.
export function clearPlan(doc, user, cls, period, subjectId, what) {
  const fields = CLEAR_FIELDS[what] || CLEAR_FIELDS.both;
  const subjects = classSubjects(doc, cls.id).filter((s) => mayEditSubject(doc, user, s) && (!subjectId || s.id === subjectId));
  const removed = [];
  const students = new Set();
  for (const student of activeStudentsOfClass(doc, cls.id)) {
    for (const subject of subjects) {
      const key = gradeKey(period, student.id, subject.id);
      for (const field of fields) {
        const value = doc.grades?.[key]?.[field];
        if (value === undefined) continue;
        removed.push({ key, field, value });
        students.add(student.id);
      }
    }
  }
  return { removed, students: students.size };
}

export const clearCountText = (plan) => `${plan.removed.length} note(s) seront supprimées pour la période choisie ` +
  `(${plan.students} élève(s)).`;

export function clearMarks(doc, ctx, plan, label) {
  if (!requireGradeRight(doc, ctx.user, ctx.hooks || {})) return { ok: false, error: '' };
  if (!plan.removed.length) return { ok: false, error: GRADE_TEXTS.nothingToClear, kind: 'info' };
  for (const r of plan.removed) putField(doc, r.key, r.field, null);
  return {
    ok: true, removed: plan.removed, notice: '',
    journal: [{ action: 'Notes vidées', detail: `${label} : ${plan.removed.length} note(s)`, extra: { o: 'notes' } }],
  };
}

export function restoreMarks(doc, ctx, removed, label) {
  if (!requireGradeRight(doc, ctx.user, ctx.hooks || {})) return { ok: false, error: '' };
  if (!doc.grades || typeof doc.grades !== 'object') doc.grades = {};
  for (const r of removed) putKey(doc.grades, r.key, { ...(doc.grades[r.key] || {}), [r.field]: r.value });
  return {
    ok: true, notice: 'Notes rétablies',
    journal: [{ action: 'Notes rétablies', detail: `${label} : ${removed.length} note(s)`, extra: { o: 'notes' } }],
  };
}

// ---------------------------------------------------------------- photo check

export const PHOTO_SIDE = 700;

// The size the photo is analysed at: longer side at most 700 pixels, at least 8 each way.
export function analysisSize(width, height) {
  const scale = Math.min(1, PHOTO_SIDE / Math.max(width, height));
  return { width: Math.max(8, Math.round(width * scale)), height: Math.max(8, Math.round(height * scale)) };
}

/*
 * RGBA pixels of the scaled drawing (W × H) and the size of the loaded image → the warnings, in
 * the order the dialog lists them.
 */
export function photoWarnings(pixels, w, h, loadedWidth, loadedHeight) {
  const lum = new Float64Array(w * h);
  let sum = 0;
  for (let i = 0; i < w * h; i += 1) {
    const v = 0.299 * pixels[i * 4] + 0.587 * pixels[i * 4 + 1] + 0.114 * pixels[i * 4 + 2];
    lum[i] = v;
    sum += v;
  }
  const mean = sum / (w * h);
  let sharp = 0;
  let count = 0;
  for (let y = 1; y < h - 1; y += 1) {
    for (let x = 1; x < w - 1; x += 1) {
      const i = y * w + x;
      const lap = 4 * lum[i] - lum[i - 1] - lum[i + 1] - lum[i - w] - lum[i + w];
      sharp += lap * lap;
      count += 1;
    }
  }
  const sharpness = count ? sharp / count : 0;
  const warnings = [];
  if (Math.min(loadedWidth, loadedHeight) < 900) {
    warnings.push(`image petite (${loadedWidth} × ${loadedHeight}) : rapprochez-vous de la feuille`);
  }
  if (mean < 70) warnings.push('éclairage insuffisant');
  else if (mean > 235) warnings.push('image surexposée');
  if (sharpness < 40) warnings.push('photo floue');
  return warnings;
}

export function photoVerdict(warnings, w, h) {
  return warnings.length
    ? `Contrôle de la photo : ${warnings.join(', ')}. Vous pouvez continuer ou reprendre une meilleure photo.`
    : `Contrôle de la photo : qualité correcte (${w} × ${h}).`;
}

// ---------------------------------------------------------------- misc

// Students in the order of the grid, names as shown.
export const studentName = (s) => `${String(s.prenoms ?? '').trim()} ${String(s.nom ?? '').trim().toUpperCase()}`.trim();

export const nameKey = (text) => foldText(String(text ?? '')).split(/[^a-z0-9]+/).filter(Boolean).sort().join(' ');

export const byLabel = (a, b) => compareFr(a.lib, b.lib);

// Heading text on a coloured background: black above a brightness of 0.62, else white.
export function headingTextColour(hex) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(hex ?? '').trim());
  if (!m) return '';
  const n = parseInt(m[1], 16);
  const brightness = (0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255)) / 255;
  return brightness > 0.62 ? '#000000' : '#ffffff';
}

// Rows cut into pages of SIZE.
export function pagesOf(rows, size) {
  const pages = [];
  for (let i = 0; i < rows.length; i += size) pages.push(rows.slice(i, i + size));
  return pages.length ? pages : [[]];
}
