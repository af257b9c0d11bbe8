// Mark sheets and workbooks: what the downloaded sheets hold (with their control text "QV1|…"),
// reading a filled sheet back (header row, columns, students, marks, control text), the preview
// with its blocking errors, and saving what the preview showed. Shared with the evaluation sheets.
import { foldText, parseNumber } from '../core/values.js';
import { requireGradeRight, mayEditSubject, classSubjects } from '../core/accounts/rights.js';
import { compositionScale, CLASS_MARK_SCALE } from '../core/settings/formula.js';
import { isFirstCycleClass } from './levels.js';
import { subjectScale, activeStudentsOfClass } from './classes_logic.js';
import { gradeKey, isMonth, isExempt, numberText, putField, periodLabel, studentName, nameKey } from './grades_logic.js';

export const MAX_BYTES = 5000000;
export const MAX_ROWS = 3000;
export const ERRORS_SHOWN = 15;
export const REPLACEMENTS_SHOWN = 10;
const EPSILON = 1e-9;

export const IMPORT_TEXTS = {
  title: 'Import impossible',
  empty: 'Fichier vide.',
  tooBig: (bytes) => `Fichier trop volumineux (${numberText(Math.round(bytes / 100000) / 10)} Mo, maximum 5 Mo).`,
  tooManyRows: (n) => `Trop de lignes (${n}, maximum 3000).`,
  noHeader: 'Titres « PRÉNOMS » et « NOM » introuvables : utilisez la fiche de notes Excel fournie par le logiciel.',
  xlsxOnly: 'Choisissez le fichier .xlsx.',
  noSheet: 'Aucune feuille utilisable dans ce classeur.',
  confirm: 'Cochez la confirmation du remplacement.',
  saved: (n) => `${n} note(s) enregistrée(s).`,
};

// The refusals of a file before any reading of its cells; "" when it may be read.
export function fileProblem(size, rowCount, texts = IMPORT_TEXTS) {
  if (!size) return texts.empty;
  if (size > MAX_BYTES) return texts.tooBig(size);
  if (rowCount !== undefined && rowCount > MAX_ROWS) return texts.tooManyRows(rowCount);
  return '';
}

const folded = (text) => foldText(String(text ?? '').trim());
const cellText = (row, i) => (i >= 0 && row && row[i] !== undefined && row[i] !== null ? String(row[i]).trim() : '');
const MARK_FORM = /^\d+(?:[.,]\d+)?$/;

// Only the word characters of a label, for file names.
export const fileLabel = (text) => String(text ?? '').replace(/[^\p{L}\p{N}_]/gu, '');

// ---------------------------------------------------------------- sheets written

export function sheetScales(school, cls, subject) {
  return { cl: CLASS_MARK_SCALE, co: isFirstCycleClass(cls) ? subjectScale(subject) : compositionScale(school) };
}

export function controlText(school, cls, subject, period) {
  return `QV1|${cls.lib}|${subject.lib}|${periodLabel(school, period)}|${school?.annee ?? ''}`;
}

function sheetHeader(school, cls, subject, period) {
  const scales = sheetScales(school, cls, subject);
  const month = isMonth(period);
  return ['N°', 'PRÉNOMS', 'NOM', month ? 'PETIT DEVOIR /20' : 'NOTE DE CLASSE /20',
    `${month ? 'DEVOIR' : 'COMPOSITION'} /${numberText(scales.co)}`, 'OBSERVATIONS', 'MATRICULE', '',
    'CONTRÔLE (ne pas modifier)'];
}

const sheetMark = (entry, field, cls, period) => {
  const v = entry?.[field];
  if (typeof v !== 'number') return '';
  if (field === 'cl' && isMonth(period) && isFirstCycleClass(cls) && Number(entry.nb) > 0) {
    return numberText(Math.round(((v * 20) / Number(entry.nb)) * 100) / 100);
  }
  return numberText(v);
};

// The sheet "NOTES" of a class and subject; EMPTY leaves the marks out (workbook templates).
export function notesSheet(doc, cls, subject, period, name = 'NOTES', empty = false) {
  const rows = [sheetHeader(doc.school, cls, subject, period)];
  activeStudentsOfClass(doc, cls.id).forEach((s, i) => {
    const entry = doc.grades?.[gradeKey(period, s.id, subject.id)];
    rows.push([String(i + 1), s.prenoms ?? '', String(s.nom ?? '').toUpperCase(),
      empty ? '' : sheetMark(entry, 'cl', cls, period), empty ? '' : sheetMark(entry, 'co', cls, period), '', s.mat ?? '', '',
      i === 0 ? controlText(doc.school, cls, subject, period) : '']);
  });
  return { name, rows, head: true, textCols: [3, 4, 5], widths: [5, 24, 18, 18, 18, 20, 14, 3, 40] };
}

