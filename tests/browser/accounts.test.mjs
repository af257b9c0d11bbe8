// Accounts in the real page against the real host: the first start, its first-start card and its
// forced change, the
// lockout, the users page and its guards, the login kept by a reload and not by a new tab, a
// teacher's menu, the recovery key, the own password change and the inactivity logout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  BASE, openSession, newAppPage, loginAsAdmin, submitLogin, makeUser, TEST_PASSWORD, waitForStored,
  storedDocument, defineFirstPassword, FIRST_START_PASSWORD,
} from './harness.mjs';

const NOTICE = '.qv-note-text';
const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const TEACHER = makeUser({ login: 'prof', nom: 'Awa Traoré', role: 'E' });

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function school(users, schoolFields = {}) {
  return {
    v: 1, dbv: 92, school: { nom: 'Lycée du Fleuve', annee: '2026 - 2027', ...schoolFields },
    users, journal: [], perms: {}, lock: {}, classes: [], students: [], staff: [],
  };
}

const notice = (page, text) => page.waitForSelector(`${NOTICE}:text-is(${JSON.stringify(text)})`);
const dialog = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });
// Every attempt on the login screen has finished deriving.
const loginSettled = (page) => page.waitForFunction(() => document.getElementById('qv-login-status')?.textContent === '');

async function profileMenu(page, item) {
  await page.click('.qv-profile');
  await page.click(`.qv-menu button:text-is(${JSON.stringify(item)})`);
}

