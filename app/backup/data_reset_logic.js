// Emptying the school's data without touching the accounts: everything at once, or chosen
// categories together with the categories and records that depend on them, so that nothing left
// points at what went. No DOM: the page asks the password and makes the safety copy first.
import { requireRight, addRights } from '../core/accounts/rights.js';
import { defaultDocument } from '../core/store/document.js';

export const RESET_RIGHT = 'donnees.reinitialiser';
addRights([{ key: RESET_RIGHT, label: 'Effacer ou réinitialiser les données de l\'école' }], '');

export const RESET_WORD = 'REINITIALISER';

export const RESET_TEXTS = {
  nothing: 'Cochez au moins une rubrique.',
  word: 'Tapez REINITIALISER pour confirmer.',
  done: 'Réinitialisation effectuée.',
  erased: 'Données effacées.',
};

/*
 * In the order they are emptied. `members` are emptied as they are; `also` are the records of
 * other members that point at what the category erases (first-cycle flags, payment families,
 * collection notes, the lesson log, fee rows of classes…).
 */
export const CATEGORIES = [
  { key: 'notes', name: 'Notes et évaluations', desc: 'notes, devoirs, évaluations, observations, propositions de passage, résultats validés',
    members: ['grades', 'evals', 'evalNotes', 'obsMan', 'propX', 'def', 'g1c'] },
  { key: 'pres', name: 'Présences, absences et retards', desc: 'toutes les marques de présence',
    members: ['attS', 'attT', 'attHx', 'attSeance', 'attNum', 'absSel'] },
  { key: 'pay', name: 'Paiements des élèves', desc: 'reçus et versements enregistrés', members: ['payments'] },
  { key: 'msg', name: 'Messages aux parents et envois des enseignants', desc: 'messages préparés, alertes, journal des envois',
    members: ['notifs', 'sitSent', 'alertsP', 'ensLog'] },
  { key: 'tel', name: 'Numéros de téléphone des parents', desc: 'les élèves restent inscrits, seuls les numéros sont effacés', members: [] },
  { key: 'eleves', name: 'Élèves inscrits',
    desc: 'dossiers des élèves, familles et codes du portail — efface aussi notes, présences, paiements, messages et numéros',
    members: ['students', 'inscriptions', 'responsables', 'liens', 'familles', 'parInv', 'famv', 'famIgnore', 'docsEL', 'famPay', 'recouv'],
    implies: ['notes', 'pres', 'pay', 'msg', 'tel'] },
  { key: 'pers', name: 'Personnel et enseignants',
    desc: 'fiches, salaires, prêts ; les matières et classes perdent leur enseignant ou titulaire ; emploi du temps vidé',
    members: ['staff', 'salPays', 'prets', 'fichesPers', 'ensInv', 'paieVerrou', 'pointage'] },
  { key: 'struct', name: 'Classes, matières et emploi du temps', desc: 'efface aussi tous les élèves et ce qui s\'y rattache',
    members: ['classes', 'subjects', 'cahier', 'cahierPdf'], implies: ['eleves', 'notes', 'pres', 'pay', 'msg', 'tel'] },
];

const byKey = new Map(CATEGORIES.map((c) => [c.key, c]));
const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const sizeOf = (v) => (Array.isArray(v) ? v.length : isObject(v) ? Object.keys(v).length : 0);
const isTelKey = (k) => /^tel/i.test(k);
const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);

// The shown size of a category: entries of its members, students with a number, or classes and subjects.
export function categorySize(doc, key) {
  if (key === 'tel') return list(doc, 'students').filter((s) => Object.keys(s).some((k) => isTelKey(k) && s[k])).length;
  if (key === 'struct') return `${list(doc, 'classes').length} classe(s), ${list(doc, 'subjects').length} matière(s)`;
  return byKey.get(key).members.reduce((n, m) => n + sizeOf(doc?.[m]), 0);
}