const INSTRUCTION = 'Remplissez les colonnes jaunes (virgule ou point). Ne changez ni les noms ni l\'ordre des colonnes.';

export function gradeSheetFile(doc, cls, subject, period) {
  const title = `FICHE DE NOTES — CLASSE : ${cls.lib} — MATIÈRE : ${subject.lib} — ${cls.lib} — ${periodLabel(doc.school, period)}`;
  return {
    name: `fiche_notes_${fileLabel(cls.lib)}_${fileLabel(subject.lib).slice(0, 14)}.xlsx`,
    sheets: [notesSheet(doc, cls, subject, period), { name: 'INFOS', rows: [[title], [INSTRUCTION]], note: true, widths: [100] }],
  };
}

export const workbookSheetName = (cls, subject) => `${cls.lib} - ${subject.lib}`.replace(/[[\]:*?/\\]/g, ' ').slice(0, 31);

// Templates for CLASSES: one empty sheet per class and subject the user may edit.
export function workbookTemplate(doc, user, classes, period, name) {
  const sheets = [];
  for (const cls of classes) {
    for (const subject of classSubjects(doc, cls.id).filter((s) => mayEditSubject(doc, user, s))) {
      sheets.push(notesSheet(doc, cls, subject, period, workbookSheetName(cls, subject), true));
    }
  }
  sheets.push({ name: 'INFOS', note: true, widths: [100], rows: [
    [`CLASSEUR DE NOTES — ${periodLabel(doc.school, period)} — ${doc.school?.annee ?? ''}`],
    ['Une feuille par classe et par matière, nommée « classe - matière ». Ne renommez pas les feuilles.'],
    [INSTRUCTION]] });
  return { name: `MODELE_CLASSEUR_NOTES_${fileLabel(name)}.xlsx`, sheets };
}

export function classCsvRows(doc, cls, period) {
  const subjects = classSubjects(doc, cls.id);
  const rows = [['Matricule', 'Élève', ...subjects.flatMap((s) => [`${s.lib} | classe`, `${s.lib} | compo`])]];
  for (const st of activeStudentsOfClass(doc, cls.id)) {
    rows.push([st.mat ?? '', studentName(st), ...subjects.flatMap((s) => {
      const e = doc.grades?.[gradeKey(period, st.id, s.id)];
      return [numberText(e?.cl), numberText(e?.co)];
    })]);
  }
  return { name: `notes_${String(cls.lib ?? '').replace(/\s+/g, '_')}_T${period}.csv`, rows };
}

// ---------------------------------------------------------------- reading

export const findHeaderRow = (rows, test) => rows.findIndex((row) => (row || []).some((c) => test(folded(c))));

export function gradeColumns(header) {
  const cells = header.map(folded);
  const first = (test, except = []) => cells.findIndex((c, i) => !except.includes(i) && test(c));
  const given = first((c) => c.startsWith('prenom') && !c.includes(' nom'));
  const family = first((c) => c === 'nom');
  const anyName = first((c) => c.includes('nom'));
  const mat = first((c) => c.startsWith('matricule'));
  const nameAt = Math.max(given, family, anyName);
  let cl = first((c) => c.includes('classe') || c.includes('petit'));
  if (cl < 0) cl = nameAt + 1;
  let co = first((c) => c.includes('compo') || c.includes('devoir'), [cl]);
  if (co < 0) co = nameAt + 2;
  return { given, family, anyName, mat, cl, co };
}

export const GRADE_MATCH_TEXTS = {
  unknownMat: (m, cls) => `matricule ${m} inconnu dans la classe ${cls}`,
  otherName: (m, name) => `le matricule ${m} appartient à ${name}, pas au nom indiqué`,
  notFound: (cls) => `élève introuvable dans la classe ${cls}`,
  several: 'plusieurs élèves portent ce nom, renseignez la colonne MATRICULE',
  twice: 'élève présent deux fois dans la feuille',
  badMark: (text, max) => `note « ${text} » invalide (0 à ${numberText(max)})`,
};

