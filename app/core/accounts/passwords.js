// Account passwords: the stored hash record, its check, the failed-login counters and the verdict
// of a login attempt. No DOM, no storage, no clock: the login screen passes `now` and applies the
// verdict (notices, session storage, current user, journal).
import { pbkdf2Derive, sha256HexOf, subtleOf, utf8 } from '../sha256.js';
import { isoDate } from '../values.js';

export const PASSWORD_ITERATIONS = 210000;
export const SALT_BYTES = 16;
// Former hashes were SHA-256 of this prefix followed by the password.
export const LEGACY_PREFIX = 'qv$';
export const MAX_FAILURES = 5;
export const BLOCK_MS = 5 * 60 * 1000;
// Failed password recoveries are counted in the same table under this key.
export const RECOVERY_LOCK_KEY = '@recup';

export const LOGIN_TEXTS = {
  wrong: 'Identifiant ou mot de passe incorrect.',
  family: "Ce compte famille n'est pas utilisable dans cette édition.",
  blockedAction: 'Compte bloqué',
  blockedDetail: ' : 5 échecs de connexion',
};

export const lockedText = (minutes) => `Trop d'essais : compte bloqué encore ${minutes} min.`;
export const suspendedText = (situation) => `Accès suspendu : ${situation || 'situation du personnel'}. Contactez la direction.`;

// Options shared by the hashing functions: { subtle } (null forces our own code) and { random(n) }.
const subtleFrom = (opts) => ('subtle' in opts ? opts.subtle : subtleOf());

export function randomBytes(n, opts = {}) {
  if (opts.random) return opts.random(n);
  return globalThis.crypto.getRandomValues(new Uint8Array(n));
}

// In slices: String.fromCharCode over a whole large buffer would overflow the call stack.
const BASE64_SLICE = 8192;
export function bytesToBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += BASE64_SLICE) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + BASE64_SLICE));
  }
  return btoa(text);
}

