// Staff loans in a real browser against the real host: a request typed and simulated, its grant, a
// cash repayment, a salary deduction and its cancellation (the salary line stays, cancelled), the
// agreement printed on A4; and what falls due on the home page and in the bell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored, submitLogin, TEST_PASSWORD } from './harness.mjs';
import { pdfPageCount } from '../../app/core/formats/office_check.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const NBSP = '\u202f';
const MONTHS = ['Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin', 'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre'];

// The school year and month of the day the test runs, so that this month's salary can be deducted.
const now = new Date();
const ym = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
const thisMonth = ym(now);
const nextMonth = ym(new Date(now.getFullYear(), now.getMonth() + 1, 1));
const startYear = now.getMonth() >= 8 ? now.getFullYear() : now.getFullYear() - 1;
const monthName = `${MONTHS[now.getMonth()]} ${now.getFullYear()}`;

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function seeded(more = {}) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: `${startYear} - ${startYear + 1}`, adresse: 'Bamako', ville: 'Bamako',
      directeur: 'Mamadou Keïta', ministere: 'MINISTÈRE DE L\'ÉDUCATION', ...(more.school || {}) },
    users: [ADMIN, makeUser({ login: 'compta', nom: 'Comptable', role: 'C' })], journal: [], perms: {}, seq: { recu: 1, mat: 1 }, classes: [], subjects: [], students: [], payments: [],
    staff: [
      { id: 's1', civ: 'M.', nom: 'Diarra Oumar', fonction: 'Enseignant', mode: 'Mensuel', base: 60000, tel: '76123456' },
      { id: 's2', civ: 'Mme', nom: 'Koné Awa', fonction: 'Secrétaire', mode: 'Mensuel', base: 90000 },
    ],
    salPays: [], prets: more.prets || [],
  };
}

const dialogTitled = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });

async function openApp(doc, hash) {
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 1000 } });
  await page.goto(BASE + hash);
  await loginAsAdmin(page);
  return page;
}

