import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync, createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import {
  encryptEnvelope, decryptEnvelope, decryptEnvelopeText, isEnvelope, ENVELOPE_TEXTS, bytesToBase64,
} from './envelope.js';

const PASSWORD = 'Sauvegarde-2026';
const ACCENTED = 'éèêàùçôï';

// What the host writes: the same parameters, members sorted by key, made here with node's own crypto.
function hostEnvelope(text, password, it = 210000) {
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const key = pbkdf2Sync(Buffer.from(password, 'utf8'), salt, it, 32, 'sha256');
  const cipher = createCipheriv('aes-256-gcm', key, iv);
  const data = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return JSON.stringify({ alg: 'AES-256-GCM', data: data.toString('base64'), it, iv: iv.toString('base64'),
    kdf: 'PBKDF2-SHA256', qvenc: 1, salt: salt.toString('base64') });
}

function openWithNode(envelope, password) {
  const key = pbkdf2Sync(Buffer.from(password, 'utf8'), Buffer.from(envelope.salt, 'base64'), envelope.it, 32, 'sha256');
  const data = Buffer.from(envelope.data, 'base64');
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(envelope.iv, 'base64'));
  decipher.setAuthTag(data.subarray(data.length - 16));
  return Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]).toString('utf8');
}

// One character changed, to another valid Base64 character.
const flip = (text, at) => text.slice(0, at) + (text[at] === 'A' ? 'B' : 'A') + text.slice(at + 1);

test('the page writes the documented form, which an independent reader opens', async () => {
  const text = JSON.stringify({ qvbk: 1, note: 'Élève Traoré — 14,5/20' });
  const envelope = await encryptEnvelope(text, ACCENTED);
  assert.deepEqual(Object.keys(envelope), ['qvenc', 'alg', 'kdf', 'it', 'salt', 'iv', 'data']);
  assert.equal(envelope.it, 210000);
  assert.equal(envelope.salt.length, 24);
  assert.equal(envelope.iv.length, 16);
  assert.equal(openWithNode(envelope, ACCENTED), text);
  assert.deepEqual(await decryptEnvelope(envelope, ACCENTED), JSON.parse(text));
});

test('an envelope written as the host writes it opens in the page, accented password included', async () => {
  const text = JSON.stringify({ qvbk: 1, data: 'é'.repeat(20000) });
  const parsed = JSON.parse(hostEnvelope(text, ACCENTED));
  assert.equal(isEnvelope(parsed), true);
  assert.equal(await decryptEnvelopeText(parsed, ACCENTED), text);
});

test('two envelopes of one text differ in salt, iv and data', async () => {
  const a = await encryptEnvelope('même texte', PASSWORD);
  const b = await encryptEnvelope('même texte', PASSWORD);
  for (const key of ['salt', 'iv', 'data']) assert.notEqual(a[key], b[key], key);
});

test('a wrong password, one altered character or a plaintext that is not JSON give the one message', async () => {
  const envelope = await encryptEnvelope('{"qvbk":1}', PASSWORD);
  const cases = [
    ['wrong password', envelope, 'Sauvegarde-2027'],
    ['data', { ...envelope, data: flip(envelope.data, 3) }, PASSWORD],
    ['iv', { ...envelope, iv: flip(envelope.iv, 2) }, PASSWORD],
    ['salt', { ...envelope, salt: flip(envelope.salt, 5) }, PASSWORD],
    ['not JSON', JSON.parse(hostEnvelope('pas du JSON', PASSWORD)), PASSWORD],
    ['not Base64', { ...envelope, data: '%%%' }, PASSWORD],
  ];
  for (const [what, candidate, password] of cases) {
    await assert.rejects(decryptEnvelope(candidate, password), { message: ENVELOPE_TEXTS.wrong }, what);
  }
});

test('an iteration count outside 10 000 … 10 000 000 is refused before any derivation', async () => {
  const envelope = await encryptEnvelope('{}', PASSWORD);
  for (const it of [1, 9999, 10000001, 1e12, '210000', null]) {
    const started = Date.now();
    await assert.rejects(decryptEnvelope({ ...envelope, it }, PASSWORD), { message: ENVELOPE_TEXTS.wrong }, String(it));
    assert.ok(Date.now() - started < 1000);
  }
  // Another count inside the bounds is read with that count.
  assert.deepEqual(await decryptEnvelope(JSON.parse(hostEnvelope('{"a":1}', PASSWORD, 10000)), PASSWORD), { a: 1 });
});

test('only a truthy "qvenc" marks an envelope', () => {
  for (const [value, expected] of [[{ qvenc: 1 }, true], [{ qvenc: 0 }, false], [{ qvenc: '' }, false],
    [{ qvenc: null }, false], [{ qvbk: 1 }, false], [[1], false], [null, false], ['{"qvenc":1}', false]]) {
    assert.equal(isEnvelope(value), expected, JSON.stringify(value));
  }
});

test('Base64 of a large buffer built in slices matches the whole-buffer encoding', () => {
  const bytes = new Uint8Array(randomBytes(3 * 8192 + 77));
  assert.equal(bytesToBase64(bytes), Buffer.from(bytes).toString('base64'));
});
