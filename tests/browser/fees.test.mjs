// Payments, refunds, cancellations and grouped receipts in a real browser against the real host:
// the payment dialog's checks, the double-entry guard, the receipt counter past 99999, refunds
// capped at what was paid, a cancelled receipt out of the balance and reprinted "ANNULÉ", and
// seven receipts in the compact batch printed as two A4 sheets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored, storedDocument } from './harness.mjs';
import { pdfPageCount } from '../../app/core/formats/office_check.js';

const NOTICE = '.qv-note-text';
const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const TODAY = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function seeded({ payments = [], recu = 1, students = 3 } = {}) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', adresse: 'Bamako', tel: '20 20 20 20', ministere: 'MINISTÈRE' },
    users: [ADMIN], journal: [], perms: {}, seq: { recu, mat: 10 },
    classes: [{ id: 'c1', lib: '6e A', niveau: 6, insN: 10000, insA: 10000, scolarite: 90000, autres: 0 }],
    subjects: [],
    students: Array.from({ length: students }, (_, k) => ({
      id: `s${k + 1}`, classId: 'c1', nom: ['Diarra', 'Koné', 'Touré', 'Traoré', 'Sangaré', 'Coulibaly', 'Keïta', 'Maïga'][k % 8],
      prenoms: ['Awa', 'Ali', 'Fatou', 'Moussa', 'Aminata', 'Oumar', 'Mariam', 'Issa'][k % 8], statut: 'Nouveau', mat: `M${k + 1}`,
    })),
    payments,
  };
}

async function openApp(doc, hash) {
  // Wide enough that the notices in the corner never cover a dialog's buttons.
  const page = await newAppPage(session, { doc, viewport: { width: 1800, height: 900 } });
  await page.goto(BASE + hash);
  await loginAsAdmin(page);
  return page;
}

async function lastNotice(page, text) {
  await page.locator(NOTICE, { hasText: text }).first().waitFor({ timeout: 5000 });
}

test('payment dialog: a reference is required for Orange Money, a double save is refused, R99999 then R100000', async () => {
  const page = await openApp(seeded({ recu: 99999 }), '#/frais');
  const payFor = async (id) => {
    await page.click(`[data-student="${id}"] button:has-text("Payer")`);
    await page.locator('.qv-dlg-title', { hasText: 'Nouveau paiement' }).waitFor();
  };
  await payFor('s1');
  const dialog = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Nouveau paiement' }) });
  await dialog.locator('[data-k="montant"]').fill('10000');
  await dialog.locator('[data-k="mode"]').selectOption('Orange Money');
  await dialog.locator('#qv-pay-save').click();
  await lastNotice(page, 'Indiquez la référence de la transaction (Orange Money).');
  assert.equal((await storedDocument(page)).payments.length, 0);
  await dialog.locator('[data-k="ref"]').fill('OM78452963');
  await dialog.locator('#qv-pay-save').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R99999' }).waitFor();
  await page.locator('.qv-dlg button:has-text("Fermer")').last().click();

  // The same student and amount again within 4 seconds.
  await payFor('s1');
  await dialog.locator('[data-k="montant"]').fill('10000');
  await dialog.locator('#qv-pay-save').click();
  await lastNotice(page, 'Ce paiement vient d\'être enregistré (double validation évitée).');
  await dialog.locator('[data-k="montant"]').fill('5000');
  await dialog.locator('#qv-pay-save').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R100000' }).waitFor();
  const doc = await waitForStored(page, (d) => d.payments.length === 2, 'two payments');
  assert.deepEqual(doc.payments.map((p) => [p.recu, p.montant, p.mode, p.ref || '']),
    [[99999, 10000, 'Orange Money', 'OM78452963'], [100000, 5000, 'Espèces', '']]);
  const journalled = JSON.stringify(doc.journal);
  assert.ok(journalled.includes('R99999 Awa DIARRA 10\u202F000 FCFA') && journalled.includes('R100000 Awa DIARRA 5\u202F000 FCFA'));
  assert.deepEqual(page.errors, []);
});