export function base64ToBytes(text) {
  const raw = atob(String(text));
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// No early exit, so the time taken does not tell how much of a guess was right.
export function constantTimeEqual(a, b) {
  const x = String(a ?? '');
  const y = String(b ?? '');
  let diff = x.length ^ y.length;
  const longest = Math.max(x.length, y.length);
  for (let i = 0; i < longest; i++) {
    diff |= (i < x.length ? x.charCodeAt(i) : 0) ^ (i < y.length ? y.charCodeAt(i) : 0);
  }
  return diff === 0;
}

export async function derivePasswordBase64(password, salt, iterations, opts = {}) {
  const saltBytes = typeof salt === 'string' ? base64ToBytes(salt) : salt;
  return bytesToBase64(await pbkdf2Derive(utf8(password), saltBytes, iterations, subtleFrom(opts)));
}

export async function legacyHash(password, opts = {}) {
  return sha256HexOf(LEGACY_PREFIX + String(password ?? ''), subtleFrom(opts));
}

// The hash members of an account in the current form, with a new random salt.
export async function passwordFields(password, opts = {}) {
  const salt = randomBytes(SALT_BYTES, opts);
  return {
    alg: 'pbkdf2',
    salt: bytesToBase64(salt),
    it: PASSWORD_ITERATIONS,
    hash: await derivePasswordBase64(password, salt, PASSWORD_ITERATIONS, opts),
  };
}

export async function hashPassword(user, password, opts = {}) {
  return Object.assign(user, await passwordFields(password, opts));
}

// An unknown identifier or a damaged record costs one full derivation all the same.
export async function dummyDerivation(password, opts = {}) {
  await derivePasswordBase64(password, new Uint8Array(SALT_BYTES), PASSWORD_ITERATIONS, opts);
  return false;
}

export const isLegacy = (user) => !!user && user.alg !== 'pbkdf2';

// { ok, legacy }: legacy is true when the record is still in the former form.
export async function verifyPassword(user, password, opts = {}) {
  if (!user || typeof user.hash !== 'string' || !user.hash) {
    return { ok: await dummyDerivation(password, opts), legacy: false };
  }
  if (!isLegacy(user)) {
    const iterations = Number.isInteger(user.it) && user.it > 0 ? user.it : PASSWORD_ITERATIONS;
    const derived = await derivePasswordBase64(password, user.salt || '', iterations, opts);
    return { ok: constantTimeEqual(derived, user.hash), legacy: false };
  }
  return { ok: constantTimeEqual(await legacyHash(password, opts), String(user.hash).toLowerCase()), legacy: true };
}

// true or false; a legacy record that matches is rewritten in the current form on the spot
// (the caller schedules the save).
export async function checkPassword(user, password, opts = {}) {
  const { ok, legacy } = await verifyPassword(user, password, opts);
  if (ok && legacy) await hashPassword(user, password, opts);
  return ok;
}

export const lockKey = (identifier) => String(identifier ?? '').trim().toLowerCase();

export function findUserByKey(doc, key) {
  const users = Array.isArray(doc.users) ? doc.users : [];
  return users.find((u) => u && lockKey(u.login) === key) || null;
}

// Minutes left, rounded up, while the key is blocked; 0 when it is free.
export function blockedMinutes(lock, key, now) {
  const entry = lock && lock[key];
  const until = entry ? Number(entry.until) || 0 : 0;
  return until > now ? Math.ceil((until - now) / 60000) : 0;
}

// Counts one failure on the lock table itself, read at the moment of counting so that two
// attempts running at once both count. Returns true when this failure blocks the key.
export function countFailure(lock, key, now) {
  const entry = lock[key] && typeof lock[key] === 'object' ? lock[key] : { n: 0, until: 0 };
  entry.n = (Number(entry.n) || 0) + 1;
  if (!(Number(entry.until) > 0)) entry.until = 0;
  let blocked = false;
  if (entry.n >= MAX_FAILURES) {
    entry.until = now + BLOCK_MS;
    entry.n = 0;
    blocked = true;
  }
  lock[key] = entry;
  return blocked;
}

// The staff record behind an account: by `staffId` only. A name shared by two people (or typed
// the same on an account and a record) must never tie an account to someone else's situation.
export function linkedStaff(doc, user) {
  if (!user || user.role === 'P' || !user.staffId) return null;
  const staff = Array.isArray(doc.staff) ? doc.staff : [];
  return staff.find((s) => s && s.id === user.staffId) || null;
}

export function isWithdrawn(staff, today) {
  if (!staff) return false;
  const situation = String(staff.situation ?? '').trim().toLowerCase();
  if (!situation.startsWith('mis') && !situation.startsWith('licenci')) return false;
  return !staff.sitDate || String(staff.sitDate) <= today;
}

// The situation text when the account's staff record is withdrawn, else "". An administrator's
// account is never suspended this way, so that no change of a staff record can lock the school
// out of its own administration.
export function suspendedSituation(doc, user, today) {
  if (!user || user.role === 'A') return '';
  const staff = linkedStaff(doc, user);
  return isWithdrawn(staff, today) ? String(staff.situation ?? '') : '';
}

// What an open session of a withdrawn employee gets when the shell is drawn; null when none.
export function sessionBarrier(doc, user, today) {
  const situation = suspendedSituation(doc, user, today);
  if (!situation) return null;
  return {
    notice: suspendedText(situation),
    journal: [{ action: `Session fermée : ${situation}`, detail: user.login, extra: { r: 'REFUSÉ', o: 'session', u: user.login } }],
  };
}

/*
 * The verdict of one login attempt, from the document as it stands, the typed identifier and
 * password and the time in milliseconds. It changes nothing; applyLoginVerdict does.
 *   outcome "locked":  the key is blocked; notice to show; the screen answers "locked".
 *   outcome "wrong":   a failure to count; the screen shows LOGIN_TEXTS.wrong.
 *   outcome "refused": right password but a family account or a withdrawn employee; notice (and
 *                      journal); the screen answers "locked".
 *   outcome "ok":      the user logs in; `rehash` holds the current-form fields of a legacy record.
 */
export async function loginVerdict(doc, identifier, password, now, opts = {}) {
  const key = lockKey(identifier);
  const minutes = blockedMinutes(doc.lock, key, now);
  if (minutes > 0) return { outcome: 'locked', answer: 'locked', key, notice: lockedText(minutes), journal: [] };
  const user = findUserByKey(doc, key);
  let ok = false;
  let rehash = null;
  if (user) {
    const result = await verifyPassword(user, password, opts);
    ok = result.ok;
    if (ok && result.legacy) rehash = await passwordFields(password, opts);
  } else {
    await dummyDerivation(password, opts);
  }
  if (!ok) return { outcome: 'wrong', answer: 'none', key, notice: LOGIN_TEXTS.wrong, journal: [] };
  const base = { key, user, rehash };
  if (user.role === 'P') return { ...base, outcome: 'refused', answer: 'locked', notice: LOGIN_TEXTS.family, journal: [] };
  const situation = suspendedSituation(doc, user, isoDate(new Date(now)));
  if (situation) {
    return {
      ...base,
      outcome: 'refused',
      answer: 'locked',
      notice: suspendedText(situation),
      journal: [{ action: `Connexion refusée : ${situation}`, detail: user.login, extra: { r: 'REFUSÉ', o: 'connexion', u: user.login } }],
    };
  }
  return { ...base, outcome: 'ok', answer: 'user', notice: '', journal: [{ action: 'Connexion', detail: user.login, extra: { u: user.login } }] };
}

// Applies the counters and the rehash of a verdict to the document. Returns the journal entries
// to write ({action, detail, extra}; extra.u names the account when nobody is logged in yet) and
// whether the document changed (a save to schedule).
export function applyLoginVerdict(doc, verdict, now) {
  if (verdict.outcome === 'locked') return { journal: [], changed: false };
  if (!doc.lock || typeof doc.lock !== 'object') doc.lock = {};
  if (verdict.outcome === 'wrong') {
    const journal = [];
    if (countFailure(doc.lock, verdict.key, now)) {
      journal.push({
        action: LOGIN_TEXTS.blockedAction,
        detail: verdict.key + LOGIN_TEXTS.blockedDetail,
        extra: { r: 'REFUSÉ', o: 'connexion', id: verdict.key },
      });
    }
    return { journal, changed: true };
  }
  delete doc.lock[verdict.key];
  if (verdict.rehash) {
    const record = (doc.users || []).find((u) => u && u.id === verdict.user.id) || verdict.user;
    Object.assign(record, verdict.rehash);
  }
  return { journal: verdict.journal.slice(), changed: true };
}
