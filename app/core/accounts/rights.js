// Profiles, the rights catalogue, per-user exceptions, presets, page access and the teacher's scope.
// Every function takes the document and the user it decides for: session.js binds them to the
// current document and the logged-in user under the same names.
import { compareFr } from '../values.js';

export const PROFILE_LETTERS = 'ADSCE';
export const PROFILE_NAMES = { A: 'Administrateur', D: 'Directeur', S: 'Secrétariat', C: 'Comptable', E: 'Enseignant' };
// Family accounts of the portal: known letter, no rights, no login here.
export const FAMILY_LETTER = 'P';

export const refusalText = (key) => `Action non autorisée pour votre profil (${key}).`;

// Display order; features append theirs at start-up through addRights.
const catalogue = [
  ['eleves.view', 'Voir les élèves'],
  ['eleves.create', 'Inscrire un élève'],
  ['eleves.edit', 'Modifier un élève'],
  ['eleves.delete', 'Supprimer définitivement un élève'],
  ['notes.view', 'Voir les notes'],
  ['notes.create', 'Saisir des notes'],
  ['notes.edit', 'Modifier des notes'],
  ['notes.validate', 'Valider les notes'],
  ['notes.lock', 'Verrouiller les notes'],
  ['finance.view', 'Voir la finance'],
  ['finance.create_payment', 'Enregistrer un paiement'],
  ['finance.cancel_payment', 'Annuler / restaurer un reçu'],
  ['finance.create_expense', 'Enregistrer une dépense'],
  ['finance.cancel_expense', 'Annuler une dépense'],
  ['finance.view_reports', 'Voir les rapports financiers'],
  ['payroll.view', 'Voir les salaires'],
  ['payroll.manage', 'Gérer les salaires'],
  ['users.view', 'Voir les utilisateurs'],
  ['users.create', 'Créer un utilisateur'],
  ['users.edit', 'Modifier un utilisateur'],
  ['users.disable', 'Désactiver un utilisateur'],
  ['backup.create', 'Créer une sauvegarde'],
  ['backup.restore', 'Restaurer une sauvegarde'],
  ['settings.edit', 'Modifier les paramètres'],
  ['caisse.view', 'Caisses et comptes : consulter'],
  ['caisse.open', 'Caisses : ouvrir une caisse'],
  ['caisse.close', 'Caisses : fermer une caisse'],
  ['caisse.movement', 'Caisses : enregistrer un mouvement'],
  ['caisse.cancel', 'Caisses : annuler un mouvement, rouvrir une session'],
  ['caisse.manage', 'Caisses : gérer comptes et réglages'],
  ['caisse.reconcile', 'Caisses : rapprocher les relevés'],
  ['expense.validate', 'Dépenses : valider, rejeter ou annuler une demande'],
  ['expense.suppliers', 'Dépenses : gérer les fournisseurs'],
  ['pointage.view', 'Pointage des enseignants : consulter'],
  ['pointage.qr', 'Pointage : gérer le QR, la position et la tolérance'],
  ['pointage.valider', 'Pointage : valider et corriger les heures'],
  ['pointage.paie', 'Pointage : source des heures, ajustements et verrouillage de la paie'],
  ['recouvrement.noter', 'Recouvrement : noter relances et engagements'],
  ['recouvrement.annuler', "Recouvrement : annuler une ligne de l'historique"],
  ['pointage.corriger', "Pointage : corriger les heures d'arrivée et de départ"],
].map(([key, label]) => ({ key, label }));

// The direction may do everything but manage accounts and empty the school's data.
const DIRECTION_EXCLUDED = new Set(['users.create', 'users.edit', 'users.disable', 'donnees.reinitialiser']);
// Profiles A and D follow the catalogue; the others hold these lists.
const listedDefaults = {
  S: new Set(['eleves.view', 'eleves.create', 'eleves.edit', 'notes.view', 'finance.view', 'finance.create_payment']),
  C: new Set(['eleves.view', 'finance.view', 'finance.create_payment', 'finance.cancel_payment', 'finance.create_expense',
    'finance.cancel_expense', 'finance.view_reports', 'payroll.view', 'payroll.manage', 'caisse.view', 'caisse.open',
    'caisse.close', 'caisse.movement', 'caisse.reconcile', 'expense.suppliers', 'pointage.view', 'recouvrement.noter']),
  E: new Set(['eleves.view', 'notes.view', 'notes.create', 'notes.edit']),
};

