// Proclamations in a real browser against the real host: the proclamation of a class of 140
// prints on A4 pages through chromium's PDF with every row whole and every student once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser } from './harness.mjs';
import { pdfPageCount, pngDataUrl } from '../../app/core/formats/office_check.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const SIZE = 140;

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-proclamations-'));
});
after(async () => { await session?.close(); });

function seeded() {
  const subjects = ['Français', 'Mathématiques', 'Anglais', 'Histoire-géographie'].map((lib, i) => ({
    id: `s${i}`, classId: 'c8', lib, coef: 1 + (i % 3), mode: 'Comptée', ordre: i,
  }));
  const students = [];
  const grades = {};
  for (let i = 0; i < SIZE; i += 1) {
    const id = `e${i}`;
    students.push({ id, classId: 'c8', nom: `Traoré-Coulibaly${i}`, prenoms: `Fatoumata Aminata ${i}`, sexe: i % 2 ? 'M' : 'F', statut: i % 4 ? 'Ancien' : 'Nouveau' });
    // Every fifth student is absent; the others get marks with ties.
    if (i % 5 === 4) continue;
    subjects.forEach((s, j) => { grades[`1|${id}|${s.id}`] = { cl: 6 + ((i + j) % 13), co: 5 + ((i * 7 + j) % 15) }; });
  }
  return {
    v: 1, dbv: 92,
    school: {
      nom: 'Groupe scolaire « Les Baobabs de Ségou »', annee: '2026 - 2027', ministere: "MINISTÈRE DE L'ÉDUCATION NATIONALE",
      inspection: 'CAP de Ségou', adresse: 'Quartier Médine, rue 12', tel: '76 00 00 00', ville: 'Ségou', devise: 'Travail - Réussite',
      directeur: 'M. Sangaré Oumar', formule: 'moy2', seuilAdmis: 10, trimestres: 3, logo: pngDataUrl(40, 40), cachet: pngDataUrl(60, 40),
    },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c8', lib: '8e A', niveau: 8, titulaire: '', titulaireNom: '' }],
    subjects, students, grades, staff: [],
  };
}

// Rows of the printed pages that reach below the 11 mm bottom margin of their page, in mm.
const cutRows = (page) => page.evaluate(() => {
  const mm = 96 / 25.4;
  const out = [];
  document.querySelectorAll('#printroot [data-doc]').forEach((sheet, p) => {
    const top = sheet.getBoundingClientRect().top;
    for (const tr of sheet.querySelectorAll('tr')) {
      const bottom = (tr.getBoundingClientRect().bottom - top) / mm;
      if (bottom > 297 - 11 + 0.5) out.push(`page ${p + 1}: ${tr.textContent.slice(0, 40)} at ${bottom.toFixed(1)} mm`);
    }
    const foot = sheet.querySelector('.pr-foot');
    if (foot && (foot.getBoundingClientRect().bottom - top) / mm > 297 - 11 + 0.5) out.push(`page ${p + 1}: signature`);
  });
  return out;
});

