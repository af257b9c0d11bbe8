// Cash desks and accounts in a real browser against the real host: a desk set up, opened, counted
// and reopened; a bank statement imported from CSV, its lines matched or turned into movements, the
// statement closed and reopened; and bad input refused in French with nothing recorded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, TEST_PASSWORD, openSession, newAppPage, loginAsAdmin, submitLogin, makeUser, storedDocument, waitForStored } from './harness.mjs';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const dialogTitled = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });
const plain = (t) => String(t).replace(/[\u202f\u00a0]/g, ' ');
const textOf = async (locator) => plain(await locator.textContent());
const noticeShows = (page, text) => page.locator('.qv-note-text', { hasText: text }).first().waitFor();
const pad = (n) => String(n).padStart(2, '0');
const localToday = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };

function school(extra = {}) {
  return {
    v: 1, dbv: 92, mig223: 1,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027' },
    users: [makeUser({ login: 'admin', nom: 'Administrateur' })], journal: [], perms: {},
    classes: [{ id: 'c1', lib: '6e A', niveau: 7, insN: 0, insA: 0, scolarite: 100000, autres: 0 }], subjects: [],
    students: [{ id: 's1', mat: 'M1', nom: 'KONÉ', prenoms: 'Awa', classId: 'c1', statut: 'Ancien' }], staff: [], payments: [], depenses: [],
    ...extra,
  };
}

async function open(doc) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 900 } });
  await page.goto(BASE + '#/caisses');
  await loginAsAdmin(page);
  await page.locator('.qv-cash').waitFor();
  return page;
}

const tab = (page, id) => page.locator(`.qv-sh-tab[data-tab="${id}"]`).click();

