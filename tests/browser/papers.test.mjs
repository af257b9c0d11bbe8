// The school's papers in a real browser against the real host: attestations and their numbers,
// honour certificates, identity cards and pickup badges (every QR code read back with zbarimg),
// and the official lists and blank forms, each printed to an A4 PDF through the real page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';
import { pdfPageCount, pngDataUrl } from '../../app/core/formats/office_check.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const LONG = 'Mahamadou-Abdoulaye-Sékou-Bourama Diakité-Sissoko-Konaté';

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-papers-'));
});
after(async () => {
  await session?.close();
  console.log(`# PDF and PNG renders in ${work}`);
});

const students = (classId, n, at = 0, extra = () => ({})) => Array.from({ length: n }, (_, i) => ({
  id: `${classId}-${i}`, classId, nom: `Nom${String(i + at).padStart(2, '0')}`, prenoms: `Prénom ${i + at}`,
  sexe: i % 3 === 2 ? '' : (i % 2 ? 'M' : 'F'), statut: i % 4 ? 'Ancien' : 'Nouveau', mat: `M-${classId}-${i}`,
  naiss: '2015-05-0' + ((i % 9) + 1), lieu: 'Bamako', parent: `Parent ${i}`, tel: `76 00 00 ${String(i).padStart(2, '0')}`, ...extra(i),
}));

function seeded() {
  const grades = {};
  for (const p of [1, 2, 3]) {
    grades[`${p}|p-0|sp`] = { cl: 5.5, co: 5.5 };
    grades[`${p}|p-1|sp`] = { cl: 3, co: 3 };
  }
  const preschool = students('gs', 23, 0, (i) => (i === 0 ? { nom: LONG, prenoms: 'Fatoumata-Binta-Aïssata Kadidiatou', photo: pngDataUrl(35, 45), parent: 'Moussa Diarra' } : {}));
  preschool[1].mat = '';
  return {
    v: 1, dbv: 92,
    school: {
      nom: 'Groupe scolaire "Les Baobabs de Ségou"', annee: '2026 - 2027', ministere: "MINISTÈRE DE L'ÉDUCATION NATIONALE",
      cap: 'CAP de Ségou', adresse: 'Quartier Médine, rue 12', tel: '76 00 00 00', ville: 'Ségou', devise: 'Travail - Réussite',
      directeur: 'M. Sangaré Oumar', formule: 'moy2', seuilAdmis: 10, trimestres: 3, logo: pngDataUrl(40, 40), cachet: pngDataUrl(60, 40),
    },
    users: [ADMIN], journal: [], perms: {},
    classes: [
      { id: 'p', lib: '3e année', niveau: 3, titulaire: '', titulaireNom: 'Mme Diarra' },
      { id: 'gs', lib: 'Grande section', niveau: 0 },
      { id: 'A', lib: 'A', niveau: 7 },
      { id: 'c12', lib: '6e A', niveau: 6 },
      { id: 'c41', lib: '7e B', niveau: 7 },
      { id: 'c45', lib: '9e C', niveau: 9 },
    ],
    subjects: [{ id: 'sp', classId: 'p', lib: 'Calcul', coef: 1, mode: 'Comptée', bareme: 10 },
      { id: 's45', classId: 'c45', lib: 'Mathématiques', coef: 4, mode: 'Comptée' },
      { id: 's45b', classId: 'c45', lib: 'Français', coef: 3, mode: 'Comptée' }],
    students: [...students('p', 2), ...preschool, ...students('A', 3), ...students('c12', 12),
      ...students('c41', 41, 0, (i) => (i === 0 ? { nom: LONG, prenoms: 'Fatoumata-Binta-Aïssata Kadidiatou' } : {})), ...students('c45', 45)],
    grades, staff: [],
    responsables: [
      { id: 'g1', par: 'PAR-0001', nom: 'DIARRA', prenoms: 'Moussa', tel: '66 11 11 11', statut: 'actif' },
      { id: 'g2', par: 'PAR-0002', nom: 'TOURÉ', prenoms: 'Aminata', tel: '', whatsapp: '70 22 22 22', statut: 'actif' },
    ],
    liens: [
      { id: 'l1', parId: 'g1', studentId: 'gs-0', type: 'pere', principal: true, statut: 'actif', debut: '2026-01-01', fin: null },
      { id: 'l2', parId: 'g2', studentId: 'gs-0', type: 'tutrice', principal: false, statut: 'actif', debut: '2026-01-01', fin: null },
    ],
    payments: [],
  };
}

