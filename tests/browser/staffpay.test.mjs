// Staff presence, salaries and pay slips in a real browser against the real host: marking the
// grid with real clicks, a payment written at once and cancelled with a reason, the direction's
// read-only page without "Verser", and a month's pay slips and receipts of a staff of sixty
// printed to A4 PDF (rendered to PNG beside the test's files when QV_KEEP_PRINTS names a folder).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, submitLogin, TEST_PASSWORD, waitForStored } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const DIRECTOR = makeUser({ login: 'dir', nom: 'Directeur', role: 'D' });
// Monday 12 October 2026, school month 1 ("Octobre").
const MONDAY = '2026-10-12';
const MORNING = new Date(2026, 9, 12, 9, 0, 0);
const money = (t) => t.replace(/\u202f/g, ' ');

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-staffpay-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// Sixty employees: the first two are the ones the test looks at, then hourly and monthly staff.
function seeded(extra = {}) {
  const staff = [
    { id: 'p1', civ: 'M.', nom: 'Diarra Moussa', fonction: 'Enseignant', mode: 'Horaire', taux: 2000, indem: 5000, retenue: 3000 },
    { id: 'p2', civ: 'Mme', nom: 'Keita Awa', fonction: 'Secrétaire', mode: 'Horaire', taux: 1500, hJour: 4 },
  ];
  for (let i = 3; i <= 60; i += 1) {
    staff.push(i % 2
      ? { id: `p${i}`, civ: 'M.', nom: `Employé ${String(i).padStart(2, '0')}`, fonction: 'Enseignant', mode: 'Horaire', taux: 1800, hJour: 5 }
      : { id: `p${i}`, civ: 'Mme', nom: `Employée ${String(i).padStart(2, '0')}`, fonction: 'Surveillant', mode: 'Mensuel', base: 90000 + i * 1000, indem: 10000 });
  }
  return {
    v: 1, dbv: 92,
    school: { nom: 'Collège Le Flamboyant', annee: '2026 - 2027', ville: 'Bamako', adresse: 'Hamdallaye ACI', tel: '20 22 33 44' },
    users: [ADMIN, DIRECTOR], journal: [], perms: {}, staff,
    classes: [{ id: 'c1', lib: '7e A', niveau: 7 }],
    subjects: [{ id: 'm1', classId: 'c1', lib: 'Mathématiques', staffId: 'p1', coef: 2, ordre: 1 }],
    // Three Monday periods for M. Diarra.
    edt: { periodes: ['07h45-08h45', '08h45-09h45', '09h45-10h00|R', '10h00-11h00', '11h00-12h00'], jours: [1, 2, 3, 4, 5],
      slots: [0, 1, 3].map((periode) => ({ classId: 'c1', jour: 1, periode, subjectId: 'm1' })) },
    attT: { [`${MONDAY}|p3`]: 'A' },
    students: [], payments: [], salPays: [],
    ...extra,
  };
}

async function openApp(hash, doc = seeded(), login = loginAsAdmin) {
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 1000 } });
  await page.clock.install({ time: MORNING });
  await page.goto(BASE + hash);
  await login(page);
  return page;
}

const hoursRow = (page, name) => page.locator('.qv-sp-hours tbody tr', { hasText: name }).locator('td').allTextContents();

