// The timetable in a real browser against the real host: lessons placed in two classes, the teacher
// and room conflicts drawn on the cells and counted on the button, the focus kept for the keyboard,
// the periods dialog refusing a bad list and keeping the lessons at their hours when a period is
// inserted, and the three printouts made into A4 landscape PDFs.
//
// Set QV_KEEP_PRINTS to a folder to keep the PDFs and their PNG renderings there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
const NOTICE = '.qv-note-text';
const RED = 'rgb(253, 228, 225)';
const PERIODES = ['07h45-08h45', '08h45-09h45', '09h45-10h00|R', '10h00-11h00', '11h00-12h00', '12h00-12h15|R',
  '12h15-13h15', '13h15-14h15'];

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-edt-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function school(slots = []) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', ministere: "MINISTÈRE DE L'ÉDUCATION" },
    users: [ADMIN], journal: [], perms: {},
    classes: [{ id: 'c1', lib: '7e A', niveau: 7, titulaire: 't2' }, { id: 'c2', lib: '7e B', niveau: 7 }],
    subjects: [
      { id: 'm1', classId: 'c1', lib: 'Mathématiques', groupe: 'Mathématiques', staffId: 't1', hSem: 4, ordre: 1 },
      { id: 'f1', classId: 'c1', lib: 'Français', groupe: 'Français', hSem: 2.5, ordre: 2 },
      { id: 'm2', classId: 'c2', lib: 'Mathématiques', groupe: 'Mathématiques', staffId: 't1', hSem: 4, ordre: 1 },
      { id: 'a2', classId: 'c2', lib: 'Anglais', groupe: 'Anglais', hSem: 2, ordre: 2 },
    ],
    staff: [
      { id: 't1', civ: 'M.', nom: 'Diarra Moussa', fonction: 'Enseignant', disciplines: ['Mathématiques'] },
      { id: 't2', civ: 'Mme', nom: 'Keïta Awa', fonction: 'Enseignant', disciplines: ['Français'] },
    ],
    students: [],
    edt: { periodes: [...PERIODES], jours: [1, 2, 3, 4, 5, 6], slots },
  };
}

async function openTimetable(doc) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 1000 } });
  await page.goto(BASE + '#/edt');
  await loginAsAdmin(page);
  await page.waitForSelector('.qv-edt-grid');
  return page;
}

const cell = (page, day, periode) => page.locator(`.qv-edt-grid td[data-cell="${day}|${periode}"]`);
const background = (locator) => locator.evaluate((n) => getComputedStyle(n).backgroundColor);

async function chooseClass(page, classId) {
  await page.selectOption('.qv-class-picker select', classId);
  await page.waitForFunction((id) => document.querySelector('.qv-class-picker select')?.value === id, classId);
}

