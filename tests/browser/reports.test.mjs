// The financial dashboard, the reports and the financial hub in a real browser against the real
// host: the filtered card of today after a refund, the class filter on expenses, a custom range
// compared with the days before it, the receipts of a deleted student, and the A4 sheet, CSV and
// workbook of a report with their journal entries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored, submitLogin, TEST_PASSWORD } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
const iso = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const now = new Date();
const TODAY = iso(now);
const LAST_MONTH = iso(new Date(now.getFullYear(), now.getMonth() - 1, 10));

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const pay = (id, studentId, montant, date, over = {}) => ({ id, studentId, montant, date, recu: Number(id.slice(1)), mode: 'Espèces', motif: 'Mensualité', par: 'admin', ...over });

function seeded({ payments = [], depenses = [] } = {}) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', adresse: 'Bamako' },
    users: [makeUser({ login: 'admin', nom: 'Administrateur' })], journal: [], perms: {}, seq: { recu: 50, mat: 10 },
    classes: [
      { id: 'c1', lib: '6e A', niveau: 7, insN: 10000, insA: 10000, scolarite: 90000, autres: 0 },
      { id: 'c2', lib: '5e A', niveau: 8, insN: 10000, insA: 10000, scolarite: 90000, autres: 0 },
    ],
    subjects: [],
    students: [
      { id: 's1', classId: 'c1', nom: 'Diarra', prenoms: 'Awa', statut: 'Nouveau', mat: 'M1' },
      { id: 's2', classId: 'c2', nom: 'Koné', prenoms: 'Ali', statut: 'Nouveau', mat: 'M2' },
    ],
    staff: [], payments, depenses,
  };
}

async function openApp(doc, hash) {
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 900 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + hash);
  await loginAsAdmin(page);
  return page;
}

const flat = (t) => String(t).replace(/\s+/g, ' ').trim();
const figure = async (page, label) => flat(await page.locator(`.qv-db-fig[data-label="${label}"] strong`).textContent());

test('dashboard: a refund today on last month\'s payment, the class filter on expenses, the month bars', async () => {
  const page = await openApp(seeded({
    payments: [pay('p1', 's1', 20000, LAST_MONTH), pay('p2', 's1', -5000, TODAY, { remb: true, rembOf: 'p1' }), pay('p3', 's2', 30000, LAST_MONTH)],
    depenses: [{ id: 'd1', date: TODAY, montant: 4000, cat: 'Fournitures', lib: 'Craies', mode: 'Espèces' }],
  }), '#/finance');
  await page.getByRole('button', { name: "Aujourd'hui", exact: true }).click();
  await page.locator('.qv-db-fig[data-label="encaissé (0 reçu(s))"]').waitFor();
  assert.equal(await figure(page, 'encaissé (0 reçu(s))'), '0 FCFA');
  assert.equal(await figure(page, 'remboursé (1)'), '5 000 FCFA');
  assert.equal(await figure(page, 'net encaissé'), '-5 000 FCFA');
  assert.equal(await figure(page, 'dépenses + salaires'), '4 000 FCFA');
  assert.equal(await figure(page, 'encaissements du jour'), '-5 000 FCFA');
  await page.getByLabel('Classe').selectOption('c1');
  await page.locator('.qv-db-fig[data-label="dépenses + salaires (hors filtre classe)"]').waitFor();
  assert.equal(await figure(page, 'dépenses + salaires (hors filtre classe)'), '0 FCFA');
  await page.getByRole('button', { name: 'Tout', exact: true }).click();
  await page.locator('.qv-db-fig[data-label="encaissé (1 reçu(s))"]').waitFor();
  assert.equal(await figure(page, 'net encaissé'), '15 000 FCFA');
  assert.equal(await figure(page, 'total encaissé'), '45 000 FCFA');
  assert.equal(await page.locator('.qv-db-months .qv-db-month').count(), 12);
  assert.ok(await page.locator('.qv-db-rec rect[data-tone]').count() === 2);
  await page.close();
});