// The ticked keys with those they imply, and which of them are locked by another.
export function withImplied(keys) {
  const chosen = new Set(keys.filter((k) => byKey.has(k)));
  const locked = new Set();
  for (const k of [...chosen]) for (const implied of byKey.get(k).implies || []) { chosen.add(implied); locked.add(implied); }
  return { keys: CATEGORIES.map((c) => c.key).filter((k) => chosen.has(k)), locked };
}

export const PRESETS = [
  { label: 'Nouvelle liste d\'élèves (garder classes, matières, personnel et réglages)', keys: ['eleves'] },
  { label: 'Notes, présences et messages seulement', keys: ['notes', 'pres', 'msg'] },
  { label: 'Tout sauf comptes et réglages', keys: ['struct', 'pers'] },
];

function empty(doc, member) {
  if (Array.isArray(doc[member])) doc[member] = [];
  else if (isObject(doc[member])) doc[member] = {};
}

function clearSlots(doc) {
  if (isObject(doc.edt)) doc.edt.slots = [];
}

const EXTRA = {
  notes(doc) {
    doc.lock = {};
    if (isObject(doc.school?.bulMod)) {
      delete doc.school.bulMod.exam;
      delete doc.school.bulMod.valid;
    }
  },
  tel(doc, keys) {
    if (keys.includes('eleves')) return;
    for (const record of [...list(doc, 'students'), ...list(doc, 'responsables')]) {
      for (const k of Object.keys(record)) if (isTelKey(k)) record[k] = '';
    }
  },
  eleves(doc) {
    doc.seq = { ...(doc.seq || {}), mat: 1 };
  },
  pers(doc) {
    for (const s of list(doc, 'subjects')) s.staffId = '';
    for (const c of list(doc, 'classes')) { c.titulaire = ''; c.titulaireNom = ''; }
    for (const u of list(doc, 'users')) u.staffId = '';
    clearSlots(doc);
  },
  struct(doc) {
    clearSlots(doc);
    // Fee rows and payment terms are kept per class: without classes they point at nothing.
    if (isObject(doc.finx)) {
      if (isObject(doc.finx.tarifs)) doc.finx.tarifs = {};
      if (isObject(doc.finx.mod?.cls)) doc.finx.mod.cls = {};
    }
  },
};

/*
 * KEYS ticked, WORD typed: the categories and what they imply emptied in the table's order.
 * { ok, journal, notice } or { ok: false, error } with nothing changed.
 */
// What stops the reset before anything is asked: "" when the ticks and the word are right.
export function resetProblem(keys, word) {
  if (!withImplied(keys).keys.length) return RESET_TEXTS.nothing;
  return String(word ?? '').trim().toUpperCase() === RESET_WORD ? '' : RESET_TEXTS.word;
}

export function resetData(doc, ctx, keys, word) {
  if (!requireRight(doc, ctx.user, RESET_RIGHT, ctx.hooks || {})) return { ok: false, error: '' };
  const problem = resetProblem(keys, word);
  if (problem) return { ok: false, error: problem };
  const { keys: chosen } = withImplied(keys);
  for (const key of chosen) {
    for (const member of byKey.get(key).members) empty(doc, member);
    EXTRA[key]?.(doc, chosen);
  }
  return { ok: true, journal: [{ action: 'Réinitialisation des données', detail: chosen.join(', ') }], notice: RESET_TEXTS.done };
}

// What erase-all keeps of the current document: the accounts, their rights, the recovery data
// and the reset files already used (so that a used file cannot work twice).
const KEPT = ['users', 'perms', 'recov', 'resetUsed'];

// The document that "Effacer toutes les données" leaves: the default document with the kept members.
export function erasedDocument(doc) {
  const fresh = defaultDocument();
  for (const member of KEPT) if (doc[member] !== undefined) fresh[member] = doc[member];
  return fresh;
}

export function mayErase(doc, ctx) {
  return requireRight(doc, ctx.user, RESET_RIGHT, ctx.hooks || {});
}
