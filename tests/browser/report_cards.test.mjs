// Report cards in a real browser against the real host: a class of 16 subjects with long names
// whose cards fit their A5 box and print on A4 through chromium's PDF, four cards per sheet, the
// Word export opened by LibreOffice, a typed observation kept as text, and the first-cycle rule.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';
import { sofficeConvert, HAS_SOFFICE, pngDataUrl } from '../../app/core/formats/office_check.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const LONG = ['Communication écrite et expression française', 'Mathématiques et raisonnement logique',
  'Anglais langue vivante étrangère', 'Histoire, géographie et éducation civique', 'Physique-chimie expérimentale',
  'Sciences de la vie et de la Terre', 'Éducation physique et sportive', 'Arts plastiques et dessin technique',
  'Économie familiale et sociale', 'Informatique et technologies de l\'information', 'Langue nationale bambara',
  'Arabe langue vivante', 'Philosophie morale', 'Musique et chant choral', 'Travaux manuels et productique', 'Conduite'];

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-cards-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function seeded() {
  const subjects = LONG.map((lib, i) => ({ id: `s${i}`, classId: 'c9', lib, coef: 1 + (i % 4), mode: 'Comptée', ordre: i }));
  const students = ['Awa', 'Bakary', 'Chaka', 'Djénéba', 'Fatoumata'].map((prenoms, i) => ({
    id: `e${i}`, classId: 'c9', nom: ['Diarra', 'Koné', 'Traoré', 'Coulibaly', 'Keïta-Sissoko'][i], prenoms, sexe: i % 2 ? 'M' : 'F',
  }));
  const grades = {};
  students.forEach((s, k) => subjects.forEach((sub, j) => {
    if (k < 4) grades[`1|${s.id}|${sub.id}`] = { cl: 8 + ((k * 3 + j) % 11), co: 14 + ((k * 7 + j * 3) % 25) };
  }));
  return {
    v: 1, dbv: 92,
    school: {
      nom: 'Groupe scolaire « Les Baobabs de Ségou »', annee: '2026 - 2027', ministere: "MINISTÈRE DE L'ÉDUCATION NATIONALE",
      cap: 'Académie de Ségou — CAP de Ségou', adresse: 'Quartier Médine, rue 12', tel: '76 00 00 00', ville: 'Ségou',
      directeur: 'M. Sangaré Oumar', formule: 'v55', seuilAdmis: 10, trimestres: 3, logo: pngDataUrl(40, 40),
      cachet: pngDataUrl(60, 40), wm: { mode: 'diag', lvl: 2 }, famPortail: { url: 'https://parents.baobabs.ml' },
      opt: { obs: 1, classeMoy: 1 },
    },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9, titulaire: '', titulaireNom: 'Mme Keïta Awa' },
      { id: 'cp', lib: 'CP A', niveau: 2, titulaire: '', titulaireNom: '' }],
    subjects, students, grades, staff: [],
    obsMan: { '1|e0': '<img src=x onerror="window.hacked=1">Élève sérieuse' },
  };
}

async function openBulletins(doc) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 1000 } });
  // The backup reminder of a school never backed up would open over the viewer at any moment.
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/bulletins');
  await loginAsAdmin(page);
  await page.waitForSelector('.rc-student');
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  return page;
}

async function openViewer(page) {
  await page.click('button:text-is("Afficher / imprimer")');
  await page.waitForSelector('.qv-pv-docs .rc-card');
}

// Words of the cards' cells that the layout cut across two lines or that spill out of their cell,
// measured on the laid-out text: each word's boxes must sit on one line, inside the cell.
const cutWords = (page) => page.evaluate(() => {
  const out = [];
  for (const cell of document.querySelectorAll('.qv-pv-docs .rc-card td, .qv-pv-docs .rc-card th')) {
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    const box = cell.getBoundingClientRect();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const m of node.data.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        const at = range.getBoundingClientRect();
        if (lines.size > 1 || at.right > box.right + 0.5 || at.left < box.left - 0.5) {
          out.push(`${m[0]} (${cell.closest('.rc-card').dataset.student})`);
        }
      }
    }
  }
  return out;
});