test('a desk: float 10 000 + 45 000 − 5 000 is 50 000, a count of 49 500 books 500, reopening reverses it', async () => {
  const today = localToday();
  const pay = (id, montant, recu) => ({ id, studentId: 's1', date: today, heure: '08:00', montant, mode: 'Espèces', recu, motif: 'Scolarité' });
  const page = await open(school({
    payments: [pay('p1', 15000, 1), pay('p2', 20000, 2), pay('p3', 10000, 3)],
    depenses: [{ id: 'd1', date: today, cat: 'Fournitures', lib: 'Craies', montant: 5000, mode: 'Espèces' }],
  }));
  await page.getByText('Fonction non activée. Elle n\'a aucun effet').waitFor();

  await tab(page, 'comptes');
  await page.getByRole('button', { name: 'Créer un compte' }).click();
  const form = dialogTitled(page, 'Créer un compte');
  await form.locator('[data-k="nom"]').fill('Caisse principale');
  await form.locator('[data-k="soldeInit"]').fill('0');
  await form.locator('[data-k="dateInit"]').fill(today);
  await form.getByRole('button', { name: 'Enregistrer' }).click();
  const desk = (await waitForStored(page, (d) => d.comptes?.length === 1, 'the desk')).comptes[0];

  await tab(page, 'reglages');
  await page.locator('[data-k="debut"]').fill(today);
  await page.locator('[data-k="map:Espèces"]').selectOption(desk.id);
  await page.getByRole('button', { name: 'Enregistrer les réglages' }).click();
  await waitForStored(page, (d) => d.cfgCaisses?.map?.['Espèces'] === desk.id, 'the mode map');
  await page.getByRole('button', { name: 'Activer' }).click();
  await waitForStored(page, (d) => d.cfgCaisses.actif === true, 'the activation');

  await tab(page, 'caisses');
  const box = page.locator(`[data-desk="${desk.id}"]`);
  assert.equal(await textOf(box.locator('.qv-cash-balance')), 'Solde calculé : 40 000 FCFA');
  await box.getByRole('button', { name: 'Ouvrir la caisse' }).click();
  const opening = dialogTitled(page, 'Ouvrir la caisse');
  await opening.locator('[data-k="fond"]').fill('10000');
  await opening.getByRole('button', { name: 'Ouvrir la caisse' }).click();
  await waitForStored(page, (d) => d.sessionsCaisse?.length === 1, 'the opening');
  assert.match(await textOf(box.locator('.qv-cash-session')), /fond compté 10 000 FCFA · théorique actuel 50 000 FCFA$/);

  await box.getByRole('button', { name: 'Fermer la caisse' }).click();
  const closing = dialogTitled(page, 'Fermer la caisse');
  assert.match(await textOf(closing), /Montant théorique : 50 000 FCFA/);
  // No count: refused in French, the dialog stays, nothing recorded.
  await closing.getByRole('button', { name: 'Fermer la caisse' }).click();
  await noticeShows(page, 'Montant compté invalide.');
  await closing.locator('[data-k="compte_"]').fill('49500');
  assert.equal(await textOf(closing.locator('[data-k="ecart"]')), 'Écart : -500 FCFA');
  await closing.getByRole('button', { name: 'Fermer la caisse' }).click();
  await noticeShows(page, 'Un motif est obligatoire quand il y a un écart.');
  let doc = await storedDocument(page);
  assert.deepEqual([doc.sessionsCaisse[0].statut, doc.mouvements], ['ouverte', undefined]);
  await closing.locator('[data-k="motif"]').fill('Erreur de rendu');
  await closing.getByRole('button', { name: 'Fermer la caisse' }).click();
  doc = await waitForStored(page, (d) => d.sessionsCaisse[0].statut === 'fermee', 'the closing');
  const s = doc.sessionsCaisse[0];
  assert.deepEqual([s.theorique, s.compte_, s.ecart, s.motifEcart], [50000, 49500, -500, 'Erreur de rendu']);
  assert.deepEqual(doc.mouvements.map((m) => [m.type, m.de, m.vers, m.montant]), [['ecart', desk.id, '', 500]]);
  assert.equal(await textOf(box.locator('.qv-cash-balance')), 'Solde calculé : 39 500 FCFA');

  await page.locator(`tr[data-session="${s.id}"]`).getByRole('button', { name: 'Rouvrir' }).click();
  const reopening = dialogTitled(page, 'Rouvrir la session');
  await reopening.locator('[data-k="motif"]').fill('Billet retrouvé');
  await reopening.getByRole('button', { name: 'Rouvrir' }).click();
  doc = await waitForStored(page, (d) => d.sessionsCaisse[0].statut === 'ouverte', 'the reopening');
  assert.deepEqual(doc.mouvements.map((m) => [m.type, m.de, m.vers, m.montant, m.inverseDe || '']),
    [['ecart', desk.id, '', 500, ''], ['ecart', '', desk.id, 500, doc.mouvements[0].id]]);
  assert.equal(await textOf(box.locator('.qv-cash-balance')), 'Solde calculé : 40 000 FCFA');
  await tab(page, 'comptes');
  const running = await page.locator('.qv-cash-running tbody tr').evaluateAll((rows) => rows.map((r) => [r.cells[1].textContent, r.cells[5].textContent]));
  assert.deepEqual(running.map(([nature, balance]) => [nature, plain(balance)]), [['Solde initial', '0 FCFA'], ['Paiement', '15 000 FCFA'],
    ['Paiement', '35 000 FCFA'], ['Paiement', '45 000 FCFA'], ['Dépense', '40 000 FCFA'], ['Écart de caisse', '39 500 FCFA'], ['Écart de caisse', '40 000 FCFA']]);
  await tab(page, 'mouvements');
  assert.deepEqual(await page.locator('.qv-cash-moves tbody tr').evaluateAll((rows) => rows.map((r) => r.cells[7].textContent)), ['inverse', 'annulé']);
  await tab(page, 'historique');
  assert.deepEqual(await page.locator('.qv-cash-hist tbody tr td:nth-child(3)').allTextContents(), ['Réouverture de session', 'Fermeture de caisse',
    'Ouverture de caisse', 'Activation', 'Réglages modifiés', 'Compte créé']);
  assert.ok(doc.journal.some((e) => e.a === 'Caisses · Fermeture de caisse'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

const BANK = { id: 'b1', nom: 'Banque BDM', type: 'banque', soldeInit: 100000, dateInit: '2026-09-01', actif: true };

test('a bank statement: a file of another layout and amounts with letters refused, then lines imported, matched and closed', async () => {
  const page = await open(school({
    comptes: [BANK], cfgCaisses: { actif: true, actifLe: '2026-09-01', debut: '2026-09-01', map: { Virement: 'b1' } },
    payments: [{ id: 'p1', studentId: 's1', date: '2026-12-06', montant: 25000, mode: 'Virement', ref: 'TX1', recu: 1, motif: 'Scolarité' }],
  }));
  await tab(page, 'rappro');
  await page.getByRole('button', { name: 'Nouveau relevé' }).click();
  const fresh = dialogTitled(page, 'Nouveau relevé');
  for (const [k, v] of [['du', '2026-12-01'], ['au', '2026-12-31'], ['soldeDebut', '100000'], ['soldeFin', '123 500']]) await fresh.locator(`[data-k="${k}"]`).fill(v);
  await fresh.getByRole('button', { name: 'Créer le relevé' }).click();
  await page.getByText('Relevé · Banque BDM · 01/12/2026 → 31/12/2026').waitFor();

  await page.getByRole('button', { name: 'Importer un fichier CSV' }).click();
  const importing = dialogTitled(page, 'Importer un relevé (CSV)');
  const analysis = importing.locator('.qv-cash-analysis p');
  await importing.locator('[data-k="fichier"]').setInputFiles({ name: 'releve.csv', mimeType: 'text/csv',
    buffer: Buffer.from('Transaction ID,Timestamp,Amount\nA1,2026-12-05T10:00,1500\nA2,2026-12-06T09:00,25000\n') });
  await page.waitForFunction(() => document.querySelector('.qv-dlg [data-k="csv"]')?.value.includes('Transaction ID'));
  await importing.getByRole('button', { name: 'Analyser' }).click();
  assert.equal(await analysis.textContent(), '0 ligne(s) valide(s), 2 invalide(s), 0 doublon(s) ignoré(s).');
  await importing.getByRole('button', { name: 'Importer les lignes valides' }).click();
  await noticeShows(page, 'Analysez d\'abord : aucune ligne valide.');
  await importing.locator('[data-k="csv"]').fill('05/12/2026;Frais;;-1.5OO\nDate;Libellé;Débit;Crédit\n');
  await importing.getByRole('button', { name: 'Analyser' }).click();
  assert.match(await analysis.textContent(), /^0 ligne\(s\) valide\(s\)/);
  await importing.getByRole('button', { name: 'Importer les lignes valides' }).click();
  await noticeShows(page, 'Analysez d\'abord : aucune ligne valide.');
  assert.equal((await storedDocument(page)).lignesReleve, undefined, 'nothing recorded');

  await importing.locator('[data-k="csv"]').fill('05/12/2026;Frais de tenue;;-1.500\n06/12/2026;Versement Koné;TX1;25 000\n07/12/2026;Dépôt;;12,5\n');
  await importing.getByRole('button', { name: 'Analyser' }).click();
  assert.equal(await analysis.textContent(), '2 ligne(s) valide(s), 1 invalide(s), 0 doublon(s) ignoré(s).');
  assert.deepEqual(await importing.locator('.qv-cash-analysis li').allTextContents(), ['Ligne 3 : 07/12/2026;Dépôt;;12,5']);
  await importing.getByRole('button', { name: 'Importer les lignes valides' }).click();
  let doc = await waitForStored(page, (d) => d.lignesReleve?.length === 2, 'the imported lines');
  assert.deepEqual(doc.lignesReleve.map((l) => [l.date, l.libelle, l.ref, l.montant, l.import]),
    [['2026-12-05', 'Frais de tenue', '', -1500, true], ['2026-12-06', 'Versement Koné', 'TX1', 25000, true]]);
  const [fee, transfer] = doc.lignesReleve;

  await page.locator(`tr[data-line="${fee.id}"]`).getByRole('button', { name: 'Créer le mouvement' }).click();
  const making = dialogTitled(page, 'Créer le mouvement');
  assert.equal(await making.locator('[data-k="motif"]').inputValue(), 'Frais figurant sur le relevé : Frais de tenue');
  await making.getByRole('button', { name: 'Créer le mouvement' }).click();
  doc = await waitForStored(page, (d) => d.mouvements?.length === 1, 'the fee movement');
  assert.deepEqual(doc.mouvements.map((m) => [m.type, m.de, m.montant, m.date, m.deLigne]), [['frais', 'b1', 1500, '2026-12-05', fee.id]]);

  await page.locator(`tr[data-line="${transfer.id}"]`).getByRole('button', { name: 'Rapprocher' }).click();
  const matching = dialogTitled(page, 'Rapprocher');
  const suggested = matching.locator('.qv-cash-cand').first();
  assert.equal(plain(await suggested.textContent()), ' ★ suggérée · 06/12/2026 · Paiement · Reçu R00001 · Scolarité · réf TX1 · 25 000 FCFA');
  assert.equal(await textOf(matching.locator('[data-k="total"]')), 'Total sélectionné : 0 FCFA · écart avec la ligne : 25 000 FCFA');
  await suggested.locator('input').check();
  assert.equal(await textOf(matching.locator('[data-k="total"]')), 'Total sélectionné : 25 000 FCFA · écart avec la ligne : 0 FCFA');
  await matching.getByRole('button', { name: 'Confirmer' }).click();
  doc = await waitForStored(page, (d) => d.rapprochements?.length === 2, 'the match');
  assert.deepEqual([doc.rapprochements[1].exact, doc.rapprochements[1].ops.map((o) => o.id)], [true, ['p1']]);

  await page.getByRole('button', { name: 'Clôturer le relevé' }).click();
  const closing = dialogTitled(page, 'Clôturer le relevé');
  assert.match(await textOf(closing), /Solde de fin du relevé : 123 500 FCFA · solde calculé : 123 500 FCFA · écart : 0 FCFA/);
  await closing.getByRole('button', { name: 'Clôturer' }).click();
  doc = await waitForStored(page, (d) => d.releves[0].statut === 'cloture', 'the closing');
  assert.deepEqual(doc.releves[0].snap, { calc: 123500, ecart: 0, nl: 0, no: 0, motif: '' });
  await page.getByRole('button', { name: 'Rouvrir le relevé' }).click();
  const reopening = dialogTitled(page, 'Rouvrir le relevé');
  await reopening.locator('[data-k="motif"]').fill('Ligne oubliée');
  await reopening.getByRole('button', { name: 'Rouvrir' }).click();
  doc = await waitForStored(page, (d) => d.releves[0].statut === 'ouvert', 'the reopening');
  assert.equal(doc.finHist.at(-1).type, 'Relevé rouvert');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// A school whose desk has a closed session with its variance and whose bank has an open statement.
function running() {
  return school({
    users: [makeUser({ login: 'admin', nom: 'Administrateur' }), makeUser({ login: 'compta', nom: 'Comptable', role: 'C' })],
    comptes: [BANK, { id: 'k1', nom: 'Caisse principale', type: 'especes', soldeInit: 0, dateInit: '2026-09-01', actif: true }],
    cfgCaisses: { actif: true, actifLe: '2026-09-01', debut: '2026-09-01', map: { Virement: 'b1', 'Espèces': 'k1' } },
    payments: [{ id: 'p1', studentId: 's1', date: '2026-12-07', montant: 9000, mode: 'Orange Money', recu: 1, motif: 'Scolarité' }],
    sessionsCaisse: [{ id: 'se1', compte: 'k1', ouvertLe: '2026-12-07', heure: '08:00', ouvertPar: 'admin', fond: 10000, statut: 'fermee',
      fermeLe: '2026-12-07', heureF: '18:00', fermePar: 'admin', theorique: 10000, compte_: 9500, ecart: -500, motifEcart: 'Erreur' }],
    mouvements: [{ id: 'm1', date: '2026-12-07', type: 'ecart', de: 'k1', vers: '', montant: 500, motif: 'Écart de caisse : Erreur', sess: 'se1' },
      { id: 'm2', date: '2026-12-08', type: 'transfert', de: 'k1', vers: 'b1', montant: 1000, motif: 'Dépôt' }],
    releves: [{ id: 'r1', compte: 'b1', du: '2026-12-01', au: '2026-12-31', soldeDebut: 100000, soldeFin: 100000, statut: 'ouvert' }],
    lignesReleve: [{ id: 'l1', releve: 'r1', date: '2026-12-05', libelle: 'Frais', ref: '', montant: -1500, statut: 'non_rapprochee' }],
  });
}

const MONEY_BUTTONS = /Ouvrir la caisse|Fermer la caisse|Rouvrir|Créer un compte|Modifier|Enregistrer|Annuler|Nouveau relevé|Ajouter une ligne|Importer|Clôturer|Rapprocher|Créer le mouvement|Écarter|Défaire|Activer|Désactiver/;

async function walkTabs(page, check) {
  for (const id of ['caisses', 'comptes', 'mouvements', 'rappro', 'historique', 'reglages']) {
    await tab(page, id);
    await page.locator(`.qv-sh-tab.on[data-tab="${id}"]`).waitFor();
    if (id === 'rappro') {
      await check(id);
      await page.locator('tr[data-statement="r1"]').getByRole('button', { name: 'Ouvrir' }).click();
      await page.getByText('Relevé · Banque BDM').waitFor();
    }
    await check(id);
  }
}

test('a second window moves no money; the accountant neither reopens, cancels nor sets up', async () => {
  const first = await open(running());
  const second = await first.context().newPage();
  second.errors = [];
  second.on('pageerror', (e) => second.errors.push(e));
  await second.goto(BASE + '#/caisses');
  await second.waitForSelector('#qv-other-window');
  await loginAsAdmin(second);
  await second.locator('.qv-cash').waitFor();
  await walkTabs(second, async (id) => {
    assert.equal(await second.locator('.qv-cash button', { hasText: MONEY_BUTTONS }).count(), 0, id);
    assert.equal(await second.locator('.qv-cash select[data-k="aff"]').count(), 0, id);
  });
  assert.deepEqual(second.errors, []);
  await second.close();
  await first.context().close();

  const page = await newAppPage(session, { doc: running(), viewport: { width: 1400, height: 900 } });
  await page.goto(BASE + '#/caisses');
  await page.waitForSelector('#qv-login');
  await submitLogin(page, 'compta', TEST_PASSWORD);
  await page.locator('.qv-cash').waitFor();
  await page.locator('[data-desk="k1"]').getByRole('button', { name: 'Ouvrir la caisse' }).waitFor();
  const seen = {};
  await walkTabs(page, async (id) => {
    seen[id] = [...new Set(await page.locator('.qv-cash button', { hasText: MONEY_BUTTONS }).allTextContents())].sort().join(', ');
  });
  assert.deepEqual(seen, {
    caisses: 'Ouvrir la caisse', comptes: '', mouvements: 'Enregistrer un mouvement', rappro: 'Ajouter une ligne, Clôturer le relevé, Créer le mouvement, Importer un fichier CSV, Rapprocher, Écarter',
    historique: '', reglages: '',
  });
  assert.equal(await page.getByText('Seule la Direction peut modifier les réglages.').count(), 1);
  await page.context().close();
});

test('a transfer recorded then cancelled, a payment assigned by hand, a line typed, set aside and taken back, the window set', async () => {
  const page = await open(running());
  await tab(page, 'mouvements');
  await page.getByRole('button', { name: 'Enregistrer un mouvement' }).click();
  const form = dialogTitled(page, 'Enregistrer un mouvement');
  await form.locator('[data-k="de"]').selectOption('k1');
  await form.locator('[data-k="vers"]').selectOption('k1');
  await form.locator('[data-k="montant"]').fill('20000');
  await form.locator('[data-k="motif"]').fill('Dépôt du jour');
  await form.getByRole('button', { name: 'Enregistrer' }).click();
  await noticeShows(page, 'Transfert : deux comptes différents.');
  await form.locator('[data-k="vers"]').selectOption('b1');
  await form.getByRole('button', { name: 'Enregistrer' }).click();
  let doc = await waitForStored(page, (d) => d.mouvements.length === 3, 'the transfer');
  const made = doc.mouvements[2];
  assert.deepEqual([made.type, made.de, made.vers, made.montant, made.motif], ['transfert', 'k1', 'b1', 20000, 'Dépôt du jour']);
  assert.equal(await page.locator(`tr[data-movement="m1"] button`).count(), 0, 'a variance is undone by reopening its session only');
  await page.locator(`tr[data-movement="${made.id}"]`).getByRole('button', { name: 'Annuler' }).click();
  const cancelling = dialogTitled(page, 'Annuler le mouvement');
  await cancelling.locator('[data-k="motif"]').fill('Mauvais compte');
  await cancelling.getByRole('button', { name: 'Annuler le mouvement' }).click();
  doc = await waitForStored(page, (d) => d.mouvements.length === 4, 'the reverse');
  assert.deepEqual([doc.mouvements[3].de, doc.mouvements[3].vers, doc.mouvements[3].inverseDe, doc.mouvements[3].motif], ['b1', 'k1', made.id, 'Annulation : Mauvais compte']);
  assert.equal(await page.locator(`tr[data-movement="${made.id}"] button`).count(), 0);

  await tab(page, 'reglages');
  assert.match(await textOf(page.locator('.qv-cash-left')), /^Sans compte : 1 paiement\(s\), 0 dépense\(s\), 0 salaire\(s\)/);
  await page.locator('tr[data-record="payments|p1"] select[data-k="aff"]').selectOption('b1');
  doc = await waitForStored(page, (d) => d.cfgCaisses.aff?.p1 === 'b1', 'the assignment');
  await page.locator('.qv-cash-unassigned').getByText('Aucune.').waitFor();
  assert.match(doc.finHist.at(-1).detail, /^Paiement du 2026-12-07 Reçu R00001 · Scolarité → Banque BDM$/);

  await tab(page, 'rappro');
  const days = page.locator('[data-k="fen"]');
  await days.fill('2,5');
  await page.getByRole('button', { name: 'Enregistrer la fenêtre' }).click();
  await noticeShows(page, 'Valeur invalide.');
  await days.fill('3');
  await page.getByRole('button', { name: 'Enregistrer la fenêtre' }).click();
  await waitForStored(page, (d) => d.cfgCaisses.fen === 3, 'the window');
  await page.locator('tr[data-statement="r1"]').getByRole('button', { name: 'Ouvrir' }).click();
  await page.getByRole('button', { name: 'Ajouter une ligne' }).click();
  const line = dialogTitled(page, 'Ajouter une ligne');
  assert.equal(await line.locator('[data-k="date"]').inputValue(), '2026-12-31');
  await line.locator('[data-k="libelle"]').fill('Versement mobile');
  await line.locator('[data-k="montant"]').fill('12,5');
  await line.getByRole('button', { name: 'Ajouter' }).click();
  await noticeShows(page, 'Montant invalide.');
  await line.locator('[data-k="date"]').fill('2026-12-08');
  await line.locator('[data-k="montant"]').fill('9 000');
  await line.getByRole('button', { name: 'Ajouter' }).click();
  doc = await waitForStored(page, (d) => d.lignesReleve.length === 2, 'the typed line');
  const typed = doc.lignesReleve[1];
  assert.deepEqual([typed.date, typed.montant, typed.import], ['2026-12-08', 9000, false]);
  const row = page.locator(`tr[data-line="${typed.id}"]`);
  await row.getByRole('button', { name: 'Écarter' }).click();
  const aside = dialogTitled(page, 'Écarter la ligne');
  await aside.locator('[data-k="motif"]').fill('À vérifier');
  await aside.getByRole('button', { name: 'Écarter' }).click();
  await row.getByText('Écartée (À vérifier)').waitFor();
  await row.getByRole('button', { name: 'Défaire' }).click();
  const back = dialogTitled(page, 'Défaire');
  await back.locator('[data-k="motif"]').fill('Vérifié');
  await back.getByRole('button', { name: 'Défaire' }).click();
  await row.getByText('Non rapprochée').waitFor();
  await row.getByRole('button', { name: 'Rapprocher' }).click();
  const matching = dialogTitled(page, 'Rapprocher');
  assert.match(plain(await matching.locator('.qv-cash-cand').first().textContent()), /^ ★ suggérée · 07\/12\/2026 · Paiement/, 'the assigned payment, a day away');
  await page.keyboard.press('Escape');

  await tab(page, 'historique');
  await page.locator('input[placeholder="Filtrer…"]').fill('À VÉRIFIER');
  assert.deepEqual(await page.locator('.qv-cash-hist tbody tr td:nth-child(3)').allTextContents(), ['Ligne écartée']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
