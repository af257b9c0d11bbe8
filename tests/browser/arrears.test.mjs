// Family payments and reminder letters in a real browser against the real host: a family payment
// gives each sibling his own receipt with consecutive numbers, cancelling one leaves the others,
// bad amounts record nothing; the reminder letters of a class print as one A4 page per student.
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

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function seeded(more = {}) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', adresse: 'Bamako', ville: 'Bamako', directeur: 'Mamadou Keïta', ministere: 'MINISTÈRE' },
    users: [ADMIN], journal: [], perms: {}, seq: { recu: 12, mat: 10 },
    classes: [
      { id: 'c6', lib: '6e A', niveau: 6, insN: 10000, insA: 10000, scolarite: 40000, autres: 0 },
      { id: 'c9', lib: '9e A', niveau: 9, insN: 10000, insA: 10000, scolarite: 50000, autres: 0 },
      { id: 'c3', lib: '3e A', niveau: 3, insN: 10000, insA: 10000, scolarite: 50000, autres: 0 },
    ],
    subjects: [],
    students: [
      { id: 'a', classId: 'c6', nom: 'Traoré', prenoms: 'Awa', statut: 'Ancien', mat: 'M1', parent: 'Moussa Traoré', tel: '76123456' },
      { id: 'b', classId: 'c9', nom: 'Traoré', prenoms: 'Bakary', statut: 'Ancien', mat: 'M2', parent: 'Moussa Traoré', tel: '76123456' },
      { id: 'c', classId: 'c3', nom: 'Traoré', prenoms: 'Chaka', statut: 'Ancien', mat: 'M3', parent: 'Moussa Traoré' },
    ],
    famPay: [{ id: 'f1', code: 'FA-0001', nom: 'Famille TRAORÉ', payeur: 'Moussa Traoré', eleves: ['a', 'b', 'c'] }],
    payments: [],
    ...more,
  };
}

const dialogTitled = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });

async function openApp(doc, hash) {
  const page = await newAppPage(session, { doc, viewport: { width: 1800, height: 1000 } });
  await page.goto(BASE + hash);
  await loginAsAdmin(page);
  return page;
}

async function openFamilyPayment(page) {
  await page.click('[data-family="f1"] button:has-text("Payer")');
  const dialog = dialogTitled(page, 'Paiement de la famille — Famille TRAORÉ');
  await dialog.waitFor();
  return dialog;
}

test('a family payment: shares split equally, one receipt per child with consecutive numbers, one cancelled alone', async () => {
  const page = await openApp(seeded(), '#/paiement_famille');
  const dialog = await openFamilyPayment(page);
  await dialog.locator('[data-k="total"]').fill('100000');
  // Needs 60 000 (9e), 50 000 (6e), 60 000 (3e), eldest first: 33 000 each, then 500 to each of the first two.
  const shares = await dialog.locator('.qv-fam-share').evaluateAll((cells) => cells.map((c) => [c.dataset.student, c.value]));
  assert.deepEqual(shares, [['b', '33500'], ['a', '33500'], ['c', '33000']]);
  assert.equal(await dialog.locator('.qv-fam-sum').textContent(), '100\u202f000 FCFA');
  await dialog.locator('button:has-text("Enregistrer et afficher le reçu")').click();
  const receipt = dialogTitled(page, 'Reçu R00012 à R00014 — famille');
  await receipt.waitFor();
  const stored = await waitForStored(page, (d) => (d.payments || []).length === 3, 'the three lines of the family payment');
  const lines = stored.payments.map((p) => [p.studentId, p.montant, p.recu, p.fam]);
  assert.deepEqual(lines, [['b', 33500, 12, 'f1'], ['a', 33500, 13, 'f1'], ['c', 33000, 14, 'f1']]);
  assert.equal(new Set(stored.payments.map((p) => p.famPay)).size, 1);
  assert.ok(stored.journal.some((j) => j.a === 'Paiement famille' && j.d === 'R00012 à R00014 Famille TRAORÉ 100\u202f000 FCFA (3 enfant(s))'));
  assert.equal(await receipt.locator('.qv-rc-fam tbody tr').count(), 4, 'three children and the total');

  // The second child's own receipt, cancelled: the other two stand.
  await receipt.locator('[data-recu="13"] button:has-text("Reçu")').click();
  const own = dialogTitled(page, 'Reçu R00013');
  await own.waitFor();
  assert.match(await own.locator('.qv-rc-page').textContent(), /REÇU DE PAIEMENT N° R00013.*Awa TRAORÉ/);
  await own.locator('.qv-fin-actions button:has-text("Annuler")').click();
  const cancel = dialogTitled(page, 'Annuler le reçu R00013');
  await cancel.locator('button:has-text("Annuler le paiement")').click();
  const after = await waitForStored(page, (d) => d.payments.some((p) => p.annule), 'the cancellation');
  assert.deepEqual(after.payments.map((p) => [p.recu, !!p.annule]), [[12, false], [13, true], [14, false]]);

  // The payment dialog of one child names his brothers.
  for (let open = await page.locator('.qv-dlg').count(); open > 0; open = await page.locator('.qv-dlg').count()) {
    await page.locator('.qv-dlg').last().locator('.qv-dlg-btns button', { hasText: 'Fermer' }).click();
    await page.waitForFunction((n) => document.querySelectorAll('.qv-dlg').length < n, open);
  }
  await page.evaluate(() => { location.hash = '#/frais'; });
  await page.click('[data-student="a"] button:has-text("Payer")');
  const pay = dialogTitled(page, 'Nouveau paiement');
  await pay.waitFor();
  assert.equal(await pay.locator('.qv-fin-family').textContent(), 'Même famille : Bakary TRAORÉ (9e A), Chaka TRAORÉ (3e A)');
  await page.close();
});

