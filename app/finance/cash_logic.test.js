import { test } from 'node:test';
import assert from 'node:assert/strict';
import { validateDocument } from '../core/store/document.js';
import {
  ops, solde, theo, unassigned, moneyRecords, saveAccount, saveCashSettings, setCashModule, openDesk, closeDesk, reopenSession,
  addMovement, cancelMovement, openSessionOf, movementMark, assign,
} from './cash_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
const accountant = { id: 'u3', login: 'compta', role: 'C' };
let seq = 0;
const ctx = (user = admin, today = '2026-11-03', time = '08:00') => ({ user, hooks: {}, today, time, newId: () => `i${(seq += 1)}` });

function school() {
  const doc = { users: [admin, accountant], payments: [], depenses: [], salPays: [], prets: [] };
  saveAccount(doc, ctx(), { nom: 'Caisse principale', type: 'especes', soldeInit: 0, dateInit: '2026-09-01' });
  saveAccount(doc, ctx(), { nom: 'Banque BDM', type: 'banque', soldeInit: 100000, dateInit: '2026-09-01' });
  const [cash, bank] = doc.comptes;
  saveCashSettings(doc, ctx(), { debut: '2026-09-01', map: { Espèces: cash.id, Virement: bank.id }, cptSal: bank.id });
  setCashModule(doc, ctx(), true);
  return { doc, cash, bank };
}

test('a desk: float 10 000, three cash payments of 45 000 and a cash expense of 5 000 make 50 000; a short count books its variance', () => {
  const { doc, cash } = school();
  assert.equal(openDesk(doc, ctx(accountant), { compte: cash.id, fond: 10000 }).ok, true);
  for (const [i, m] of [15000, 20000, 10000].entries()) doc.payments.push({ id: `p${i}`, date: '2026-11-03', montant: m, mode: 'Espèces', recu: i + 1, motif: 'Scolarité' });
  doc.depenses.push({ id: 'd1', date: '2026-11-03', montant: 5000, mode: 'Espèces', cat: 'Fournitures', lib: 'Craies' });
  const session = openSessionOf(doc, cash.id);
  assert.equal(theo(doc, session), 50000);
  const before = solde(doc, cash);
  assert.equal(closeDesk(doc, ctx(accountant, '2026-11-03', '18:00'), { compte: cash.id, compte_: 49500, motif: '' }).error, 'Un motif est obligatoire quand il y a un écart.');
  assert.equal(closeDesk(doc, ctx(accountant, '2026-11-03', '18:00'), { compte: cash.id, compte_: 49500, motif: 'Erreur de rendu' }).ok, true);
  assert.deepEqual([session.theorique, session.compte_, session.ecart], [50000, 49500, -500]);
  assert.deepEqual(doc.mouvements.map((m) => [m.type, m.de, m.vers, m.montant]), [['ecart', cash.id, '', 500]]);
  assert.equal(solde(doc, cash), before - 500);
  // Reopening reverses the variance; closing again counts without the first one.
  assert.equal(reopenSession(doc, ctx(admin), { id: session.id, motif: 'Billet retrouvé' }).ok, true);
  assert.equal(movementMark(doc, doc.mouvements[0]), 'annulé');
  assert.equal(theo(doc, session), 50000);
  assert.equal(closeDesk(doc, ctx(accountant), { compte: cash.id, compte_: 50000, motif: '' }).ok, true);
  assert.equal(solde(doc, cash), before);
});

test('every money record reaches its account through the one function, and the balance is their sum', () => {
  const { doc, cash, bank } = school();
  doc.payments.push(
    { id: 'p1', date: '2026-10-01', montant: 20000, mode: 'Espèces', recu: 1 },
    { id: 'p2', date: '2026-11-03', montant: -5000, mode: 'Espèces', recu: 2, motif: 'Scolarité' },
    { id: 'p3', date: '2026-10-02', montant: 7000, mode: 'Espèces', recu: 3, annule: true },
    { id: 'p4', date: '2026-10-02', montant: 9000, mode: 'Orange Money', recu: 4 },
    { id: 'p5', date: '2026-10-05', montant: 30000, mode: 'Virement', recu: 5 },
    { id: 'p6', date: '2026-08-30', montant: 1000, mode: 'Espèces', recu: 6 },
  );
  doc.salPays.push({ id: 's1', date: '2026-10-30', montant: 60000, staffId: 't1', mois: 1 }, { id: 's2', date: '2026-10-30', montant: 0, retenue: 18330, pret: 'l1', mois: 1 },
    { id: 's3', date: '2026-10-30', montant: 10000, mois: 1, annule: { motif: 'x' } });
  doc.prets.push({ id: 'l1', statut: 'Accordé', montant: 100000, accord: { date: '2026-10-10' }, paiements: [
    { id: 'r1', date: '2026-10-30', montant: 18330, mode: 'Retenue sur salaire', salPayId: 's2' },
    { id: 'r2', date: '2026-11-02', montant: 5000, mode: 'Espèces' },
  ] });
  const lib = (a) => ops(doc, a).map((o) => [o.nature, o.m]);
  assert.deepEqual(lib(cash), [['Paiement', 20000], ['Prêt versé', -100000], ['Remboursement de prêt', 5000], ['Paiement', -5000]]);
  assert.deepEqual(lib(bank), [['Paiement', 30000], ['Salaire', -60000]]);
  assert.equal(solde(doc, bank), 100000 + 30000 - 60000);
  assert.match(ops(doc, cash).at(-1).lib, /\(remboursement\)$/);
  assert.deepEqual(unassigned(doc).map((r) => r.id), ['p4'], 'Orange Money is mapped to nothing until assigned');
  assign(doc, ctx(), moneyRecords(doc).find((r) => r.id === 'p4'), bank.id);
  assert.deepEqual(unassigned(doc), []);
  assert.equal(solde(doc, bank), 100000 + 30000 + 9000 - 60000);
});

