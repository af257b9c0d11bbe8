// The demonstration school's money, followed by desks and accounts: each balance the page shows is
// the initial balance plus the school's own receipts and the movements, added up here by hand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { demoDocument } from './demo_school.js';
import {
  accounts, saveAccount, saveCashSettings, setCashModule, openDesk, closeDesk, reopenSession, addMovement, cancelMovement, solde, unassigned,
} from '../finance/cash_logic.js';

const TODAY = '2027-02-15';

test('for the demonstration school, every desk and account balance equals its receipts and movements', async () => {
  const doc = await demoDocument({ subtle: webcrypto.subtle, today: TODAY });
  const admin = doc.users.find((u) => u.role === 'A');
  let seq = 0;
  const ctx = () => ({ user: admin, hooks: {}, today: TODAY, time: '17:00', newId: () => `demo-cash-${(seq += 1)}` });
  const ok = (result) => assert.equal(result.ok, true, result.error);
  ok(saveAccount(doc, ctx(), { nom: 'Caisse principale', type: 'especes', soldeInit: 25000, dateInit: '2026-09-01' }));
  ok(saveAccount(doc, ctx(), { nom: 'Banque', type: 'banque', soldeInit: 1000000, dateInit: '2026-09-01' }));
  ok(saveAccount(doc, ctx(), { nom: 'Mobile money', type: 'mobile', soldeInit: 0, dateInit: '2026-11-01' }));
  const [desk, bank, mobile] = accounts(doc);
  const map = { 'Espèces': desk.id, 'Virement bancaire': bank.id, 'Chèque': bank.id, 'Orange Money': mobile.id, 'Moov Money': mobile.id };
  ok(saveCashSettings(doc, ctx(), { debut: '2026-09-01', map, cptSal: bank.id }));
  ok(setCashModule(doc, ctx(), true));
  const transfer = addMovement(doc, ctx(), { type: 'transfert', de: desk.id, vers: bank.id, montant: 200000, date: '2026-12-20', motif: 'Dépôt en banque' });
  ok(transfer);
  ok(addMovement(doc, ctx(), { type: 'retrait', de: bank.id, montant: 15000, date: '2027-01-05', motif: 'Frais de dossier' }));
  ok(openDesk(doc, ctx(), { compte: desk.id, fond: 30000 }));
  ok(closeDesk(doc, ctx(), { compte: desk.id, compte_: 29000, motif: 'Billet manquant' }));
  ok(reopenSession(doc, ctx(), { id: doc.sessionsCaisse[0].id, motif: 'Billet retrouvé' }));
  ok(closeDesk(doc, ctx(), { compte: desk.id, compte_: 30500, motif: 'Pièces en plus' }));
  ok(cancelMovement(doc, ctx(), { id: transfer.movement.id, motif: 'Dépôt refusé' }));

  // By hand: the receipts of each mode since the account's start, then the movements in and out.
  const byHand = (account) => {
    const start = account.dateInit > '2026-09-01' ? account.dateInit : '2026-09-01';
    const receipts = doc.payments.filter((p) => !p.annule && map[p.mode] === account.id && p.date.slice(0, 10) >= start)
      .reduce((s, p) => s + p.montant, 0);
    const moves = doc.mouvements.reduce((s, m) => s + (m.vers === account.id ? m.montant : 0) - (m.de === account.id ? m.montant : 0), 0);
    return account.soldeInit + receipts + moves;
  };
  assert.ok(doc.payments.length > 100 && doc.payments.some((p) => p.annule) && doc.payments.some((p) => p.montant < 0));
  for (const account of [desk, bank, mobile]) assert.equal(solde(doc, account), byHand(account), account.nom);
  // The desk: the day's float and receipts counted with 500 more, the first count reversed, the
  // transfer cancelled.
  const cash = (from) => doc.payments.filter((p) => !p.annule && p.mode === 'Espèces' && p.date >= from).reduce((s, p) => s + p.montant, 0);
  assert.equal(doc.sessionsCaisse[0].theorique, 30000 + cash(TODAY));
  assert.equal(solde(doc, desk), 25000 + cash('2026-09-01') + 500 - cash(TODAY));
  const before = doc.payments.filter((p) => !p.annule && map[p.mode] === mobile.id && p.date < '2026-11-01');
  assert.deepEqual(unassigned(doc), [], 'every mode of the demonstration reaches an account');
  assert.ok(before.length > 0, 'mobile money received before its account started is left out of it');
});
