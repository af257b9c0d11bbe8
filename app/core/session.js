// Who is using the page and what that profile may open.
// Until accounts exist the page runs for an implicit administrator; the accounts and rights modules
// replace these functions under the same names.
import { findPage } from './shell/registry.js';

export const PROFILE_NAMES = { A: 'Administrateur', D: 'Directeur', S: 'Secrétariat', C: 'Comptable', E: 'Enseignant' };

const IMPLICIT_ADMIN = Object.freeze({ id: '', nom: 'Administrateur', login: 'admin', role: 'A', staffId: '', must: false });

let user = IMPLICIT_ADMIN;

export function currentUser() {
  return user;
}

export function setCurrentUser(next) {
  user = next || null;
}

export function hasProfile(letters) {
  if (!letters) return true;
  return !!user && String(letters).includes(user.role);
}

// A page named here is visible only to users who hold the right, on top of its profile letters.
export const PAGE_RIGHTS = {};
const pageRight = (right, ids) => { for (const id of ids.split(' ')) PAGE_RIGHTS[id] = right; };
pageRight('finance.view', 'paiements frais paiement_famille finance relances debiteurs echeancier echeances tarifs' +
  ' depenses tickets centre_fin depenses_achats');
pageRight('caisse.view', 'caisses');
pageRight('payroll.view', 'salaires prets ens360');
pageRight('users.view', 'utilisateurs droits');
pageRight('backup.create', 'sauvegarde bkauto');
pageRight('settings.edit', 'parametres portail_familles portail_ens accueil_portail connexion');
pageRight('notes.view', 'evaluations bulletins_eval fiches_ens');
pageRight('eleves.view', 'presences_seance cahier');

// Profile A holds every right; the other profiles' defaults come with the rights module.
export function can(key) {
  return !!user && user.role === 'A' && !!key;
}

// A page whose record lists `sub` (a space entry, the results page) is visible when one of those pages is.
export function pageVisible(page) {
  if (!page || !user || !hasProfile(page.roles)) return false;
  const right = PAGE_RIGHTS[page.id];
  if (right && !can(right)) return false;
  if (Array.isArray(page.sub)) return page.sub.some((id) => id !== page.id && pageVisible(findPage(id)));
  return true;
}

export function isReadOnly(page) {
  return !!user && !user.must && !!page && !!page.ro && String(page.ro).includes(user.role);
}