test('a request, its grant, a cash repayment, a salary deduction cancelled, and the agreement printed', async () => {
  const page = await openApp(seeded(), '#/prets');
  await page.click('button:has-text("➕ Nouvelle demande de prêt")');
  const ask = dialogTitled(page, 'Nouvelle demande de prêt');
  await ask.waitFor();
  assert.equal(await ask.locator('[data-k="net"]').inputValue(), '60000', 'the reference net of the first employee by name');
  await ask.locator('[data-k="montant"]').fill('150000');
  await ask.locator('[data-k="taux"]').fill('10');
  // Over the cap of 33 % of the net: blocked, with the advised duration applied by its button.
  await ask.locator('.qv-ln-check.block', { hasText: 'Durée conseillée : 8 mois.' }).waitFor();
  await ask.locator('.qv-ln-check.block button:has-text("Appliquer")').click();
  assert.equal(await ask.locator('[data-k="nb"]').inputValue(), '8');
  await ask.locator('[data-k="montant"]').fill('100000');
  await ask.locator('[data-k="nb"]').fill('6');
  await ask.locator('[data-k="debut"]').fill(thisMonth);
  await ask.locator('[data-k="motif"]').fill('Frais de santé');
  const sim = await ask.locator('.qv-ln-sim').textContent();
  assert.match(sim, new RegExp(`mensualité18${NBSP}334 FCFA`));
  assert.match(sim, new RegExp(`total à rembourser110${NBSP}000 FCFA \\(dont 10${NBSP}000 FCFA d'intérêt\\)`));
  assert.match(sim, /du salaire net31 %/);
  assert.equal(await ask.locator('.qv-ln-check').textContent(), "✔ Aucune alerte : demande conforme aux règles de l'école.");
  await ask.locator('button:has-text("Enregistrer la demande")').click();

  const loanDialog = dialogTitled(page, 'Prêt — M. Diarra Oumar');
  await loanDialog.waitFor();
  let stored = await waitForStored(page, (d) => (d.prets || []).length === 1, 'the request');
  const id = stored.prets[0].id;
  assert.deepEqual([stored.prets[0].statut, stored.prets[0].sched.map((s) => s.du).join(' ')], ['Demande', '18330 18330 18330 18330 18330 18350']);

  await loanDialog.locator('button:has-text("✔ Accorder le prêt")').click();
  await dialogTitled(page, 'Prêt — M. Diarra Oumar').locator('button:has-text("➕ Enregistrer un remboursement")').click();
  stored = await waitForStored(page, (d) => d.prets[0].statut === 'Accordé', 'the grant');
  assert.equal(stored.prets[0].accord.par, 'admin');

  const cash = dialogTitled(page, 'Remboursement — M. Diarra Oumar');
  assert.equal(await cash.locator('[data-k="montant"]').inputValue(), '18330');
  await cash.locator('[data-k="montant"]').fill('200000');
  await cash.locator('button:has-text("Enregistrer")').click();
  await page.locator('.qv-note-text', { hasText: `Montant invalide (maximum 110${NBSP}000 FCFA).` }).first().waitFor();
  await cash.locator('[data-k="montant"]').fill('10000');
  await cash.locator('button:has-text("Enregistrer")').click();
  stored = await waitForStored(page, (d) => (d.prets[0].paiements || []).length === 1, 'the cash repayment');
  assert.deepEqual([stored.prets[0].paiements[0].montant, stored.prets[0].paiements[0].mode], [10000, 'Espèces']);

  // The rest of this month's instalment comes from this month's salary.
  await dialogTitled(page, 'Prêt — M. Diarra Oumar').locator(`button:has-text("✂ Retenir 8${NBSP}330 FCFA sur le salaire de ${monthName}")`).click();
  const confirm = dialogTitled(page, 'Confirmation');
  assert.equal(await confirm.locator('p').textContent(),
    `Retenir 8${NBSP}330 FCFA sur le salaire de ${monthName} de M. Diarra Oumar ? Une « retenue exceptionnelle » sera ajoutée à ce salaire (net actuel : 60${NBSP}000 FCFA → 51${NBSP}670 FCFA).`);
  await confirm.locator('button:has-text("Retenir")').click();
  stored = await waitForStored(page, (d) => (d.salPays || []).length === 1 && d.prets[0].paiements.length === 2, 'the deduction');
  const line = stored.salPays[0];
  assert.deepEqual([line.staffId, line.montant, line.prime, line.retenue, line.pret], ['s1', 0, 0, 8330, id]);
  assert.equal(stored.prets[0].paiements[1].salPayId, line.id);

  // Its cancellation keeps the salary line, cancelled, and the repayment, cancelled.
  const rows = dialogTitled(page, 'Prêt — M. Diarra Oumar').locator('tr', { hasText: 'Retenue sur salaire' });
  await rows.locator('button:has-text("Annuler")').click();
  const undo = dialogTitled(page, 'Confirmation');
  assert.match(await undo.locator('p').first().textContent(), /la retenue sur salaire liée sera annulée/);
  await undo.locator('[data-k="motif"]').fill('Mauvais mois');
  await undo.locator('button:has-text("Annuler le remboursement")').click();
  stored = await waitForStored(page, (d) => !!d.salPays[0].annule, 'the cancellation');
  assert.deepEqual([stored.salPays.length, stored.salPays[0].annule.motif, stored.prets[0].paiements[1].annule.motif],
    [1, 'Mauvais mois', 'Mauvais mois']);
  assert.ok(['Prêt demandé', 'Prêt accordé', 'Prêt remboursé', 'Retenue prêt', 'Remboursement annulé']
    .every((a) => stored.journal.some((j) => j.a === a)), 'every step journalled');
  // The month's net is whole again: the deduction is offered anew from 60 000.
  const again = dialogTitled(page, 'Prêt — M. Diarra Oumar');
  await again.locator(`button:has-text("✂ Retenir 8${NBSP}330 FCFA")`).click();
  const twice = dialogTitled(page, 'Confirmation');
  assert.match(await twice.locator('p').textContent(), new RegExp(`net actuel : 60${NBSP}000 FCFA → 51${NBSP}670 FCFA`));
  await twice.locator('button:has-text("Annuler")').click();
  await twice.waitFor({ state: 'detached' });

  // The agreement: one A4 page, the sum in words.
  await page.evaluate(() => { window.print = () => {}; });
  await again.locator('button:has-text("🖨 Convention")').click();
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelector('#printroot [data-doc="pret"]'));
  const text = await page.locator('#printroot [data-doc="pret"]').textContent();
  assert.match(text, /CONVENTION DE PRÊT AU PERSONNEL/);
  assert.match(text, new RegExp(`un prêt de 100${NBSP}000 FCFA \\(cent mille francs CFA\\), avec un intérêt au taux de 10 % du montant prêté \\(10${NBSP}000 FCFA\\), soit un total à rembourser de 110${NBSP}000 FCFA, destiné à : Frais de santé\\.`));
  assert.match(text, /6 mensualité\(s\) d'environ 18\u202f334 FCFA/);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), 1);
  const dir = mkdtempSync(join(tmpdir(), 'orvane-prets-'));
  writeFileSync(join(dir, 'convention.pdf'), pdf);
  assert.match(execFileSync('pdfinfo', [join(dir, 'convention.pdf')], { encoding: 'utf8' }), /Page size:\s+59\d\.\d+ x 841\.\d+ pts \(A4\)/);
  execFileSync('pdftoppm', ['-png', '-r', '60', join(dir, 'convention.pdf'), join(dir, 'convention')]);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await again.locator('button:has-text("🖨 Échéancier")').click();
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelector('#printroot [data-doc="pret"] tfoot'));
  const schedule = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(schedule), 1);
  writeFileSync(join(dir, 'echeancier.pdf'), schedule);
  execFileSync('pdftoppm', ['-png', '-r', '60', join(dir, 'echeancier.pdf'), join(dir, 'echeancier')]);
  console.log(`# loan papers rendered in ${dir}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('what falls due is on the home page and in the bell', async () => {
  const loan = { id: 'L1', staffId: 's2', date: '2026-01-05', montant: 30000, taux: 0, tauxSaisi: 0, modeInt: 'fixe', nb: 1,
    debut: nextMonth, statut: 'Accordé', paiements: [], sched: [{ ym: nextMonth, du: 30000 }], modal: { mode: 'Versement direct' } };
  const page = await openApp({ ...seeded({ prets: [loan], school: { pretCfg: { rappel: 60, jour: 28 } } }) }, '#/accueil');
  const alert = page.locator('.qv-ln-home');
  await alert.waitFor();
  assert.match(await alert.textContent(), /^🔔 1 remboursement\(s\) de prêt à échéance dans \d+ jours — Mme Koné Awa\. Cliquez pour voir\.$/);
  await page.click('.qv-bell');
  assert.match(await page.locator('.qv-bell-list').textContent(), /1 remboursement\(s\) de prêt à échéance/);
  await page.keyboard.press('Escape');
  await alert.click();
  await page.locator('.qv-ln-due li', { hasText: `Mme Koné Awa — 30${NBSP}000 FCFA` }).waitFor();
  await page.close();
});

test('a second window offers no loan operation; the accountant repays but does not grant or cancel', async () => {
  const granted = { id: 'L1', staffId: 's1', date: '2026-01-05', montant: 30000, taux: 0, tauxSaisi: 0, modeInt: 'fixe', nb: 1,
    debut: thisMonth, statut: 'Accordé', paiements: [{ id: 'p1', date: '2026-01-06', montant: 1000, mode: 'Espèces' }],
    sched: [{ ym: thisMonth, du: 30000 }], modal: { mode: 'Mixte (au choix chaque mois)' } };
  const asked = { ...granted, id: 'L2', staffId: 's2', statut: 'Demande', paiements: [] };
  const doc = seeded({ prets: [granted, asked] });
  const first = await openApp(doc, '#/prets');
  await first.locator('button[data-loan="L1"]').waitFor();
  const changes = /Nouvelle demande|Règles|Enregistrer un remboursement|Retenir|Modalités|Rééchelonner|Annuler|Accorder|Refuser|Négocier/;

  const second = await first.context().newPage();
  await second.goto(BASE + '#/prets');
  await second.waitForSelector('#qv-other-window');
  await loginAsAdmin(second);
  for (const id of ['L1', 'L2']) {
    await second.click(`button[data-loan="${id}"]`);
    const dialog = second.locator(`.qv-ln-dialog[data-loan="${id}"]`);
    await dialog.waitFor();
    assert.equal(await dialog.locator('button', { hasText: changes }).count(), 0, id);
    await second.keyboard.press('Escape');
  }
  assert.equal(await second.locator('.qv-view button', { hasText: changes }).count(), 0);
  await second.close();

  await first.close();
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 1000 } });
  await page.goto(BASE + '#/prets');
  await page.waitForSelector('#qv-login');
  await submitLogin(page, 'compta', TEST_PASSWORD);
  await page.locator('button:has-text("➕ Nouvelle demande de prêt")').waitFor();
  assert.equal(await page.locator('.qv-view button', { hasText: 'Règles' }).count(), 0);
  await page.click('button[data-loan="L1"]');
  const own = page.locator('.qv-ln-dialog[data-loan="L1"]');
  await own.locator('button:has-text("➕ Enregistrer un remboursement")').waitFor();
  assert.deepEqual(await own.locator('button', { hasText: /Retenir|Modalités|Rééchelonner|Annuler/ }).allTextContents(),
    [`✂ Retenir 29${NBSP}000 FCFA sur le salaire de ${monthName}`]);
  await page.keyboard.press('Escape');
  await page.click('button[data-loan="L2"]');
  assert.equal(await page.locator('.qv-ln-dialog[data-loan="L2"] button', { hasText: /Accorder|Refuser|Négocier|Annuler/ }).count(), 0);
  await page.close();
});
