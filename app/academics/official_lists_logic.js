// The official list layout and the blank forms without the page: the counts line of a class
// (found by its id), the row height and type size of a list, the pages of a roll-call sheet and of
// a long mark or signature sheet, and the rows of the class list, mark sheets and signature sheet.
import { compositionScale } from '../core/settings/formula.js';
import { requireRight, addRights } from '../core/accounts/rights.js';
import { formatDateFr } from '../core/values.js';
import { studentName } from './students_logic.js';
import { activeStudentsOfClass, subjectsOfClass, teacherOfSubject, staffName, sortClasses } from './classes_logic.js';
import { pageSlices } from './proclamations_logic.js';

export const LIST_TEXTS = {
  director: 'Le Directeur',
  republic: ['REPUBLIQUE DU MALI', '*****', 'Un Peuple - Un But - Une Foi'],
  continued: (title, p, n) => `${title} — suite (page ${p}/${n})`,
  legend: 'Légende : A = absent   R = retard   J = absence justifiée   (laisser vide si présent)',
  nothingTicked: 'Cochez au moins une matière (et vérifiez que la classe a des élèves).',
};

export const LIST_HEADS = {
  classList: ['N°', 'Prénoms et nom', 'Matricule', 'Sexe', 'Naissance', 'Parent', 'Téléphone'],
  signature: ['N°', 'Prénoms et nom', 'Parent / tuteur', 'Signature'],
  marks: (scale) => ['N°', 'Prénoms et nom', 'Classe /20', `Compo. /${scale}`, 'Observations'],
};

export const HEAD_COLOUR = '#34495e';
export const ROLL_CALL_PAGE = 20;
export const PAGED_KINDS = new Set(['fnotes', 'emarg']);
export const PAGED_BEYOND = 34;
export const PAGED_ROW_MM = 6.2;

export function countsLine(students) {
  let boys = 0;
  let girls = 0;
  let unknown = 0;
  let nouveaux = 0;
  for (const s of students) {
    if (s.sexe === 'M') boys += 1;
    else if (s.sexe === 'F') girls += 1;
    else unknown += 1;
    if (s.statut === 'Nouveau') nouveaux += 1;
  }
  return `Effectif : ${students.length}   •   Garçons : ${boys}   •   Filles : ${girls}`
    + (unknown ? `   •   Sexe non renseigné : ${unknown}` : '')
    + `   •   Nouveaux : ${nouveaux}   •   Anciens : ${students.length - nouveaux}`;
}

/*
 * The counts line a list carries: of the class it is given by id, of the whole school with
 * "École — " before it, or none. A class is never looked for in the title: a class named "A"
 * would match every title holding that letter.
 */
export function countsFor(doc, { classId = '', school = false } = {}) {
  if (classId) return countsLine(activeStudentsOfClass(doc, classId));
  if (school) return `École — ${countsLine((doc.students || []).filter((s) => s && !s.sorti))}`;
  return '';
}

// Row height in millimetres and type size in points of a list of ROWS rows.
export function rowGeometry(rows, landscape = false) {
  const available = landscape ? 120 : 190;
  const h = Math.min(7.5, Math.max(4.4, available / (rows + 1)));
  return { h, font: h < 5.5 ? 8 : h < 6.5 ? 9 : 10.5 };
}

export const isPaged = (kind, rows, landscape) => PAGED_KINDS.has(kind) && !landscape && rows > PAGED_BEYOND;

// [[start, end], …] of a paged sheet, with the heights measured of its first head, later heads and foot.
export const pagedSlices = (rows, firstMm, otherMm, footMm) => pageSlices(rows, firstMm, otherMm, footMm, PAGED_ROW_MM);

export function chunkRows(items, size) {
  const out = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out.length ? out : [[]];
}

const sexText = (s) => (s.sexe === 'F' || s.sexe === 'M' ? s.sexe : '');

export function classListRows(doc, classId) {
  return activeStudentsOfClass(doc, classId).map((s, i) => [String(i + 1), studentName(s), s.mat || '', sexText(s),
    s.naiss ? formatDateFr(s.naiss) : '', s.parent || '', s.tel || '']);
}

