// The rules of the accounts: the users page's checks, own and forced password changes, the
// recovery key and the maker's reset file, the workstation code and the inactivity delay.
// Nothing here touches the page or the storage; results carry the journal entries to write
// ({action, detail, extra}; extra.u names the account when it is not the logged-in user).
import {
  passwordFields, checkPassword, constantTimeEqual, derivePasswordBase64, bytesToBase64, randomBytes,
  lockKey, findUserByKey, blockedMinutes, countFailure, isWithdrawn, linkedStaff, RECOVERY_LOCK_KEY, SALT_BYTES,
} from './passwords.js';
import { checkPasswordRules, newPasswordProblem } from './password_rules.js';
import {
  PROFILE_NAMES, PROFILE_LETTERS, hasRight, refusalText, findPreset, applyPreset, removePreset, useRights,
} from './rights.js';
import { utf8, subtleOf } from '../sha256.js';
import { newId as makeId } from '../values.js';

// The maker's key for signed reset files; the matching private key never leaves the maker.
// A build may carry another one (QV_RESET_PUBLIC_KEY, see page/build.mjs); this one otherwise.
export const DEFAULT_RESET_PUBLIC_KEY = Object.freeze({
  kty: 'EC',
  crv: 'P-256',
  x: 'SDH0dXSUwcf8b-staI4A3aVUYyr5_LGi6vnxSQCn0Zg',
  y: 'pAXFMs3VmFtv3Ws5DxKWALT1G3Z06BLUt-p4mItt53I',
});
/* global QV_RESET_PUBLIC_KEY */
export const RESET_PUBLIC_KEY = Object.freeze(
  typeof QV_RESET_PUBLIC_KEY === 'object' && QV_RESET_PUBLIC_KEY !== null ? { ...QV_RESET_PUBLIC_KEY } : { ...DEFAULT_RESET_PUBLIC_KEY });

export const RECOVERY_ITERATIONS = 150000;
// Capital letters without I and O, then the digits 2 to 9: nothing a reader can confuse.
export const RECOVERY_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const WORKSTATION_VOLATILE = 'INS-VOLATILE';
export const DEFAULT_IDLE_MINUTES = 15;

// The account form and the removal of an account check these.
useRights(['users.create', 'users.edit']);

export const ACCOUNT_TEXTS = {
  duplicate: 'Cet identifiant existe déjà.',
  onlyAdminPromotes: 'Seul un administrateur peut créer ou promouvoir un administrateur.',
  promotionPrompt: 'Promotion en administrateur global : saisissez VOTRE mot de passe pour confirmer',
  promotionWrong: 'Mot de passe incorrect : promotion refusée.',
  lastAdmin: 'Impossible : il doit rester au moins un administrateur.',
  ownAdmin: 'Vous ne pouvez pas retirer votre propre profil Administrateur.',
  ownRemoval: 'Vous ne pouvez pas supprimer votre propre compte.',
  selfSuspension: 'Vous ne pouvez pas vous mettre à pied vous-même.',
  currentWrong: 'Mot de passe actuel incorrect.',
  tooManyTries: "Trop d'essais : fermez cette fenêtre et recommencez.",
  changed: 'Mot de passe modifié.',
  adminsOnly: 'Réservé aux administrateurs.',
  recoveryPrompt: 'Confirmez avec VOTRE mot de passe pour créer une clé de récupération',
  wrongPassword: 'Mot de passe incorrect.',
  recoveryDeleteQuestion: 'Supprimer la clé de récupération ? « Mot de passe oublié » ne fonctionnera plus avec elle.',
  noKey: '⚠ Aucune clé de récupération : si le mot de passe administrateur est oublié, ' +
    "seule une réinitialisation signée par l'éditeur permettra de rentrer.",
  keyAndLogin: "Saisissez l'identifiant et la clé.",
  keyWrong: 'Identifiant ou clé de récupération incorrect.',
  keyDone: 'Mot de passe changé. Connectez-vous. (La clé est maintenant périmée : un administrateur en créera une nouvelle.)',
  fileMissing: "Choisissez le fichier .qvr reçu de l'éditeur.",
  fileNoCrypto: "La vérification de la signature exige une connexion sécurisée (https) ou l'application Windows.",
  fileUnreadable: 'Fichier de réinitialisation illisible.',
  fileInvalid: 'Fichier non valide (signature incorrecte).',
  fileUsed: 'Ce fichier a déjà été utilisé.',
};