test('first start: the card defines the password of "admin", then the login, the forced change, the home page', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await page.waitForSelector('#qv-first');
  assert.equal(await page.locator('#qv-login').count(), 0);
  assert.equal(await page.textContent('#qv-login-school'), 'Mon école');
  assert.ok(await page.isVisible('#qv-first >> text=Version 335 Nouveau'));
  assert.ok(await page.isVisible('#qv-first h2:text-is("Première ouverture")'));
  assert.match(await page.textContent('#qv-first-text'), /compte administrateur « admin » n'a pas encore de mot de passe/);
  assert.equal(await page.textContent('#qv-first-save'), 'Définir le mot de passe');
  // Whoever has a backup can still load it instead.
  assert.match(await page.textContent('#qv-login-fresh'), /Base de données vide \(neuve\) sur cet ordinateur\./);

  for (const [first, second, message] of [
    ['Manguier2026', 'Manguier2027', 'Les deux saisies diffèrent.'],
    ['Admin2026x', 'Admin2026x', 'Mot de passe trop prévisible.'],
    ['abcdefgh', 'abcdefgh', 'Le mot de passe doit contenir au moins une lettre et un chiffre.'],
    ['abc1', 'abc1', '8 caractères minimum.'],
  ]) {
    await defineFirstPassword(page, first, second);
    await notice(page, message);
  }
  assert.equal((await storedDocument(page)).users[0].hash, undefined);
  // Nothing was defined, so a reload asks again.
  await page.reload();
  await page.waitForSelector('#qv-first');

  // The first field has the focus; Enter goes on to the confirmation, Enter there defines it.
  await page.waitForFunction(() => document.activeElement?.id === 'qv-first-new');
  // A mistyped try first: its red notice goes when the password is defined.
  await defineFirstPassword(page, 'Manguier2026', 'Manguier2027');
  await notice(page, 'Les deux saisies diffèrent.');
  await page.fill('#qv-first-new', '');
  await page.fill('#qv-first-confirm', '');
  await page.focus('#qv-first-new');
  await page.keyboard.type(FIRST_START_PASSWORD);
  await page.keyboard.press('Enter');
  await page.keyboard.type(FIRST_START_PASSWORD);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#qv-login');
  assert.equal(await page.locator('.qv-note.error').count(), 0);
  // Saved before the login screen shows: a reload keeps it.
  const defined = await storedDocument(page);
  assert.equal(defined.users[0].must, true);
  assert.equal(defined.users[0].alg, 'pbkdf2');
  assert.deepEqual(defined.journal.map((e) => [e.a, e.d, e.u, e.r]), [['Mot de passe initial défini', 'admin', 'admin', 'OK']]);
  await page.reload();
  await page.waitForSelector('#qv-login');
  assert.match(await page.textContent('#qv-login-fresh'), /mot de passe défini à la première ouverture/);
  assert.match(await page.textContent('#qv-login-where'), /^Données de l'application Windows installée sur CET ordinateur\./);

  // The former built-in password opens nothing.
  await submitLogin(page, 'admin', 'admin');
  await notice(page, 'Identifiant ou mot de passe incorrect.');
  await loginSettled(page);

  await page.fill('#qv-login-id', 'admin');
  await page.fill('#qv-login-password', FIRST_START_PASSWORD);
  await page.press('#qv-login-password', 'Enter');
  await page.waitForSelector('#qv-forced');
  assert.equal(await page.locator('.qv-note.error').count(), 0, 'the wrong login is no longer reported');
  assert.ok(await page.isVisible('text=Pour votre sécurité, choisissez un nouveau mot de passe.'));
  assert.equal(await page.getAttribute('#qv-forced-new', 'placeholder'), 'Nouveau mot de passe (8 caractères min., lettres + chiffres)');

  for (const [first, second, message] of [
    ['Manguier2026', 'Manguier2027', 'Les deux saisies diffèrent.'],
    ['abcdefgh', 'abcdefgh', 'Le mot de passe doit contenir au moins une lettre et un chiffre.'],
  ]) {
    await page.fill('#qv-forced-new', first);
    await page.fill('#qv-forced-confirm', second);
    await page.click('#qv-forced-save');
    await notice(page, message);
  }
  assert.equal(await page.locator('.qv-layout').count(), 0);
  await page.fill('#qv-forced-new', TEST_PASSWORD);
  await page.fill('#qv-forced-confirm', TEST_PASSWORD);
  await page.press('#qv-forced-confirm', 'Enter');
  await page.waitForSelector('.qv-layout');
  assert.equal(await page.textContent('.qv-top h1'), 'Accueil');
  assert.equal(await page.textContent('.qv-profile-role'), 'Administrateur');
  // The refusals of the forced change do not stay over the home page.
  assert.equal(await page.locator('.qv-note.error').count(), 0);

  const doc = await waitForStored(page, (d) => d.users[0].must === false && d.journal.length >= 3, 'the changed password');
  assert.deepEqual(doc.journal.map((e) => [e.a, e.d, e.u, e.r]), [
    ['Mot de passe initial défini', 'admin', 'admin', 'OK'],
    ['Connexion', 'admin', 'admin', 'OK'],
    ['Mot de passe changé', 'admin', 'admin', 'OK'],
  ]);
  assert.match(doc.journal[0].i, /^INS-[0-9A-F]{12}$/);
  assert.equal(doc.journal[0].i, await page.evaluate(() => localStorage.getItem('qv_install')));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('five wrong passwords for "Admin " block the account; the sixth try, right password, is refused', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN]) });
  await page.goto(BASE);
  await page.waitForSelector('#qv-login');
  for (let i = 1; i <= 5; i += 1) {
    await submitLogin(page, 'Admin ', `Mauvais${i}x`);
    await loginSettled(page);
  }
  await notice(page, 'Identifiant ou mot de passe incorrect.');
  assert.equal(await page.textContent('.qv-note-count'), '×5');
  const doc = await waitForStored(page, (d) => d.lock?.admin?.until > 0, 'the block');
  assert.ok(doc.lock.admin.until > Date.now() + 4 * 60000);
  assert.equal(doc.lock.admin.n, 0);
  assert.deepEqual(doc.journal.map((e) => [e.a, e.d, e.r, e.o, e.oid]),
    [['Compte bloqué', 'admin : 5 échecs de connexion', 'REFUSÉ', 'connexion', 'admin']]);

  await submitLogin(page, 'admin', TEST_PASSWORD);
  await notice(page, 'Trop d\'essais : compte bloqué encore 5 min.');
  await loginSettled(page);
  assert.equal(await page.locator('.qv-layout').count(), 0);
  assert.ok(await page.isVisible('#qv-login'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('users page: "ADMIN" is a duplicate, a teacher account is created, the last administrator stays one', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN]) });
  await page.goto(BASE + '#/utilisateurs');
  await loginAsAdmin(page);
  await page.waitForFunction(() => document.querySelector('.qv-top h1')?.textContent === 'Utilisateurs et profils');
  assert.match(await page.textContent('#qv-recov-state'), /^⚠ Aucune clé de récupération/);

  await page.click('button:text-is("➕ Nouvel utilisateur")');
  const form = dialog(page, 'Nouvel utilisateur');
  assert.equal(await form.locator('[data-k="role"]').inputValue(), 'S');
  await form.locator('[data-k="nom"]').fill('Second compte');
  await form.locator('[data-k="login"]').fill('ADMIN');
  await form.locator('[data-k="password"]').fill('Manguier2026');
  await form.locator('button:text-is("Enregistrer")').click();
  await notice(page, 'Cet identifiant existe déjà.');
  assert.equal(await form.count(), 1, 'the form stays open');

  await form.locator('[data-k="nom"]').fill('Awa Traoré');
  await form.locator('[data-k="login"]').fill('prof');
  await form.locator('[data-k="role"]').selectOption('E');
  await form.locator('button:text-is("Enregistrer")').click();
  await form.waitFor({ state: 'detached' });
  const row = (login) => page.locator('tr', { has: page.locator(`[data-login="${login}"]`) });
  await row('prof').waitFor();
  assert.deepEqual(await row('prof').locator('td').allTextContents(), ['Awa Traoré', 'prof', 'Enseignant', '', 'Modifier✕']);
  assert.equal(await row('admin').locator('button:text-is("✕")').count(), 0, 'no removal of one\'s own account');

  await row('admin').locator('button:text-is("Modifier")').click();
  const edit = dialog(page, 'Modifier l\'utilisateur');
  await edit.locator('[data-k="role"]').selectOption('D');
  await edit.locator('button:text-is("Enregistrer")').click();
  await notice(page, 'Impossible : il doit rester au moins un administrateur.');
  await edit.locator('button:text-is("Annuler")').click();

  const doc = await waitForStored(page, (d) => d.users.length === 2 && d.journal.some((e) => e.a === 'Utilisateur créé'), 'the new account');
  const prof = doc.users.find((u) => u.login === 'prof');
  assert.deepEqual([prof.role, prof.must, prof.alg], ['E', true, 'pbkdf2']);
  assert.equal(doc.users.find((u) => u.login === 'admin').role, 'A');
  assert.deepEqual(doc.journal.filter((e) => e.a.startsWith('Utilisateur')).map((e) => [e.a, e.d, e.m]),
    [['Utilisateur créé', 'prof', 'utilisateurs']]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a reload keeps the login, a new tab asks again, and "Déconnexion" ends it with a restore point', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN]) });
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.reload();
  await page.waitForSelector('.qv-layout');
  assert.equal(await page.locator('#qv-login').count(), 0);

  const other = await page.context().newPage();
  await other.goto(BASE);
  await other.waitForSelector('#qv-login');
  assert.equal(await other.locator('.qv-layout').count(), 0);
  await other.close();

  await profileMenu(page, 'Déconnexion');
  await page.waitForSelector('#qv-login');
  const doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Déconnexion'), 'the logout');
  assert.deepEqual(doc.journal.map((e) => e.a), ['Connexion', 'Déconnexion']);
  const snaps = await page.evaluate(() => new Promise((resolve) => {
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onsuccess = () => {
      const get = r.result.transaction('kv').objectStore('kv').get('snaps');
      get.onsuccess = () => { r.result.close(); resolve(get.result); };
    };
  }));
  assert.equal(snaps[0].why, 'déconnexion');
  await page.reload();
  await page.waitForSelector('#qv-login');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a teacher account sees only the pages of its profile', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN, TEACHER]) });
  await page.goto(BASE);
  await page.waitForSelector('#qv-login');
  await submitLogin(page, 'prof', TEST_PASSWORD);
  await page.waitForSelector('.qv-layout');
  assert.equal(await page.textContent('.qv-profile-role'), 'Enseignant');
  const menu = await page.$$eval('.qv-nav-link', (links) => links.map((a) => a.getAttribute('href')));
  assert.ok(menu.includes('#/accueil'));
  for (const id of ['utilisateurs', 'droits', 'journal', 'audit', 'controles', 'protection_base', 'sp_admin', 'parametres']) {
    assert.ok(!menu.includes('#/' + id), `${id} is not in the menu`);
  }
  for (const id of ['utilisateurs', 'journal', 'controles']) {
    await page.evaluate((h) => { location.hash = h; }, '#/' + id);
    await page.waitForFunction((h) => location.hash === h, '#/' + id);
    await page.waitForSelector("text=Cette rubrique n'est pas disponible pour votre profil.");
    assert.equal(await page.locator('#qv-recov-state, #qv-audit-state, #qv-integrity-indicator').count(), 0);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('"Changer mon mot de passe" counts wrong current passwords and takes a good new one', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN]) });
  await page.goto(BASE);
  await loginAsAdmin(page);
  await profileMenu(page, 'Changer mon mot de passe');
  const box = dialog(page, 'Changer mon mot de passe');
  await page.fill('#qv-own-current', 'PasLeBon2026');
  await page.fill('#qv-own-new', 'Manguier2027');
  await box.locator('button:text-is("Enregistrer")').click();
  await notice(page, 'Mot de passe actuel incorrect.');
  assert.equal(await box.count(), 1);
  await page.fill('#qv-own-current', TEST_PASSWORD);
  await page.fill('#qv-own-new', 'court1');
  await box.locator('button:text-is("Enregistrer")').click();
  await notice(page, '8 caractères minimum.');
  await page.fill('#qv-own-new', 'Manguier2027');
  await box.locator('button:text-is("Enregistrer")').click();
  await notice(page, 'Mot de passe modifié.');
  await box.waitFor({ state: 'detached' });
  const doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Mot de passe changé'), 'the change');
  assert.deepEqual(doc.journal.slice(1).map((e) => [e.a, e.r, e.o, e.oid]), [
    ['Changement de mot de passe refusé', 'REFUSÉ', 'compte', 'admin'],
    ['Mot de passe changé', 'OK', undefined, undefined],
  ]);
  assert.notEqual(doc.users[0].hash, ADMIN.hash);
  await profileMenu(page, 'Déconnexion');
  await page.waitForSelector('#qv-login');
  await submitLogin(page, 'admin', 'Manguier2027');
  await page.waitForSelector('.qv-layout');
  await page.context().close();
});

