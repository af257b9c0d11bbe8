// A school's first week in one run, through the real pages: the first start and the forced change
// of "admin", the settings with a logo, classes from the level templates, staff, a teacher account
// linked to his record, enrolment by the form and by the spreadsheet template, the teacher's marks,
// payments with receipts and a cancellation, an automatic copy in the host's folder, its restore
// into a fresh browser profile, a reload that finds everything again, and the class's report cards
// printed to PDF. Nothing is seeded: every record is made by clicks and typing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  BASE, TEST_PASSWORD, FIRST_START_PASSWORD, openSession, newAppPage, submitLogin, defineFirstPassword,
  storedDocument, waitForStored, hostWindowAddress,
} from './harness.mjs';
import { readWorkbook } from '../../app/core/formats/xlsx_reader.js';
import { templateWorkbook } from '../../app/core/formats/xlsx_writer.js';
import { pdfPageCount, tinyPng } from '../../app/core/formats/office_check.js';

const NOTICE = '.qv-note-text';
const TEACHER_PASSWORD = 'Tamarin2026ok';
const BACKUP_PASSWORD = 'Copie-Ecole-2026';
const LOGO = Buffer.from(tinyPng(48, 48));

let session;
let work;
// What the journey leaves for the report cards: the restored page, the class and its students.
let restored = null;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-journey-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const notice = (page, text) => page.locator(NOTICE, { hasText: text }).first().waitFor();
const dialog = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });
// A dialog gives its first field the focus a moment after it opens; typing waits for it, or the
// text would follow the focus.
async function opened(page, title) {
  const box = dialog(page, title);
  await box.waitFor();
  await page.waitForFunction(() => document.querySelector('.qv-dlg-back:last-of-type .qv-dlg')?.contains(document.activeElement));
  return box;
}
// The first-start and forced-change cards focus their first field a moment after they show.
const focused = (page, id) => page.waitForFunction((i) => document.activeElement?.id === i, id);
const go = async (page, hash, selector) => {
  await page.evaluate((h) => { location.hash = h; }, hash);
  await page.waitForSelector(selector);
};
const cell = (page, student, subject, field) =>
  page.locator(`input.qv-mark[data-s="${student}"][data-j="${subject}"][data-f="${field}"]`);

async function logout(page) {
  await page.click('.qv-profile');
  await page.click('.qv-menu button:text-is("Déconnexion")');
  await page.waitForSelector('#qv-login');
}

async function login(page, name, password) {
  await submitLogin(page, name, password);
  await page.waitForSelector('.qv-layout');
}

async function forcedChange(page, password) {
  await page.waitForSelector('#qv-forced');
  await focused(page, 'qv-forced-new');
  await page.fill('#qv-forced-new', password);
  await page.fill('#qv-forced-confirm', password);
  await page.click('#qv-forced-save');
  await page.waitForSelector('.qv-layout');
}

async function newClass(page, lib, niveau, fees) {
  await page.click('button:has-text("➕ Nouvelle classe")');
  const form = await opened(page, 'Nouvelle classe');
  await form.locator('[data-k="lib"]').fill(lib);
  await form.locator('[data-k="niveau"]').selectOption(String(niveau));
  await form.locator('[data-k="insN"]').fill(String(fees.insN));
  await form.locator('[data-k="scolarite"]').fill(String(fees.scolarite));
  await form.locator('button:has-text("Enregistrer")').click();
  await form.waitFor({ state: 'detached' });
}

async function newEmployee(page, civ, nom, discipline) {
  await page.click('button:has-text("➕ Nouvel employé")');
  const form = await opened(page, 'Nouvel employé');
  await form.locator('[data-k="civ"]').selectOption(civ);
  await form.locator('[data-k="nom"]').fill(nom);
  await form.locator('[data-k="disciplines"] label', { hasText: discipline }).locator('input').check();
  await form.locator('button:has-text("Enregistrer")').click();
  await form.waitFor({ state: 'detached' });
}

