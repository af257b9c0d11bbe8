// The database document: its defaults, the checks on a document from outside, and its migrations.
// Pure functions on plain objects; store.js does the reading, writing and journalling around them.
import { EDITION } from '../edition.js';

export const DB_VERSION = 92;
// A document written before versions were recorded.
export const LEGACY_DB_VERSION = 84;

export const DEFAULT_PERIODES = ['07h45-08h45', '08h45-09h45', '09h45-10h00|R', '10h00-11h00', '11h00-12h00',
  '12h00-12h15|R', '12h15-13h15', '13h15-14h15'];
const FORMER_PERIODES = ['08h-09h', '09h-10h', '10h-10h15|R', '10h15-11h15', '11h15-12h15', '12h15-13h15'];
// Old period index → new one; the two added morning periods shift only the last lesson.
const PERIODE_RENUMBER = { 0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 6 };

const DISCIPLINES = ['Français', 'Mathématiques', 'Sciences', 'Anglais', 'Histoire-Géographie', 'Éducation civique',
  'Arts / EPS', 'Informatique'];

const LIST_MEMBERS = ['classes', 'subjects', 'staff', 'students', 'payments', 'users', 'journal'];
const OBJECT_MEMBERS = ['grades', 'attS', 'attSeance', 'attT', 'attHx', 'propX', 'school', 'pos', 'seq'];

