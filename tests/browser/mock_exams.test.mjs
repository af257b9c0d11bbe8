// Mock exams, test report cards and the month's proclamation in a real browser against the real
// host: marks typed in the DEF blanc sheet, its cards, the cards of a month's validated tests, and
// the tab "Proclamation du mois" printed through the preview.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });

let session;
let work;
before(async () => {
  session = await openSession();
  work = process.env.QV_KEEP_DIR || mkdtempSync(join(tmpdir(), 'orvane-mock-'));
});
after(async () => { await session?.close(); });

function seeded() {
  const students = ['Awa', 'Bakary', 'Chaka', 'Djénéba'].map((prenoms, i) => ({ id: `e${i}`, classId: 'c9', nom: ['Diarra', 'Koné', 'Traoré', 'Keïta'][i], prenoms, sexe: i % 2 ? 'M' : 'F' }));
  const subjects = [['m', 'Mathématiques', 3], ['f', 'Français', 2]].map(([id, lib, coef], i) => ({ id, classId: 'c9', lib, coef, mode: 'Comptée', ordre: i }));
  const ev = (id, subjectId, date, max, coef) => ({ id, classId: 'c9', subjectId, type: 'DEV', no: 1, periode: 2, date, max, coef, valid: 'Validée', annee: '2026 - 2027' });
  return {
    v: 1, dbv: 92,
    school: { nom: 'Groupe scolaire Les Baobabs', annee: '2026 - 2027', ville: 'Ségou', directeur: 'M. Sangaré', formule: 'moy2', seuilAdmis: 10, trimestres: 3,
      opt: { conseil: 1 } },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9 }],
    subjects, students, staff: [],
    grades: { 'M1|e0|m': { cl: 15 }, 'M1|e1|m': { cl: 12 }, 'M1|e2|m': { cl: 15 }, 'M1|e0|f': { cl: 9 }, 'M1|e1|f': { cl: 12 }, 'M1|e2|f': { cl: 9 } },
    evals: [ev('t1', 'm', '2027-01-12', 20, 2), ev('t2', 'm', '2027-01-20', 10, 0), ev('t3', 'f', '2027-01-15', 20, 1)],
    evalNotes: { 't1|e0': 15, 't2|e0': 6, 't3|e0': 14, 't1|e1': 10, 't3|e1': 8 },
  };
}

// The preview's documents printed through chromium: the PDF, its text, and a PNG of the first page to look at.
async function printed(page, name) {
  await page.evaluate(() => { window.print = () => {}; });
  await page.locator('.qv-pv-bar button:has-text("Imprimer")').first().click();
  await page.waitForFunction(() => document.body.classList.contains('printing'));
  await page.emulateMedia({ media: 'print' });
  const file = join(work, `${name}.pdf`);
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', file, join(work, name)]);
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}

async function open(doc, route) {
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + route);
  await loginAsAdmin(page);
  return page;
}

test('the DEF blanc sheet: typed marks, a column taken out by its coefficient, refused marks, the cards', async () => {
  const page = await open(seeded(), '#/def');
  await page.waitForSelector('.df-grid');
  const row = (id) => page.locator(`.df-grid tr[data-student="${id}"]`);
  const type = async (id, col, value) => {
    const input = row(id).locator(`input.df-mark[data-col="${col}"]`);
    await input.fill(value);
    await input.press('Enter');
  };
  // Rédaction (3) and Mathématiques (3): 12 and 8 make 60 points over 6.
  await type('e0', 0, '12');
  // Enter moves down the column (rows in name order: Keïta follows Diarra).
  assert.equal(await page.evaluate(() => `${document.activeElement.closest('tr').dataset.student} ${document.activeElement.dataset.col}`), 'e3 0');
  await type('e0', 2, '8');
  await page.waitForFunction(() => document.querySelector('.df-grid tr[data-student="e0"] td[data-cell="2"]').textContent === '10,00');
  assert.deepEqual(await row('e0').locator('td.df-computed').allTextContents(), ['6', '60', '10,00', '1er', 'Admis(e)', '10']);
  await type('e1', 0, '25');
  await page.waitForSelector('text=Note invalide (0 à 20).');
  // Mathématiques out of the totals: its coefficient emptied.
  const coef = page.locator('.df-grid thead th').nth(3).locator('.df-coef');
  await coef.fill('');
  await coef.press('Tab');
  await page.waitForFunction(() => document.querySelector('.df-grid tr[data-student="e0"] td[data-cell="2"]').textContent === '12,00');
  assert.deepEqual(await row('e0').locator('td.df-computed').allTextContents(), ['3', '36', '12,00', '1er', 'Admis(e)', '10']);

  await page.click('button:text-is("Bulletins du DEF blanc")');
  const card = page.locator('.qv-pv-docs .df-card[data-student="e0"]');
  await card.waitFor();
  const text = await card.textContent();
  assert.match(text, /BULLETIN DU DEF BLANC/);
  assert.match(text, /Moyenne : 12,00/);
  assert.match(text, /Conseil : /);
  assert.doesNotMatch(await page.locator('.qv-pv-docs').textContent(), /NaN|undefined/);
  // A student without any mark: the card says so.
  assert.match(await page.locator('.qv-pv-docs .df-card[data-student="e3"]').textContent(), /Aucune note de DEF blanc pour cet élève\./);
  const pdfText = await printed(page, 'def_cards');
  assert.match(pdfText, /BULLETIN DU DEF BLANC/);
  assert.doesNotMatch(pdfText, /NaN|undefined/);
  await page.close();
});

