// Excellence and Prestige cards in a real browser against the real host: a level-9 class of 40
// whose third-term cards wait for the DEF results, then print both models on A4 through
// chromium's PDF with every chart inside its frame and no card cut.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser } from './harness.mjs';
import { pngDataUrl, sofficeConvert, HAS_SOFFICE, pdfPageCount, unzipTest, HAS_UNZIP } from '../../app/core/formats/office_check.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const SIZE = 40;
const SUBJECTS = ['Rédaction', 'Mathématiques', 'Physique-chimie', 'Anglais', 'Histoire-Géographie', 'Biologie', 'Éducation civique et morale',
  'Éducation physique et sportive', 'Dessin', 'Conduite'];

let session;
let work;
before(async () => {
  session = await openSession();
  work = process.env.QV_KEEP_DIR || mkdtempSync(join(tmpdir(), 'orvane-rich-'));
});
after(async () => { await session?.close(); });

function seeded(model) {
  const subjects = SUBJECTS.map((lib, i) => ({ id: `s${i}`, classId: 'c9', lib, coef: 1 + (i % 3), mode: 'Comptée', ordre: i }));
  const students = [];
  const grades = {};
  for (let i = 0; i < SIZE; i += 1) {
    const id = `e${i}`;
    students.push({ id, classId: 'c9', nom: `Coulibaly-Traoré${i}`, prenoms: `Aminata Fatoumata ${i}`, sexe: i % 2 ? 'M' : 'F', matricule: `M${1000 + i}` });
    if (i === SIZE - 1) continue;
    for (const p of [1, 2, 3]) subjects.forEach((s, j) => { grades[`${p}|${id}|${s.id}`] = { cl: 5 + ((i + j + p) % 14), co: 4 + ((i * 7 + j * 3 + p) % 16) }; });
    for (const m of [6, 7, 8]) subjects.forEach((s, j) => { grades[`M${m}|${id}|${s.id}`] = { cl: 6 + ((i + j + m) % 13) }; });
  }
  return {
    v: 1, dbv: 92,
    school: {
      nom: 'Groupe scolaire « Les Baobabs de Ségou »', annee: '2026 - 2027', ministere: "MINISTÈRE DE L'ÉDUCATION NATIONALE",
      cap: 'Académie de Ségou — CAP de Ségou', adresse: 'Quartier Médine', tel: '76 00 00 00', ville: 'Ségou', directeur: 'M. Sangaré Oumar',
      formule: 'moy2', seuilAdmis: 10, trimestres: 3, bulModele: model, logo: pngDataUrl(40, 40), cachet: pngDataUrl(60, 40),
      opt: { rangMat: 1 },
    },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9, titulaire: '', titulaireNom: 'Mme Keïta Awa' }],
    subjects, students, grades, staff: [],
  };
}

async function openCards(doc, period = '3') {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.addInitScript(() => { localStorage.setItem('qv_bulfmt', 'two'); localStorage.setItem('qv_bulask', '0'); });
  await page.goto(BASE + '#/bulletins');
  await loginAsAdmin(page);
  await page.waitForSelector('.rc-student');
  await page.selectOption('.rc-period', period);
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  await page.click('button:text-is("Afficher / imprimer")');
  await page.waitForSelector('.qv-pv-docs .rc-card');
  return page;
}

// Every card whose content runs out of its box, and every chart that leaves its frame.
const faults = (page) => page.evaluate(() => {
  const out = [];
  for (const card of document.querySelectorAll('#printroot .rc-card, .qv-pv-docs .rc-card')) {
    const inner = card.querySelector('.rc-inner');
    if (inner.scrollHeight > card.clientHeight + 0.5) out.push(`${card.dataset.student}: ${inner.scrollHeight} > ${card.clientHeight}`);
    const c = card.getBoundingClientRect();
    for (const chart of card.querySelectorAll('svg')) {
      const frame = chart.parentElement.getBoundingClientRect();
      const r = chart.getBoundingClientRect();
      if (r.height < 5 || r.left < frame.left - 0.5 || r.right > frame.right + 0.5 || r.bottom > frame.bottom + 0.5 || r.bottom > c.bottom + 0.5) {
        out.push(`${card.dataset.student}: chart out of its frame`);
      }
    }
  }
  return out;
});

