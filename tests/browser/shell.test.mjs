// The application shell in a real browser against the real host: unknown addresses, the shell's
// back and forward against the browser's, the global search, the cycle filter and the preferences.
//
// Data are put in the browser store before the application opens (seedDocument of the harness);
// each test then logs in as the administrator through the real login screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, seedDocument, loginAsAdmin, makeUser, submitLogin, TEST_PASSWORD } from './harness.mjs';
import { demoDocument } from '../../app/demo/demo_school.js';
import { consistencyFindings } from '../../app/core/journal/integrity_checks.js';

const SCHOOL_NAME = 'École <b>Les Baobabs</b>';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const makeClass = (id, lib, niveau) => ({ id, lib, niveau });
const makeStudent = (id, classId, over = {}) => ({ id, classId, nom: 'Diarra', prenoms: 'Ibrahim', mat: id.toUpperCase(),
  parent: '', tel: '', sexe: 'M', statut: 'Nouveau', ...over });

function seededDocument() {
  return {
    v: 1, dbv: 92,
    school: { nom: SCHOOL_NAME, annee: '2026 - 2027' },
    users: [ADMIN], journal: [], perms: {},
    classes: [makeClass('cp', 'CP A', 1), makeClass('c7', '7e A', 7), makeClass('c9', '9e B', 9)],
    students: [
      makeStudent('s1', 'cp'),
      makeStudent('s2', 'c7', { nom: 'Koné', prenoms: 'Élodie', mat: 'ÉCO-2026-07', parent: 'Moussa Koné' }),
      makeStudent('s3', 'c9', { nom: 'Sangaré', prenoms: 'Awa', parent: 'Sékou Diarra' }),
    ],
    staff: [],
  };
}

async function openApp({ doc = null, hash = '' } = {}) {
  // A service worker would answer the seeding address before the route could.
  const context = await session.browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  if (doc) await seedDocument(page, doc);
  await page.goto(BASE + hash);
  await loginAsAdmin(page);
  return page;
}

const title = (page) => page.textContent('.qv-top h1');
const hasButton = (page, name) => page.locator('.qv-top button', { hasText: name }).count().then((n) => n > 0);
const waitTitle = (page, text) => page.waitForFunction((t) => document.querySelector('.qv-top h1')?.textContent === t, text);