test('ticking the nine months proposes the exact tuition of the schedule, and paying it settles the family', async () => {
  const doc = seeded({ students: 1 });
  doc.classes[0].scolarite = 100000;
  const page = await openApp(doc, '#/frais');
  await page.click('[data-student="s1"] button:has-text("Payer")');
  const dialog = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Nouveau paiement' }) });
  const amount = dialog.locator('[data-k="montant"]');
  const chips = dialog.locator('.qv-fin-chip input');
  assert.equal(await chips.count(), 9);
  await chips.nth(0).check();
  assert.equal(await amount.getAttribute('placeholder'), 'Mensualités : 11\u202F111 FCFA');
  for (let k = 1; k < 9; k += 1) await chips.nth(k).check();
  assert.equal(await amount.getAttribute('placeholder'), 'Mensualités : 100\u202F000 FCFA');
  assert.equal(await dialog.locator('[data-k="motif"]').inputValue(), 'Mensualité');
  await amount.fill('110000'); // the registration row (10 000) and the nine months
  await dialog.locator('#qv-pay-save').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R00001' }).waitFor();
  await page.locator('.qv-dlg button:has-text("Fermer")').last().click();
  await page.locator('.qv-table tr', { has: page.locator('[data-student="s1"]'), hasText: 'Soldé' }).waitFor();
  assert.deepEqual(page.errors, []);
});

test('refund of 3 000 on 10 000 has its own receipt, the next is capped at 7 000; a cancelled receipt leaves the balance and reprints ANNULÉ', async () => {
  const payments = [
    { id: 'p1', studentId: 's2', montant: 10000, recu: 5, date: TODAY, mode: 'Espèces', motif: 'Mensualité', par: 'admin' },
    { id: 'p2', studentId: 's3', montant: 20000, recu: 6, date: TODAY, mode: 'Espèces', motif: 'Mensualité', par: 'admin' },
  ];
  const page = await openApp(seeded({ payments, recu: 7 }), '#/paiements');
  const row = (no) => page.locator('.qv-table tr', { hasText: no });
  await row('R00005').locator('button:has-text("Rembourser")').click();
  const refund = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Rembourser — reçu R00005' }) });
  await refund.locator('[data-k="rembMontant"]').fill('3000');
  await refund.locator('[data-k="motifRemb"]').selectOption('Trop-perçu');
  await refund.locator('button:has-text("Enregistrer le remboursement")').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R00007' }).waitFor();
  assert.match(await page.locator('.qv-dlg .qv-rc-title').last().textContent(), /REÇU DE REMBOURSEMENT N° R00007/);
  let doc = await waitForStored(page, (d) => d.payments.length === 3, 'the refund line');
  assert.deepEqual([doc.payments[2].montant, doc.payments[2].rembOf, doc.payments[2].recu], [-3000, 'p1', 7]);
  await page.locator('.qv-dlg button:has-text("Fermer")').last().click();

  await row('R00005').locator('button:has-text("Rembourser")').click();
  assert.equal(await refund.locator('[data-k="rembMontant"]').getAttribute('placeholder'), 'Maximum : 7\u202F000 FCFA');
  await refund.locator('[data-k="rembMontant"]').fill('7001');
  await refund.locator('[data-k="motifRemb"]').selectOption('Trop-perçu');
  await refund.locator('button:has-text("Enregistrer le remboursement")').click();
  await lastNotice(page, 'Le remboursement ne peut pas dépasser 7\u202F000 FCFA');
  await refund.locator('button:has-text("Retour")').click();

  await row('R00006').locator('button:has-text("Annuler")').click();
  const cancel = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Annuler le reçu R00006' }) });
  await cancel.locator('[data-k="motifAnnul"]').selectOption('Doublon');
  await cancel.locator('button:has-text("Annuler le paiement")').click();
  doc = await waitForStored(page, (d) => d.payments[1].annule === true, 'the cancellation');
  assert.deepEqual([doc.payments[1].motifAnnul, doc.payments[1].annulePar, doc.payments[1].montant], ['Doublon', 'admin', 20000]);
  await row('R00006').locator('text=ANNULÉ').waitFor();
  await row('R00006').locator('button:has-text("Reçu")').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R00006' }).waitFor();
  assert.equal(await page.locator('.qv-dlg .qv-rc-void').last().textContent(), 'ANNULÉ');
  await page.locator('.qv-dlg button:has-text("Fermer")').last().click();

  await page.evaluate(() => { location.hash = '#/frais'; });
  const s3 = page.locator('tr', { has: page.locator('[data-student="s3"]') });
  await s3.waitFor();
  const cells = await s3.locator('td').allTextContents();
  assert.deepEqual(cells.slice(3, 6), ['100\u202F000 FCFA', '0 FCFA', '100\u202F000 FCFA'], 'the cancelled 20 000 no longer counts');
  assert.deepEqual(page.errors, []);
});

