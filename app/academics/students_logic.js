// Students over the school document: the record and its matricule, the proposal record kept
// beside it, duplicate and sibling hints, incomplete files, the list filters, moves, status
// changes, deletion and the CSV rows.
//
// Operations take (doc, ctx, …) with ctx = { user, newId(), today, now, hooks: { notify, logOperation } }
// and answer { ok: true, journal: [{ action, detail }], notice, … } or { ok: false, error }
// (error "" when requireRight has already spoken). Saving and redrawing are the caller's.
import { compareFr, foldText, parseNumber } from '../core/values.js';
import { nextCounterIn } from '../core/store/document.js';
import { requireRight, hasProfile } from '../core/accounts/rights.js';
import { studentName } from '../core/shell/search_logic.js';
import { classById, subjectsOfClass, subjectMode } from './classes_logic.js';
import { levelNumber } from './levels.js';
import { safeCsvCell } from '../core/formats/csv.js';
import { dayStatusOf } from '../attendance/attendance_logic.js';

export { studentName };

export const RIGHTS = { view: 'eleves.view', create: 'eleves.create', edit: 'eleves.edit', delete: 'eleves.delete' };
// Group moves and status changes, and deletion, are for the administration and the direction.
export const GROUP_PROFILES = 'AD';
export const STATUSES = ['Nouveau', 'Ancien'];
export const REPETITIONS = ['Néant', '1ère', '2e', '3e', '4e', '5e', '6e', '7e', '8e', '9e'];

export const PROPOSAL_FIELDS = [
  { k: 'p_actNum', label: 'N° de délivrance (extrait de naissance)', short: 'n° d\'extrait' },
  { k: 'p_actAn', label: 'Année de délivrance (extrait)', short: 'année de l\'extrait' },
  { k: 'p_perePren', label: 'Prénoms du père', short: 'prénoms du père' },
  { k: 'p_pereNom', label: 'Nom du père (vide = nom de l\'élève)' },
  { k: 'p_merePren', label: 'Prénoms de la mère', short: 'prénoms de la mère' },
  { k: 'p_mereNom', label: 'Nom de la mère', short: 'nom de la mère' },
  { k: 'p_quartier', label: 'Résidence de l\'élève (quartier / village)', short: 'résidence' },
  { k: 'p_anRec', label: 'Année de recrutement (1re inscription)', short: 'année de recrutement', type: 'number' },
  { k: 'p_ecoleRec', label: 'École de recrutement', short: 'école de recrutement' },
  { k: 'p_ecoleN1', label: 'École de l\'année dernière', short: 'école de l\'année dernière' },
  { k: 'p_red1', label: '1er redoublement — classe doublée', type: 'select', opts: REPETITIONS },
  { k: 'p_red2', label: '2è redoublement — classe doublée', type: 'select', opts: REPETITIONS },
  { k: 'p_red3', label: '3è redoublement — classe doublée', type: 'select', opts: REPETITIONS },
  { k: 'p_an7', label: 'Année d\'entrée en 7e année (2è cycle)', short: 'année d\'entrée en 7e', type: 'number' },
  { k: 'p_ecoleFin1', label: 'École de fin du 1er cycle (élève transféré en 9e)' },
  { k: 'p_transf', label: 'Transféré(e) arrivé(e) en 9e année d\'études', type: 'checkbox' },
];

export const TEXTS = {
  nomRequired: 'Champ obligatoire : Nom',
  prenomsRequired: 'Champ obligatoire : Prénoms',
  classRequired: 'Champ obligatoire : Classe',
  classMissing: 'Classe introuvable.',
  studentMissing: 'Élève introuvable.',
  duplicate: 'Un élève avec le même nom et la même date de naissance existe déjà. Enregistrer quand même ?',
  noClassYet: 'Créez d\'abord au moins une classe.',
  profileOnly: 'Action réservée à l\'administration et à la direction.',
  noSelection: 'Aucun élève sélectionné.',
  unknownStatus: 'Statut inconnu.',
  hasPayments: (name) => `Suppression refusée : ${name} a des paiements enregistrés (annulés compris). `
    + 'Les paiements ne sont jamais effacés. Changez plutôt le statut de l\'élève (bouton « 🏷 Changer le statut… »).',
  // A student with payments is refused before this question: it names what is really removed.
  deleteQuestion: (name, marks, days) => `Supprimer définitivement ${name} ? Ses notes (${marks}) et ses présences (${days}) `
    + 'seront effacées et ses liens avec les responsables clôturés.',
};

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
const fail = (error) => ({ ok: false, error });
const refused = () => ({ ok: false, error: '' });
const text = (v) => String(v ?? '').trim();