export const removeUserQuestion = (login) => `Supprimer l'utilisateur « ${login} » ?`;
export const recoveryBlockedText = (minutes) => `Trop d'essais : récupération bloquée encore ${minutes} min.`;
export const keyCardText = (recov, formatDate) =>
  `Une clé de récupération existe (créée le ${formatDate(recov.created)} par ${recov.by}). Elle ne peut plus être affichée.`;
export const workstationLine = (code) =>
  `Code d'installation de ce poste (pour un fichier de réinitialisation de l'éditeur) : ${code}`;
export const otherWorkstationText = (inst, code) => `Ce fichier est prévu pour un autre poste (${inst}). Code de ce poste : ${code}`;
export const expiredText = (exp) => `Ce fichier a expiré (${exp}). Demandez-en un nouveau.`;
export const unknownAccountText = (login) => `Le compte « ${login} » n'existe pas sur ce poste.`;
export const fileDoneText = (login) => `Mot de passe de « ${login} » changé. Connectez-vous.`;
export const idleNotice = (minutes) => `Session verrouillée après ${minutes} min d'inactivité.`;

const usersOf = (doc) => (Array.isArray(doc.users) ? doc.users.filter(Boolean) : []);

// The accounts of the users page: everything but family accounts of the portal.
export const listedAccounts = (doc) => usersOf(doc).filter((u) => u.role !== 'P');

export function profileText(user) {
  const name = PROFILE_NAMES[user.role] || user.role || '';
  return user.titre ? `${name} — ${user.titre}` : name;
}

export function loginTaken(doc, login, exceptId) {
  const key = lockKey(login);
  return usersOf(doc).some((u) => u.id !== exceptId && lockKey(u.login) === key);
}

const otherAdministrators = (doc, userId) => usersOf(doc).filter((u) => u.role === 'A' && u.id !== userId);

const refusal = (action, detail) => ({ action, detail, extra: { r: 'REFUSÉ', o: 'utilisateur' } });
const rightRefusal = (key) => ({ action: 'Accès refusé', detail: key, extra: { r: 'REFUSÉ', o: 'permission', id: key } });

/*
 * The checks of the account form, in order, stopping at the first failure.
 * values: { nom, login, role, staffId, modele, password }; existing: the record changed, or null.
 * hooks.askPassword(prompt) → the typed password or null (the promotion confirmation).
 * Returns { ok: false, error, journal } or { ok: true, role, preset, journal }.
 */
export async function checkUserForm(doc, actor, existing, values, hooks = {}, opts = {}) {
  const journal = [];
  const fail = (error) => ({ ok: false, error, journal });
  const login = String(values.login ?? '').trim();
  if (loginTaken(doc, login, existing ? existing.id : undefined)) return fail(ACCOUNT_TEXTS.duplicate);
  const password = String(values.password ?? '');
  if (!existing || password) {
    const problem = checkPasswordRules(password);
    if (problem) return fail(`Mot de passe : ${problem}`);
  }
  const preset = values.modele ? findPreset(values.modele) : null;
  const role = preset ? preset.base : values.role;
  if (!PROFILE_LETTERS.includes(role) || !role) return fail('Profil inconnu.');
  const wasAdmin = !!existing && existing.role === 'A';
  if (role === 'A' && !wasAdmin) {
    if (!actor || actor.role !== 'A') {
      journal.push(refusal('Promotion administrateur refusée', login));
      return fail(ACCOUNT_TEXTS.onlyAdminPromotes);
    }
    const typed = hooks.askPassword ? await hooks.askPassword(ACCOUNT_TEXTS.promotionPrompt) : null;
    if (typed === null || typed === undefined) return fail('');
    if (!(await checkPassword(actor, typed, opts))) {
      journal.push(refusal('Promotion administrateur refusée', login));
      return fail(ACCOUNT_TEXTS.promotionWrong);
    }
    journal.push({
      action: 'Promotion administrateur',
      detail: `${login} (par ${actor.login})`,
      extra: { o: 'utilisateur', old: existing ? existing.role : '', nw: 'A' },
    });
  }
  if (wasAdmin && role !== 'A') {
    if (otherAdministrators(doc, existing.id).length === 0) return fail(ACCOUNT_TEXTS.lastAdmin);
    if (actor && actor.id === existing.id) return fail(ACCOUNT_TEXTS.ownAdmin);
  }
  const right = existing ? 'users.edit' : 'users.create';
  if (!hasRight(doc, actor, right)) {
    journal.push(rightRefusal(right));
    return fail(refusalText(right));
  }
  return { ok: true, role, preset, journal };
}

