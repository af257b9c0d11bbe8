// Students in a real browser against the real host: enrolling through the form (live sibling
// note, optional subject, the family question answered "no"), importing a filled template
// through the file input (preview cancelled, then accepted), and finding both after a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';
import { templateWorkbook } from '../../app/core/formats/xlsx_writer.js';
import { templateSheets } from '../../app/academics/students_import_logic.js';

const NOTICE = '.qv-note-text';
const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const TOP = '.qv-dlg-back:last-of-type .qv-dlg';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const CLASSES = [
  { id: 'c7', lib: '7e A', niveau: 7, serie: '', titulaire: '', titulaireNom: '' },
  { id: 'c3', lib: '3e A', niveau: 3, serie: '', titulaire: '', titulaireNom: '' },
];

function seededDocument() {
  const stamp = '2026-09-01T08:00:00.000Z';
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027' },
    users: [ADMIN], journal: [], perms: {}, seq: { recu: 1, mat: 7, fam: 2, par: 2 },
    classes: CLASSES,
    subjects: [
      { id: 's1', classId: 'c7', lib: 'Français', coef: 3, mode: 'Comptée', ordre: 0 },
      { id: 's2', classId: 'c7', lib: 'Musique', coef: 1, mode: 'Facultative', ordre: 1 },
    ],
    staff: [],
    students: [{ id: 'e1', mat: '2025-0001', classId: 'c3', nom: 'Koné', prenoms: 'Mariam', sexe: 'F', tel: '76 12 34 56',
      parent: 'Mme Awa KONE', statut: 'Ancien' }],
    familles: [{ id: 'f1', fam: 'FAM-2026-00001', statut: 'active', cree: stamp, maj: stamp }],
    responsables: [{ id: 'g1', par: 'PAR-2026-00001', famId: 'f1', nom: 'KONE', prenoms: 'Awa', tel: '76123456', tel2: '',
      whatsapp: '', email: '', statut: 'actif', pays: 'Mali', cree: stamp, maj: stamp, prov: false }],
    liens: [{ id: 'l1', parId: 'g1', studentId: 'e1', type: 'mere', principal: true, statut: 'actif', debut: '2026-09-01', fin: null }],
    grades: {}, propX: {}, payments: [],
  };
}

async function openApp(doc) {
  const page = await newAppPage(session, { doc });
  await page.goto(BASE + '#/eleves');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-stu-total');
  return page;
}

const listNames = (page) => page.locator('.qv-table tbody tr td:nth-child(3)').allTextContents();

