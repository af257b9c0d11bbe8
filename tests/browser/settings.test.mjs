// The settings page in a real browser against the real host: the identity form saved and found
// again after a reload, the refusal of an empty name, the custom formula editor, the logo card,
// the remembered tab and the typing assistance. Each test logs in as the administrator of a
// fresh database through the real login screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  BASE, openSession, newAppPage, loginAsAdmin, storedDocument, makeUser, submitLogin, TEST_PASSWORD,
} from './harness.mjs';

const NOTICE = '.qv-note-text';
// A 2 × 2 red PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64');

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

async function openSettings() {
  const page = await newAppPage(session, { viewport: { width: 1280, height: 900 } });
  await page.goto(BASE + '#/parametres');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-set-identity');
  return page;
}

async function reopen(page) {
  await page.reload();
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-set-identity');
}

function storedEntry(page, key) {
  return page.evaluate((name) => new Promise((resolve, reject) => {
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const q = r.result.transaction('kv').objectStore('kv').get(name);
      q.onsuccess = () => { r.result.close(); resolve(q.result); };
      q.onerror = () => reject(q.error);
    };
  }), key);
}

async function waitStored(page, check) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const doc = await storedDocument(page);
    if (doc && check(doc)) return doc;
    if (Date.now() > deadline) throw new Error('the store never held the expected document');
    await page.waitForTimeout(50);
  }
}

const notice = (page, text) => page.locator(NOTICE, { hasText: text }).first().waitFor();
const identity = (page) => page.locator('.qv-set-id');
const field = (page, label) => identity(page).getByLabel(label);

async function typeInto(page, locator, text) {
  await locator.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.keyboard.type(text);
}