test('seven receipts in the compact batch print as two A4 sheets; an overflowing receipt moves the batch to a larger format', async () => {
  const payments = Array.from({ length: 7 }, (_, k) => ({
    id: `b${k}`, studentId: `s${k + 1}`, montant: 15000 + k * 1000, recu: 20 + k, date: TODAY, heure: '10:0' + k,
    mode: k % 2 ? 'Orange Money' : 'Espèces', ref: k % 2 ? `OM${k}` : undefined, motif: 'Mensualité', par: 'admin',
    mois: [1 + (k % 3)], annule: k === 3 ? true : undefined,
  }));
  const page = await openApp(seeded({ payments, recu: 40, students: 8 }), '#/paiements');
  const openBatch = async () => {
    await page.click('button:has-text("🖨 Reçus 4 par page")');
    const batch = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Imprimer les reçus' }) });
    await batch.waitFor();
    return batch;
  };
  let batch = await openBatch();
  await batch.locator('label:has-text("Inclure les reçus annulés") input').check();
  await batch.locator('button:has-text("Tout sélectionner (filtres)")').click();
  await page.locator('.qv-dlg button', { hasText: /^Sélectionner$/ }).click();
  await batch.locator('input[value="compact"]').check();
  assert.match(await batch.locator('.qv-fin-batch-info').textContent(), /7 reçu\(s\) correspondent aux filtres — 7 sélectionné\(s\) → 2 feuille\(s\) A4 en « Compact »/);
  await batch.locator('button:has-text("Aperçu")').click();
  const preview = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Reçus — 7 reçu(s), 2 feuille(s)' }) });
  await preview.waitFor();
  assert.equal(await preview.locator('.qv-fin-batch-summary').textContent(), '7 reçu(s) · 2 feuille(s) · Compact');
  assert.equal(await preview.locator('[data-doc="recu4"]').count(), 2);
  assert.equal(await preview.locator('[data-doc="recu4"]').nth(1).locator('.qv-rc-card').count(), 1);
  assert.equal(await preview.locator('.qv-rc-card .qv-rc-void').count(), 1, 'the cancelled receipt is marked');

  await page.evaluate(() => { window.print = () => {}; });
  await preview.locator('button:has-text("Imprimer / PDF")').click();
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelectorAll('#printroot [data-doc]').length === 2);
  assert.equal(await page.title(), `Reçus_6e A_${TODAY}`, 'the PDF is named after the batch, not its first student');
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), 2);
  const dir = mkdtempSync(join(tmpdir(), 'orvane-fees-'));
  writeFileSync(join(dir, 'recus.pdf'), pdf);
  execFileSync('pdftoppm', ['-png', '-r', '60', join(dir, 'recus.pdf'), join(dir, 'sheet')]);
  console.log(`# sheets rendered in ${dir}`);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await preview.locator('.qv-dlg-btns button', { hasText: 'Fermer' }).click();
  await batch.locator('.qv-dlg-btns button', { hasText: 'Fermer' }).click();
  await batch.waitFor({ state: 'detached' });

  // A long payer name and refund reason do not fit a compact card.
  await page.evaluate(() => { location.hash = '#/frais'; });
  const long = 'Monsieur et Madame Abdoulaye Mamadou Souleymane Traoré-Coulibaly, grands-parents';
  await page.click('[data-student="s8"] button:has-text("Payer")');
  const dialog = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Nouveau paiement' }) });
  await dialog.locator('[data-k="montant"]').fill('12000');
  await dialog.locator('[data-k="payeur"]').fill(long);
  await dialog.locator('#qv-pay-save').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R00040' }).waitFor();
  await page.locator('.qv-dlg button:has-text("Rembourser")').last().click();
  const refund = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Rembourser — reçu R00040' }) });
  await refund.locator('[data-k="rembMontant"]').fill('2000');
  await refund.locator('[data-k="motifRemb"]').selectOption('Autre');
  await refund.locator('[data-k="precision"]').fill('Erreur de saisie du montant par la caisse, somme rendue au parent en espèces le jour même devant témoin');
  await refund.locator('button:has-text("Enregistrer le remboursement")').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R00041' }).waitFor();
  await page.locator('.qv-dlg button:has-text("Fermer")').last().click();
  await page.evaluate(() => { location.hash = '#/paiements'; });
  batch = await openBatch();
  await batch.locator('button:has-text("Tout sélectionner (filtres)")').click();
  await page.locator('.qv-dlg button', { hasText: /^Sélectionner$/ }).click();
  await batch.locator('input[value="compact"]').check();
  await batch.locator('button:has-text("Aperçu")').click();
  const summary = await page.locator('.qv-fin-batch-summary').last().textContent();
  assert.match(summary, /^8 reçu\(s\) · \d feuille\(s\) · (Économique|Lisible|Individuel) \(adapté : le format demandé coupait un reçu\)$/);
  assert.deepEqual(page.errors, []);
});