test('enrolling by the form: sibling note, exemption, "no" to the family question makes a separate family', async () => {
  const page = await openApp(seededDocument());
  await page.click('button:has-text("➕ Nouvelle inscription")');
  const form = page.locator('.qv-stu-dlg');
  assert.equal(await form.locator('.qv-dlg-title').textContent(), 'Nouvelle inscription');
  await form.locator('[data-k="nom"]').fill('Traoré');
  // Markup typed in a name stays text everywhere it is shown.
  await form.locator('[data-k="prenoms"]').fill('Issa <b>Ali</b>');
  await form.locator('[data-k="parent"]').fill('M. Bakary TRAORE');
  await form.locator('[data-k="tel"]').fill('76-12-34-56');
  const note = form.locator('.qv-stu-live');
  await note.waitFor();
  assert.match(await note.textContent(), /^Même téléphone \(frère ou soeur \?\) : Mariam KONÉ - 3e A \(2025-0001\)\./);
  assert.equal(await form.locator('[data-k="classId"]').inputValue(), 'c7');
  await form.locator('.qv-stu-inapte label:has-text("Musique — inapte") input').check();
  await form.locator('button:text-is("Enregistrer")').click();

  const question = page.locator('.qv-dlg', { hasText: 'Même famille que Awa KONE ?' });
  await question.waitFor();
  assert.equal(await question.locator('.qv-pre').textContent(), 'Même famille que Awa KONE ? Le téléphone 76-12-34-56 est '
    + 'déjà enregistré (enfants : Mariam KONÉ). Répondez « Même famille » pour rattacher Issa <b>Ali</b> TRAORÉ à ce '
    + 'responsable, ou annulez pour créer une famille séparée.');
  await question.locator('button:has-text("Annuler")').click();
  await page.locator(NOTICE, { hasText: 'Famille FAM-2026-00002 créée : Bakary TRAORE est le responsable de' }).waitFor();

  const stored = await waitForStored(page, (d) => d.liens?.length === 2, 'the new family');
  const student = stored.students.find((s) => s.nom === 'Traoré');
  assert.equal(student.mat, '2026-0007');
  assert.equal(stored.seq.mat, 8);
  assert.deepEqual(student.inapte, ['s2']);
  assert.equal(stored.propX[student.id].p_anRec, 2026);
  const guardian = stored.responsables.find((g) => g.id !== 'g1');
  assert.deepEqual([guardian.nom, guardian.prenoms, guardian.par], ['TRAORE', 'Bakary', 'PAR-2026-00002']);
  assert.equal(stored.familles.length, 2);
  const link = stored.liens.find((l) => l.studentId === student.id);
  assert.deepEqual([link.parId, link.type, link.principal], [guardian.id, 'pere', true]);
  assert.ok(stored.journal.some((j) => j.a === 'Inscription' && j.d === 'Traoré Issa <b>Ali</b>'));
  assert.ok(stored.journal.some((j) => j.a === "Famille créée à l'inscription"));

  await page.reload();
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-stu-total');
  await page.fill('.qv-search', 'traore');
  await page.waitForFunction(() => document.querySelector('.qv-stu-total')?.textContent === '1 élève(s) affiché(s) sur 2');
  assert.deepEqual(await listNames(page), ['Issa <b>Ali</b> TRAORÉ']);
  assert.equal(await page.locator('.qv-table tbody b').count(), 0);
  await page.click('.qv-table tbody button:has-text("Dossier")');
  const file = page.locator('.qv-dlg', { hasText: 'Dossier de l\'élève' });
  assert.equal(await file.locator('.qv-stu-name').textContent(), 'Issa <b>Ali</b> TRAORÉ');
  await file.locator('.qv-stu-tab:has-text("Parents")').click();
  assert.match(await file.locator('.qv-stu-guardians').textContent(), /Bakary TRAORE — Père \(principal\) · PAR-2026-00002 · FAM-2026-00002/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('importing a filled template: refused lines reported, cancelling the preview changes nothing', async () => {
  const page = await openApp(seededDocument());
  const sheets = templateSheets(CLASSES);
  sheets[0].rows.push(['Diallo', 'Fanta', 'F', '39448', 'Ségou', 'Mme Rokia DIALLO', '66 00 00 01'],
    ['', 'Sans nom', 'M'], ['Sangaré', 'Oumar', 'm', '12/05/2013', 'Kati']);
  const buffer = Buffer.from(templateWorkbook(sheets));
  const choose = async () => {
    await page.click('button:has-text("📥 Importer (Excel)")');
    await page.selectOption('#qv-stu-import-class', 'c7');
    await page.setInputFiles('#qv-stu-import-file', { name: 'eleves_7A.xlsx', mimeType: 'application/octet-stream', buffer });
    await page.click('#qv-stu-import-run');
    return page.locator('.qv-dlg', { hasText: 'Aperçu de l\'import' });
  };

  // A damaged workbook is refused under "Import impossible", the import dialog staying open.
  await page.click('button:has-text("📥 Importer (Excel)")');
  await page.setInputFiles('#qv-stu-import-file', { name: 'abime.xlsx', mimeType: 'application/octet-stream',
    buffer: Buffer.from('PK pas un classeur') });
  await page.click('#qv-stu-import-run');
  const refusal = page.locator('.qv-dlg', { hasText: 'Import impossible' });
  assert.equal(await refusal.locator('.qv-pre').textContent(), "Ce fichier n'est pas un classeur Excel (.xlsx).");
  await refusal.locator('button:has-text("OK")').click();
  await page.locator('.qv-dlg button:has-text("Annuler")').click();

  const preview = await choose();
  await preview.waitFor();
  assert.match(await preview.textContent(), /2 élève\(s\) seront inscrits\. 1 ligne\(s\) ignorée\(s\)\./);
  assert.match(await preview.locator('.qv-stu-ignored').textContent(), /ligne 3 : nom ou prénoms manquant/);
  await preview.locator('button:has-text("Annuler")').click();
  await preview.waitFor({ state: 'detached' });
  await page.waitForTimeout(400);
  await page.locator('.qv-dlg button:has-text("Annuler")').click();
  const unchanged = await waitForStored(page, () => true, 'the document');
  assert.equal(unchanged.students.length, 1);
  assert.equal(unchanged.seq.mat, 7);

  const again = await choose();
  await again.locator('#qv-stu-import-go').click();
  const done = page.locator('.qv-dlg', { hasText: 'Import terminé' });
  await done.waitFor();
  assert.equal(await done.locator('.qv-pre').textContent(), '2 élève(s) importé(s).\n\nIgnorés :\nligne 3 : nom ou prénoms manquant');
  await done.locator('button:has-text("OK")').click();
  const stored = await waitForStored(page, (d) => d.students.length === 3, 'the imported students');
  const fanta = stored.students.find((s) => s.prenoms === 'Fanta');
  assert.deepEqual([fanta.mat, fanta.naiss, fanta.classId, fanta.sexe, fanta.tel], ['2026-0007', '2008-01-01', 'c7', 'F', '66 00 00 01']);
  assert.equal(stored.students.find((s) => s.prenoms === 'Oumar').mat, '2026-0008');
  assert.equal(stored.familles.length, 1, 'the import creates no family');
  assert.ok(stored.journal.some((j) => j.a === 'Import élèves' && j.d === '2 élève(s)'));

  await page.reload();
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-stu-total');
  assert.equal(await page.textContent('.qv-stu-total'), '3 élève(s) affiché(s) sur 3');
  // The chips are remembered by the browser across a reload; the reset clears them.
  const total = (text) => page.waitForFunction((t) => document.querySelector('.qv-stu-total')?.textContent === t, text);
  await page.click('.qv-stu-chip:text-is("Filles")');
  await total('2 élève(s) affiché(s) sur 3');
  await page.reload();
  await loginAsAdmin(page);
  await total('2 élève(s) affiché(s) sur 3');
  assert.equal(await page.textContent('.qv-stu-chips'), 'TousNouveauxDébiteursDossiers incompletsFillesGarçons↺ Réinitialiser les filtres');
  await page.click('.qv-stu-chip:has-text("Réinitialiser")');
  await total('3 élève(s) affiché(s) sur 3');
  await page.fill('.qv-search', 'sangare');
  await page.waitForFunction(() => document.querySelector('.qv-stu-total')?.textContent === '1 élève(s) affiché(s) sur 3');
  assert.deepEqual(await listNames(page), ['Oumar SANGARÉ']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('"Enregistrer et continuer" opens a form for a sibling, who joins the same guardian without a question', async () => {
  const doc = seededDocument();
  doc.students = [];
  doc.familles = [];
  doc.responsables = [];
  doc.liens = [];
  const page = await openApp(doc);
  await page.click('button:has-text("➕ Nouvelle inscription")');
  let form = page.locator('.qv-stu-dlg');
  await form.locator('[data-k="nom"]').fill('Sidibé');
  await form.locator('[data-k="prenoms"]').fill('Oumar');
  await form.locator('[data-k="classId"]').selectOption('c3');
  await form.locator('[data-k="parent"]').fill('Madame Fanta SIDIBE');
  await form.locator('[data-k="tel"]').fill('66 55 44 33');
  await form.locator('button:has-text("Enregistrer et continuer")').click();
  await page.locator(NOTICE, { hasText: 'Famille FAM-2026-00002 créée : Fanta SIDIBE est le responsable de Oumar SIDIBÉ.' }).waitFor();

  form = page.locator('.qv-stu-dlg');
  await page.waitForFunction(() => document.querySelector('.qv-stu-dlg [data-k="nom"]')?.value === '');
  assert.deepEqual([await form.locator('[data-k="classId"]').inputValue(), await form.locator('[data-k="parent"]').inputValue(),
    await form.locator('[data-k="tel"]').inputValue()], ['c3', 'Madame Fanta SIDIBE', '66 55 44 33']);
  await form.locator('[data-k="nom"]').fill('Sidibé');
  await form.locator('[data-k="prenoms"]').fill('Awa');
  await form.locator('button:text-is("Enregistrer")').click();
  await page.locator(NOTICE, { hasText: 'Awa SIDIBÉ a été rattaché(e) à la famille FAM-2026-00002 (responsable Fanta SIDIBE).' }).waitFor();
  const stored = await waitForStored(page, (d) => d.liens?.length === 2, 'the second link');
  assert.equal(stored.responsables.length, 1);
  assert.deepEqual(stored.liens.map((l) => [l.parId, l.type]), [[stored.responsables[0].id, 'mere'], [stored.responsables[0].id, 'mere']]);
  assert.deepEqual(stored.students.map((s) => s.mat), ['2026-0007', '2026-0008']);
  assert.equal(await page.locator('.qv-dlg').count(), 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the student file shows the averages and rank of each period, and the conduct average', async () => {
  const doc = seededDocument();
  doc.subjects.push({ id: 's3', classId: 'c7', lib: 'Conduite', coef: 1, mode: 'Comptée', ordre: 2 });
  doc.students.push(
    { id: 'e2', mat: '2026-0002', classId: 'c7', nom: 'Diallo', prenoms: 'Fanta', sexe: 'F', statut: 'Nouveau', inapte: ['s2'] },
    { id: 'e3', mat: '2026-0003', classId: 'c7', nom: 'Sow', prenoms: 'Ali', sexe: 'M', statut: 'Nouveau' });
  doc.grades = {
    '1|e2|s1': { cl: 12, co: 30 }, '1|e2|s3': { cl: 16, co: 32 }, '1|e3|s1': { cl: 15, co: 36 }, '1|e3|s3': { cl: 14 },
    '2|e2|s1': { cl: 10 },
  };
  const page = await openApp(doc);
  await page.fill('.qv-search', 'diallo');
  await page.waitForFunction(() => document.querySelector('.qv-stu-total')?.textContent.startsWith('1 élève'));
  await page.click('.qv-table tbody button:has-text("Dossier")');
  const file = page.locator('.qv-dlg', { hasText: 'Dossier de l\'élève' });
  await file.locator('.qv-stu-tab:text-is("Notes")').click();
  const table = await file.locator('.qv-stu-marks tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  // v55: (12 + 30) / 3 = 14 and (16 + 32) / 3 = 16 give 14,50 over coefficients 3 and 1, second after Sow's 16,25.
  assert.deepEqual(table, [
    ['Matière', 'T1', 'T2', 'T3'],
    ['Français', '14,00', '10,00', '—'],
    ['Musique', 'non concerné', 'non concerné', 'non concerné'],
    ['Conduite', '16,00', '—', '—'],
    ['Moyenne', '14,50', '10,00', '—'],
    ['Rang', '2e / 2', '1er / 2', '—'],
  ]);
  await file.locator('.qv-stu-tab:text-is("Discipline")').click();
  assert.deepEqual(await file.locator('.qv-stu-row').evaluateAll((rows) => rows.map((r) => r.textContent)),
    ['T116,00 / 20', 'T2—', 'T3—']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an import row with an empty class cell waits for a class chosen in the preview', async () => {
  const page = await openApp(seededDocument());
  const csv = 'NOM;PRÉNOMS;SEXE;CLASSE\nDiallo;Fanta;F;3e A\nSow;Ali;M;\n';
  await page.click('button:has-text("📥 Importer (Excel)")');
  await page.selectOption('#qv-stu-import-class', 'c7');
  await page.setInputFiles('#qv-stu-import-file', { name: 'eleves.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await page.click('#qv-stu-import-run');
  const preview = page.locator('.qv-dlg', { hasText: 'Aperçu de l\'import' });
  await preview.waitFor();
  // Not the page's class: the row is shown as without one, and left out unless a class is chosen.
  assert.match(await preview.textContent(), /1 élève\(s\) seront inscrits\. 1 ligne\(s\) ignorée\(s\)\./);
  assert.match(await preview.locator('.qv-stu-unclassed').textContent(), /1 ligne\(s\) du fichier n'ont pas de classe/);
  const classes = () => preview.locator('tbody tr td:nth-child(6)').allTextContents();
  assert.deepEqual(await classes(), ['3e A', '(sans classe : non importé)']);
  await preview.locator('#qv-stu-import-unclassed').selectOption('c3');
  assert.deepEqual(await classes(), ['3e A', '3e A']);
  assert.equal(await preview.locator('#qv-stu-import-go').textContent(), 'Importer 2 élève(s)');
  await preview.locator('#qv-stu-import-go').click();
  await page.locator('.qv-dlg', { hasText: 'Import terminé' }).locator('button:has-text("OK")').click();
  const stored = await waitForStored(page, (d) => d.students.length === 3, 'the imported students');
  assert.deepEqual(stored.students.slice(1).map((s) => [s.nom, s.classId]), [['Diallo', 'c3'], ['Sow', 'c3']]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
