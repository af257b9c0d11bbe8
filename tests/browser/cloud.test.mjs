// The cloud settings of the automatic-backup page against the real host: a WebDAV address the
// host refuses, and the Google Drive connection through a fake of Google's device flow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as harness from './harness.mjs';
import { defaultDocument } from '../../app/core/store/document.js';

const { BASE, openSession, newAppPage, loginAsAdmin, makeUser } = harness;
const NOTICE = '.qv-note-text';
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

let google;
let session;

async function startFakeGoogle() {
  const proc = spawn('python3', [join(root, 'host', 'tests', 'fake_google.py')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    proc.on('exit', () => reject(new Error('the fake Google did not start')));
  });
  const base = `http://127.0.0.1:${port}`;
  return {
    base,
    set: (settings) => fetch(base + '/__set', { method: 'POST', body: JSON.stringify(settings) }),
    stop: () => proc.kill('SIGKILL'),
  };
}

before(async () => {
  google = await startFakeGoogle();
  session = await openSession({ QV_GOOGLE_MOCK: '1', QV_GOOGLE_OAUTH: google.base, QV_GOOGLE_API: google.base,
    QV_GOOGLE_UPLOAD: google.base + '/upload' });
});
after(async () => {
  await session?.close();
  google?.stop();
});

async function openCloudSettings() {
  const doc = defaultDocument();
  doc.users = [makeUser({ login: 'admin', id: 'u-admin' })];
  const page = await newAppPage(session, { doc });
  await page.goto(await harness.hostWindowAddress(session.host));
  await loginAsAdmin(page);
  await page.goto(BASE + '#/bkauto');
  await page.waitForSelector('#qv-bk-cloud');
  return page;
}

test('a WebDAV address that is not http(s) is refused by the host with its message', async () => {
  const page = await openCloudSettings();
  await page.selectOption('#qv-bk-cloud', 'webdav');
  await page.fill('#qv-bk-url', 'ftp://x');
  await page.fill('#qv-bk-user', 'ecole');
  await page.getByRole('button', { name: 'Enregistrer et tester la connexion' }).click();
  await page.locator(NOTICE, { hasText: 'Le cloud ne répond pas : adresse WebDAV invalide' }).first().waitFor();
  assert.deepEqual(page.errors, []);
});

test('Google Drive: the code is shown, an expired code says so in French, a new start connects', async () => {
  const page = await openCloudSettings();
  await google.set({ poll_answers: ['expired_token'] });
  await page.selectOption('#qv-bk-cloud', 'gdrive');
  await page.fill('#qv-bk-cid', 'ecole.apps.googleusercontent.com');
  await page.fill('#qv-bk-secret', 'secret-client');
  await page.getByRole('button', { name: '🔗 Connecter à Google' }).click();
  await page.locator('.qv-bk-code', { hasText: 'QVTE-STOK' }).waitFor();
  await page.locator(NOTICE, { hasText: 'Connexion Google : le code a expiré : recommencez' }).first()
    .waitFor({ timeout: 15000 });

  await page.getByRole('button', { name: '🔗 Connecter à Google' }).click();
  await page.locator(NOTICE, { hasText: 'Google Drive connecté.' }).first().waitFor({ timeout: 15000 });
  await page.locator('text=✔ Google Drive connecté — ecole@example.org').first().waitFor();
  assert.deepEqual(page.errors, []);
});