// Finds the students of a class by matricule or by name; remembers who was met.
export function studentMatcher(students, className, texts = GRADE_MATCH_TEXTS) {
  const byMat = new Map(students.filter((s) => s.mat).map((s) => [String(s.mat).trim().toUpperCase(), s]));
  const byName = new Map();
  for (const s of students) {
    const k = nameKey(`${s.prenoms ?? ''} ${s.nom ?? ''}`);
    byName.set(k, [...(byName.get(k) || []), s]);
  }
  const met = new Set();
  return {
    met,
    // { student } or { error }.
    find(mat, name) {
      let student = null;
      if (mat) {
        student = byMat.get(mat.toUpperCase()) || null;
        if (!student) return { error: texts.unknownMat(mat, className) };
        if (name && nameKey(name) !== nameKey(`${student.prenoms ?? ''} ${student.nom ?? ''}`)) {
          return { error: texts.otherName(mat, studentName(student)) };
        }
      } else {
        const found = byName.get(nameKey(name)) || [];
        if (!found.length) return { error: texts.notFound(className) };
        if (found.length > 1) return { error: texts.several };
        [student] = found;
      }
      if (met.has(student.id)) return { error: texts.twice };
      met.add(student.id);
      return { student };
    },
  };
}

// A mark cell: { value } or { error }; an empty cell gives {}.
export function readMarkCell(text, max, texts = GRADE_MATCH_TEXTS) {
  const t = String(text ?? '').trim();
  if (!t) return {};
  const n = MARK_FORM.test(t) ? parseNumber(t) : NaN;
  if (!Number.isFinite(n) || n < 0 || n > max + EPSILON) return { error: texts.badMark(t, max) };
  return { value: n };
}

export const lineText = (n, name) => `ligne ${n} « ${name} »`;

function controlProblems(found, expected) {
  const parts = found.split('|').map((p) => p.trim());
  const [, cls, subject, period, year] = parts;
  const problems = [];
  const differ = (a, b) => a !== undefined && a !== String(b ?? '').trim();
  if (differ(cls, expected.cls)) problems.push(`mauvaise classe : le fichier est celui de « ${cls} », vous importez dans « ${expected.cls} »`);
  if (differ(subject, expected.subject)) {
    problems.push(`mauvaise matière : le fichier est celui de « ${subject} », vous importez dans « ${expected.subject} »`);
  }
  if (differ(period, expected.period)) {
    problems.push(`mauvaise période : le fichier est celui de « ${period} », la période affichée est « ${expected.period} »`);
  }
  if (differ(year, expected.year)) {
    problems.push(`mauvaise année scolaire : le fichier est celui de « ${year} », l'année en cours est « ${expected.year} »`);
  }
  return problems;
}

/*
 * ROWS of one sheet for CLS, SUBJECT and PERIOD → { ok: false, error } when its header row is
 * missing, else { ok: true, marks: [{ student, subject, field, value }], errors, missing }.
 */
export function readGradeSheet(doc, rows, cls, subject, period) {
  const at = findHeaderRow(rows, (c) => c.includes('nom'));
  if (at < 0) return { ok: false, error: IMPORT_TEXTS.noHeader };
  const cols = gradeColumns(rows[at]);
  const students = activeStudentsOfClass(doc, cls.id);
  const matcher = studentMatcher(students, cls.lib);
  const scales = sheetScales(doc.school, cls, subject);
  const errors = [];
  const marks = [];
  let control = '';
  for (let r = at + 1; r < rows.length; r += 1) {
    const row = rows[r] || [];
    const qv = row.map((c) => String(c ?? '').trim()).find((c) => c.startsWith('QV1|'));
    if (qv && !control) control = qv;
    const mat = cellText(row, cols.mat);
    const name = cols.given >= 0 && cols.family >= 0
      ? `${cellText(row, cols.given)} ${cellText(row, cols.family)}`.trim() : cellText(row, cols.anyName);
    if (!mat && !name) continue;
    const where = lineText(r + 1, name || mat);
    const found = matcher.find(mat, name);
    if (found.error) { errors.push(`${where} : ${found.error}`); continue; }
    for (const field of ['cl', 'co']) {
      const cell = readMarkCell(cellText(row, cols[field]), scales[field]);
      if (cell.error) errors.push(`${where} : ${cell.error}`);
      else if (cell.value !== undefined && !isExempt(found.student, subject)) {
        marks.push({ student: found.student, subject, field, value: cell.value });
      }
    }
  }
  if (control) {
    errors.unshift(...controlProblems(control, {
      cls: cls.lib, subject: subject.lib, period: periodLabel(doc.school, period), year: doc.school?.annee ?? '',
    }));
  }
  return { ok: true, marks, errors, missing: students.filter((s) => !matcher.met.has(s.id)).length };
}