async function openApp(route) {
  const page = await newAppPage(session, { doc: seeded(), viewport: { width: 1400, height: 1000 } });
  await page.goto(BASE + '#/' + route);
  await loginAsAdmin(page);
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  return page;
}

const sheets = (page, kind) => page.locator(`.qv-pv-docs [data-doc="${kind}"]`);

/*
 * Presses the preview's print button and makes chromium's PDF of what is printed: its text, its
 * page count and a PNG per page (NAME-1.png …) to look at. Nothing of a printed page may stick
 * out of its A4 sheet.
 */
async function printPdf(page, name, { landscape = false } = {}) {
  const before = await page.evaluate(() => window.qvPrinted || 0);
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction((n) => (window.qvPrinted || 0) > n, before);
  await page.emulateMedia({ media: 'print' });
  const outside = await page.evaluate((wide) => {
    const mm = 96 / 25.4;
    const [w, h] = wide ? [297, 210] : [210, 297];
    const out = [];
    document.querySelectorAll('#printroot > [data-doc]').forEach((sheet, p) => {
      const box = sheet.getBoundingClientRect();
      if (box.width / mm > w + 0.5 || box.height / mm > h + 0.5) out.push(`page ${p + 1} is ${(box.width / mm).toFixed(1)} × ${(box.height / mm).toFixed(1)} mm`);
      for (const n of sheet.querySelectorAll('*')) {
        const r = n.getBoundingClientRect();
        if (!r.width || !r.height) continue;
        if (r.right > box.left + w * mm + 1 || r.bottom > box.top + h * mm + 1) out.push(`page ${p + 1}: ${n.className} "${n.textContent.slice(0, 30)}"`);
      }
    });
    return out;
  }, landscape);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const file = join(work, `${name}.pdf`);
  writeFileSync(file, pdf);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-png', '-r', '110', file, join(work, name)]);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const size = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m).slice(1).map(Number);
  assert.deepEqual(size.map(Math.round), landscape ? [842, 595] : [595, 842], `${name}: A4 ${landscape ? 'landscape' : 'portrait'}`);
  assert.deepEqual(outside, [], `${name}: nothing outside its sheet`);
  return { text, pages: pdfPageCount(pdf), file, pngs: readdirSync(work).filter((f) => f.startsWith(`${name}-`) && f.endsWith('.png')).map((f) => join(work, f)) };
}

const closeDialog = (page) => page.click('.qv-dlg-back button:text-is("Fermer")');

