// The timetable import and the lesson log in a real browser against the real host: a timetable
// written by LibreOffice as .docx and converted to PDF gives the same lessons through the import
// card (the PDF read by PDF.js in its worker); bad files leave the grid as it was; the lesson log
// offers a two-hour lesson as one, stores a PDF attached twice once, and prints 40 long entries on
// A4 pages at the smallest size.
//
// Set QV_KEEP_PRINTS to a folder to keep the PDFs and their PNG renderings there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored, storedDocument } from './harness.mjs';
import { makeTimetableFiles, TIMETABLE_SUBJECTS } from '../../app/attendance/timetable_import_fixture.js';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const NOTICE = '.qv-note-text';
const PERIODES = ['07h45-08h45', '08h45-09h45', '09h45-10h00|R', '10h00-11h00', '11h00-12h00', '12h00-12h15|R',
  '12h15-13h15', '13h15-14h15'];

let session;
let work;
let files;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-cahier-'));
  files = makeTimetableFiles();
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function school(extra = {}) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'Collège des Baobabs', annee: '2026 - 2027' },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c6', lib: '6e A', niveau: 7 }, { id: 'c7', lib: '6e B', niveau: 7 }],
    subjects: [
      ...TIMETABLE_SUBJECTS.map(({ lib, groupe }, i) => ({ id: `s${i}`, classId: 'c6', lib, groupe, ordre: i })),
      { id: 'b0', classId: 'c7', lib: 'mathématiques ', ordre: 0 }, { id: 'b1', classId: 'c7', lib: 'Anglais', ordre: 1 },
    ],
    staff: [{ id: 't1', civ: 'M.', nom: 'Diarra Moussa', fonction: 'Enseignant' }],
    students: [],
    edt: { periodes: [...PERIODES], jours: [1, 2, 3, 4, 5], slots: [{ classId: 'c6', jour: 6, periode: 0, subjectId: 's0' }] },
    ...extra,
  };
}

async function openPage(doc, route) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 1000 } });
  await page.goto(BASE + route);
  await loginAsAdmin(page);
  return page;
}