test('presence: "Tout présent" keeps an absence already typed, clicks cycle a cell, an hour exception takes an hour off', async () => {
  const page = await openApp('#/presence_ens');
  await page.click(`th.qv-att-day[data-date="${MONDAY}"]`);
  await page.click('button:has-text("✔ Tout présent (jour choisi)")');
  const cell = (sid) => page.locator(`td.qv-att-cell[data-sid="${sid}"][data-date="${MONDAY}"]`);
  await page.waitForFunction(() => document.querySelector('td.qv-att-cell[data-sid="p1"][data-date="2026-10-12"]')?.textContent === '✔');
  assert.equal(await cell('p3').textContent(), 'X');
  assert.deepEqual((await hoursRow(page, 'Diarra Moussa')).slice(1, 6), ['Horaire', '1', '12', '3', '0']);
  assert.equal((await hoursRow(page, 'Keita Awa'))[4], '4');

  // Present → late → absent: the hours follow each click.
  await cell('p1').click();
  assert.equal(await cell('p1').textContent(), 'R');
  await cell('p1').click();
  assert.equal(await cell('p1').textContent(), 'X');
  assert.equal((await hoursRow(page, 'Diarra Moussa'))[4], '0');
  await cell('p1').click();
  await cell('p1').click();
  await cell('p1').click();
  assert.equal(await cell('p1').textContent(), '✔');

  await page.click('button:has-text("⏱ Exception horaire")');
  const dialog = page.locator('.qv-dlg');
  await dialog.locator('input[type=date]').fill(MONDAY);
  await dialog.locator('input[type=date]').dispatchEvent('change');
  const boxes = dialog.locator('input[type=checkbox]');
  assert.equal(await boxes.count(), 3);
  await boxes.nth(1).uncheck();
  await dialog.locator('button:text-is("Enregistrer")').click();
  await page.waitForFunction(() => [...document.querySelectorAll('.qv-sp-hours tbody tr')]
    .some((tr) => tr.textContent.includes('Diarra') && tr.cells[4].textContent === '2'));
  const stored = await waitForStored(page, (d) => d.attHx?.[`${MONDAY}|p1|1`] === 'A', 'the hour exception');
  assert.deepEqual(stored.attTp[`${MONDAY}|p1`].p, [0, 1, 3]);
  assert.equal(stored.attT[`${MONDAY}|p3`], 'A');

  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  await page.click('button:text-is("🖨 Imprimer")');
  await page.waitForFunction(() => window.qvPrinted === 1);
  const sheet = page.locator('#printroot [data-doc="liste"]');
  assert.equal(await sheet.locator('h2').textContent(), 'Présence du personnel — Octobre 2026');
  assert.equal(await sheet.locator('tbody tr').count(), 60);
  const printed = pdfOf('presence_personnel', await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  assert.ok(Math.abs(printed.size[0] - 842) <= 1 && Math.abs(printed.size[1] - 595) <= 1, String(printed.size));
  assert.deepEqual(page.errors, []);
});

test('salaries: "Verser" is written at once, cancelled with a reason and kept; the direction sees no "Verser"', async () => {
  const doc = seeded({
    pointage: { dec: {}, events: [], hist: [], ajust: [] },
  });
  // Fifteen Monday-to-Friday days of two hours: 30 h at 2 000.
  doc.subjects[0].staffId = 'p1';
  doc.edt.slots = [1, 2, 3, 4, 5].flatMap((jour) => [0, 1].map((periode) => ({ classId: 'c1', jour, periode, subjectId: 'm1' })));
  for (const d of ['01', '02', '05', '06', '07', '08', '09', '12', '13', '14', '15', '16', '19', '20', '21']) doc.attT[`2026-10-${d}|p1`] = 'P';
  const page = await openApp('#/salaires', doc);
  const row = page.locator('.qv-pay-table tbody tr[data-sid="p1"]');
  assert.deepEqual((await row.locator('td').allTextContents()).slice(1, 8).map(money),
    ['Horaire', '15 j / 30 h', '60 000 FCFA', '2 000 FCFA', '62 000 FCFA', '0 FCFA', '62 000 FCFA']);
  await row.locator('button:text-is("Verser")').click();
  const dialog = page.locator('.qv-dlg');
  const inputs = dialog.locator('input');
  await inputs.nth(0).fill('40000');
  await inputs.nth(1).fill('10000');
  await inputs.nth(2).fill('2000');
  await dialog.locator('button:text-is("Enregistrer")').click();
  await page.waitForFunction(() => document.querySelector('.qv-pay-table tbody tr[data-sid="p1"]')?.cells[5].textContent.startsWith('70'));
  assert.deepEqual((await row.locator('td').allTextContents()).slice(5, 8).map(money), ['70 000 FCFA', '40 000 FCFA', '30 000 FCFA']);
  const stored = await waitForStored(page, (d) => d.salPays.length === 1, 'the payment');
  assert.deepEqual([stored.salPays[0].montant, stored.salPays[0].prime, stored.salPays[0].retenue, stored.salPays[0].mois], [40000, 10000, 2000, 1]);

  await page.locator('.qv-card tr', { hasText: 'Diarra' }).locator('button:text-is("Annuler")').click();
  await page.locator('.qv-dlg input').fill('Erreur de montant');
  await page.locator('.qv-dlg button:text-is("Annuler le versement")').click();
  await page.waitForSelector('.qv-card tr.qv-pay-cancelled');
  assert.match(await page.locator('.qv-card tr.qv-pay-cancelled').textContent(), /Annulé le 12\/10\/2026 par admin : Erreur de montant/);
  assert.equal(money(await row.locator('td').nth(6).textContent()), '0 FCFA');
  const after = await waitForStored(page, (d) => !!d.salPays[0].annule, 'the cancellation');
  assert.equal(after.salPays.length, 1);
  assert.ok(after.journal.some((e) => e.a === 'Versement de salaire annulé'));

  const director = await openApp('#/salaires', after, (p) => submitLogin(p, 'dir', TEST_PASSWORD));
  await director.waitForSelector('.qv-pay-table tbody tr[data-sid="p1"]');
  assert.equal(await director.locator('button:text-is("Verser")').count(), 0);
  assert.equal(await director.locator('.qv-card button:text-is("Annuler")').count(), 0);
  assert.deepEqual(page.errors, []);
});

function pdfOf(name, bytes) {
  const pdf = join(work, `${name}.pdf`);
  writeFileSync(pdf, bytes);
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', pdf, join(work, name)]);
  if (process.env.QV_KEEP_PRINTS) {
    for (const ext of ['pdf', 'png']) copyFileSync(join(work, `${name}.${ext}`), join(process.env.QV_KEEP_PRINTS, `${name}.${ext}`));
  }
  return {
    pages: Number(info.match(/^Pages:\s+(\d+)/m)[1]),
    size: info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m).slice(1).map(Number),
  };
}

