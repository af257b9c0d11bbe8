// The encrypted backup envelope: PBKDF2-SHA-256 then AES-256-GCM over Web Crypto. The host writes
// the same object (members sorted by key); the page writes them in the order below and reads both.
// No DOM and no storage: the callers ask for the password and show the errors.
import { bytesToBase64, base64ToBytes } from '../core/accounts/passwords.js';

export const ENVELOPE_ITERATIONS = 210000;
// A file may carry another count; outside these bounds it is a crafted file that would freeze the page.
export const MIN_ITERATIONS = 10000;
export const MAX_ITERATIONS = 10000000;
const SALT_BYTES = 16;
const IV_BYTES = 12;

export const ENVELOPE_TEXTS = {
  wrong: 'Mot de passe incorrect ou fichier altéré.',
  noCryptoWrite: 'Le chiffrement des sauvegardes exige une adresse sécurisée (https:// ou http://localhost). ' +
    "Utilisez la sauvegarde non chiffrée ou ouvrez l'application sur localhost.",
  noCryptoRead: 'Le déchiffrement exige une adresse sécurisée (https:// ou http://localhost).',
};

const subtle = () => globalThis.crypto?.subtle || null;

export { bytesToBase64, base64ToBytes };

// Any object whose "qvenc" is truthy; everything else goes to the plain-backup reader.
export function isEnvelope(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value) && !!value.qvenc;
}

async function deriveKey(password, salt, iterations) {
  const s = subtle();
  const base = await s.importKey('raw', new TextEncoder().encode(String(password)), 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

// PLAINTEXT: a text, or its UTF-8 bytes. OPTIONS.random(n) replaces the random source (tests with
// fixed salt and nonce).
export async function encryptEnvelope(plaintext, password, options = {}) {
  if (!subtle()) throw new Error(ENVELOPE_TEXTS.noCryptoWrite);
  const random = options.random || ((n) => globalThis.crypto.getRandomValues(new Uint8Array(n)));
  const salt = random(SALT_BYTES);
  const iv = random(IV_BYTES);
  const key = await deriveKey(password, salt, ENVELOPE_ITERATIONS);
  const data = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, plaintext instanceof Uint8Array ? plaintext : new TextEncoder().encode(String(plaintext))));
  return {
    qvenc: 1,
    alg: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA256',
    it: ENVELOPE_ITERATIONS,
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    data: bytesToBase64(data),
  };
}

export async function encryptEnvelopeText(plaintext, password, options) {
  return JSON.stringify(await encryptEnvelope(plaintext, password, options));
}

function iterationsOf(envelope) {
  const it = envelope.it;
  if (typeof it !== 'number' || !Number.isInteger(it) || it < MIN_ITERATIONS || it > MAX_ITERATIONS) return 0;
  return it;
}

// The plaintext text. Every failure of the key, the tag or the decoding is the one message: a
// reader must not tell a wrong password from an altered file.
export async function decryptEnvelopeText(envelope, password) {
  if (!subtle()) throw new Error(ENVELOPE_TEXTS.noCryptoRead);
  const it = iterationsOf(envelope);
  if (!it) throw new Error(ENVELOPE_TEXTS.wrong);
  try {
    const key = await deriveKey(password, base64ToBytes(envelope.salt), it);
    const plain = await subtle().decrypt({ name: 'AES-GCM', iv: base64ToBytes(envelope.iv) }, key, base64ToBytes(envelope.data));
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  } catch {
    throw new Error(ENVELOPE_TEXTS.wrong);
  }
}

// The plaintext parsed as JSON; a plaintext that is not JSON is the same failure.
export async function decryptEnvelope(envelope, password) {
  const text = await decryptEnvelopeText(envelope, password);
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(ENVELOPE_TEXTS.wrong);
  }
}
