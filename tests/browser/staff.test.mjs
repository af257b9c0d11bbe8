// The staff register in a real browser against the real host: the employee form and the register,
// a change of situation, the deletion guard, the discipline list, and what a withdrawal does to
// logins and open sessions (the browser's clock is set so that "today" and "tomorrow" are known).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  BASE, TEST_PASSWORD, openSession, newAppPage, loginAsAdmin, makeUser, submitLogin, waitForStored,
} from './harness.mjs';

const NOTICE = '.qv-note-text';
const TODAY = '2026-10-12';
const TOMORROW = '2026-10-13';
// Local times, as the page reads its date.
const TODAY_MORNING = new Date(2026, 9, 12, 9, 0, 0);
const TOMORROW_MORNING = new Date(2026, 9, 13, 8, 0, 0);

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });

function seededDocument() {
  return {
    v: 1, dbv: 92,
    school: { nom: 'Collège Le Flamboyant', annee: '2026 - 2027' },
    users: [
      ADMIN,
      makeUser({ login: 'awa', nom: 'Awa', role: 'S', staffId: 'p-awa' }),
      makeUser({ login: 'ali', nom: 'Ali', role: 'E', staffId: 'p-ali' }),
      // An administrator whose own staff record is withdrawn.
      makeUser({ login: 'chef', nom: 'Chef', role: 'A', staffId: 'p-chef' }),
      // Same name as a withdrawn record, linked to none.
      makeUser({ login: 'homonyme', nom: 'Sanogo Ali', role: 'S', staffId: '' }),
    ],
    journal: [], perms: {},
    disciplinesList: ['Français', 'Mathématiques', 'Sciences'],
    classes: [
      { id: 'c9', lib: '9e A', niveau: 9, titulaire: '' },
      { id: 'c8', lib: '8e A', niveau: 8, titulaire: 'p-ali' },
    ],
    subjects: [
      { id: 's1', classId: 'c9', lib: 'Maths', coef: 3, mode: 'Comptée', groupe: 'Mathématiques', staffId: '', ordre: 1 },
      { id: 's2', classId: 'c8', lib: 'Maths', coef: 3, mode: 'Comptée', groupe: 'Mathématiques', staffId: '', ordre: 1 },
    ],
    staff: [
      { id: 'p-awa', civ: 'Mme', nom: 'Koné Awa', fonction: 'Secrétaire', situation: 'Licencié(e)', sitDate: TOMORROW },
      { id: 'p-ali', civ: 'M.', nom: 'Sanogo Ali', fonction: 'Enseignant', situation: 'Mis(e) à pied', sitDate: TODAY,
        disciplines: ['Mathématiques'], classesEns: ['c9'], mode: 'Horaire', taux: 2500 },
      { id: 'p-chef', civ: 'M.', nom: 'Bamba Issa', fonction: 'Directeur', situation: 'Licencié(e)', sitDate: '', base: 300000 },
    ],
  };
}

async function openApp(hash = '#/personnel') {
  const page = await newAppPage(session, { doc: seededDocument() });
  await page.clock.install({ time: TODAY_MORNING });
  await page.goto(BASE + hash);
  return page;
}

const rowOf = (page, name) => page.locator('.qv-view tbody tr', { hasText: name });
const cells = (row) => row.locator('td').allTextContents();