test("a month's pay slips and receipts of sixty employees print on A4", async () => {
  const doc = seeded({ salPays: [{ id: 's1', date: MONDAY, staffId: 'p1', mois: 1, montant: 10000, prime: 5000, retenue: 1000 }] });
  doc.attT = { '2026-10-05|p1': 'P', [`${MONDAY}|p1`]: 'P' };
  const page = await openApp('#/salaires', doc);
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  await page.click('button:has-text("🖨 Toutes les fiches de paie")');
  await page.waitForFunction(() => window.qvPrinted === 1);
  assert.equal(await page.locator('#printroot [data-doc="paie"]').count(), 60);
  const first = money(await page.locator('#printroot [data-doc="paie"]').first().textContent());
  for (const part of ['FICHE DE PAIE — OCTOBRE 2026', 'Heures effectuées6 h', 'Salaire horaire12 000 FCFA', 'NET À PAYER18 000 FCFA',
    'Déjà versé10 000 FCFA', 'Reste à verser8 000 FCFA', 'Bamako, le 12/10/2026']) assert.ok(first.includes(part), part);
  const slips = pdfOf('fiches_paie', await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  assert.equal(slips.pages, 60);
  assert.ok(Math.abs(slips.size[0] - 595) <= 1 && Math.abs(slips.size[1] - 842) <= 1, String(slips.size));

  await page.evaluate(() => { window.dispatchEvent(new Event('afterprint')); });
  await page.click('button:has-text("🖨 Reçus de paie (4/page)")');
  await page.waitForFunction(() => window.qvPrinted === 2);
  assert.equal(await page.locator('#printroot [data-doc="recu4"] .qv-pay-card').count(), 60);
  const receipts = pdfOf('recus_paie', await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  assert.equal(receipts.pages, 15);
  assert.ok(Math.abs(receipts.size[0] - 842) <= 1 && Math.abs(receipts.size[1] - 595) <= 1, String(receipts.size));
  assert.deepEqual(page.errors, []);
});

test('time clock: events typed by hand, a late day examined and validated, then the pay month locked', async () => {
  const doc = seeded();
  doc.staff[0].srcHeures = 'pointage';
  const page = await openApp('#/pointage', doc);
  assert.match(await page.locator('.qv-tc-portal').textContent(), /Aucun serveur de portail n'est relié/);
  await page.click('button:text-is("Actualiser")');
  await page.waitForSelector('.qv-note-text:has-text("Le serveur du portail n\'est pas relié")');
  await page.click('button[role=tab]:text-is("Signalements")');
  await page.waitForSelector('.qv-card:text-is("Aucun signalement.")');
  assert.match(await page.locator('.qv-card', { hasText: 'Scans à surveiller' }).textContent(), /Aucun scan marqué comme douteux/);
  await page.click('button[role=tab]:text-is("Aujourd\'hui")');
  for (const [typ, time] of [['in', '08:05'], ['out', '11:30']]) {
    await page.click('button:has-text("Saisir un pointage")');
    const dialog = page.locator('.qv-dlg');
    await dialog.locator('select[aria-label="Type"]').selectOption(typ);
    await dialog.locator('input[aria-label="Heure"]').fill(time);
    await dialog.locator('button:text-is("Enregistrer")').click();
    await dialog.waitFor({ state: 'detached' });
  }
  assert.deepEqual((await page.locator('.qv-view tbody tr', { hasText: 'Diarra' }).locator('td').allTextContents()).slice(1, 3), ['08:05', '11:30']);

  await page.goto(BASE + '#/pointage_heures');
  const row = page.locator('.qv-tc-days tbody tr', { hasText: 'Diarra' });
  await row.waitFor();
  assert.equal(await row.locator('.qv-tc-state').textContent(), 'À examiner');
  await row.locator('button:text-is("Examiner")').click();
  const exam = page.locator('.qv-dlg');
  assert.match(await exam.textContent(), /arrivée au-delà de la tolérance \(15 min\) pour 1 séance\(s\)/);
  await exam.locator('label:has-text("Retenir cette séance") input').check();
  await exam.locator('button:text-is("Valider")').click();
  await page.waitForSelector('.qv-note-text:has-text("Indiquez le motif")');
  await exam.locator('input[aria-label="Motif"]').fill('Réunion chez le proviseur');
  await exam.locator('button:text-is("Valider")').click();
  await exam.waitFor({ state: 'detached' });
  assert.equal(await row.locator('.qv-tc-state').textContent(), 'Validé');
  assert.equal(await row.locator('td').nth(4).textContent(), '3 h');

  await page.click('button[role=tab]:text-is("Paie")');
  await page.click('button:has-text("Verrouiller la paie de Octobre")');
  await page.locator('.qv-dlg button:text-is("Verrouiller")').click();
  await page.waitForSelector('.qv-tc-lock');
  const stored = await waitForStored(page, (d) => d.paieVerrou?.[1]?.on, 'the lock');
  assert.equal(stored.attT[`${MONDAY}|p1`], 'R');
  assert.deepEqual([stored.paieVerrou[1].snap.p1.heures, stored.paieVerrou[1].snap.p1.brut], [3, 6000]);
  assert.equal(stored.pointage.events.length, 2);
  await page.click('button[role=tab]:text-is("Historique")');
  assert.deepEqual(await page.locator('.qv-view tbody tr td:nth-child(3)').allTextContents(), ['Paie verrouillée', 'Jour validé']);
  assert.deepEqual(page.errors, []);
});

test('salary advances on an employee of the register: a wrong amount refused, an advance added then repaid', async () => {
  const page = await openApp('#/personnel');
  await page.locator('.qv-view tbody tr', { hasText: 'Diarra Moussa' }).locator('button:text-is("Avances")').click();
  const file = page.locator('.qv-dlg', { hasText: 'Avances en cours' });
  await file.locator('button:has-text("Nouvelle avance")').click();
  const form = page.locator('.qv-dlg', { hasText: 'Nouvelle avance — M. Diarra Moussa' });
  await form.locator('input[aria-label="Montant (FCFA)"]').fill('-100');
  await form.locator('button:text-is("Enregistrer")').click();
  await page.waitForSelector('.qv-note-text:has-text("Montant invalide.")');
  await form.locator('input[aria-label="Montant (FCFA)"]').fill('15000');
  await form.locator('input[aria-label="Motif"]').fill('Frais médicaux');
  await form.locator('button:text-is("Enregistrer")').click();
  await form.waitFor({ state: 'detached' });
  assert.equal(money(await file.locator('strong').textContent()), 'Avances en cours : 15 000 FCFA');
  await file.locator('button:text-is("Marquer remboursée")').click();
  await file.locator('td:text-is("Remboursée")').waitFor();
  assert.equal(money(await file.locator('strong').textContent()), 'Avances en cours : 0 FCFA');
  const stored = await waitForStored(page, (d) => d.staff[0].avances?.[0]?.rembourse === true, 'the advance');
  assert.deepEqual([stored.staff[0].avances[0].montant, stored.staff[0].avances[0].motif], [15000, 'Frais médicaux']);
  assert.deepEqual(page.errors, []);
});
