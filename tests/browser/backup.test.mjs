// Backups in a real browser against the real host: a full backup brought into a fresh browser
// profile, a refused file that changes nothing, and the automatic copies in the host's folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import * as harness from './harness.mjs';
import { defaultDocument } from '../../app/core/store/document.js';

const { BASE, openSession, newAppPage, loginAsAdmin, makeUser, storedDocument, waitForStored, submitLogin, TEST_PASSWORD } = harness;
const NOTICE = '.qv-note-text';
const FILE_PASSWORD = 'Fichier-Sûr-2026';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function schoolDocument() {
  const doc = defaultDocument();
  doc.school.nom = 'École Les Baobabs';
  doc.users = [makeUser({ login: 'admin', id: 'u-admin' })];
  doc.classes = [{ id: 'c1', lib: '9e A', niveau: 9 }];
  doc.subjects = [{ id: 'm1', classId: 'c1', lib: 'Mathématiques', coef: 4 }];
  doc.students = [
    { id: 's1', nom: 'TRAORÉ', prenoms: 'Awa', classId: 'c1', mat: '2026-0001' },
    { id: 's2', nom: 'DIALLO', prenoms: 'Moussa', classId: 'c1', mat: '2026-0002' },
    { id: 's3', nom: 'KONÉ', prenoms: 'Fatoumata', classId: 'c1', mat: '2026-0003' },
  ];
  doc.grades = { '1|s1|m1': { cl: 14.5 }, '1|s2|m1': { cl: 9 }, '2|s3|m1': { cl: 17.25 } };
  doc.payments = [
    { id: 'p1', recu: 1, studentId: 's1', montant: 25000, date: '2026-10-02', mode: 'Espèces' },
    { id: 'p2', recu: 2, studentId: 's2', montant: 15000, date: '2026-10-05', mode: 'Espèces' },
  ];
  return doc;
}

// The daily reminder would cover the page three seconds after the login; it has its own tests.
async function appPage(options) {
  const page = await newAppPage(session, options);
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  return page;
}

async function openBackupPage(page) {
  await page.goto(BASE + '#/sauvegarde');
  await loginAsAdmin(page);
  await page.goto(BASE + '#/sauvegarde');
  await page.waitForSelector('#qv-bk-plain');
}

async function typePassword(page, password, confirm) {
  const dialog = page.locator('.qv-dlg').last();
  const fields = dialog.locator('input[type=password]');
  await fields.nth(0).fill(password);
  if (confirm) await fields.nth(1).fill(password);
  await dialog.getByRole('button', { name: 'Valider' }).click();
}

async function downloadText(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), text: readFileSync(await download.path(), 'utf8') };
}

test('an encrypted backup loaded into a fresh browser profile gives back every student, mark and payment', async () => {
  const source = await appPage({ doc: schoolDocument() });
  await openBackupPage(source);
  const file = await downloadText(source, async () => {
    await source.click('#qv-bk-enc');
    await typePassword(source, FILE_PASSWORD, true);
  });
  assert.match(file.name, /^orvane_\d{4}-\d{2}-\d{2}_chiffree\.qvb$/);
  const envelope = JSON.parse(file.text);
  assert.equal(envelope.qvenc, 1);
  assert.doesNotMatch(file.text, /TRAORÉ/);
  const original = await storedDocument(source);

  // A new browser profile: fresh database, the first-start screen offers the loading.
  const fresh = await appPage();
  await fresh.goto(BASE);
  const chooser = fresh.locator('#qv-login-fresh input[type=file]');
  await chooser.waitFor({ state: 'attached' });
  await chooser.setInputFiles({ name: file.name, mimeType: 'application/octet-stream', buffer: Buffer.from(file.text) });
  await typePassword(fresh, FILE_PASSWORD, false);
  await fresh.locator('.qv-dlg').getByRole('button', { name: 'Charger' }).click();
  await fresh.waitForSelector('#qv-login');
  const loaded = await waitForStored(fresh, (d) => (d.students || []).length === 3, 'the loaded backup');
  for (const key of ['students', 'grades', 'payments', 'classes', 'subjects']) assert.deepEqual(loaded[key], original[key], key);
  // The accounts of the file come with it: its administrator logs in with his own password.
  await submitLogin(fresh, 'admin', TEST_PASSWORD);
  await fresh.waitForSelector('.qv-layout');
  assert.deepEqual(fresh.errors, []);
  await source.context().close();
  await fresh.context().close();
});