/*
 * Writes a checked form into the document: the record (new or existing), a typed password
 * (which must then be changed at the next login), the preset and its exceptions.
 * Returns { user, journal } with the entries of this step.
 */
export async function applyUserForm(doc, existing, values, checked, opts = {}) {
  const journal = [];
  const record = existing || { id: opts.id || makeId(), must: false };
  const login = String(values.login ?? '').trim();
  const previousPreset = existing ? existing.modele || '' : '';
  Object.assign(record, {
    nom: String(values.nom ?? '').trim(),
    login,
    role: checked.role,
    staffId: values.staffId || '',
    modele: checked.preset ? checked.preset.key : '',
    titre: checked.preset ? checked.preset.label : '',
  });
  if (values.password) {
    Object.assign(record, await passwordFields(values.password, opts));
    record.must = true;
  }
  if (!existing) {
    if (!Array.isArray(doc.users)) doc.users = [];
    doc.users.push(record);
  }
  if (checked.preset && checked.preset.key !== previousPreset) {
    applyPreset(doc, record, checked.preset);
    journal.push({ action: 'Profil modèle appliqué', detail: `${login} : ${checked.preset.label}` });
  } else if (!checked.preset && previousPreset) {
    removePreset(doc, record);
    journal.push({ action: 'Profil modèle retiré', detail: login });
  }
  journal.push({ action: existing ? 'Utilisateur modifié' : 'Utilisateur créé', detail: login });
  return { user: record, journal };
}

// The whole save of the account form; see checkUserForm for the answer when refused.
export async function saveUserForm(doc, actor, existing, values, hooks = {}, opts = {}) {
  const checked = await checkUserForm(doc, actor, existing, values, hooks, opts);
  if (!checked.ok) return checked;
  const applied = await applyUserForm(doc, existing, values, checked, opts);
  return { ok: true, error: '', user: applied.user, journal: [...checked.journal, ...applied.journal] };
}

// The right comes first: a refused user learns nothing of the accounts.
export function removeUser(doc, actor, target) {
  if (!hasRight(doc, actor, 'users.edit')) {
    return { ok: false, error: refusalText('users.edit'), journal: [rightRefusal('users.edit')] };
  }
  if (actor && target.id === actor.id) return { ok: false, error: ACCOUNT_TEXTS.ownRemoval, journal: [] };
  if (target.role === 'A' && otherAdministrators(doc, target.id).length === 0) {
    return { ok: false, error: ACCOUNT_TEXTS.lastAdmin, journal: [] };
  }
  doc.users = usersOf(doc).filter((u) => u.id !== target.id);
  if (doc.perms) delete doc.perms[target.id];
  return { ok: true, error: '', journal: [{ action: 'Utilisateur supprimé', detail: target.login }] };
}

// A change of a staff record's situation that would withdraw the actor himself. `after` is the
// record as it would be saved. "" when allowed. Administrators are never suspended through their
// staff record (passwords.js), so no withdrawal can leave the school without one.
export function staffSituationProblem(doc, actor, after, today) {
  if (!isWithdrawn(after, today)) return '';
  const staffAfter = (doc.staff || []).map((s) => (s && s.id === after.id ? after : s));
  const view = { ...doc, staff: staffAfter };
  return actor && linkedStaff(view, actor) === after ? ACCOUNT_TEXTS.selfSuspension : '';
}

