// The grade book in a real browser against the real host: typing a mark and finding it after a
// reload, the typing guard, a class holding 2,000 marks, the teacher's limits (checked when the
// mark is written), and the sheet import whose preview refuses a faulty file and saves a valid one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, submitLogin, waitForStored, storedDocument } from './harness.mjs';
import { templateWorkbook } from '../../app/core/formats/xlsx_writer.js';
import { gradeSheetFile } from '../../app/academics/grades_import_logic.js';
import { tinyPng } from '../../app/core/formats/office_check.js';

const NOTICE = '.qv-note-text';
const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const TEACHER = makeUser({ login: 'prof', nom: 'Traoré', role: 'E', staffId: 'p1' });
const STUDENTS = 100;
const SUBJECTS = 10;

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

function seededDocument() {
  const subjects = Array.from({ length: SUBJECTS }, (_, i) => ({
    id: `s${i}`, classId: 'c7', lib: `Matière ${i}`, coef: 2, mode: 'Comptée', staffId: i === 0 ? 'p1' : 'p2', ordre: i,
  }));
  const students = Array.from({ length: STUDENTS }, (_, i) => ({
    id: `e${i}`, classId: 'c7', nom: `Nom${String(i).padStart(3, '0')}`, prenoms: `Élève ${i}`, mat: `2026-${String(i).padStart(4, '0')}`,
  }));
  const grades = {};
  // Student e0 keeps an empty row for the tests to type into.
  for (const s of students.slice(1)) for (const j of subjects) grades[`1|${s.id}|${j.id}`] = { cl: 10, co: 20 };
  return {
    v: 1, dbv: 92, mig223: 1,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', formule: 'v55', trimestres: 3 },
    users: [ADMIN, TEACHER], journal: [], perms: {},
    classes: [{ id: 'c7', lib: '7e A', niveau: 7, serie: '', titulaire: '', titulaireNom: '' }],
    subjects, students, grades,
    staff: [{ id: 'p1', civ: 'M.', nom: 'Traoré' }, { id: 'p2', civ: 'Mme', nom: 'Keïta' }],
  };
}

async function openNotes(doc, login = null) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 900 } });
  // The tab counts as reminded of backups, so that the reminder's dialog never covers these ones.
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/notes');
  if (login) {
    await page.waitForSelector('#qv-login');
    await submitLogin(page, login, 'Baobab2026ok');
    await page.waitForSelector('.qv-layout');
  } else await loginAsAdmin(page);
  // Rows come in slices: the whole class is in once the table says so.
  await page.waitForSelector('.qv-grade-grid[data-complete="1"]');
  return page;
}

const cell = (page, student, subject, field) => page.locator(`input.qv-mark[data-s="${student}"][data-j="${subject}"][data-f="${field}"]`);