test('the school name and the number of terms changed on the page are still there after a reload', async () => {
  const page = await openSettings();
  assert.equal(await page.textContent('.qv-top h1'), 'Paramètres');
  assert.equal(await field(page, "Nom de l'école").inputValue(), 'Mon école');
  assert.equal(await field(page, 'Nombre de trimestres').inputValue(), '3');

  // Typed in lower case: the typing assistance gives the capital at once.
  await typeInto(page, field(page, "Nom de l'école"), 'école les flamboyants');
  assert.equal(await field(page, "Nom de l'école").inputValue(), 'École les flamboyants');
  await field(page, 'Nombre de trimestres').selectOption('2');
  await identity(page).locator('button', { hasText: 'Enregistrer' }).click();
  await notice(page, 'Paramètres enregistrés.');
  await waitStored(page, (doc) => doc.school.nom === 'École les flamboyants');

  await reopen(page);
  assert.equal(await field(page, "Nom de l'école").inputValue(), 'École les flamboyants');
  assert.equal(await field(page, 'Nombre de trimestres').inputValue(), '2');
  assert.equal(await page.textContent('.qv-brand-name'), 'École les flamboyants');
  const doc = await storedDocument(page);
  assert.equal(doc.school.trimestres, 2);
  const entry = doc.journal.find((e) => e.a === 'Paramètres modifiés');
  assert.ok(entry, 'journal entry written');
  assert.equal(entry.d, 'nom, trimestres');
  assert.deepEqual([entry.old, entry.nw, entry.r], ['Mon école', 'École les flamboyants', 'OK']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an empty school name changes nothing: the old name stays and the notice says why', async () => {
  const page = await openSettings();
  await typeInto(page, field(page, "Nom de l'école"), ' ');
  await typeInto(page, field(page, 'Ville (lieu de signature)'), 'Ségou');
  await identity(page).locator('button', { hasText: 'Enregistrer' }).click();
  await page.locator('.qv-note.error', { hasText: 'Le nom est obligatoire.' }).waitFor();
  // Nothing was written: after a reload both fields show what they held.
  await page.waitForTimeout(400);
  await reopen(page);
  assert.equal(await field(page, "Nom de l'école").inputValue(), 'Mon école');
  assert.equal(await field(page, 'Ville (lieu de signature)').inputValue(), 'Bamako');
  const doc = await storedDocument(page);
  assert.equal(doc.journal.some((e) => e.a === 'Paramètres modifiés'), false);
  await page.context().close();
});

test('the formula editor refuses a bad rule, applies a good one, and goes back to V55', async () => {
  const page = await openSettings();
  const card = page.locator('.qv-set-formula');
  const result = card.locator('.qv-fp-result');
  const error = card.locator('.qv-set-error');
  assert.match(await card.locator('.qv-fp-current').textContent(),
    /^Formule actuellement utilisée : \(classe \+ composition\) \/ 3, composition sur 40 \(modèle de la liste/);

  const weights = [card.getByLabel('Poids de la note de classe'), card.getByLabel('Poids de la composition')];
  await card.getByLabel('Type', { exact: true }).selectOption('expr');
  const expr = card.getByLabel('Formule (CL = note de classe');
  // The written formula shows its field alone: the weights are hidden, not merely emptied.
  assert.deepEqual(await Promise.all(weights.map((w) => w.isVisible())), [false, false]);
  assert.equal(await expr.isVisible(), true);
  await typeInto(page, expr, 'MAX(CL;CN)+1');
  assert.equal(await error.textContent(),
    'Avec 20 en classe et la note maximale en composition, la formule donne 21 : une moyenne ne peut pas dépasser 20.');
  assert.equal(await result.textContent(), '—');
  await card.locator('button', { hasText: 'Enregistrer et appliquer' }).click();
  await notice(page, 'la formule donne 21');
  assert.equal(await page.locator('.qv-dlg').count(), 0, 'no confirmation for a refused rule');

  await typeInto(page, expr, 'cl/(co-co)');
  assert.equal(await expr.inputValue(), 'cl/(co-co)', 'the formula field is left as typed');
  assert.equal(await error.textContent(),
    'La formule donne un résultat impossible (division par zéro ?) pour classe 0 et composition 0.');
  await typeInto(page, expr, '(CL + 2,5*CN)/3,5');
  assert.equal(await error.textContent(), '');
  assert.equal(await result.textContent(), '20,00 / 20');

  // The V55 preset: weights 1 and 2, composition out of 40; then a quarter-point rounding.
  await card.locator('button', { hasText: 'V55' }).click();
  assert.equal(await card.getByLabel('Type', { exact: true }).inputValue(), 'poids');
  assert.deepEqual(await Promise.all(weights.map((w) => w.isVisible())), [true, true]);
  assert.equal(await expr.isVisible(), false);
  assert.equal(await result.textContent(), '14,67 / 20');
  await card.getByLabel('Arrondi de la moyenne de matière').selectOption({ label: 'Au quart de point' });
  assert.equal(await result.textContent(), '14,75 / 20');
  await typeInto(page, card.getByLabel('Essai : classe'), '');
  assert.equal(await result.textContent(), '15,00 / 20');

  await card.locator('button', { hasText: 'Enregistrer et appliquer' }).click();
  const dialog = page.locator('.qv-dlg');
  assert.match(await dialog.textContent(), /Un point de restauration est créé avant\./);
  await dialog.locator('button', { hasText: 'Appliquer' }).click();
  await notice(page, 'Formule enregistrée et appliquée.');
  const described = '(1 × classe + 2 × composition ramenée sur 20) / 3 ; composition sur 40, arrondie à 0,25';
  assert.equal(await page.locator('.qv-fp-current').textContent(), 'Formule actuellement utilisée : ' + described);
  const doc = await waitStored(page, (d) => d.school.formule === 'perso');
  // The written formula stays in the record for a later return to that mode.
  assert.deepEqual(doc.school.fp,
    { mode: 'poids', wcl: 1, wco: 2, cmax: 40, manq: 'seul', expr: '(CL + 2,5*CN)/3,5', arrondi: 0.25 });
  assert.equal(doc.journal.find((e) => e.a === 'Formule de moyenne personnalisée enregistrée')?.d, described);
  assert.equal((await storedEntry(page, 'snaps'))[0].why, 'avant changement de formule');

  await reopen(page);
  await page.locator('.qv-set-formula button', { hasText: 'Revenir au modèle V55' }).click();
  await page.locator('.qv-dlg button', { hasText: 'Revenir' }).click();
  await notice(page, 'Modèle rétabli.');
  await waitStored(page, (d) => d.school.formule === 'v55');
  assert.equal(await page.locator('.qv-set-formula button', { hasText: 'Revenir au modèle V55' }).count(), 0);
  assert.equal(await field(page, "Moyenne d'une matière").inputValue(), 'v55');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the logo is added through the file chooser, deleted, and the previous one restored', async () => {
  const page = await openSettings();
  const logo = () => page.locator('.qv-set-image[data-kind="logo"]');
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser'),
    logo().locator('button', { hasText: '➕ Ajouter' }).click(),
  ]);
  await chooser.setFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG });
  await notice(page, "Logo de l'école enregistré.");
  assert.match(await logo().locator('img').getAttribute('src'), /^data:image\/png;base64,/);
  assert.equal(await logo().locator('button', { hasText: '🔄 Remplacer' }).count(), 1);

  await logo().locator('button', { hasText: '🗑 Supprimer' }).click();
  assert.match(await page.locator('.qv-dlg').textContent(), /Supprimer le logo de tous les documents \?/);
  await page.locator('.qv-dlg button', { hasText: 'Supprimer' }).click();
  await logo().locator('text=Aucun').waitFor();
  await logo().locator('button', { hasText: '↩ Restaurer le précédent' }).click();
  await page.locator('.qv-dlg button', { hasText: 'Restaurer' }).click();
  await notice(page, 'Logo précédent restauré.');
  assert.equal(await logo().locator('img').count(), 1);

  const doc = await waitStored(page, (d) => d.journal.some((e) => e.a === 'Logo restauré'));
  assert.deepEqual(doc.journal.map((e) => e.a).filter((a) => a.startsWith('Logo')),
    ["Logo de l'école remplacé", "Logo de l'école supprimé", 'Logo restauré']);
  assert.ok(doc.school.logo.startsWith('data:image/png'));
  assert.equal(doc.school.logoPrev, '');
  await page.context().close();
});

