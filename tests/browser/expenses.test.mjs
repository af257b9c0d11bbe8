// Expenses in a real browser against the real host: a direct expense entered then cancelled by a
// reversal, and a request with purchase lines submitted, validated into an official expense and
// cancelled, with the books keeping every line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

const dialogTitled = (page, title) => page.locator('.qv-dlg', { has: page.locator('.qv-dlg-title', { hasText: title }) });

function seeded(cfg) {
  return {
    v: 1, dbv: 92, mig223: 1,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027' },
    users: [makeUser({ login: 'admin', nom: 'Administrateur' })], journal: [], perms: {},
    classes: [], subjects: [], students: [], staff: [], payments: [], depenses: [], cfgDepenses: cfg,
  };
}

async function open(route, cfg = {}) {
  const page = await newAppPage(session, { doc: seeded(cfg), viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await page.goto(BASE + '#/' + route);
  await loginAsAdmin(page);
  return page;
}

test('a direct expense is entered, then cancelled by a reversal with its reason', async () => {
  const page = await open('depenses');
  await page.getByRole('button', { name: '➕ Nouvelle dépense' }).click();
  const form = dialogTitled(page, 'Nouvelle dépense');
  await form.locator('[data-k="lib"]').fill('Facture d\'eau');
  await form.locator('[data-k="montant"]').fill('12500');
  await form.getByRole('button', { name: 'Enregistrer' }).click();
  await page.locator('.qv-exp-table tr', { hasText: 'Facture d\'eau' }).waitFor();
  await page.getByRole('button', { name: 'Annuler la dépense' }).click();
  const reason = dialogTitled(page, 'Annuler la dépense');
  await reason.locator('[data-k="motif"]').fill('Saisie en double');
  await reason.getByRole('button', { name: 'Enregistrer' }).click();
  const doc = await waitForStored(page, (d) => d.depenses.length === 2, 'the reversal');
  assert.deepEqual(doc.depenses.map((e) => e.montant), [12500, -12500]);
  assert.equal(await page.locator('[data-expense] button').count(), 0, 'neither line can be cancelled again');
  assert.ok(doc.journal.some((e) => e.a === 'Dépense annulée' && /Saisie en double/.test(e.d)));
  await page.close();
});

test('a request with purchase lines: submitted, validated, then its expense cancelled', async () => {
  const page = await open('depenses_achats', { actif: true, actifLe: '2026-09-01', propre: true });
  await page.getByRole('button', { name: 'Nouvelle demande' }).click();
  const form = dialogTitled(page, 'Nouvelle demande de dépense');
  await form.locator('[data-k="lib"]').fill('Fournitures de classe');
  for (const [i, [des, q, pu]] of [['Craies', 3, 1250], ['Règles', 2, 333.4]].entries()) {
    await form.getByRole('button', { name: 'Ajouter une ligne' }).click();
    await form.locator(`[data-line="${i}"][data-k="des"]`).fill(des);
    await form.locator(`[data-line="${i}"][data-k="q"]`).fill(String(q));
    await form.locator(`[data-line="${i}"][data-k="pu"]`).fill(String(pu));
  }
  assert.equal(await form.locator('[data-k="montant"]').inputValue(), '4417');
  await form.getByRole('button', { name: 'Soumettre' }).click();
  const row = page.locator('[data-request="D2026-0001"], [data-request="D2027-0001"]').first();
  await row.getByRole('button', { name: 'Valider' }).click();
  await dialogTitled(page, 'Confirmation').getByRole('button', { name: 'Valider' }).click();
  let doc = await waitForStored(page, (d) => d.depenses.length === 1, 'the official expense');
  assert.deepEqual([doc.depenses[0].montant, doc.demandesDep[0].statut], [4417, 'validee']);
  await row.getByRole('button', { name: 'Annuler la dépense' }).click();
  const reason = dialogTitled(page, 'Annuler la dépense validée');
  await reason.locator('[data-k="motif"]').fill('Achat annulé');
  await reason.getByRole('button', { name: 'Enregistrer' }).click();
  doc = await waitForStored(page, (d) => d.depenses.length === 2, 'the reversal');
  assert.deepEqual(doc.depenses.map((e) => e.montant), [4417, -4417]);
  assert.deepEqual(doc.finHist.map((h) => h.type), ['Demande créée', 'Demande soumise', 'Demande validée', 'Dépense annulée']);
  await page.close();
});
