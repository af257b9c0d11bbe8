// The register of numbered tests and mock exams: numbering, the form's checks, the life cycle
// Brouillon → Validée → Publiée, their marks, statistics, and the evaluation sheets with their
// control text "QVE1|…" read back through the grade import's matching and preview.
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { notify, logOperation }, newId(), now }
// and answer { ok: true, journal, notice } or { ok: false, error } (error "" when a rights check
// has already shown its refusal).
import { compareFr, parseNumber } from '../core/values.js';
import { requireRight, requireGradeRight, mayEditSubject, subjectTeacher } from '../core/accounts/rights.js';
import { isFirstCycleClass } from './levels.js';
import { putKey } from '../core/store/added_keys.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { numberText, studentName } from './grades_logic.js';
import {
  findHeaderRow, studentMatcher, readMarkCell, lineText, fileLabel, errorLines, IMPORT_TEXTS,
} from './grades_import_logic.js';

export const TYPE_LABELS = { DEV: 'Devoir', DEFB: 'DEF blanc' };
export const DRAFT = 'Brouillon';
export const VALIDATED = 'Validée';
export const PUBLISHED = 'Publiée';
export const UNPUBLISHED = 'Non publiée';
const EPSILON = 1e-9;

export const EVAL_TEXTS = {
  nameRequired: 'Donnez un nom au devoir (par exemple : Devoirs du mois de novembre).',
  defbLevel: 'Le DEF blanc est réservé à la 9e année.',
  badNumber: 'Numéro invalide.',
  badMax: 'Note maximale invalide.',
  badCoef: 'Coefficient invalide.',
  exists: (name) => `Cette évaluation existe déjà (${name} pour cette matière et cette période).`,
  validated: "Évaluation validée : rouvrez-la d'abord.",
  validatedImport: "Évaluation validée : rouvrez-la d'abord (droit « Valider les notes »).",
  above: 'Des notes dépassent la nouvelle note maximale.',
  noMarks: 'Aucune note à valider.',
  range: (max) => `Note refusée : 0 à ${numberText(max)}.`,
  missing: 'Évaluation introuvable.',
  subjectMissing: 'Matière introuvable.',
  empty: 'Aucun devoir ni DEF blanc pour cette classe. Cliquez sur « Nouvelle évaluation ».',
  apart: 'Ces notes sont séparées des notes officielles : elles n\'entrent dans aucune moyenne ni aucun bulletin.',
  listApart: 'Les devoirs et les DEF blancs sont tenus à part : ils ne changent ni les moyennes, ni les rangs, ni les bulletins.',
};

export const EVAL_FILE_TEXTS = {
  ...IMPORT_TEXTS,
  tooBig: () => 'Fichier trop volumineux (maximum 5 Mo).',
  tooManyRows: () => 'Trop de lignes (maximum 3 000).',
  noHeader: 'colonnes introuvables : utilisez le modèle Excel de l\'évaluation (MATRICULE, NOM, PRÉNOM, NOTE)',
  noNote: 'colonne NOTE manquante',
};

const EVAL_MATCH_TEXTS = {
  unknownMat: (m) => `matricule ${m} inconnu dans la classe`,
  otherName: (m, name) => `le matricule ${m} appartient à ${name}`,
  notFound: () => 'élève introuvable dans la classe',
  several: 'plusieurs élèves portent ce nom, renseignez le matricule',
  twice: 'élève présent deux fois',
  badMark: (text, max) => `note « ${text} » invalide (0 à ${numberText(max)})`,
};

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
const fail = (error) => ({ ok: false, error });

export const evalName = (ev) => `${TYPE_LABELS[ev.type] || ev.type} ${ev.no}${ev.lib ? ` — ${ev.lib}` : ''}`;
export const isDraft = (ev) => (ev.valid || DRAFT) === DRAFT;
export const evalById = (doc, id) => list(doc, 'evals').find((e) => e.id === id) || null;
const inYear = (ev, year) => ev.annee === year;