// The forced change at first login. Sets the new hash and clears `must` on success.
export async function forcedPasswordChange(user, password, confirmation, opts = {}) {
  const problem = newPasswordProblem(password, confirmation);
  if (problem) return { ok: false, error: problem, journal: [] };
  Object.assign(user, await passwordFields(password, opts));
  user.must = false;
  return { ok: true, error: '', journal: [{ action: 'Mot de passe changé', detail: user.login }] };
}

export const OWN_CHANGE_LIMIT = 5;

/*
 * "Changer mon mot de passe": failures is the dialog's counter so far. A wrong current password
 * is journalled and counted; at the fifth the screen closes every dialog (closeAll).
 */
export async function ownPasswordChange(user, current, next, failures, opts = {}) {
  const currentOk = current ? await checkPassword(user, current, opts) : false;
  if (!currentOk) {
    const count = failures + 1;
    return {
      ok: false,
      failures: count,
      closeAll: count >= OWN_CHANGE_LIMIT,
      error: count >= OWN_CHANGE_LIMIT ? ACCOUNT_TEXTS.tooManyTries : ACCOUNT_TEXTS.currentWrong,
      journal: [{ action: 'Changement de mot de passe refusé', detail: user.login, extra: { r: 'REFUSÉ', o: 'compte', id: user.login } }],
    };
  }
  const problem = checkPasswordRules(next);
  if (problem) return { ok: false, failures, closeAll: false, error: problem, journal: [] };
  Object.assign(user, await passwordFields(next, opts));
  return { ok: true, failures, closeAll: false, error: '', notice: ACCOUNT_TEXTS.changed,
    journal: [{ action: 'Mot de passe changé', detail: user.login }] };
}

export const logoutEntry = (user) => ({ action: 'Déconnexion', detail: user ? user.login : '' });

// A fresh database: the first administrator alone, still to change the password, and no data.
export function isFreshDatabase(doc) {
  const users = usersOf(doc);
  const empty = (value) => !value || (Array.isArray(value) ? value.length === 0 : Object.keys(value).length === 0);
  return users.length === 1 && users[0].login === 'admin' && users[0].must === true &&
    empty(doc.students) && empty(doc.payments) && empty(doc.grades);
}

// Where this page's data lives, from the page address.
export function dataLocationText({ protocol, hostname }) {
  if (protocol === 'file:') {
    return 'Données enregistrées dans CE navigateur (page ouverte depuis un fichier). ' +
      "Elles ne sont pas partagées avec l'application Windows ni avec un autre ordinateur.";
  }
  if (hostname === '127.0.0.1' || hostname === 'localhost') {
    return "Données de l'application Windows installée sur CET ordinateur. " +
      'Elles ne sont pas partagées avec la version Web ni avec un autre ordinateur : ' +
      'pour les retrouver ici, chargez une sauvegarde.';
  }
  return `Données du serveur ${hostname} (partagées par tous les postes connectés à ce serveur).`;
}

export function workstationCode(bytes) {
  return `INS-${[...bytes].map((b) => b.toString(16).padStart(2, '0')).join('').toUpperCase()}`;
}

export function newWorkstationCode(opts = {}) {
  return workstationCode(randomBytes(6, opts));
}

// `school.verrou` in minutes: empty or not a number reads 15; 0 (or less) means never.
export function idleMinutes(school) {
  const raw = school ? school.verrou : undefined;
  const n = raw === '' || raw === null || raw === undefined ? NaN : Number(raw);
  return Number.isFinite(n) ? n : DEFAULT_IDLE_MINUTES;
}

export function idleDelayMs(school) {
  const minutes = idleMinutes(school);
  return minutes > 0 ? minutes * 60000 : 0;
}

export function idleExpired(lastActivity, now, school) {
  const delay = idleDelayMs(school);
  return delay > 0 && now - lastActivity >= delay;
}