test('the proclamation of a class of 140 prints on A4 without a cut row', async () => {
  const page = await newAppPage(session, { doc: seeded(), viewport: { width: 1400, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/proclamations');
  await loginAsAdmin(page);
  await page.waitForSelector('button:text-is("Afficher / imprimer")');
  // Ties: equal averages share their rank and the next rank skips.
  const ranks = await page.locator('.qv-table tbody tr td:first-child').allTextContents();
  assert.ok(ranks.some((r) => / ex$/.test(r)), 'some ties');
  await page.click('button:text-is("Afficher / imprimer")');
  const sheets = page.locator('.qv-pv-docs [data-doc="liste"]');
  await sheets.first().waitFor();
  const count = await sheets.count();
  assert.ok(count >= 3, `${count} pages for 112 ranked rows`);
  assert.match(await sheets.nth(1).locator('.pr-suite').textContent(), new RegExp(`^PROCLAMATION DES RÉSULTATS — 8e A — suite \\(page 2/${count}\\)$`));
  const band = await sheets.first().locator('.pr-band td').allTextContents();
  assert.deepEqual(band.slice(0, 3), ['140', '112', '28']);
  assert.equal(await sheets.first().locator('.logo').count(), 1);
  assert.equal(await sheets.nth(count - 1).locator('.cachet').count(), 1);
  assert.equal(await sheets.first().locator('.cachet').count(), 0);

  await page.evaluate(() => { window.print = () => {}; });
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction((n) => document.body.classList.contains('printing') && document.querySelectorAll('#printroot [data-doc]').length === n, count);
  await page.emulateMedia({ media: 'print' });
  assert.deepEqual(await cutRows(page), []);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), count, 'one PDF page per measured page');
  const file = join(work, 'proclamation.pdf');
  writeFileSync(file, pdf);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  for (let i = 0; i < SIZE; i += 1) if (i % 5 !== 4) assert.match(text, new RegExp(`Aminata ${i} TRAORÉ-COULIBALY${i}\\b`), `student ${i}`);
  execFileSync('pdftoppm', ['-png', '-r', '60', file, join(work, 'proclamation')]);
  console.log(`# pages rendered in ${work}`);
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.close();
});

// Marks of the three trimesters for the first 30 students, with a long subject name.
function yearSeeded() {
  const doc = seeded();
  doc.subjects.push({ id: 's9', classId: 'c8', lib: 'Éducation physique et sportive et activités culturelles', coef: 1, mode: 'Comptée', ordre: 9 });
  doc.subjects.push({ id: 'sm', classId: 'c8', lib: 'Musique', coef: 1, mode: 'Facultative', ordre: 10 });
  for (let i = 0; i < 30; i += 1) {
    for (const p of [1, 2, 3]) {
      doc.subjects.forEach((s, j) => { doc.grades[`${p}|e${i}|${s.id}`] = { cl: 6 + ((i + j + p) % 13) + 0.25, co: 5 + ((i * 7 + j * p) % 15) }; });
    }
  }
  doc.school.cap = 'Académie de Ségou — CAP de Ségou';
  return doc;
}

test('the annual statement prints one whole A4 landscape page per student', async () => {
  const page = await newAppPage(session, { doc: yearSeeded(), viewport: { width: 1400, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/releve');
  await loginAsAdmin(page);
  await page.waitForSelector('.st-student');
  await page.selectOption('.st-student', 'e3');
  await page.click('button:text-is("Afficher / imprimer")');
  const sheet = page.locator('.qv-pv-docs [data-doc="releve"]');
  await sheet.first().waitFor();
  assert.equal(await sheet.count(), 1);
  assert.match(await sheet.textContent(), /CAP de : Ségou/);
  assert.match(await sheet.textContent(), /Nom de l’élève : TRAORÉ-COULIBALY3/);
  assert.equal(await sheet.locator('.logo').count(), 0, 'the stamp only');
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelectorAll('#printroot [data-doc]').length === 1);
  await page.emulateMedia({ media: 'print' });
  // Every row and the signatures above the bottom of the landscape sheet, the table inside its width.
  const outside = await page.evaluate(() => {
    const mm = 96 / 25.4;
    const sheetBox = document.querySelector('#printroot [data-doc]').getBoundingClientRect();
    const out = [];
    for (const n of document.querySelectorAll('#printroot tr, #printroot .st-signs')) {
      const b = n.getBoundingClientRect();
      if ((b.bottom - sheetBox.top) / mm > 210 - 5 || b.right > sheetBox.right) out.push(n.textContent.slice(0, 30));
    }
    return out;
  });
  assert.deepEqual(outside, []);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), 1);
  const file = join(work, 'releve.pdf');
  writeFileSync(file, pdf);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  assert.match(text, /Moyenne Générale/);
  assert.match(text, /\d+,\d\d \/20/);
  execFileSync('pdftoppm', ['-png', '-r', '60', file, join(work, 'releve')]);
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.close();
});

test('the analysis and chart pages draw their SVG charts from the class results', async () => {
  const page = await newAppPage(session, { doc: yearSeeded(), viewport: { width: 1400, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/analyses');
  await loginAsAdmin(page);
  await page.waitForSelector('.an-chart svg');
  // Two charts over the periods and the histogram of the detailed analysis.
  assert.equal(await page.locator('.an-chart svg').count(), 3);
  const indicators = await page.locator('.an-table').first().locator('tbody tr').first().locator('td').allTextContents();
  assert.deepEqual(indicators, ['Effectif de la classe', '140', '140', '140', '140']);
  await page.screenshot({ path: join(work, 'analyses.png'), fullPage: true });
  await page.evaluate(() => { location.hash = '#/statistiques'; });
  await page.waitForSelector('.dg-card svg');
  assert.equal(await page.locator('.dg-section h3').count(), 4);
  // The first 30 students have marks in every trimester, six of them among those absent otherwise.
  assert.match(await page.locator('.dg-card', { hasText: 'Admis / non admis' }).textContent(), /Sans note : 22 \(16 %\)/);
  await page.screenshot({ path: join(work, 'statistiques.png'), fullPage: false });
  await page.close();
});
