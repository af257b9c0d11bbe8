// The staff register over the school document: record fields, the classes of an employee, the
// register and printed-list rows, and the operations of the page "personnel".
//
// Operations take (doc, ctx, …) with ctx = { user, today (yyyy-mm-dd), newId() }. They check the
// profile first, then validate, then change the document, and answer
// { ok: true, journal: [{ action, detail, extra }], notice } or { ok: false, error, journal }.
// Saving, journalling and redrawing are the caller's (finishOperation).
import { compareFr, foldText, formatDateFr, formatMoney, parseNumber } from '../values.js';
import { hasProfile, refusalText, subjectTeacher } from '../accounts/rights.js';
import { isWithdrawn, linkedStaff } from '../accounts/passwords.js';

export const PAGE_ROLES = 'ADC';
// Creating, editing and deleting employees; the accountant only reads the register.
export const EDIT_ROLES = 'AD';
const EDIT_KEY = 'personnel';

export const CIVILITIES = ['M.', 'Mme', 'Mlle'];
export const FUNCTIONS = ['Enseignant', 'Directeur', 'Directrice', 'Surveillant', 'Secrétaire', 'Comptable', 'Gardien', 'Autre'];
export const AT_WORK = 'En poste';
export const SITUATIONS = [AT_WORK, 'Mis(e) à pied', 'Licencié(e)'];
export const PAY_MODES = ['Mensuel', 'Horaire'];
const MONEY_FIELDS = ['base', 'taux', 'indem', 'retenue'];

export const STAFF_TEXTS = {
  none: 'Aucun employé.',
  missing: 'Employé introuvable.',
  nameRequired: 'Champ obligatoire : Nom et prénoms',
  badDate: (label) => `Date invalide : ${label}`,
  badNumber: (label) => `Nombre invalide : ${label}`,
  selfWithdrawal: 'Vous ne pouvez pas vous mettre à pied vous-même.',
  linkedData: 'Cet employé a des données liées (matières, titulariat, présences ou salaires) : ' +
    'conservez-le (notez « parti » en observation).',
  withdrawn: (name) => `Situation enregistrée : ${name} n'a plus aucun accès au logiciel ni au portail.`,
  backAtWork: (name) => `Situation enregistrée : ${name} retrouve ses droits.`,
  deleteQuestion: (name) => `Supprimer ${name} ?`,
  disciplineEmpty: 'Saisissez le nom de la discipline.',
  disciplineTaken: 'Cette discipline est déjà dans la liste.',
  disciplineAdded: (name) => `Discipline ajoutée : ${name}.`,
  tickedTip: 'Cochée dans la fiche',
  subjectTip: 'Attribuée par une matière de la classe (Classes → matières)',
  listTitle: 'LISTE DU PERSONNEL ET DES ENSEIGNANTS',
  listSubtitle: (annee, n) => `${annee} — ${n} personne(s)`,
  printEntry: 'Impression · Liste du personnel',
};

const LABELS = {
  embauche: "Date d'embauche",
  sitDate: "Date d'effet de la situation",
  base: 'Salaire de base mensuel (FCFA)',
  taux: 'Taux horaire (FCFA / h)',
  hJour: 'Heures par jour de présence (mode horaire)',
  indem: 'Indemnités fixes (FCFA)',
  retenue: 'Retenues fixes (FCFA)',
};

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
const text = (value) => String(value ?? '').trim();
const fail = (error, journal = []) => ({ ok: false, error, journal });

export const staffList = (doc) => list(doc, 'staff');
export const staffRecord = (doc, id) => (id ? staffList(doc).find((s) => s.id === id) || null : null);
export const situationOf = (staff) => text(staff?.situation) || AT_WORK;
// Civility and name, as the class, subject and report-card pages show a teacher.
export function staffName(staff) {
  if (!staff) return '';
  return [staff.civ, staff.nom].map((p) => String(p ?? '').trim()).filter(Boolean).join(' ');
}

export const displayName = (staff) => staffName(staff);
export const disciplinesOf = (doc) => list(doc, 'disciplinesList').map(String);

// The situation to show beside the function, for an employee withdrawn today; "" otherwise.
export const withdrawnTag = (staff, today) => (isWithdrawn(staff, today) ? situationOf(staff) : '');

export const mayEdit = (doc, user) => hasProfile(doc, user, EDIT_ROLES);

export function payText(staff) {
  if (staff?.mode === 'Horaire') return `${formatMoney(Number(staff.taux) || 0)} / h`;
  return `${formatMoney(Number(staff?.base) || 0)} / mois`;
}

/*
 * The classes where an employee works: walking the subjects in register order, the class of each
 * subject he teaches (by the teacher rule), each once; then the classes ticked on his record.
 * [{ id, lib, ticked }] — ticked when the record names the class itself.
 */
