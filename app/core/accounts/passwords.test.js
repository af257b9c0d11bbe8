import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto, createHash } from 'node:crypto';
import {
  hashPassword, checkPassword, verifyPassword, constantTimeEqual, derivePasswordBase64, base64ToBytes,
  loginVerdict, applyLoginVerdict, LEGACY_PREFIX, PASSWORD_ITERATIONS, sessionBarrier, lockKey,
} from './passwords.js';

const NOW = Date.UTC(2026, 9, 12, 8, 0, 0);
const MIN = 60000;

// A record in the current form with few iterations, so that a table of attempts stays quick.
async function account(login, password, extra = {}) {
  const salt = webcrypto.getRandomValues(new Uint8Array(16));
  return {
    id: `id-${login}`, nom: extra.nom || login, login, role: 'A', staffId: '', must: false,
    alg: 'pbkdf2', salt: btoa(String.fromCharCode(...salt)), it: 1000,
    hash: await derivePasswordBase64(password, salt, 1000), ...extra,
  };
}

const legacyAccount = (login, password) => ({
  id: `id-${login}`, nom: login, login, role: 'S', staffId: '', must: false,
  hash: createHash('sha256').update(LEGACY_PREFIX + password).digest('hex'),
});

async function attempt(doc, login, password, now = NOW, opts) {
  const verdict = await loginVerdict(doc, login, password, now, opts);
  const applied = applyLoginVerdict(doc, verdict, now);
  return { ...verdict, written: applied.journal };
}

test('a new hash record is PBKDF2 with a 16-byte salt and 210000 rounds, the same with or without Web Crypto', async () => {
  const user = { login: 'k' };
  await hashPassword(user, 'abcdefg1');
  assert.equal(user.alg, 'pbkdf2');
  assert.equal(user.it, PASSWORD_ITERATIONS);
  assert.equal(base64ToBytes(user.salt).length, 16);
  assert.equal(base64ToBytes(user.hash).length, 32);
  assert.equal(await checkPassword(user, 'abcdefg1'), true);
  assert.equal(await checkPassword(user, 'abcdefg2'), false);
  assert.equal(await checkPassword(user, 'abcdefg1', { subtle: null }), true, 'own PBKDF2 reads the same hash');
  const again = { login: 'k' };
  await hashPassword(again, 'abcdefg1');
  assert.notEqual(again.salt, user.salt);
});

test('a legacy record opens with its password and is rewritten in the current form', async () => {
  const user = legacyAccount('awa', 'ancien2019');
  assert.equal(await checkPassword(user, 'Ancien2019'), false);
  assert.equal(user.alg, undefined, 'a failed check leaves the record as it was');
  assert.deepEqual(await verifyPassword(user, 'ancien2019'), { ok: true, legacy: true });
  assert.equal(await checkPassword(user, 'ancien2019'), true);
  assert.equal(user.alg, 'pbkdf2');
  assert.equal(user.it, PASSWORD_ITERATIONS);
  assert.equal(await checkPassword(user, 'ancien2019'), true);
});

test('text comparison looks at every character and at the lengths', () => {
  const cases = [['abc', 'abc', true], ['abc', 'abd', false], ['abc', 'abcd', false], ['', '', true],
    ['abc\0', 'abc', false], ['é', 'e', false], [undefined, '', true]];
  for (const [a, b, equal] of cases) assert.equal(constantTimeEqual(a, b), equal, `${a} / ${b}`);
});

test('five wrong passwords for "Admin " block admin; the sixth try is refused even with the right password', async () => {
  const doc = { users: [await account('admin', 'Bonjour2026')], lock: {}, staff: [] };
  for (let i = 1; i <= 5; i++) {
    const r = await attempt(doc, 'Admin ', `faux${i}xx`, NOW + i * 1000);
    assert.equal(r.outcome, 'wrong');
    assert.equal(r.notice, 'Identifiant ou mot de passe incorrect.');
    assert.equal(r.written.length, i === 5 ? 1 : 0);
  }
  assert.deepEqual(doc.lock.admin, { n: 0, until: NOW + 5000 + 5 * MIN });
  const sixth = await attempt(doc, 'admin', 'Bonjour2026', NOW + 6000);
  assert.equal(sixth.outcome, 'locked');
  assert.equal(sixth.answer, 'locked');
  assert.equal(sixth.notice, "Trop d'essais : compte bloqué encore 5 min.");
  const later = await attempt(doc, 'ADMIN', 'Bonjour2026', NOW + 5000 + 3.5 * MIN);
  assert.equal(later.notice, "Trop d'essais : compte bloqué encore 2 min.", 'minutes are rounded up');
  const free = await attempt(doc, ' admin', 'Bonjour2026', NOW + 5000 + 5 * MIN);
  assert.equal(free.outcome, 'ok');
  assert.equal(free.user.login, 'admin');
  assert.equal('admin' in doc.lock, false, 'a success clears the counter');
  assert.deepEqual(free.written, [{ action: 'Connexion', detail: 'admin', extra: { u: 'admin' } }]);
});

test('the fifth failure is journalled as a refused block of the typed key', async () => {
  const doc = { users: [await account('admin', 'Bonjour2026')], lock: {} };
  let last;
  for (let i = 0; i < 5; i++) last = await attempt(doc, 'Admin ', 'mauvais1');
  assert.deepEqual(last.written, [{
    action: 'Compte bloqué', detail: 'admin : 5 échecs de connexion', extra: { r: 'REFUSÉ', o: 'connexion', id: 'admin' },
  }]);
});