test('a family payment of 0 gives its message, one above what the family owes asks first, and refused records nothing', async () => {
  const page = await openApp(seeded(), '#/paiement_famille');
  const dialog = await openFamilyPayment(page);
  await dialog.locator('[data-k="total"]').fill('0');
  await dialog.locator('button:has-text("Enregistrer et afficher le reçu")').click();
  await page.locator(NOTICE, { hasText: 'Indiquez le montant versé.' }).first().waitFor();
  // The family owes 170 000: 200 000 goes to the eldest as surplus, with the warning.
  await dialog.locator('[data-k="total"]').fill('200000');
  assert.equal(await dialog.locator('.qv-fam-warn').textContent(),
    'Attention : 30\u202f000 FCFA dépassent ce que la famille doit encore ; le surplus est ajouté à l\'enfant le plus âgé (trop-perçu).');
  await dialog.locator('button:has-text("Enregistrer et afficher le reçu")').click();
  const confirm = dialogTitled(page, 'Confirmation');
  assert.equal(await confirm.locator('p').textContent(),
    'Le total (200\u202f000 FCFA) dépasse le reste à payer de la famille (170\u202f000 FCFA). Enregistrer quand même ?');
  await confirm.locator('button:has-text("Annuler")').click();
  await confirm.waitFor({ state: 'detached' });
  await page.waitForTimeout(400);
  const stored = await storedDocument(page);
  assert.deepEqual([stored.payments.length, stored.seq.recu], [0, 12]);
  await page.close();
});

