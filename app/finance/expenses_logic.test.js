import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addExpense, cancelExpense, saveRequest, submitRequest, validateRequest, rejectRequest, cancelRequest, takeOver, saveSupplier,
  saveSettings, setCircuit, requestAmount, monthExpenses, expenses, requests,
} from './expenses_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
const director = { id: 'u2', login: 'dir', role: 'D' };
const accountant = { id: 'u3', login: 'compta', role: 'C' };
let seq = 0;
const ctx = (user = admin, today = '2026-11-03') => ({ user, hooks: {}, today, time: '10:00', newId: () => `x${(seq += 1)}` });
const school = (cfg = { actif: true }) => ({ users: [admin, director, accountant], cfgDepenses: cfg });
const draft = (doc, values, user = accountant, today) => saveRequest(doc, ctx(user, today), { date: today || '2026-11-03', cat: 'Fournitures', lib: 'Craies', montant: 20000, ...values });

test('request numbers run per calendar year', () => {
  const doc = school();
  const nums = [draft(doc, {}), draft(doc, {}), draft(doc, {}, accountant, '2027-01-04')].map((r) => r.request.num);
  assert.deepEqual(nums, ['D2026-0001', 'D2026-0002', 'D2027-0001']);
  assert.equal(draft(doc, {}, accountant, '2026-12-30').request.num, 'D2026-0003', '2026 goes on from its own highest number');
});

test('purchase lines make the amount: 3 × 1 250 + 2 × 333.4 = 4 417', () => {
  assert.equal(requestAmount({ lignes: [{ des: 'Craies', q: 3, pu: 1250 }, { des: 'Règles', q: 2, pu: 333.4 }], montant: 1 }), 4417);
  const doc = school();
  const made = draft(doc, { montant: '', lignes: [{ des: 'Craies', q: 3, pu: 1250 }, { des: 'Règles', q: 2, pu: 333.4 }, { des: '', q: 1, pu: 0 }] });
  assert.deepEqual([made.request.montant, made.request.lignes.length], [4417, 2]);
});

test('under the threshold a submitted request is validated at once; at it, it waits', () => {
  const doc = school({ actif: true, seuil: 50000 });
  const low = draft(doc, { montant: 49999 }).request;
  const high = draft(doc, { montant: 50000 }).request;
  submitRequest(doc, ctx(accountant), low.id);
  submitRequest(doc, ctx(accountant), high.id);
  assert.equal(low.statut, 'validee');
  assert.match(expenses(doc)[0].valPar, /^automatique \(sous le seuil de 50\s000 FCFA\)$/);
  assert.equal(high.statut, 'attente');
  assert.equal(doc.finHist.some((h) => h.type === 'Demande validée'), true);
});

test('validation: once, never by the author under the default settings; then a cancel books the reversal', () => {
  const doc = school();
  const r = draft(doc, {}, director).request;
  submitRequest(doc, ctx(director), r.id);
  assert.equal(validateRequest(doc, ctx(director), r.id).error, 'Vous ne pouvez pas valider votre propre demande (réglage de la direction).');
  assert.equal(validateRequest(doc, ctx(accountant), r.id).ok, false, 'the accountant does not validate');
  assert.equal(validateRequest(doc, ctx(admin), r.id).ok, true);
  assert.equal(validateRequest(doc, ctx(admin), r.id).error, 'Cette demande n\'est plus en attente.');
  assert.equal(cancelRequest(doc, ctx(admin, '2026-12-02'), { id: r.id, motif: '' }).error, 'Motif obligatoire.');
  assert.equal(cancelRequest(doc, ctx(admin, '2026-12-02'), { id: r.id, motif: 'Facture en double' }).ok, true);
  assert.deepEqual(expenses(doc).map((e) => [e.date, e.montant, e.lib]), [['2026-11-03', 20000, 'Craies'], ['2026-12-02', -20000, 'Annulation : Craies']]);
  assert.deepEqual(monthExpenses(doc, '2026-12').map((e) => e.montant), [-20000]);
  assert.equal(r.statut, 'annulee');
});

