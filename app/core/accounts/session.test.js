import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { currentUser, setCurrentUser, rememberSession, restoreSession, hasProfile, can, pageVisible, isReadOnly } from './session.js';
import { registerPage } from '../shell/registry.js';

afterEach(() => {
  setCurrentUser(null);
  delete globalThis.sessionStorage;
});
const page = (id, extra = {}) => ({ id, title: id, render() {}, ...extra });
const person = (role, extra = {}) => ({ id: 'u-' + role, nom: 'U', login: 'u' + role, role, ...extra });

// What a browser tab keeps between reloads.
function tabStorage(initial = {}) {
  const values = new Map(Object.entries(initial));
  globalThis.sessionStorage = {
    getItem: (k) => (values.has(k) ? values.get(k) : null),
    setItem: (k, v) => values.set(k, String(v)),
    removeItem: (k) => values.delete(k),
  };
  return values;
}

test('nobody is logged in until a login: no profile, no page', () => {
  assert.equal(currentUser(), null);
  assert.equal(hasProfile('A'), false);
  assert.equal(hasProfile(''), true);
  assert.equal(pageVisible(page('x')), false);
  assert.equal(can('eleves.view'), false);
});

test('profile letters decide who opens a page', () => {
  const cases = [['A', '', true], ['E', '', true], ['E', undefined, true], ['E', 'AD', false], ['D', 'AD', true]];
  for (const [role, letters, expected] of cases) {
    setCurrentUser(person(role));
    assert.equal(hasProfile(letters), expected, `${role} ${letters}`);
  }
});

test('rights follow the profile defaults, and the pages of the right map need their right', () => {
  const cases = [['E', 'notes.edit', true], ['E', 'finance.view', false], ['D', 'users.edit', false], ['A', 'users.edit', true]];
  for (const [role, key, expected] of cases) {
    setCurrentUser(person(role));
    assert.equal(can(key), expected, `${role} ${key}`);
  }
  setCurrentUser(person('S'));
  assert.equal(pageVisible(page('salaires')), false, 'payroll.view is missing');
  assert.equal(pageVisible(page('evaluations')), true);
});

test('the access letters of known pages apply whatever the registering module wrote', () => {
  setCurrentUser(person('E'));
  assert.equal(pageVisible(page('utilisateurs')), false);
  assert.equal(pageVisible(page('journal', { roles: 'ADSCE' })), false);
  const students = page('eleves', { roles: 'ADS' });
  assert.equal(pageVisible(students), true);
  assert.equal(isReadOnly(students), true);
});

test('a page listing sub pages is visible when one of them is', () => {
  setCurrentUser(person('A'));
  registerPage(page('sv_a', { roles: 'D' }));
  registerPage(page('sv_b', { roles: 'A' }));
  assert.equal(pageVisible(page('sv_space', { sub: ['sv_a', 'sv_b', 'sv_missing'] })), true);
  assert.equal(pageVisible(page('sv_space', { sub: ['sv_a', 'sv_missing'] })), false);
  assert.equal(pageVisible(page('sv_space', { sub: [] })), false);
});

test('a page is read-only for the letters of its ro field, not while the password must change', () => {
  const ro = page('ro', { ro: 'CE' });
  const cases = [[{ role: 'C' }, true], [{ role: 'A' }, false], [{ role: 'E', must: true }, false]];
  for (const [u, expected] of cases) {
    setCurrentUser(person(u.role, u));
    assert.equal(isReadOnly(ro), expected, JSON.stringify(u));
  }
  assert.equal(isReadOnly(page('open')), false);
});

test('the tab remembers the logged-in user: a reload finds the account again, a gone account is forgotten', () => {
  const stored = tabStorage();
  const doc = { users: [person('A'), person('S'), { id: 'fam', login: 'fam', role: 'P' }] };
  setCurrentUser(doc.users[1]);
  assert.equal(stored.get('qv_user'), 'u-S');
  setCurrentUser(null);
  assert.equal(stored.has('qv_user'), false);

  stored.set('qv_user', 'u-S');
  assert.equal(restoreSession(doc), doc.users[1]);
  assert.equal(currentUser().login, 'uS');
  for (const id of ['gone', 'fam']) {
    stored.set('qv_user', id);
    assert.equal(restoreSession(doc), null, id);
    assert.equal(stored.has('qv_user'), false, id);
  }
  assert.equal(restoreSession(doc), null, 'a new tab remembers nobody');
});

test('a login remembered later is remembered only while its user is still logged in', () => {
  const stored = tabStorage();
  const doc = { users: [person('A'), person('S')] };
  setCurrentUser(doc.users[0], { remember: false });
  assert.equal(currentUser(), doc.users[0]);
  assert.equal(stored.has('qv_user'), false, 'a reload now would ask for the login again');
  rememberSession();
  assert.equal(stored.get('qv_user'), 'u-A');

  setCurrentUser(doc.users[1], { remember: false });
  assert.equal(stored.has('qv_user'), false, 'no other user is remembered meanwhile');
  setCurrentUser(null);
  rememberSession();
  assert.equal(stored.has('qv_user'), false, 'logged out before the write ended: nobody');
});