test('the family editor: children found by search and by likeness, saved with a code from the counter', async () => {
  const doc = seeded({ famPay: [] });
  doc.students.push({ id: 'd', classId: 'c9', nom: 'Sangaré', prenoms: 'Djénéba', statut: 'Ancien', parent: 'Oumar Sangaré' });
  const page = await openApp(doc, '#/paiement_famille');
  await page.click('button:has-text("+ Nouvelle famille")');
  const editor = dialogTitled(page, 'Nouvelle famille');
  await editor.locator('[data-k="cherche"]').fill('awa');
  await editor.locator('.qv-fam-hit', { hasText: 'Awa TRAORÉ' }).locator('button:has-text("Ajouter")').click();
  assert.equal(await editor.locator('[data-k="nom"]').inputValue(), 'Famille TRAORÉ');
  // Same parent and telephone, then only the same parent; the other family is not proposed.
  const guesses = await editor.locator('.qv-fam-guess .qv-fam-hit').allTextContents();
  assert.deepEqual(guesses.map((t) => t.replace(/C'est un frère.*$/, '').trim()), [
    'Bakary TRAORÉ — 9e A — même parent / tuteur, même téléphone, même nom de famille — à vérifier',
    'Chaka TRAORÉ — 3e A — même parent / tuteur, même nom de famille — à vérifier',
  ]);
  await editor.locator('.qv-fam-guess .qv-fam-hit', { hasText: 'Bakary' }).locator('button').click();
  await editor.locator('button:has-text("Enregistrer la famille")').click();
  await page.locator(NOTICE, { hasText: 'Famille enregistrée.' }).first().waitFor();
  const stored = await waitForStored(page, (d) => (d.famPay || []).length === 1, 'the new family');
  assert.deepEqual([stored.famPay[0].code, stored.famPay[0].nom, stored.famPay[0].eleves], ['FA-0001', 'Famille TRAORÉ', ['a', 'b']]);
  await page.locator('[data-family] button:has-text("Payer")').waitFor();
  await page.close();
});

test('the family editor imports the children of a family of the parents\' directory', async () => {
  const doc = seeded({
    famPay: [],
    familles: [{ id: 'd1', fam: 'FAM-2026-00001', statut: 'active' }],
    responsables: [{ id: 'g1', famId: 'd1', nom: 'TRAORÉ', prenoms: 'Moussa', statut: 'actif' }],
    liens: [{ id: 'l1', parId: 'g1', studentId: 'a', statut: 'actif' }, { id: 'l2', parId: 'g1', studentId: 'c', statut: 'actif' }],
  });
  const page = await openApp(doc, '#/paiement_famille');
  await page.click('button:has-text("+ Nouvelle famille")');
  const editor = dialogTitled(page, 'Nouvelle famille');
  await editor.locator('[data-k="portail"]').selectOption({ label: 'FAM-2026-00001 — Moussa TRAORÉ' });
  assert.equal(await editor.locator('[data-k="nom"]').inputValue(), 'Famille TRAORÉ');
  assert.deepEqual((await editor.locator('.qv-fam-kid').allTextContents()).map((t) => t.split(' — ')[0]), ['Awa TRAORÉ', 'Chaka TRAORÉ']);
  await editor.locator('button:has-text("Enregistrer la famille")').click();
  const stored = await waitForStored(page, (d) => (d.famPay || []).length === 1, 'the imported family');
  assert.deepEqual(stored.famPay[0].eleves, ['a', 'c']);
  await page.close();
});

test('the reminder letters of a class print as one A4 page per student, and are noted in the follow-up', async () => {
  const payments = [{ id: 'p1', studentId: 'b', montant: 5000, recu: 3, date: '2026-09-10', mode: 'Espèces', motif: 'Scolarité (tranche)' }];
  const doc = seeded({ payments });
  doc.students.push({ id: 'd', classId: 'c9', nom: 'Sangaré', prenoms: 'Djénéba', statut: 'Ancien', mat: 'M4', parent: 'Oumar Sangaré' },
    { id: 'e', classId: 'c9', nom: 'Diallo', prenoms: 'Ali', statut: 'Ancien', sorti: true });
  const page = await openApp(doc, '#/debiteurs');
  // The bell counts the late and the owing, the student who left in neither.
  await page.click('.qv-bell');
  const bell = await page.locator('.qv-bell-list').textContent();
  assert.match(bell, /4 élève\(s\) en retard d'échéance/);
  assert.match(bell, /4 élève\(s\) avec un solde à payer/);
  await page.keyboard.press('Escape');
  await page.locator('.qv-ar-tab select[aria-label="Classe"]').selectOption('c9');
  await page.locator('.qv-fin-summary', { hasText: '2 débiteur(s)' }).waitFor();
  const letter = page.locator('.qv-ar-tab .qv-toolbar select').last();
  await letter.selectOption('mise');
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('[data-act="generate"]');
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelectorAll('#printroot [data-doc="relancedoc"]').length === 2);
  const texts = await page.locator('#printroot [data-doc="relancedoc"]').allTextContents();
  // Largest remainder first.
  assert.match(texts[0], /MISE EN DEMEURE DE PAYER/);
  assert.match(texts[0], /Djénéba SANGARÉ \(M4\)/);
  assert.match(texts[1], /Bakary TRAORÉ \(M2\).*Reste à payer55\u202f000 FCFA/);
  assert.match(texts[0], /La DirectionMamadou Keïta/);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), 2);
  const dir = mkdtempSync(join(tmpdir(), 'orvane-relances-'));
  writeFileSync(join(dir, 'lettres.pdf'), pdf);
  assert.match(execFileSync('pdfinfo', [join(dir, 'lettres.pdf')], { encoding: 'utf8' }), /Page size:\s+59\d\.\d+ x 841\.\d+ pts \(A4\)/);
  execFileSync('pdftoppm', ['-png', '-r', '60', join(dir, 'lettres.pdf'), join(dir, 'lettre')]);
  console.log(`# letters rendered in ${dir}`);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const stored = await waitForStored(page, (d) => (d.recouv?.rel || []).length === 2, 'the two reminders');

  // The statement, with its due, payments and schedule, holds on one page.
  await page.evaluate(() => document.querySelector('[data-letter="releve"]').click());
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelector('#printroot .qv-ar-letter.compact'));
  assert.equal(pdfPageCount(await page.pdf({ preferCSSPageSize: true, printBackground: true })), 1);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  assert.deepEqual(stored.recouv.rel.map((r) => [r.sid, r.canal, r.note]),
    [['d', 'mise', 'Document généré depuis la liste'], ['b', 'mise', 'Document généré depuis la liste']]);
  await page.close();
});

test('the late list of a large school is drawn once worked out, whole and in name order', async () => {
  const pad = (k) => String(k).padStart(4, '0');
  // Every other student has paid nothing, not even the registration: late at any date.
  const students = Array.from({ length: 4000 }, (_, k) => ({
    id: `e${k}`, classId: 'c6', nom: `NOM${pad(3999 - k)}`, prenoms: 'Awa', statut: 'Ancien', mat: `M${k}`, tel: '76123456',
  }));
  const payments = students.filter((_, k) => k % 2 === 0)
    .map((s, k) => ({ id: `p${k}`, recu: k + 1, studentId: s.id, montant: 50000, date: '2026-09-10', mode: 'Espèces' }));
  const page = await openApp(seeded({ students, payments, famPay: [] }), '#/echeances');
  await page.waitForSelector('.qv-ar-late .qv-table');
  assert.match(await page.locator('.qv-ar-late h3').textContent(), /^🔴 En retard au .* \(2000\)$/);
  const names = await page.locator('.qv-ar-late tbody tr td:nth-child(2)').allTextContents();
  // Students 1, 3, 5… are late; their names run from NOM3998 down, so the list starts at NOM0000.
  assert.deepEqual(names.slice(0, 3), ['Awa NOM0000', 'Awa NOM0002', 'Awa NOM0004']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