test('a typed mark is stored, survives a reload, and the guard refuses bad values with their message', async () => {
  const page = await openNotes(seededDocument());
  assert.equal(await page.locator('input.qv-mark').count(), STUDENTS * SUBJECTS * 2);
  await cell(page, 'e0', 's0', 'cl').fill('12,5');
  await cell(page, 'e0', 's0', 'cl').press('Enter');
  await waitForStored(page, (d) => d.grades['1|e0|s0']?.cl === 12.5, 'the typed mark');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.s, document.activeElement.dataset.f]), ['e1', 'cl']);
  // v55: the composition goes up to 40 and the subject average follows at once.
  await cell(page, 'e0', 's0', 'co').fill('40');
  await cell(page, 'e0', 's0', 'co').press('Tab');
  await waitForStored(page, (d) => d.grades['1|e0|s0']?.co === 40, 'a composition of 40');
  assert.equal(await page.locator('tr[data-id="e0"] .qv-gr-avg').first().textContent(), '17,50');

  await cell(page, 'e0', 's1', 'cl').fill('12,555');
  await page.waitForSelector(`${NOTICE}:text-is("Format de note invalide (2 décimales maximum).")`);
  assert.equal(await cell(page, 'e0', 's1', 'cl').inputValue(), '');
  await page.waitForTimeout(1300);
  await cell(page, 'e0', 's1', 'cl').fill('21');
  await page.waitForSelector(`${NOTICE}:text-is("Note refusée : elle doit être comprise entre 0 et 20.")`);
  await cell(page, 'e0', 's1', 'cl').press('Tab');
  await page.waitForTimeout(1300);
  await cell(page, 'e0', 's1', 'cl').focus();
  await page.keyboard.type('a');
  await page.waitForSelector(`${NOTICE}:text-is("Seuls les chiffres et la virgule sont acceptés.")`);
  assert.equal(await cell(page, 'e0', 's1', 'cl').inputValue(), '');
  const stored = await storedDocument(page);
  assert.equal(stored.grades['1|e0|s1'], undefined);

  await page.reload();
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-grade-grid');
  assert.equal(await cell(page, 'e0', 's0', 'cl').inputValue(), '12,5');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('in a school of more marks than the save lists key by key, a new mark still reaches the store', async () => {
  // Past 16,384 keys the save finds new grade keys by their announcement alone.
  const doc = seededDocument();
  for (let i = 0; i < 17000; i += 1) doc.grades[`2|x${i}|s${i % SUBJECTS}`] = { cl: 11 };
  const page = await openNotes(doc);
  await cell(page, 'e0', 's3', 'cl').fill('13');
  await cell(page, 'e0', 's3', 'cl').press('Tab');
  await waitForStored(page, (d) => d.grades['1|e0|s3']?.cl === 13, 'the new mark');
  await cell(page, 'e1', 's3', 'cl').fill('4');
  await cell(page, 'e1', 's3', 'cl').press('Tab');
  const stored = await waitForStored(page, (d) => d.grades['1|e1|s3']?.cl === 4, 'the changed mark');
  assert.equal(Object.keys(stored.grades).length, Object.keys(doc.grades).length + 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('2,000 marks in the class do not make a committed mark redraw the grid', async () => {
  const page = await openNotes(seededDocument());
  // Each commit updates its own cells only: the inputs stay the same elements. (How fast it is,
  // is measured by the benchmarks.)
  const same = await page.evaluate(() => {
    const first = document.querySelector('input.qv-mark[data-s="e5"][data-j="s3"][data-f="cl"]');
    for (let i = 0; i < 40; i += 1) {
      const input = document.querySelector(`input.qv-mark[data-s="e${i + 10}"][data-j="s${i % 10}"][data-f="cl"]`);
      input.focus();
      input.value = String(11 + (i % 9));
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }
    return first === document.querySelector('input.qv-mark[data-s="e5"][data-j="s3"][data-f="cl"]');
  });
  assert.equal(same, true);
  await waitForStored(page, (d) => d.grades['1|e49|s9']?.cl === 11 + (39 % 9), 'the last of the typed marks');
  await page.context().close();
});

test('a teacher types only in his subject, and the write itself refuses the others', async () => {
  const doc = seededDocument();
  doc.classes.push({ id: 'c8', lib: '8e A', niveau: 8 });
  doc.subjects.push({ id: 'h8', classId: 'c8', lib: 'Histoire', coef: 1, staffId: 'p2', ordre: 1 });
  const page = await openNotes(doc, 'prof');
  assert.deepEqual(await page.locator('.qv-class-picker option').allTextContents(), ['7e A'], 'only his classes');
  assert.equal(await cell(page, 'e0', 's0', 'cl').isDisabled(), false);
  assert.equal(await cell(page, 'e0', 's1', 'cl').isDisabled(), true);
  await cell(page, 'e0', 's0', 'cl').fill('14');
  await cell(page, 'e0', 's0', 'cl').press('Tab');
  await waitForStored(page, (d) => d.grades['1|e0|s0']?.cl === 14, 'the teacher\'s mark');
  // An input enabled behind the page's back: the write still checks the subject.
  await page.evaluate(() => { document.querySelector('input.qv-mark[data-s="e0"][data-j="s1"][data-f="cl"]').disabled = false; });
  await cell(page, 'e0', 's1', 'cl').fill('9');
  await cell(page, 'e0', 's1', 'cl').press('Tab');
  await page.waitForSelector(`${NOTICE}:text-is("Action non autorisée pour cette matière.")`);
  assert.equal(await cell(page, 'e0', 's1', 'cl').inputValue(), '');
  const stored = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Accès refusé'), 'the refusal in the journal');
  assert.equal(stored.grades['1|e0|s1'], undefined);
  await page.context().close();
});

async function importFile(page, rows, name) {
  await page.click('button:has-text("⋯ Plus d\'options")');
  await page.click('.qv-menu button:has-text("📥 Notes par Excel")');
  const dialog = page.locator('.qv-dlg', { hasText: 'Notes par fichier Excel' });
  await dialog.locator('select').selectOption('s0');
  const file = gradeSheetFile(seededDocument(), seededDocument().classes[0], seededDocument().subjects[0], 1);
  file.sheets[0].rows = rows;
  await dialog.locator('input[type=file]').setInputFiles({
    name, mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer: Buffer.from(templateWorkbook(file.sheets)),
  });
  return page.locator('.qv-dlg', { hasText: 'Aperçu de l\'import' });
}

test('the sheet import refuses a file naming a student twice and saves exactly the marks of a valid one', async () => {
  const doc = seededDocument();
  const page = await openNotes(doc);
  const sheet = gradeSheetFile(doc, doc.classes[0], doc.subjects[0], 1).sheets[0].rows;

  const twice = sheet.map((r) => r.slice());
  twice.push(twice[3].slice());
  let preview = await importFile(page, twice, 'double.xlsx');
  await preview.waitFor();
  const text = await preview.textContent();
  assert.ok(text.includes("1 erreur(s) : rien n'est enregistré tant que le fichier n'est pas corrigé."), text);
  assert.ok(text.includes(`ligne ${twice.length} « Élève 2 NOM002 » : élève présent deux fois dans la feuille`), text);
  assert.equal(await preview.locator('#qv-gr-save').count(), 0);
  await preview.locator('button:has-text("Annuler")').click();
  await page.locator('.qv-dlg', { hasText: 'Notes par fichier Excel' }).locator('button:has-text("Fermer")').click();

  const valid = sheet.map((r) => r.slice());
  valid[1][3] = '15';          // e0 had no mark: new
  valid[2][4] = '33,5';        // e1 composition 20 → 33.5: replaced
  preview = await importFile(page, valid, 'fiche.xlsx');
  await preview.waitFor();
  assert.ok((await preview.textContent()).includes('1 nouvelle(s) note(s) — 1 note(s) remplacée(s) — 197 identique(s).'));
  await preview.locator('#qv-gr-save').click();
  await page.waitForSelector(`${NOTICE}:text-is("Cochez la confirmation du remplacement.")`);
  await preview.locator('.qv-gr-confirm').check();
  await preview.locator('#qv-gr-save').click();
  await page.waitForSelector(`${NOTICE}:text-is("2 note(s) enregistrée(s).")`);
  const stored = await waitForStored(page, (d) => d.grades['1|e1|s0']?.co === 33.5, 'the imported marks');
  const before = seededDocument().grades;
  const changed = Object.keys(stored.grades).filter((k) => JSON.stringify(stored.grades[k]) !== JSON.stringify(before[k]));
  assert.deepEqual(changed.sort(), ['1|e0|s0', '1|e1|s0']);
  assert.deepEqual(stored.grades['1|e0|s0'], { cl: 15 });
  assert.ok(stored.journal.some((e) => e.a === 'Import notes' && e.d.endsWith('2 note(s) enregistrée(s), dont 1 remplacée(s)')));
  assert.equal(await cell(page, 'e1', 's0', 'co').inputValue(), '33,5');
  await page.context().close();
});

test('an evaluation is created, marked and validated, after which its marks can no longer be typed', async () => {
  const page = await openNotes(seededDocument());
  await page.evaluate(() => { location.hash = '#/evaluations'; });
  await page.click('button:has-text("➕ Nouvelle évaluation")');
  const form = page.locator('.qv-dlg', { hasText: 'Nouvelle évaluation — 7e A' });
  await form.locator('[data-k="max"]').fill('10');
  await form.locator('button:has-text("Enregistrer")').click();
  await page.click('button:has-text("Saisir")');
  const grid = page.locator('.qv-dlg', { hasText: 'Devoir 1 — 7e A' });
  await grid.locator('input.qv-mark[data-s="e0"]').fill('11');
  await page.waitForSelector(`${NOTICE}:text-is("Note refusée : 0 à 10.")`);
  await grid.locator('input.qv-mark[data-s="e0"]').fill('8,5');
  await grid.locator('input.qv-mark[data-s="e0"]').press('Tab');
  await grid.locator('button:has-text("Valider l\'évaluation")').click();
  const doc = await waitForStored(page, (d) => d.evals?.[0]?.valid === 'Validée', 'the validated evaluation');
  assert.equal(doc.evalNotes[`${doc.evals[0].id}|e0`], 8.5);
  await page.click('button:has-text("Ouvrir")');
  assert.equal(await page.locator('.qv-dlg input.qv-mark[data-s="e0"]').isDisabled(), true);
  await page.locator('.qv-dlg button:has-text("Fermer")').click();
  // The month page and the verification sheet draw the same class.
  await page.evaluate(() => { location.hash = '#/devmois'; });
  await page.waitForSelector('.qv-grade-grid th:text-is("Devoir /20")');
  await page.evaluate(() => { location.hash = '#/fverif'; });
  await page.waitForSelector('.qv-gr-fverif td:text-is("10")');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('validating first-cycle tests gives their term mark at the next reading of the marks', async () => {
  const doc = seededDocument();
  doc.classes.push({ id: 'c1', lib: 'CP1', niveau: 1, titulaire: 'p1' });
  doc.subjects.push({ id: 'x', classId: 'c1', lib: 'Calcul', coef: 2, mode: 'Comptée', ordre: 1 });
  doc.students.push({ id: 'k1', classId: 'c1', nom: 'Sow', prenoms: 'Iba', mat: 'K1' });
  const test7 = (id, no, max) => ({ id, annee: '2026 - 2027', classId: 'c1', subjectId: 'x', staffId: 'p1', type: 'DEV', no,
    lib: `Dictée ${no}`, date: '', coef: 1, max, periode: 1, comment: '', valid: 'Brouillon', publi: 'Non publiée' });
  doc.evals = [test7('t1', 1, 10), test7('t2', 2, 20)];
  doc.evalNotes = { 't1|k1': 7, 't2|k1': 12 };
  const page = await openNotes(doc);
  await page.evaluate(() => { location.hash = '#/devmois'; });
  await page.selectOption('.qv-class-picker select', 'c1');
  await page.click('button[role=tab]:has-text("Devoirs du trimestre")');
  for (const name of ['Devoir 1 — Dictée 1', 'Devoir 2 — Dictée 2']) {
    await page.locator('tr', { hasText: name }).locator('button:has-text("Saisir")').click();
    await page.locator('.qv-dlg').locator('button:has-text("Valider l\'évaluation")').click();
    await page.waitForSelector('.qv-dlg', { state: 'detached' });
  }
  const stored = await waitForStored(page, (d) => d.grades['1|k1|x']?.co === 12.667, 'the computed term mark');
  assert.equal(stored.g1c['1|k1|x'], 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the photo-assisted entry checks the picture and sends its table through the import preview', async () => {
  const page = await openNotes(seededDocument());
  await page.click('button:has-text("⋯ Plus d\'options")');
  await page.click('.qv-menu button:has-text("Saisie par photo")');
  await page.locator('.qv-dlg', { hasText: 'Saisie par photo' }).locator('button:has-text("Continuer")').click();
  const dialog = page.locator('.qv-dlg', { hasText: 'Saisie assistée par photo — 7e A — Matière 0 — 1er trimestre' });
  await dialog.locator('button:has-text("Vérifier et voir l\'aperçu")').click();
  await page.waitForSelector(`${NOTICE}:text-is("Aucune note saisie dans le tableau.")`);
  await page.click('.qv-note-x');
  await dialog.locator('input[type=file]').setInputFiles({ name: 'feuille.png', mimeType: 'image/png', buffer: Buffer.from(tinyPng(40, 20)) });
  await dialog.locator('p', { hasText: 'Contrôle de la photo : image petite (40 × 20) : rapprochez-vous de la feuille' }).waitFor();
  await dialog.locator('tr', { hasText: 'Élève 0 NOM000' }).locator('input.qv-mark').first().fill('16');
  await dialog.locator('tr', { hasText: 'Élève 0 NOM000' }).locator('input.qv-mark').first().press('Tab');
  await dialog.locator('button:has-text("Vérifier et voir l\'aperçu")').click();
  const preview = page.locator('.qv-dlg', { hasText: 'Aperçu de l\'import' });
  assert.ok((await preview.textContent()).includes('1 nouvelle(s) note(s) — 0 note(s) remplacée(s) — 0 identique(s).'));
  await preview.locator('#qv-gr-save').click();
  await waitForStored(page, (d) => d.grades['1|e0|s0']?.cl === 16, 'the mark read from the photo');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('clearing a subject\'s compositions can be undone from the same dialog', async () => {
  const page = await openNotes(seededDocument());
  await page.click('button[aria-label="Vider des notes — Matière 0"]');
  const dialog = page.locator('.qv-dlg', { hasText: 'Vider des notes — 7e A' });
  await dialog.locator('select').nth(1).selectOption('co');
  await dialog.locator('p', { hasText: '99 note(s) seront supprimées pour la période choisie (99 élève(s)).' }).waitFor();
  await dialog.locator('button:has-text("Vider")').click();
  let doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Notes vidées'), 'the clearing');
  assert.ok(Object.entries(doc.grades).every(([k, v]) => !k.endsWith('|s0') || v.co === undefined));
  assert.equal(doc.grades['1|e1|s1'].co, 20);
  await dialog.locator('button:has-text("Rétablir")').click();
  doc = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Notes rétablies'), 'the undo');
  assert.deepEqual(doc.grades, seededDocument().grades);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the grid\'s keys and guard: ↑ moves up, a refused value puts back the drawn mark, an exempt student\'s cells stay closed', async () => {
  const doc = seededDocument();
  doc.subjects[9].mode = 'Facultative';
  doc.students[3].inapte = ['s9'];
  const page = await openNotes(doc);
  const exempt = cell(page, 'e3', 's9', 'cl');
  assert.deepEqual([await exempt.isDisabled(), await exempt.getAttribute('title'), await exempt.inputValue()], [true, 'Non concerné', '']);
  assert.deepEqual([await cell(page, 'e4', 's9', 'cl').isDisabled(), await cell(page, 'e4', 's9', 'cl').inputValue()], [false, '10']);

  await cell(page, 'e2', 's4', 'co').press('ArrowUp');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.s, document.activeElement.dataset.j, document.activeElement.dataset.f]),
    ['e1', 's4', 'co']);
  await cell(page, 'e1', 's4', 'co').fill('45');
  await page.waitForSelector(`${NOTICE}:text-is("Note refusée : elle doit être comprise entre 0 et 40.")`);
  assert.equal(await cell(page, 'e1', 's4', 'co').inputValue(), '20');
  // A change that comes without a focus first goes back to the mark the cell was drawn with.
  assert.equal(await page.evaluate(() => {
    const input = document.querySelector('input.qv-mark[data-s="e6"][data-j="s2"][data-f="cl"]');
    input.value = '12,555';
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return input.value;
  }), '10');
  await cell(page, 'e1', 's4', 'co').press('Tab');
  await page.waitForTimeout(300);
  const stored = await storedDocument(page);
  assert.deepEqual([stored.grades['1|e1|s4'], stored.grades['1|e6|s2']], [{ cl: 10, co: 20 }, { cl: 10, co: 20 }]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('coming back to the grid finds it scrolled where it was, even when the page is drawn twice before a frame', async () => {
  const page = await openNotes(seededDocument());
  const box = '.qv-gr-scroll';
  const left = await page.$eval(box, (b) => { b.scrollLeft = 300; return b.scrollLeft; });
  assert.ok(left > 0, 'the grid scrolls sideways');
  await page.evaluate(() => { location.hash = '#/accueil'; });
  await page.waitForFunction(() => !document.querySelector('.qv-gr-scroll'));
  // The class picker's change redraws the page in the same task as the return, before its position is set.
  await page.evaluate(() => {
    window.addEventListener('hashchange', () => document.querySelector('.qv-class-picker select').dispatchEvent(new Event('change')), { once: true });
    location.hash = '#/notes';
  });
  await page.waitForSelector('.qv-grade-grid[data-complete="1"]');
  await page.waitForFunction((at) => document.querySelector('.qv-gr-scroll').scrollLeft === at, left, { timeout: 5000 });
  await page.evaluate(() => { location.hash = '#/accueil'; });
  await page.waitForFunction(() => !document.querySelector('.qv-gr-scroll'));
  await page.evaluate(() => { location.hash = '#/notes'; });
  await page.waitForFunction((at) => document.querySelector('.qv-gr-scroll')?.scrollLeft === at, left, { timeout: 5000 });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