export function rightsCatalogue() {
  return catalogue.map((r) => ({ ...r }));
}

export const rightLabel = (key) => (catalogue.find((r) => r.key === key) || { label: key }).label;
const inCatalogue = (key) => catalogue.some((r) => r.key === key);

// Rights that some operation of the running build checks. The rights page offers only these
// (and those of the registered pages of PAGE_RIGHTS): denying a right that guards nothing yet
// would promise a protection that does not exist.
const usedRights = new Set();

export function useRights(keys) {
  for (const key of keys) if (key) usedRights.add(key);
}

export const rightIsUsed = (key) => usedRights.has(key);

// The catalogue keys the rights page offers; pageExists(id) tells whether a page is registered.
export function offeredRights(pageExists = () => false) {
  const viaPages = new Set(Object.entries(PAGE_RIGHTS).filter(([id]) => pageExists(id)).map(([, key]) => key));
  return catalogue.map((r) => r.key).filter((key) => usedRights.has(key) || viaPages.has(key));
}

// A feature's rights: [{key, label}] appended when absent, given to the profiles named in
// `letters` (A and D follow the catalogue anyway). A feature adds the rights its operations check,
// so they count as used.
export function addRights(rights, letters = '') {
  for (const { key, label } of rights) {
    if (!key) continue;
    usedRights.add(key);
    if (!inCatalogue(key)) catalogue.push({ key, label: label || key });
    for (const letter of uniqueLetters(letters)) if (listedDefaults[letter]) listedDefaults[letter].add(key);
  }
}

export function profileHasRight(letter, key) {
  if (!inCatalogue(key)) return false;
  if (letter === 'A') return true;
  if (letter === 'D') return !DIRECTION_EXCLUDED.has(key);
  return !!listedDefaults[letter] && listedDefaults[letter].has(key);
}

export function profileRights(letter) {
  return catalogue.filter((r) => profileHasRight(letter, r.key)).map((r) => r.key);
}

export function uniqueLetters(letters) {
  return [...new Set(String(letters ?? '').replace(/\s+/g, ''))].join('');
}

const list = (value) => (Array.isArray(value) ? value.filter((k) => typeof k === 'string') : []);

export function userExceptions(doc, user) {
  const entry = user && doc && doc.perms && typeof doc.perms === 'object' ? doc.perms[user.id] : null;
  return { grant: list(entry && entry.grant), deny: list(entry && entry.deny) };
}

// A denial wins over a grant; a grant wins over the profile's default.
export function hasRight(doc, user, key) {
  if (!user || !key) return false;
  if (user.role === FAMILY_LETTER) return false;
  const { grant, deny } = userExceptions(doc, user);
  if (deny.includes(key)) return false;
  if (grant.includes(key)) return true;
  return profileHasRight(user.role, key);
}

export const can = (doc, user, key) => hasRight(doc, user, key);

// hooks: { notify(message, kind), logOperation(action, detail, extra) }; a refusal is shown and
// journalled here so that every guarded operation only has to stop.
export function requireRight(doc, user, key, hooks = {}) {
  if (hasRight(doc, user, key)) return true;
  if (hooks.notify) hooks.notify(refusalText(key), 'error');
  if (hooks.logOperation) hooks.logOperation('Accès refusé', key, { r: 'REFUSÉ', o: 'permission', id: key });
  return false;
}

export const SUBJECT_REFUSAL_TEXT = 'Action non autorisée pour cette matière.';

/*
 * Writing a grade: either right suffices; the refusal names notes.edit. A teacher also has to
 * teach the subject (given as a record): an account not linked to a staff record writes nothing.
 */
export function requireGradeRight(doc, user, hooks = {}, subject = null) {
  if (!hasRight(doc, user, 'notes.create') && !requireRight(doc, user, 'notes.edit', hooks)) return false;
  const outside = isUnlinkedTeacher(user) || (subject && !mayEditSubject(doc, user, subject));
  if (!outside) return true;
  if (hooks.notify) hooks.notify(isUnlinkedTeacher(user) ? UNLINKED_TEACHER_TEXT : SUBJECT_REFUSAL_TEXT, 'error');
  if (hooks.logOperation) {
    hooks.logOperation('Accès refusé', subject ? `notes.edit : ${subject.lib || subject.id}` : 'notes.edit',
      { r: 'REFUSÉ', o: 'permission', id: 'notes.edit' });
  }
  return false;
}