async function enrol(page, { nom, prenoms, sexe, classe, parent, tel }) {
  await page.click('button:has-text("➕ Nouvelle inscription")');
  const form = await opened(page, 'Nouvelle inscription');
  await form.locator('[data-k="nom"]').fill(nom);
  await form.locator('[data-k="prenoms"]').fill(prenoms);
  await form.locator('[data-k="sexe"]').selectOption(sexe);
  await form.locator('[data-k="classId"]').selectOption({ label: classe });
  await form.locator('[data-k="parent"]').fill(parent);
  await form.locator('[data-k="tel"]').fill(tel);
  await form.locator('button:text-is("Enregistrer")').click();
  await form.waitFor({ state: 'detached' });
}

// A payment typed in the dialog of the fees page; its receipt is checked, printed when asked, then closed.
async function pay(page, studentId, amount, mode, ref, receipt, names, printed = false) {
  await page.click(`[data-student="${studentId}"] button:has-text("Payer")`);
  const form = await opened(page, 'Nouveau paiement');
  await form.locator('[data-k="montant"]').fill(String(amount));
  await form.locator('[data-k="mode"]').selectOption(mode);
  if (ref) await form.locator('[data-k="ref"]').fill(ref);
  assert.doesNotMatch(await form.textContent(), /null|undefined/);
  await form.locator('#qv-pay-save').click();
  const shown = dialog(page, `Reçu ${receipt}`);
  await shown.waitFor();
  const text = (await shown.textContent()).replace(/\u202f/g, ' ');
  assert.ok(text.includes(names) && text.includes(`${amount.toLocaleString('fr-FR').replace(/\u202f/g, ' ')} FCFA`), text);
  if (printed) {
    // The browser's print dialog cannot open headless: the pipeline's page goes to chromium's PDF.
    await page.evaluate(() => { window.print = () => {}; });
    await shown.locator('.qv-dlg-btns button:has-text("🖨 Imprimer")').click();
    await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelector('#printroot [data-doc]'));
    const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    assert.equal(pdfPageCount(pdf), 1);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  }
  await shown.locator('.qv-dlg-btns button:has-text("Fermer")').click();
  await shown.waitFor({ state: 'detached' });
}

// The teacher's mathematics of 9e A: class mark, composition out of 40, and what the report card
// then shows, (class + composition) / 3 with the rank among the four.
const MARKS = {
  Aminata: [14.5, 30, '14,83', '2e'], Moussa: [9, 18, '9,00', '4e'], Oumar: [12, 25, '12,33', '3e'], Mariam: [16.25, 35, '17,08', '1er'],
};

const copiesIn = (dir) => readdirSync(dir).filter((n) => /^QV_auto_\d{8}-\d{6}\.qvb$/.test(n));