export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function deepCopy(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// The school identity texts are placeholders that the school replaces in its settings.
export function defaultSchool() {
  return {
    nom: 'Mon école',
    devise: '',
    ministere: "MINISTÈRE DE L'ÉDUCATION NATIONALE",
    cap: 'A.E. / CAP à préciser',
    adresse: 'Adresse à préciser',
    tel: '',
    ville: 'Bamako',
    noAutoCorr: false,
    directeur: '',
    annee: '2026 - 2027',
    trimestres: 3,
    formule: 'v55',
    verrou: 15,
    seuilAdmis: 10,
    maxEleves: EDITION.maxEleves,
    logo: '',
    cachet: '',
    logoScale: 100,
    cachetScale: 100,
    bulModele: EDITION.bulModele,
  };
}

// A new document is at the current schema version, so that it is never "migrated" on its first load.
export function defaultDocument() {
  return {
    v: 1,
    dbv: DB_VERSION,
    school: defaultSchool(),
    lock: {},
    users: [],
    perms: {},
    journal: [],
    seq: { recu: 1, mat: 1 },
    bkseq: 0,
    classes: [],
    subjects: [],
    disciplinesList: [...DISCIPLINES],
    students: [],
    grades: {},
    propX: {},
    attS: {},
    attSeance: {},
    attT: {},
    attHx: {},
    alertsP: [],
    edt: { slots: [], periodes: [...DEFAULT_PERIODES], jours: [1, 2, 3, 4, 5, 6] },
    fees: {},
    payments: [],
    salPays: [],
    staff: [],
    pos: {},
  };
}

/*
 * What the pages read of each record, by kind. "id" and "ref" are required texts (an id is never
 * empty), "amount" a required number; the other kinds may be absent or null, which the pages read
 * as empty. Members not named are not looked at.
 */
const RECORD_RULES = {
  classes: {
    id: 'id', lib: 'text', niveau: 'number', serie: 'text', titulaire: 'text', titulaireNom: 'text',
    insN: 'number', insA: 'number', scolarite: 'number', autres: 'number',
  },
  subjects: {
    id: 'id', classId: 'ref', lib: 'text', libRel: 'text', coef: 'number', mode: 'text', ordre: 'number',
    staffId: 'text',
  },
  staff: {
    id: 'id', nom: 'text', civ: 'text', fonction: 'text', tel: 'text', disciplines: 'list', classesEns: 'list',
    base: 'number', taux: 'number', hJour: 'number', indem: 'number',
  },
  students: {
    id: 'id', mat: 'text', nom: 'text', prenoms: 'text', sexe: 'text', naiss: 'text', lieu: 'text', photo: 'text',
    classId: 'text', statut: 'text', inapte: 'list', parent: 'text', tel: 'text', remise: 'number', obs: 'text',
    arriere: 'number', sorti: 'flag',
  },
  payments: {
    id: 'id', studentId: 'ref', montant: 'amount', recu: 'number', date: 'text', heure: 'text', motif: 'text',
    mode: 'text', ref: 'text', par: 'text', payeur: 'text', mois: 'list', annule: 'flag', remb: 'flag',
    rembOf: 'text', rembRecu: 'number', imprime: 'flag', just: 'object',
  },
  users: {
    id: 'id', login: 'ref', nom: 'text', role: 'text', staffId: 'text', must: 'flag', alg: 'text', salt: 'text',
    hash: 'text', it: 'number',
  },
  journal: { t: 'text', u: 'text', a: 'text', d: 'text', m: 'text', i: 'text', r: 'text', h: 'text' },
  salPays: { id: 'id' },
  familles: { id: 'id' },
  responsables: { id: 'id' },
  liens: { id: 'id' },
  inscriptions: { id: 'id' },
  alertsP: { id: 'id', k: 'text', sid: 'text', d: 'text', st: 'text', t: 'text', tm: 'text' },
  prets: { id: 'id', staffId: 'text', date: 'text', montant: 'number', taux: 'number', statut: 'text', sched: 'list', paiements: 'list', modal: 'object' },
  comptes: { id: 'id', nom: 'ref', type: 'text', soldeInit: 'number', dateInit: 'text', actif: 'flag' },
  sessionsCaisse: { id: 'id', compte: 'ref', ouvertLe: 'text', heure: 'text', fond: 'number', statut: 'text', fermeLe: 'text', theorique: 'number', compte_: 'number', ecart: 'number' },
  mouvements: { id: 'id', date: 'text', type: 'text', de: 'text', vers: 'text', montant: 'number', motif: 'text', ref: 'text', inverseDe: 'text' },
  releves: { id: 'id', compte: 'ref', du: 'ref', au: 'ref', soldeDebut: 'number', soldeFin: 'number', statut: 'text', snap: 'object' },
  lignesReleve: { id: 'id', releve: 'ref', date: 'text', libelle: 'text', ref: 'text', montant: 'amount', statut: 'text' },
  rapprochements: { id: 'id', ligne: 'ref', releve: 'text', ops: 'list', etat: 'text' },
};
// Lists of texts.
const TEXT_LISTS = ['disciplinesList', 'resetUsed'];
const SCHOOL_TEXTS = ['nom', 'devise', 'ministere', 'cap', 'adresse', 'tel', 'ville', 'directeur', 'annee', 'formule',
  'logo', 'cachet', 'bulModele'];

const KIND_TEXTS = {
  id: 'un identifiant (texte non vide)', ref: 'un texte', text: 'un texte', amount: 'un nombre', number: 'un nombre',
  list: 'une liste', object: 'un objet', flag: 'vrai ou faux',
};

function fitsKind(value, kind) {
  switch (kind) {
    case 'id': return typeof value === 'string' && value !== '';
    case 'ref': return typeof value === 'string';
    case 'amount': return typeof value === 'number' && Number.isFinite(value);
    default: break;
  }
  if (value === undefined || value === null) return true;
  switch (kind) {
    case 'text': return typeof value === 'string';
    case 'number': return typeof value === 'number' && Number.isFinite(value);
    case 'list': return Array.isArray(value);
    case 'object': return isPlainObject(value);
    default: return typeof value === 'boolean';
  }
}

// The first member of RECORD that breaks RULES, as the words of the refusal; "" when none does.
function recordProblem(record, rules) {
  if (!isPlainObject(record)) return 'ce n\'est pas un objet';
  for (const [member, kind] of Object.entries(rules)) {
    if (!fitsKind(record[member], kind)) return `« ${member} » doit être ${KIND_TEXTS[kind]}`;
  }
  return '';
}

// Names the first bad record of the collection KEY, by its place and its id when it has a usable one.
function collectionProblem(key, records, check) {
  for (let i = 0; i < records.length; i++) {
    const problem = check(records[i]);
    if (!problem) continue;
    const id = isPlainObject(records[i]) && typeof records[i].id === 'string' && records[i].id ? ` « ${records[i].id} »` : '';
    return `données invalides (${key}, enregistrement n° ${i + 1}${id} : ${problem})`;
  }
  return '';
}

function recordsProblem(candidate) {
  for (const [key, rules] of Object.entries(RECORD_RULES)) {
    if (!(key in candidate)) continue;
    if (!Array.isArray(candidate[key])) return `données invalides (${key})`;
    const problem = collectionProblem(key, candidate[key], (record) => recordProblem(record, rules));
    if (problem) return problem;
  }
  for (const key of TEXT_LISTS) {
    if (!(key in candidate)) continue;
    if (!Array.isArray(candidate[key])) return `données invalides (${key})`;
    const problem = collectionProblem(key, candidate[key], (v) => (typeof v === 'string' ? '' : 'ce n\'est pas un texte'));
    if (problem) return problem;
  }
  const school = candidate.school;
  const text = SCHOOL_TEXTS.find((member) => !fitsKind(school[member], 'text'));
  return text ? `données invalides (school : « ${text} » doit être un texte)` : '';
}

// First failing rule wins; "" means the candidate may replace the current document. Beyond the
// top level, every record the pages read is checked, so that a file that passes can be drawn.
export function validateDocument(candidate) {
  if (!isPlainObject(candidate)) return 'fichier non reconnu';
  for (const key of LIST_MEMBERS) {
    if (key in candidate && !Array.isArray(candidate[key])) return `données invalides (${key})`;
  }
  for (const key of OBJECT_MEMBERS) {
    if (key in candidate && !isPlainObject(candidate[key])) return `données invalides (${key})`;
  }
  if (!('school' in candidate) || !('students' in candidate)) return 'fichier non reconnu';
  return recordsProblem(candidate);
}

// Adds the default value of every top-level member the document lacks. `dbv` stays absent on
// purpose: an absent version means a legacy document that the migration must still see.
export function completeDocument(doc) {
  const defaults = defaultDocument();
  for (const [key, value] of Object.entries(defaults)) {
    if (key === 'dbv') continue;
    if (doc[key] === undefined || (key === 'school' && !isPlainObject(doc.school))) doc[key] = value;
  }
  return doc;
}

export function completeSchool(doc) {
  for (const [key, value] of Object.entries(defaultSchool())) {
    if (doc.school[key] === undefined) doc.school[key] = value;
  }
  return doc;
}

export function applyEdition(doc, edition = EDITION) {
  const school = doc.school;
  if (school.bulModele !== 'moderne' && school.bulModele !== 'prestige') school.bulModele = edition.bulModele;
  school.maxEleves = edition.maxEleves;
  return doc;
}

const renumber = (index) => (Object.hasOwn(PERIODE_RENUMBER, index) ? PERIODE_RENUMBER[index] : index);

// Documents still on the former six-period day get the current day; placed lessons follow.
export function migrateTimetable(doc) {
  const edt = doc.edt;
  if (!isPlainObject(edt) || !Array.isArray(edt.periodes)) return false;
  if (JSON.stringify(edt.periodes) !== JSON.stringify(FORMER_PERIODES)) return false;
  edt.periodes = [...DEFAULT_PERIODES];
  for (const slot of Array.isArray(edt.slots) ? edt.slots : []) {
    if (isPlainObject(slot) && Number.isInteger(slot.periode)) slot.periode = renumber(slot.periode);
  }
  if (isPlainObject(doc.attHx)) {
    const moved = {};
    for (const [key, value] of Object.entries(doc.attHx)) {
      const parts = key.split('|');
      if (parts.length >= 3 && /^\d+$/.test(parts[2])) parts[2] = String(renumber(Number(parts[2])));
      moved[parts.join('|')] = value;
    }
    doc.attHx = moved;
  }
  return true;
}

// Load steps 3 to 6: defaults, edition, school defaults, timetable. The schema step follows apart,
// because it may need a restore point and a journal entry.
export function prepareDocument(doc, edition = EDITION) {
  completeDocument(doc);
  applyEdition(doc, edition);
  completeSchool(doc);
  migrateTimetable(doc);
  return doc;
}

// Each step brings a document from below its target up to it; they run in ascending order.
const MIGRATION_STEPS = [
  {
    target: 92,
    run(doc) {
      if (!isPlainObject(doc.perms)) doc.perms = {};
      if (typeof doc.bkseq !== 'number') doc.bkseq = 0;
    },
  },
];

export function storedVersion(doc) {
  return typeof doc.dbv === 'number' && Number.isFinite(doc.dbv) ? doc.dbv : LEGACY_DB_VERSION;
}

export function newerVersionWarning(stored) {
  return `Ces données ont été créées par une version plus récente (base ${stored} > ${DB_VERSION}). ` +
    'Mettez le logiciel à jour avant de les modifier.';
}

// What the schema migration will do, decided before anything changes, so that the restore point
// can be taken of the document as it was.
export function migrationPlan(doc) {
  const from = storedVersion(doc);
  const students = Array.isArray(doc.students) ? doc.students.length : 0;
  return {
    from,
    to: DB_VERSION,
    needed: from < DB_VERSION,
    warning: from > DB_VERSION ? newerVersionWarning(from) : '',
    restorePoint: from < DB_VERSION && students > 0 ? `avant migration ${from} → ${DB_VERSION}` : '',
  };
}

// Runs the steps the document needs. Returns the plan with the journal entry to write (or null).
export function migrateDocument(doc) {
  const plan = migrationPlan(doc);
  if (!plan.needed) return { ...plan, journal: null };
  for (const step of MIGRATION_STEPS) {
    if (step.target > plan.from) step.run(doc);
  }
  doc.dbv = DB_VERSION;
  return {
    ...plan,
    journal: {
      action: 'Migration de la base',
      detail: `${plan.from} → ${DB_VERSION}`,
      extra: { o: 'base', old: plan.from, nw: DB_VERSION },
    },
  };
}

// Takes the next number of a `seq` counter and stores the one after it.
export function nextCounterIn(doc, name) {
  if (!isPlainObject(doc.seq)) doc.seq = {};
  const stored = Number(doc.seq[name]);
  const value = Number.isInteger(stored) && stored >= 1 ? stored : 1;
  doc.seq[name] = value + 1;
  return value;
}

// The first account of a new database. It has no password: until one is defined on the
// first-start card, no login can match it, and its first login still forces a change.
export function initialAdministrator(id) {
  return {
    id,
    nom: 'Administrateur',
    login: 'admin',
    role: 'A',
    staffId: '',
    modele: '',
    titre: '',
    must: true,
  };
}