test('an address that names no page, or no address at all, shows the home page', async () => {
  const page = await openApp({ hash: '#/nope' });
  assert.equal(await title(page), 'Accueil');
  assert.match(await page.textContent('.qv-title-line'), /^Tableau de bord · Année scolaire 2026 - 2027$/);
  assert.ok(await page.isVisible('text=Bienvenue'));
  // The home page has no back button.
  assert.equal(await page.locator('button[title="Retour à la page précédente"]').count(), 0);
  for (const hash of ['#/', '']) {
    await page.goto(BASE + hash);
    await page.waitForSelector('.qv-layout');
    assert.equal(await title(page), 'Accueil');
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('A → B → C, back twice gives A with forward; opening D drops the forward entries', async () => {
  const page = await openApp();
  const back = page.locator('button[title="Retour à la page précédente"]');
  const forward = page.locator('button[title="Page suivante"]');
  // A: the menu entry of the administration space, which draws its first tab.
  await page.click('.qv-nav-link:has-text("Administration")');
  await waitTitle(page, 'Administration');
  assert.match(await page.textContent('.qv-title-line'), /^Administration › Utilisateurs/);
  // B: through the global search.
  await page.keyboard.press('Control+k');
  await page.fill('.qv-gsearch-field', 'protection');
  await page.keyboard.press('Enter');
  await waitTitle(page, 'Protection de la base');
  // C: an address typed in the browser.
  await page.evaluate(() => { location.hash = '#/journal'; });
  await waitTitle(page, 'Journal des opérations');
  assert.equal(await forward.count(), 0);

  await back.click();
  await waitTitle(page, 'Protection de la base');
  await back.click();
  await waitTitle(page, 'Administration');
  assert.equal(await forward.count(), 1);
  await forward.click();
  await waitTitle(page, 'Protection de la base');
  await back.click();
  await waitTitle(page, 'Administration');

  // D from A: B and C are no longer ahead.
  await page.evaluate(() => { location.hash = '#/sp_vie'; });
  await waitTitle(page, 'Vie scolaire');
  assert.equal(await forward.count(), 0);
  await back.click();
  await waitTitle(page, 'Administration');
  assert.equal(await forward.count(), 1);
  await forward.click();
  await waitTitle(page, 'Vie scolaire');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the browser's own back and forward stay in step with the shell's buttons", async () => {
  const page = await openApp();
  const forward = page.locator('button[title="Page suivante"]');
  for (const [hash, text] of [['#/sp_admin', 'Administration'], ['#/protection_base', 'Protection de la base'],
    ['#/resultats', 'Résultats']]) {
    await page.evaluate((h) => { location.hash = h; }, hash);
    await waitTitle(page, text);
  }
  await page.goBack();
  await waitTitle(page, 'Protection de la base');
  assert.equal(await forward.count(), 1);
  // The shell's back now steps from B to A, as the browser's would.
  await page.click('button[title="Retour à la page précédente"]');
  await waitTitle(page, 'Administration');
  await page.goForward();
  await waitTitle(page, 'Protection de la base');
  await forward.click();
  await waitTitle(page, 'Résultats');
  assert.equal(await forward.count(), 0);
  await page.goBack();
  await page.goBack();
  await waitTitle(page, 'Administration');
  assert.equal(await page.evaluate(() => location.hash), '#/sp_admin');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the global search finds a student by a folded query and names are shown as text', async () => {
  const page = await openApp({ doc: seededDocument() });
  assert.equal(await page.textContent('.qv-brand-name'), SCHOOL_NAME);
  assert.equal(await page.locator('.qv-brand-name b').count(), 0);

  await page.click('.qv-search-btn');
  const field = page.locator('.qv-gsearch-field');
  await field.waitFor();
  assert.equal(await field.getAttribute('placeholder'), 'Élève, matricule, parent, enseignant, rubrique…');
  for (const query of ['eco-2026', 'ECO-2026-07', 'élodie kone', 'MOUSSA']) {
    await field.fill(query);
    const first = page.locator('.qv-gsearch-item').first();
    assert.equal(await first.locator('.qv-gsearch-label').textContent(), 'Élodie KONÉ', query);
    assert.equal(await first.locator('.qv-gsearch-detail').textContent(), 'ÉCO-2026-07 · 7e A');
  }
  await field.fill('zzz introuvable');
  assert.ok(await page.isVisible('.qv-gsearch >> text=Aucun résultat.'));
  // The arrow keys choose, Enter opens the highlighted result (the student's file).
  await field.fill('diarra');
  assert.equal(await page.locator('.qv-gsearch-item').count(), 2);
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.textContent('.qv-gsearch-item.on .qv-gsearch-label'), 'Awa SANGARÉ');
  await page.keyboard.press('Enter');
  const file = page.locator('.qv-dlg', { has: page.locator('.qv-stu-name', { hasText: 'Awa SANGARÉ' }) });
  await file.waitFor();
  assert.equal(await page.locator('.qv-gsearch').count(), 0);
  await page.keyboard.press('Escape');
  await file.waitFor({ state: 'detached' });
  // Escape closes the dialog.
  await page.keyboard.press('Control+k');
  await field.waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.qv-gsearch').waitFor({ state: 'detached' });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the chosen cycle filters the pages and persists across a reload', async () => {
  const page = await openApp({ doc: seededDocument() });
  const cycleLinks = () => page.locator('.qv-nav-sec[data-section="CYCLE"] .qv-nav-link .qv-nav-text').allTextContents();
  await page.click('.qv-nav-head:has-text("CYCLE")');
  assert.deepEqual(await cycleLinks(), ['✓ Tous les cycles', '1er cycle', '2nd cycle']);
  assert.equal(await page.textContent('.qv-home-tile .qv-home-value'), '3');

  await page.click('.qv-nav-link:has-text("2nd cycle")');
  // The cycle page gives way to the classes.
  await page.waitForFunction(() => location.hash === '#/classes');
  await page.waitForSelector('.qv-cycle-mark');
  assert.equal(await page.textContent('.qv-cycle-mark'), 'CYCLE › 2ND CYCLE ›');
  assert.equal(await page.evaluate(() => localStorage.getItem('zambrelo_cycle')), 'c2');

  await page.reload();
  await page.waitForSelector('.qv-layout');
  assert.equal(await page.textContent('.qv-cycle-mark'), 'CYCLE › 2ND CYCLE ›');
  assert.equal(await page.inputValue('.qv-cycle-select[title="Changer de cycle"]'), 'c2');
  await page.evaluate(() => { location.hash = '#/accueil'; });
  await page.waitForSelector('.qv-home-tile');
  assert.equal(await page.textContent('.qv-home-tile .qv-home-value'), '2');
  assert.deepEqual(await cycleLinks(), ['Tous les cycles', '1er cycle', '✓ 2nd cycle']);

  // Back to all cycles through the title line's selector.
  await page.selectOption('.qv-cycle-select', '');
  await page.locator('.qv-cycle-mark').waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => localStorage.getItem('zambrelo_cycle')), '');
  assert.equal(await page.textContent('.qv-home-tile .qv-home-value'), '3');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the dark theme and the menu reduced to icons are kept on this workstation', async () => {
  const page = await openApp();
  await page.click('.qv-profile');
  await page.click('.qv-menu >> text=Thème sombre');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await page.dblclick('.qv-brand');
  assert.ok(await page.locator('.qv-layout.qv-mini').count());
  await page.reload();
  await page.waitForSelector('.qv-layout');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  assert.ok(await page.locator('.qv-layout.qv-mini').count());
  await page.click('.qv-mini-btn');
  assert.equal(await page.locator('.qv-layout.qv-mini').count(), 0);
  await page.click('.qv-profile');
  assert.ok(await page.isVisible('.qv-menu >> text=Thème clair'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a director denied the money rights has no Finances entry; one Administration entry holds the placement page', async () => {
  const doc = seededDocument();
  doc.users.push(makeUser({ login: 'dir', nom: 'Directeur', role: 'D' }), makeUser({ login: 'dir2', nom: 'Censeur', role: 'D' }));
  doc.perms = { 'u-dir': { grant: [], deny: ['finance.view', 'caisse.view'] } };
  const context = await session.browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  await seedDocument(page, doc);
  const entriesOf = async (login) => {
    await page.goto(BASE);
    await page.waitForSelector('#qv-login');
    await submitLogin(page, login, TEST_PASSWORD);
    await page.waitForSelector('.qv-layout');
    const texts = await page.locator('.qv-nav .qv-nav-link .qv-nav-text, .qv-nav .qv-nav-head .qv-nav-text').allTextContents();
    await page.evaluate(() => sessionStorage.clear());
    return texts;
  };
  const denied = await entriesOf('dir');
  assert.equal(denied.includes('Finances'), false, denied.join(' | '));
  // Still reachable by its address, read-only: the terms page is what made the space show before.
  await page.evaluate(() => { location.hash = '#/modalites'; });
  await waitTitle(page, 'Modalités de paiement');
  const full = await entriesOf('dir2');
  assert.ok(full.includes('Finances'), full.join(' | '));
  for (const entries of [denied, full]) {
    assert.deepEqual(entries.filter((t) => t.toLowerCase() === 'administration'), ['Administration'], entries.join(' | '));
  }
  await page.click('.qv-nav-link:has-text("Administration")');
  await page.click('.qv-space-tabs .qv-sh-tab:text-is("Position du logo et du cachet")');
  await waitTitle(page, 'Position du logo et du cachet');
  assert.match(await page.textContent('.qv-title-line'), /^Administration › Position du logo et du cachet/);
  assert.deepEqual(page.errors, []);
  await context.close();
});

// The checks of a school that takes more than one slice run while the login screen waits and after
// the home page is drawn: what the home page and the bell end by showing is what the whole checks find.
test('the home page and the bell show the anomalies that the whole checks find', async () => {
  const { alg, salt, it, hash } = makeUser({ login: 'admin' });
  const doc = await demoDocument({ students: 300, seed: 3, passwordFields: { alg, salt, it, hash }, subtle: globalThis.crypto.subtle });
  const key = Object.keys(doc.grades).find((k) => k.startsWith('1|') && Number.isFinite(doc.grades[k].co));
  doc.grades[key].co = 55;
  doc.students[7].naiss = '1990-01-01';
  const failed = consistencyFindings(doc, { now: Date.now() }).filter((c) => c.count > 0);
  assert.ok(failed.length >= 2, 'the school has anomalies to show');
  const page = await openApp({ doc });
  const tile = page.locator('.qv-home-tile[data-tile="anomalies"] .qv-home-value');
  await page.waitForFunction(() => !['…', ''].includes(document.querySelector('.qv-home-tile[data-tile="anomalies"] .qv-home-value')?.textContent ?? ''));
  assert.equal(await tile.textContent(), String(failed.length));
  await page.click('.qv-bell');
  const item = page.locator('.qv-bell-item', { hasText: 'Anomalies de données' });
  assert.equal(await item.locator('.qv-bell-count').textContent(), String(failed.length));
  assert.equal(await item.locator('.qv-bell-desc').textContent(), failed.map((c) => `${c.label} : ${c.count}`).join('\n'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