test('attestations: numbers taken at print only, per type, dots without numbering, 11,00 / 20', async () => {
  const page = await openApp('attestations_adm');
  await page.selectOption('.qv-class-picker select', 'p');
  await page.click('button:text-is("Aperçu avant impression")');
  await sheets(page, 'attadm').first().waitFor();
  assert.equal(await sheets(page, 'attadm').count(), 2);
  // A preview closed without printing takes no number.
  await closeDialog(page);
  await page.click('button:text-is("Aperçu avant impression")');
  await sheets(page, 'attadm').first().waitFor();
  const sco = await printPdf(page, 'attestation-scolarite');
  assert.equal(sco.pages, 2);
  assert.match(sco.text, /N° 0001 \/ ATS \/ 2026-2027[\s\S]*ATTESTATION DE SCOLARITÉ[\s\S]*N° 0002 \/ ATS \/ 2026-2027/);
  assert.match(sco.text, /Groupe scolaire « Les Baobabs de Ségou »/);
  await waitForStored(page, (d) => d.attNum?.['sco|2026-2027'] === 2, 'two schooling numbers');
  // Printing the same preview again issues nothing more.
  await printPdf(page, 'attestation-scolarite-again');
  await closeDialog(page);

  await page.click('button:text-is("Paiement")');
  await page.selectOption('.att-student', 'p-0');
  await page.click('button:text-is("Aperçu avant impression")');
  await sheets(page, 'attadm').first().waitFor();
  const pay = await printPdf(page, 'attestation-paiement');
  assert.match(pay.text, /N° 0001 \/ ATP \/ 2026-2027/);
  assert.match(pay.text, /est à jour du paiement/);
  await closeDialog(page);
  const stored = await waitForStored(page, (d) => d.attNum?.['pay|2026-2027'] === 1, 'one payment number');
  assert.equal(stored.attNum['sco|2026-2027'], 2);
  assert.equal(stored.journal.filter((e) => e.a === 'Attestation délivrée').length, 3);

  await page.click('button:text-is("Réussite")');
  await page.selectOption('.att-student', '');
  await page.uncheck('.att-numbered');
  await page.click('button:text-is("Aperçu avant impression")');
  await sheets(page, 'attadm').first().waitFor();
  assert.equal(await sheets(page, 'attadm').count(), 1, 'only the admitted student');
  await page.waitForSelector(".qv-note:has-text(\"1 élève(s) non admis\")");
  const reu = await printPdf(page, 'attestation-reussite');
  assert.match(reu.text, /N° ……… \/ ATR \/ 2026-2027/);
  assert.match(reu.text, /moyenne annuelle de 11,00 \/ 20/);
  await closeDialog(page);

  await page.click('button:text-is("Honneur")');
  await page.check('.att-numbered');
  await page.selectOption('.att-student', 'p-0');
  await page.click('button:text-is("Aperçu avant impression")');
  await sheets(page, 'atthon').first().waitFor();
  const hon = await printPdf(page, 'attestation-honneur', { landscape: true });
  assert.match(hon.text, /\(N° 0001 \/ ATH \/ 2026-2027\)/);
  assert.match(hon.text, /1er trimestre : moyenne 11,00 \/ 20, rang 1er \/ 2/);
  await closeDialog(page);
  const last = await waitForStored(page, (d) => d.attNum?.['hon|2026-2027'] === 1, 'one honour number');
  assert.equal(last.attNum['reu|2026-2027'], undefined, 'numbering off moves no counter');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('honour certificates for the first N of a class', async () => {
  const page = await openApp('attestation');
  await page.selectOption('.qv-class-picker select', 'p');
  await page.selectOption('.atc-model', 'merite');
  await page.fill('.atc-n', '2');
  await page.click('button:text-is("Afficher / imprimer")');
  await sheets(page, 'attestation').first().waitFor();
  const pdf = await printPdf(page, 'certificat-merite', { landscape: true });
  assert.equal(pdf.pages, 2);
  assert.match(pdf.text, /CERTIFICAT DE MÉRITE[\s\S]*Prénom 0 NOM00[\s\S]*pour son travail et son mérite/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Printed elements of a card that reach outside it, in the print container.
const cardOverflows = (page) => page.evaluate(() => {
  const out = [];
  for (const card of document.querySelectorAll('#printroot .idc-card')) {
    const box = card.getBoundingClientRect();
    for (const n of card.querySelectorAll('*')) {
      if (n.closest('.logo, .cachet') || !n.textContent.trim()) continue;
      // A box that hides part of its text has cut a value short.
      if (getComputedStyle(n).overflow === 'hidden' && n.scrollHeight > n.clientHeight + 2) out.push(`${card.className}: "${n.textContent.slice(0, 30)}" cut`);
      if (n.children.length) continue;
      const r = n.getBoundingClientRect();
      if (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1) {
        const mm = (v) => ((v - box.top) * 25.4 / 96).toFixed(1);
        out.push(`${card.className}: "${n.textContent.slice(0, 30)}" ${mm(r.top)}–${mm(r.bottom)} mm of ${mm(box.bottom)}`);
      }
    }
  }
  return out;
});

test('identity cards in every model: 10 / 10 / 3 sheets, 9 / 9 / 5 upright, a long name kept inside its card', async () => {
  const page = await openApp('cartes');
  await page.selectOption('.qv-class-picker select', 'gs');
  const count = await page.locator('.idc-model option').count();
  assert.equal(count, 13);
  for (let model = 0; model < count; model += 1) {
    await page.selectOption('.idc-model', String(model));
    await page.waitForFunction((m) => document.querySelector('.idc-model')?.value === String(m), model);
    await page.click('button:text-is("Afficher / imprimer")');
    await sheets(page, 'carte').first().waitFor();
    const perSheet = await sheets(page, 'carte').evaluateAll((all) => all.map((s) => s.querySelectorAll('.idc-card').length));
    assert.deepEqual(perSheet, model === 8 ? [9, 9, 5] : [10, 10, 3], `model ${model + 1}`);
    if (model === 0) {
      // Position mode acts on each card: a logo dragged on one card is stored for every card.
      await page.click('button:text-is("↔ Position du logo / cachet")');
      assert.equal(await page.locator('.qv-pv-docs .idc-card.edit').count(), 23);
      const card = page.locator('.qv-pv-docs .idc-card').first();
      const scale = (await card.boundingBox()).width / 85.6;
      const logo = await card.locator('.logo').boundingBox();
      await page.mouse.move(logo.x + 3, logo.y + 3);
      await page.mouse.down();
      await page.mouse.move(logo.x + 3 - 20 * scale, logo.y + 3 + 5 * scale, { steps: 6 });
      await page.mouse.up();
      const placed = (await waitForStored(page, (d) => d.pos?.carte?.logo, 'the dragged card logo')).pos.carte.logo;
      assert.ok(Math.abs(placed.x - 23) <= 0.3 && Math.abs(placed.y - 7) <= 0.3, `logo at ${placed.x}, ${placed.y}`);
      assert.equal(await page.locator('.qv-pv-docs .idc-card').nth(22).locator('.logo').evaluate((n) => parseFloat(n.style.left)), placed.x, 'the last card follows');
      await page.click('button:text-is("✔ Terminer la position")');
    }
    const pdf = await printPdf(page, `cartes-modele-${model + 1}`);
    assert.equal(pdf.pages, 3);
    // The card-by-card check runs on the print container, which the print has just emptied: print again without ending.
    await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
    await page.waitForFunction(() => document.querySelectorAll('#printroot .idc-card').length === 23);
    assert.deepEqual(await cardOverflows(page), [], `model ${model + 1}`);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    assert.match(pdf.text, /Le Directeur/);
    await closeDialog(page);
  }
  const stored = await waitForStored(page, (d) => d.school.cardStyle === 12, 'the last model chosen');
  assert.equal(stored.school.cardStyle, 12);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('pickup badges: blue "GRANDE SECTION", the parent listed once, every QR code read back', async () => {
  const page = await openApp('cartes');
  await page.selectOption('.qv-class-picker select', 'gs');
  await page.click('button:text-is("Badge de récupération")');
  await sheets(page, 'liste').first().waitFor();
  assert.deepEqual(await sheets(page, 'liste').evaluateAll((all) => all.map((s) => s.querySelectorAll('.bdg').length)), [8, 8, 7]);
  const first = page.locator('.qv-pv-docs .bdg').first();
  assert.equal(await first.locator('.bdg-head').evaluate((n) => getComputedStyle(n).backgroundColor), 'rgb(25, 113, 194)');
  assert.equal(await first.locator('.bdg-section').textContent(), 'GRANDE SECTION');
  assert.deepEqual(await first.locator('.bdg-person').allTextContents(),
    ['• Moussa Diarra (Parent / tuteur) — 76 00 00 00', '• Aminata TOURÉ (Tutrice) — 70 22 22 22']);
  const pdf = await printPdf(page, 'badges');
  assert.equal(pdf.pages, 3);
  const read = [];
  for (const png of pdf.pngs.sort()) {
    const big = png.replace(/\.png$/, '-300');
    execFileSync('pdftoppm', ['-png', '-r', '300', '-singlefile', '-f', png.match(/-(\d+)\.png$/)[1], '-l', png.match(/-(\d+)\.png$/)[1], pdf.file, big]);
    const out = execFileSync('zbarimg', ['-q', '--raw', `${big}.png`], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    read.push(...out.split('\n').filter(Boolean));
  }
  const expected = seeded().students.filter((s) => s.classId === 'gs').map((s) => `ZAMBRELO-BADGE|${s.mat || s.id}|2026 - 2027`);
  assert.deepEqual(read.sort(), expected.sort());
  assert.ok(read.includes('ZAMBRELO-BADGE|gs-1|2026 - 2027'), 'the id without a matricule');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Row height (mm) and type size (pt) of the table rows of the printed pages.
const rowShapes = (page) => page.evaluate(() => [...document.querySelectorAll('#printroot tbody tr')].map((tr) => [
  Math.round((tr.getBoundingClientRect().height * 25.4 / 96) * 10) / 10, parseFloat(getComputedStyle(tr.querySelector('td')).fontSize) * 0.75]));

async function printedWhile(page, check) {
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction(() => document.querySelectorAll('#printroot [data-doc]').length > 0);
  await page.emulateMedia({ media: 'print' });
  const out = await check();
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  return out;
}

test('class list of 12 at 7.5 mm and 10.5 pt, counts of its own class, roll call of 41 on 20 / 20 / 1', async () => {
  const page = await openApp('listes');
  await page.selectOption('.qv-class-picker select', 'c12');
  await page.click('.ol-list-print');
  await sheets(page, 'liste').first().waitFor();
  const shapes = await printedWhile(page, () => rowShapes(page));
  assert.equal(shapes.length, 12);
  for (const [h, pt] of shapes) assert.ok(Math.abs(h - 7.5) <= 0.15 && pt === 10.5, `${h} mm at ${pt} pt`);
  const list = await printPdf(page, 'liste-classe');
  assert.equal(list.pages, 1);
  assert.match(list.text, /LISTE DES ÉLÈVES — 6e A/);
  // The counts are those of "6e A", found by its id, not of class "A" whose label the title holds.
  assert.match(list.text, /Effectif : 12 +• +Garçons : 4 +• +Filles : 4 +• +Sexe non renseigné : 4 +• +Nouveaux : 3 +• +Anciens : 9/);
  await closeDialog(page);

  await page.selectOption('.qv-class-picker select', 'A');
  await page.click('.ol-list-print');
  await sheets(page, 'liste').first().waitFor();
  assert.match(await sheets(page, 'liste').first().locator('.ol-counts').textContent(), /^Effectif : 3 /);
  await closeDialog(page);

  await page.selectOption('.qv-class-picker select', 'c41');
  await page.click('.ol-roll-print');
  await sheets(page, 'appel').first().waitFor();
  assert.deepEqual(await sheets(page, 'appel').evaluateAll((all) => all.map((s) => s.querySelectorAll('tbody tr').length)), [20, 20, 1]);
  // A long name goes onto two smaller lines: every row keeps its 7.4 mm and nothing is cut.
  const roll = await printedWhile(page, () => page.evaluate(() => [...document.querySelectorAll('#printroot td.ol-name')]
    .map((td) => [Math.round(td.getBoundingClientRect().height * 25.4 / 96 * 10) / 10, td.scrollWidth <= td.clientWidth && td.scrollHeight <= td.clientHeight + 1])));
  assert.equal(roll.length, 41);
  for (const [h, whole] of roll) assert.ok(Math.abs(h - 7.4) <= 0.15 && whole, `${h} mm, whole: ${whole}`);
  const rollPdf = await printPdf(page, 'fiche-appel', { landscape: true });
  assert.equal(rollPdf.pages, 3);
  assert.match(rollPdf.text, /FICHE D'APPEL — 7e B/);
  assert.match(rollPdf.text, /Page 3\/3/);
  assert.match(rollPdf.text, /Légende : A = absent/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a signature sheet of 45 is paged with its stamp on the last page; blank mark sheets; composition sheets', async () => {
  const page = await openApp('listes');
  await page.selectOption('.qv-class-picker select', 'c45');
  await page.click('.ol-sign-print');
  await sheets(page, 'emarg').first().waitFor();
  const count = await sheets(page, 'emarg').count();
  assert.ok(count >= 2, `${count} pages`);
  assert.equal(await sheets(page, 'emarg').nth(1).locator('.ol-suite').textContent(), `ÉMARGEMENT — 9e C — suite (page 2/${count})`);
  const stamps = await sheets(page, 'emarg').evaluateAll((all) => all.map((s) => [s.querySelectorAll('.logo').length, s.querySelectorAll('.cachet').length]));
  assert.deepEqual(stamps, Array.from({ length: count }, (_, i) => [i === 0 ? 1 : 0, i === count - 1 ? 1 : 0]));
  const rows = await sheets(page, 'emarg').evaluateAll((all) => all.reduce((n, s) => n + s.querySelectorAll('tbody tr').length, 0));
  assert.equal(rows, 45);
  const sign = await printPdf(page, 'emargement');
  assert.equal(sign.pages, count, 'one sheet per measured page');
  assert.match(sign.text, /Le Directeur/);
  await closeDialog(page);

  await page.click('.ol-card button:text-is("Tout décocher")');
  await page.click('.ol-marks-print');
  await page.waitForSelector('.qv-note:has-text("Cochez au moins une matière")');
  await page.check('.ol-subject input[data-label="Français"]');
  assert.equal(await page.locator('.ol-count').textContent(), '1 matière(s) cochée(s) — 1 classe(s)');
  await page.click('.ol-marks-print');
  await sheets(page, 'fnotes').first().waitFor();
  const marks = await printPdf(page, 'fiches-notes');
  assert.match(marks.text, /FICHE DE NOTES — FRANÇAIS — 9e C/);
  assert.match(marks.text, /Coef 3 — Professeur : +— Composition sur 20|Coef 3 — Professeur :  — Composition sur 20/);
  assert.doesNotMatch(marks.text, /MATHÉMATIQUES/);
  await closeDialog(page);

  // The composition sheets live on the exam space's own tab.
  await page.goto(BASE + '#/listes_examen');
  await page.fill('.ol-exam-count', '3');
  await page.fill('.ol-exam-matiere', 'Mathématiques');
  await page.click('[data-exam-sheet] button:text-is("Afficher / imprimer")');
  await sheets(page, 'examdef').first().waitFor();
  const exam = await printPdf(page, 'feuilles-examen');
  assert.equal(exam.pages, 3);
  assert.match(exam.text, /FEUILLE DE COMPOSITION[\s\S]*Matière : Mathématiques/);
  await closeDialog(page);
  // The fields are kept in the settings and come back after a reload.
  await waitForStored(page, (d) => d.school.examSheet?.matiere === 'Mathématiques' && d.school.examSheet.count === 3, 'the composition sheet settings');
  await page.reload();
  await loginAsAdmin(page);
  assert.equal(await page.locator('.ol-exam-matiere').inputValue(), 'Mathématiques');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the student file leads to the student's attestation and card", async () => {
  const page = await openApp('eleves');
  await page.waitForSelector('.qv-search');
  await page.fill('.qv-search', 'Nom05');
  await page.click('.qv-table tbody tr:has-text("7e B") button:has-text("Dossier")');
  const file = page.locator('.qv-dlg', { hasText: 'Dossier de l\'élève' });
  await file.locator('.qv-stu-tab:has-text("Documents")').click();
  await file.locator('button:text-is("🎓 Attestation de scolarité")').click();
  await page.waitForSelector('.att-student');
  assert.equal(await page.locator('.qv-class-picker select').inputValue(), 'c41');
  assert.equal(await page.locator('.att-student').inputValue(), 'c41-5');
  await page.click('button:text-is("Aperçu avant impression")');
  assert.equal(await sheets(page, 'attadm').count(), 1);
  assert.match(await sheets(page, 'attadm').textContent(), /Prénom 5 NOM05/);
  await closeDialog(page);
  await page.goto(BASE + '#/eleves');
  await page.fill('.qv-search', 'Nom05');
  await page.click('.qv-table tbody tr:has-text("7e B") button:has-text("Dossier")');
  await file.locator('.qv-stu-tab:has-text("Documents")').click();
  await file.locator('button:text-is("🪪 Carte scolaire")').click();
  await page.waitForSelector('.idc-student');
  assert.equal(await page.locator('.idc-student').inputValue(), 'c41-5');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