test('a single receipt prints on the top half of an A4 sheet, its footer above the cut', async () => {
  const payments = [{ id: 'p1', studentId: 's1', montant: 25000, recu: 12, date: TODAY, heure: '09:30', mode: 'Orange Money',
    ref: 'OM5521', motif: 'Mensualité', par: 'admin', payeur: 'Moussa Diarra' }];
  const page = await openApp(seeded({ payments, recu: 13, students: 1 }), '#/paiements');
  await page.locator('.qv-table tr', { hasText: 'R00012' }).locator('button:text-is("Reçu")').click();
  await page.locator('.qv-dlg-title', { hasText: 'Reçu R00012' }).waitFor();
  await page.evaluate(() => { window.print = () => {}; });
  await page.locator('.qv-dlg-btns button', { hasText: '🖨 Imprimer' }).click();
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelector('#printroot [data-doc="recu"]'));
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const dir = mkdtempSync(join(tmpdir(), 'orvane-receipt-'));
  const file = join(dir, 'recu.pdf');
  writeFileSync(file, pdf);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info).map(Number);
  assert.ok(Math.abs(w - 595.3) < 1 && Math.abs(h - 841.9) < 1, `an A4 portrait sheet, not ${w} x ${h} pt`);
  // Where the words fall, in millimetres from the top of the sheet (pdftotext gives points).
  const words = [...execFileSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8' })
    .matchAll(/yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</g)].map(([, top, bottom, word]) => ({ word, top: top * 25.4 / 72, bottom: bottom * 25.4 / 72 }));
  const at = (word) => words.find((w) => w.word === word);
  assert.ok(at('REÇU') && at('déposant') && at('Comptable'), words.map((w) => w.word).join(' '));
  const lowest = Math.max(...words.map((w) => w.bottom));
  assert.ok(lowest <= 148 - 8 + 0.5, `the text ends ${lowest.toFixed(1)} mm from the top, past the half sheet`);
  assert.ok(at('déposant').bottom > 148 - 8 - 12, `the footer sits at the foot of the receipt, not at ${at('déposant').bottom.toFixed(1)} mm`);
  execFileSync('pdftoppm', ['-png', '-r', '80', '-singlefile', file, join(dir, 'recu')]);
  console.log(`# receipt rendered in ${dir}`);
  assert.deepEqual(page.errors, []);
});

