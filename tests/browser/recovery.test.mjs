// The maker's reset file through the real recovery dialog of the login screen: a file signed with
// another key is refused and counted as a failed recovery; a file signed with the maker's key
// resets the password once, and the same file is refused the second time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { generateKeyPairSync, sign, randomBytes } from 'node:crypto';
import {
  BASE, openSession, newAppPage, makeUser, submitLogin, waitForStored,
} from './harness.mjs';

const NOTICE = '.qv-note-text';
const notice = (page, text) => page.waitForSelector(`${NOTICE}:text-is(${JSON.stringify(text)})`);
const dialog = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

// The maker's private key never leaves the maker, so the test plays the maker with a key pair of
// its own: the page's public-key import is handed the test's public key instead of the one built
// in. Everything else (reading the file, the ECDSA check, the nonce list) is the page's own.
const maker = generateKeyPairSync('ec', { namedCurve: 'P-256' });
const stranger = generateKeyPairSync('ec', { namedCurve: 'P-256' });
const makerJwk = maker.publicKey.export({ format: 'jwk' });

function useMakerKey(jwk) {
  const subtle = globalThis.crypto.subtle;
  const importKey = subtle.importKey.bind(subtle);
  Object.defineProperty(subtle, 'importKey', {
    value: (format, key, algorithm, ...rest) => (format === 'jwk' && algorithm?.name === 'ECDSA'
      ? importKey(format, jwk, algorithm, ...rest) : importKey(format, key, algorithm, ...rest)),
  });
}

function resetFile(privateKey, fields) {
  const payload = JSON.stringify({ t: 'RESET', ...fields });
  const sig = sign('sha256', Buffer.from(payload, 'utf8'), { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64url');
  return { name: 'reinitialisation.qvr', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify({ payload, sig })) };
}

const nextYear = `${new Date().getFullYear() + 1}-12-31`;
const NEW_PASSWORD = 'Kapokier2027';

async function openFileMode(page) {
  await page.click('#qv-login-forgotten');
  const recovery = dialog(page, 'Mot de passe oublié');
  await recovery.locator('button:text-is("📄 J\'ai un fichier de l\'éditeur")').click();
  await page.fill('#qv-recov-new', NEW_PASSWORD);
  await page.fill('#qv-recov-confirm', NEW_PASSWORD);
  return recovery;
}

test('a reset file signed with another key is refused; the maker\'s file serves once', async () => {
  const doc = {
    v: 1, dbv: 92, school: { nom: 'Lycée du Fleuve', annee: '2026 - 2027' },
    users: [makeUser({ login: 'admin', nom: 'Administrateur' })], journal: [], perms: {}, lock: {}, staff: [],
  };
  const page = await newAppPage(session, { doc });
  await page.context().addInitScript(useMakerKey, makerJwk);
  await page.goto(BASE);
  await page.waitForSelector('#qv-login');

  const recovery = await openFileMode(page);
  const code = await page.textContent('#qv-recov-code');
  assert.match(code, /^INS-[0-9A-F]{12}$/);
  const nonce = randomBytes(12).toString('hex');
  const fields = { inst: code, exp: nextYear, login: 'admin', nonce };
  const reset = recovery.locator('button:text-is("Réinitialiser")');

  await page.setInputFiles('#qv-recov-file', resetFile(stranger.privateKey, fields));
  await reset.click();
  await notice(page, 'Fichier non valide (signature incorrecte).');
  const refused = await waitForStored(page, (d) => d.lock['@recup']?.n === 1, 'the failed recovery');
  assert.equal(refused.users[0].hash, doc.users[0].hash, 'the password is unchanged');
  assert.equal(refused.resetUsed?.length ?? 0, 0);

  await page.setInputFiles('#qv-recov-file', resetFile(maker.privateKey, fields));
  await reset.click();
  await notice(page, 'Mot de passe de « admin » changé. Connectez-vous.');
  await recovery.waitFor({ state: 'detached' });
  const used = await waitForStored(page, (d) => (d.resetUsed || []).includes(nonce), 'the spent nonce');
  assert.equal(used.lock['@recup'], undefined, 'the failed try is cleared by the success');
  const entry = used.journal.find((e) => e.a === 'Mot de passe réinitialisé');
  assert.deepEqual([entry.u, entry.d, entry.o], ['admin', `via fichier éditeur ${nonce.slice(0, 8)}`, 'utilisateur']);

  const again = await openFileMode(page);
  await page.setInputFiles('#qv-recov-file', resetFile(maker.privateKey, fields));
  await again.locator('button:text-is("Réinitialiser")').click();
  await notice(page, 'Ce fichier a déjà été utilisé.');
  await again.locator('button:text-is("Annuler")').click();
  const after = await waitForStored(page, (d) => d.resetUsed.length === 1, 'the unchanged document');
  assert.equal(after.users[0].hash, used.users[0].hash, 'the second use changes nothing');

  await submitLogin(page, 'admin', NEW_PASSWORD);
  await page.waitForSelector('.qv-layout');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
