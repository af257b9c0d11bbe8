// Who is using the page and what that user may do: the logged-in user of this tab, this
// workstation's code, and the profile and rights checks of rights.js bound to the current
// document and user.
import { db } from '../store/store.js';
import { findPage } from '../shell/registry.js';
import { notify } from '../ui/notices.js';
import { logOperation } from '../journal/journal.js';
import * as rights from './rights.js';
import { newWorkstationCode, WORKSTATION_VOLATILE } from './accounts_logic.js';

export { PROFILE_NAMES, PAGE_RIGHTS } from './rights.js';

// Per tab: a reload keeps the login, a new tab starts logged out.
const SESSION_KEY = 'qv_user';
const INSTALL_KEY = 'qv_install';

let user = null;

const usersOf = (doc) => (doc && Array.isArray(doc.users) ? doc.users.filter(Boolean) : []);

// The record of the current document: the document object can be swapped under the page (a save
// refused on a read-only page reads the stored one back), and the account is found again by id.
export function currentUser() {
  const doc = db();
  if (!user || !doc) return user;
  const users = usersOf(doc);
  if (users.includes(user)) return user;
  user = users.find((u) => u.id === user.id) || null;
  if (!user) rememberId('');
  return user;
}

function rememberId(id) {
  try {
    if (id) sessionStorage.setItem(SESSION_KEY, id);
    else sessionStorage.removeItem(SESSION_KEY);
  } catch {
    // Without session storage the login lasts until the tab is reloaded, nothing more.
    return false;
  }
  return true;
}

// Also what the tab remembers: the user's id, or nothing once logged out; with { remember: false }
// nothing until rememberSession.
export function setCurrentUser(next, { remember = true } = {}) {
  user = next || null;
  rememberId(user && remember ? user.id : '');
}

// The tab remembers whoever is logged in now (nobody, after a logout meanwhile).
export function rememberSession() {
  rememberId(user ? user.id : '');
}

// After a load or a replacement of the document: the remembered user, when that account still
// exists (and is not a family account), becomes the current user again.
export function restoreSession(doc) {
  let id = '';
  try {
    id = sessionStorage.getItem(SESSION_KEY) || '';
  } catch {
    id = user ? user.id : '';
  }
  const found = id ? usersOf(doc).find((u) => u.id === id && u.role !== rights.FAMILY_LETTER) : null;
  user = found || null;
  if (id && !found) rememberId('');
  return user;
}

// "INS-" and 12 hexadecimal digits, made once per browser installation.
export function workstation() {
  try {
    let code = localStorage.getItem(INSTALL_KEY);
    if (!code) {
      code = newWorkstationCode();
      localStorage.setItem(INSTALL_KEY, code);
    }
    return code;
  } catch {
    return WORKSTATION_VOLATILE;
  }
}

// The access letters of the administration pages and the start-up adjustments of other pages
// are put on a record when it is first looked at, whoever registered it and whenever.
const settled = (page) => rights.adjustPageAccess(page);

export function hasProfile(letters) {
  return rights.hasProfile(db(), currentUser(), letters);
}

export function can(key) {
  return rights.can(db(), currentUser(), key);
}

// A refusal is shown and journalled; the caller only has to stop.
export function requireRight(key) {
  return rights.requireRight(db(), currentUser(), key, { notify: (message) => notify(message, true), logOperation });
}

// SUBJECT: the subject record the grade belongs to; a teacher must teach it.
export function requireGradeRight(subject = null) {
  return rights.requireGradeRight(db(), currentUser(), { notify: (message) => notify(message, true), logOperation }, subject);
}

export function pageVisible(page) {
  return rights.pageVisible(db(), currentUser(), page && settled(page), (id) => {
    const found = findPage(id);
    return found && settled(found);
  });
}

export function isReadOnly(page) {
  return rights.isReadOnly(db(), currentUser(), page && settled(page));
}

export function teacherSubjects(cls) {
  return rights.teacherSubjects(db(), currentUser(), cls);
}