test('reports: a 10-day range against the 10 days before, a deleted student\'s receipts, the sheet, CSV and workbook', async () => {
  const page = await openApp(seeded({
    payments: [pay('p1', 's1', 12000, '2026-11-12'), pay('p2', 'gone', 7000, '2026-11-15'), pay('p3', 's2', 9000, '2026-11-05'),
      pay('p4', 's2', 50000, '2026-11-13', { annule: true })],
    depenses: [{ id: 'd1', date: '2026-11-14', montant: 3000, cat: 'Fournitures', lib: 'Craies' }, { id: 'd2', date: '2026-11-03', montant: 1000, cat: 'Transport', lib: 'Car' }],
  }), '#/rapports');
  await page.getByLabel('Période', { exact: true }).selectOption('perso');
  await page.getByLabel('Du', { exact: true }).fill('2026-11-11');
  await page.getByLabel('Au', { exact: true }).fill('2026-11-09');
  await page.locator('.qv-rp-range.bad', { hasText: 'Dates invalides : la date de début doit précéder la date de fin.' }).waitFor();
  await page.getByLabel('Au', { exact: true }).fill('2026-11-20');
  await page.locator('.qv-rp-range', { hasText: 'Période : du 11/11/2026 au 20/11/2026' }).waitFor();
  const fig = (label) => page.locator(`.qv-rp-fig[data-label="${label}"]`).innerText().then(flat);
  assert.equal(await fig('Encaissements'), 'Encaissements 19 000 FCFA +10 000 FCFA par rapport à la période précédente');
  assert.equal(await fig('Dépenses'), 'Dépenses 3 000 FCFA +2 000 FCFA par rapport à la période précédente');
  await page.getByRole('button', { name: 'Période suivante' }).click();
  await page.locator('.qv-rp-range', { hasText: 'Période : du 21/11/2026 au 30/11/2026' }).waitFor();
  await page.getByRole('button', { name: 'Période précédente' }).click();
  await page.locator('.qv-rp-range', { hasText: 'Période : du 11/11/2026 au 20/11/2026' }).waitFor();

  await page.getByRole('tab', { name: 'Par classe' }).click();
  const section = page.locator('.qv-rp-section[data-report="Encaissements par classe"]');
  const cells = async (text) => (await section.locator('tr', { hasText: text }).locator('td').allInnerTexts()).map(flat);
  assert.deepEqual((await cells('Élèves supprimés ou inconnus')).slice(0, 4), ['Élèves supprimés ou inconnus', '0', '1', '7 000 FCFA']);
  assert.deepEqual((await cells('Total')).slice(0, 4), ['Total', '2', '2', '19 000 FCFA']);
  // Rates keep one decimal: 12 000 paid of 100 000 due, 21 000 of 200 000 in all.
  assert.deepEqual([(await cells('6e A')).at(-1), (await cells('Total')).at(-1)], ['12,0 %', '10,5 %']);

  await page.evaluate(() => { window.print = () => {}; });
  await section.getByRole('button', { name: '🖨 Imprimer / PDF' }).click();
  await page.waitForFunction(() => document.body.classList.contains('printing') && document.querySelector('#printroot [data-doc="liste"]'));
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const dir = mkdtempSync(join(tmpdir(), 'orvane-report-'));
  const file = join(dir, 'par_classe.pdf');
  writeFileSync(file, pdf);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info).map(Number);
  assert.ok(Math.abs(w - 841.9) < 1 && Math.abs(h - 595.3) < 1, `an A4 landscape sheet, not ${w} x ${h} pt`);
  const text = flat(execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }));
  for (const words of ['Encaissements par classe', 'École des Baobabs · du 11/11/2026 au 20/11/2026', 'Élèves supprimés', 'Édité le', 'par admin']) {
    assert.ok(text.includes(words), `${words} in: ${text}`);
  }
  execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', file, join(dir, 'par_classe')]);
  console.log(`# report sheet rendered in ${dir}`);

  const [csv] = await Promise.all([page.waitForEvent('download'), section.getByRole('button', { name: 'Excel (CSV)' }).click()]);
  assert.equal(csv.suggestedFilename(), 'par_classe_2026-11-11_2026-11-20.csv');
  const rows = readFileSync(await csv.path(), 'utf8').replace(/^\uFEFF/, '').split('\r\n').map((l) => l.split(';'));
  assert.deepEqual(rows[0].slice(0, 4), ['Classe', 'Élèves', 'Paiements', 'Encaissé sur la période']);
  assert.deepEqual(rows.at(-1), ['Total', '2', '2', '19000', '200000', '21000', '179000', '10,5']);
  const [xlsx] = await Promise.all([page.waitForEvent('download'), section.getByRole('button', { name: 'Excel (.xlsx)' }).click()]);
  assert.equal(xlsx.suggestedFilename(), 'par_classe_2026-11-11_2026-11-20.xlsx');
  assert.equal(readFileSync(await xlsx.path()).subarray(0, 2).toString(), 'PK');

  await page.getByRole('tab', { name: 'Rémunérations' }).click();
  await page.locator('.qv-rp-section[data-report="Rémunérations versées par employé"]').waitFor();
  const doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Consultation · rémunérations (rapports)'), 'the consultation');
  const actions = doc.journal.map((e) => e.a);
  for (const a of ['Impression · rapport financier', 'Export · par_classe_2026-11-11_2026-11-20.csv', 'Export · par_classe_2026-11-11_2026-11-20.xlsx']) {
    assert.ok(actions.includes(a), `${a} in ${actions.join(', ')}`);
  }
  assert.deepEqual(doc.payments.length, 4, 'the reports write no money record');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the financial hub lists only the pages the user may open, and opens them', async () => {
  const doc = seeded();
  doc.users.push(makeUser({ login: 'compta', nom: 'Comptable', role: 'C' }));
  doc.perms = { 'u-compta': { deny: ['payroll.view'] } };
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 900 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/centre_fin');
  await page.waitForSelector('#qv-login');
  await submitLogin(page, 'compta', TEST_PASSWORD);
  await page.locator('.qv-hub-link').first().waitFor();
  const listed = await page.locator('.qv-hub-link').evaluateAll((links) => links.map((l) => l.dataset.page));
  // The journal and the audit belong to the administrator and the direction; the salaries need
  // the right this accountant was denied.
  assert.ok(['paiements', 'finance', 'rapports', 'depenses'].every((id) => listed.includes(id)), listed.join(' '));
  assert.ok(!['journal', 'audit', 'salaires'].some((id) => listed.includes(id)), listed.join(' '));
  await page.locator('.qv-hub-link[data-page="rapports"]').click();
  await page.locator('.qv-rp-intro').waitFor();
  await page.getByRole('tab', { name: 'Rémunérations' }).click();
  await page.locator('.qv-rp-refused', { hasText: 'Les montants de rémunération demandent le droit « Voir les salaires ».' }).waitFor();
  assert.equal(await page.locator('.qv-rp-section').count(), 0, 'no pay table without the right');
  assert.deepEqual(page.errors, []);
  await page.close();
});