// Four groups of five characters from 20 random bytes.
export function formatRecoveryKey(bytes) {
  const chars = [...bytes].slice(0, 20).map((b) => RECOVERY_ALPHABET[b % 32]).join('');
  return chars.match(/.{5}/g).join('-');
}

export const normaliseRecoveryKey = (text) => String(text ?? '').toUpperCase().replace(/[^A-Z0-9]/g, '');

export function canCreateRecoveryKey(actor) {
  return !!actor && actor.role === 'A' ? '' : ACCOUNT_TEXTS.adminsOnly;
}

// The key shown once and the record stored in `recov`.
export async function makeRecoveryKey(by, createdIso, opts = {}) {
  const key = formatRecoveryKey(randomBytes(20, opts));
  const salt = randomBytes(SALT_BYTES, opts);
  const record = {
    salt: bytesToBase64(salt),
    it: RECOVERY_ITERATIONS,
    hash: await derivePasswordBase64(normaliseRecoveryKey(key), salt, RECOVERY_ITERATIONS, opts),
    created: createdIso,
    by,
  };
  return { key, record };
}

// Without a stored key a derivation still runs, so that the answer takes the usual time.
export async function checkRecoveryKey(recov, typed, opts = {}) {
  const normal = normaliseRecoveryKey(typed);
  if (!recov || !recov.hash || !recov.salt) {
    await derivePasswordBase64(normal, new Uint8Array(SALT_BYTES), RECOVERY_ITERATIONS, opts);
    return false;
  }
  const derived = await derivePasswordBase64(normal, recov.salt, Number(recov.it) || RECOVERY_ITERATIONS, opts);
  return constantTimeEqual(derived, recov.hash);
}

// Counts a failed recovery; returns the journal entries (the block at the fifth).
export function countRecoveryFailure(doc, now) {
  if (!doc.lock || typeof doc.lock !== 'object') doc.lock = {};
  return countFailure(doc.lock, RECOVERY_LOCK_KEY, now) ? [{ action: 'Récupération bloquée', detail: '5 échecs' }] : [];
}

// The two checks both modes start with; "" when they pass.
function recoveryStart(doc, password, confirmation, now) {
  const minutes = blockedMinutes(doc.lock, RECOVERY_LOCK_KEY, now);
  if (minutes > 0) return recoveryBlockedText(minutes);
  return newPasswordProblem(password, confirmation);
}

/*
 * Recovery with the key. Returns { ok: false, error, failure } (failure: to be counted with
 * countRecoveryFailure) or { ok: true, user, origin }.
 */
export async function recoverWithKey(doc, { login, key, password, confirmation }, now, opts = {}) {
  const start = recoveryStart(doc, password, confirmation, now);
  if (start) return { ok: false, error: start, failure: false };
  if (!String(login ?? '').trim() || !normaliseRecoveryKey(key)) return { ok: false, error: ACCOUNT_TEXTS.keyAndLogin, failure: false };
  const keyOk = await checkRecoveryKey(doc.recov, key, opts);
  const user = findUserByKey(doc, lockKey(login));
  if (!keyOk || !user) return { ok: false, error: ACCOUNT_TEXTS.keyWrong, failure: true };
  return { ok: true, user, origin: 'clé de récupération', notice: ACCOUNT_TEXTS.keyDone };
}

function base64UrlToBytes(text) {
  const b64 = String(text).replace(/-/g, '+').replace(/_/g, '/');
  const raw = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
  return Uint8Array.from(raw, (c) => c.charCodeAt(0));
}

// Web Crypto verifies r||s; a signature written as DER by other tools is brought to that form.
export function signatureBytes(bytes) {
  if (bytes.length === 64 || bytes[0] !== 0x30) return bytes;
  const out = new Uint8Array(64);
  let at = 2;
  for (let part = 0; part < 2; part++) {
    if (bytes[at] !== 0x02) return bytes;
    const length = bytes[at + 1];
    let value = bytes.subarray(at + 2, at + 2 + length);
    while (value.length > 32 && value[0] === 0) value = value.subarray(1);
    if (value.length > 32) return bytes;
    out.set(value, part * 32 + 32 - value.length);
    at += 2 + length;
  }
  return out;
}

