// The document store in a real browser against the real host: first start, reloads, batched
// writes, failed writes, read-only refusal, a second window, at-rest protection, the fallback.
//
// The shipped page gives tests no handle on its modules. Where a test must call the store itself
// (ten saves in 100 ms, a guard that refuses), it opens a driver page: a bundle of the same
// app/core modules served by a route on the host's own address, so it shares the real page's
// IndexedDB, locks and local storage. Nothing of it ships.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { BASE, openSession, loginAsAdmin } from './harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const DRIVER_URL = BASE + '__store_driver.html';
const PROTECTION_PASSWORD = 'Baobab-2026-ecole';
const NOTICE = '.qv-note-text';

let session;
let driverScript;

before(async () => {
  const bundled = await build({
    stdin: {
      contents: "import * as store from './store/store.js';\n" +
        "import * as protection from './protection/protection.js';\n" +
        "import { logOperation } from './journal/journal.js';\n" +
        "import { connectStore } from '../connect.js';\n" +
        'connectStore();\n' +
        'window.qv = { ...store, ...protection, logOperation };\n',
      resolveDir: join(root, 'app', 'core'),
      sourcefile: 'store_driver.js',
    },
    bundle: true,
    format: 'iife',
    target: 'es2022',
    write: false,
  });
  driverScript = bundled.outputFiles[0].text;
  session = await openSession();
});
after(async () => { await session?.close(); });

// Counts store writes by key and can make them fail, in every document of the context.
function instrument() {
  const put = IDBObjectStore.prototype.put;
  window.qvPuts = [];
  window.qvFailPuts = false;
  IDBObjectStore.prototype.put = function counted(value, key) {
    if (window.qvFailPuts) throw new DOMException('Le disque est plein.', 'QuotaExceededError');
    window.qvPuts.push(key);
    return put.call(this, value, key);
  };
}

async function newContext({ noIndexedDb = false, noLocks = false } = {}) {
  // Service workers would answer the driver address before the route could.
  const context = await session.browser.newContext({ serviceWorkers: 'block' });
  await context.addInitScript(instrument);
  if (noIndexedDb) {
    await context.addInitScript(() => {
      IDBFactory.prototype.open = function refused() { throw new DOMException('refusé', 'SecurityError'); };
    });
  }
  if (noLocks) {
    await context.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined, configurable: true });
    });
  }
  await context.route(DRIVER_URL, (route) => route.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: '<!doctype html><html lang="fr"><head><meta charset="utf-8"></head><body><div id="app"></div>' +
      `<script>${driverScript}</script></body></html>`,
  }));
  return context;
}

async function newPage(context) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  return page;
}

async function openDriver(context) {
  const page = await newPage(context);
  await page.goto(DRIVER_URL);
  await page.evaluate(() => window.qv.loadDocument());
  return page;
}

// Reads an entry of the store as the page's own script would see it, without going through it.
function readStored(page, key = 'db') {
  return page.evaluate((name) => new Promise((resolve, reject) => {
    const request = indexedDB.open('orvane_nouveau', 1);
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const connection = request.result;
      const get = connection.transaction('kv').objectStore('kv').get(name);
      get.onerror = () => reject(get.error);
      get.onsuccess = () => {
        connection.close();
        const value = get.result;
        if (value && value.qvdb === 1) {
          resolve({ sealed: true, binary: value.iv instanceof Uint8Array && value.ct instanceof Uint8Array, ivLength: value.iv.length });
        } else resolve(value === undefined ? null : value);
      };
    };
  }), key);
}

const writesOf = (page, key = 'db') => page.evaluate((k) => window.qvPuts.filter((p) => p === k).length, key);

async function waitForStored(page, predicate, what) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const doc = await readStored(page);
    if (doc && predicate(doc)) return doc;
    if (Date.now() > deadline) throw new Error(`not stored: ${what}`);
    await page.waitForTimeout(50);
  }
}

