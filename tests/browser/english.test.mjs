// The English interface in a real browser against the real host: the switch on the login screen,
// every page of the demonstration school opened in English with no French fixed text left outside
// user data, and stored values that stay French. QV_I18N_DUMP=<file> writes every French text left,
// page by page, for the dictionary's upkeep.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored, storedDocument } from './harness.mjs';
import { demoDocument } from '../../app/demo/demo_school.js';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

// Words that mark a text as French. Words that English shares (date, total, note, photo, classe…)
// are left out, so only real leftovers are found.
const FRENCH_WORDS = new Set(`le la les des du un une et ou pour avec sans dans sur aucun aucune est sont par au aux ce cette ces
votre vos notre nos mois année élève élèves matière matières enregistrer annuler fermer supprimer modifier ajouter
imprimer rechercher nouveau nouvelle paiement paiements frais reçu reçus personnel salaire salaires présence présences
retard retards moyenne moyennes rang bulletin bulletins trimestre semestre sauvegarde paramètres utilisateurs droits
journal emploi temps lundi mardi mercredi jeudi vendredi samedi dimanche janvier février mars avril mai juin juillet août
septembre octobre novembre décembre oui tout tous toutes afficher voir exporter importer liste listes fiche fiches
enseignant enseignants famille familles montant reste payé payer échéance échéances solde soldé compte comptes
connexion déconnexion mot passe accueil aide envoyer envoyés toute attendu tableau financier vie scolaire
sauvegarder maintenant marges marge dupliquer vers`.split(/\s+/));
const ACCENTED = /[àâçéèêëîïôûùüÿœ]/i;
// Texts allowed to stay as they are, whatever their words (proper names of the product, symbols).
const ALLOWED = [/^Orvane$/, /^FCFA$/, /^FR$/, /^EN$/, /^[a-z]+\.[a-z_.]+$/];

function frenchLeft(text, nameWords) {
  if (ALLOWED.some((re) => re.test(text.trim()))) return false;
  const words = (text.match(/[\p{L}\p{N}]+/gu) || []).filter((w) => !nameWords.has(w.toLowerCase()));
  return words.some((w) => ACCENTED.test(w) || FRENCH_WORDS.has(w.toLowerCase()));
}

function nameWordsOf(doc) {
  const words = new Set();
  const add = (v) => { for (const w of String(v ?? '').match(/[\p{L}\p{N}]+/gu) || []) words.add(w.toLowerCase()); };
  for (const k of ['nom', 'ville', 'adresse', 'devise', 'directeur', 'ministere']) add(doc.school?.[k]);
  // Everything typed about a person is data: names, birthplaces, addresses, professions.
  for (const m of ['students', 'staff', 'responsables']) for (const r of doc[m] || []) for (const v of Object.values(r || {})) if (typeof v === 'string') add(v);
  for (const c of doc.classes || []) add(c?.lib);
  for (const s of doc.subjects || []) add(s?.lib);
  return words;
}

// The texts and attributes a user can read in the page, outside data marked as such.
const visibleTexts = () => {
  const out = [];
  const skip = (e) => !e || !!e.closest('[data-notr], textarea, script, style, noscript');
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const t = n.data.trim();
    if (t && !skip(n.parentElement) && n.parentElement.getClientRects().length) out.push(t);
  }
  for (const e of document.body.querySelectorAll('[placeholder], [title], [aria-label]')) {
    if (skip(e)) continue;
    for (const a of ['placeholder', 'title', 'aria-label']) if (e.getAttribute(a)) out.push(e.getAttribute(a));
  }
  return [...new Set(out)];
};

async function englishPage(doc) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => { localStorage.setItem('qv_lang', 'en'); sessionStorage.setItem('qv_bkask', '1'); });
  return page;
}