export function hasProfile(doc, user, letters) {
  if (!letters) return true;
  return !!user && !!user.role && String(letters).includes(user.role);
}

// A page listed here is visible only to users who hold the right, on top of its profile letters.
export const PAGE_RIGHTS = {};
const mapPages = (right, ids) => { for (const id of ids.split(' ')) PAGE_RIGHTS[id] = right; };
mapPages('finance.view', 'paiements frais paiement_famille finance relances debiteurs echeancier echeances tarifs' +
  ' depenses tickets centre_fin depenses_achats');
mapPages('caisse.view', 'caisses');
mapPages('payroll.view', 'salaires prets ens360');
mapPages('pointage.view', 'pointage pointage_heures');
mapPages('users.view', 'utilisateurs droits');
mapPages('backup.create', 'sauvegarde bkauto');
mapPages('settings.edit', 'parametres portail_familles portail_ens accueil_portail connexion');
mapPages('notes.view', 'evaluations bulletins_eval fiches_ens');
mapPages('eleves.view', 'presences_seance cahier');

// Allowed and read-only letters applied at start-up to pages registered by other features, and the
// letters of the administration pages.
export const PAGE_ACCESS = {
  utilisateurs: { roles: 'A' },
  droits: { roles: 'A' },
  parametres: { roles: 'AD' },
  journal: { roles: 'AD' },
  journal_det: { roles: 'AD' },
  audit: { roles: 'AD' },
  controles: { roles: 'AD' },
  integrite: { roles: 'AD' },
  annee: { roles: 'AD' },
  archives: { roles: 'AD' },
  protection_base: { roles: 'A' },
  eleves: { roles: 'ADSCE', ro: 'CE' },
  dossiers: { roles: 'ADSCE', ro: 'CE' },
  paiements: { roles: 'ADSCD', ro: 'D' },
  frais: { roles: 'ADSCD', ro: 'D' },
  paiement_famille: { roles: 'ADSCD', ro: 'D' },
  salaires: { roles: 'ADC', ro: 'D' },
  personnel: { roles: 'ADC', ro: 'D' },
  finance: { roles: 'ADC', ro: 'D' },
  relances: { roles: 'ADC', ro: 'D' },
  echeances: { roles: 'ADC', ro: 'D' },
  sauvegarde: { roles: 'A' },
};

// Puts the letters of PAGE_ACCESS on a registered page record (a letter given twice counts once).
export function adjustPageAccess(page) {
  const access = page && PAGE_ACCESS[page.id];
  if (!access) return page;
  page.roles = uniqueLetters(access.roles);
  if (access.ro !== undefined) page.ro = uniqueLetters(access.ro);
  return page;
}

/*
 * findPage(id) resolves the members of a space or hub (`sub`, a list of page ids): such an entry
 * is visible when at least one member other than itself is. An entry that names the right its
 * members serve (`subRight`) counts, for a user denied that right, only the members guarded by
 * another right he holds: the pages left over (a read-only list of terms) are pointless alone.
 */
export function pageVisible(doc, user, page, findPage = () => null) {
  if (!page || !user || !hasProfile(doc, user, page.roles)) return false;
  const right = PAGE_RIGHTS[page.id];
  if (right && !hasRight(doc, user, right)) return false;
  if (Array.isArray(page.sub)) {
    const denied = !!page.subRight && !hasRight(doc, user, page.subRight);
    return page.sub.some((id) => id !== page.id && (!denied || !!PAGE_RIGHTS[id])
      && pageVisible(doc, user, findPage(id), findPage));
  }
  return true;
}

export function isReadOnly(doc, user, page) {
  return !!user && !user.must && !!page && !!page.ro && !!user.role && String(page.ro).includes(user.role);
}

const startWord = (text) => String(text ?? '').replace(/^[^\p{L}\p{N}]+/u, '');

/*
 * Buttons hidden without the right that the operation behind them needs. Hiding is a comfort,
 * never the guard: the operation itself calls requireRight (the expense and salary-advance forms
 * check finance.create_expense and payroll.manage when they open, not their titles).
 */
