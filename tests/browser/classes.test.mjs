// Classes and subjects in a real browser against the real host: creating a class from its form,
// the deletion guard, copying subjects, reordering by dragging a row (with the automatic scroll
// and Escape), and the cycle pages that open the classes.
//
// Data are put in the browser store before the application opens (seedDocument of the harness);
// each test then logs in as the administrator through the real login screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

const NOTICE = '.qv-note-text';
const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const subject = (id, classId, lib, ordre, over = {}) => ({ id, classId, lib, coef: 2, mode: 'Comptée', langue: 'FR',
  groupe: '', staffId: '', libRel: '', ordre, ...over });

function seededDocument({ manySubjects = 0 } = {}) {
  const libs = ['Rédaction', 'Mathématiques', 'Anglais', 'Histoire-Géographie', 'EPS'];
  const subjects = libs.map((lib, i) => subject(`s${i + 1}`, 'c7', lib, i));
  for (let i = 0; i < manySubjects; i += 1) subjects.push(subject(`m${i}`, 'c8', `Matière ${i + 1}`, i));
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027' },
    users: [ADMIN], journal: [], perms: {},
    classes: [
      { id: 'c7', lib: '7e A', niveau: 7, serie: '', titulaire: '', titulaireNom: '', scolarite: 45000 },
      { id: 'c8', lib: '8e A', niveau: 8, serie: '', titulaire: 'p1', titulaireNom: '', scolarite: 50000 },
      { id: 'cp', lib: 'CP A', niveau: 1, serie: '', titulaire: 'p1', titulaireNom: '' },
    ],
    subjects,
    staff: [{ id: 'p1', civ: 'Mme', nom: 'Keïta Awa', disciplines: ['Français'], classesEns: [] }],
    students: [
      { id: 'e1', classId: 'c8', nom: 'Diarra', prenoms: 'Ibrahim', sexe: 'M' },
      { id: 'e2', classId: 'c8', nom: 'Koné', prenoms: 'Élodie', sexe: 'F' },
      { id: 'e3', classId: 'c8', nom: 'Touré', prenoms: 'Ali', sexe: 'M', sorti: true },
    ],
    grades: { '1|e1|s3': { cl: 12 } },
  };
}

async function openApp({ doc = null, hash = '#/classes', height = 800 } = {}) {
  const page = await newAppPage(session, { doc, viewport: { width: 1280, height } });
  await page.goto(BASE + hash);
  await loginAsAdmin(page);
  return page;
}