test('a first start stores the default document with one administrator, no password yet, who must change it', async () => {
  const context = await newContext();
  const page = await newPage(context);
  await page.goto(BASE);
  const doc = await waitForStored(page, () => true, 'the first document');
  assert.equal(doc.v, 1);
  assert.equal(doc.dbv, 92);
  assert.equal(doc.users.length, 1);
  const [admin] = doc.users;
  assert.equal(admin.login, 'admin');
  assert.equal(admin.nom, 'Administrateur');
  assert.equal(admin.role, 'A');
  assert.equal(admin.must, true);
  // No password is built in: the first-start card asks for it.
  for (const member of ['alg', 'salt', 'it', 'hash']) assert.equal(member in admin, false, member);
  await page.waitForSelector('#qv-first');
  assert.deepEqual(doc.students, []);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a change survives a reload, and ten changes within 100 ms give one write', async () => {
  const context = await newContext();
  const page = await openDriver(context);
  const before = await writesOf(page);
  await page.evaluate(async () => {
    for (let i = 1; i <= 10; i++) {
      window.qv.db().school.nom = 'Groupe scolaire ' + i;
      window.qv.scheduleSave();
      await new Promise((r) => setTimeout(r, 8));
    }
  });
  await page.waitForTimeout(600);
  assert.equal(await writesOf(page) - before, 1);
  assert.equal((await readStored(page)).school.nom, 'Groupe scolaire 10');
  assert.equal(await page.evaluate(() => window.qv.changeCount()), 10);

  // After a reload, the real page shows the school under its new name.
  await page.goto(BASE);
  await page.reload();
  await page.waitForFunction(() => document.body.textContent.includes('Groupe scolaire 10'));
  assert.equal(await writesOf(page), 0);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a failed write shows the notice, keeps the document in memory, and the next save tries again', async () => {
  const context = await newContext();
  const page = await openDriver(context);
  await page.evaluate(() => {
    window.qvFailPuts = true;
    window.qv.db().school.ville = 'Ségou';
    window.qv.scheduleSave();
  });
  await page.waitForSelector(`${NOTICE}:text("Enregistrement impossible : ")`);
  assert.equal(await page.textContent(NOTICE), 'Enregistrement impossible : Le disque est plein.');
  assert.equal(await page.evaluate(() => window.qv.db().school.ville), 'Ségou');
  assert.equal((await readStored(page)).school.ville, 'Bamako');

  await page.evaluate(() => {
    window.qvFailPuts = false;
    window.qv.db().school.tel = '76 00 00 00';
    window.qv.scheduleSave();
  });
  const doc = await waitForStored(page, (d) => d.school.tel === '76 00 00 00', 'the retried save');
  assert.equal(doc.school.ville, 'Ségou');
  await context.close();
});

test('on a read-only page the change is undone but the journal entries written there are kept', async () => {
  const context = await newContext();
  const page = await openDriver(context);
  await page.evaluate(async () => {
    window.qv.logOperation('Avant', 'enregistrée');
    await window.qv.flushSave();
    window.qv.setWriteGuard(() => true);
    window.qv.db().school.nom = 'Changement refusé';
    window.qv.logOperation('Paiement refusé', 'lecture seule', { r: 'REFUSÉ' });
    window.qv.scheduleSave();
  });
  await page.waitForSelector(`${NOTICE}:text("Lecture seule")`);
  assert.equal(await page.textContent(NOTICE),
    "Lecture seule : votre profil ne peut pas modifier cette page. Rien n'a été enregistré.");
  const memory = await page.evaluate(() => window.qv.db());
  assert.equal(memory.school.nom, 'Mon école');
  assert.deepEqual(memory.journal.map((e) => e.a), ['Avant', 'Paiement refusé']);
  const stored = await waitForStored(page, (d) => d.journal.length === 2, 'the kept journal entry');
  assert.equal(stored.school.nom, 'Mon école');
  assert.equal(stored.journal[1].r, 'REFUSÉ');

  // A second refusal within 3 s does not raise the notice again.
  await page.evaluate(() => { window.qv.db().school.nom = 'Encore'; return window.qv.flushSave(); });
  assert.equal(await page.locator(`${NOTICE}:text("Lecture seule")`).count(), 1);
  assert.equal(await page.locator('.qv-note-count:visible').count(), 0);
  await context.close();
});