test('an unknown identifier costs one full derivation and is blocked after five failures too', async () => {
  const calls = [];
  const subtle = {
    digest: (...a) => webcrypto.subtle.digest(...a),
    importKey: (...a) => webcrypto.subtle.importKey(...a),
    deriveBits: (params, ...rest) => { calls.push(params.iterations); return webcrypto.subtle.deriveBits(params, ...rest); },
  };
  const doc = { users: [], lock: {} };
  for (let i = 0; i < 5; i++) assert.equal((await attempt(doc, 'Fantome', 'abcdefg1', NOW, { subtle })).outcome, 'wrong');
  assert.deepEqual(calls, Array(5).fill(PASSWORD_ITERATIONS));
  assert.equal((await attempt(doc, 'fantome', 'abcdefg1', NOW, { subtle })).outcome, 'locked');
  assert.equal(calls.length, 5, 'a blocked key costs nothing more');
});

test('attempts checked at the same time each count', async () => {
  const doc = { users: [await account('sec', 'Bonjour2026')], lock: { sec: { n: 3, until: 0 } } };
  const verdicts = await Promise.all([loginVerdict(doc, 'sec', 'x1', NOW), loginVerdict(doc, 'sec', 'x2', NOW)]);
  const written = verdicts.map((v) => applyLoginVerdict(doc, v, NOW).journal.length);
  assert.deepEqual(written, [0, 1]);
  assert.equal(doc.lock.sec.until, NOW + 5 * MIN);
});

test('a legacy account logs in and the verdict carries its new form', async () => {
  const doc = { users: [legacyAccount('awa', 'ancien2019')], lock: {} };
  const r = await attempt(doc, 'AWA', 'ancien2019');
  assert.equal(r.outcome, 'ok');
  assert.equal(doc.users[0].alg, 'pbkdf2');
  assert.equal(await checkPassword(doc.users[0], 'ancien2019'), true);
});

test('family accounts and withdrawn employees are turned away after the password is accepted', async () => {
  const staff = [
    { id: 's1', nom: 'Traoré Awa', situation: 'Mis(e) à pied', sitDate: '2026-10-01' },
    { id: 's2', nom: 'Diallo Ali', situation: 'Licencié(e)', sitDate: '2026-11-30' },
    { id: 's3', nom: 'Keita Sira', situation: 'licencié(e)', sitDate: '' },
    { id: 's4', nom: 'Koné Ibrahim', situation: 'En poste' },
  ];
  const doc = {
    staff,
    lock: {},
    users: [
      await account('parent', 'Bonjour2026', { role: 'P', nom: 'Traoré Awa' }),
      await account('awa', 'Bonjour2026', { role: 'E', staffId: 's1' }),
      await account('ali', 'Bonjour2026', { role: 'E', staffId: 's2' }),
      await account('sira', 'Bonjour2026', { role: 'S', staffId: 's3' }),
      await account('ibra', 'Bonjour2026', { role: 'E', staffId: 'gone', nom: 'Koné Ibrahim' }),
      // Same name as a dismissed record, but not linked to it.
      await account('homonyme', 'Bonjour2026', { role: 'S', nom: ' KEITA sira ' }),
      // The administrator stays able to log in whatever happens to his staff record.
      await account('chef', 'Bonjour2026', { role: 'A', staffId: 's1' }),
    ],
  };
  const cases = [
    ['parent', 'refused', "Ce compte famille n'est pas utilisable dans cette édition.", []],
    ['awa', 'refused', 'Accès suspendu : Mis(e) à pied. Contactez la direction.', ['Connexion refusée : Mis(e) à pied']],
    ['ali', 'ok', '', ['Connexion']],
    ['sira', 'refused', 'Accès suspendu : licencié(e). Contactez la direction.', ['Connexion refusée : licencié(e)']],
    ['ibra', 'ok', '', ['Connexion']],
    ['homonyme', 'ok', '', ['Connexion']],
    ['chef', 'ok', '', ['Connexion']],
  ];
  for (const [login, outcome, notice, actions] of cases) {
    const r = await attempt(doc, login, 'Bonjour2026');
    assert.equal(r.outcome, outcome, login);
    assert.equal(r.notice, notice, login);
    assert.deepEqual(r.written.map((e) => e.action), actions, login);
    if (outcome === 'refused') assert.equal(r.answer, 'locked');
  }
  assert.deepEqual((await attempt(doc, 'awa', 'Bonjour2026')).written[0].extra, { r: 'REFUSÉ', o: 'connexion', u: 'awa' });
  const barrier = sessionBarrier(doc, doc.users[1], '2026-10-12');
  assert.equal(barrier.journal[0].action, 'Session fermée : Mis(e) à pied');
  assert.equal(barrier.journal[0].extra.o, 'session');
  assert.equal(sessionBarrier(doc, doc.users[2], '2026-10-12'), null, 'a dismissal dated later keeps access until then');
  assert.notEqual(sessionBarrier(doc, doc.users[2], '2026-11-30'), null);
  assert.equal(sessionBarrier(doc, doc.users[6], '2026-10-12'), null, 'an administrator keeps his session');
});

test('the counter key is the identifier trimmed and in lower case', () => {
  assert.equal(lockKey('  Admin '), 'admin');
  assert.equal(lockKey(undefined), '');
});