test('the chosen tab is remembered, and the school can switch the typing assistance off', async () => {
  const page = await openSettings();
  await page.click('.qv-set-tabs button:has-text("Apparence")');
  await page.waitForSelector('.qv-set-appearance');
  await page.click('.qv-nav-link:has-text("Accueil")');
  await page.waitForFunction(() => document.querySelector('.qv-top h1')?.textContent === 'Accueil');
  await page.goBack();
  await page.waitForSelector('.qv-set-appearance');

  await page.click('.qv-set-tabs button:has-text("Sécurité")');
  assert.ok(await page.isVisible('text=Mots de passe chiffrés, verrouillage après inactivité'));
  await page.click('.qv-set-tile:has-text("Verrouillage automatique")');
  await page.waitForSelector('.qv-set-identity');

  await field(page, 'Désactiver la correction automatique').check();
  await identity(page).locator('button', { hasText: 'Enregistrer' }).click();
  await notice(page, 'Paramètres enregistrés.');
  await typeInto(page, field(page, 'Devise / sous-titre'), 'travail  ,discipline');
  await field(page, 'Adresse').click();
  assert.equal(await field(page, 'Devise / sous-titre').inputValue(), 'travail  ,discipline');

  await field(page, 'Désactiver la correction automatique').uncheck();
  await identity(page).locator('button', { hasText: 'Enregistrer' }).click();
  await waitStored(page, (d) => d.school.noAutoCorr === false);
  await typeInto(page, field(page, 'Devise / sous-titre'), 'travail  ,discipline');
  await field(page, 'Adresse').click();
  assert.equal(await field(page, 'Devise / sous-titre').inputValue(), 'Travail, discipline');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a profile without the settings right does not reach the settings; direction does', async () => {
  const doc = {
    v: 1, dbv: 92, school: { nom: 'École du Fleuve', annee: '2026 - 2027' }, journal: [], students: [],
    users: [makeUser({ login: 'admin' }), makeUser({ login: 'secretaire', role: 'S' }),
      makeUser({ login: 'censeur', role: 'D' }), makeUser({ login: 'directeur', role: 'D' })],
    perms: { 'u-censeur': { grant: [], deny: ['settings.edit'] } },
  };
  for (const [login, allowed] of [['secretaire', false], ['censeur', false], ['directeur', true]]) {
    const page = await newAppPage(session, { doc });
    await page.goto(BASE + '#/parametres');
    await page.waitForSelector('#qv-login');
    await submitLogin(page, login, TEST_PASSWORD);
    await page.waitForSelector('.qv-layout');
    if (!allowed) {
      await page.waitForSelector("text=Cette rubrique n'est pas disponible pour votre profil.");
      assert.equal(await page.locator('.qv-set-identity').count(), 0, login);
    } else {
      await typeInto(page, field(page, 'Nom du directeur / de la directrice'), 'Mme Traoré Aminata');
      await identity(page).locator('button', { hasText: 'Enregistrer' }).click();
      await notice(page, 'Paramètres enregistrés.');
      const stored = await waitStored(page, (d) => d.school.directeur === 'Mme Traoré Aminata');
      assert.equal(stored.journal.find((e) => e.a === 'Paramètres modifiés')?.u, 'directeur');
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});
