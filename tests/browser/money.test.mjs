// Money and the disk, in a real browser against the real host: a receipt is shown only once its
// payment is stored (the browser killed right after it keeps the payment), and a window that does
// not write the store offers no money operation and shows no receipt for one it could not save.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import {
  BASE, openSession, newAppPage, loginAsAdmin, makeUser, storedDocument, writeStoredDocument, waitForStored,
} from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const NOTICE = '.qv-note-text';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function seeded(payments = []) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027' },
    users: [ADMIN], journal: [], perms: {}, seq: { recu: 1, mat: 10 },
    classes: [{ id: 'c1', lib: '6e A', niveau: 6, insN: 10000, insA: 10000, scolarite: 90000, autres: 0 }],
    subjects: [],
    students: [{ id: 's1', classId: 'c1', nom: 'Diarra', prenoms: 'Awa', statut: 'Nouveau', mat: 'M1' }],
    payments,
  };
}

const dialogTitled = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });

async function fillPayment(page, amount) {
  await page.click('[data-student="s1"] button:has-text("Payer")');
  const dialog = dialogTitled(page, 'Nouveau paiement');
  await dialog.locator('[data-k="montant"]').fill(String(amount));
  return dialog;
}

/*
 * Debian's chromium on a profile folder of its own, started by hand so that the test can kill it
 * outright (SIGKILL, as a power cut or the task manager would), then driven over the DevTools
 * protocol.
 */
async function startChromium(profile) {
  const proc = spawn('chromium', [
    `--user-data-dir=${profile}`, '--headless=new', '--remote-debugging-port=0', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let output = '';
  const endpoint = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`chromium did not start: ${output}`)), 20000);
    proc.stderr.on('data', (d) => {
      output += d;
      const found = /DevTools listening on (ws:\S+)/.exec(output);
      if (found) { clearTimeout(timer); resolve(found[1]); }
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return {
    browser,
    page: browser.contexts()[0].pages()[0] || await browser.contexts()[0].newPage(),
    async kill() {
      process.kill(-proc.pid, 'SIGKILL');
      await exited;
    },
    async close() {
      await browser.close().catch(() => {});
      if (proc.exitCode === null && proc.signalCode === null) process.kill(-proc.pid, 'SIGKILL');
      await exited;
    },
  };
}

test('a browser killed right after the receipt appears still has the payment when the profile is opened again', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'orvane-profile-'));
  let run = null;
  try {
    run = await startChromium(profile);
    let page = run.page;
    await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
    // The school goes into the profile's store behind the page's back, once the new database is written.
    await page.goto(BASE);
    await waitForStored(page, () => true, 'the first document');
    await writeStoredDocument(page, seeded());
    await page.goto(BASE + '#/frais');
    await page.reload();
    await loginAsAdmin(page);
    await page.waitForSelector('[data-student="s1"]');
    const dialog = await fillPayment(page, 25000);
    await dialog.locator('#qv-pay-save').click();
    await page.locator('.qv-dlg-title', { hasText: 'Reçu R00001' }).waitFor();
    await run.kill();
    run = null;

    run = await startChromium(profile);
    page = run.page;
    await page.goto(BASE);
    const stored = await storedDocument(page);
    assert.deepEqual(stored.payments.map((p) => [p.recu, p.studentId, p.montant]), [[1, 's1', 25000]]);
    assert.equal(stored.seq.recu, 2);
  } finally {
    await run?.close();
    rmSync(profile, { recursive: true, force: true });
  }
});

test('a window that does not write offers no money operation, and one taken over shows no receipt for a refused payment', async () => {
  const payments = [{ id: 'p1', studentId: 's1', montant: 10000, recu: 1, date: '2026-10-01', mode: 'Espèces', motif: 'Mensualité', par: 'admin' }];
  const doc = seeded(payments);
  doc.seq.recu = 2;
  const first = await newAppPage(session, { doc, viewport: { width: 1800, height: 900 } });
  await first.goto(BASE + '#/frais');
  await loginAsAdmin(first);
  await first.waitForSelector('[data-student="s1"] button:has-text("Payer")');

  // The second window of the same profile only reads: no payment, refund, cancellation or proof.
  const second = await first.context().newPage();
  second.errors = [];
  second.on('pageerror', (e) => second.errors.push(e));
  await second.goto(BASE + '#/frais');
  await second.waitForSelector('#qv-other-window');
  await loginAsAdmin(second);
  await second.waitForSelector('[data-student="s1"]');
  assert.equal(await second.locator('.qv-view button', { hasText: /Payer|Nouveau paiement/ }).count(), 0);
  await second.evaluate(() => { location.hash = '#/paiements'; });
  const row = second.locator('.qv-table tr', { hasText: 'R00001' });
  await row.locator('button:has-text("Reçu")').waitFor();
  assert.equal(await second.locator('.qv-view button', { hasText: /Nouveau paiement|Annuler|Rembourser|Justificatif/ }).count(), 0);
  await row.locator('button:has-text("Reçu")').click();
  const receipt = dialogTitled(second, 'Reçu R00001');
  await receipt.waitFor();
  assert.equal(await receipt.locator('button', { hasText: /Nouvel encaissement|Annuler|Rembourser|Justificatif/ }).count(), 0);
  await receipt.locator('.qv-dlg-btns button', { hasText: 'Fermer' }).click();

  // The first window has its payment dialog open when the second takes over: its save is refused
  // and undone, with no receipt and the balance as stored.
  const dialog = await fillPayment(first, 5000);
  await Promise.all([second.waitForEvent('load'), second.click('#qv-other-window button')]);
  await first.waitForSelector('#qv-other-window');
  await dialog.locator('#qv-pay-save').click();
  await first.locator(NOTICE, { hasText: 'Rien n\'a été enregistré : le logiciel est ouvert dans une autre fenêtre.' }).first().waitFor();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await first.locator('.qv-dlg-title', { hasText: /^Reçu/ }).count(), 0);
  // The page is drawn again, read-only, a moment after the refusal.
  await first.waitForFunction(() => document.querySelector('.qv-view [data-student="s1"]')
    && ![...document.querySelectorAll('.qv-view button')].some((b) => /Payer|Nouveau paiement/.test(b.textContent)));
  const cells = await first.locator('tr', { has: first.locator('[data-student="s1"]') }).locator('td').allTextContents();
  assert.equal(cells[4], '10\u202F000 FCFA', 'paid as stored');
  assert.deepEqual((await storedDocument(first)).payments.map((p) => p.recu), [1]);

  // The window that writes now issues the next number.
  await second.evaluate(() => { location.hash = '#/frais'; });
  await second.waitForSelector('[data-student="s1"] button:has-text("Payer")');
  const next = await fillPayment(second, 5000);
  await next.locator('#qv-pay-save').click();
  await second.locator('.qv-dlg-title', { hasText: 'Reçu R00002' }).waitFor();
  assert.deepEqual((await storedDocument(second)).payments.map((p) => [p.recu, p.montant]), [[1, 10000], [2, 5000]]);
  assert.deepEqual([...first.errors, ...second.errors], []);
  await first.context().close();
});