for (const [how, options] of [['Web Locks', {}], ['a BroadcastChannel when Web Locks are missing', { noLocks: true }]]) {
  test(`a second window does not overwrite the first one, and can take over (${how})`, async () => {
    await secondWindow(await newContext(options));
  });
}

async function secondWindow(context) {
  const first = await openDriver(context);
  await first.evaluate(() => { window.qv.db().school.nom = 'Écrit par la première'; return window.qv.flushSave(); });

  const second = await openDriver(context);
  await second.waitForSelector('#qv-other-window');
  assert.match(await second.textContent('#qv-other-window'), /déjà ouvert dans une autre fenêtre/);
  await second.evaluate(() => { window.qv.db().school.nom = 'Écrit par la seconde'; return window.qv.flushSave(); });
  assert.equal(await writesOf(second), 0);
  assert.equal((await readStored(first)).school.nom, 'Écrit par la première');

  // The first window goes on saving normally.
  await first.evaluate(() => { window.qv.db().school.devise = 'Travail'; window.qv.scheduleSave(); });
  await waitForStored(first, (d) => d.school.devise === 'Travail', 'the first window save');
  assert.equal(await first.locator('#qv-other-window').count(), 0);

  // Taking over: the first saves its pending change and stops, the second reloads and writes.
  await first.evaluate(() => { window.qv.db().school.directeur = 'M. Keïta'; window.qv.scheduleSave(); });
  await Promise.all([
    second.waitForEvent('load'),
    second.click('#qv-other-window button'),
  ]);
  await first.waitForSelector('#qv-other-window');
  assert.match(await first.textContent('#qv-other-window'), /repris dans une autre fenêtre/);
  assert.equal((await readStored(first)).school.directeur, 'M. Keïta');
  const reloaded = await second.evaluate(async () => (await window.qv.loadDocument()).school.directeur);
  assert.equal(reloaded, 'M. Keïta');
  await second.evaluate(() => { window.qv.db().school.tel = '20 22 00 00'; return window.qv.flushSave(); });
  assert.equal((await readStored(second)).school.tel, '20 22 00 00');
  assert.equal(await second.locator('#qv-other-window').count(), 0);
  await context.close();
}