test('the home page shows the share of fees collected and the finance block, from the fee figures', async () => {
  const payments = [
    { id: 'p1', studentId: 's1', montant: 30000, recu: 1, date: TODAY, mode: 'Espèces', motif: 'Mensualité', par: 'admin' },
    { id: 'p2', studentId: 's2', montant: 45000, recu: 2, date: TODAY, mode: 'Espèces', motif: 'Mensualité', par: 'admin' },
    { id: 'p3', studentId: 's3', montant: 99000, recu: 3, date: TODAY, mode: 'Espèces', motif: 'Mensualité', par: 'admin', annule: true },
  ];
  const doc = seeded({ payments, recu: 4 });
  doc.depenses = [{ id: 'd1', date: TODAY, cat: 'Fournitures', lib: 'Craie', montant: 80000, mode: 'Espèces', par: 'admin' }];
  const page = await openApp(doc, '#/accueil');
  // Three students owing 100 000 each; the cancelled payment does not count.
  const tile = page.locator('.qv-home-tile', { hasText: 'scolarité recouvrée' });
  assert.equal(await tile.locator('.qv-home-value').textContent(), '25 %');
  const block = page.locator('.qv-home-fin');
  const figures = await block.locator('.qv-fin-fig').allInnerTexts();
  // Digit groups and the label's line break alike read as one space.
  assert.deepEqual(figures.map((t) => t.replace(/\s+/g, ' ').trim()), [
    'Montant attendu 300 000 FCFA', 'Montant encaissé 75 000 FCFA', 'Reste à recouvrer 225 000 FCFA', 'Dépenses 80 000 FCFA',
    'Solde (encaissé − dépenses) -5 000 FCFA',
  ]);
  assert.equal(await block.locator('.qv-fin-bar').count(), 1, 'one month with collections');
  const ring = page.locator('.qv-home-rec');
  assert.match(await ring.locator('.qv-fin-ring').innerText(), /25 %\s+recouvré/);
  assert.match(await ring.innerText(), /3 élève\(s\) avec un solde à payer/);
  assert.deepEqual(page.errors, []);
});

test('receipts marked as printed in the grouped printing are saved with a journal entry', async () => {
  const payments = [20, 21, 22].map((recu, k) => ({
    id: `m${k}`, studentId: `s${k + 1}`, montant: 10000, recu, date: TODAY, heure: '09:00', mode: 'Espèces', motif: 'Mensualité', par: 'admin',
  }));
  const page = await openApp(seeded({ payments, recu: 30 }), '#/paiements');
  await page.click('button:has-text("🖨 Reçus 4 par page")');
  const batch = page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: 'Imprimer les reçus' }) });
  await batch.locator('.qv-fin-batch-row', { hasText: 'R00020' }).locator('input').check();
  await batch.locator('.qv-fin-batch-row', { hasText: 'R00022' }).locator('input').check();
  await batch.locator('button:has-text("Aperçu")').click();
  await page.locator('button:has-text("✔ Marquer comme imprimés")').click();
  await lastNotice(page, 'Marqués comme imprimés.');
  const stored = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Reçus marqués comme imprimés'), 'the journal entry');
  assert.deepEqual(stored.payments.map((p) => [p.recu, !!p.imprime]), [[20, true], [21, false], [22, true]]);
  const entry = stored.journal.find((e) => e.a === 'Reçus marqués comme imprimés');
  assert.equal(entry.d, '2 reçu(s) : R00020, R00022');
  assert.equal(entry.u, 'admin');
  // The grouped dialog stays open behind the preview.
  assert.equal(await batch.count(), 1);
  assert.deepEqual(page.errors, []);
});