async function chooseFile(page, selector, name, bytes) {
  await page.setInputFiles(selector, { name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

const lessons = (doc, classId) => doc.edt.slots.filter((s) => s.classId === classId).map((s) => `${s.jour}|${s.periode}|${s.subjectId}`).sort();

test('the same timetable as .docx and as PDF gives the same lessons; bad files change nothing', async () => {
  const page = await openPage(school(), '#/edt');
  await page.waitForSelector('.qv-edt-import-card');
  const importFile = async (name, bytes) => {
    await chooseFile(page, '.qv-edt-import-file', name, bytes);
    await page.click('.qv-edt-import-go');
  };
  // The confirmation, or the notice that came instead of it.
  const question = async () => {
    const failed = `${NOTICE}:has-text("Import impossible")`;
    await page.waitForSelector(`.qv-dlg-title:text-is("Confirmation"), ${failed}`);
    if (!await page.isVisible('.qv-dlg-title:text-is("Confirmation")')) assert.fail(await page.textContent(failed));
    return page.textContent('.qv-dlg-body');
  };

  await importFile('edt.docx', files.docx);
  const asked = await question();
  assert.equal(asked, '14 cours reconnus pour 6e A. Non reconnus (1) : Musique. Remplacer l\'emploi du temps de 6e A ?');
  await page.click('.qv-dlg-btns button:text-is("Importer")');
  await page.waitForSelector(`${NOTICE}:text-is("14 cours importés dans 6e A.")`);
  const fromWord = await waitForStored(page, (d) => lessons(d, 'c6').length === 14, 'the Word import');
  assert.ok(lessons(fromWord, 'c6').includes('1|0|s0') && lessons(fromWord, 'c6').includes('5|3|s7'), 'Monday maths, Friday ECM');
  assert.ok(fromWord.journal.some((e) => e.a === 'Emploi du temps importé'));

  await importFile('edt.pdf', files.pdf);
  assert.equal(await question(), asked);
  await page.click('.qv-dlg-btns button:text-is("Importer")');
  await page.waitForSelector(`${NOTICE}:text-is("14 cours importés dans 6e A.")`);
  const fromPdf = await storedDocument(page);
  assert.deepEqual(lessons(fromPdf, 'c6'), lessons(fromWord, 'c6'));

  const bad = [
    ['edt.doc', Buffer.from([0xD0, 0xCF, 0x11, 0xE0, 0xA1]), 'ancien document Word (.doc)'],
    ['edt.docx', files.docx.subarray(0, files.docx.length - 300), 'fichier Word illisible'],
    ['scan.pdf', files.scannedPdf, 'ce PDF ne contient aucun texte (document scanné ?)'],
    ['protege.pdf', files.lockedPdf, 'ce PDF est protégé par un mot de passe'],
  ];
  for (const [name, bytes, message] of bad) {
    await importFile(name, bytes);
    const notice = page.locator(NOTICE, { hasText: message });
    await notice.waitFor();
    assert.match(await notice.first().textContent(), /^Import impossible : /);
  }
  assert.deepEqual(lessons(await storedDocument(page), 'c6'), lessons(fromWord, 'c6'));

  // The copy matches subject names without regard to case or spaces.
  await page.click('.qv-edt-import-copy');
  await page.waitForSelector('.qv-dlg-title:text-is("Confirmation")');
  assert.equal(await page.textContent('.qv-dlg-body'), 'Remplacer l\'emploi du temps de 6e B par celui de 6e A ? (les matières de même nom sont reprises)');
  await page.click('.qv-dlg-btns button:text-is("Copier")');
  await page.waitForSelector(`${NOTICE}:text-is("6 cours copiés, 8 non repris (matière absente dans 6e B).")`);
  const copied = await waitForStored(page, (d) => lessons(d, 'c7').length === 6, 'the copy');
  assert.ok(lessons(copied, 'c7').includes('1|0|b0'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

const MONDAY = '2027-02-15';

async function printToPng(page, name, trigger) {
  await page.evaluate(() => { window.qvPrinted = 0; window.print = () => { window.qvPrinted += 1; }; });
  await trigger();
  await page.waitForFunction(() => window.qvPrinted === 1);
  const sizes = await page.evaluate(() => [...document.querySelectorAll('#printroot [data-doc]')].map((n) => n.style.fontSize));
  const pdf = join(work, `${name}.pdf`);
  writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-r', '60', '-png', pdf, join(work, name)]);
  const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
  if (process.env.QV_KEEP_PRINTS) {
    copyFileSync(pdf, join(process.env.QV_KEEP_PRINTS, `${name}.pdf`));
    execFileSync('pdftoppm', ['-r', '60', '-png', pdf, join(process.env.QV_KEEP_PRINTS, name)]);
  }
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  return { info, text, sizes, pages: Number(info.match(/^Pages:\s+(\d+)/m)[1]) };
}

test('the lesson log: a two-hour lesson offered as one, one stored copy of a PDF attached twice, 40 long entries printed', async () => {
  const slots = [0, 1].map((periode) => ({ classId: 'c6', jour: 1, periode, subjectId: 's0' }));
  const page = await openPage(school({ edt: { periodes: [...PERIODES], jours: [1, 2, 3, 4, 5], slots } }), '#/cahier');
  await page.waitForSelector('text=Aucune entrée. Cliquez sur « Nouvelle entrée ».');
  const sheet = Buffer.from('%PDF-1.4\n% fiche d\'exercices\n');
  for (const title of ['Les fractions', 'Exercices']) {
    await page.click('button:text-is("Nouvelle entrée")');
    await page.waitForSelector('.qv-dlg-title:text-is("Nouvelle entrée — 6e A")');
    await page.fill('.qv-dlg input[type=date] >> nth=0', MONDAY);
    await page.dispatchEvent('.qv-dlg input[type=date] >> nth=0', 'change');
    assert.equal(await page.locator('.qv-cahier-lesson option').first().textContent(), '07h45 → 09h45 — Mathématiques (2 h)');
    await page.fill('.qv-dlg input[placeholder="Ex. Les fractions"]', title);
    await chooseFile(page, '.qv-cahier-pdf', 'fiche.pdf', sheet);
    await page.waitForSelector('.qv-cahier-pdf-state:has-text("PDF prêt : fiche.pdf (1 ko)")');
    await page.click('.qv-dlg-btns button:text-is("Enregistrer")');
    await page.waitForSelector('.qv-dlg', { state: 'detached' });
  }
  let stored = await waitForStored(page, (d) => (d.cahier || []).length === 2, 'two entries');
  assert.deepEqual(stored.cahier.map((e) => [e.per, e.nb, e.pdf.fid]), [[0, 2, stored.cahier[0].pdf.fid], [0, 2, stored.cahier[0].pdf.fid]]);
  assert.equal(Object.keys(stored.pdfs).length, 1);
  assert.equal(await page.locator('.qv-cahier-table tbody tr').first().locator('td').nth(1).textContent(), '07h45 → 09h45 (2 h)');

  // A file that is not a PDF is refused as soon as it is chosen.
  await page.click('button:text-is("Nouvelle entrée")');
  await chooseFile(page, '.qv-cahier-pdf', 'photo.pdf', Buffer.from('GIF89a'));
  await page.waitForSelector(`${NOTICE}:text-is("Ce fichier n'est pas un PDF.")`);
  await page.click('.qv-dlg-btns button:text-is("Annuler")');

  for (let i = 0; i < 2; i++) {
    await page.locator('.qv-cahier-table button:text-is("Supprimer")').first().click();
    await page.click('.qv-dlg-btns button:text-is("Supprimer")');
    await page.waitForSelector(`.qv-cahier-table tbody tr >> nth=${1 - i}`, { state: 'detached' });
  }
  stored = await waitForStored(page, (d) => d.cahier.length === 0, 'entries deleted');
  assert.deepEqual(stored.pdfs, {}, 'the file leaves with its last entry');

  // Forty long entries of the month, written behind the page's back, then the compact print.
  const long = 'Étude des fractions décimales, comparaison, addition et soustraction avec des exemples au tableau. ';
  const cahier = Array.from({ length: 40 }, (_, i) => ({
    id: `e${i}`, annee: '2026 - 2027', classId: 'c6', subjectId: `s${i % 8}`, staffId: 't1', date: `2027-02-${String(1 + (i % 27)).padStart(2, '0')}`,
    per: 0, nb: 1, titre: `Leçon ${i + 1}`, contenu: long.repeat(3), travail: 'Exercices 4 à 9 page 58, rédiger les réponses au propre. '.repeat(2),
    pourLe: '2027-03-01', pdf: null, publi: 'Non publiée', by: 'admin', t: '2027-02-01T08:00:00Z',
  }));
  await page.context().close();
  const printing = await openPage(school({ cahier }), '#/cahier');
  await printing.waitForSelector('.qv-cahier-table');
  await printing.click('button:text-is("Imprimer le mois (une page)")');
  await printing.fill('.qv-dlg input[type=month]', '2027-02');
  const printed = await printToPng(printing, 'cahier-compact', () => printing.click('.qv-dlg-btns button:text-is("Aperçu et impression")'));
  assert.match(printed.info, /Page size:\s+59\d\.\d+ x 841\.\d+ pts \(A4\)/);
  // Each page of the document holds on one sheet: none spills onto the next.
  assert.ok(printed.sizes.length >= 2 && printed.sizes.length <= 5, `${printed.sizes.length} pages`);
  assert.equal(printed.pages, printed.sizes.length);
  assert.match(printed.text, /CAHIER DE TEXTE - FÉVRIER 2027 - 2026 - 2027/);
  assert.match(printed.text, /6e A - 40 entrée\(s\) - page 1\/\d/);
  assert.deepEqual([...new Set(printed.sizes)], ['6.5pt']);
  const plain = await printToPng(printing, 'cahier-liste', () => printing.click('.qv-toolbar button:text-is("Imprimer")'));
  assert.match(plain.text, /CAHIER DE TEXTE — 6e A — 2026 - 2027/);
  assert.ok(plain.text.search(/Leçon 1(?!\d)/) < plain.text.indexOf('Leçon 27'), 'oldest first');
  // The teacher's space, seen by the administrator, lists the teacher's last entries of the log.
  await printing.goto(BASE + '#/espace_ens');
  await printing.waitForSelector('h3:text-is("Bonjour, M. Diarra Moussa")');
  assert.equal(await printing.locator('.qv-card:has(h3:text-is("Dernières entrées du cahier de texte")) tbody tr').count(), 5);
  assert.deepEqual(printing.errors, []);
  await printing.context().close();
});