test('first week: from the first start to a restored school on a fresh browser profile', async () => {
  const host = session.host;
  const page = await newAppPage(session, { viewport: { width: 1600, height: 900 } });
  // The automatic copies are driven by the browser's clock; the host sees the window it opened.
  await page.clock.install();
  await page.goto(await hostWindowAddress(host));

  // ---- First start: the card defines the password of "admin", the login forces a new one.
  await page.waitForSelector('#qv-first h2:text-is("Première ouverture")');
  await focused(page, 'qv-first-new');
  await defineFirstPassword(page, FIRST_START_PASSWORD);
  await page.waitForSelector('#qv-login');
  await submitLogin(page, 'admin', FIRST_START_PASSWORD);
  await forcedChange(page, TEST_PASSWORD);
  assert.equal(await page.textContent('.qv-profile-role'), 'Administrateur');

  // ---- Settings: identity and logo.
  await go(page, '#/parametres', '.qv-set-identity');
  const identity = page.locator('.qv-set-id');
  await identity.getByLabel("Nom de l'école").fill('Collège Les Rôniers');
  await identity.getByLabel('Ville (lieu de signature)').fill('Kayes');
  await identity.getByLabel('Nom du directeur / de la directrice').fill('M. Diakité Seydou');
  await identity.locator('button', { hasText: 'Enregistrer' }).click();
  await notice(page, 'Paramètres enregistrés.');
  const logo = page.locator('.qv-set-image[data-kind="logo"]');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), logo.locator('button', { hasText: '➕ Ajouter' }).click()]);
  await chooser.setFiles({ name: 'logo.png', mimeType: 'image/png', buffer: LOGO });
  await notice(page, "Logo de l'école enregistré.");
  assert.equal(await page.textContent('.qv-brand-name'), 'Collège Les Rôniers');

  // ---- Classes: each receives the subjects of its level.
  await go(page, '#/classes', 'button:has-text("➕ Nouvelle classe")');
  await newClass(page, '9e A', 9, { insN: 15000, scolarite: 60000 });
  await newClass(page, '7e A', 7, { insN: 15000, scolarite: 50000 });
  let doc = await waitForStored(page, (d) => d.classes.length === 2, 'the two classes');
  const c9 = doc.classes.find((c) => c.lib === '9e A');
  const subjectOf = (lib) => doc.subjects.find((s) => s.classId === c9.id && s.lib === lib);
  assert.ok(doc.subjects.filter((s) => s.classId === c9.id).length >= 10, 'the template subjects of 9e A');
  const maths = subjectOf('Mathématiques');
  const french = subjectOf('Rédaction');
  assert.deepEqual([maths.groupe, french.groupe], ['Mathématiques', 'Français']);

  // ---- Staff, and the teacher's account linked to his record.
  await go(page, '#/personnel', 'button:has-text("➕ Nouvel employé")');
  await newEmployee(page, 'M.', 'Sissoko Bakary', 'Mathématiques');
  await newEmployee(page, 'Mme', 'Dembélé Kadiatou', 'Français');
  doc = await waitForStored(page, (d) => d.staff.length === 2, 'the two employees');
  const sissoko = doc.staff.find((s) => s.nom === 'Sissoko Bakary');

  await go(page, '#/utilisateurs', 'button:text-is("➕ Nouvel utilisateur")');
  await page.click('button:text-is("➕ Nouvel utilisateur")');
  const userForm = await opened(page, 'Nouvel utilisateur');
  await userForm.locator('[data-k="nom"]').fill('Bakary Sissoko');
  await userForm.locator('[data-k="login"]').fill('sissoko');
  await userForm.locator('[data-k="role"]').selectOption('E');
  await userForm.locator('[data-k="staffId"]').selectOption({ label: 'M. Sissoko Bakary' });
  await userForm.locator('[data-k="password"]').fill(TEACHER_PASSWORD);
  await userForm.locator('button:text-is("Enregistrer")').click();
  await userForm.waitFor({ state: 'detached' });
  doc = await waitForStored(page, (d) => d.users.some((u) => u.login === 'sissoko'), 'the teacher account');
  assert.equal(doc.users.find((u) => u.login === 'sissoko').staffId, sissoko.id);

  // ---- Enrolment by the form, then by the school's own spreadsheet template.
  await go(page, '#/eleves', '.qv-stu-total');
  await enrol(page, { nom: 'Coulibaly', prenoms: 'Aminata', sexe: 'F', classe: '9e A', parent: 'M. Adama COULIBALY', tel: '76 11 22 33' });
  await enrol(page, { nom: 'Keïta', prenoms: 'Moussa', sexe: 'M', classe: '9e A', parent: 'Mme Fanta KEITA', tel: '66 44 55 66' });
  await page.click('button:has-text("📥 Importer (Excel)")');
  const [download] = await Promise.all([page.waitForEvent('download'),
    dialog(page, 'Importer des élèves (Excel)').locator('button:has-text("📄 Modèle Excel à remplir")').click()]);
  const template = await readWorkbook(new Uint8Array(readFileSync(await download.path())));
  assert.deepEqual(template.map((s) => s.name), ['ELEVES', 'CLASSES', "MODE D'EMPLOI"]);
  assert.deepEqual(template[1].rows.slice(1).map((r) => r[0]), ['7e A', '9e A']);
  const sheets = template.map((s) => ({ name: s.name, rows: s.rows.map((r) => r.slice()) }));
  sheets[0].rows.push(['Traoré', 'Oumar', 'M', '14/03/2011', 'Kayes', 'M. Ibrahim TRAORE', '70 00 00 01'],
    ['Sangaré', 'Mariam', 'F', '02/09/2011', 'Bafoulabé', 'Mme Awa SANGARE', '70 00 00 02']);
  const filled = join(work, 'eleves_9A.xlsx');
  writeFileSync(filled, templateWorkbook(sheets));
  await page.selectOption('#qv-stu-import-class', c9.id);
  await page.setInputFiles('#qv-stu-import-file', filled);
  await page.click('#qv-stu-import-run');
  const preview = page.locator('.qv-dlg', { hasText: 'Aperçu de l\'import' });
  await preview.locator('text=2 élève(s) seront inscrits.').waitFor();
  await preview.locator('#qv-stu-import-go').click();
  const done = page.locator('.qv-dlg', { hasText: 'Import terminé' });
  await done.locator('.qv-pre:text-is("2 élève(s) importé(s).")').waitFor();
  await done.locator('button:has-text("OK")').click();
  await enrol(page, { nom: 'Diallo', prenoms: 'Ibrahim', sexe: 'M', classe: '7e A', parent: 'M. Sékou DIALLO', tel: '65 12 12 12' });
  await page.waitForFunction(() => document.querySelector('.qv-stu-total')?.textContent === '5 élève(s) affiché(s) sur 5');
  doc = await waitForStored(page, (d) => d.students.length === 5, 'the five students');
  const pupils9 = doc.students.filter((s) => s.classId === c9.id);
  assert.deepEqual(pupils9.map((s) => s.prenoms).sort(), ['Aminata', 'Mariam', 'Moussa', 'Oumar']);
  assert.equal(new Set(doc.students.map((s) => s.mat)).size, 5, 'one matricule each');
  const byName = (prenoms) => doc.students.find((s) => s.prenoms === prenoms);

  // ---- Payments: two receipts, a third, and the second cancelled.
  await go(page, '#/frais', `[data-student="${byName('Aminata').id}"]`);
  await pay(page, byName('Aminata').id, 25000, 'Espèces', '', 'R00001', 'COULIBALY', true);
  await pay(page, byName('Moussa').id, 30000, 'Orange Money', 'OM55512345', 'R00002', 'KEÏTA');
  await pay(page, byName('Ibrahim').id, 65000, 'Espèces', '', 'R00003', 'DIALLO');
  await go(page, '#/paiements', '.qv-table tr:has-text("R00002")');
  await page.locator('.qv-table tr', { hasText: 'R00002' }).locator('button:has-text("Annuler")').click();
  const cancel = await opened(page, 'Annuler le reçu R00002');
  await cancel.locator('[data-k="motifAnnul"]').selectOption('Doublon');
  await cancel.locator('button:has-text("Annuler le paiement")').click();
  await page.locator('.qv-table tr', { hasText: 'R00002' }).locator('text=ANNULÉ').waitFor();
  doc = await waitForStored(page, (d) => d.payments.length === 3 && d.payments.some((p) => p.annule), 'the payments');
  assert.deepEqual(doc.payments.map((p) => [p.recu, p.montant, p.annule === true]),
    [[1, 25000, false], [2, 30000, true], [3, 65000, false]]);
  await go(page, '#/frais', `[data-student="${byName('Moussa').id}"]`);
  const moussa = await page.locator('tr', { has: page.locator(`[data-student="${byName('Moussa').id}"]`) }).locator('td').allTextContents();
  assert.deepEqual(moussa.slice(3, 6).map((t) => t.replace(/\u202f/g, ' ')), ['75 000 FCFA', '0 FCFA', '75 000 FCFA'],
    'the cancelled receipt does not count');
  await logout(page);

  // ---- The teacher: forced change, then marks in his subject, and none in another's.
  await submitLogin(page, 'sissoko', TEACHER_PASSWORD);
  await forcedChange(page, TEACHER_PASSWORD + 'x');
  assert.equal(await page.textContent('.qv-profile-role'), 'Enseignant');
  await go(page, '#/notes', '.qv-grade-grid');
  await page.selectOption('.qv-class-picker select', c9.id);
  await cell(page, pupils9[0].id, maths.id, 'cl').waitFor();
  assert.equal(await cell(page, pupils9[0].id, french.id, 'cl').isDisabled(), true);
  const marks = {};
  for (const s of pupils9) {
    const [cl, co] = MARKS[s.prenoms];
    marks[`1|${s.id}|${maths.id}`] = { cl, co };
    for (const [field, value] of [['cl', cl], ['co', co]]) {
      await cell(page, s.id, maths.id, field).fill(String(value).replace('.', ','));
      await cell(page, s.id, maths.id, field).press('Tab');
    }
  }
  // An input enabled behind the page's back: the write itself checks the subject.
  await page.evaluate(([s, j]) => {
    document.querySelector(`input.qv-mark[data-s="${s}"][data-j="${j}"][data-f="cl"]`).disabled = false;
  }, [pupils9[0].id, french.id]);
  await cell(page, pupils9[0].id, french.id, 'cl').fill('11');
  await cell(page, pupils9[0].id, french.id, 'cl').press('Tab');
  await notice(page, 'Action non autorisée pour cette matière.');
  doc = await waitForStored(page, (d) => Object.keys(marks).every((k) => JSON.stringify(d.grades[k]) === JSON.stringify(marks[k])),
    'the teacher\'s marks');
  assert.deepEqual(doc.grades, marks, 'his marks only');
  await logout(page);

  // ---- The automatic backup, set on its page; the next tick writes the copy in the host's folder.
  await login(page, 'admin', TEST_PASSWORD);
  await go(page, '#/bkauto', '#qv-bk-enabled');
  await page.check('#qv-bk-enabled');
  await page.fill('#qv-bk-pass', BACKUP_PASSWORD);
  await page.selectOption('#qv-bk-every', '5');
  await page.click('#qv-bk-save');
  await notice(page, 'Réglages enregistrés.');
  const dir = (await page.locator('.qv-bk-line', { hasText: 'Dossier du disque' }).locator('.qv-bk-v').textContent()).trim();
  assert.equal(copiesIn(dir).length, 0);
  const before = await storedDocument(page);
  await page.clock.runFor(61000);
  const deadline = Date.now() + 10000;
  while (!copiesIn(dir).length) {
    if (Date.now() > deadline) throw new Error(`no automatic copy in ${dir}: ${readdirSync(dir).join(', ')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  const [copy] = copiesIn(dir);
  const envelope = readFileSync(join(dir, copy), 'utf8');
  assert.equal(JSON.parse(envelope).qvenc, 1);
  assert.doesNotMatch(envelope, /COULIBALY|Coulibaly/, 'the copy is encrypted');
  assert.deepEqual(page.errors, []);
  await page.context().close();

  // ---- A fresh browser profile: the first-start screen loads the copy with the backup password.
  const fresh = await newAppPage(session, { viewport: { width: 1600, height: 900 } });
  await fresh.goto(BASE);
  const loader = fresh.locator('#qv-login-fresh input[type=file]');
  await loader.waitFor({ state: 'attached' });
  await loader.setInputFiles({ name: copy, mimeType: 'application/octet-stream', buffer: Buffer.from(envelope) });
  const ask = fresh.locator('.qv-dlg').last();
  await ask.locator('input[type=password]').first().fill(BACKUP_PASSWORD);
  await ask.getByRole('button', { name: 'Valider' }).click();
  await fresh.locator('.qv-dlg').getByRole('button', { name: 'Charger' }).click();
  await fresh.waitForSelector('#qv-login');
  const loaded = await waitForStored(fresh, (d) => (d.students || []).length === 5, 'the loaded copy');
  for (const key of ['students', 'grades', 'payments', 'classes', 'subjects', 'staff', 'users', 'school']) {
    assert.deepEqual(loaded[key], before[key], key);
  }

  // ---- The final reload: the administrator finds every student, mark and payment on screen.
  await fresh.reload();
  await fresh.waitForSelector('#qv-login');
  await login(fresh, 'admin', TEST_PASSWORD);
  const shown = await storedDocument(fresh);
  for (const key of ['students', 'grades', 'payments']) assert.deepEqual(shown[key], before[key], key);
  await go(fresh, '#/eleves', '.qv-stu-total');
  await fresh.waitForFunction(() => document.querySelector('.qv-stu-total')?.textContent === '5 élève(s) affiché(s) sur 5');
  const listed = await fresh.locator('.qv-table tbody tr td:nth-child(3)').allTextContents();
  assert.deepEqual(listed.slice().sort(), ['Aminata COULIBALY', 'Ibrahim DIALLO', 'Mariam SANGARÉ', 'Moussa KEÏTA', 'Oumar TRAORÉ']);
  await go(fresh, '#/notes', '.qv-grade-grid');
  await fresh.selectOption('.qv-class-picker select', c9.id);
  for (const s of pupils9) {
    const [cl, co] = MARKS[s.prenoms];
    assert.deepEqual([await cell(fresh, s.id, maths.id, 'cl').inputValue(), await cell(fresh, s.id, maths.id, 'co').inputValue()],
      [String(cl).replace('.', ','), String(co)], s.prenoms);
  }
  await go(fresh, '#/paiements', '.qv-table tr:has-text("R00003")');
  assert.equal(await fresh.locator('.qv-table tr', { hasText: 'R00002' }).locator('text=ANNULÉ').count(), 1);
  assert.equal(await fresh.locator('.qv-table tbody tr').count(), 3);
  // After the whole week, the copy and its restore, the journal chain holds and nothing is inconsistent.
  await go(fresh, '#/controles', '#qv-integrity-indicator');
  await fresh.waitForFunction(() => !/^Vérification/.test(document.getElementById('qv-integrity-journal')?.textContent || 'Vérification'));
  assert.match(await fresh.textContent('#qv-integrity-journal'), /^✔ intègre/);
  assert.doesNotMatch(await fresh.textContent('#qv-integrity-indicator'), /❌/);
  assert.deepEqual(fresh.errors, []);
  restored = { page: fresh, classId: c9.id, students: pupils9 };
});

test('the restored school prints the report cards of its class to PDF', async (t) => {
  if (!restored) {
    t.skip('the journey did not reach the restored school');
    return;
  }
  const { page, classId, students } = restored;
  await go(page, '#/bulletins', '.qv-class-picker select');
  await page.selectOption('.qv-class-picker select', classId);
  await page.waitForSelector('.rc-student');
  // The browser's print dialog cannot open headless: the print call only counts.
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  await page.click('button:text-is("Afficher / imprimer")');
  await page.waitForSelector('.qv-pv-docs .rc-card');
  assert.deepEqual(await page.$$eval('.qv-pv-docs .rc-card', (cards) => cards.map((c) => c.dataset.student).sort()),
    students.map((s) => s.id).sort());
  for (const s of students) {
    const [, , average, rank] = MARKS[s.prenoms];
    const summary = await page.locator(`.qv-pv-docs .rc-card[data-student="${s.id}"] .rc-summary`).textContent();
    assert.match(summary, new RegExp(`Moyenne : ${average}\\s*Rang : ${rank} / 4`), s.prenoms);
  }
  await page.click('.qv-pv-bar button:text-is("🖨 Imprimer / PDF")');
  await page.click('.rc-format label:has-text("Portrait — 1 bulletin par page A4") input');
  await page.click('.qv-dlg-btns button:text-is("Imprimer")');
  await page.waitForFunction(() => window.qvPrinted === 1);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), students.length);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