test('test cards: the month of validated tests, 15/20 coef. 2 and 6/10 coef. 0 give 14', async () => {
  const page = await open(seeded(), '#/bulletins_eval');
  await page.waitForSelector('.tc-key');
  assert.equal(await page.locator('.tc-key option:checked').textContent(), 'Janvier 2027');
  assert.match(await page.locator('.qv-hint').last().textContent(), /3 évaluation\(s\) validée\(s\) · 2 élève\(s\) classé\(s\) sur 4/);
  await page.click('button:text-is("Aperçu avant impression")');
  const card = page.locator('.qv-pv-docs .tc-page[data-student="e0"]');
  await card.waitFor();
  assert.deepEqual(await card.locator('.tc-table tbody tr').first().locator('td').allTextContents(), ['Mathématiques', '3', '14,00', '12,00']);
  assert.match(await card.locator('.tc-title').textContent(), /^BULLETIN DES DEVOIRS MENSUELS — JANVIER 2027$/);
  assert.doesNotMatch(await page.locator('.qv-pv-docs').textContent(), /NaN|undefined/);
  assert.match(await printed(page, 'test_cards'), /Signature du parent/);
  await page.close();
});

test('the month page\'s tab "Proclamation du mois": ties, averages on 20, printed through the preview', async () => {
  const page = await open(seeded(), '#/devmois');
  await page.waitForSelector('.qv-gr-period');
  await page.selectOption('.qv-gr-period', 'M1');
  await page.click('button[role="tab"]:text-is("Proclamation du mois")');
  await page.waitForSelector('button:text-is("Afficher / imprimer")');
  const ranks = await page.locator('.qv-table tbody tr td:first-child').allTextContents();
  assert.deepEqual(ranks, ['1er ex', '1er ex', '3e']);
  await page.click('button:text-is("Afficher / imprimer")');
  const sheet = page.locator('.qv-pv-docs [data-doc="liste"]').first();
  await sheet.waitFor();
  assert.equal(await sheet.locator('.pr-title').textContent(), 'PROCLAMATION — DEVOIR DU MOIS — 9e A');
  assert.match(await sheet.locator('.pr-subtitle').textContent(), /Devoir du mois — Novembre — Année scolaire 2026 - 2027/);
  assert.deepEqual(await sheet.locator('thead th').allTextContents(), ['Rang', 'Prénoms et nom', 'Sexe', 'Moyenne /20', 'Mention']);
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction(() => document.body.classList.contains('printing'));
  await page.emulateMedia({ media: 'print' });
  const file = join(work, 'month_proclamation.pdf');
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', file, join(work, 'month_proclamation')]);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  assert.match(text, /12,60/);
  await page.close();
});

test('the detailed analysis draws each subject\'s mean with its bar, red below the pass mark', async () => {
  const doc = seeded();
  Object.assign(doc.grades, { '1|e0|m': { cl: 15, co: 15 }, '1|e1|m': { cl: 12, co: 12 }, '1|e0|f': { cl: 6, co: 6 }, '1|e1|f': { cl: 8, co: 8 } });
  const page = await open(doc, '#/analyses');
  await page.waitForSelector('.an-subjects');
  const bars = await page.$$eval('.an-subjects tbody tr', (rows) => rows.map((r) => [r.cells[0].textContent, r.querySelector('.an-bar').classList.contains('an-bar-low'),
    r.querySelector('.an-bar span').style.width]));
  assert.deepEqual(bars, [['Mathématiques', false, '67.5%'], ['Français', true, '35%']]);
  await page.close();
});

