// What the Excellence and Prestige cards add to the card record, without the DOM: subject groups,
// the national exam of the 9th and 12th years with its validation, the decision with the next
// class, the distribution of the class averages, the group words and the edited texts. Every
// average and rank comes from the class result; thresholds from decisions.js.
import { requireRight } from '../core/accounts/rights.js';
import { levelNumber, isFirstCycleClass } from './levels.js';
import { classesOf, passMark, periodCount, isAnnualPeriod, isMonthPeriod } from './averages.js';
import { thresholds } from './decisions.js';
import { studentName } from './report_cards_logic.js';

export const EXAM_RIGHT = 'notes.validate';
export const TEXT_RIGHT = 'notes.edit';

const has = (v) => typeof v === 'number' && Number.isFinite(v);
const plain = (text) => String(text ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
const fail = (error) => ({ ok: false, error });

// ---------------------------------------------------------------- subject groups

export const FIRST_GROUPS = ['Littératures', 'Mathématiques', "Leçons d'éveil", 'Autres matières'];
export const OTHER_GROUPS = ['Sciences', 'Lettres et langues', 'Autres matières'];

const any = (text, words) => words.some((w) => (w instanceof RegExp ? w.test(text) : text.includes(w)));
const FIRST_OTHER = [/\beps\b/, 'physique', 'sport', 'dessin', /\bart/, 'chant', 'musique', 'couture', 'manuel', 'informat', 'recit', 'conduite', 'travail'];
const FIRST_MATH = ['math', 'calcul', 'probl', 'geom', 'mesure', 'numer', 'arith'];
const FIRST_EVEIL = ['histoire', 'geograph', 'scien', 'svt', 'observ', 'eveil', 'civique', 'morale', 'ecm', 'educ', 'instruction', 'hygiene', 'environ'];
const FIRST_LIT = ['fran', 'redact', 'dict', 'ortho', 'gramm', 'conj', 'vocab', 'lectur', 'copie', 'ecritur', 'expression', 'question', 'texte',
  'poesie', 'anglais', 'langue', 'arabe', 'compre'];
const OTHER_OTHER = [/\beps\b/, 'sport', 'dessin', /\bart/, 'chant', 'musique', 'manuel', 'civique', 'morale', 'ecm', 'informat', 'conduite', 'couture', 'educ'];
const OTHER_SCI = ['math', 'physi', 'chim', 'svt', 'biolog', 'scien', 'technolog', 'geolog', 'electr', 'mecan', 'statist'];

export const groupNames = (cls) => (isFirstCycleClass(cls) ? FIRST_GROUPS : OTHER_GROUPS);

// The default group index of a label in the class's cycle.
export function defaultGroup(cls, label) {
  const t = plain(label);
  if (isFirstCycleClass(cls)) {
    if (any(t, FIRST_OTHER)) return 3;
    if (any(t, FIRST_MATH)) return 1;
    if (any(t, FIRST_EVEIL)) return 2;
    if (any(t, FIRST_LIT)) return 0;
    return 3;
  }
  if (any(t, OTHER_OTHER)) return 2;
  if (any(t, OTHER_SCI)) return 0;
  return 1;
}

const bulMod = (school) => (school?.bulMod && typeof school.bulMod === 'object' ? school.bulMod : {});

export function subjectGroup(school, cls, subject) {
  const n = Number(bulMod(school).groups?.[cls?.id]?.[subject?.id]);
  return Number.isInteger(n) && n >= 0 && n < groupNames(cls).length ? n : defaultGroup(cls, subject?.lib);
}

// ITEMS (a result row's items) grouped: [{ name, items }] for the non-empty groups, in group order.
export function groupItems(school, cls, items) {
  return groupNames(cls).map((name, g) => ({ name, items: items.filter((i) => subjectGroup(school, cls, i.subject) === g) }))
    .filter((g) => g.items.length);
}

// A group's mean: Σ average × coefficient ÷ Σ coefficient over its counted subjects with an average.
export function groupMean(items) {
  let points = 0;
  let coefs = 0;
  for (const i of items) {
    if (i.average === null || i.exempt || (i.subject?.mode && i.subject.mode !== 'Comptée')) continue;
    const k = Number(i.subject.coef) > 0 ? Number(i.subject.coef) : 1;
    points += i.average * k;
    coefs += k;
  }
  return coefs ? points / coefs : null;
}

const GROUP_WORDS = [[8, 'Très bien', 'Excellent travail.'], [7, 'Bien', 'Bon travail, continuez.'], [6, 'Assez bien', 'Travail assez satisfaisant.'],
  [5, 'Passable', 'Résultats passables, peut mieux faire.'], [4, 'Insuffisant', 'Des efforts sont nécessaires.'], [-Infinity, 'Médiocre', 'Un travail sérieux s\'impose.']];

// The word and default sentence of a group mean out of 10.
export function groupWord(mean10) {
  if (!has(mean10)) return { word: '', sentence: '' };
  const [, word, sentence] = GROUP_WORDS.find(([from]) => mean10 >= from);
  return { word, sentence };
}

export function setSubjectGroup(doc, ctx, cls, subjectId, group) {
  if (!requireRight(doc, ctx.user, 'settings.edit', ctx.hooks || {})) return fail('');
  const school = doc.school || (doc.school = {});
  const mod = school.bulMod && typeof school.bulMod === 'object' ? school.bulMod : (school.bulMod = {});
  if (!mod.groups || typeof mod.groups !== 'object') mod.groups = {};
  if (group === null) delete mod.groups[cls.id];
  else {
    if (!Number.isInteger(group) || group < 0 || group >= groupNames(cls).length) return fail('Groupe inconnu.');
    mod.groups[cls.id] = { ...(mod.groups[cls.id] || {}), [subjectId]: group };
  }
  return { ok: true, journal: [{ action: 'Groupes des matières', detail: group === null ? `${cls.lib} : groupes par défaut` : `${cls.lib} : ${groupNames(cls)[group]}` }] };
}

// ---------------------------------------------------------------- national exams

const SERIES_SHORT = { SE: 'SE', SEXP: 'SExp', SECO: 'SEco', SS: 'SS', AL: 'AL', LL: 'LL' };
export const SERIES_LONG = { SE: 'SCIENCES EXACTES', SEXP: 'SCIENCES EXPÉRIMENTALES', SECO: 'SCIENCES ÉCONOMIQUES', SS: 'SCIENCES SOCIALES',
  AL: 'ARTS ET LETTRES', LL: 'LANGUES ET LETTRES' };

// The exam a class sits, or null: { name, pass, fail }.
export function nationalExam(cls) {
  const level = levelNumber(cls?.niveau);
  if (level === 9) return { name: 'DEF', pass: 'A réussi au DEF', fail: 'Ajourné(e) au DEF' };
  if (level === 12) {
    const name = `BAC II${SERIES_SHORT[cls.serie] ? ` ${SERIES_SHORT[cls.serie]}` : ''}`;
    return { name, pass: `A réussi son ${name}`, fail: `Ajourné(e) au ${name}` };
  }
  return null;
}

export const examKey = (cls, school) => `${cls.id}|${school?.annee || ''}`;

export function examState(school, cls) {
  const key = examKey(cls, school);
  const aj = bulMod(school).exam?.[key]?.aj;
  const valid = bulMod(school).valid?.[key];
  return { failed: aj && typeof aj === 'object' ? aj : {}, valid: valid && typeof valid === 'object' && valid.d ? valid : null };
}

function examStore(doc, cls) {
  const school = doc.school || (doc.school = {});
  const mod = school.bulMod && typeof school.bulMod === 'object' ? school.bulMod : (school.bulMod = {});
  for (const k of ['exam', 'valid']) if (!mod[k] || typeof mod[k] !== 'object') mod[k] = {};
  return { mod, key: examKey(cls, school) };
}

export const EXAM_TEXTS = {
  locked: 'Résultats validés : déverrouillez-les d\'abord.',
  notExam: 'Cette classe ne passe pas d\'examen national.',
  refusePrint: (exam) => `Validez d'abord les résultats du ${exam} (bouton « Résultats ${exam} »).`,
  waiting: (exam) => `Résultat du ${exam} : en attente de validation`,
};

// Ticks or unticks a student who failed; refused once the results are validated.
export function setExamFailed(doc, ctx, cls, studentId, failed) {
  const exam = nationalExam(cls);
  if (!exam) return fail(EXAM_TEXTS.notExam);
  if (!requireRight(doc, ctx.user, EXAM_RIGHT, ctx.hooks || {})) return fail('');
  if (examState(doc.school, cls).valid) return fail(EXAM_TEXTS.locked);
  const { mod, key } = examStore(doc, cls);
  const aj = { ...(mod.exam[key]?.aj || {}) };
  if (failed) aj[studentId] = 1;
  else delete aj[studentId];
  mod.exam[key] = { aj };
  return { ok: true, journal: [] };
}

export function validateExam(doc, ctx, cls, students, nowIso) {
  const exam = nationalExam(cls);
  if (!exam) return fail(EXAM_TEXTS.notExam);
  if (!requireRight(doc, ctx.user, EXAM_RIGHT, ctx.hooks || {})) return fail('');
  const { failed } = examState(doc.school, cls);
  const { mod, key } = examStore(doc, cls);
  mod.valid[key] = { d: nowIso, u: ctx.user?.login || '' };
  const n = students.filter((s) => failed[s.id]).length;
  return { ok: true, notice: `Résultats ${exam.name} validés.`, journal: [{ action: `Résultats ${exam.name} validés`, detail: `${cls.lib} : ${n} ajourné(s) sur ${students.length}` }] };
}

export function unlockExam(doc, ctx, cls) {
  const exam = nationalExam(cls);
  if (!exam) return fail(EXAM_TEXTS.notExam);
  if (!requireRight(doc, ctx.user, EXAM_RIGHT, ctx.hooks || {})) return fail('');
  const { mod, key } = examStore(doc, cls);
  delete mod.valid[key];
  return { ok: true, notice: `Résultats ${exam.name} déverrouillés.`, journal: [{ action: `Résultats ${exam.name} déverrouillés`, detail: cls.lib }] };
}

const lastPeriodOrYear = (school, period) => isAnnualPeriod(period) || (!isMonthPeriod(period) && Number(period) === periodCount(school));

// Null when the cards may print, else the French refusal.
export function printRefusal(school, cls, period) {
  const exam = nationalExam(cls);
  if (!exam || !lastPeriodOrYear(school, period)) return null;
  return examState(school, cls).valid ? null : EXAM_TEXTS.refusePrint(exam.name);
}

// ---------------------------------------------------------------- decision

// "8e A" → "8e"; without a class of the next level, "{n}e année" up to the 11th, then "classe supérieure".
export function nextClassLabel(doc, cls) {
  const level = levelNumber(cls?.niveau);
  const next = classesOf(doc).filter((c) => levelNumber(c.niveau) === level + 1);
  const chosen = next.find((c) => cls.serie && c.serie === cls.serie) || next[0];
  if (chosen) return String(chosen.lib ?? '').replace(/\s+[A-Za-z0-9]{1,2}$/, '');
  if (level + 1 <= 11) return level + 1 === 1 ? '1ère année' : `${level + 1}e année`;
  return 'classe supérieure';
}

/*
 * The decision of the last period's and the yearly cards: { text, good } or null for another
 * period. ANNUAL_ROW: the student's annual row.
 */
export function excellenceDecision(doc, cls, period, student, annualRow) {
  const school = doc?.school || {};
  if (!lastPeriodOrYear(school, period)) return null;
  const exam = nationalExam(cls);
  if (exam) {
    const state = examState(school, cls);
    if (!state.valid) return { text: EXAM_TEXTS.waiting(exam.name), good: null };
    return state.failed[student.id] ? { text: exam.fail, good: false } : { text: exam.pass, good: true };
  }
  if (!has(annualRow?.average20)) return { text: '—', good: null };
  return annualRow.average20 >= passMark(school)
    ? { text: `Admis(e) en ${nextClassLabel(doc, cls)}`, good: true }
    : { text: 'Redouble / à revoir', good: false };
}

// ---------------------------------------------------------------- distribution and distinctions

/*
 * Ten bins of width SCALE ÷ 10 over the ranked averages (on the card's scale): a value on an edge
 * goes to the upper bin, SCALE itself to the last. Answers { counts, own (the bin of OWN or -1) }.
 */
export function distribution(values, scale, own = null) {
  const width = scale / 10;
  const binOf = (v) => Math.max(0, Math.min(9, Math.floor((v + 1e-9) / width)));
  const counts = Array(10).fill(0);
  for (const v of values) if (has(v)) counts[binOf(v)] += 1;
  return { counts, own: has(own) ? binOf(own) : -1, width };
}

// "3 élèves ont entre 12 et 14 sur 20, dont l'élève (12,50)."
export function distributionText(d, scale, firstCycle, ownText, classAverage = '') {
  if (d.own < 0) return '';
  const n = d.counts[d.own];
  const low = String(Math.round(d.own * d.width * 100) / 100).replace('.', ',');
  const high = String(Math.round((d.own + 1) * d.width * 100) / 100).replace('.', ',');
  const who = firstCycle ? 'votre enfant' : "l'élève";
  return `${n} élève${n > 1 ? 's ont' : ' a'} entre ${low} et ${high} sur ${scale}, dont ${who} (${ownText}).${classAverage ? ` Moyenne de la classe : ${classAverage}.` : ''}`;
}

// The ticked distinctions by the average on 20, with the school's own thresholds.
export function distinctionChecks(school, avg20) {
  const t = thresholds(school);
  const a = has(avg20) ? avg20 : null;
  const on = (test) => a !== null && test(a);
  return [
    ["Tableau d'honneur", on((x) => x >= t.honneur)],
    ['Félicitations', on((x) => x >= t.felic)],
    ['Encouragements', on((x) => x >= t.enc && x < t.felic)],
    ['Peut mieux faire', on((x) => x >= t.avert && x < t.enc)],
    ['Doit persévérer', on((x) => x >= t.pers && x < t.avert)],
    ['Avertissement', on((x) => x < t.pers)],
  ];
}

// ---------------------------------------------------------------- edited texts

export const textKeys = {
  group: (n, studentId, period) => `ga${n}|${studentId}|${period}`,
  observation: (studentId, period) => `obs|${studentId}|${period}`,
  reminders: (classId, period) => `rap|${classId}|${period}`,
};

export const editedText = (school, key, fallback) => {
  const v = bulMod(school).txt?.[key];
  return typeof v === 'string' ? v : fallback;
};

// Stores a text that differs from its default and removes one that came back to it.
export function setEditedText(doc, ctx, key, text, fallback) {
  if (!requireRight(doc, ctx.user, TEXT_RIGHT, ctx.hooks || {})) return fail('');
  const school = doc.school || (doc.school = {});
  const mod = school.bulMod && typeof school.bulMod === 'object' ? school.bulMod : (school.bulMod = {});
  if (!mod.txt || typeof mod.txt !== 'object') mod.txt = {};
  const value = String(text ?? '').trim();
  if (value === String(fallback ?? '').trim()) delete mod.txt[key];
  else mod.txt[key] = value;
  return { ok: true, journal: [{ action: 'Texte du bulletin', detail: key }] };
}

export const examRows = (students, failed) => students.map((s) => ({ id: s.id, name: studentName(s), failed: !!failed[s.id] }));