async function printPdf(page, name) {
  const before = await page.evaluate(() => window.qvPrinted || 0);
  await page.click('.qv-pv-bar button:text-is("🖨 Imprimer / PDF")');
  await page.waitForFunction((n) => window.qvPrinted === n + 1, before);
  await page.emulateMedia({ media: 'print' });
  const found = await faults(page);
  const file = join(work, `${name}.pdf`);
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  assert.deepEqual(found, [], `${name}: faults in print`);
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-r', '70', '-f', '1', '-l', '1', '-png', '-singlefile', file, join(work, name)]);
  return { file, pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), text: execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }) };
}

// The Word export of the cards shown: a sound archive that LibreOffice converts, every student in it.
async function wordOpens(page, name, expected) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('.qv-pv-bar button:text-is("📝 Exporter en Word (.docx)")')]);
  const bytes = new Uint8Array(readFileSync(await download.path()));
  if (HAS_UNZIP) assert.equal(unzipTest(bytes).status, 0, `${name}: the archive`);
  if (!HAS_SOFFICE) return;
  const text = Buffer.from(sofficeConvert(bytes, `${name}.docx`, 'txt:Text (encoded):UTF8')).toString('utf8');
  for (let i = 0; i < SIZE; i += 1) assert.match(text, new RegExp(`Aminata Fatoumata ${i} COULIBALY-TRAORÉ${i}\\b`), `${name}: student ${i}`);
  assert.match(text, expected);
  assert.doesNotMatch(text, /NaN|undefined/);
  const pdf = sofficeConvert(bytes, `${name}.docx`, 'pdf');
  writeFileSync(join(work, `${name}_word.pdf`), pdf);
  assert.ok(pdfPageCount(pdf) >= SIZE / 2, `${name}: ${pdfPageCount(pdf)} Word pages`);
}

test('Excellence, level 9, third term: waiting for the DEF, refused at print; after validation, 40 cards on A4', async () => {
  const page = await openCards(seeded('moderne'));
  const cards = page.locator('.qv-pv-docs .rc-card');
  assert.equal(await cards.count(), SIZE);
  assert.match(await cards.first().locator('.ex-decision').textContent(), /DÉCISION : Résultat du DEF : en attente de validation/);
  await page.click('.qv-pv-bar button:text-is("🖨 Imprimer / PDF")');
  await page.waitForSelector('text=Validez d\'abord les résultats du DEF (bouton « Résultats DEF »).');
  assert.equal(await page.evaluate(() => window.qvPrinted || 0), 0);

  await page.click('.qv-pv-bar button:text-is("Résultats DEF")');
  await page.check('.ex-exam input[data-student="e3"]');
  await page.waitForSelector('text=Ajournés : 1 sur 40. Admis : 39.');
  await page.click('.ex-exam button:text-is("Valider les résultats")');
  await page.waitForSelector('.ex-exam >> text=/Résultats validés le .* par admin/');
  assert.equal(await page.locator('.ex-exam input[data-student="e3"]').isDisabled(), true);
  await page.locator('.qv-dlg-btns button:text-is("Fermer")').last().click();
  await page.waitForFunction(() => document.querySelectorAll('.qv-pv-docs .ex-decision').length === 40
    && document.querySelector('.qv-pv-docs .rc-card[data-student="e3"] .ex-decision').textContent.includes('Ajourné(e) au DEF'));
  const decisions = await page.locator('.qv-pv-docs .ex-decision b').allTextContents();
  assert.equal(decisions.filter((d) => d === 'DÉCISION : Ajourné(e) au DEF').length, 1);
  assert.equal(decisions.filter((d) => d === 'DÉCISION : A réussi au DEF').length, SIZE - 1);

  const out = await printPdf(page, 'excellence');
  assert.equal(out.pages, SIZE / 2);
  assert.doesNotMatch(out.text, /NaN|undefined/);
  assert.match(out.text, /RÉPARTITION DES MOYENNES/);
  await wordOpens(page, 'excellence', /A réussi au DEF/);
  console.log(`# Excellence pages in ${work}`);
  await page.close();
});