export function buttonRight(text) {
  const start = startWord(text);
  if (start.startsWith('Nouvelle inscription')) return 'eleves.create';
  if (start.startsWith('Nouvelle dépense')) return 'finance.create_expense';
  return '';
}

export const PRESETS = [
  {
    key: 'proviseur', label: 'Proviseur', base: 'D', grant: [], deny: [],
    summary: "Toute la gestion de l'école (élèves, notes, finances, personnel, sauvegarde, paramètres), sans créer ni modifier les comptes.",
  },
  {
    key: 'censeur', label: 'Censeur', base: 'D', grant: [],
    deny: ['finance.view', 'finance.create_payment', 'finance.cancel_payment', 'finance.create_expense',
      'finance.cancel_expense', 'finance.view_reports', 'payroll.view', 'payroll.manage', 'backup.restore', 'settings.edit'],
    summary: 'Pédagogie : élèves, notes (saisie, validation, verrouillage), présences, emploi du temps, bulletins ; ' +
      'sans finances, salaires, restauration ni paramètres.',
  },
  {
    key: 'surveillant', label: 'Surveillant général', base: 'S', grant: [],
    deny: ['finance.view', 'finance.create_payment', 'eleves.create'],
    summary: 'Vie scolaire : consultation et mise à jour des élèves, présences, consultation des notes ; ' +
      'sans finances ni nouvelles inscriptions.',
  },
];

export const findPreset = (key) => PRESETS.find((p) => p.key === key) || null;

export function presetHasRight(preset, key) {
  if (preset.deny.includes(key)) return false;
  return preset.grant.includes(key) || profileHasRight(preset.base, key);
}

// The account takes the preset's base profile, key, label and a copy of its exceptions.
export function applyPreset(doc, user, preset) {
  user.role = preset.base;
  user.modele = preset.key;
  user.titre = preset.label;
  setExceptions(doc, user.id, { grant: [...preset.grant], deny: [...preset.deny] });
}

export function removePreset(doc, user) {
  user.modele = '';
  user.titre = '';
  if (doc.perms) delete doc.perms[user.id];
}

// Both lists empty: the entry goes.
export function setExceptions(doc, userId, { grant, deny }) {
  if (!doc.perms || typeof doc.perms !== 'object') doc.perms = {};
  if (!grant.length && !deny.length) delete doc.perms[userId];
  else doc.perms[userId] = { grant: [...grant], deny: [...deny] };
}

export function exceptionsText({ grant, deny }) {
  const parts = [...grant.map((k) => `+${k}`), ...deny.map((k) => `−${k}`)];
  return parts.length ? parts.join(' ') : '—';
}

const shownRights = (keys) => (keys ? catalogue.filter((r) => keys.includes(r.key)) : catalogue);

// Rows of the "Matrice par profil" card and of the presets table; KEYS limits them to the rights
// offered (all when absent).
export function profileMatrix(keys) {
  return shownRights(keys).map(({ key, label }) => ({
    key, label, cells: [...PROFILE_LETTERS].map((letter) => (profileHasRight(letter, key) ? '✔' : '—')),
  }));
}

export function presetMatrix(keys) {
  return shownRights(keys).map(({ key, label }) => ({
    key, label, cells: PRESETS.map((preset) => (presetHasRight(preset, key) ? '✔' : '—')),
  }));
}

export const RIGHT_CHOICES = { inherit: '', grant: 'Accordé', deny: 'Refusé' };

// One row per right for the rights dialog: the inherited default and the current choice.
export function rightsDialogRows(doc, user, keys) {
  const { grant, deny } = userExceptions(doc, user);
  return shownRights(keys).map(({ key, label }) => {
    const inherited = profileHasRight(user.role, key);
    return {
      key, label,
      inheritLabel: inherited ? 'Hérité (oui)' : 'Hérité (non)',
      choice: deny.includes(key) ? 'deny' : grant.includes(key) ? 'grant' : 'inherit',
    };
  });
}

/*
 * Saves the rights dialog: choices maps a right key to "inherit", "grant" or "deny"; a right the
 * dialog did not offer keeps its exception (a preset's denial of a right not offered yet).
 * Returns { ok: false, error } (error "" when requireRight has already shown its refusal) or
 * { ok: true, journal } with the entry to write.
 */