test('the recovery key is shown once, stored as a hash, and resets a password typed in lower case without dashes', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN]) });
  await page.goto(BASE + '#/utilisateurs');
  await loginAsAdmin(page);
  await page.click('button:text-is("Créer ma clé de récupération")');
  const confirm = dialog(page, 'Confirmation');
  await confirm.locator('text=Confirmez avec VOTRE mot de passe pour créer une clé de récupération').waitFor();
  await page.fill('#qv-own-password', 'PasLeBon2026');
  await confirm.locator('button:text-is("Valider")').click();
  await notice(page, 'Mot de passe incorrect.');
  await page.click('button:text-is("Créer ma clé de récupération")');
  await page.fill('#qv-own-password', TEST_PASSWORD);
  await dialog(page, 'Confirmation').locator('button:text-is("Valider")').click();
  const shown = dialog(page, 'Clé de récupération — à noter MAINTENANT');
  await shown.waitFor();
  const key = await page.textContent('#qv-recov-shown');
  assert.match(key, /^[A-HJ-NP-Z2-9]{5}(-[A-HJ-NP-Z2-9]{5}){3}$/);
  await shown.locator('button:text-is("J\'ai noté la clé")').click();
  await page.waitForFunction(() => /^Une clé de récupération existe \(créée le \d\d\/\d\d\/\d{4} par admin\)\. Elle ne peut plus être affichée\.$/
    .test(document.getElementById('qv-recov-state')?.textContent || ''));
  assert.ok(await page.isVisible('button:text-is("Créer une nouvelle clé (remplace l\'ancienne)")'));
  const stored = await waitForStored(page, (d) => !!d.recov, 'the key');
  assert.equal(stored.recov.it, 150000);
  assert.equal(JSON.stringify(stored).includes(key.replace(/-/g, '')), false, 'only the hash is kept');
  assert.equal(JSON.stringify(stored).includes(key), false);

  await profileMenu(page, 'Déconnexion');
  await page.waitForSelector('#qv-login');
  await page.click('#qv-login-forgotten');
  const recovery = dialog(page, 'Mot de passe oublié');
  await page.fill('#qv-recov-login', 'admin');
  await page.fill('#qv-recov-key', 'pas-la-cle');
  await page.fill('#qv-recov-new', 'Kapokier2027');
  await page.fill('#qv-recov-confirm', 'Kapokier2027');
  await recovery.locator('button:text-is("Réinitialiser")').click();
  await notice(page, 'Identifiant ou clé de récupération incorrect.');
  await page.fill('#qv-recov-key', key.toLowerCase().replace(/-/g, ''));
  await recovery.locator('button:text-is("Réinitialiser")').click();
  await notice(page, 'Mot de passe changé. Connectez-vous. (La clé est maintenant périmée : un administrateur en créera une nouvelle.)');
  await recovery.waitFor({ state: 'detached' });
  await submitLogin(page, 'admin', 'Kapokier2027');
  await page.waitForSelector('.qv-layout');
  const doc = await waitForStored(page, (d) => !d.recov && d.journal.some((e) => e.a === 'Mot de passe réinitialisé'), 'the reset');
  const reset = doc.journal.find((e) => e.a === 'Mot de passe réinitialisé');
  assert.deepEqual([reset.u, reset.d, reset.o], ['admin', 'via clé de récupération', 'utilisateur']);
  assert.equal(doc.lock['@recup'], undefined, 'the failed try is cleared by the success');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('with school.verrou = 1 a minute without input logs out; input in between restarts the delay', async () => {
  const page = await newAppPage(session, { doc: school([ADMIN], { verrou: 1 }) });
  await page.clock.install();
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.clock.runFor(40000);
  await page.click('.qv-top h1');
  await page.clock.runFor(40000);
  assert.equal(await page.locator('#qv-login').count(), 0, 'the click restarted the delay');
  await page.clock.runFor(21000);
  await page.waitForSelector('#qv-login');
  await notice(page, 'Session verrouillée après 1 min d\'inactivité.');
  const doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Déconnexion'), 'the logout');
  assert.deepEqual(doc.journal.map((e) => e.a), ['Connexion', 'Déconnexion']);
  await page.context().close();
});