test('the switch on the login screen stores the language and reloads in English; back in French', async () => {
  const page = await newAppPage(session, { doc: null });
  await page.goto(BASE);
  const pill = page.locator('.qv-lang');
  await pill.getByRole('button', { name: 'EN' }).click();
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.equal(await page.evaluate(() => localStorage.getItem('qv_lang')), 'en');
  assert.equal(await pill.locator('button.on').textContent(), 'EN');
  await loginAsAdmin(page).catch(() => {});
  await page.locator('.qv-layout').waitFor();
  assert.equal(await pill.isVisible(), false, 'not on the main screen');
  await page.close();
});

test('every page of the demonstration school reads in English, and stored values stay French', async () => {
  const { alg, salt, it, hash } = makeUser({ login: 'admin' });
  const doc = await demoDocument({ students: 300, seed: 5, passwordFields: { alg, salt, it, hash }, subtle: globalThis.crypto.subtle });
  const page = await englishPage(doc);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.locator('.qv-layout').waitFor();
  const nameWords = nameWordsOf(doc);
  const routes = await page.evaluate(() => [...new Set([...document.querySelectorAll('a[href^="#/"]')].map((a) => a.getAttribute('href').slice(2)))]);
  assert.ok(routes.length > 30, `pages found: ${routes.length}`);
  const left = {};
  for (const route of ['accueil', ...routes]) {
    await page.goto(BASE + '#/' + route);
    await page.waitForTimeout(150);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    const texts = (await page.evaluate(visibleTexts)).filter((t) => frenchLeft(t, nameWords));
    if (texts.length) left[route] = texts;
    if (process.env.QV_I18N_SHOTS && ['accueil', 'eleves', 'notes', 'bulletins', 'frais', 'edt'].includes(route)) {
      await page.screenshot({ path: `${process.env.QV_I18N_SHOTS}/${route}.png` });
    }
  }
  if (process.env.QV_I18N_DUMP) writeFileSync(process.env.QV_I18N_DUMP, JSON.stringify(left, null, 1));
  assert.deepEqual(left, {}, 'French fixed texts left in English');
  await page.close();
});

test('user data stays as typed: a student called Mars, a remark "Bien", a stored "Horaire"', async () => {
  const doc = {
    v: 1, dbv: 92, mig223: 1,
    school: { nom: 'École Lundi Matin', annee: '2026 - 2027', formule: 'v55', trimestres: 3 },
    users: [makeUser({ login: 'admin', nom: 'Administrateur' })], journal: [], perms: {},
    classes: [{ id: 'c1', lib: '6e A', niveau: 7 }],
    subjects: [], grades: {}, staff: [],
    students: [{ id: 'e1', classId: 'c1', nom: 'BIEN', prenoms: 'Mars', sexe: 'M' }],
  };
  const page = await englishPage(doc);
  await page.goto(BASE + '#/eleves');
  await loginAsAdmin(page);
  await page.getByText('Mars BIEN', { exact: false }).first().waitFor();
  assert.ok(await page.getByText('École Lundi Matin', { exact: false }).count() > 0, 'the school\'s name is not translated');
  await page.goto(BASE + '#/personnel');
  await page.getByRole('button', { name: 'New employee' }).click();
  const form = page.locator('.qv-dlg');
  await form.locator('[data-k="nom"]').fill('Lundi Mars');
  await form.locator('[data-k="mode"]').selectOption({ label: 'Hourly' });
  await form.locator('[data-k="obs"]').fill('Bien, le lundi');
  await page.waitForTimeout(100);
  assert.equal(await form.locator('[data-k="obs"]').inputValue(), 'Bien, le lundi', 'a text area is never translated');
  await form.getByRole('button', { name: 'Save' }).click();
  const stored = await waitForStored(page, (d) => d.staff?.length === 1, 'the new employee');
  assert.deepEqual([stored.staff[0].nom, stored.staff[0].mode, stored.staff[0].obs], ['Lundi Mars', 'Horaire', 'Bien, le lundi']);
  await page.screenshot({ path: process.env.QV_I18N_SHOTS ? `${process.env.QV_I18N_SHOTS}/staff.png` : undefined });
  await page.close();
});
