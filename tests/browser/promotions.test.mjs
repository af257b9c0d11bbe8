// Promotion proposals in a real browser against the real host: the teachers' choice saved and
// journalled through the page, and the table of a class printed to A4 landscape pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';
import { pdfPageCount, pngDataUrl } from '../../app/core/formats/office_check.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const SIZE = 30;

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-promotions-'));
});
after(async () => { await session?.close(); });

function seeded() {
  const subjects = [{ id: 'm', classId: 'c9', lib: 'Mathématiques', coef: 2, mode: 'Comptée', ordre: 1 }];
  const students = [];
  const grades = {};
  const propX = {};
  for (let i = 0; i < SIZE; i += 1) {
    const id = `e${i}`;
    students.push({
      id, classId: 'c9', nom: `Coulibaly${i}`, prenoms: `Mariam Kadiatou ${i}`, sexe: i % 2 ? 'M' : 'F', statut: 'Ancien',
      naiss: i % 7 === 3 ? '' : `2011-0${1 + (i % 9)}-1${i % 10}`, lieu: 'Ségou',
    });
    propX[id] = { p_red1: i % 5 === 0 ? '8e' : 'Néant', p_red2: i % 10 === 0 ? '9e' : 'Néant', p_red3: 'Néant', p_perePren: 'Moussa', p_merePren: 'Aminata', p_mereNom: 'Traoré', p_quartier: 'Médine', p_transf: i === 3 };
    for (const p of [1, 2, 3]) grades[`${p}|${id}|m`] = { cl: 5 + (i % 12), co: 4 + ((i * 3) % 14) };
  }
  return {
    v: 1, dbv: 92,
    school: {
      nom: 'Groupe scolaire « Les Baobabs de Ségou »', annee: '2026 - 2027', cap: 'Académie de Ségou — CAP de Ségou', ville: 'Ségou',
      directeur: 'M. Sangaré Oumar', formule: 'moy2', seuilAdmis: 10, trimestres: 3, cachet: pngDataUrl(60, 40),
    },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9, titulaire: '', titulaireNom: '' }],
    subjects, students, grades, staff: [], propX,
  };
}

test('the teachers\' choice is kept for the year and the class table prints on A4 landscape', async () => {
  const page = await newAppPage(session, { doc: seeded(), viewport: { width: 1500, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/propositions');
  await loginAsAdmin(page);
  await page.waitForSelector('.pp-card');
  assert.match(await page.locator('.pp-card h3').textContent(), /^Classe de 9e A — deuxième cycle — par ordre de mérite$/);
  const first = page.locator('.pp-choice').first();
  assert.match(await first.locator('option').first().textContent(), /^Suggestion : Admis(e)?$/);
  await first.selectOption('R');
  const stored = await waitForStored(page, (d) => Object.values(d.propX || {}).some((r) => r['d_2026 - 2027'] === 'R'), 'the choice');
  assert.ok(stored.journal.some((e) => e.a === 'Proposition de passage' && / : Red$/.test(e.d)), 'journalled');

  await page.click('button:text-is("🖨 Cette classe")');
  const sheets = page.locator('.qv-pv-docs [data-doc="prop"]');
  await sheets.first().waitFor();
  const count = await sheets.count();
  assert.ok(count >= 2, `${count} pages`);
  assert.equal(await sheets.locator('td.pp-grey').count(), 3 * 4, 'three grey cells for each of the four students without birth date');
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('.qv-pv-bar button:has-text("Imprimer / PDF")');
  await page.waitForFunction((n) => document.body.classList.contains('printing') && document.querySelectorAll('#printroot [data-doc]').length === n, count);
  await page.emulateMedia({ media: 'print' });
  const outside = await page.evaluate(() => {
    const out = [];
    for (const sheet of document.querySelectorAll('#printroot [data-doc]')) {
      const box = sheet.getBoundingClientRect();
      for (const n of sheet.querySelectorAll('tr, .pp-signs')) {
        const b = n.getBoundingClientRect();
        if (b.bottom > box.bottom + 0.5 || b.right > box.right + 0.5) out.push(n.textContent.slice(0, 30));
      }
    }
    return out;
  });
  assert.deepEqual(outside, []);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  assert.equal(pdfPageCount(pdf), count);
  const file = join(work, 'propositions.pdf');
  writeFileSync(file, pdf);
  execFileSync('pdftoppm', ['-png', '-r', '60', file, join(work, 'propositions')]);
  console.log(`# pages rendered in ${work}`);
  await page.emulateMedia({ media: 'screen' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.close();
});

test('the transfers to the 9th year print on one page of ten rows at least', async () => {
  const page = await newAppPage(session, { doc: seeded(), viewport: { width: 1500, height: 1000 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/propositions');
  await loginAsAdmin(page);
  await page.waitForSelector('.pp-print');
  await page.click('.pp-print button:text-is("Aucune")');
  await page.click('.pp-print button:text-is("🖨 Aperçu et impression de la sélection")');
  await page.getByText('Cochez au moins un document.').waitFor();
  await page.locator('.pp-print label', { hasText: "Les transferts arrivés en 9e année d'études" }).locator('input').check();
  await page.click('.pp-print button:text-is("🖨 Aperçu et impression de la sélection")');
  const sheets = page.locator('.qv-pv-docs [data-doc="prop"]');
  await sheets.first().waitFor();
  assert.equal(await sheets.count(), 1);
  assert.equal(await sheets.locator('tbody tr').count(), 10);
  assert.match(await sheets.locator('tbody tr').first().textContent(), /^1Mariam Kadiatou 3COULIBALY3MSégouMoussa COULIBALY3Aminata TRAORÉ639NéantNéantNéant/);
  assert.equal(await sheets.locator('tbody tr').first().locator('td.pp-grey').count(), 3, 'no birth date');
  await page.close();
});