test('Prestige: 40 cards of a month and of the third term print on A4 with their bars inside their frames', async () => {
  for (const [period, name] of [['M8', 'prestige_month'], ['3', 'prestige_term']]) {
    const page = await openCards(seeded('prestige'), period);
    assert.equal(await page.locator('.qv-pv-docs .ps-card').count(), SIZE);
    const out = await printPdf(page, name);
    assert.equal(out.pages, SIZE / 2);
    assert.doesNotMatch(out.text, /NaN|undefined/);
    assert.match(out.text, period === 'M8' ? /BULLETIN DU DEVOIR DU MOIS/ : /BULLETIN DE COMPOSITION ET DU TRIMESTRE/);
    if (period === '3') await wordOpens(page, 'prestige', /BULLETIN DE COMPOSITION ET DU TRIMESTRE/);
    await page.close();
  }
});

// A first-cycle class: points on each subject's scale, averages on 10.
function firstCycle(model) {
  const doc = seeded(model);
  doc.classes = [{ id: 'c9', lib: 'CE2 A', niveau: 3, titulaire: '', titulaireNom: 'M. Diallo' }];
  doc.subjects = ['Calcul', 'Dictée', 'Lecture', 'Histoire', 'Sciences d\'observation', 'Dessin', 'Récitation', 'Écriture']
    .map((lib, i) => ({ id: `s${i}`, classId: 'c9', lib, coef: 1 + (i % 2), mode: 'Comptée', ordre: i, bareme: 10 }));
  doc.grades = {};
  doc.students.slice(0, SIZE - 1).forEach((s, i) => doc.subjects.forEach((sub, j) => {
    for (const m of [0, 1, 2]) doc.grades[`M${m}|${s.id}|${sub.id}`] = { cl: 3 + ((i + j + m) % 8), nb: 10 };
    doc.grades[`1|${s.id}|${sub.id}`] = { co: (2 + ((i * 3 + j) % 9)) * sub.coef };
  }));
  return doc;
}

test('first cycle: Excellence groups on 10 and Prestige\'s December bars of October to December, nothing cut', async () => {
  const page = await openCards(firstCycle('moderne'), '1');
  const card = page.locator('.qv-pv-docs .rc-card[data-student="e0"]');
  assert.deepEqual(await card.locator('.ex-gtable th:first-child').allTextContents(), ['Littératures', 'Mathématiques', "Leçons d'éveil", 'Autres matières']);
  assert.match(await card.locator('.ex-general').textContent(), /MOYENNE GÉNÉRALE \d+,\d\d \/ 10/);
  const ex = await printPdf(page, 'excellence_first');
  assert.doesNotMatch(ex.text, /NaN|undefined/);
  await page.close();
  const month = await openCards(firstCycle('prestige'), 'M2');
  const bars = month.locator('.qv-pv-docs .rc-card[data-student="e0"] .ps-chart text');
  assert.deepEqual((await bars.allTextContents()).filter((t) => /^[A-Z]/.test(t)), ['Oct.', 'Nov.', 'Déc.']);
  const ps = await printPdf(month, 'prestige_first');
  assert.doesNotMatch(ps.text, /NaN|undefined/);
  await month.close();
});

test('Excellence controls: a subject moved to another group, an observation typed and kept, colour to black and white', async () => {
  const doc = seeded('moderne');
  doc.students = doc.students.slice(0, 3);
  const page = await openCards(doc, '1');
  const first = () => page.locator('.qv-pv-docs .rc-card[data-student="e0"]');
  await page.click('.qv-pv-bar button:text-is("Groupes des matières")');
  await page.selectOption('.ex-groupsel[data-subject="s1"]', '2');
  await page.locator('.qv-dlg-btns button:text-is("Fermer")').last().click();
  await page.waitForFunction(() => [...document.querySelectorAll('.qv-pv-docs .rc-card[data-student="e0"] .ex-marks tr')]
    .map((tr) => tr.textContent).join('|').includes('Autres matières|Mathématiques'));
  const obs = first().locator('.ex-obs-text');
  await obs.click();
  await page.keyboard.type('Élève appliquée <b>');
  await first().locator('.ex-title').click();
  await page.click('.qv-pv-bar button:text-is("Noir et blanc")');
  await page.waitForSelector('.qv-pv-docs .ex-card.ex-bw');
  assert.equal(await first().locator('.ex-obs-text').textContent(), 'Élève appliquée <b>');
  assert.equal(await first().locator('.ex-obs-text b').count(), 0);
  await page.close();
});