// The types offered for a class: "DEV", and "DEFB" for a level-9 class.
export const typesFor = (cls) => (Number(cls?.niveau) === 9 ? ['DEV', 'DEFB'] : ['DEV']);

export function nextNumber(doc, { type, classId, subjectId, periode }, year) {
  return 1 + list(doc, 'evals').filter((e) => inYear(e, year) && e.type === type && e.classId === classId &&
    e.subjectId === subjectId && Number(e.periode) === Number(periode)).reduce((m, e) => Math.max(m, Number(e.no) || 0), 0);
}

// The current year's evaluations of a class that the user may see, by type, period and number.
export function evaluationsOf(doc, user, classId, year, filters = {}) {
  const subjects = new Map(list(doc, 'subjects').map((s) => [s.id, s]));
  return list(doc, 'evals').filter((e) => inYear(e, year) && e.classId === classId &&
    (!filters.type || e.type === filters.type) && (!filters.subjectId || e.subjectId === filters.subjectId) &&
    (!filters.periode || Number(e.periode) === Number(filters.periode)) &&
    mayEditSubject(doc, user, subjects.get(e.subjectId)))
    .sort((a, b) => compareFr(a.type, b.type) || Number(a.periode) - Number(b.periode) || Number(a.no) - Number(b.no));
}

