// Student attendance in a real browser against the real host: a month of a class typed in the grid
// with the mouse and the keyboard, the report card of the term counting those absences, the lesson
// roll call, and the printed sheet as chromium's PDF.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-att-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function seeded() {
  const subjects = ['Français', 'Mathématiques', 'Anglais'].map((lib, i) => ({ id: `s${i}`, classId: 'c9', lib, coef: 2, mode: 'Comptée', ordre: i }));
  const students = ['Awa', 'Bakary', 'Chaka'].map((prenoms, i) => ({
    id: `e${i}`, classId: 'c9', nom: ['Diarra', 'Koné', 'Traoré'][i], prenoms, sexe: i % 2 ? 'M' : 'F',
  }));
  const grades = {};
  for (const s of students) for (const sub of subjects) grades[`1|${s.id}|${sub.id}`] = { cl: 12, co: 26 };
  return {
    v: 1, dbv: 92,
    school: { nom: 'École « Les Baobabs »', annee: '2026 - 2027', formule: 'v55', seuilAdmis: 10, trimestres: 3, ville: 'Ségou', opt: { absences: 1 } },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9, titulaire: '', titulaireNom: '' }],
    subjects, students, grades, staff: [],
    // Marked before: a September absence (first term) and a June one (third term).
    attS: { '2026-09-21|e0': 'A', '2027-06-08|e0': 'A' },
  };
}

async function openGrid(doc, now = null) {
  const page = await newAppPage(session, { doc, viewport: { width: 1500, height: 900 } });
  if (now) await page.clock.setFixedTime(now);
  await page.goto(BASE + '#/presence_eleves');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-att-grid');
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  await page.selectOption('.qv-att-month select', '1');
  await page.waitForSelector('.qv-att-grid td[data-date="2026-10-05"]');
  return page;
}

const cell = (page, sid, date) => page.locator(`.qv-att-grid td[data-sid="${sid}"][data-date="${date}"]`);
const rowTotals = (page, sid) => page.locator(`.qv-att-grid tr:has(td[data-sid="${sid}"]) td.qv-att-tot`).allTextContents();

test('a month typed in the grid, then the term card counts its absences', async () => {
  const page = await openGrid(seeded());
  // Clicks: empty → X, and a second student clicked to R.
  await cell(page, 'e0', '2026-10-05').click();
  assert.equal(await cell(page, 'e0', '2026-10-05').textContent(), 'X');
  await cell(page, 'e1', '2026-10-05').click();
  await cell(page, 'e1', '2026-10-05').click();
  assert.equal(await cell(page, 'e1', '2026-10-05').textContent(), 'R');
  // A Sunday takes no mark.
  await cell(page, 'e0', '2026-10-04').click();
  assert.equal(await cell(page, 'e0', '2026-10-04').textContent(), '');
  // The keyboard: X on the first student goes down to the next, which takes J, then P clears the third.
  await cell(page, 'e0', '2026-10-06').click();
  await cell(page, 'e0', '2026-10-06').click();
  await cell(page, 'e0', '2026-10-06').click();
  await cell(page, 'e0', '2026-10-06').click();
  assert.equal(await cell(page, 'e0', '2026-10-06').textContent(), '', 'four clicks come back to present');
  await page.keyboard.press('x');
  await page.keyboard.press('j');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('r');
  assert.equal(await cell(page, 'e0', '2026-10-06').textContent(), 'X');
  assert.equal(await cell(page, 'e1', '2026-10-06').textContent(), 'J');
  assert.equal(await cell(page, 'e1', '2026-10-07').textContent(), 'R');
  // October 2026 has 27 school days (Monday to Saturday).
  assert.deepEqual(await rowTotals(page, 'e0'), ['25', '0', '2', '0', '93 %']);
  assert.deepEqual(await rowTotals(page, 'e1'), ['26', '2', '0', '1', '96 %']);
  const stored = await waitForStored(page, (d) => d.attS?.['2026-10-07|e1'] === 'R', 'the marks of October');
  assert.equal(stored.attS['2026-10-06|e0'], 'A');
  assert.ok(stored.journal.some((j) => j.a === 'Présence du jour'), 'each mark is journalled');

  await page.goto(BASE + '#/bulletins');
  await page.waitForSelector('.rc-student');
  await page.click('button:text-is("Afficher / imprimer")');
  await page.waitForSelector('.qv-pv-docs .rc-card');
  const line = (sid) => page.locator(`.qv-pv-docs .rc-card[data-student="${sid}"] .rc-att`).textContent();
  assert.equal(await line('e0'), 'Assiduité (trimestre) : 3 absence(s), 0 retard(s)', 'October and September, not June');
  assert.equal(await line('e1'), 'Assiduité (trimestre) : 0 absence(s), 2 retard(s)');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the printed sheet is one landscape page with the chosen columns', async () => {
  const page = await openGrid(seeded());
  await cell(page, 'e2', '2026-10-12').click();
  await page.click('button:text-is("🖨 Imprimer")');
  await page.waitForFunction(() => window.qvPrinted === 1);
  const sheet = page.locator('#printroot [data-doc="liste"]');
  assert.equal(await sheet.locator('h2').textContent(), 'Présence — 9e A — Octobre 2026');
  assert.deepEqual(await sheet.locator('thead th.tot').allTextContents(), ['Ret.', 'Abs.'], 'lateness and absences by default');
  const pdf = join(work, 'presence.pdf');
  writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  assert.match(info, /Page size:\s+841\.\d+ x 59[45]/);
  if (process.env.QV_KEEP_PRINTS) {
    execFileSync('cp', [pdf, process.env.QV_KEEP_PRINTS]);
  }
  await page.close();
});