// Cards whose content is taller than their box (a card is shrunk, never cut).
const overflowing = (page) => page.$$eval('.rc-card', (cards) => cards
  .filter((c) => c.querySelector('.rc-inner').scrollHeight > c.clientHeight + 0.5).length);

async function printPdf(page, name, choice) {
  const before = await page.evaluate(() => window.qvPrinted || 0);
  await page.click('.qv-pv-bar button:text-is("🖨 Imprimer / PDF")');
  await page.click(`.rc-format label:has-text("${choice}") input`);
  await page.click('.qv-dlg-btns button:text-is("Imprimer")');
  await page.waitForFunction((n) => window.qvPrinted === n + 1, before);
  const pdf = join(work, `${name}.pdf`);
  writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
  const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }));
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  return { pdf, pages, width: Number(size[1]), height: Number(size[2]) };
}

test('16 long subjects fit the card; two per landscape A4, four per portrait sheet', async () => {
  const page = await openBulletins(seeded());
  await openViewer(page);
  assert.equal(await page.locator('.qv-pv-docs .rc-card').count(), 5);
  assert.equal(await overflowing(page), 0);
  const first = page.locator('.qv-pv-docs .rc-card[data-student="e0"]');
  for (const lib of LONG.slice(0, 15)) assert.equal(await first.locator('.rc-marks td.rc-lib', { hasText: lib }).count(), 1, lib);
  // The masked-free conduct row is there too, and the groups leave two spacer rows.
  assert.equal(await first.locator('.rc-marks tr.rc-gap').count(), 2);
  assert.equal(await first.locator('.rc-qr img').count(), 1);
  // The typed observation is text: its markup is shown, never run.
  assert.equal(await first.locator('.rc-obstext').textContent(), '<img src=x onerror="window.hacked=1">Élève sérieuse');
  assert.equal(await first.locator('.rc-obstext img').count(), 0);
  // A student without marks: dashes, and no box ticked.
  const last = page.locator('.qv-pv-docs .rc-card[data-student="e4"]');
  assert.match(await last.locator('.rc-summary').textContent(), /Moyenne : —.*Rang : —.*Mention : —/);
  assert.equal(await last.locator('.rc-check', { hasText: '☑' }).count(), 0);

  const two = await printPdf(page, 'two', 'Paysage — 2 bulletins par page A4');
  assert.equal(two.pages, 3);
  assert.ok(Math.abs(two.width - 841.89) < 2 && Math.abs(two.height - 595.28) < 2, `${two.width} × ${two.height}`);
  execFileSync('pdftoppm', ['-r', '110', '-f', '1', '-l', '1', '-png', '-singlefile', two.pdf, join(work, 'two')]);
  if (process.env.QV_KEEP_PNG) writeFileSync(process.env.QV_KEEP_PNG, readFileSync(join(work, 'two.png')));

  const four = await printPdf(page, 'four', 'Portrait — 4 bulletins par page A4');
  assert.equal(four.pages, 2);
  if (process.env.QV_KEEP_PNG) writeFileSync(process.env.QV_KEEP_PNG.replace('.png', '_four.pdf'), readFileSync(four.pdf));
  assert.ok(Math.abs(four.width - 595.28) < 2 && Math.abs(four.height - 841.89) < 2);
  const one = await printPdf(page, 'one', 'Portrait — 1 bulletin par page A4');
  assert.equal(one.pages, 5);
  assert.deepEqual(page.errors, []);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
});

