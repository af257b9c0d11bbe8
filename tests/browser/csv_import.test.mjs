// A student list saved as CSV by Excel or Notepad on a French Windows, imported through the real
// page: Windows-1252, UTF-16 with its mark and UTF-8 without one all give the same accented names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const HEADER = 'NOM;PRÉNOMS;SEXE (M ou F);NAISSANCE (JJ/MM/AAAA);LIEU DE NAISSANCE;PARENT / TUTEUR;TÉLÉPHONE';
const line = (nom, prenoms) => `${nom};${prenoms};F;12/05/2013;Ségou;Mme Aïssata ${nom};66 00 00 01`;

const CP1252 = { 'É': 0xC9, 'é': 0xE9, 'è': 0xE8, 'ï': 0xEF, 'Œ': 0x8C, 'œ': 0x9C };
const encodings = {
  'Windows-1252': (text) => Buffer.from([...text].map((ch) => CP1252[ch] ?? ch.charCodeAt(0))),
  'UTF-16 LE': (text) => Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(text, 'utf16le')]),
  'UTF-8 sans marque': (text) => Buffer.from(text, 'utf8'),
};

test('a CSV in Windows-1252, UTF-16 or UTF-8 is imported with its accented letters', async () => {
  const page = await newAppPage(session, {
    doc: {
      v: 1, dbv: 92, school: { nom: 'École des Baobabs', annee: '2026 - 2027' }, users: [ADMIN], journal: [], perms: {},
      seq: { recu: 1, mat: 1 }, classes: [{ id: 'c7', lib: '7e A', niveau: 7 }], subjects: [], students: [], grades: {},
      payments: [],
    },
  });
  await page.goto(BASE + '#/eleves');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-stu-total');
  const names = [['KONÉ', 'Aïcha'], ['TRAORÉ', 'Hélène'], ['CŒUR', 'Zoé']];
  let count = 0;
  for (const [[nom, prenoms], [what, encode]] of names.map((n, k) => [n, Object.entries(encodings)[k]])) {
    await page.click('button:has-text("📥 Importer (Excel)")');
    await page.selectOption('#qv-stu-import-class', 'c7');
    await page.setInputFiles('#qv-stu-import-file', {
      name: 'eleves.csv', mimeType: 'text/csv', buffer: encode(`${HEADER}\r\n${line(nom, prenoms)}\r\n`),
    });
    await page.click('#qv-stu-import-run');
    await page.locator('#qv-stu-import-go').click().catch(async (error) => {
      throw new Error(`${what}: ${await page.locator('.qv-dlg').last().innerText()} (${error.message})`);
    });
    const done = page.locator('.qv-dlg', { hasText: 'Import terminé' });
    await done.locator('button:has-text("OK")').click();
    count += 1;
    const stored = await waitForStored(page, (d) => d.students.length === count, `${what}: the imported student`);
    const student = stored.students[count - 1];
    assert.deepEqual([student.nom, student.prenoms, student.lieu, student.parent], [nom, prenoms, 'Ségou', `Mme Aïssata ${nom}`], what);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