test('movements: the rules of each type, never deleted, cancelled once by a reverse', () => {
  const { doc, cash, bank } = school();
  const mv = (values) => addMovement(doc, ctx(), { date: '2026-11-03', motif: 'Dépôt', montant: 10000, ...values });
  for (const [values, error] of [
    [{ type: 'transfert', de: cash.id, vers: cash.id }, 'Transfert : deux comptes différents.'],
    [{ type: 'apport', de: cash.id, vers: bank.id }, 'Choisir seulement le compte « vers ».'],
    [{ type: 'frais', vers: bank.id }, 'Choisir seulement le compte « du compte ».'],
    [{ type: 'ajustement', de: cash.id, vers: bank.id }, 'Ajustement : un seul compte.'],
    [{ type: 'transfert', de: cash.id, vers: bank.id, montant: 0 }, 'Montant invalide.'],
    [{ type: 'transfert', de: cash.id, vers: bank.id, motif: ' ' }, 'Motif obligatoire.'],
  ]) assert.equal(mv(values).error, error, JSON.stringify(values));
  assert.equal((doc.mouvements || []).length, 0);
  const made = mv({ type: 'transfert', de: cash.id, vers: bank.id }).movement;
  assert.deepEqual([solde(doc, cash), solde(doc, bank)], [-10000, 110000]);
  assert.equal(cancelMovement(doc, ctx(accountant), { id: made.id, motif: 'Erreur' }).ok, false, 'the accountant may not cancel');
  assert.equal(cancelMovement(doc, ctx(), { id: made.id, motif: 'Erreur' }).ok, true);
  assert.equal(cancelMovement(doc, ctx(), { id: made.id, motif: 'Erreur' }).ok, false);
  assert.deepEqual([solde(doc, cash), solde(doc, bank), doc.mouvements.length], [0, 100000, 2]);
});

test('opening: a whole float, one session at a time, only when enabled', () => {
  const { doc, cash } = school();
  assert.equal(openDesk(doc, ctx(), { compte: cash.id, fond: '12,5' }).error, 'Montant invalide.');
  assert.equal(openDesk(doc, ctx(), { compte: cash.id, fond: 0 }).ok, true);
  assert.equal(openDesk(doc, ctx(), { compte: cash.id, fond: 0 }).error, 'Une session est déjà ouverte.');
  setCashModule(doc, ctx(), false);
  assert.equal(openDesk(doc, ctx(), { compte: doc.comptes[0].id, fond: 0 }).error, 'Fonction non activée.');
  assert.equal(setCashModule({ users: [admin] }, ctx(), true).error, 'Créez un compte et enregistrez une date de départ d\'abord.');
});

test('a document whose desks, movements or statements the page could not read is refused at the door', () => {
  const { doc } = school();
  openDesk(doc, ctx(), { compte: doc.comptes[0].id, fond: 100 });
  addMovement(doc, ctx(), { type: 'apport', vers: doc.comptes[1].id, montant: 500, date: '2026-11-03', motif: 'Dépôt' });
  const base = { school: {}, students: [] };
  const pick = (...keys) => Object.fromEntries(keys.map((k) => [k, doc[k]]));
  assert.equal(validateDocument({ ...base, ...pick('comptes', 'sessionsCaisse', 'mouvements') }), '');
  for (const [member, broken, words] of [
    ['comptes', { id: 'c', nom: 7 }, /comptes, enregistrement n° 1 « c » : « nom » doit être un texte/],
    ['mouvements', { id: 'm', montant: '500' }, /mouvements.*« montant » doit être un nombre/],
    ['releves', { id: 'r', compte: 'c', du: '2026-12-01' }, /releves.*« au »/],
    ['lignesReleve', { id: 'l', releve: 'r', montant: null }, /lignesReleve.*« montant »/],
    ['rapprochements', { id: 'x', ligne: 'l', ops: {} }, /rapprochements.*« ops » doit être une liste/],
  ]) assert.match(validateDocument({ ...base, [member]: [broken] }), words, member);
});