export function evalMark(doc, evId, studentId) {
  const v = doc.evalNotes?.[`${evId}|${studentId}`];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

const marksOf = (doc, evId) => Object.entries(doc.evalNotes || {}).filter(([k, v]) => k.startsWith(`${evId}|`) && typeof v === 'number');

export function evalStats(doc, ev) {
  const students = activeStudentsOfClass(doc, ev.classId);
  const values = students.map((s) => evalMark(doc, ev.id, s.id)).filter((v) => v !== null);
  return {
    count: values.length, students: students.length,
    mean: values.length ? values.reduce((a, b) => a + b, 0) / values.length : null,
    min: values.length ? Math.min(...values) : null, max: values.length ? Math.max(...values) : null,
  };
}

// ---------------------------------------------------------------- the form

const wholeNumber = (value) => {
  const n = typeof value === 'number' ? value : parseNumber(value);
  return Number.isFinite(n) ? n : NaN;
};

/*
 * VALUES: { type, no, subjectId, periode, date, coef, max, lib, comment } as the form reads them;
 * ID: the evaluation changed, or null for a new one.
 */
export function saveEvaluation(doc, ctx, cls, id, values) {
  const existing = id ? evalById(doc, id) : null;
  if (id && !existing) return fail(EVAL_TEXTS.missing);
  const subject = list(doc, 'subjects').find((s) => s.id === values.subjectId && s.classId === cls.id) || null;
  if (!requireGradeRight(doc, ctx.user, ctx.hooks || {}, subject)) return fail('');
  if (!subject) return fail(EVAL_TEXTS.subjectMissing);
  if (existing && !isDraft(existing)) return fail(EVAL_TEXTS.validated);
  const year = existing?.annee || ctx.year;
  const first = isFirstCycleClass(cls);
  const type = first ? 'DEV' : values.type === 'DEFB' ? 'DEFB' : 'DEV';
  const lib = String(values.lib ?? '').trim();
  if (first && lib.length < 3) return fail(EVAL_TEXTS.nameRequired);
  if (type === 'DEFB' && Number(cls.niveau) !== 9) return fail(EVAL_TEXTS.defbLevel);
  const periode = [1, 2, 3].includes(Number(values.periode)) ? Number(values.periode) : 1;
  const key = { type, classId: cls.id, subjectId: subject.id, periode };
  const rawNo = String(values.no ?? '').trim();
  const no = rawNo === '' ? nextNumber(doc, key, year) : wholeNumber(rawNo);
  if (!Number.isInteger(no) || no < 1) return fail(EVAL_TEXTS.badNumber);
  const max = wholeNumber(values.max);
  if (!(max > 0)) return fail(EVAL_TEXTS.badMax);
  const coef = first ? 1 : wholeNumber(values.coef);
  if (!Number.isFinite(coef) || coef < 0) return fail(EVAL_TEXTS.badCoef);
  const twin = list(doc, 'evals').find((e) => e !== existing && e.annee === year && e.classId === cls.id &&
    e.subjectId === subject.id && e.type === type && Number(e.no) === no && Number(e.periode) === periode);
  if (twin) return fail(EVAL_TEXTS.exists(evalName(twin)));
  if (existing && marksOf(doc, existing.id).some(([, v]) => v > max + EPSILON)) return fail(EVAL_TEXTS.above);
  const teacher = subjectTeacher(doc, subject);
  const fields = {
    classId: cls.id, subjectId: subject.id, staffId: teacher ? teacher.id : '', type, no, lib,
    date: String(values.date ?? '').trim(), coef, max, periode, comment: String(values.comment ?? '').trim(),
  };
  if (existing) {
    Object.assign(existing, fields);
    return { ok: true, ev: existing, notice: 'Évaluation modifiée.',
      journal: [{ action: 'Évaluation modifiée', detail: `${evalName(existing)} — ${cls.lib}`, extra: { o: 'evaluation', id: existing.id } }] };
  }
  const ev = { id: ctx.newId(), annee: year, ...fields, valid: DRAFT, publi: UNPUBLISHED, created: ctx.now, by: ctx.user?.login || '' };
  if (!Array.isArray(doc.evals)) doc.evals = [];
  doc.evals.push(ev);
  return { ok: true, ev, notice: 'Évaluation créée.',
    journal: [{ action: 'Évaluation créée', detail: `${evalName(ev)} — ${cls.lib}`, extra: { o: 'evaluation', id: ev.id } }] };
}

// The grid's writes: only a draft takes marks, only from a user who may grade the subject.
function mayWrite(doc, ctx, ev, importing = false) {
  if (!ev) return EVAL_TEXTS.missing;
  const subject = list(doc, 'subjects').find((s) => s.id === ev.subjectId) || null;
  if (!requireGradeRight(doc, ctx.user, ctx.hooks || {}, subject)) return '';
  if (!isDraft(ev)) return importing ? EVAL_TEXTS.validatedImport : EVAL_TEXTS.validated;
  return null;
}

export function setEvalMark(doc, ctx, evId, studentId, value) {
  const ev = evalById(doc, evId);
  const refusal = mayWrite(doc, ctx, ev);
  if (refusal !== null) return fail(refusal);
  const n = value === null || value === undefined || value === '' ? NaN : wholeNumber(value);
  const key = `${ev.id}|${studentId}`;
  if (!doc.evalNotes || typeof doc.evalNotes !== 'object') doc.evalNotes = {};
  if (!Number.isFinite(n)) {
    delete doc.evalNotes[key];
    return { ok: true, journal: [] };
  }
  if (n < 0 || n > Number(ev.max) + EPSILON) return fail(EVAL_TEXTS.range(ev.max));
  putKey(doc.evalNotes, key, n);
  return { ok: true, journal: [] };
}

const entry = (action, ev, cls) => [{ action, detail: `${evalName(ev)}${cls ? ` — ${cls.lib}` : ''}`, extra: { o: 'evaluation', id: ev.id } }];
const classOf = (doc, ev) => list(doc, 'classes').find((c) => c.id === ev.classId) || null;

function lifeStep(doc, ctx, evId, check, change, action) {
  const ev = evalById(doc, evId);
  if (!ev) return fail(EVAL_TEXTS.missing);
  if (!requireRight(doc, ctx.user, 'notes.validate', ctx.hooks || {})) return fail('');
  const problem = check(ev);
  if (problem) return fail(problem);
  change(ev);
  return { ok: true, notice: `${action}.`, journal: entry(action, ev, classOf(doc, ev)) };
}

export const validateEvaluation = (doc, ctx, evId) => lifeStep(doc, ctx, evId,
  (ev) => (!isDraft(ev) ? '' : marksOf(doc, ev.id).length ? '' : EVAL_TEXTS.noMarks),
  (ev) => { ev.valid = VALIDATED; }, 'Évaluation validée');

export const reopenEvaluation = (doc, ctx, evId) => lifeStep(doc, ctx, evId, () => '',
  (ev) => { ev.valid = DRAFT; ev.publi = UNPUBLISHED; }, 'Évaluation rouverte');

export const publishEvaluation = (doc, ctx, evId) => lifeStep(doc, ctx, evId,
  (ev) => (isDraft(ev) ? EVAL_TEXTS.validated : ''), (ev) => { ev.publi = PUBLISHED; }, 'Évaluation publiée');

export const unpublishEvaluation = (doc, ctx, evId) => lifeStep(doc, ctx, evId, () => '',
  (ev) => { ev.publi = UNPUBLISHED; }, 'Évaluation dépubliée');

export function deleteQuestion(doc, ev) {
  const n = marksOf(doc, ev.id).length;
  return n ? `Supprimer « ${evalName(ev)} » et ses ${n} note(s) ? Cette action est définitive.`
    : `Supprimer « ${evalName(ev)} » ? Cette action est définitive.`;
}

export function deleteEvaluation(doc, ctx, evId) {
  const ev = evalById(doc, evId);
  const refusal = mayWrite(doc, ctx, ev);
  if (refusal !== null) return fail(refusal);
  for (const [key] of marksOf(doc, ev.id)) delete doc.evalNotes[key];
  doc.evals = doc.evals.filter((e) => e !== ev);
  return { ok: true, notice: 'Évaluation supprimée.', journal: entry('Évaluation supprimée', ev, classOf(doc, ev)) };
}

// ---------------------------------------------------------------- sheets

export const evalControl = (ev, cls, subject) =>
  `QVE1|${ev.id}|${cls.lib}|${subject.lib}|${ev.periode}|${ev.annee}|${ev.type}${ev.no}`;

export function evalSheetFile(doc, ev, cls, subject) {
  const header = ['MATRICULE', 'NOM', 'PRÉNOM', `NOTE /${numberText(ev.max)}`, '', 'CONTRÔLE (ne pas modifier)'];
  const rows = [header, ...activeStudentsOfClass(doc, cls.id).map((s, i) => [s.mat ?? '', String(s.nom ?? '').toUpperCase(),
    s.prenoms ?? '', numberText(evalMark(doc, ev.id, s.id)), '', i === 0 ? evalControl(ev, cls, subject) : ''])];
  return {
    name: `evaluation_${fileLabel(TYPE_LABELS[ev.type] || ev.type)}${ev.no}_${fileLabel(cls.lib)}.xlsx`,
    sheets: [
      { name: 'NOTES', rows, head: true, textCols: [3], widths: [14, 20, 24, 12, 3, 50] },
      { name: 'INFOS', note: true, widths: [100], rows: [[`${evalName(ev)} — ${cls.lib} — ${subject.lib}`],
        [`Saisissez les notes sur ${numberText(ev.max)} dans la colonne jaune (virgule ou point). Ne changez pas l'ordre des colonnes.`]] },
    ],
  };
}

/*
 * ROWS of an evaluation sheet (xlsx or csv) → { ok: false, error } when it cannot be read at all,
 * else { ok: true, marks: [{ student, value }], errors, missing }.
 */
export function readEvalSheet(doc, rows, ev, cls, subject) {
  const at = findHeaderRow(rows, (c) => c.startsWith('matricule') || c === 'nom');
  if (at < 0) return fail(EVAL_FILE_TEXTS.noHeader);
  const cells = rows[at].map((c) => String(c ?? '').trim().toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, ''));
  const col = (test) => cells.findIndex(test);
  const note = col((c) => c.startsWith('note'));
  if (note < 0) return fail(EVAL_FILE_TEXTS.noNote);
  const mat = col((c) => c.startsWith('matricule'));
  const family = col((c) => c === 'nom');
  const given = col((c) => c.startsWith('prenom'));
  const students = activeStudentsOfClass(doc, cls.id);
  const matcher = studentMatcher(students, cls.lib, EVAL_MATCH_TEXTS);
  const marks = [];
  const errors = [];
  const text = (row, i) => (i >= 0 && row[i] !== undefined && row[i] !== null ? String(row[i]).trim() : '');
  for (let r = at + 1; r < rows.length; r += 1) {
    const row = rows[r] || [];
    const control = row.map((c) => String(c ?? '').trim()).find((c) => c.startsWith('QVE1|'));
    if (control && control.split('|')[1] !== ev.id) {
      const [, , c, s, , , tn] = control.split('|');
      return { ok: true, marks: [], missing: 0,
        errors: [`ce fichier est celui d'une autre évaluation (${tn ?? ''}, ${c ?? ''}, ${s ?? ''})`] };
    }
    const m = text(row, mat);
    const name = `${text(row, given)} ${text(row, family)}`.trim();
    if (!m && !name) continue;
    const where = lineText(r + 1, name || m);
    const found = matcher.find(m, name);
    if (found.error) { errors.push(`${where} : ${found.error}`); continue; }
    const cell = readMarkCell(text(row, note), Number(ev.max), EVAL_MATCH_TEXTS);
    if (cell.error) errors.push(`${where} : ${cell.error}`);
    else if (cell.value !== undefined) marks.push({ student: found.student, value: cell.value });
  }
  return { ok: true, marks, errors, missing: students.filter((s) => !matcher.met.has(s.id)).length };
}