test('one teacher in two classes at once turns both cells red with (1); rooms a1 and "A1 " conflict', async () => {
  const page = await openTimetable(school());
  const monday = page.locator('select[aria-label="Lundi 07h45-08h45"]');
  await monday.selectOption('m1');
  await page.waitForSelector('.qv-edt-grid td[data-cell="1|0"] .qv-edt-room');
  // The redrawn grid gives the focus back to the list that was used.
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.focus), 'subj|1|0');
  assert.equal(await background(cell(page, 1, 0)), 'rgb(243, 248, 255)');
  assert.match(await page.textContent('.qv-edt-conflicts'), /^Vérifier les conflits$/);

  await chooseClass(page, 'c2');
  await page.locator('select[aria-label="Lundi 07h45-08h45"]').selectOption('m2');
  await page.waitForSelector('.qv-edt-conflicts:text-is("Vérifier les conflits (1)")');
  assert.equal(await background(cell(page, 1, 0)), RED);
  await chooseClass(page, 'c1');
  assert.equal(await background(cell(page, 1, 0)), RED);
  assert.equal(await background(cell(page, 2, 0)), 'rgba(0, 0, 0, 0)', 'an empty cell keeps no colour');

  await page.click('.qv-edt-conflicts');
  await page.waitForSelector('.qv-dlg-title:text-is("Vérification de l\'emploi du temps")');
  assert.match(await page.textContent('.qv-dlg-body'),
    /M\. Diarra Moussa — Lundi 07h45-08h45 : deux classes en même temps \(7e A et 7e B\)/);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.qv-dlg', { state: 'detached' });

  // Rooms, typed with the keyboard, on lessons of different teachers at Monday's second period.
  await page.locator('select[aria-label="Lundi 08h45-09h45"]').selectOption('f1');
  await page.waitForSelector('input[aria-label="Salle — Lundi 08h45-09h45"]');
  await page.focus('input[aria-label="Salle — Lundi 08h45-09h45"]');
  await page.keyboard.type('a1');
  await page.keyboard.press('Tab');
  await waitForStored(page, (d) => d.edt.slots.some((s) => s.classId === 'c1' && s.periode === 1 && s.salle === 'a1'), 'room a1');
  assert.equal(await background(cell(page, 1, 1)), 'rgb(243, 248, 255)');
  await chooseClass(page, 'c2');
  await page.locator('select[aria-label="Lundi 08h45-09h45"]').selectOption('a2');
  await page.waitForSelector('input[aria-label="Salle — Lundi 08h45-09h45"]');
  await page.fill('input[aria-label="Salle — Lundi 08h45-09h45"]', 'A1 ');
  await page.keyboard.press('Tab');
  await page.waitForSelector('.qv-edt-grid td[data-cell="1|1"] .qv-edt-warn:text-is("⚠ salle déjà occupée")');
  assert.equal(await background(cell(page, 1, 1)), RED);
  await chooseClass(page, 'c1');
  assert.equal(await page.textContent('.qv-edt-grid td[data-cell="1|1"] .qv-edt-warn'), '⚠ salle déjà occupée');

  const stored = await waitForStored(page, (d) => d.edt.slots.length === 4, 'four lessons');
  assert.deepEqual(stored.edt.slots.map((s) => [s.classId, s.jour, s.periode, s.subjectId, s.salle]),
    [['c1', 1, 0, 'm1', ''], ['c2', 1, 0, 'm2', ''], ['c1', 1, 1, 'f1', 'a1'], ['c2', 1, 1, 'a2', 'A1']]);
  assert.ok(stored.journal.some((e) => e.a === 'Emploi du temps modifié'), 'cell changes are journalled');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

async function savePeriodsText(page, text) {
  await page.click('button:text-is("Horaires")');
  await page.waitForSelector('.qv-edt-periods');
  await page.fill('.qv-edt-periods', text);
  await page.click('.qv-dlg-btns button:text-is("Enregistrer")');
}

async function printToPng(page, name, trigger) {
  await page.evaluate(() => { window.qvPrinted = 0; window.print = () => { window.qvPrinted += 1; }; });
  await trigger();
  await page.waitForFunction(() => window.qvPrinted === 1);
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
  return { info, text, pages: Number(info.match(/^Pages:\s+(\d+)/m)[1]) };
}