// Sheet name → class and subject of the workbook import; 31-character names match by their start.
export function sheetTarget(doc, user, name) {
  const at = name.indexOf(' - ');
  if (at < 0) return null;
  const key = (t) => foldText(String(t ?? '')).replace(/\s+/g, '');
  const clsKey = key(name.slice(0, at));
  const subjectKey = key(name.slice(at + 3));
  const cls = (doc.classes || []).find((c) => c && key(String(c.lib ?? '').replace(/[[\]:*?/\\]/g, ' ')) === clsKey);
  if (!cls) return { error: `${name} (classe inconnue)` };
  const cut = name.length >= 31;
  const subject = classSubjects(doc, cls.id).find((s) => {
    const k = key(String(s.lib ?? '').replace(/[[\]:*?/\\]/g, ' '));
    return k === subjectKey || (cut && subjectKey && k.startsWith(subjectKey));
  });
  if (!subject || !mayEditSubject(doc, user, subject)) return { error: `${name} (matière inconnue ou non autorisée)` };
  return { cls, subject };
}

// SHEETS: [{ name, rows }] of a workbook → one reading for the preview, or { ok: false, error }.
export function readWorkbookSheets(doc, user, sheets, period) {
  const unused = [];
  const marks = [];
  const errors = [];
  let missing = 0;
  let usable = 0;
  for (const sheet of sheets) {
    const target = sheetTarget(doc, user, sheet.name);
    if (!target) {
      if (!/^(INFOS|TOUTES)/i.test(sheet.name.trim())) unused.push(sheet.name);
      continue;
    }
    if (target.error) { unused.push(target.error); continue; }
    const read = readGradeSheet(doc, sheet.rows, target.cls, target.subject, period);
    if (!read.ok) { unused.push(`${sheet.name} (titres illisibles)`); continue; }
    usable += 1;
    marks.push(...read.marks);
    errors.push(...read.errors.map((e) => `${target.cls.lib} - ${target.subject.lib} : ${e}`));
    missing += read.missing;
  }
  if (!usable) return { ok: false, error: IMPORT_TEXTS.noSheet, unused };
  return { ok: true, marks, errors, missing, unused };
}

// ---------------------------------------------------------------- preview and saving

/*
 * MARKS read from a file for PERIOD → the preview: { changes: [{ key, field, value, old, student,
 * subject }], fresh, replaced, same, errors, missing }. Identical marks are left out of changes.
 */
export function gradePreview(doc, period, reading) {
  const changes = [];
  let same = 0;
  for (const m of reading.marks) {
    const key = gradeKey(period, m.student.id, m.subject.id);
    const old = doc.grades?.[key]?.[m.field];
    if (typeof old === 'number' && Math.abs(old - m.value) < EPSILON) { same += 1; continue; }
    changes.push({ key, field: m.field, value: m.value, old: typeof old === 'number' ? old : null, student: m.student, subject: m.subject });
  }
  return {
    period, changes, same, errors: reading.errors || [], missing: reading.missing || 0, unused: reading.unused || [],
    fresh: changes.filter((c) => c.old === null).length, replaced: changes.filter((c) => c.old !== null).length,
  };
}

export const previewSummary = (p) => `${p.fresh} nouvelle(s) note(s) — ${p.replaced} note(s) remplacée(s) — ${p.same} identique(s).`;

export function errorLines(errors) {
  if (!errors.length) return [];
  const lines = [`${errors.length} erreur(s) : rien n'est enregistré tant que le fichier n'est pas corrigé.`,
    ...errors.slice(0, ERRORS_SHOWN)];
  if (errors.length > ERRORS_SHOWN) lines.push(`… et ${errors.length - ERRORS_SHOWN} autre(s)`);
  return lines;
}

const fieldWord = (field) => (field === 'co' ? 'composition' : field === 'cl' ? 'classe' : '');