test('a plain backup restored over changed data brings them back, with its report', async () => {
  const page = await appPage({ doc: schoolDocument() });
  await openBackupPage(page);
  const file = await downloadText(page, () => page.click('#qv-bk-plain'));
  assert.match(file.name, /^orvane_\d{4}-\d{2}-\d{2}\.json$/);
  assert.equal(JSON.parse(file.text).meta.counts.students, 3);
  // The data change after the backup: one student is gone behind the page's back, then reloaded.
  const changed = await storedDocument(page);
  changed.students = changed.students.slice(0, 1);
  await harness.writeStoredDocument(page, changed);
  await page.reload();
  await loginAsAdmin(page);
  await page.goto(BASE + '#/sauvegarde');
  await page.waitForSelector('#qv-bk-restore');
  await page.setInputFiles('#qv-bk-restore-file', { name: file.name, mimeType: 'application/json', buffer: Buffer.from(file.text) });
  await page.locator('.qv-dlg').getByRole('button', { name: 'Restaurer' }).click();
  await page.waitForSelector('.qv-dlg:has-text("Rapport de restauration")');
  const report = await page.locator('.qv-bk-report').innerText();
  assert.match(report, /Empreinte SHA-256 conforme/);
  assert.match(report, /Comptes conformes à la sauvegarde/);
  const restored = await waitForStored(page, (d) => d.students.length === 3, 'the restored students');
  assert.deepEqual(restored.grades, schoolDocument().grades);
  assert.ok(restored.journal.some((e) => e.a === 'Restauration'));
  await page.context().close();
});