export function staffClasses(doc, staff) {
  if (!staff) return [];
  const classes = list(doc, 'classes');
  const ticked = Array.isArray(staff.classesEns) ? staff.classesEns : [];
  const ids = [];
  for (const subject of list(doc, 'subjects')) {
    if (ids.includes(subject.classId)) continue;
    const teacher = subjectTeacher(doc, subject);
    if (teacher && teacher.id === staff.id) ids.push(subject.classId);
  }
  for (const id of ticked) if (!ids.includes(id)) ids.push(id);
  return ids.map((id) => classes.find((c) => c.id === id)).filter(Boolean)
    .map((c) => ({ id: c.id, lib: String(c.lib ?? ''), ticked: ticked.includes(c.id) }));
}

const byName = (a, b) => compareFr(a.nom, b.nom) || compareFr(a.civ, b.civ);

// The register, sorted by name.
export function registerRows(doc) {
  return staffList(doc).slice().sort(byName);
}

// Rows of the printed list: N°, name, function, disciplines, classes, telephone.
export function printedList(doc) {
  const rows = registerRows(doc).map((s, i) => [
    String(i + 1), displayName(s), text(s.fonction), (Array.isArray(s.disciplines) ? s.disciplines : []).join(', '),
    staffClasses(doc, s).map((c) => c.lib).join(', '), text(s.tel),
  ]);
  return {
    title: STAFF_TEXTS.listTitle,
    subtitle: STAFF_TEXTS.listSubtitle(text(doc?.school?.annee), rows.length),
    columns: ['N°', 'Nom et prénoms', 'Fonction', 'Disciplines', 'Classes', 'Téléphone'],
    rows,
  };
}

// What the form starts from: a new record's defaults, or the record's own values.
export function formValues(staff) {
  if (!staff) {
    return { civ: 'M.', fonction: 'Enseignant', situation: AT_WORK, mode: 'Mensuel', disciplines: [], classesEns: [] };
  }
  return {
    ...staff,
    civ: staff.civ || 'M.',
    fonction: staff.fonction || 'Enseignant',
    situation: situationOf(staff),
    mode: staff.mode || 'Mensuel',
    disciplines: Array.isArray(staff.disciplines) ? staff.disciplines : [],
    classesEns: Array.isArray(staff.classesEns) ? staff.classesEns : [],
  };
}

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

function readDate(values, key, problems) {
  const value = text(values[key]);
  if (value && (!ISO_DATE.test(value) || formatDateFr(value) === value)) problems.push(STAFF_TEXTS.badDate(LABELS[key]));
  return value;
}

function readAmount(values, key, problems) {
  const raw = values[key];
  if (raw === '' || raw === null || raw === undefined) return 0;
  const n = typeof raw === 'number' ? raw : parseNumber(raw);
  if (!Number.isFinite(n) || n < 0) {
    problems.push(STAFF_TEXTS.badNumber(LABELS[key]));
    return 0;
  }
  return n;
}

const oneOf = (value, choices, fallback) => (choices.includes(text(value)) ? text(value) : fallback);

// The record's fields from the form's values, or the first problem found.
export function readStaffFields(doc, values) {
  const problems = [];
  const nom = text(values.nom);
  if (!nom) problems.push(STAFF_TEXTS.nameRequired);
  const known = disciplinesOf(doc);
  const picked = Array.isArray(values.disciplines) ? values.disciplines.map(String) : [];
  const classIds = list(doc, 'classes').map((c) => c.id);
  const ticked = Array.isArray(values.classesEns) ? values.classesEns.map(String) : [];
  const fields = {
    civ: oneOf(values.civ, CIVILITIES, 'M.'),
    nom,
    fonction: oneOf(values.fonction, FUNCTIONS, 'Enseignant'),
    tel: text(values.tel),
    embauche: readDate(values, 'embauche', problems),
    situation: oneOf(values.situation, SITUATIONS, AT_WORK),
    sitDate: readDate(values, 'sitDate', problems),
    sitMotif: text(values.sitMotif),
    disciplines: known.filter((d) => picked.includes(d)),
    classesEns: classIds.filter((id) => ticked.includes(id)),
    mode: oneOf(values.mode, PAY_MODES, 'Mensuel'),
    obs: text(values.obs),
  };
  for (const key of MONEY_FIELDS) fields[key] = readAmount(values, key, problems);
  // Hours per day go by half hours.
  fields.hJour = Math.round(readAmount(values, 'hJour', problems) * 2) / 2;
  return problems.length ? { ok: false, error: problems[0] } : { ok: true, fields };
}