export function replacementLines(p) {
  return p.changes.filter((c) => c.old !== null).slice(0, REPLACEMENTS_SHOWN).map((c) => {
    const word = fieldWord(c.field);
    return `${studentName(c.student)} : ${numberText(c.old)} devient ${numberText(c.value)}${word ? ` (${word})` : ''}`;
  });
}

export const confirmText = (p) => `Je confirme le remplacement de ${p.replaced} note(s).`;
export const missingText = (p) => `${p.missing} élève(s) de la classe ne figurent pas dans le fichier : leurs notes ne changent pas.`;
export const saveLabel = (p) => `Enregistrer ${p.fresh + p.replaced} note(s)`;

// The check shared by every import before it writes: no error left, replacements confirmed.
export function previewRefusal(p, confirmed) {
  if (p.errors.length) return errorLines(p.errors)[0];
  if (p.replaced > 0 && !confirmed) return IMPORT_TEXTS.confirm;
  return '';
}

// Writes exactly the marks of the preview (its changes), each subject checked against the user.
export function saveGradeImport(doc, ctx, p, confirmed, label) {
  const refusal = previewRefusal(p, confirmed);
  if (refusal) return { ok: false, error: refusal };
  const subjects = [...new Map(p.changes.map((c) => [c.subject.id, c.subject])).values()];
  for (const subject of subjects) if (!requireGradeRight(doc, ctx.user, ctx.hooks || {}, subject)) return { ok: false, error: '' };
  const classes = new Map((doc.classes || []).filter(Boolean).map((c) => [c.id, c]));
  for (const c of p.changes) {
    putField(doc, c.key, c.field, c.value);
    if (c.field === 'cl' && isMonth(p.period) && isFirstCycleClass(classes.get(c.subject.classId))) putField(doc, c.key, 'nb', 20);
  }
  const n = p.changes.length;
  return {
    ok: true, notice: IMPORT_TEXTS.saved(n),
    journal: [{ action: 'Import notes', detail: `${label} : ${n} note(s) enregistrée(s), dont ${p.replaced} remplacée(s)`, extra: { o: 'notes' } }],
  };
}

// Journal entries of the grade imports, newest first, at most 200.
export function importHistory(journal) {
  return (Array.isArray(journal) ? journal : []).filter((e) => e && String(e.a ?? e.action ?? '').startsWith('Import notes'))
    .sort((a, b) => String(b.t).localeCompare(String(a.t))).slice(0, 200);
}

/*
 * The class CSV template read back ("Importer des notes (CSV)"): columns "{subject} | classe" and
 * "{subject} | compo" of the subjects the user may edit, students by "Matricule" or "Élève".
 */
export function readClassCsv(doc, user, rows, cls, period) {
  const at = findHeaderRow(rows, (c) => c === 'matricule' || c === 'eleve');
  if (at < 0) return { ok: false, error: 'Titres « Matricule » et « Élève » introuvables : utilisez le modèle CSV de la classe.' };
  const header = rows[at].map(folded);
  const mat = header.indexOf('matricule');
  const name = header.indexOf('eleve');
  const targets = [];
  for (const subject of classSubjects(doc, cls.id).filter((s) => mayEditSubject(doc, user, s))) {
    for (const [field, word] of [['cl', 'classe'], ['co', 'compo']]) {
      const i = header.indexOf(`${folded(subject.lib)} | ${word}`);
      if (i >= 0) targets.push({ i, subject, field, max: sheetScales(doc.school, cls, subject)[field] });
    }
  }
  const students = activeStudentsOfClass(doc, cls.id);
  const matcher = studentMatcher(students, cls.lib);
  const marks = [];
  const errors = [];
  for (let r = at + 1; r < rows.length; r += 1) {
    const row = rows[r] || [];
    const m = cellText(row, mat);
    const n = cellText(row, name);
    if (!m && !n) continue;
    const where = lineText(r + 1, n || m);
    const found = matcher.find(m, n);
    if (found.error) { errors.push(`${where} : ${found.error}`); continue; }
    for (const t of targets) {
      const read = readMarkCell(cellText(row, t.i), t.max);
      if (read.error) errors.push(`${where} : ${t.subject.lib} : ${read.error}`);
      else if (read.value !== undefined && !isExempt(found.student, t.subject)) {
        marks.push({ student: found.student, subject: t.subject, field: t.field, value: read.value });
      }
    }
  }
  return { ok: true, marks, errors, missing: students.filter((s) => !matcher.met.has(s.id)).length };
}