test('no word is cut inside a cell, whatever the period; titles keep the ordinal as written', async () => {
  const doc = seeded();
  doc.school.bul1er = true;
  doc.subjects.push(...['Lecture', 'Mathématiques', 'Écriture', 'Conduite'].map((lib, i) => ({
    id: `f${i}`, classId: 'cp', lib, coef: 2, mode: 'Comptée', ordre: i })));
  doc.students.push({ id: 'p0', classId: 'cp', nom: 'Koné', prenoms: 'Oumou', sexe: 'F' },
    { id: 'p1', classId: 'cp', nom: 'Sow', prenoms: 'Sidi', sexe: 'M' });
  for (const p of [1, 2, 3]) {
    for (let j = 0; j < 4; j += 1) doc.grades[`${p}|p0|f${j}`] = { co: 13 };
    for (const [key, entry] of Object.entries(doc.grades)) if (key.startsWith('1|e')) doc.grades[key.replace(/^1/, String(p))] = entry;
  }
  const page = await openBulletins(doc);
  for (const [cls, period, title] of [['c9', '1', 'BULLETIN DE NOTES DU 1er TRIMESTRE'], ['c9', '3', 'BULLETIN DE NOTES DU 3e TRIMESTRE'],
    ['c9', 'A', 'BULLETIN DE NOTES DE L\'ANNÉE SCOLAIRE'], ['cp', 'A', 'RÉCAPITULATIF DE L\'ANNÉE SCOLAIRE'],
    ['cp', '2', 'COMPOSITION DU 2e TRIMESTRE']]) {
    await page.selectOption('.qv-class-picker select', cls);
    await page.selectOption('.rc-period', period);
    await openViewer(page);
    assert.deepEqual(await cutWords(page), [], `${cls} ${period}`);
    assert.equal(await overflowing(page), 0, `${cls} ${period}`);
    assert.equal(await page.locator('.qv-pv-docs .rc-card .rc-title').first().textContent(), title);
    if (cls === 'cp') {
      // A first-cycle student without an average: the dash alone.
      const blank = page.locator('.qv-pv-docs .rc-card[data-student="p1"] .rc-fclines');
      assert.match(await blank.textContent(), /Moyenne obtenue : —Rang : —Moyenne du plus fort/);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('.qv-pv-docs', { state: 'detached' });
  }
  assert.deepEqual(page.errors, []);
});

test('an observation typed on a card is stored for its period and student', async () => {
  const page = await openBulletins(seeded());
  await openViewer(page);
  const obs = page.locator('.qv-pv-docs .rc-card[data-student="e1"] .rc-obstext');
  await obs.click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('Doit <b>travailler</b> davantage');
  await page.locator('.qv-pv-bar .rc-theme').focus();
  const doc = await waitForStored(page, (d) => d.obsMan?.['1|e1'], 'the typed observation');
  assert.equal(doc.obsMan['1|e1'], 'Doit <b>travailler</b> davantage');
  assert.equal(doc.obsMan['2|e1'], undefined);
});

test('the Word export opens in LibreOffice with every subject', { skip: !HAS_SOFFICE && 'LibreOffice absent' }, async () => {
  const page = await openBulletins(seeded());
  await openViewer(page);
  const [download] = await Promise.all([page.waitForEvent('download'),
    page.click('.qv-pv-bar button:text-is("📝 Exporter en Word (.docx)")')]);
  assert.equal(download.suggestedFilename(), 'Bulletin_Trimestriel_9e-A_T1.docx');
  const bytes = new Uint8Array(readFileSync(await download.path()));
  const text = Buffer.from(sofficeConvert(bytes, 'bulletin.docx', 'txt:Text (encoded):UTF8')).toString('utf8');
  for (const lib of LONG) assert.ok(text.includes(lib), lib);
  assert.ok(text.includes('OBSERVATION ET DÉCISION DU CONSEIL DES PROFESSEURS'));
  assert.ok(text.includes('Fatoumata KEÏTA-SISSOKO'));
  const pdf = sofficeConvert(bytes, 'bulletin.docx', 'pdf');
  writeFileSync(join(work, 'word.pdf'), pdf);
  if (process.env.QV_KEEP_PNG) writeFileSync(process.env.QV_KEEP_PNG.replace('.png', '_word.pdf'), pdf);
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [join(work, 'word.pdf')], { encoding: 'utf8' }))[1]);
  assert.equal(pages, 3);
  // A ticked box is drawn from a text font, never an emoji one that prints it blank.
  assert.ok(text.includes('☒ '), 'a ticked box');
  assert.equal(text.includes('☑'), false);
  assert.doesNotMatch(execFileSync('pdffonts', [join(work, 'word.pdf')], { encoding: 'utf8' }), /emoji/i);

  // One to a page: the card fills the portrait page as the printed card does, each on its own page.
  await page.selectOption('.rc-arrangement', 'one');
  await page.waitForSelector('.qv-pv-docs .rc-sheet-one');
  const [single] = await Promise.all([page.waitForEvent('download'),
    page.click('.qv-pv-bar button:text-is("📝 Exporter en Word (.docx)")')]);
  const onePdf = join(work, 'word_one.pdf');
  writeFileSync(onePdf, sofficeConvert(new Uint8Array(readFileSync(await single.path())), 'bulletin.docx', 'pdf'));
  if (process.env.QV_KEEP_PNG) writeFileSync(process.env.QV_KEEP_PNG.replace('.png', '_word_one.pdf'), readFileSync(onePdf));
  const boxes = execFileSync('pdftotext', ['-bbox', onePdf, '-'], { encoding: 'utf8' });
  const heights = [...boxes.matchAll(/<page width="[\d.]+" height="([\d.]+)"/g)].map((m) => Number(m[1]));
  assert.equal(heights.length, 5);
  const lastLines = [...boxes.matchAll(/yMax="([\d.]+)">NB<\/word>/g)].map((m) => Number(m[1]) / heights[0]);
  assert.equal(lastLines.length, 5);
  for (const at of lastLines) assert.ok(at > 0.75 && at < 0.97, `the card ends at ${Math.round(at * 100)} % of the page`);
});