export async function verifyResetSignature(payload, sig, publicKey, subtle) {
  const key = await subtle.importKey('jwk', { ...publicKey }, { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
  return subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, signatureBytes(base64UrlToBytes(sig)), utf8(payload));
}

// The last valid moment of a yyyy-mm-dd day, local time.
function endOfDay(day) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(day ?? ''));
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 23, 59, 59).getTime() : NaN;
}

// The clock may have been set back: the newest journal time counts as "now" when it is later.
function latestKnownTime(doc, now) {
  let latest = now;
  for (const entry of Array.isArray(doc.journal) ? doc.journal : []) {
    const t = entry ? Date.parse(entry.t) : NaN;
    if (t > latest) latest = t;
  }
  return latest;
}

/*
 * Recovery with the maker's file. fileText: the file's text, or null when none was chosen.
 * opts: { workstation (this workstation's code), publicKey, subtle }.
 * Returns { ok: false, error, failure } or { ok: true, user, origin, nonce, notice }.
 */
export async function recoverWithFile(doc, { fileText, password, confirmation }, now, opts = {}) {
  const start = recoveryStart(doc, password, confirmation, now);
  if (start) return { ok: false, error: start, failure: false };
  const subtle = 'subtle' in opts ? opts.subtle : subtleOf();
  if (!subtle) return { ok: false, error: ACCOUNT_TEXTS.fileNoCrypto, failure: false };
  if (fileText === null || fileText === undefined || fileText === '') return { ok: false, error: ACCOUNT_TEXTS.fileMissing, failure: false };
  let file;
  try {
    file = JSON.parse(fileText);
  } catch (error) {
    return { ok: false, error: ACCOUNT_TEXTS.fileUnreadable, failure: true, cause: error.message };
  }
  const invalid = { ok: false, error: ACCOUNT_TEXTS.fileInvalid, failure: true };
  if (!file || typeof file.payload !== 'string' || typeof file.sig !== 'string') return invalid;
  let payload;
  try {
    if (!(await verifyResetSignature(file.payload, file.sig, opts.publicKey || RESET_PUBLIC_KEY, subtle))) return invalid;
    payload = JSON.parse(file.payload);
  } catch (error) {
    return { ...invalid, cause: error.message };
  }
  if (!payload || payload.t !== 'RESET') return invalid;
  const code = opts.workstation || '';
  if (payload.inst !== code) return { ok: false, error: otherWorkstationText(payload.inst, code), failure: false };
  const end = endOfDay(payload.exp);
  if (!(end >= latestKnownTime(doc, now))) return { ok: false, error: expiredText(payload.exp), failure: false };
  const nonce = String(payload.nonce ?? '');
  if (!nonce || (Array.isArray(doc.resetUsed) && doc.resetUsed.includes(nonce))) {
    return { ok: false, error: ACCOUNT_TEXTS.fileUsed, failure: false };
  }
  const user = findUserByKey(doc, lockKey(payload.login));
  if (!user) return { ok: false, error: unknownAccountText(payload.login), failure: false };
  return { ok: true, user, origin: `fichier éditeur ${nonce.slice(0, 8)}`, nonce, notice: fileDoneText(user.login) };
}

/*
 * Applies a successful recovery: new hash, no forced change, counters of the account and of
 * recovery cleared, the key or the file's nonce spent. The caller flushes the document.
 */
export async function applyRecovery(doc, result, password, opts = {}) {
  const user = result.user;
  Object.assign(user, await passwordFields(password, opts));
  user.must = false;
  if (doc.lock) {
    delete doc.lock[lockKey(user.login)];
    delete doc.lock[RECOVERY_LOCK_KEY];
  }
  if (result.nonce) doc.resetUsed = [...(Array.isArray(doc.resetUsed) ? doc.resetUsed : []), result.nonce];
  else delete doc.recov;
  return [{ action: 'Mot de passe réinitialisé', detail: `via ${result.origin}`, extra: { o: 'utilisateur', u: user.login } }];
}