test('the register, a new employee from the form, a withdrawal from today and the deletion guard', async () => {
  const page = await openApp();
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-view tbody tr');
  const pay = (text) => text.replace(/\u202f/g, ' ');
  // Sorted by name; the withdrawn tag shows only from the effective date.
  const ali = await cells(rowOf(page, 'Sanogo Ali'));
  assert.deepEqual(ali.slice(0, 6), ['3', 'M. Sanogo Ali', 'EnseignantMis(e) à pied', 'Mathématiques', '9e A', '']);
  assert.equal(pay(ali[6]), '2 500 FCFA / h');
  assert.equal(await rowOf(page, 'Koné Awa').locator('.qv-st-out').count(), 0, 'dismissed from tomorrow: no tag yet');
  assert.equal(await rowOf(page, 'Sanogo Ali').locator('.qv-st-tag').getAttribute('title'), 'Cochée dans la fiche');

  await page.click('button:has-text("➕ Nouvel employé")');
  const dialog = page.locator('.qv-dlg');
  assert.equal(await dialog.locator('.qv-dlg-title').textContent(), 'Nouvel employé');
  assert.equal(await dialog.locator('[data-k="civ"]').inputValue(), 'M.');
  assert.equal(await dialog.locator('[data-k="fonction"]').inputValue(), 'Enseignant');
  await dialog.locator('[data-k="civ"]').selectOption('Mme');
  // A name is data: markup in it stays text.
  await dialog.locator('[data-k="nom"]').fill('Diarra <b>Fanta</b>');
  await dialog.locator('[data-k="disciplines"] label', { hasText: 'Mathématiques' }).locator('input').check();
  await dialog.locator('[data-k="base"]').fill('120000');
  await dialog.locator('button:has-text("Enregistrer")').click();
  await dialog.waitFor({ state: 'detached' });
  const fanta = rowOf(page, 'Diarra <b>Fanta</b>');
  // Unrestricted, she takes the mathematics of 8e A, the class Sanogo Ali did not tick.
  assert.deepEqual((await cells(fanta)).slice(1, 5), ['Mme Diarra <b>Fanta</b>', 'Enseignant', 'Mathématiques', '8e A']);
  assert.equal(await fanta.locator('.qv-st-tag').getAttribute('title'),
    'Attribuée par une matière de la classe (Classes → matières)');
  assert.equal(await page.locator('.qv-view b').count(), 0);

  // Withdrawn from today, with a reason.
  await fanta.locator('button:has-text("Modifier")').click();
  assert.equal(await dialog.locator('.qv-dlg-title').textContent(), 'Modifier — Mme Diarra <b>Fanta</b>');
  await dialog.locator('[data-k="situation"]').selectOption('Mis(e) à pied');
  await dialog.locator('[data-k="sitDate"]').fill(TODAY);
  await dialog.locator('[data-k="sitMotif"]').fill('Absences répétées');
  await dialog.locator('button:has-text("Enregistrer")').click();
  await page.locator(NOTICE, { hasText: "Situation enregistrée : Mme Diarra <b>Fanta</b> n'a plus aucun accès au logiciel ni au portail." }).waitFor();
  assert.equal(await rowOf(page, 'Diarra').locator('.qv-st-out').textContent(), 'Mis(e) à pied');
  const stored = await waitForStored(page, (d) => d.journal.some((j) => j.a.startsWith('Situation du personnel')), 'the situation entry');
  const made = stored.staff.find((s) => s.nom === 'Diarra <b>Fanta</b>');
  assert.deepEqual([made.situation, made.sitDate, made.base, made.disciplines], ['Mis(e) à pied', TODAY, 120000, ['Mathématiques']]);
  const entry = stored.journal.find((j) => j.a === 'Situation du personnel : En poste → Mis(e) à pied');
  assert.equal(entry.d, 'Mme Diarra <b>Fanta</b> - Absences répétées (effet 12/10/2026)');
  assert.equal(entry.oid, made.id);
  assert.ok(stored.journal.some((j) => j.a === 'Employé créé' && j.d === 'Mme Diarra <b>Fanta</b>'));

  // The printed list: the browser's dialog is replaced by a look at what it would print.
  await page.evaluate(() => {
    window.print = () => {
      const doc = document.querySelector('#printroot > [data-doc]');
      window.printed = { kind: doc.dataset.doc, title: document.title,
        lines: [...doc.querySelectorAll('h2, p, tr')].map((n) => [...n.children].length ? [...n.children].map((c) => c.textContent) : n.textContent) };
      window.dispatchEvent(new Event('afterprint'));
    };
  });
  await page.click('button:has-text("🖨 Imprimer la liste")');
  const printed = await page.waitForFunction(() => window.printed).then((h) => h.jsonValue());
  assert.equal(printed.kind, 'liste');
  assert.deepEqual(printed.lines, [
    'LISTE DU PERSONNEL ET DES ENSEIGNANTS',
    '2026 - 2027 — 4 personne(s)',
    ['N°', 'Nom et prénoms', 'Fonction', 'Disciplines', 'Classes', 'Téléphone'],
    ['1', 'M. Bamba Issa', 'Directeur', '', '', ''],
    ['2', 'Mme Diarra <b>Fanta</b>', 'Enseignant', 'Mathématiques', '8e A', ''],
    ['3', 'Mme Koné Awa', 'Secrétaire', '', '', ''],
    ['4', 'M. Sanogo Ali', 'Enseignant', 'Mathématiques', '9e A', ''],
  ]);
  await waitForStored(page, (d) => d.journal.some((j) => j.a === 'Impression · Liste du personnel'), 'the print entry');

  // The form teacher of 8e A stays; the new employee goes after the confirmation.
  await rowOf(page, 'Sanogo Ali').locator('button:has-text("✕")').click();
  await page.locator(NOTICE, { hasText: 'Cet employé a des données liées (matières, titulariat, présences ou salaires)' }).waitFor();
  assert.equal(await page.locator('.qv-dlg').count(), 0, 'refused before any question');
  await rowOf(page, 'Diarra').locator('button:has-text("✕")').click();
  assert.equal(await dialog.locator('.qv-pre').textContent(), 'Supprimer Mme Diarra <b>Fanta</b> ?');
  await dialog.locator('button:has-text("Supprimer")').click();
  await rowOf(page, 'Diarra').waitFor({ state: 'detached' });
  const after = await waitForStored(page, (d) => d.journal.some((j) => j.a === 'Employé supprimé'), 'the deletion');
  assert.deepEqual(after.staff.map((s) => s.id), ['p-awa', 'p-ali', 'p-chef']);

  // The discipline list grows from its dialog.
  await page.click('button:has-text("📚 Disciplines de l\'école")');
  assert.equal(await dialog.locator('.qv-st-disc').textContent(), 'Français · Mathématiques · Sciences');
  await dialog.locator('input').fill('Philosophie');
  await dialog.locator('input').press('Enter');
  await dialog.locator('.qv-st-disc', { hasText: 'Sciences · Philosophie' }).waitFor();
  await waitForStored(page, (d) => d.disciplinesList.includes('Philosophie'), 'the new discipline');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an empty register says so, on screen and when printing', async () => {
  const page = await newAppPage(session, { doc: { ...seededDocument(), staff: [], classes: [], subjects: [] } });
  await page.goto(BASE + '#/personnel');
  await loginAsAdmin(page);
  await page.locator('.qv-view .qv-empty-text', { hasText: 'Aucun employé.' }).waitFor();
  await page.click('button:has-text("🖨 Imprimer la liste")');
  await page.locator(NOTICE, { hasText: 'Aucun employé.' }).waitFor();
  assert.equal(await page.locator('#printroot [data-doc]').count(), 0);
  await page.context().close();
});