function refusal(doc, ctx) {
  if (mayEdit(doc, ctx.user)) return null;
  return fail(refusalText(EDIT_KEY), [{ action: 'Accès refusé', detail: EDIT_KEY, extra: { r: 'REFUSÉ', o: 'permission', id: EDIT_KEY } }]);
}

const withdrawing = (situation) => /^(mis|licenci)/i.test(text(situation));

/*
 * Creates (id null) or updates an employee. Members the form does not show (salary advances, the
 * source of hours…) are kept. A change of situation is journalled on its own, attached to the
 * employee, and announced.
 */
export function saveStaff(doc, ctx, id, values) {
  const refused = refusal(doc, ctx);
  if (refused) return refused;
  const existing = id ? staffRecord(doc, id) : null;
  if (id && !existing) return fail(STAFF_TEXTS.missing);
  const read = readStaffFields(doc, values);
  if (!read.ok) return fail(read.error);
  const { fields } = read;
  const before = situationOf(existing);
  const situationChanged = fields.situation !== before;
  const recordId = existing ? existing.id : ctx.newId();
  // The actor's own record may not be set to a withdrawing situation, even from a later date:
  // he would lock himself out when it comes.
  const own = linkedStaff(doc, ctx.user);
  const timingChanged = situationChanged || text(existing?.sitDate) !== fields.sitDate;
  if (own && own.id === recordId && withdrawing(fields.situation) && timingChanged) return fail(STAFF_TEXTS.selfWithdrawal);

  let record = existing;
  if (record) Object.assign(record, fields);
  else {
    record = { id: recordId, ...fields };
    if (!Array.isArray(doc.staff)) doc.staff = [];
    doc.staff.push(record);
  }
  const name = displayName(record);
  const journal = [{ action: existing ? 'Employé modifié' : 'Employé créé', detail: name, extra: { o: 'personnel', id: record.id } }];
  let notice = '';
  if (situationChanged) {
    let detail = name;
    if (fields.sitMotif) detail += ` - ${fields.sitMotif}`;
    if (fields.sitDate) detail += ` (effet ${formatDateFr(fields.sitDate)})`;
    journal.push({
      action: `Situation du personnel : ${before} → ${fields.situation}`,
      detail,
      extra: { o: 'personnel', id: record.id, old: before, nw: fields.situation },
    });
    if (isWithdrawn(record, ctx.today)) notice = STAFF_TEXTS.withdrawn(name);
    else if (fields.situation === AT_WORK) notice = STAFF_TEXTS.backAtWork(name);
  }
  return { ok: true, journal, notice, staff: record };
}

const keyNames = (value, id) => Object.keys(value && typeof value === 'object' ? value : {})
  .some((key) => key.split('|')[1] === id);

// What keeps an employee in the register: a subject naming him, a class he is form teacher of,
// presence marks or salary lines.
export function hasLinkedData(doc, id) {
  return list(doc, 'subjects').some((s) => s.staffId === id) ||
    list(doc, 'classes').some((c) => c.titulaire === id) ||
    keyNames(doc?.attT, id) || keyNames(doc?.attHx, id) ||
    list(doc, 'salPays').some((p) => p.staffId === id);
}

// Before the confirmation: the question to ask, or the refusal.
export function checkDeleteStaff(doc, ctx, id) {
  const refused = refusal(doc, ctx);
  if (refused) return refused;
  const staff = staffRecord(doc, id);
  if (!staff) return fail(STAFF_TEXTS.missing);
  if (hasLinkedData(doc, id)) return fail(STAFF_TEXTS.linkedData);
  return { ok: true, question: STAFF_TEXTS.deleteQuestion(displayName(staff)), journal: [] };
}

// The accounts linked to the record lose the link rather than point at nobody.
export function deleteStaff(doc, ctx, id) {
  const check = checkDeleteStaff(doc, ctx, id);
  if (!check.ok) return check;
  const staff = staffRecord(doc, id);
  doc.staff = doc.staff.filter((s) => s !== staff);
  for (const user of list(doc, 'users')) if (user.staffId === id) user.staffId = '';
  return { ok: true, journal: [{ action: 'Employé supprimé', detail: displayName(staff), extra: { o: 'personnel', id } }], notice: '' };
}

// The school's discipline list only grows; a name is new when no listed one folds to it.
export function addDiscipline(doc, ctx, name) {
  const refused = refusal(doc, ctx);
  if (refused) return refused;
  const value = text(name);
  if (!value) return fail(STAFF_TEXTS.disciplineEmpty);
  const known = disciplinesOf(doc);
  if (known.some((d) => foldText(d.trim()) === foldText(value))) return fail(STAFF_TEXTS.disciplineTaken);
  doc.disciplinesList = [...known, value];
  return { ok: true, journal: [{ action: 'Discipline ajoutée', detail: value }], notice: STAFF_TEXTS.disciplineAdded(value) };
}