export const studentById = (doc, id) => list(doc, 'students').find((s) => s.id === id) || null;

// ---------------------------------------------------------------- matricule and proposal record

export function yearPrefix(annee) {
  return String(annee ?? '').slice(0, 4);
}

// "2026-0007" from seq.mat 7, which then holds 8.
export function newMatricule(doc) {
  const n = nextCounterIn(doc, 'mat');
  return `${yearPrefix(doc.school?.annee)}-${String(n).padStart(4, '0')}`;
}

// The school's short name for the proposals: the setting, else the name without a leading
// "complexe scolaire" (and "privé(e)") and without quotation marks.
export function schoolShortName(school) {
  const own = text(school?.propEcole);
  if (own) return own;
  return text(school?.nom)
    .replace(/^complexe\s+scolaire(\s+priv[ée]e?)?\s*/i, '')
    .replace(/["«»“”]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function proposalDefaults(school) {
  const year = Number(yearPrefix(school?.annee));
  return {
    p_ecoleRec: schoolShortName(school),
    p_anRec: Number.isFinite(year) && year > 0 ? year : '',
    p_red1: 'Néant', p_red2: 'Néant', p_red3: 'Néant',
  };
}

export function proposalOf(doc, studentId) {
  const rec = doc?.propX && typeof doc.propX === 'object' ? doc.propX[studentId] : null;
  return rec && typeof rec === 'object' ? rec : {};
}

// ---------------------------------------------------------------- names, duplicates, siblings

// Names compared without case, accents and repeated blanks.
export const nameKey = (v) => foldText(v).replace(/\s+/g, ' ').trim();
const fullKey = (s) => nameKey(`${s.nom ?? ''} ${s.prenoms ?? ''}`);
export const digitsOf = (v) => String(v ?? '').replace(/\D/g, '');

export function studentLine(doc, s) {
  const cls = classById(doc, s.classId);
  return `${studentName(s)} - ${cls ? cls.lib : '?'} (${s.mat || '—'})`;
}

// Another student with the same name and the same non-empty birth date: the save asks first.
export function duplicateOf(doc, values, exceptId = '') {
  const birth = text(values.naiss);
  if (!birth) return null;
  const key = fullKey(values);
  return list(doc, 'students').find((s) => s.id !== exceptId && text(s.naiss) === birth && fullKey(s) === key) || null;
}

// The note under the name fields while the form is filled: { lines, red }.
export function liveNotes(doc, values, exceptId = '') {
  const others = list(doc, 'students').filter((s) => s.id !== exceptId && !s.sorti);
  const lines = [];
  const show = (found, n) => found.slice(0, n).map((s) => studentLine(doc, s)).join(', ');
  const nom = nameKey(values.nom);
  const prenoms = nameKey(values.prenoms);
  let red = false;
  if (nom && prenoms) {
    const same = others.filter((s) => nameKey(s.nom) === nom && nameKey(s.prenoms) === prenoms);
    if (same.length) {
      red = true;
      lines.push(`Déjà inscrit(e) ? ${show(same, 3)}. Vérifiez avant d'enregistrer pour éviter un doublon.`);
    }
  }
  const birth = text(values.naiss);
  if (nom && birth) {
    const same = others.filter((s) => nameKey(s.nom) === nom && text(s.naiss) === birth);
    if (same.length) {
      red = true;
      lines.push(`Même nom et même date de naissance : ${show(same, 3)}.`);
    }
  }
  const tel = digitsOf(values.tel);
  if (tel.length >= 8) {
    const same = others.filter((s) => digitsOf(s.tel) === tel);
    if (same.length) {
      lines.push(`Même téléphone (frère ou soeur ?) : ${show(same, 4)}. Le responsable est probablement le même.`);
    }
  }
  return { lines, red };
}

export function siblingsOf(doc, student) {
  if (!student) return [];
  const tel = digitsOf(student.tel);
  const parent = foldText(text(student.parent));
  return list(doc, 'students').filter((s) => s.id !== student.id && (
    (tel && digitsOf(s.tel) === tel) || (parent.length > 4 && foldText(text(s.parent)) === parent)));
}

// ---------------------------------------------------------------- incomplete files

const FILE_ITEMS = [['sexe', 'sexe'], ['naiss', 'date de naissance'], ['lieu', 'lieu de naissance'],
  ['parent', 'parent'], ['tel', 'téléphone']];

const empty = (v) => v === undefined || v === null || text(v) === '';

// What the proposals still lack: birth date and place, then the proposal fields they need.
export function proposalMissing(doc, student) {
  const rec = proposalOf(doc, student.id);
  const missing = [];
  if (empty(student.naiss)) missing.push('date de naissance');
  if (empty(student.lieu)) missing.push('lieu de naissance');
  const cls = classById(doc, student.classId);
  const level = cls ? levelNumber(cls.niveau) : 0;
  for (const f of PROPOSAL_FIELDS) {
    if (!f.short) continue;
    if (f.k === 'p_an7' && level < 7) continue;
    if (empty(rec[f.k])) missing.push(f.short);
  }
  return missing;
}

export function fileMissing(doc, student) {
  const missing = FILE_ITEMS.filter(([k]) => empty(student[k])).map(([, label]) => label);
  for (const item of proposalMissing(doc, student)) if (!missing.includes(item)) missing.push(item);
  return missing;
}

export const isFileIncomplete = (doc, student) => fileMissing(doc, student).length > 0;

// ---------------------------------------------------------------- saving

export function optionalSubjects(doc, classId) {
  return subjectsOfClass(doc, classId).filter((s) => subjectMode(s) === 'Facultative');
}

const STUDENT_KEYS = ['mat', 'nom', 'prenoms', 'sexe', 'naiss', 'lieu', 'classId', 'statut', 'parent', 'tel', 'obs'];

/*
 * values: the form's keys (p_… included); `photo` is a data URL already scaled, or absent to keep
 * the current one; `inapte` a list of subject ids. Answers { ok, student, isNew, journal }.
 */
export function saveStudent(doc, ctx, existingId, values) {
  const existing = existingId ? studentById(doc, existingId) : null;
  if (existingId && !existing) return fail(TEXTS.studentMissing);
  if (!requireRight(doc, ctx.user, existing ? RIGHTS.edit : RIGHTS.create, ctx.hooks || {})) return refused();
  if (!text(values.nom)) return fail(TEXTS.nomRequired);
  if (!text(values.prenoms)) return fail(TEXTS.prenomsRequired);
  if (!text(values.classId)) return fail(TEXTS.classRequired);
  if (!classById(doc, values.classId)) return fail(TEXTS.classMissing);
  const proposal = {};
  const fields = {};
  for (const [k, v] of Object.entries(values)) {
    if (k.startsWith('p_')) proposal[k] = typeof v === 'string' ? v.trim() : v;
  }
  for (const k of STUDENT_KEYS) fields[k] = text(values[k]);
  fields.sexe = ['M', 'F'].includes(fields.sexe) ? fields.sexe : '';
  fields.statut = STATUSES.includes(fields.statut) ? fields.statut : 'Nouveau';
  const remise = parseNumber(values.remise);
  fields.remise = Number.isFinite(remise) && remise > 0 ? Math.round(remise) : 0;
  const optional = new Set(optionalSubjects(doc, fields.classId).map((s) => s.id));
  fields.inapte = (Array.isArray(values.inapte) ? values.inapte : []).filter((id) => optional.has(id));
  if (typeof values.photo === 'string') fields.photo = values.photo;
  let student = existing;
  if (!fields.mat) {
    if (existing) fields.mat = existing.mat || '';
    else fields.mat = newMatricule(doc);
  }
  if (existing) Object.assign(existing, fields);
  else {
    student = { id: ctx.newId(), photo: '', sorti: false, arriere: 0, ...fields };
    if (!Array.isArray(doc.students)) doc.students = [];
    doc.students.push(student);
  }
  if (Object.keys(proposal).length) {
    if (!doc.propX || typeof doc.propX !== 'object' || Array.isArray(doc.propX)) doc.propX = {};
    doc.propX[student.id] = { ...proposalOf(doc, student.id), ...proposal };
  }
  const detail = `${student.nom} ${student.prenoms}`;
  return { ok: true, student, isNew: !existing, journal: [{ action: existing ? 'Élève modifié' : 'Inscription', detail }] };
}

// The proposal dialog of the list: birth date and place and the proposal fields only.
export function saveProposalData(doc, ctx, studentId, values) {
  const student = studentById(doc, studentId);
  if (!student) return fail(TEXTS.studentMissing);
  if (!requireRight(doc, ctx.user, RIGHTS.edit, ctx.hooks || {})) return refused();
  student.naiss = text(values.naiss);
  student.lieu = text(values.lieu);
  const proposal = {};
  for (const [k, v] of Object.entries(values)) if (k.startsWith('p_')) proposal[k] = typeof v === 'string' ? v.trim() : v;
  if (!doc.propX || typeof doc.propX !== 'object' || Array.isArray(doc.propX)) doc.propX = {};
  doc.propX[student.id] = { ...proposalOf(doc, student.id), ...proposal };
  return { ok: true, journal: [{ action: 'Propositions', detail: `${student.nom} ${student.prenoms}` }], notice: 'Enregistré.' };
}

// ---------------------------------------------------------------- group actions and deletion

function groupAllowed(doc, ctx) {
  if (!hasProfile(doc, ctx.user, GROUP_PROFILES)) return fail(TEXTS.profileOnly);
  if (!requireRight(doc, ctx.user, RIGHTS.edit, ctx.hooks || {})) return refused();
  return null;
}

export function moveStudents(doc, ctx, ids, classId) {
  const stop = groupAllowed(doc, ctx);
  if (stop) return stop;
  const cls = classById(doc, classId);
  if (!cls) return fail(TEXTS.classMissing);
  const students = ids.map((id) => studentById(doc, id)).filter(Boolean);
  if (!students.length) return fail(TEXTS.noSelection);
  for (const s of students) s.classId = cls.id;
  const n = students.length;
  return { ok: true, journal: [{ action: 'Changement de classe groupé', detail: `${n} élève(s) → ${cls.lib}` }],
    notice: `${n} élève(s) déplacé(s) vers ${cls.lib}.` };
}

export function setStatus(doc, ctx, ids, statut) {
  const stop = groupAllowed(doc, ctx);
  if (stop) return stop;
  if (!STATUSES.includes(statut)) return fail(TEXTS.unknownStatus);
  const students = ids.map((id) => studentById(doc, id)).filter(Boolean);
  if (!students.length) return fail(TEXTS.noSelection);
  for (const s of students) s.statut = statut;
  return { ok: true, journal: [{ action: 'Changement de statut groupé', detail: `${students.length} élève(s) → ${statut}` }],
    notice: 'Statut modifié.' };
}

const paymentsOf = (doc, id) => list(doc, 'payments').filter((p) => p.studentId === id);

// Money records are never edited away: a student with any payment, cancelled ones included, stays.
export function checkDeleteStudent(doc, ctx, id) {
  const student = studentById(doc, id);
  if (!student) return fail(TEXTS.studentMissing);
  if (!hasProfile(doc, ctx.user, GROUP_PROFILES)) return fail(TEXTS.profileOnly);
  if (!requireRight(doc, ctx.user, RIGHTS.delete, ctx.hooks || {})) return refused();
  if (paymentsOf(doc, id).length) return fail(TEXTS.hasPayments(studentName(student)));
  return { ok: true, question: TEXTS.deleteQuestion(studentName(student), marksOf(doc, id).length, daysOf(doc, id).length) };
}

// The keys of a student's grade entries and attendance days (KEYSOF also serves the first-cycle flags).
const keysOf = (doc, member, mine) => (doc[member] && typeof doc[member] === 'object' ? Object.keys(doc[member]).filter(mine) : []);
const marksOf = (doc, id) => keysOf(doc, 'grades', (key) => key.split('|')[1] === id);
const daysOf = (doc, id) => keysOf(doc, 'attS', (key) => key.endsWith('|' + id));

// Removes the student, its marks and attendance; its guardian links are closed, not removed,
// and its proposal record stays.
export function deleteStudent(doc, ctx, id) {
  const check = checkDeleteStudent(doc, ctx, id);
  if (!check.ok) return check;
  const student = studentById(doc, id);
  doc.students = doc.students.filter((s) => s !== student);
  for (const member of ['grades', 'g1c']) {
    for (const key of keysOf(doc, member, (k) => k.split('|')[1] === id)) delete doc[member][key];
  }
  for (const key of daysOf(doc, id)) delete doc.attS[key];
  for (const link of list(doc, 'liens')) {
    if (link.studentId === id && link.statut !== 'clos') {
      link.statut = 'clos';
      link.fin = ctx.today;
      link.motifFin = 'Élève supprimé';
      link.maj = ctx.now;
    }
  }
  return { ok: true, journal: [{ action: 'Élève supprimé', detail: `${student.mat || ''} ${studentName(student)}`.trim() }],
    notice: 'Élève supprimé.' };
}

// ---------------------------------------------------------------- the list

export const NO_CHIPS = Object.freeze({ nouveaux: false, debiteurs: false, incomplets: false, filles: false, garcons: false });

export function chipsFrom(stored) {
  const out = { ...NO_CHIPS };
  if (stored && typeof stored === 'object') for (const k of Object.keys(out)) out[k] = stored[k] === true;
  return out;
}

/*
 * The students shown: search text (folded) in name, matricule, parent or class label, and every
 * chip; Filles and Garçons together, or neither, mean no sex filter. balanceOf(student) → number.
 */
export function filterStudents(doc, students, { search = '', chips = NO_CHIPS } = {}, balanceOf = () => 0) {
  const needle = foldText(text(search));
  const girlsOnly = chips.filles && !chips.garcons;
  const boysOnly = chips.garcons && !chips.filles;
  const kept = students.filter((s) => {
    if (needle) {
      const cls = classById(doc, s.classId);
      const hay = foldText([studentName(s), s.mat, s.parent, cls?.lib].map((v) => v ?? '').join(' '));
      if (!hay.includes(needle)) return false;
    }
    if (chips.nouveaux && s.statut !== 'Nouveau') return false;
    if (girlsOnly && s.sexe !== 'F') return false;
    if (boysOnly && s.sexe !== 'M') return false;
    if (chips.incomplets && !isFileIncomplete(doc, s)) return false;
    if (chips.debiteurs && !(Number(balanceOf(s)) > 0)) return false;
    return true;
  });
  // Each name made once, not at every comparison (a school of 6,000 makes some 80,000 of them).
  const names = new Map(kept.map((s) => [s, studentName(s)]));
  return kept.sort((a, b) => compareFr(names.get(a), names.get(b)));
}

// ---------------------------------------------------------------- CSV

// A text cell that a spreadsheet would run as a formula gets a leading apostrophe; numbers stay.
// The CSV writer's own rule, so that the two never differ.
export function safeCell(value) {
  if (typeof value === 'number') return value;
  return safeCsvCell(String(value ?? ''));
}

export const EXPORT_HEADERS = ['Matricule', 'Nom', 'Prénoms', 'Sexe', 'Naissance', 'Lieu', 'Classe', 'Statut', 'Parent', 'Téléphone'];
export const SELECTION_HEADERS = ['Matricule', 'Nom', 'Prénoms', 'Sexe', 'Classe', 'Statut', 'Parent', 'Téléphone'];

const exportValue = (doc, s, header) => {
  switch (header) {
    case 'Matricule': return s.mat;
    case 'Nom': return s.nom;
    case 'Prénoms': return s.prenoms;
    case 'Sexe': return s.sexe;
    case 'Naissance': return s.naiss;
    case 'Lieu': return s.lieu;
    case 'Classe': return classById(doc, s.classId)?.lib || '';
    case 'Statut': return s.statut;
    case 'Parent': return s.parent;
    default: return s.tel;
  }
};

export function exportRows(doc, students, headers = EXPORT_HEADERS) {
  return [headers, ...students.map((s) => headers.map((h) => safeCell(exportValue(doc, s, h) ?? '')))];
}

// ---------------------------------------------------------------- attendance of the file

export const ATTENDANCE_LABELS = { A: 'Absence', R: 'Retard', J: 'Absence justifiée' };

// Counts of the merged day statuses (day grid and roll calls) and the latest MAX events, newest first.
export function attendanceSummary(doc, studentId, max = 60) {
  const counts = { A: 0, R: 0, J: 0 };
  const events = [];
  for (const [date, code] of dayStatusOf(doc, studentId)) {
    counts[code] += 1;
    events.push({ date, code });
  }
  events.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return { counts, events: events.slice(0, max) };
}
