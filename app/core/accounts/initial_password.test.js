import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { accountAwaitingPassword, defineInitialPassword } from './initial_password.js';
import { initialAdministrator } from '../store/document.js';
import { passwordFields, checkPassword, loginVerdict, PASSWORD_ITERATIONS } from './passwords.js';

const NOW = Date.UTC(2026, 9, 12, 8, 0, 0);
const fresh = () => ({ users: [initialAdministrator('a1')], lock: {}, journal: [] });

test('the first-start card is only for a database whose single account is "admin" without a password', async () => {
  const hashed = { ...initialAdministrator('a1'), ...(await passwordFields('Baobab2026')) };
  const cases = [
    ['a new database', [initialAdministrator('a1')], true],
    ['an empty hash is no password', [{ ...initialAdministrator('a1'), hash: '' }], true],
    ['a password already defined', [hashed], false],
    ['another account beside it', [initialAdministrator('a1'), { ...hashed, id: 'u2', login: 'sec', role: 'S' }], false],
    ['"admin" that is not an administrator', [{ ...initialAdministrator('a1'), role: 'D' }], false],
    ['a single account of another login', [{ ...initialAdministrator('a1'), login: 'direction' }], false],
    ['no account at all', [], false],
  ];
  for (const [name, users, expected] of cases) {
    assert.equal(accountAwaitingPassword({ users }) === users[0], expected, name);
  }
  assert.equal(accountAwaitingPassword({}), null);
});

test('a definition that breaks the rules or differs is refused and leaves the account without a password', async () => {
  for (const [first, second, error] of [
    ['Manguier2026', 'Manguier2027', 'Les deux saisies diffèrent.'],
    ['Admin2026x', 'Admin2026x', 'Mot de passe trop prévisible.'],
    ['abcdefgh', 'abcdefgh', 'Le mot de passe doit contenir au moins une lettre et un chiffre.'],
    ['abc1', 'abc1', '8 caractères minimum.'],
  ]) {
    const doc = fresh();
    assert.deepEqual(await defineInitialPassword(doc, first, second), { ok: false, error, journal: [] }, first);
    assert.equal(doc.users[0].hash, undefined);
  }
});

test('the defined password opens the account, which must still change it; a second definition is refused', async () => {
  const doc = fresh();
  const r = await defineInitialPassword(doc, 'Karite2026ok', 'Karite2026ok');
  assert.deepEqual(r, {
    ok: true, error: '', journal: [{ action: 'Mot de passe initial défini', detail: 'admin', extra: { u: 'admin' } }],
  });
  const [admin] = doc.users;
  assert.equal(admin.must, true);
  assert.equal(admin.alg, 'pbkdf2');
  assert.equal(admin.it, PASSWORD_ITERATIONS);
  assert.equal(await checkPassword(admin, 'Karite2026ok'), true);
  assert.equal((await loginVerdict(doc, 'admin', 'Karite2026ok', NOW)).outcome, 'ok');

  const again = await defineInitialPassword(doc, 'Autre2026ok', 'Autre2026ok');
  assert.deepEqual(again, { ok: false, error: 'Le mot de passe de « admin » est déjà défini.', journal: [] });
  assert.equal(await checkPassword(admin, 'Karite2026ok'), true);
});

test('before the definition every login as "admin" fails at the cost of one full derivation', async () => {
  const calls = [];
  const subtle = {
    digest: (...a) => webcrypto.subtle.digest(...a),
    importKey: (...a) => webcrypto.subtle.importKey(...a),
    deriveBits: (params, ...rest) => { calls.push(params.iterations); return webcrypto.subtle.deriveBits(params, ...rest); },
  };
  const doc = fresh();
  for (const password of ['', 'admin', 'Karite2026ok']) {
    assert.equal((await loginVerdict(doc, 'admin', password, NOW, { subtle })).outcome, 'wrong', password || 'empty');
  }
  assert.deepEqual(calls, Array(3).fill(PASSWORD_ITERATIONS));
});