test('6th-year composition: a lower maximum is refused while marks exceed it; four statements to a page', async () => {
  const doc = seeded();
  // The page is shown for a current class of the 6th year.
  doc.classes = [{ id: 'c6', lib: '6e A', niveau: 6 }];
  doc.subjects = [];
  doc.subjects.push({ id: 'fr6', classId: 'c6', lib: 'Français', coef: 1, mode: 'Comptée', ordre: 1 },
    { id: 'ma6', classId: 'c6', lib: 'Calcul', coef: 1, mode: 'Comptée', ordre: 2 });
  for (let i = 0; i < 5; i += 1) doc.students.push({ id: `s${i}`, classId: 'c6', nom: `Sidibé${i}`, prenoms: `Oumou ${i}` });
  const page = await open(doc, '#/compo6');
  await page.waitForSelector('.c6-pick');
  for (const [id, max] of [['fr6', '40'], ['ma6', '20']]) {
    await page.selectOption('.c6-pick', id);
    await page.fill('.c6-newmax', max);
    await page.click('button:text-is("Ajouter")');
    await page.waitForSelector(`.c6-grid thead th:has-text("/${max}")`);
  }
  const mark = async (student, col, value) => {
    const input = page.locator(`.c6-grid tr[data-student="${student}"] input.df-mark`).nth(col);
    await input.fill(value);
    await input.press('Tab');
  };
  await mark('s0', 0, '36');
  await mark('s0', 1, '15');
  await mark('s1', 0, '41');
  await page.waitForSelector('text=Note hors barème : de 0 à 40');
  await mark('s1', 0, '20');
  const max = page.locator('.c6-subs li').first().locator('.c6-max');
  await max.fill('30');
  await max.press('Tab');
  await page.waitForSelector('text=1 note(s) déjà saisie(s) dépassent 30 : corrigez-les avant de baisser le barème.');
  assert.equal(await max.inputValue(), '40');
  await page.selectOption('.c6-per', '4');
  await page.click('button:text-is("Imprimer tous les relevés")');
  const sheet = page.locator('.qv-pv-docs .c6-page').first();
  await sheet.waitFor();
  // Only the students with a mark get a statement: s0 (51 of 60 = 17) and s1 (20 of 40 = 10).
  assert.equal(await sheet.locator('.c6-statement').count(), 2);
  assert.match(await sheet.locator('.c6-statement').first().textContent(), /TOTAL51 \/ 60MOYENNE17,00 \/ 20RANG1er \/ 2MENTIONTrès bien/);
  assert.match(await printed(page, 'compo6'), /RELEVÉ DE LA COMPOSITION/);
  await page.close();
});

test('printing evaluations: by subject, every student\'s mark; by student, a student must be chosen', async () => {
  const page = await open(seeded(), '#/impr_eval');
  await page.waitForSelector('.il-count');
  assert.equal(await page.locator('.il-count').textContent(), '3 évaluation(s) correspondent aux choix.');
  await page.click('button:text-is("🖨 Aperçu et impression")');
  const lists = page.locator('.qv-pv-docs .il-page');
  await lists.first().waitFor();
  assert.deepEqual(await lists.locator('.an-title').allTextContents(), ['ÉVALUATIONS — MATHÉMATIQUES', 'ÉVALUATIONS — FRANÇAIS']);
  assert.deepEqual(await lists.first().locator('tbody tr').first().locator('td').allTextContents(), ['1', 'Awa DIARRA', '15', '6']);
  await page.locator('.qv-dlg-btns button:text-is("Fermer")').last().click();
  await page.selectOption('.il-mode', 'student');
  await page.click('button:text-is("🖨 Aperçu et impression")');
  await page.waitForSelector('text=Choisissez un élève.');
  await page.close();
});

test('with the Excellence model a test card is an Excellence card of the selection, on A4 portrait', async () => {
  const doc = seeded();
  doc.school.bulModele = 'moderne';
  const page = await open(doc, '#/bulletins_eval');
  await page.waitForSelector('.tc-key');
  await page.click('button:text-is("Aperçu avant impression")');
  const card = page.locator('.qv-pv-docs .tc-excellence[data-student="e0"] .ex-card');
  await card.waitFor();
  assert.equal(await card.locator('.ex-title > div').first().textContent(), 'BULLETIN DES DEVOIRS');
  assert.equal(await card.locator('.ex-period').textContent(), 'Janvier 2027');
  assert.match(await card.locator('.ex-foot').textContent(), /Document informatif : il ne remplace pas le bulletin trimestriel\./);
  assert.match(await card.locator('.ex-marks').textContent(), /Mathématiques.*14,00/);
  assert.equal(await card.evaluate((c) => c.querySelector('.rc-inner').scrollHeight <= c.clientHeight + 0.5), true);
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction(() => document.body.classList.contains('printing'));
  await page.emulateMedia({ media: 'print' });
  const file = join(work, 'test_card_excellence.pdf');
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  execFileSync('pdftoppm', ['-png', '-r', '50', '-f', '1', '-l', '1', '-singlefile', file, join(work, 'test_card_excellence')]);
  await page.close();
});