test('the periods refuse a bad list, keep the lessons at their hours when a period is inserted, and print', async () => {
  const slots = [
    { classId: 'c1', jour: 1, periode: 0, subjectId: 'm1' }, { classId: 'c1', jour: 1, periode: 1, subjectId: 'm1' },
    { classId: 'c1', jour: 2, periode: 3, subjectId: 'f1', salle: 'B2' }, { classId: 'c2', jour: 1, periode: 7, subjectId: 'm2' },
  ];
  const doc = school(slots);
  doc.attSeance = { '2026-12-22|c1|3': { subjectId: 'f1', staffId: 't2', marks: {} } };
  const page = await openTimetable(doc);
  for (const [text, message] of [
    ['07h45-08h45', 'Il faut au moins 2 périodes (une ligne par période).'],
    ['07h45-08h45\n25h00-26h00', 'Ligne 2 : heure impossible : « 25h00-26h00 ».'],
    ['07h45-08h45\n09h00-08h00', 'Ligne 2 : la période finit avant de commencer : « 09h00-08h00 ».'],
    ['07h45-08h45\n08h30-09h30', 'Ligne 2 : « 08h30-09h30 » chevauche la période précédente « 07h45-08h45 ».'],
  ]) {
    await savePeriodsText(page, text);
    await page.waitForSelector(`${NOTICE}:text-is("${message}")`);
    assert.equal(await page.locator('.qv-edt-periods').count(), 1, 'the dialog stays open');
    await page.click('.qv-dlg-btns button:text-is("Annuler")');
    await page.waitForSelector('.qv-dlg', { state: 'detached' });
  }
  const unchanged = await page.evaluate(() => document.querySelectorAll('.qv-edt-grid tbody th').length);
  assert.equal(unchanged, 8);

  // A short period before the third: the lessons after it keep their hours.
  const lines = ['07h45-08h45', '08h45-09h30', '09h30-09h45', ...PERIODES.slice(2)];
  await savePeriodsText(page, lines.join('\n'));
  await page.waitForSelector(`${NOTICE}:text-is("Horaires enregistrés.")`);
  const stored = await waitForStored(page, (d) => d.edt.periodes.length === 9, 'nine periods');
  const hourOf = (s) => stored.edt.periodes[s.periode];
  assert.deepEqual(stored.edt.slots.map((s) => `${s.classId} ${s.jour} ${hourOf(s)}`),
    ['c1 1 07h45-08h45', 'c1 1 08h45-09h30', 'c1 2 10h00-11h00', 'c2 1 13h15-14h15']);
  assert.deepEqual(Object.keys(stored.attSeance), ['2026-12-22|c1|4'], 'the roll call follows its lesson');
  assert.ok(stored.journal.some((e) => e.a === 'Emploi du temps : horaires'));
  assert.equal(await page.textContent('.qv-edt-grid td[data-cell="2|4"] select.qv-edt-subj option:checked'), 'Français');

  // Monday's two maths lessons shown as one: on screen a toggle, on paper one cell with its hours.
  await page.click('.qv-edt-grid td[data-cell="1|0"] button:text-is("🔗 Fusionner avec la suivante")');
  await page.waitForSelector('.qv-edt-grid td[data-cell="1|0"] button:text-is("✂ Annuler la fusion")');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.focus), 'join|c1|1|0');
  assert.equal(await page.evaluate(() => localStorage.getItem('qv_edtmerge')), '["c1|1|0"]');

  const byClass = await printToPng(page, 'edt-classe', () => page.click('.qv-toolbar button:text-is("🖨 Imprimer")'));
  assert.match(byClass.text, /\(2 heures de suite\)/);
  assert.match(byClass.info, /Page size:\s+841\.\d+ x 59[45]\.\d+ pts/);
  assert.equal(byClass.pages, 1);
  assert.match(byClass.text, /Emploi du temps — 7e A — 2026 - 2027/);
  assert.match(byClass.text, /Récréation/);

  await page.click('.qv-edt-tabs button:text-is("Par enseignant")');
  await page.waitForSelector('.qv-edt-hours');
  assert.equal(await page.textContent('.qv-edt-hours'), '3 heure(s) par semaine');
  const byTeacher = await printToPng(page, 'edt-enseignant', () => page.click('.qv-toolbar button:text-is("🖨 Imprimer")'));
  assert.match(byTeacher.text, /Emploi du temps — M\. Diarra Moussa — 2026 - 2027/);
  assert.match(byTeacher.text, /7e B/);

  await page.click('.qv-edt-tabs button:text-is("Toutes les classes")');
  await page.waitForSelector('.qv-edt-preview [data-doc="edt"]');
  const all = await printToPng(page, 'edt-ecole', () => page.click('button:text-is("🖨 Imprimer (paysage, 7e → 8e → 9e)")'));
  assert.equal(all.pages, 1, 'two classes fit on one page at three per page');
  assert.match(all.text, /EMPLOI DU TEMPS — 7e A +\(Titulaire : Mme Keïta Awa\)/);
  assert.match(all.text, /EMPLOI DU TEMPS — 7e B/);
  assert.match(all.text, /École des Baobabs — Année scolaire 2026 - 2027/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
