// The move to the next school year and the data reset in a real browser against the real host:
// the demonstration school rolled over after the password and an encrypted copy, its archive
// showing the class results the proclamation showed before; a selective reset and erase-all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored, TEST_PASSWORD, submitLogin } from './harness.mjs';
import { demoDocument } from '../../app/demo/demo_school.js';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const BACKUP_PASSWORD = 'Sauvegarde2027ok';
const dialogTitled = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });

async function demoPage(route) {
  const { alg, salt, it, hash } = makeUser({ login: 'admin' });
  const doc = await demoDocument({ students: 300, seed: 4, passwordFields: { alg, salt, it, hash }, subtle: globalThis.crypto.subtle });
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/' + route);
  await loginAsAdmin(page);
  return page;
}

// The account's password, then the encrypted copy's (typed twice, the first time in the page's
// life only); the copy is a download here, since no automatic backup is set up.
async function passSafety(page) {
  const download = page.waitForEvent('download');
  await dialogTitled(page, 'Mot de passe de votre compte').locator('input[type=password]').fill(TEST_PASSWORD);
  await dialogTitled(page, 'Mot de passe de votre compte').getByRole('button', { name: 'Valider' }).click();
  const copy = dialogTitled(page, 'Mot de passe des sauvegardes');
  const asked = await Promise.race([copy.waitFor().then(() => true), download.then(() => false)]);
  if (asked) {
    await copy.locator('input[type=password]').nth(0).fill(BACKUP_PASSWORD);
    await copy.locator('input[type=password]').nth(1).fill(BACKUP_PASSWORD);
    await copy.getByRole('button', { name: 'Valider' }).click();
  }
  return (await download).suggestedFilename();
}

const number = (text) => Number(String(text).replace(',', '.'));

test('the roll-over: the archive shows the class results of the proclamation, the new year starts at receipt 1', async () => {
  const page = await demoPage('proclamations');
  await page.selectOption('select.pr-period', 'A');
  await page.waitForSelector('.qv-table tbody tr');
  // The class on show, and its annual ranks and averages as the proclamation gives them.
  const label = await page.locator('.qv-class-picker select').evaluate((sel) => sel.selectedOptions[0].textContent);
  const before = (await page.locator('.qv-table tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim()))))
    .map(([rank, , , average]) => [parseInt(rank, 10), number(average)]);
  assert.ok(before.length > 5, `${before.length} ranked students of ${label}`);

  await page.goto(BASE + '#/annee');
  assert.equal(await page.locator('[data-k="annee"]').inputValue(), '2027 - 2028');
  await page.click('[data-go="annee"]');
  await dialogTitled(page, 'Confirmation').getByRole('button', { name: 'Lancer' }).click();
  assert.match(await passSafety(page), /\.qvb$/);
  const doc = await waitForStored(page, (d) => d.school.annee === '2027 - 2028', 'the new year');
  assert.deepEqual([doc.payments.length, doc.seq.recu, Object.keys(doc.grades).length, doc.archives.length], [0, 1, 0, 1]);
  assert.ok(doc.students.some((s) => s.arriere > 0), 'unpaid balances carried as arrears');
  assert.ok(doc.journal.some((e) => e.a === 'Nouvelle année scolaire'));

  await page.goto(BASE + '#/archives');
  await page.locator('.qv-arch-list button:has-text("Ouvrir")').click();
  const viewer = dialogTitled(page, 'Archive — année 2026 - 2027');
  await viewer.locator('[data-k="classe"]').selectOption(label);
  const archived = await viewer.locator('.qv-arch-res tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim())));
  const annual = archived[0].length - 3;
  assert.deepEqual(archived.filter((r) => r[annual] !== '—').map((r) => [parseInt(r[0], 10), number(r[annual])]), before);
  // The archived results print as the school's list, to A4.
  await page.evaluate(() => { window.print = () => {}; });
  await viewer.getByRole('button', { name: '🖨 Imprimer' }).click();
  await page.waitForFunction(() => document.body.classList.contains('printing'));
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  if (process.env.QV_PDF_DIR) writeFileSync(join(process.env.QV_PDF_DIR, 'archive.pdf'), pdf);
  assert.ok(pdf.length > 1000);
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.close();
});

test('a selective reset locks what it implies and accepts the word in any case; erase-all keeps the accounts', async () => {
  const page = await demoPage('sauvegarde');
  await page.click('[data-go="reinitialiser"]');
  const dialog = dialogTitled(page, 'Réinitialiser les données');
  await dialog.locator('[data-cat="eleves"]').check();
  for (const key of ['notes', 'pres', 'pay', 'msg', 'tel']) {
    assert.equal(await dialog.locator(`[data-cat="${key}"]`).isChecked(), true, key);
    assert.equal(await dialog.locator(`[data-cat="${key}"]`).isDisabled(), true, key);
  }
  await dialog.getByRole('button', { name: 'Réinitialiser' }).click();
  await page.getByText('Tapez REINITIALISER pour confirmer.').first().waitFor();
  await dialog.locator('[data-k="mot"]').fill(' reinitialiser ');
  await dialog.getByRole('button', { name: 'Réinitialiser' }).click();
  await passSafety(page);
  const doc = await waitForStored(page, (d) => d.students.length === 0, 'the students erased');
  assert.ok(doc.classes.length > 0 && doc.staff.length > 0, 'classes and staff stay');
  assert.deepEqual([doc.payments.length, Object.keys(doc.grades).length, (doc.famPay || []).length], [0, 0, 0]);

  await page.click('[data-go="effacer"]');
  await dialogTitled(page, 'Confirmation').getByRole('button', { name: 'Tout effacer' }).click();
  await passSafety(page);
  const erased = await waitForStored(page, (d) => d.classes.length === 0 && d.journal.length > 0, 'everything erased');
  assert.equal(erased.journal[0].a, 'Données effacées');
  assert.ok(erased.users.some((u) => u.login === 'admin'));
  await page.reload();
  await page.waitForSelector('#qv-login, .qv-layout');
  if (await page.locator('#qv-login').count()) {
    await submitLogin(page, 'admin', TEST_PASSWORD);
    await page.waitForSelector('.qv-layout');
  }
  await page.close();
});