export function signatureRows(doc, classId) {
  return activeStudentsOfClass(doc, classId).map((s, i) => [String(i + 1), studentName(s), s.parent || '', '']);
}

// Type size in points of a name in the 62 mm column of the roll call (11 pt rows of 7.4 mm): a long
// name goes smaller and onto two lines rather than be cut.
export function rollCallNameSize(name) {
  const length = String(name ?? '').length;
  return length > 72 ? 6.5 : length > 26 ? 8 : 11;
}

// The roll-call sheet: pages of twenty students, each { rows: [[n°, name]], page, pages }.
export function rollCallPages(doc, classId) {
  const students = activeStudentsOfClass(doc, classId);
  const groups = chunkRows(students.map((s, i) => [String(i + 1), studentName(s)]), ROLL_CALL_PAGE);
  return groups.map((rows, i) => ({ rows, page: i + 1, pages: groups.length }));
}

// The distinct subject labels of CLASSES, in the order they first come.
export function subjectLabels(doc, classes) {
  const seen = new Set();
  const out = [];
  for (const cls of classes) {
    for (const sub of subjectsOfClass(doc, cls.id)) {
      const label = String(sub.lib ?? '').trim();
      if (label && !seen.has(label)) {
        seen.add(label);
        out.push(label);
      }
    }
  }
  return out;
}

export const classesWithStudents = (doc, classes) => classes.filter((c) => activeStudentsOfClass(doc, c.id).length > 0);

export const orderedClasses = (classes) => sortClasses(classes);

/*
 * The blank mark sheets: for each class of CLASSES with students and each of its subjects whose
 * label is in TICKED, { classId, title, subtitle, heads, rows }.
 */
export function markSheets(doc, classes, ticked) {
  const scale = compositionScale(doc.school || {});
  const out = [];
  for (const cls of classesWithStudents(doc, classes)) {
    const students = activeStudentsOfClass(doc, cls.id);
    for (const sub of subjectsOfClass(doc, cls.id)) {
      if (!ticked.has(String(sub.lib ?? '').trim())) continue;
      out.push({
        classId: cls.id,
        title: `FICHE DE NOTES — ${String(sub.lib).toUpperCase()} — ${cls.lib}`,
        subtitle: `Coef ${sub.coef ?? ''} — Professeur : ${staffName(teacherOfSubject(doc, sub))} — Composition sur ${scale}`,
        heads: LIST_HEADS.marks(scale),
        rows: students.map((s, i) => [String(i + 1), studentName(s), '', '', '']),
      });
    }
  }
  return out;
}

export const EXAM_RIGHT = 'listes.examen';
addRights([{ key: EXAM_RIGHT, label: "Feuilles d'examen : enregistrer les réglages" }], 'S');
export const EXAM_KEYS = ['examen', 'session', 'centre', 'matiere'];

// The composition sheet's settings as stored in `school.examSheet`: its four texts, the number of
// blank copies (1 to 200, 10 at first) and whether the copies carry the students' names.
export function examSettings(school) {
  const stored = school?.examSheet && typeof school.examSheet === 'object' ? school.examSheet : {};
  const n = Number(stored.count);
  const out = { count: Number.isInteger(n) && n >= 1 && n <= 200 ? n : 10, named: stored.named === true };
  for (const k of EXAM_KEYS) out[k] = typeof stored[k] === 'string' ? stored[k] : '';
  return out;
}

// Keeps the settings the sheets were printed with; { ok, changed: false } when nothing differs.
export function saveExamSettings(doc, ctx, values) {
  const next = examSettings({ examSheet: { ...values, count: Number(values.count) } });
  const now = examSettings(doc.school);
  if (JSON.stringify(next) === JSON.stringify(now)) return { ok: true, changed: false, journal: [] };
  if (!requireRight(doc, ctx.user, EXAM_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  doc.school = doc.school || {};
  doc.school.examSheet = next;
  return { ok: true, changed: true, journal: [{ action: "Feuilles d'examen : réglages", detail: EXAM_KEYS.map((k) => next[k]).filter(Boolean).join(' — ') }] };
}
