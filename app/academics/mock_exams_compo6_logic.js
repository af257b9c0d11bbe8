// The trimester composition of the 6th year: a few composed subjects per trimester, each with its
// own maximum, and the statement of each student (total, average on 20, rank, mention).
import { requireRight } from '../core/accounts/rights.js';
import { parseNumber } from '../core/values.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { rankRows } from './ranks.js';
import { mention } from './decisions.js';

export const COMPO6_RIGHT = 'notes.edit';

export const COMPO6_TEXTS = {
  chooseSubject: 'Choisissez une matière.',
  badMax: 'Barème invalide (de 1 à 100).',
  already: 'Cette matière est déjà composée ce trimestre.',
  outOfRange: (max) => `Note hors barème : de 0 à ${max}`,
  marksAbove: (n, max) => `${n} note(s) déjà saisie(s) dépassent ${max} : corrigez-les avant de baisser le barème.`,
  noSubject: 'Ajoutez d\'abord les matières composées.',
};

const has = (v) => typeof v === 'number' && Number.isFinite(v);
const fail = (error) => ({ ok: false, error });
const num = (v) => (typeof v === 'number' ? v : parseNumber(String(v ?? '').trim()));

export function compoOf(doc, classId, trimester) {
  const t = doc?.compo6?.[classId]?.[trimester];
  return { subs: Array.isArray(t?.subs) ? t.subs.filter((s) => s && s.subjectId) : [], notes: t?.notes && typeof t.notes === 'object' ? t.notes : {} };
}

function stored(doc, classId, trimester) {
  if (!doc.compo6 || typeof doc.compo6 !== 'object') doc.compo6 = {};
  if (!doc.compo6[classId] || typeof doc.compo6[classId] !== 'object') doc.compo6[classId] = {};
  const t = doc.compo6[classId][trimester] || (doc.compo6[classId][trimester] = {});
  if (!Array.isArray(t.subs)) t.subs = [];
  if (!t.notes || typeof t.notes !== 'object') t.notes = {};
  return t;
}

const validMax = (v) => { const n = num(v); return Number.isInteger(n) && n >= 1 && n <= 100 ? n : null; };

export function addComposedSubject(doc, ctx, classId, trimester, subjectId, max) {
  if (!requireRight(doc, ctx.user, COMPO6_RIGHT, ctx.hooks || {})) return fail('');
  if (!subjectId) return fail(COMPO6_TEXTS.chooseSubject);
  const m = validMax(max);
  if (m === null) return fail(COMPO6_TEXTS.badMax);
  const t = stored(doc, classId, trimester);
  if (t.subs.some((s) => s.subjectId === subjectId)) return fail(COMPO6_TEXTS.already);
  t.subs.push({ subjectId, max: m });
  return { ok: true, journal: [{ action: 'Composition 6e année : matière ajoutée', detail: `${subjectId} sur ${m}` }] };
}

// Removing a composed subject removes its marks: added back, it starts empty.
export function removeComposedSubject(doc, ctx, classId, trimester, subjectId) {
  if (!requireRight(doc, ctx.user, COMPO6_RIGHT, ctx.hooks || {})) return fail('');
  const t = stored(doc, classId, trimester);
  t.subs = t.subs.filter((s) => s.subjectId !== subjectId);
  for (const key of Object.keys(t.notes)) if (key.endsWith(`|${subjectId}`)) delete t.notes[key];
  return { ok: true, journal: [{ action: 'Composition 6e année : matière retirée', detail: subjectId }] };
}

// A lower maximum is refused while marks above it are typed: they are never deleted silently.
export function setComposedMax(doc, ctx, classId, trimester, subjectId, max) {
  if (!requireRight(doc, ctx.user, COMPO6_RIGHT, ctx.hooks || {})) return fail('');
  const m = validMax(max);
  if (m === null) return fail(COMPO6_TEXTS.badMax);
  const t = stored(doc, classId, trimester);
  const sub = t.subs.find((s) => s.subjectId === subjectId);
  if (!sub) return fail(COMPO6_TEXTS.noSubject);
  const above = Object.entries(t.notes).filter(([k, v]) => k.endsWith(`|${subjectId}`) && has(v) && v > m).length;
  if (above) return fail(COMPO6_TEXTS.marksAbove(above, m));
  sub.max = m;
  return { ok: true, journal: [{ action: 'Composition 6e année : barème', detail: `${subjectId} sur ${m}` }] };
}

export function setComposedMark(doc, ctx, classId, trimester, studentId, subjectId, value) {
  if (!requireRight(doc, ctx.user, COMPO6_RIGHT, ctx.hooks || {})) return fail('');
  const t = stored(doc, classId, trimester);
  const sub = t.subs.find((s) => s.subjectId === subjectId);
  if (!sub) return fail(COMPO6_TEXTS.noSubject);
  const key = `${studentId}|${subjectId}`;
  if (String(value ?? '').trim() === '') { delete t.notes[key]; return { ok: true, journal: [] }; }
  const n = num(value);
  if (!Number.isFinite(n) || n < 0 || n > sub.max) return fail(COMPO6_TEXTS.outOfRange(sub.max));
  t.notes[key] = n;
  return { ok: true, journal: [] };
}

/*
 * The statements of a class and trimester: rows { student, marks (per composed subject), total,
 * totalMax, average (on 20, two decimals; null without mark), rank, tied, mention }.
 */
export function compositionResult(doc, cls, trimester) {
  const { subs, notes } = compoOf(doc, cls.id, trimester);
  const rows = activeStudentsOfClass(doc, cls.id).map((student) => {
    const marks = subs.map((s) => (has(notes[`${student.id}|${s.subjectId}`]) ? notes[`${student.id}|${s.subjectId}`] : null));
    let total = 0;
    let totalMax = 0;
    subs.forEach((s, i) => { if (marks[i] !== null) { total += marks[i]; totalMax += s.max; } });
    const average = totalMax > 0 ? Math.round((total / totalMax) * 20 * 100) / 100 : null;
    return { student, marks, total, totalMax, average, rank: 0, tied: false, mention: mention(average) };
  });
  const ranked = rankRows(rows);
  return { subs, rows, ranked };
}
