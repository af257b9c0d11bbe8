// The journal and the integrity centre in the real page against the real host: the operations
// list and its filters, the chain check before and after an entry is changed behind the page's
// back, the chain value recomputed outside the page, the CSV exports, the detailed journal and
// its printout, the support report, and an anomaly of the document found and repaired.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createHash } from 'node:crypto';
import {
  BASE, openSession, newAppPage, loginAsAdmin, makeUser, writeStoredDocument, waitForStored,
} from './harness.mjs';

const NOTICE = '.qv-note-text';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const notice = (page, text) => page.waitForSelector(`${NOTICE}:text-is(${JSON.stringify(text)})`);
const go = (page, id) => page.evaluate((h) => { location.hash = h; }, '#/' + id);

const auditState = (page) => page.waitForFunction(() => {
  const text = document.getElementById('qv-audit-state')?.textContent;
  return text && text !== 'Vérification du journal…' ? text : null;
}).then((h) => h.jsonValue());

test('the journal lists and filters the operations; the audit verifies the chain and exports it', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await go(page, 'journal');
  await page.waitForSelector('.qv-journal-count');
  assert.equal(await page.textContent('.qv-journal-count'), '2 opération(s)');
  const rows = () => page.$$eval('.qv-journal-rows tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const listed = await rows();
  // Newest first; the workstation shows as its last four characters.
  assert.deepEqual(listed.map((r) => [r[1], r[2], r[3], r[4], r[6]]), [
    ['admin', 'Mot de passe changé', 'admin', 'accueil', '✔'],
    ['admin', 'Connexion', 'admin', 'accueil', '✔'],
  ]);
  assert.match(listed[0][5], /^[0-9A-F]{4}$/);
  await page.fill('.qv-search', 'MOT DE PASSE');
  await page.waitForFunction(() => document.querySelector('.qv-journal-count').textContent === '1 opération(s)');
  await page.fill('.qv-search', '');
  await page.click('button:text-is("Aujourd\'hui")');
  const today = new Date().toLocaleDateString('fr-FR');
  assert.equal(await page.textContent('.qv-journal-count'), `2 opération(s) · du ${today} au ${today}`);
  await page.fill('.qv-search', 'introuvable');
  await page.waitForSelector('text=Aucune opération pour ces critères.');

  await go(page, 'audit');
  assert.equal(await auditState(page), '✔ intègre');
  assert.equal(await page.textContent('#qv-audit-message'), '2 ligne(s) protégée(s) par empreinte, aucune altération détectée.');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('button:text-is("⬇ Exporter le journal (CSV)")'),
  ]);
  const isoToday = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  assert.equal(download.suggestedFilename(), `journal_audit_${isoToday}.csv`);
  const csv = (await readFile(await download.path(), 'utf8')).replace(/^\uFEFF/, '').split('\r\n').map((l) => l.split(';'));
  assert.deepEqual(csv[0], ['Date', 'Utilisateur', 'Action', 'Détail', 'Module', 'Objet', 'ID objet', 'Ancienne valeur',
    'Nouvelle valeur', 'Installation', 'Résultat', 'Empreinte']);
  assert.deepEqual(csv.slice(1).map((r) => [r[1], r[2], r[10]]), [['admin', 'Connexion', 'OK'], ['admin', 'Mot de passe changé', 'OK']]);
  assert.ok(csv.slice(1).every((r) => /^[0-9a-f]{64}$/.test(r[11])));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an entry changed in the stored journal is reported at its line after a reload', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  const doc = await waitForStored(page, (d) => d.journal.length === 2 && d.journal.every((e) => /^[0-9a-f]{64}$/.test(e.h)),
    'the chained journal');
  doc.journal[0].d = 'quelqu\'un d\'autre';
  await writeStoredDocument(page, doc);
  await page.goto(BASE + '#/audit');
  await page.reload();
  await loginAsAdmin(page);
  assert.equal(await auditState(page), '❌ altération détectée');
  assert.match(await page.textContent('#qv-audit-message'),
    /^Ligne 1 \(\d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d, Connexion\) modifiée ou déplacée : l'empreinte ne correspond plus\.$/);

  await go(page, 'controles');
  await page.waitForFunction(() => document.getElementById('qv-integrity-journal')?.textContent.startsWith('❌ altéré — Ligne 1 ('));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the integrity centre lists orphan grades, shows them, repairs them and journals both steps', async () => {
  const doc = {
    v: 1, dbv: 92, school: { nom: 'Lycée du Fleuve', annee: '2026 - 2027' },
    users: [makeUser({ login: 'admin', nom: 'Administrateur' })], journal: [], perms: {}, lock: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9, titulaire: '', titulaireNom: 'M. Koné' }],
    subjects: [{ id: 'ma9', classId: 'c9', lib: 'Mathématiques', coef: 4 }],
    students: [{ id: 'e1', nom: 'Traoré', prenoms: 'Awa', sexe: 'F', naiss: '2012-05-01', classId: 'c9', mat: '2026-0001' }],
    grades: { '1|e1|ma9': { cl: 14, co: 30 }, '1|parti|ma9': { cl: 12 }, '2|parti|ma9': { co: 9 } },
    staff: [],
  };
  const page = await newAppPage(session, { doc });
  await page.goto(BASE + '#/controles');
  await loginAsAdmin(page);
  const card = page.locator('.qv-finding[data-code="INT-08"]');
  await card.waitFor();
  assert.equal(await card.locator('h3').textContent(), '⚠ Notes orphelines (2)');
  assert.match(await card.textContent(), /Cause : Notes d'élèves supprimés\./);
  assert.match(await page.textContent('#qv-integrity-indicator'), /^⚠ \d+ point\(s\) à vérifier$/);

  await card.locator('button:text-is("👁 Voir la liste")').click();
  const list = page.locator('.qv-dlg', { hasText: 'Notes orphelines — 2 élément(s)' });
  assert.deepEqual(await list.locator('li').allTextContents(), ['1 · parti · ma9', '2 · parti · ma9']);
  await list.locator('button:text-is("Fermer")').click();

  await card.locator('button:text-is("🔧 Réparer (2)")').click();
  await page.waitForSelector('.qv-dlg :text("Supprimer les notes orphelines : 2 élément(s) seront supprimés définitivement.")');
  await page.click('.qv-dlg button:text-is("Réparer")');
  await notice(page, '2 élément(s) réparé(s).');
  await card.waitFor({ state: 'detached' });

  await page.click('button:text-is("🔍 Analyser")');
  await notice(page, 'Analyse terminée.');
  const stored = await waitForStored(page, (d) => d.journal.some((e) => e.a === 'Analyse intégrité'), 'the analysis');
  assert.deepEqual(Object.keys(stored.grades), ['1|e1|ma9']);
  const entries = stored.journal.filter((e) => e.a !== 'Connexion');
  assert.deepEqual(entries.map((e) => [e.a, e.m]), [['Réparation intégrité', 'controles'], ['Analyse intégrité', 'controles']]);
  assert.equal(entries[0].d, 'INT-08 — Supprimer les notes orphelines : 2 élément(s)');
  assert.match(entries[1].d, /^0 erreur\(s\), \d+ avertissement\(s\)$/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

const isoToday = (page) => page.evaluate(() => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
});

// Written here from the journal's definition, not imported, so that the page is checked against it.
const CHAIN_ORDER = ['t', 'u', 'a', 'd', 'm', 'i', 'r', 'o', 'oid', 'old', 'nw'];
const chainHash = (previous, entry) => {
  const picked = {};
  for (const key of CHAIN_ORDER) if (entry[key] !== undefined) picked[key] = entry[key];
  return createHash('sha256').update(`${previous}|${JSON.stringify(picked)}`, 'utf8').digest('hex');
};

test('the chain value the page stores is SHA-256 over the previous value and the chain text, recomputed in node', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await go(page, 'controles');
  await page.click('button:text-is("🔍 Analyser")');
  await notice(page, 'Analyse terminée.');
  const doc = await waitForStored(page, (d) => d.journal.at(-1)?.a === 'Analyse intégrité' && d.journal.every((e) => e.h),
    'the chained analysis entry');
  const last = doc.journal.at(-1);
  assert.equal(last.m, 'controles');
  assert.equal(chainHash(doc.journal.at(-2).h, last), last.h);
  let previous = doc.jbase || '';
  for (const entry of doc.journal) {
    assert.equal(chainHash(previous, entry), entry.h, entry.a);
    previous = entry.h;
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the detailed journal searches after a pause, exports every cell quoted and prints its pages', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await go(page, 'journal_det');
  await page.waitForSelector('.qv-jdet-count');
  const tabs = await page.locator('.qv-space-tabs button').allTextContents();
  for (const label of ['Diagnostic (support)', 'Journal détaillé', 'Journal des opérations']) assert.ok(tabs.includes(label), label);
  assert.equal(await page.textContent('.qv-jdet-count'), '2 ligne(s)');
  const rows = await page.$$eval('.qv-jdet-rows tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows.map((r) => r.slice(1)), [['admin', 'Mot de passe changé', 'admin', 'OK'], ['admin', 'Connexion', 'admin', 'OK']]);

  await page.fill('.qv-jdet-user', 'personne');
  assert.equal(await page.textContent('.qv-jdet-count'), '2 ligne(s)', 'nothing happens before the pause');
  await page.waitForSelector('.qv-jdet-rows :text-is("Aucune ligne.")');
  assert.equal(await page.textContent('.qv-jdet-count'), '0 ligne(s)');
  await page.fill('.qv-jdet-user', 'ADM');
  await page.fill('.qv-search', 'connexion');
  await page.waitForFunction(() => document.querySelector('.qv-jdet-count').textContent === '1 ligne(s)');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:text-is("Exporter (Excel)")')]);
  assert.equal(download.suggestedFilename(), `journal_local_${await isoToday(page)}.csv`);
  const csv = await readFile(await download.path(), 'utf8');
  assert.match(csv, /^\uFEFF"Date";"Utilisateur";"Opération";"Détail";"Résultat"\r\n"\d\d\/\d\d\/\d{4} [\d:]+";"admin";"Connexion";"admin";"OK"$/);

  // The printout is read from the print container at the moment the browser would print it.
  const printed = page.evaluate(() => new Promise((resolve) => {
    window.print = () => {
      const root = document.getElementById('printroot');
      resolve({ heads: [...root.querySelectorAll('h1, p')].map((n) => n.textContent), lines: root.querySelectorAll('td').length / 5 });
      window.dispatchEvent(new Event('afterprint'));
    };
  }));
  await page.click('button:text-is("🖨 Imprimer")');
  const today = new Date().toLocaleDateString('fr-FR');
  assert.deepEqual(await printed, { heads: ['JOURNAL DÉTAILLÉ', `Poste local — édité le ${today}`], lines: 1 });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the support report lists the installation and is copied or saved as text', async () => {
  const page = await newAppPage(session);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: BASE.replace(/\/$/, '') });
  await page.goto(BASE);
  await loginAsAdmin(page);
  await go(page, 'diagnostic');
  await page.waitForSelector('.qv-diagnostic');
  const rows = await page.$$eval('.qv-diagnostic tr', (trs) => trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]));
  assert.deepEqual(rows.map((r) => r[0]), ['Logiciel', 'Version de la base', 'Installation', 'Effectifs', 'Dernière sauvegarde',
    'Dernière synchronisation Access', 'Anomalies', 'Journal', 'Dernières erreurs techniques']);
  const value = Object.fromEntries(rows);
  assert.equal(value['Logiciel'], 'V335 · édition simple · bulletin Nouveau');
  assert.equal(value['Version de la base'], '92 / 92');
  assert.match(value['Installation'], /^INS-[0-9A-F]{12}$/);
  assert.equal(value['Effectifs'], '0 élèves · 0 classes · 1 comptes');
  assert.equal(value['Dernière sauvegarde'], 'jamais');
  assert.equal(value['Journal'], '2 ligne(s) protégée(s) par empreinte, aucune altération détectée.');
  assert.equal(value['Dernières erreurs techniques'], 'aucune');
  const text = rows.map(([label, v]) => `${label} : ${v}`).join('\r\n');

  await page.click('button:text-is("Copier")');
  await notice(page, 'Diagnostic copié.');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:text-is("Enregistrer en fichier")')]);
  assert.equal(download.suggestedFilename(), `diagnostic_${await isoToday(page)}.txt`);
  assert.equal(await readFile(await download.path(), 'utf8'), text);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
