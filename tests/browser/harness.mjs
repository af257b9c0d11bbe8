// Starts the real host binary (server only, on a temporary home) and Debian's chromium
// driven by playwright-core. Tests share the fixed port, so they run one file at a time.
import { spawn, execFileSync } from 'node:child_process';
import { createHmac, pbkdf2Sync, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BASE = 'http://127.0.0.1:47831/';
export const HOST_BINARY = process.env.QV_HOST_BINARY || join(root, 'build', 'orvane');

// The port is fixed, so hosts of concurrent test runs on one machine take turns.
const LOCK = join(tmpdir(), 'orvane-port47831.lock');

async function takePortLock() {
  for (;;) {
    try {
      mkdirSync(LOCK);
      writeFileSync(join(LOCK, 'pid'), String(process.pid));
      return;
    } catch {
      let owner = 0;
      try { owner = Number(readFileSync(join(LOCK, 'pid'), 'utf8')); } catch { /* being created */ }
      let alive = true;
      try { if (owner) process.kill(owner, 0); } catch { alive = false; }
      if (!alive) rmSync(LOCK, { recursive: true, force: true });
      else await new Promise((r) => setTimeout(r, 200));
    }
  }
}

function releasePortLock() {
  rmSync(LOCK, { recursive: true, force: true });
}

// Runs FN while holding the port, for tests that start the host their own way.
export async function withPortLock(fn) {
  await takePortLock();
  try {
    return await fn();
  } finally {
    releasePortLock();
  }
}

// The host's own folders all go under DIR; EXTRA adds or overrides variables.
export async function startHost(extra = {}) {
  await takePortLock();
  const dir = mkdtempSync(join(tmpdir(), 'orvane-test-'));
  for (const d of ['home', 'local', 'cfg', 'bk']) mkdirSync(join(dir, d));
  const env = {
    ...process.env,
    HOME: join(dir, 'home'),
    LocalAppData: join(dir, 'local'),
    QV_HOME: join(dir, 'cfg'),
    QV_BACKUP_DIR: join(dir, 'bk'),
    QV_NOBROWSER: '1',
    ...extra,
  };
  const proc = spawn(HOST_BINARY, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  const deadline = Date.now() + 10000;
  while (!output.includes('serveur sur')) {
    if (proc.exitCode !== null || Date.now() > deadline) {
      proc.kill('SIGKILL');
      releasePortLock();
      throw new Error(`the host did not start: ${output}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    dir,
    proc,
    exited,
    output: () => output,
    async stop() {
      if (proc.exitCode === null) {
        const proof = await hostProof({ dir }, 'quit').catch(() => '');
        await fetch(BASE + '__quit', { method: 'POST', headers: { 'X-QV': '1', 'X-QV-Proof': proof } }).catch(() => {});
        const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dir, { recursive: true, force: true });
      releasePortLock();
    },
  };
}

function chromiumPath() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('chromium introuvable dans le PATH');
}

// The sandbox stays on unless the tests run as root, where chromium cannot start with it.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
}

// One host and one browser for a test file; each test takes a fresh context (fresh storage).
export async function openSession(extraEnv = {}) {
  const host = await startHost(extraEnv);
  const browser = await launchBrowser();
  return {
    host,
    browser,
    async newPage() {
      const context = await browser.newContext();
      const page = await context.newPage();
      page.on('pageerror', (e) => { page.errors = [...(page.errors || []), e]; });
      return page;
    },
    async close() {
      await browser.close();
      await host.stop();
    },
  };
}

// Accounts and login. The password that tests give to the accounts they make, and to the first
// administrator once the forced change is passed; the one they define on the first-start card.
export const TEST_PASSWORD = 'Baobab2026ok';
export const FIRST_START_PASSWORD = 'Karite2026ok';
const PASSWORD_ITERATIONS = 210000;

// The hash members of an account, the password hashed as the application does (PBKDF2-SHA-256).
function passwordMembers(password) {
  const salt = randomBytes(16);
  return {
    alg: 'pbkdf2', salt: salt.toString('base64'), it: PASSWORD_ITERATIONS,
    hash: pbkdf2Sync(password, salt, PASSWORD_ITERATIONS, 32, 'sha256').toString('base64'),
  };
}

// An account record as the application stores it.
export function makeUser({ login, password = TEST_PASSWORD, ...fields }) {
  return {
    id: 'u-' + login, nom: login, login, role: 'A', staffId: '', modele: '', titre: '', must: false,
    ...passwordMembers(password),
    ...fields,
  };
}

// Types into the login screen and presses the button; the caller waits for what it expects.
export async function submitLogin(page, login, password) {
  await page.fill('#qv-login-id', login);
  await page.fill('#qv-login-password', password);
  await page.click('#qv-login-button');
}

// Types a password twice on the first-start card and presses its button; the caller waits for what
// it expects.
export async function defineFirstPassword(page, password = FIRST_START_PASSWORD, confirmation = password) {
  await page.fill('#qv-first-new', password);
  await page.fill('#qv-first-confirm', confirmation);
  await page.click('#qv-first-save');
}

/*
 * What the first-start card stores for FIRST_START_PASSWORD, written into the stored document of
 * the open page, without the card's journal entry: tests that count the journal of a new database
 * count the login and the forced change only. The card itself is tested in accounts.test.mjs.
 * Nothing in the page writes on leaving it, so the reload reads this.
 */
async function storeFirstPassword(page) {
  await page.evaluate((members) => new Promise((resolve, reject) => {
    const local = localStorage.getItem('qv_db');
    if (local !== null) {
      const doc = JSON.parse(local);
      Object.assign(doc.users[0], members);
      localStorage.setItem('qv_db', JSON.stringify(doc));
      resolve();
      return;
    }
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const tx = r.result.transaction('kv', 'readwrite');
      const store = tx.objectStore('kv');
      const get = store.get('db');
      get.onsuccess = () => { Object.assign(get.result.users[0], members); store.put(get.result, 'db'); };
      tx.oncomplete = () => { r.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), passwordMembers(FIRST_START_PASSWORD));
  await page.reload();
}

/*
 * Logs in as "admin" through the real screens, whatever the page shows: a new database gets
 * FIRST_START_PASSWORD as the first-start card would give it, logs in with it and passes
 * TEST_PASSWORD through the forced change; a seeded one takes TEST_PASSWORD (see makeUser); an
 * open session (a reload) needs nothing.
 */
export async function loginAsAdmin(page) {
  const screens = '.qv-layout, #qv-first, #qv-login, #qv-forced';
  const wait = (selector) => page.waitForSelector(selector, { timeout: 10000 }).catch(() => null);
  const shows = async (selector) => (await page.locator(selector).count()) > 0;
  const deadline = Date.now() + 40000;
  // Each pass handles the screen on show; a screen that is still being drawn is simply met again.
  for (let firstTries = 0; ;) {
    if (Date.now() > deadline) {
      throw new Error(`login did not finish: ${await page.evaluate(() => document.body.innerText.slice(0, 300))}`);
    }
    await wait(screens);
    if (await shows('.qv-layout')) return;
    if (await shows('#qv-first') && firstTries < 5) {
      // A save of the new database may still be under way and cover the stored password.
      firstTries += 1;
      await storeFirstPassword(page);
    } else if (await shows('#qv-login')) {
      // Still fresh: the password is the one defined on the first-start card.
      const fresh = await shows('#qv-login-fresh');
      await submitLogin(page, 'admin', fresh ? FIRST_START_PASSWORD : TEST_PASSWORD);
      await wait('.qv-layout, #qv-forced');
    } else if (await shows('#qv-forced')) {
      await page.fill('#qv-forced-new', TEST_PASSWORD);
      await page.fill('#qv-forced-confirm', TEST_PASSWORD);
      await page.click('#qv-forced-save');
      await wait('.qv-layout');
    } else {
      await page.waitForTimeout(100);
    }
  }
}

// The application's store: database "orvane_nouveau", object store "kv", the document under "db".
function storeScript(doc) {
  return `(() => {
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onupgradeneeded = () => { if (!r.result.objectStoreNames.contains('kv')) r.result.createObjectStore('kv'); };
    r.onsuccess = () => {
      const tx = r.result.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(${JSON.stringify(doc)}, 'db');
      tx.oncomplete = () => { r.result.close(); document.title = 'seeded'; };
    };
  })();`;
}

const SEED_URL = BASE + '__seed.html';

/*
 * Puts DOC in the browser store before the application opens, through a page served on the host's
 * own address by a route of the test context, so that it shares the application's IndexedDB.
 * The context must block service workers (newContext({ serviceWorkers: 'block' })): a worker would
 * answer the seeding address before the route could. Nothing of it ships.
 */
export async function seedDocument(page, doc) {
  const context = page.context();
  await context.route(SEED_URL, (route) => route.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: `<!doctype html><html><head><meta charset="utf-8"></head><body><script>${storeScript(doc)}</script></body></html>`,
  }));
  await page.goto(SEED_URL);
  await page.waitForFunction(() => document.title === 'seeded');
  await context.unroute(SEED_URL);
}

// The stored document as the application would read it at its next load (unprotected store).
export function storedDocument(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const get = r.result.transaction('kv').objectStore('kv').get('db');
      get.onerror = () => reject(get.error);
      get.onsuccess = () => { r.result.close(); resolve(get.result ?? null); };
    };
  }));
}

// Writes DOC under "db" from inside the page, behind the application's back.
// The stored document once PREDICATE holds for it (the deferred save lands 200 ms later).
export async function waitForStored(page, predicate, what) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const doc = await storedDocument(page);
    if (doc && predicate(doc)) return doc;
    if (Date.now() > deadline) throw new Error(`not stored: ${what}`);
    await page.waitForTimeout(50);
  }
}

// Writes VALUE under KEY ("db" unless told) of the page's store, behind the application's back.
export function writeStoredDocument(page, value, key = 'db') {
  return page.evaluate(([v, k]) => new Promise((resolve, reject) => {
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const tx = r.result.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(v, k);
      tx.oncomplete = () => { r.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), [value, key]);
}

/*
 * A page in a fresh browser context (fresh storage, service workers blocked), with DOC seeded in
 * the store when given; page.errors collects uncaught errors. The application is not opened yet.
 */
// The backup reminder is answered for the tab unless a test asks to see it.
export async function newAppPage(session, { doc = null, viewport = { width: 1280, height: 800 }, backupReminder = false } = {}) {
  const context = await session.browser.newContext({ serviceWorkers: 'block', viewport, acceptDownloads: true });
  if (!backupReminder) await context.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  if (doc) await seedDocument(page, doc);
  return page;
}

// What a program of the host's own user does, holding the host secret of the profile folder the
// harness gives the host: it answers a fresh challenge for one action ("quit", "code").
export async function hostProof(host, action) {
  const secret = readFileSync(join(host.dir, 'local', 'Orvane_Nouveau', 'hote.cle'), 'utf8');
  const nonce = await (await fetch(BASE + '__nonce', { headers: { 'X-QV': '1' } })).text();
  return nonce + '.' + createHmac('sha256', secret).update(`orvane-act|${action}|${nonce}`).digest('hex');
}

// A one-time opening code, as the host gives a window it opens ("#qvc=<code>").
export async function hostOpeningCode(host) {
  const response = await fetch(BASE + '__code', { method: 'POST', headers: { 'X-QV': '1', 'X-QV-Proof': await hostProof(host, 'code') } });
  if (!response.ok) throw new Error(`no opening code: ${response.status}`);
  return response.text();
}

// The address of a window the host opened, with its code; ROUTE is a fragment such as "/eleves".
export async function hostWindowAddress(host, route = '') {
  return BASE + '#qvc=' + (await hostOpeningCode(host)) + (route ? '&' + route : '');
}

// A page key of the host, exchanged here as a window exchanges its code.
export async function hostPageKey(host) {
  const code = await hostOpeningCode(host);
  const response = await fetch(BASE + '__key', { method: 'POST', headers: { 'X-QV': '1', 'X-QV-Code': code } });
  if (!response.ok) throw new Error(`code refused: ${response.status}`);
  return response.text();
}