test('a first-cycle class has no cards until they are allowed', async () => {
  const page = await openBulletins(seeded());
  await page.selectOption('.qv-class-picker select', 'cp');
  await page.waitForSelector('text=Pas de bulletin au 1er cycle');
  await page.click('button:text-is("Autoriser quand même les bulletins du 1er cycle")');
  await page.click('.qv-dlg-btns button:text-is("Autoriser")');
  await page.waitForSelector('.rc-student');
  const doc = await waitForStored(page, (d) => d.school.bul1er === true, 'bul1er');
  assert.ok(doc.journal.some((e) => e.a === 'Bulletins 1er cycle' && e.d === 'autorisés'));
});

test('the whole school opens every student with an average; an option unticked is stored', async () => {
  const page = await openBulletins(seeded());
  await page.click('button:text-is("📚 Tous les bulletins de l\'école (2 par page)")');
  await page.waitForSelector('.qv-pv-docs .rc-card');
  // Four students of 9e A have marks; the fifth and the first-cycle class have none.
  assert.deepEqual(await page.$$eval('.qv-pv-docs .rc-card', (cards) => cards.map((c) => c.dataset.student).sort()),
    ['e0', 'e1', 'e2', 'e3']);
  assert.equal(await page.locator('.qv-pv-docs .rc-sheet-two').count(), 2);
  await page.keyboard.press('Escape');
  await page.evaluate(() => { location.hash = '#/optbul'; });
  await page.click('input[data-opt="rang"]');
  const doc = await waitForStored(page, (d) => d.school.opt?.rang === 0, 'the rank option');
  assert.equal(doc.school.opt.obs, 1);
  await page.evaluate(() => { location.hash = '#/bulletins'; });
  await openViewer(page);
  assert.doesNotMatch(await page.locator('.qv-pv-docs .rc-card[data-student="e0"] .rc-summary').textContent(), /Rang/);
});