test('rights page: the profile matrix, an exception set in the rights dialog, and no self-removal of users.edit', async () => {
  const secretary = makeUser({ login: 'sec', nom: 'Binta Sow', role: 'S' });
  const page = await newAppPage(session, { doc: school([ADMIN, secretary]) });
  await page.goto(BASE + '#/droits');
  await loginAsAdmin(page);
  const matrixRow = (key) => page.locator(`tr[data-right="${key}"]`).first().locator('td').allTextContents();
  await page.waitForSelector('tr[data-right="users.edit"]');
  assert.deepEqual(await matrixRow('users.edit'), ['✔', '—', '—', '—', '—']);
  assert.deepEqual(await matrixRow('settings.edit'), ['✔', '✔', '—', '—', '—']);
  // A right that nothing in this build checks is not offered: denying it would guard nothing.
  assert.equal(await page.locator('tr[data-right="notes.lock"]').count(), 0);
  const exceptions = (login) => page.locator(`tr[data-login="${login}"] .qv-rights-exceptions`).textContent();
  assert.equal(await exceptions('sec'), '—');

  await page.click('tr[data-login="sec"] button:text-is("Modifier")');
  const box = dialog(page, 'Droits de Binta Sow');
  assert.equal(await box.locator('select[data-right="settings.edit"] option').first().textContent(), 'Hérité (non)');
  assert.equal(await box.locator('select[data-right="notes.lock"]').count(), 0);
  await box.locator('select[data-right="settings.edit"]').selectOption('grant');
  await box.locator('select[data-right="users.view"]').selectOption('deny');
  await box.locator('button:text-is("Enregistrer")').click();
  await box.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelector('tr[data-login="sec"] .qv-rights-exceptions')?.textContent !== '—');
  assert.equal(await exceptions('sec'), '+settings.edit −users.view');

  await page.click('tr[data-login="admin"] button:text-is("Modifier")');
  const own = dialog(page, 'Droits de Administrateur');
  await own.locator('select[data-right="users.edit"]').selectOption('deny');
  await own.locator('button:text-is("Enregistrer")').click();
  await notice(page, 'Vous ne pouvez pas vous retirer le droit de gérer les comptes.');
  await own.locator('button:text-is("Annuler")').click();

  const doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Droits modifiés'), 'the exception');
  assert.deepEqual(doc.perms, { 'u-sec': { grant: ['settings.edit'], deny: ['users.view'] } });
  const entry = doc.journal.find((e) => e.a === 'Droits modifiés');
  assert.deepEqual([entry.d, entry.o, entry.oid, entry.old, entry.nw], ['sec', 'utilisateur', 'u-sec',
    '{"grant":[],"deny":[]}', '{"grant":["settings.edit"],"deny":["users.view"]}']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