test('the school\'s rates of the term so far, shown and printed', async () => {
  const page = await openGrid(seeded(), new Date('2026-11-15T10:00:00'));
  await cell(page, 'e2', '2026-10-12').click();
  await page.click('button:text-is("📊 Assiduité de l\'école")');
  const dialog = page.locator('.qv-att-rates').first();
  await dialog.waitFor();
  // 1 September to 15 November 2026: 26 + 27 + 12 school days; three students, two absences.
  assert.match(await page.locator('.qv-dlg :text("jour(s) de classe")').textContent(), /Du 01\/09\/2026 au 15\/11\/2026 : 65 jour\(s\) de classe/);
  assert.deepEqual(await dialog.locator('tbody tr').first().locator('td').allTextContents(), ['9e A', '3', '2', '0', '0', '99 %']);
  await page.click('.qv-dlg button:text-is("🖨 Imprimer")');
  await page.waitForFunction(() => window.qvPrinted === 1);
  const pdf = join(work, 'assiduite.pdf');
  writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  assert.match(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }), /Pages:\s+1\n/);
  if (process.env.QV_KEEP_PRINTS) execFileSync('cp', [pdf, `${process.env.QV_KEEP_PRINTS}.rates.pdf`]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('lesson roll call: "Absent" twice clears the mark', async () => {
  const doc = seeded();
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 900 } });
  await page.goto(BASE + '#/presences_seance');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-att-lesson');
  await page.fill('input[aria-label="Date"]', '2026-10-05');
  await page.dispatchEvent('input[aria-label="Date"]', 'change');
  await page.waitForSelector('.qv-att-info:has-text("05/10/2026")');
  const absent = () => page.locator('tr[data-sid="e2"] button:text-is("Absent")');
  await absent().click();
  assert.equal(await absent().getAttribute('aria-pressed'), 'true');
  assert.match(await page.locator('.qv-att-info').textContent(), /saisi par admin/);
  await absent().click();
  assert.equal(await absent().getAttribute('aria-pressed'), 'false');
  const stored = await waitForStored(page, (d) => d.attSeance?.['2026-10-05|c9|0'] && !d.attSeance['2026-10-05|c9|0'].marks.e2, 'the roll call');
  assert.deepEqual(stored.attSeance['2026-10-05|c9|0'].marks, {});
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the menu shows the lessons of today still waiting for their roll call', async () => {
  const doc = seeded();
  // Monday 5 October 2026 at 10:30: the 07h45 and 08h45 lessons have started, the 11h00 one not yet.
  doc.edt = { periodes: ['07h45-08h45', '08h45-09h45', '09h45-10h00|R', '10h00-11h00', '11h00-12h00'], jours: [1, 2, 3, 4, 5, 6],
    slots: [0, 1, 4].map((periode) => ({ classId: 'c9', jour: 1, periode, subjectId: 's0' })) };
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 900 } });
  await page.clock.setFixedTime(new Date('2026-10-05T10:30:00'));
  await page.goto(BASE + '#/presences_seance');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-att-lesson');
  const entry = page.locator('a.qv-nav-link[href="#/sp_vie"] .qv-nav-badge');
  const tab = page.locator('.qv-space-tabs button:has-text("Présences par séance") .qv-nav-badge');
  assert.equal(await entry.textContent(), '2');
  assert.equal(await tab.textContent(), '2');
  // The roll call of the first lesson taken: one left.
  await page.locator('tr[data-sid="e0"] button:text-is("Présent")').click();
  await page.waitForSelector('a.qv-nav-link[href="#/sp_vie"] .qv-nav-badge:text-is("1")');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('parent alerts: the day\'s absents queued, one marked sent', async () => {
  const doc = seeded();
  doc.students[0].tel = '+223 76 12 34 56';
  doc.attS['2026-10-05|e1'] = 'A';
  const page = await openGrid(doc, new Date('2026-10-05T16:00:00'));
  await page.click('button:text-is("📣 Alertes parents")');
  const dialog = page.locator('.qv-dlg:has(.qv-alerts)');
  await dialog.locator('p:text-is("Aucune alerte en file pour ce jour.")').waitFor();
  await dialog.locator('input[aria-label="Date"]').fill('2026-09-21');
  await dialog.locator('input[aria-label="Date"]').dispatchEvent('change');
  await dialog.locator('button:text-is("Mettre en file les absents du jour (1)")').click();
  await dialog.locator('tr[data-sid="e0"]').waitFor();
  const row = dialog.locator('tr[data-sid="e0"]');
  assert.deepEqual((await row.locator('td').allTextContents()).slice(0, 3), ['Awa DIARRA', '+22376123456', '⏳ en attente']);
  const text = 'Bonjour, nous vous informons que Awa DIARRA était absent(e) le 21/09/2026 au École « Les Baobabs ». Merci de nous contacter en cas de besoin.';
  assert.equal(await row.locator('a:text-is("SMS")').getAttribute('href'), `sms:+22376123456?body=${encodeURIComponent(text)}`);
  assert.match(await row.locator('a:text-is("WhatsApp")').getAttribute('href'), /^whatsapp:\/\/send\?phone=22376123456&text=Bonjour%2C/);
  await row.locator('button:text-is("✓ Envoyée")').click();
  await dialog.locator('tr[data-sid="e0"] td:text-is("✓ envoyée")').waitFor();
  // Back to today: one absent without a phone.
  await dialog.locator('input[aria-label="Date"]').fill('2026-10-05');
  await dialog.locator('input[aria-label="Date"]').dispatchEvent('change');
  await dialog.locator('button:text-is("Mettre en file les absents du jour (1)")').click();
  assert.deepEqual((await dialog.locator('tr[data-sid="e1"] td').allTextContents()).slice(0, 3), ['Bakary KONÉ', 'non renseigné', '⏳ en attente']);
  const stored = await waitForStored(page, (d) => d.alertsP?.length === 2, 'the queued alerts');
  const sent = stored.alertsP.find((a) => a.sid === 'e0');
  assert.deepEqual([sent.k, sent.d, sent.st, !!sent.tm], ['2026-09-21|e0', '2026-09-21', 'ok', true]);
  assert.ok(stored.journal.some((j) => j.a === 'Alertes parents mises en file' && j.d === '9e A 21/09/2026 : 1'));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('absences read from a photographed sheet: analysed, checked, applied', async () => {
  const doc = seeded();
  doc.attS['2026-10-06|e2'] = 'R';
  const page = await openGrid(doc);
  // A synthetic October sheet framed as the default sliders expect: 31 day columns, 3 student rows.
  const png = await page.evaluate(() => {
    const [w, h] = [1240, 600];
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, w, h);
    const cw = (0.8 * w) / 31;
    const ch = (0.83 * h) / 3;
    const cross = (row, col) => {
      g.strokeStyle = '#123';
      g.lineWidth = 7;
      const x = 0.18 * w + col * cw;
      const y = 0.12 * h + row * ch;
      g.beginPath();
      g.moveTo(x + 0.2 * cw, y + 0.2 * ch); g.lineTo(x + 0.8 * cw, y + 0.8 * ch);
      g.moveTo(x + 0.8 * cw, y + 0.2 * ch); g.lineTo(x + 0.2 * cw, y + 0.8 * ch);
      g.stroke();
    };
    cross(1, 4);  // Bakary, Monday 5
    cross(0, 3);  // Sunday 4: no school
    cross(2, 5);  // Chaka, Tuesday 6, already "R"
    return c.toDataURL('image/png').split(',')[1];
  });
  await page.click('button:text-is("📷 Importer depuis une image")');
  const dialog = page.locator('.qv-dlg:has(.qv-img-import)');
  await dialog.locator('button:text-is("🔎 Analyser")').click();
  await page.waitForSelector('#qv-notices :text("Choisissez d\'abord une image.")');
  await dialog.locator('input[type=file]').setInputFiles({ name: 'fiche.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  await page.waitForFunction(() => document.querySelector('.qv-img-view')?.width > 0);
  await dialog.locator('button:text-is("🔎 Analyser")').click();
  await dialog.locator('.qv-img-results').waitFor();
  assert.equal(await dialog.locator('.qv-img-sum').textContent(),
    "2 marque(s) détectée(s) — 1 proposée(s) comme absence (X). Rien n'est enregistré avant « Appliquer ». Les cases déjà renseignées ne sont jamais modifiées sans votre coche.");
  const rows = dialog.locator('.qv-img-results tbody tr');
  assert.deepEqual((await rows.nth(0).locator('td').allTextContents()).slice(1, 4), ['Bakary KONÉ', 'Lundi 5', '—']);
  assert.deepEqual((await rows.nth(1).locator('td').allTextContents()).slice(1, 4), ['Chaka TRAORÉ', 'Mardi 6', 'R']);
  assert.equal(await rows.nth(1).locator('input').isChecked(), false, 'a filled cell waits for the user\'s tick');
  await dialog.locator('button:text-is("Appliquer la sélection")').click();
  await cell(page, 'e1', '2026-10-05').filter({ hasText: 'X' }).waitFor();
  assert.equal(await cell(page, 'e2', '2026-10-06').textContent(), 'R');
  const stored = await waitForStored(page, (d) => d.attS?.['2026-10-05|e1'] === 'A', 'the applied absence');
  assert.ok(stored.journal.some((j) => j.a === 'Import absences (image)' && j.d === '9e A Octobre 2026 : 1 absence(s) après vérification'));
  assert.deepEqual(page.errors, []);
  await page.close();
});