export function saveUserRights(doc, actor, target, choices, hooks = {}) {
  if (!requireRight(doc, actor, 'users.edit', hooks)) return { ok: false, error: '' };
  const before = userExceptions(doc, target);
  const grant = [];
  const deny = [];
  for (const { key } of catalogue) {
    const choice = key in choices ? choices[key] : before.deny.includes(key) ? 'deny' : before.grant.includes(key) ? 'grant' : '';
    if (choice === 'grant') grant.push(key);
    else if (choice === 'deny') deny.push(key);
  }
  if (actor && target && actor.id === target.id && deny.includes('users.edit')) {
    return { ok: false, error: 'Vous ne pouvez pas vous retirer le droit de gérer les comptes.' };
  }
  setExceptions(doc, target.id, { grant, deny });
  return {
    ok: true,
    journal: [{
      action: 'Droits modifiés',
      detail: target.login,
      extra: { o: 'utilisateur', id: target.id, old: JSON.stringify(before), nw: JSON.stringify({ grant, deny }) },
    }],
  };
}

const isFirstCycle = (cls) => !!cls && Number(cls.niveau) >= 1 && Number(cls.niveau) <= 6;

// The teacher of a subject: the first-cycle class teacher, else the subject's own teacher, else
// the one teaching its discipline in that class, else one teaching it without class restriction.
export function subjectTeacher(doc, subject) {
  if (!subject) return null;
  const staff = Array.isArray(doc.staff) ? doc.staff : [];
  const byId = (id) => staff.find((s) => s && s.id === id) || null;
  const cls = (doc.classes || []).find((c) => c && c.id === subject.classId);
  if (isFirstCycle(cls) && cls.titulaire && byId(cls.titulaire)) return byId(cls.titulaire);
  if (subject.staffId) return byId(subject.staffId);
  if (!subject.groupe) return null;
  const candidates = staff.filter((s) => s && Array.isArray(s.disciplines) && s.disciplines.includes(subject.groupe));
  return candidates.find((s) => Array.isArray(s.classesEns) && s.classesEns.includes(subject.classId)) ||
    candidates.find((s) => !Array.isArray(s.classesEns) || s.classesEns.length === 0) || null;
}

export function classSubjects(doc, classId) {
  return (doc.subjects || []).filter((s) => s && s.classId === classId)
    .sort((a, b) => (Number(a.ordre) || 0) - (Number(b.ordre) || 0) || compareFr(a.lib, b.lib));
}

export const UNLINKED_TEACHER_TEXT = 'Compte enseignant non relié au personnel. ' +
  'Vous pouvez consulter les notes mais pas les modifier. ' +
  "Demandez à l'administration de relier votre compte à votre fiche dans « Utilisateurs ».";

export const isUnlinkedTeacher = (user) => !!user && user.role === 'E' && !user.staffId;

export function mayEditSubject(doc, user, subject) {
  if (!user || !subject) return false;
  if (user.role !== 'E') return true;
  if (!user.staffId) return false;
  const teacher = subjectTeacher(doc, subject);
  return !!teacher && teacher.id === user.staffId;
}

// The subjects of a class (record or id) that the user may grade.
export function teacherSubjects(doc, user, cls) {
  const classId = cls && typeof cls === 'object' ? cls.id : cls;
  return classSubjects(doc, classId).filter((s) => mayEditSubject(doc, user, s));
}

// Class ids where a linked teacher teaches (through a subject, then the classes ticked on his
// record); every class for other profiles, none for an unlinked teacher.
export function teacherClassIds(doc, user) {
  const classes = (doc.classes || []).filter(Boolean);
  if (!user) return [];
  if (user.role !== 'E') return classes.map((c) => c.id);
  if (!user.staffId) return [];
  const ids = [];
  for (const subject of doc.subjects || []) {
    const teacher = subjectTeacher(doc, subject);
    if (teacher && teacher.id === user.staffId && !ids.includes(subject.classId)) ids.push(subject.classId);
  }
  const record = (doc.staff || []).find((s) => s && s.id === user.staffId);
  for (const id of (record && Array.isArray(record.classesEns) ? record.classesEns : [])) if (!ids.includes(id)) ids.push(id);
  return ids.filter((id) => classes.some((c) => c.id === id));
}