test('a file that fails its checks changes nothing', async () => {
  const page = await appPage({ doc: schoolDocument() });
  await openBackupPage(page);
  const good = JSON.parse((await downloadText(page, () => page.click('#qv-bk-plain'))).text);
  await page.waitForTimeout(400);
  const before = await storedDocument(page);
  const edited = { ...good, data: good.data.replace('Awa', 'Aïcha') };
  const cases = [
    ['edited data', JSON.stringify(edited), /INTÉGRITÉ : la sauvegarde est altérée/],
    ['not a document', JSON.stringify({ school: {}, students: {} }), /Restauration refusée : données invalides \(students\)/],
    ['newer base', JSON.stringify({ ...JSON.parse(good.data), dbv: 93 }), /version plus récente du logiciel \(base 93\)/],
    // Records the pages could not draw: the first bad one is named.
    ['a null class', JSON.stringify({ ...JSON.parse(good.data), classes: [null] }),
      /Restauration refusée : données invalides \(classes, enregistrement n° 1 : ce n'est pas un objet\)/],
    ['a payment without id nor amount', JSON.stringify({ ...JSON.parse(good.data), payments: [{ montant: 'abc', studentId: {} }] }),
      /Restauration refusée : données invalides \(payments, enregistrement n° 1 : « id » doit être un identifiant/],
    ['not JSON', 'ceci n\'est pas une sauvegarde', /^Restauration impossible : /],
  ];
  for (const [what, text, message] of cases) {
    await page.setInputFiles('#qv-bk-restore-file', { name: 'f.json', mimeType: 'application/json', buffer: Buffer.from(text) });
    await page.locator(NOTICE, { hasText: message }).first().waitFor({ timeout: 5000 }).catch(() => {
      throw new Error(`${what}: no refusal notice`);
    });
  }
  assert.equal(await page.locator('.qv-dlg').count(), 0);
  const after = await waitForStored(page, (d) => d.journal.filter((e) => e.a === 'Restauration refusée').length === 5,
    'the five refusals in the journal');
  for (const key of ['students', 'grades', 'payments', 'users', 'school']) assert.deepEqual(after[key], before[key], key);
  // Still logged in: a refusal does not end the session.
  assert.equal(await page.locator('.qv-layout').count(), 1);
  await page.context().close();
});

test('data whose menu cannot be drawn still open on the backup page, where a good file puts the school back', async () => {
  const good = schoolDocument();
  const page = await appPage({ doc: { ...good, classes: [null] } });
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.locator('.qv-bare-error', { hasText: /^Une erreur est survenue\. Code : SYS-[0-9A-F]{4}$/ }).waitFor();
  await page.click('.qv-bare button:has-text("Sauvegarde et restauration")');
  await page.waitForSelector('.qv-bare #qv-bk-restore');
  await page.setInputFiles('#qv-bk-restore-file', { name: 'bonne.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(good)) });
  await page.locator('.qv-dlg').getByRole('button', { name: 'Restaurer' }).click();
  const report = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Rapport de restauration' }) });
  await report.locator('.qv-dlg-btns button', { hasText: 'Fermer' }).click();
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-layout .qv-nav');
  assert.equal(await page.locator('.qv-bare').count(), 0);
  assert.deepEqual((await storedDocument(page)).classes, good.classes);
  await page.context().close();
});

test('a restore point comes back through the checks and the migration, or is refused untouched', async () => {
  const page = await appPage({ doc: schoolDocument() });
  await openBackupPage(page);
  // A point taken before a migration holds the document as it was then: no version, no rights.
  const legacy = { ...schoolDocument(), students: [{ id: 's9', nom: 'SANGARÉ', prenoms: 'Ali', classId: 'c1' }] };
  for (const key of ['dbv', 'perms', 'bkseq']) delete legacy[key];
  legacy.school.nom = 'École d\'avant';
  await harness.writeStoredDocument(page, [
    { t: '2026-11-02T08:00:00.000Z', why: 'avant migration 84 → 92', n: 1, js: JSON.stringify(legacy) },
    { t: '2026-11-01T08:00:00.000Z', why: 'point abîmé', n: 0, js: JSON.stringify({ school: {}, students: {} }) },
  ], 'snaps');
  await page.reload();
  await loginAsAdmin(page);
  await page.goto(BASE + '#/sauvegarde');
  const restore = async (why) => {
    await page.locator('tr', { hasText: why }).getByRole('button', { name: 'Restaurer' }).click();
    await page.locator('.qv-dlg').getByRole('button', { name: 'Restaurer' }).click();
  };

  const before = await storedDocument(page);
  await restore('point abîmé');
  await page.locator(NOTICE, { hasText: 'Restauration impossible : données invalides (students)' }).waitFor();
  const kept = await storedDocument(page);
  for (const key of ['students', 'school', 'users', 'dbv']) assert.deepEqual(kept[key], before[key], key);
  assert.equal(await page.locator('.qv-layout').count(), 1);

  await restore('avant migration');
  await page.locator(NOTICE, { hasText: 'État restauré. Reconnectez-vous.' }).waitFor();
  const migrated = (e) => e.a === 'Migration de la base' && e.d === '84 → 92';
  const restored = await waitForStored(page, (d) => d.school.nom === 'École d\'avant' && d.journal.some(migrated),
    'the restored point, migrated');
  assert.equal(restored.dbv, 92);
  assert.deepEqual(restored.perms, {});
  assert.equal(restored.bkseq, 0);
  assert.deepEqual(restored.students.map((s) => s.id), ['s9']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a file that would change the accounts needs the administrator\'s password again', async () => {
  const page = await appPage({ doc: schoolDocument() });
  await openBackupPage(page);
  const backup = JSON.parse((await downloadText(page, () => page.click('#qv-bk-plain'))).text);
  // A hand-made file that adds an administrator of its own, with a matching fingerprint.
  const data = JSON.parse(backup.data);
  data.users.push(makeUser({ login: 'intrus', id: 'u-intrus' }));
  const dataText = JSON.stringify(data);
  const forged = JSON.stringify({ qvbk: 1, data: dataText, meta: { ...backup.meta,
    sha256: createHash('sha256').update(dataText, 'utf8').digest('hex'), counts: { ...backup.meta.counts, users: 2 } } });
  const restore = async (password) => {
    await page.setInputFiles('#qv-bk-restore-file', { name: 'f.json', mimeType: 'application/json', buffer: Buffer.from(forged) });
    await page.waitForSelector('.qv-dlg:has-text("VOTRE mot de passe")');
    await typePassword(page, password, false);
  };
  await restore('pas-le-bon-1');
  await page.locator(NOTICE, { hasText: 'Restauration refusée : mot de passe incorrect.' }).first().waitFor();
  assert.equal((await storedDocument(page)).users.length, 1);
  await restore(TEST_PASSWORD);
  await page.locator('.qv-dlg').getByRole('button', { name: 'Restaurer' }).click();
  await page.waitForSelector('.qv-dlg:has-text("Rapport de restauration")');
  const restored = await waitForStored(page, (d) => d.users.length === 2, 'the accounts of the file');
  assert.ok(restored.users.some((u) => u.login === 'intrus'));
  await page.context().close();
});

// A key of the host's own, and the address of a window it opened (with its own code); empty when
// the harness gives none.
async function hostAccess(host) {
  if (typeof harness.hostPageKey !== 'function') return { key: '', address: '' };
  return { key: await harness.hostPageKey(host), address: await harness.hostWindowAddress(host) };
}

async function hostCall(key, action, body) {
  const response = await fetch(BASE + '__qv/bk/' + action, {
    method: body ? 'POST' : 'GET',
    headers: { 'X-QV': '1', 'X-QV-Key': key, 'Content-Type': 'application/json' },
    body: body ? JSON.stringify(body) : undefined,
  });
  return { status: response.status, answer: await response.json().catch(() => null) };
}

// The host's key, a window address and its backup folder; the host of this build must answer.
async function hostBackups(host) {
  const { key, address } = await hostAccess(host);
  assert.ok(key, 'the harness gives a page key of the host');
  const probe = await hostCall(key, 'status');
  assert.equal(probe.status, 200);
  assert.equal(probe.answer?.ok, true);
  return { key, address, dir: probe.answer.dir };
}

const copiesIn = (dir, label) => readdirSync(dir).filter((n) => n.startsWith(`QV_${label}_`) && n.endsWith('.qvb'));

async function waitForCopies(dir, label, n) {
  const deadline = Date.now() + 10000;
  while (copiesIn(dir, label).length < n) {
    if (Date.now() > deadline) throw new Error(`${n} "${label}" copies expected, found ${copiesIn(dir, label).join(', ')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return copiesIn(dir, label);
}

test('automatic copies reach the host\'s folder at the configured interval, and open with the password', async () => {
  const { key, address, dir } = await hostBackups(session.host);
  const configured = await hostCall(key, 'config', { enabled: true, pass: FILE_PASSWORD, everyMin: 2, keepLocal: 30 });
  assert.equal(configured.status, 200);
  const page = await appPage({ doc: schoolDocument() });
  await page.clock.install();
  await page.goto(address);
  await loginAsAdmin(page);
  assert.doesNotMatch(page.url(), /qv[ck]=/);
  // The login wrote the document: the next tick copies it.
  await page.clock.runFor(61000);
  const [first] = await waitForCopies(dir, 'auto', 1);
  const text = readFileSync(join(dir, first), 'utf8');
  assert.equal(JSON.parse(text).qvenc, 1);

  // A change made now waits for the interval of two minutes: the next tick leaves it, the one after copies it.
  await new Promise((r) => setTimeout(r, 1100));
  await page.goto(BASE + '#/classes');
  await page.getByRole('button', { name: '➕ Nouvelle classe' }).click();
  await page.locator('.qv-dlg input[data-k=lib]').fill('6e B');
  await page.locator('.qv-dlg').getByRole('button', { name: 'Enregistrer' }).click();
  await waitForStored(page, (d) => d.classes.some((c) => c.lib === '6e B'), 'the new class');
  await page.clock.runFor(60000);
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(copiesIn(dir, 'auto').length, 1, 'no copy before the interval');
  await page.clock.runFor(60000);
  await waitForCopies(dir, 'auto', 2);

  // Ctrl+S makes a manual copy through the host and says so only once it exists.
  await page.keyboard.press('Control+s');
  await page.locator(NOTICE, { hasText: /^💾 Sauvegarde créée : QV_manuel_/ }).first().waitFor();
  assert.equal(copiesIn(dir, 'manuel').length, 1);

  // Logging out right after a change leaves a closing copy.
  await page.getByRole('button', { name: '➕ Nouvelle classe' }).click();
  await page.locator('.qv-dlg input[data-k=lib]').fill('5e C');
  await page.locator('.qv-dlg').getByRole('button', { name: 'Enregistrer' }).click();
  await waitForStored(page, (d) => d.classes.some((c) => c.lib === '5e C'), 'the second class');
  await page.click('.qv-profile');
  await page.getByRole('menuitem', { name: 'Déconnexion' }).click();
  await page.waitForSelector('#qv-login');
  assert.equal(copiesIn(dir, 'fermeture').length, 1);
  await loginAsAdmin(page);

  // A copy written by the host opens in the page with the backup password, and with no other.
  await page.goto(BASE + '#/bkauto');
  await page.waitForSelector('#qv-bk-files');
  const restoreFirst = async (password) => {
    await page.locator('#qv-bk-files tr', { hasText: first }).getByRole('button', { name: 'Restaurer' }).click();
    await typePassword(page, password, false);
  };
  await restoreFirst('mauvais-mot-de-passe');
  await page.locator(NOTICE, { hasText: 'Mot de passe incorrect ou fichier altéré.' }).first().waitFor();
  await restoreFirst(FILE_PASSWORD);
  await page.locator('.qv-dlg').getByRole('button', { name: 'Restaurer' }).click();
  await page.waitForSelector('.qv-dlg:has-text("Rapport de restauration")');
  assert.match(await page.locator('.qv-bk-report').innerText(), /Empreinte SHA-256 conforme/);
  // The copy was taken before the class was added.
  await waitForStored(page, (d) => !d.classes.some((c) => c.lib === '6e B'), 'the data of the first copy');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a logout within the first minute after the page opened still leaves a closing copy', async () => {
  const { key, address, dir } = await hostBackups(session.host);
  assert.equal((await hostCall(key, 'config', { enabled: true, pass: FILE_PASSWORD, everyMin: 30 })).status, 200);
  const allCopies = () => readdirSync(dir).filter((n) => /^QV_.*\.qvb$/.test(n));
  const before = allCopies().length;
  const closingBefore = copiesIn(dir, 'fermeture').length;
  const page = await appPage({ doc: schoolDocument() });
  // The page's clock stands still but for the few seconds given below: no tick ever runs.
  await page.clock.install();
  await page.goto(address);
  await loginAsAdmin(page);
  await page.clock.runFor(2000);
  await page.goto(BASE + '#/classes');
  await page.getByRole('button', { name: '➕ Nouvelle classe' }).click();
  await page.locator('.qv-dlg input[data-k=lib]').fill('4e D');
  await page.locator('.qv-dlg').getByRole('button', { name: 'Enregistrer' }).click();
  await page.clock.runFor(1000);
  await waitForStored(page, (d) => d.classes.some((c) => c.lib === '4e D'), 'the new class');
  assert.equal(allCopies().length, before, 'no copy was made before the logout');
  await page.click('.qv-profile');
  await page.getByRole('menuitem', { name: 'Déconnexion' }).click();
  await page.waitForSelector('#qv-login');
  assert.equal((await waitForCopies(dir, 'fermeture', closingBefore + 1)).length, closingBefore + 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('"Sauvegarder maintenant" leaves in the host\'s folder a copy that the restore reads back', async () => {
  const { key, address, dir } = await hostBackups(session.host);
  assert.equal((await hostCall(key, 'config', { enabled: true, pass: FILE_PASSWORD, everyMin: 30 })).status, 200);
  const before = copiesIn(dir, 'manuel');
  const page = await appPage({ doc: schoolDocument() });
  await page.goto(address);
  await loginAsAdmin(page);
  await page.goto(BASE + '#/bkauto');
  await page.click('#qv-bk-now');
  await page.locator(NOTICE, { hasText: /^Copie créée : QV_manuel_/ }).first().waitFor();
  const made = copiesIn(dir, 'manuel').filter((n) => !before.includes(n));
  assert.equal(made.length, 1);

  await page.goto(BASE + '#/classes');
  await page.getByRole('button', { name: '➕ Nouvelle classe' }).click();
  await page.locator('.qv-dlg input[data-k=lib]').fill('3e E');
  await page.locator('.qv-dlg').getByRole('button', { name: 'Enregistrer' }).click();
  await waitForStored(page, (d) => d.classes.some((c) => c.lib === '3e E'), 'the class added after the copy');
  await page.goto(BASE + '#/bkauto');
  await page.locator('#qv-bk-files tr', { hasText: made[0] }).getByRole('button', { name: 'Restaurer' }).click();
  await typePassword(page, FILE_PASSWORD, false);
  await page.locator('.qv-dlg').getByRole('button', { name: 'Restaurer' }).click();
  await page.waitForSelector('.qv-dlg:has-text("Rapport de restauration")');
  assert.match(await page.locator('.qv-bk-report').innerText(), /Empreinte SHA-256 conforme/);
  const restored = await waitForStored(page, (d) => !d.classes.some((c) => c.lib === '3e E'), 'the data of the copy');
  assert.deepEqual(restored.grades, schoolDocument().grades);
  assert.deepEqual(restored.students.map((s) => s.nom), ['TRAORÉ', 'DIALLO', 'KONÉ']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
