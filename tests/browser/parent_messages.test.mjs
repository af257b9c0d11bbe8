// Messages to parents in a real browser against the real host: marks typed in the grade grid and an
// absence clicked in the day grid prepare messages, which the page "notifnotes" sends by a link or
// marks as communicated, and which are stored with the document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function seeded() {
  const subjects = ['Français', 'Mathématiques'].map((lib, i) => ({ id: `s${i}`, classId: 'c7', lib, coef: 2, mode: 'Comptée', ordre: i }));
  return {
    v: 1, dbv: 92, mig223: 1,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', formule: 'v55', trimestres: 3 },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c7', lib: '7e A', niveau: 7, serie: '', titulaire: '', titulaireNom: '' }],
    subjects,
    students: [
      { id: 'e0', classId: 'c7', nom: 'Diarra', prenoms: 'Awa', tel: '+223 76 11 22 33' },
      { id: 'e1', classId: 'c7', nom: 'Koné', prenoms: 'Bakary', tel: '' },
    ],
    grades: {}, staff: [], attS: {},
  };
}

async function open(route) {
  const page = await newAppPage(session, { doc: seeded(), viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => {
    sessionStorage.setItem('qv_bkask', '1');
    window.open = (url) => { (window.qvOpened ||= []).push(url); return null; };
  });
  await page.clock.setFixedTime(new Date('2026-11-03T10:00:00'));
  await page.goto(BASE + '#/' + route);
  await loginAsAdmin(page);
  return page;
}

const mark = (page, student, subject, field) => page.locator(`input.qv-mark[data-s="${student}"][data-j="${subject}"][data-f="${field}"]`);
const rowOf = (page, sid) => page.locator(`.qv-msg-table tr[data-sid="${sid}"]`);

test('12 then 14 typed for one mark make one message worth 14; WhatsApp and ✔ mark them sent', async () => {
  const page = await open('notes');
  await page.waitForSelector('.qv-grade-grid');
  for (const value of ['12', '14']) {
    await mark(page, 'e0', 's1', 'cl').fill(value);
    await mark(page, 'e0', 's1', 'cl').press('Tab');
  }
  await mark(page, 'e1', 's0', 'co').fill('31');
  await mark(page, 'e1', 's0', 'co').press('Tab');
  await page.goto(BASE + '#/notifnotes');
  await page.waitForSelector('.qv-msg-table');
  assert.equal(await page.locator('[data-count]').textContent(), '2 message(s) à envoyer');
  assert.equal(await rowOf(page, 'e0').locator('td').nth(3).textContent(), 'Mathématiques : 14/20');
  // Bakary has no number: no link, the reason shown, "✔" still works.
  const ali = rowOf(page, 'e1');
  assert.equal(await ali.getByRole('button', { name: '💬 WhatsApp' }).count(), 0);
  assert.match(await ali.textContent(), /aucun.*Pas de numéro de téléphone/);
  await ali.getByRole('button', { name: 'Marquer comme communiqué' }).click();
  // "Envoyer le suivant" opens Awa's link, with her number and the whole text encoded.
  await page.getByRole('button', { name: '💬 Envoyer le suivant' }).click();
  await page.waitForFunction(() => document.querySelector('[data-count]')?.textContent === '0 message(s) à envoyer');
  const [url] = await page.evaluate(() => window.qvOpened);
  assert.ok(url.startsWith('whatsapp://send?phone=22376112233&text='), url);
  assert.equal(decodeURIComponent(url.split('&text=')[1]),
    'Bonjour, École des Baobabs : note de classe du 03/11/2026 de Awa DIARRA (7e A) — Mathématiques (note de classe) : 14/20. Cordialement, la Direction.');
  const stored = await waitForStored(page, (db) => (db.notifs || []).filter((m) => m.sent).length === 2, 'both messages sent');
  assert.deepEqual(stored.notifs.map((m) => m.via).sort(), ['WhatsApp', 'autre moyen']);
  await page.getByRole('tab', { name: 'Envoyés' }).click();
  assert.equal(await page.locator('[data-count]').textContent(), '2 message(s)');
  await page.close();
});

test('an absence clicked then cleared leaves no message; a kept absence is listed with its tag', async () => {
  const page = await open('presence_eleves');
  await page.waitForSelector('.qv-att-grid');
  await page.selectOption('.qv-att-month select', '2');
  const cell = (sid) => page.locator(`.qv-att-grid td[data-sid="${sid}"][data-date="2026-11-03"]`);
  await cell('e0').click();
  for (let i = 0; i < 3; i += 1) await cell('e1').click();
  await cell('e1').click();
  await waitForStored(page, (db) => db.attS?.['2026-11-03|e0'] === 'A' && !db.attS?.['2026-11-03|e1'], 'the marks');
  await page.goto(BASE + '#/notifnotes');
  await page.waitForSelector('.qv-msg-table');
  assert.equal(await page.locator('.qv-msg-table tbody tr').count(), 1);
  assert.equal(await rowOf(page, 'e0').locator('.qv-tag').textContent(), 'Absence du 03/11/2026');
  // Turning attendance messages off is kept in the document.
  await page.locator('input[data-notif="abs"]').uncheck();
  await waitForStored(page, (db) => db.school.notifAbs === false, 'the setting');
  await page.close();
});
