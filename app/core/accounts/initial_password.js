// The administrator's first password, typed on the first-start card: no password is built into
// the software, so a new database's only account waits for one. No DOM, no storage.
import { passwordFields } from './passwords.js';
import { newPasswordProblem } from './password_rules.js';

export const FIRST_START_TEXTS = {
  title: 'Première ouverture',
  text: 'Le compte administrateur « admin » n\'a pas encore de mot de passe. Choisissez-le maintenant ' +
    '(8 caractères min., lettres + chiffres) et notez-le : il vous sera demandé pour vous connecter, ' +
    'puis un nouveau mot de passe vous sera demandé aussitôt.',
  first: 'Mot de passe de « admin »',
  confirm: 'Confirmer le mot de passe',
  button: 'Définir le mot de passe',
  already: 'Le mot de passe de « admin » est déjà défini.',
  journal: 'Mot de passe initial défini',
};

const hasPassword = (user) => typeof user.hash === 'string' && user.hash !== '';

/*
 * The account the first-start card is for, or null. Only a database whose single account is the
 * administrator "admin" without a password: on any other, setting a password without logging in
 * would hand the accounts to whoever sits at the screen.
 */
export function accountAwaitingPassword(doc) {
  const users = Array.isArray(doc?.users) ? doc.users : [];
  if (users.length !== 1) return null;
  const [user] = users;
  return user && user.login === 'admin' && user.role === 'A' && !hasPassword(user) ? user : null;
}

// { ok, error, journal }. The account keeps `must`: its first login still forces a change.
export async function defineInitialPassword(doc, password, confirmation, opts = {}) {
  if (!accountAwaitingPassword(doc)) return { ok: false, error: FIRST_START_TEXTS.already, journal: [] };
  const problem = newPasswordProblem(password, confirmation);
  if (problem) return { ok: false, error: problem, journal: [] };
  const fields = await passwordFields(password, opts);
  // Read again after the derivation: the document may have been replaced meanwhile.
  const user = accountAwaitingPassword(doc);
  if (!user) return { ok: false, error: FIRST_START_TEXTS.already, journal: [] };
  Object.assign(user, fields);
  user.must = true;
  return { ok: true, error: '', journal: [{ action: FIRST_START_TEXTS.journal, detail: 'admin', extra: { u: 'admin' } }] };
}
