import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { currentUser, setCurrentUser, hasProfile, pageVisible, isReadOnly } from './session.js';
import { registerPage } from './shell/registry.js';

const admin = currentUser();
afterEach(() => setCurrentUser(admin));
const page = (id, extra = {}) => ({ id, title: id, render() {}, ...extra });

test('until accounts exist the page runs for an administrator', () => {
  assert.equal(admin.role, 'A');
  assert.equal(admin.nom, 'Administrateur');
});

test('profile letters decide who opens a page', () => {
  const cases = [['A', '', true], ['E', '', true], ['E', undefined, true], ['E', 'AD', false], ['D', 'AD', true]];
  for (const [role, letters, expected] of cases) {
    setCurrentUser({ id: 'u', nom: 'U', login: 'u', role });
    assert.equal(hasProfile(letters), expected, `${role} ${letters}`);
  }
  setCurrentUser(null);
  assert.equal(hasProfile('A'), false);
  assert.equal(pageVisible(page('x')), false);
});

test('a page listing sub pages is visible when one of them is', () => {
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
    setCurrentUser({ id: 'u', nom: 'U', login: 'u', ...u });
    assert.equal(isReadOnly(ro), expected, JSON.stringify(u));
  }
  assert.equal(isReadOnly(page('open')), false);
});