const rowIds = (page) => page.locator('.qv-subjects tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.id));
const storedOrder = (doc, classId) => doc.subjects.filter((s) => s.classId === classId)
  .sort((a, b) => a.ordre - b.ordre).map((s) => s.id);

async function openSubjectsOf(page, classId) {
  await page.evaluate(() => { location.hash = '#/matieres'; });
  await page.waitForSelector('.qv-class-picker select');
  await page.selectOption('.qv-class-picker select', classId);
  await page.waitForFunction((id) => document.querySelector('.qv-class-picker select')?.value === id, classId);
}

// Presses the handle of ROW, moves in steps to Y, and leaves the button down.
async function grab(page, rowId, y) {
  const box = await page.locator(`tr[data-id="${rowId}"] .qv-drag`).boundingBox();
  const x = box.x + box.width / 2;
  await page.mouse.move(x, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(x, y, { steps: 10 });
  return x;
}

test('a new class receives its level subjects and a label differing only by case or accents is refused', async () => {
  const page = await openApp({ doc: seededDocument() });
  await page.click('button:has-text("➕ Nouvelle classe")');
  const dialog = page.locator('.qv-dlg');
  assert.equal(await dialog.locator('.qv-dlg-title').textContent(), 'Nouvelle classe');
  await dialog.locator('[data-k="lib"]').fill('9e Élite');
  await dialog.locator('[data-k="niveau"]').selectOption('9');
  await dialog.locator('button:has-text("Enregistrer")').click();
  await dialog.waitFor({ state: 'detached' });
  const row = page.locator('.qv-cl-cycle[data-cycle="c2"] tr', { hasText: '9e Élite' });
  assert.deepEqual((await row.locator('td').allTextContents()).slice(0, 7),
    ['9e Élite', '2nd cycle', '0 / 140', '0 / 0', '—', '15', '0 FCFA']);
  assert.equal(await page.textContent('.qv-cl-cycle[data-cycle="c2"] h2'), '2nd cycle (3 classe(s))');
  assert.deepEqual(await page.locator('.qv-cl-cycle[data-cycle="c2"] tr', { hasText: '8e A' }).locator('td')
    .allTextContents().then((t) => t.slice(2, 5)), ['2 / 140', '1 / 1', 'Mme Keïta Awa']);

  await page.click('button:has-text("➕ Nouvelle classe")');
  await dialog.locator('[data-k="lib"]').fill('9E ELITE');
  await dialog.locator('button:has-text("Enregistrer")').click();
  await page.locator(NOTICE, { hasText: 'Une classe porte déjà ce libellé.' }).waitFor();
  assert.equal(await dialog.count(), 1, 'the form stays open for correction');
  await dialog.locator('button:has-text("Annuler")').click();

  const stored = await waitForStored(page, (d) => d.classes.some((c) => c.lib === '9e Élite'), 'the new class');
  const cls = stored.classes.find((c) => c.lib === '9e Élite');
  assert.equal(cls.niveau, 9);
  assert.equal(stored.classes.length, 4);
  const hidden = stored.subjects.filter((s) => s.classId === cls.id && s.mode === 'Masquée').map((s) => s.lib);
  assert.deepEqual(hidden, ['Musique', 'Ens. Ménager']);
  assert.ok(stored.journal.some((j) => j.a === 'Classe créée' && j.d === '9e Élite'));

  // The subjects page shows the hidden ones greyed, out of the total.
  await openSubjectsOf(page, cls.id);
  assert.equal(await page.locator('.qv-subjects tbody tr').count(), 15);
  const music = page.locator('.qv-subjects tr', { hasText: 'Musique' });
  assert.equal(await music.locator('select.qv-mode').inputValue(), 'Masquée');
  assert.equal(await music.locator('.qv-coef-off').textContent(), '(1)');
  assert.equal(await music.locator('.qv-coef-off').getAttribute('title'), 'Ce coefficient n\'est pas compté dans la moyenne');
  assert.equal(await page.locator('.qv-subjects th').last().textContent(), 'Total coef. : 23');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a class with students cannot be deleted; an empty one goes with its subjects after confirmation', async () => {
  const page = await openApp({ doc: seededDocument() });
  const row = (lib) => page.locator('.qv-cl-cycle tr', { hasText: lib });
  await row('8e A').locator('button:has-text("Supprimer")').click();
  await page.locator(NOTICE, { hasText: 'Cette classe contient des élèves : déplacez-les d\'abord.' }).waitFor();
  assert.equal(await page.locator('.qv-dlg').count(), 0);

  await row('7e A').locator('button:has-text("Supprimer")').click();
  const dialog = page.locator('.qv-dlg');
  assert.equal(await dialog.locator('.qv-pre').textContent(), 'Supprimer la classe « 7e A » et ses matières ?');
  await dialog.locator('button:has-text("Supprimer")').click();
  await row('7e A').waitFor({ state: 'detached' });
  const stored = await waitForStored(page, (d) => !d.classes.some((c) => c.id === 'c7'), 'the deletion');
  assert.ok(!stored.subjects.some((s) => s.classId === 'c7'));
  assert.ok(stored.classes.some((c) => c.id === 'c8'));
  assert.ok(stored.journal.some((j) => j.a === 'Classe supprimée' && j.d === '7e A'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('copying the subjects to another class replaces its list and keeps the old marks in the store', async () => {
  const doc = seededDocument({ manySubjects: 2 });
  doc.grades['1|e1|m0'] = { cl: 9 };
  const page = await openApp({ doc });
  await openSubjectsOf(page, 'c7');
  await page.click('button:has-text("Copier vers d\'autres classes")');
  const dialog = page.locator('.qv-dlg');
  assert.equal(await dialog.locator('.qv-dlg-title').textContent(), 'Copier les matières de 7e A vers…');
  assert.deepEqual(await dialog.locator('label').allTextContents(), [' CP A', ' 8e A']);
  await dialog.locator('label', { hasText: '8e A' }).locator('input').check();
  await dialog.locator('button:has-text("Copier")').click();
  await page.locator(NOTICE, { hasText: 'Matières copiées.' }).waitFor();
  const stored = await waitForStored(page, (d) => d.journal.some((j) => j.a === 'Matières copiées'), 'the copy');
  const copies = stored.subjects.filter((s) => s.classId === 'c8').sort((a, b) => a.ordre - b.ordre);
  assert.deepEqual(copies.map((s) => s.lib), ['Rédaction', 'Mathématiques', 'Anglais', 'Histoire-Géographie', 'EPS']);
  const originalIds = new Set(doc.subjects.map((s) => s.id));
  assert.ok(copies.every((s) => !originalIds.has(s.id)));
  assert.deepEqual(stored.grades['1|e1|m0'], { cl: 9 });
  await openSubjectsOf(page, 'c8');
  // 8e A is not a first-cycle class: its titular teaches nothing by that title.
  assert.equal(await page.locator('.qv-subjects tbody tr').count(), 5);
  assert.equal(await page.locator('.qv-subjects .qv-cl-tag').count(), 5);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('dragging a row by its handle reorders the subjects, and the order survives a reload', async () => {
  const page = await openApp({ doc: seededDocument() });
  await openSubjectsOf(page, 'c7');
  assert.deepEqual(await rowIds(page), ['s1', 's2', 's3', 's4', 's5']);

  // A press that moves less than 4 pixels is no drag; Escape in the middle of a drag puts the rows back.
  const handle = await page.locator('tr[data-id="s4"] .qv-drag').boundingBox();
  const [hx, hy] = [handle.x + handle.width / 2, handle.y + handle.height / 2];
  await page.mouse.move(hx, hy);
  await page.mouse.down();
  await page.mouse.move(hx, hy - 3);
  assert.equal(await page.locator('.qv-dragging').count(), 0);
  await page.mouse.move(hx, hy - 5);
  assert.equal(await page.locator('tr.qv-dragging').getAttribute('data-id'), 's4');
  const first = await page.locator('tr[data-id="s1"]').boundingBox();
  await page.mouse.move(hx, first.y + 3, { steps: 10 });
  assert.deepEqual(await rowIds(page), ['s4', 's1', 's2', 's3', 's5']);
  await page.keyboard.press('Escape');
  await page.mouse.up();
  assert.deepEqual(await rowIds(page), ['s1', 's2', 's3', 's4', 's5']);
  assert.equal(await page.locator('.qv-dragging').count(), 0);

  await grab(page, 's4', first.y + 3);
  await page.mouse.up();
  await page.waitForFunction(() => !document.querySelector('.qv-dragging'));
  const expected = ['s4', 's1', 's2', 's3', 's5'];
  assert.deepEqual(await rowIds(page), expected);
  assert.deepEqual(await page.locator('.qv-subjects .qv-rank').allTextContents(), ['1', '2', '3', '4', '5']);
  const stored = await waitForStored(page, (d) => storedOrder(d, 'c7')[0] === 's4', 'the new order');
  assert.deepEqual(storedOrder(stored, 'c7'), expected);
  assert.deepEqual(stored.subjects.filter((s) => s.classId === 'c7').map((s) => s.ordre).sort(), [0, 1, 2, 3, 4]);
  const entry = stored.journal.find((j) => j.a === 'Ordre des matières modifié');
  assert.equal(entry.d, '7e A : Histoire-Géographie > Rédaction > Mathématiques > Anglais > EPS');

  await page.reload();
  await page.waitForSelector('.qv-subjects');
  await page.selectOption('.qv-class-picker select', 'c7');
  await page.waitForFunction(() => document.querySelector('tr[data-id="s4"]'));
  assert.deepEqual(await rowIds(page), expected);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a drag held near the edge of the scrolling view scrolls it and drops the row at the top', async () => {
  const page = await openApp({ doc: seededDocument({ manySubjects: 40 }), height: 600 });
  await openSubjectsOf(page, 'c8');
  await page.evaluate(() => { const v = document.querySelector('.qv-view'); v.scrollTop = v.scrollHeight; });
  const view = await page.locator('.qv-view').boundingBox();
  const x = await grab(page, 'm39', view.y + view.height - 80);
  await page.mouse.move(x, view.y + 8, { steps: 10 });
  await page.waitForFunction(() => document.querySelector('.qv-view').scrollTop === 0);
  await page.mouse.move(x, view.y + 10);
  await page.mouse.up();
  const stored = await waitForStored(page, (d) => storedOrder(d, 'c8')[0] === 'm39', 'the row dropped at the top');
  assert.deepEqual(storedOrder(stored, 'c8').slice(0, 3), ['m39', 'm0', 'm1']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a cycle page shows the classes of that cycle only', async () => {
  const page = await openApp({ doc: seededDocument(), hash: '#/accueil' });
  await page.click('.qv-nav-head:has-text("CYCLE")');
  await page.click('.qv-nav-link:has-text("1er cycle")');
  await page.waitForFunction(() => location.hash === '#/classes');
  await page.waitForSelector('.qv-cl-cycle');
  assert.deepEqual(await page.locator('.qv-cl-cycle h2').allTextContents(), ['1er cycle (1 classe(s))']);
  assert.equal(await page.textContent('.qv-top h1'), 'Classes');
  await page.click('.qv-nav-link:has-text("Tous les cycles")');
  await page.waitForFunction(() => document.querySelectorAll('.qv-cl-cycle').length === 2);
  assert.deepEqual(await page.locator('.qv-cl-cycle h2').allTextContents(), ['1er cycle (1 classe(s))', '2nd cycle (2 classe(s))']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