test('with protection on, a reload shows the unlock screen first; the third failure adds the warning', async () => {
  const context = await newContext();
  const driver = await openDriver(context);
  assert.equal(await driver.evaluate(() => window.qv.protectionState()), 'off');
  assert.equal(await driver.evaluate((pw) => window.qv.enableProtection(pw), PROTECTION_PASSWORD), true);
  await driver.waitForSelector(`${NOTICE}:text("Protection activée")`);
  for (const key of ['db', 'dbenc']) {
    const stored = await readStored(driver, key);
    if (key === 'db') assert.deepEqual(stored, { sealed: true, binary: true, ivLength: 12 });
    else assert.equal(stored.it, 210000);
  }

  const page = await newPage(context);
  await driver.close();
  await page.goto(BASE);
  await page.waitForSelector('#qv-unlock');
  assert.equal(await page.textContent('#qv-unlock h1'), 'Base de données protégée');
  // The prompt covers the window and nothing of the application can be reached under it.
  assert.equal(await page.locator('input').count(), 1);
  assert.equal(await page.evaluate(() => !!document.elementFromPoint(innerWidth / 2, 5).closest('#qv-unlock')), true);

  const message = '#qv-unlock-message';
  for (const [n, expected] of [[1, 'Mot de passe incorrect.'], [2, 'Mot de passe incorrect.'],
    [3, "Mot de passe incorrect. Il n'existe aucun moyen de récupérer ce mot de passe."]]) {
    await page.waitForSelector('#qv-unlock-button:enabled', { timeout: 10000 });
    await page.fill('#qv-unlock-password', 'faux-mot-de-passe-' + n);
    await page.press('#qv-unlock-password', 'Enter');
    await page.waitForFunction((t) => document.getElementById('qv-unlock-message').textContent === t, expected);
    assert.equal(await page.textContent(message), expected);
  }
  // Right after a failure the prompt refuses to check again until the delay has passed.
  assert.equal(await page.isDisabled('#qv-unlock-button'), true);
  await page.waitForSelector('#qv-unlock-button:enabled', { timeout: 10000 });
  await page.fill('#qv-unlock-password', PROTECTION_PASSWORD);
  await page.click('#qv-unlock-button');
  await page.waitForSelector('#qv-unlock', { state: 'detached' });
  await page.waitForFunction(() => document.body.textContent.includes('Mon école'));
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('without IndexedDB the document lives in local storage and protection is unavailable', async () => {
  const context = await newContext({ noIndexedDb: true });
  const page = await newPage(context);
  await page.goto(BASE);
  await page.waitForFunction(() => localStorage.getItem('qv_db') !== null);
  const doc = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_db')));
  assert.equal(doc.users.length, 1);
  assert.equal(doc.users[0].must, true);

  await loginAsAdmin(page);
  await page.evaluate(() => { location.hash = '#/protection_base'; });
  await page.waitForSelector('.qv-protection-state');
  assert.equal(await page.textContent('.qv-protection-state'),
    "Non disponible dans ce mode d'ouverture (adresse non sécurisée ou stockage du navigateur indisponible).");
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the protection page enables, changes and removes the protection with its messages and journal', async () => {
  const context = await newContext();
  const page = await newPage(context);
  await page.goto(BASE + '#/protection_base');
  await loginAsAdmin(page);
  const state = page.locator('.qv-protection-state');
  await state.waitFor();
  assert.equal(await state.textContent(), 'État : protection désactivée.');
  const notice = (text) => page.waitForSelector(`${NOTICE}:text-is(${JSON.stringify(text)})`);
  const fillAndValidate = async (values) => {
    for (const [id, value] of Object.entries(values)) await page.fill('#' + id, value);
    await page.click('.qv-dlg button:text-is("Valider")');
  };

  await page.click('button:text-is("Activer la protection")');
  for (const [password, confirmation, message] of [
    ['Baobab-2026-x', 'Baobab-2026-y', 'Les deux saisies diffèrent.'],
    ['Baob-2026', 'Baob-2026', '10 caractères minimum.'],
    ['admin-2026-ecole', 'admin-2026-ecole', 'Mot de passe trop prévisible.'],
  ]) {
    await fillAndValidate({ 'qv-prot-new': password, 'qv-prot-confirm': confirmation });
    await notice(message);
  }
  assert.equal((await readStored(page)).sealed, undefined);
  await fillAndValidate({ 'qv-prot-new': PROTECTION_PASSWORD, 'qv-prot-confirm': PROTECTION_PASSWORD });
  await notice('Protection activée. Le mot de passe sera demandé à la prochaine ouverture.');
  await page.waitForFunction(() => document.querySelector('.qv-protection-state')?.textContent === 'État : protection ACTIVE.');
  assert.equal((await readStored(page)).sealed, true);

  await page.click('button:text-is("Changer le mot de passe")');
  await fillAndValidate({ 'qv-prot-current': 'pas-le-bon-2026' });
  await notice('Mot de passe incorrect.');
  await fillAndValidate({ 'qv-prot-current': PROTECTION_PASSWORD });
  await page.waitForSelector('#qv-prot-new');
  await fillAndValidate({ 'qv-prot-new': 'Karite-2027-ecole', 'qv-prot-confirm': 'Karite-2027-ecole' });
  await notice('Mot de passe de protection changé.');

  await page.click('button:text-is("Retirer la protection")');
  await fillAndValidate({ 'qv-prot-current': 'Karite-2027-ecole' });
  await page.waitForSelector('.qv-dlg :text("Retirer la protection ? La base sera de nouveau enregistrée sans chiffrement.")');
  await page.click('.qv-dlg button:text-is("Retirer")');
  await notice('Protection retirée.');
  await page.waitForFunction(() => document.querySelector('.qv-protection-state')?.textContent === 'État : protection désactivée.');
  assert.equal(await readStored(page, 'dbenc'), null);
  const doc = await waitForStored(page, (d) => d.journal?.some((e) => e.a === 'Protection de la base retirée'), 'the journal');
  assert.deepEqual(doc.journal.filter((e) => /Protection|protection/.test(e.a)).map((e) => [e.a, e.d]), [
    ['Protection de la base activée', 'chiffrement AES-256-GCM, clé PBKDF2 210000 itérations'],
    ['Mot de passe de protection de la base changé', 'chiffrement AES-256-GCM, clé PBKDF2 210000 itérations'],
    ['Protection de la base retirée', 'la base est de nouveau enregistrée sans chiffrement'],
  ]);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a stored document without a version is migrated once, with a restore point when it has students', async () => {
  const context = await newContext();
  const page = await openDriver(context);
  await page.evaluate(() => window.qv.writeEntry('db', {
    v: 1, school: { nom: 'Ancienne école' }, students: [{ id: 's1', nom: 'DIARRA' }], users: [], journal: [],
  }));
  await page.reload();
  await page.evaluate(() => window.qv.loadDocument());
  const doc = await readStored(page);
  assert.equal(doc.dbv, 92);
  assert.deepEqual(doc.perms, {});
  assert.equal(doc.bkseq, 0);
  assert.deepEqual(doc.journal.map((e) => [e.a, e.d, e.o, e.old, e.nw]), [['Migration de la base', '84 → 92', 'base', 84, 92]]);
  const snaps = await readStored(page, 'snaps');
  assert.equal(snaps.length, 1);
  assert.equal(snaps[0].why, 'avant migration 84 → 92');
  assert.equal(snaps[0].n, 1);
  assert.equal(JSON.parse(snaps[0].js).dbv, undefined);

  // Loaded again, it is current: nothing more happens.
  await page.reload();
  await page.evaluate(() => window.qv.loadDocument());
  assert.equal((await readStored(page)).journal.length, 1);
  assert.equal(await writesOf(page), 0);
  await context.close();
});

test('a document from a newer version is used unchanged and the real page warns once per tab', async () => {
  const context = await newContext();
  const driver = await openDriver(context);
  await driver.evaluate(() => window.qv.writeEntry('db', {
    v: 1, dbv: 95, school: { nom: 'École future' }, students: [], users: [], journal: [],
  }));
  await driver.close();
  const page = await newPage(context);
  await page.goto(BASE);
  await page.waitForSelector(`${NOTICE}:text("base 95 > 92")`);
  assert.equal(await page.textContent(`${NOTICE}:text("base 95 > 92")`),
    'Ces données ont été créées par une version plus récente (base 95 > 92). Mettez le logiciel à jour avant de les modifier.');
  const doc = await readStored(page);
  assert.equal(doc.dbv, 95);
  assert.deepEqual(doc.journal, []);
  await page.reload();
  await page.waitForFunction(() => document.body.textContent.includes('École future'));
  await page.waitForTimeout(300);
  assert.equal(await page.locator(`${NOTICE}:text("base 95 > 92")`).count(), 0);
  await context.close();
});

test('the real page opened twice shows the other-window banner in the second one only', async () => {
  const context = await newContext();
  const first = await newPage(context);
  await first.goto(BASE);
  await waitForStored(first, () => true, 'the first document');
  const second = await newPage(context);
  await second.goto(BASE);
  await second.waitForSelector('#qv-other-window');
  assert.match(await second.textContent('#qv-other-window'), /Travailler dans cette fenêtre/);
  assert.equal(await first.locator('#qv-other-window').count(), 0);
  assert.equal(await writesOf(second), 0);
  await context.close();
});