test('a withdrawal refuses the login from its date on, never an administrator\'s, and ends an open session', async () => {
  const cases = [
    // login, what the screen then shows, the notice
    ['awa', '.qv-layout', null],
    ['ali', '#qv-login', 'Accès suspendu : Mis(e) à pied. Contactez la direction.'],
    ['chef', '.qv-layout', null],
    ['homonyme', '.qv-layout', null],
  ];
  for (const [login, screen, notice] of cases) {
    const page = await openApp('#/accueil');
    await page.waitForSelector('#qv-login');
    await submitLogin(page, login, TEST_PASSWORD);
    if (notice) await page.locator(NOTICE, { hasText: notice }).waitFor();
    await page.waitForSelector(screen);
    if (notice) {
      assert.equal(await page.locator('.qv-layout').count(), 0, login);
      const stored = await waitForStored(page, (d) => d.journal.some((j) => j.a.startsWith('Connexion refusée')), 'the refusal');
      const entry = stored.journal.find((j) => j.a === 'Connexion refusée : Mis(e) à pied');
      assert.deepEqual([entry.d, entry.r, entry.o], ['ali', 'REFUSÉ', 'connexion'], login);
      assert.ok(!stored.journal.some((j) => j.a === 'Connexion'), 'no login entry for a refusal');
    }
    if (login !== 'awa') {
      await page.context().close();
      continue;
    }
    // Awa is dismissed from tomorrow: her session lasts today and ends at the first drawing tomorrow.
    await page.evaluate(() => { location.hash = '#/eleves'; });
    await page.waitForFunction(() => location.hash === '#/eleves' && document.querySelector('.qv-layout'));
    await page.clock.setSystemTime(TOMORROW_MORNING);
    await page.evaluate(() => { location.hash = '#/accueil'; });
    await page.locator(NOTICE, { hasText: 'Accès suspendu : Licencié(e). Contactez la direction.' }).waitFor();
    await page.waitForSelector('#qv-login');
    const stored = await waitForStored(page, (d) => d.journal.some((j) => j.a.startsWith('Session fermée')), 'the closed session');
    const entry = stored.journal.find((j) => j.a === 'Session fermée : Licencié(e)');
    assert.deepEqual([entry.d, entry.r, entry.o], ['awa', 'REFUSÉ', 'session']);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('qv_user')), null);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});
