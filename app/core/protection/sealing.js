// Password-derived keys and sealed store values (PBKDF2-SHA-256, AES-256-GCM) over Web Crypto.
// No DOM and no storage here: the store and the protection page call these.
import { checkPasswordRules } from '../accounts/password_rules.js';
import { randomBytes, bytesToBase64, base64ToBytes } from '../accounts/passwords.js';

export const PROTECTION_ITERATIONS = 210000;
// Encrypted into the protection record: a password is right when this decrypts back.
const CHECK_TEXT = 'QVCHK';
const SALT_BYTES = 16;
const IV_BYTES = 12;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function cryptoAvailable(c = globalThis.crypto) {
  return !!(c && c.subtle && typeof c.getRandomValues === 'function');
}

async function passwordKey(password) {
  return globalThis.crypto.subtle.importKey('raw', encoder.encode(password), 'PBKDF2', false, ['deriveKey']);
}

export async function deriveProtectionKey(password, saltBase64, iterations = PROTECTION_ITERATIONS) {
  return globalThis.crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: base64ToBytes(saltBase64), iterations },
    await passwordKey(password), { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

async function encrypt(key, bytes) {
  const iv = randomBytes(IV_BYTES);
  const ct = new Uint8Array(await globalThis.crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, bytes));
  return { iv, ct };
}

async function decrypt(key, iv, ct) {
  return new Uint8Array(await globalThis.crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, ct));
}

// A new protection record and its key. Byte fields stay binary: the store keeps them as they are.
export async function makeProtectionRecord(password) {
  const salt = bytesToBase64(randomBytes(SALT_BYTES));
  const key = await deriveProtectionKey(password, salt);
  const chk = await encrypt(key, encoder.encode(CHECK_TEXT));
  return { record: { v: 1, salt, it: PROTECTION_ITERATIONS, chk }, key };
}

// The key when the password opens the record's check value, otherwise null.
export async function unlockRecord(record, password) {
  const key = await deriveProtectionKey(password, record.salt, record.it || PROTECTION_ITERATIONS);
  try {
    const text = decoder.decode(await decrypt(key, record.chk.iv, record.chk.ct));
    return text === CHECK_TEXT ? key : null;
  } catch (error) {
    // AES-GCM refuses a wrong key with an OperationError; anything else is a real failure.
    if (error && error.name === 'OperationError') return null;
    throw error;
  }
}

export function isSealed(value) {
  return !!value && typeof value === 'object' && value.qvdb === 1 && value.iv != null && value.ct != null;
}

export async function sealValue(key, value) {
  const { iv, ct } = await encrypt(key, encoder.encode(JSON.stringify(value)));
  return { qvdb: 1, iv, ct };
}

export async function openSealed(key, sealed) {
  return JSON.parse(decoder.decode(await decrypt(key, sealed.iv, sealed.ct)));
}

// Wait imposed after the n-th wrong protection password.
export function retryDelay(failures) {
  return Math.min(8000, 400 * failures * failures);
}

export const UNLOCK_TEXTS = {
  wrong: 'Mot de passe incorrect.',
  noRecovery: ' Il n\'existe aucun moyen de récupérer ce mot de passe.',
};

export function wrongPasswordMessage(failures) {
  return UNLOCK_TEXTS.wrong + (failures >= 3 ? UNLOCK_TEXTS.noRecovery : '');
}

// A new protection password: the two entries agree, 10 characters at least, then the account rules.
export function protectionPasswordProblem(password, confirmation) {
  if (password !== confirmation) return 'Les deux saisies diffèrent.';
  if (String(password ?? '').length < 10) return '10 caractères minimum.';
  return checkPasswordRules(password);
}