export function evalPreview(doc, ev, reading) {
  const changes = [];
  let same = 0;
  for (const m of reading.marks) {
    const old = evalMark(doc, ev.id, m.student.id);
    if (old !== null && Math.abs(old - m.value) < EPSILON) { same += 1; continue; }
    changes.push({ key: `${ev.id}|${m.student.id}`, field: '', value: m.value, old, student: m.student });
  }
  return {
    changes, same, errors: reading.errors || [], missing: reading.missing || 0, unused: [],
    fresh: changes.filter((c) => c.old === null).length, replaced: changes.filter((c) => c.old !== null).length,
  };
}

export function saveEvalImport(doc, ctx, evId, p, confirmed) {
  const ev = evalById(doc, evId);
  const refusal = mayWrite(doc, ctx, ev, true);
  if (refusal !== null) return fail(refusal);
  if (p.errors.length) return fail(errorLines(p.errors)[0]);
  if (p.replaced > 0 && !confirmed) return fail(IMPORT_TEXTS.confirm);
  if (!doc.evalNotes || typeof doc.evalNotes !== 'object') doc.evalNotes = {};
  for (const c of p.changes) putKey(doc.evalNotes, c.key, c.value);
  const n = p.changes.length;
  return {
    ok: true, notice: IMPORT_TEXTS.saved(n),
    journal: [{ action: 'Import évaluation', detail: `${evalName(ev)} : ${n} note(s), dont ${p.replaced} remplacée(s)`,
      extra: { o: 'evaluation', id: ev.id } }],
  };
}

export function gridLine(doc, ev, cls, subject, periodText) {
  const date = ev.date ? ev.date.split('-').reverse().join('/') : 'sans date';
  return `${evalName(ev)} — ${cls.lib} — ${subject?.lib ?? ''} — ${periodText} — ${date} — coefficient ${numberText(ev.coef)} — sur ${numberText(ev.max)}`;
}

export function countLine(stats, max) {
  const f = (v) => (v === null ? '—' : numberText(Math.round(v * 100) / 100));
  return `${stats.count} / ${stats.students} note(s) saisie(s) — moyenne ${f(stats.mean)} / ${numberText(max)} — ` +
    `plus basse ${f(stats.min)} — plus haute ${f(stats.max)}`;
}

export { studentName };
