import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  makeProtectionRecord, unlockRecord, sealValue, openSealed, isSealed, retryDelay, wrongPasswordMessage,
  protectionPasswordProblem,
} from './sealing.js';
import { base64ToBytes } from '../accounts/passwords.js';

test('a protection record opens with its password only, and seals values with binary fields', async () => {
  const { record, key } = await makeProtectionRecord('Cle-ecole-2026');
  assert.equal(record.v, 1);
  assert.equal(record.it, 210000);
  assert.equal(base64ToBytes(record.salt).length, 16);
  assert.ok(record.chk.iv instanceof Uint8Array && record.chk.iv.length === 12);
  assert.ok(record.chk.ct instanceof Uint8Array);
  assert.equal(await unlockRecord(record, 'mauvais-mot-2026'), null);
  const again = await unlockRecord(record, 'Cle-ecole-2026');
  assert.ok(again);

  const doc = { students: [{ nom: 'Traoré' }], v: 1 };
  const sealed = await sealValue(key, doc);
  assert.ok(isSealed(sealed));
  assert.equal(sealed.qvdb, 1);
  assert.ok(sealed.iv instanceof Uint8Array && sealed.iv.length === 12);
  assert.ok(sealed.ct instanceof Uint8Array);
  assert.deepEqual(await openSealed(again, sealed), doc);
  // Each seal takes a fresh IV.
  assert.notDeepEqual((await sealValue(key, doc)).iv, sealed.iv);
  for (const value of [null, doc, { qvdb: 1 }, 'texte']) assert.equal(isSealed(value), false);
});

test('wrong unlock passwords: growing waits and the no-recovery sentence from the third', () => {
  for (const [n, wait] of [[1, 400], [2, 1600], [3, 3600], [4, 6400], [5, 8000], [9, 8000]]) {
    assert.equal(retryDelay(n), wait, `failure ${n}`);
  }
  assert.equal(wrongPasswordMessage(2), 'Mot de passe incorrect.');
  assert.equal(wrongPasswordMessage(3), "Mot de passe incorrect. Il n'existe aucun moyen de récupérer ce mot de passe.");
});

test('a new protection password: same twice, 10 characters, then the account rules', () => {
  for (const [password, confirmation, expected] of [
    ['Baobab2026x', 'Baobab2026y', 'Les deux saisies diffèrent.'],
    ['Baobab202', 'Baobab202', '10 caractères minimum.'],
    ['baobabbaobab', 'baobabbaobab', 'Le mot de passe doit contenir au moins une lettre et un chiffre.'],
    ['Admin20262026', 'Admin20262026', 'Mot de passe trop prévisible.'],
    ['Baobab2026x', 'Baobab2026x', ''],
  ]) assert.equal(protectionPasswordProblem(password, confirmation), expected, password);
});