test('reject, take over, the circuit switched off, four documents, bad amounts', () => {
  const doc = school();
  const r = draft(doc, { pieces: ['p1'] }).request;
  submitRequest(doc, ctx(accountant), r.id);
  assert.equal(rejectRequest(doc, ctx(director), { id: r.id, motif: '' }).error, 'Motif obligatoire.');
  rejectRequest(doc, ctx(director), { id: r.id, motif: 'Trop cher' });
  const again = takeOver(doc, ctx(accountant), r.id).request;
  assert.deepEqual([again.statut, again.reprise, again.pieces, again.num], ['brouillon', 'D2026-0001', ['p1'], 'D2026-0002']);
  assert.equal(draft(doc, { pieces: ['a', 'b', 'c', 'd'] }).error, '3 pièces au maximum.');
  assert.equal(draft(doc, { montant: 0 }).error, 'Montant invalide.');
  assert.equal(saveRequest(doc, ctx(accountant), { id: r.id, lib: 'x', date: '2026-11-03', montant: 5 }).error, 'Demande non modifiable.');
  setCircuit(doc, ctx(director), false);
  assert.equal(draft(doc, {}).error, 'Fonction non activée.');
  assert.equal(requests(doc).length, 2);
});

test('a direct expense: entered, then cancelled by a reversal with a reason, never twice; refusals change nothing', () => {
  const doc = school();
  assert.equal(addExpense(doc, ctx(accountant), { lib: '', montant: 5 }).error, 'Libellé et montant obligatoires.');
  assert.equal(addExpense(doc, ctx(accountant), { lib: 'Eau', montant: '12,5' }).ok, true, 'rounded to the franc');
  const e = expenses(doc)[0];
  assert.equal(e.montant, 13);
  assert.equal(cancelExpense(doc, ctx(director), { id: e.id, motif: 'x' }).error, 'Motif obligatoire.');
  assert.equal(cancelExpense(doc, ctx(director), { id: e.id, motif: 'Saisie en double' }).ok, true);
  assert.equal(cancelExpense(doc, ctx(director), { id: e.id, motif: 'Saisie en double' }).error, 'Cette dépense est déjà annulée.');
  assert.deepEqual(expenses(doc).map((x) => x.montant), [13, -13]);
  assert.equal(cancelExpense(doc, ctx({ id: 'u9', login: 'sec', role: 'S' }), { id: e.id, motif: 'abc' }).ok, false);
});

test('suppliers are unique without regard to case; settings add a category once', () => {
  const doc = school();
  assert.equal(saveSupplier(doc, ctx(accountant), { nom: 'Librairie Ba' }).ok, true);
  assert.equal(saveSupplier(doc, ctx(accountant), { nom: 'librairie ba' }).error, 'Ce nom existe déjà.');
  saveSettings(doc, ctx(director), { seuil: '-5', propre: false, cat: 'Sport' });
  saveSettings(doc, ctx(director), { seuil: 1000, propre: true, cat: 'sport' });
  assert.deepEqual([doc.cfgDepenses.seuil, doc.cfgDepenses.propre, doc.cfgDepenses.cats], [1000, true, ['Sport']]);
});

test('an image is recompressed at most five times, and refused when still too heavy', async () => {
  const { shrinkImage } = await import('./expense_pieces.js');
  const calls = [];
  const sized = (bytes) => (scale, quality) => { calls.push([Number(scale.toFixed(4)), Number(quality.toFixed(2))]); return 'x'.repeat(Math.round(bytes * scale / 0.75)); };
  assert.equal(shrinkImage(sized(150000)).data.length, 200000);
  calls.length = 0;
  assert.deepEqual(shrinkImage(sized(600000)), { error: 'image trop lourde même compressée' });
  assert.deepEqual(calls, [[1, 0.7], [0.85, 0.58], [0.7225, 0.46], [0.6141, 0.34], [0.522, 0.22]]);
});
