import { test } from 'node:test';
import assert from 'node:assert/strict';
import { saveAccount, saveCashSettings } from './cash_logic.js';
import {
  statementAmount, statementDate, readStatementFile, analysisText, newStatement, addLine, importLines, candidates, matchLine, undoMatch,
  closeStatement, statementFigures,
} from './cash_statements_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
let seq = 0;
const ctx = () => ({ user: admin, hooks: {}, today: '2026-12-31', time: '10:00', newId: () => `k${(seq += 1)}` });

test('statement amounts: whole francs written the French or the English way', () => {
  for (const [raw, n] of [['-1.500', -1500], ['1.250.000', 1250000], ['1 250 000 FCFA', 1250000], ['−2 000', -2000], ['1,250,000.00', 1250000],
    ['1.250,00', 1250], ['12,5', null], ['1,250,000.50', null], ['abc', null], ['', null], ['25000 XOF', 25000]]) {
    assert.equal(statementAmount(raw), n, raw);
  }
  assert.deepEqual(['05/12/2026', '5-12-2026', '2026-12-05', '31/13/2026', '05/12/26'].map(statementDate), ['2026-12-05', '2026-12-05', '2026-12-05', '', '']);
});

test('a statement file: header found, invalid lines and duplicates listed, nothing dropped in silence', () => {
  const period = { du: '2026-12-01', au: '2026-12-31' };
  const file = '\uFEFFDate;Libellé;Référence;Débit;Crédit\n05/12/2026;Frais de tenue;;1.500;\n06/12/2026;"Versement ""Koné""";TX1;;25 000\n'
    + '07/12/2026;Les deux;;100;100\n06/12/2026;"Versement ""Koné""";TX1;;25 000\n12/11/2026;Hors période;;;300\nxx;bad;;;5\n';
  const r = readStatementFile(file, period);
  assert.deepEqual(r.valid, [
    { date: '2026-12-05', libelle: 'Frais de tenue', ref: '', montant: -1500 },
    { date: '2026-12-06', libelle: 'Versement "Koné"', ref: 'TX1', montant: 25000 },
  ]);
  assert.equal(r.invalid.length, 3);
  assert.match(r.invalid[1], /^Ligne 6 : date hors période/);
  assert.equal(r.duplicates.length, 1);
  assert.equal(analysisText(r), '2 ligne(s) valide(s), 3 invalide(s), 1 doublon(s) ignoré(s).');
  const plain = readStatementFile('05/12/2026;Frais;;-1.500\n06/12/2026;Dépôt;;12,5', period);
  assert.deepEqual(plain.valid.map((l) => l.montant), [-1500]);
});

test('matching: an exact match needs no reason, one without the reference does; an undo frees the operation', () => {
  const doc = { users: [admin], payments: [{ id: 'p1', date: '2026-12-05', montant: 25000, mode: 'Virement', ref: 'TX1', recu: 1 }] };
  saveAccount(doc, ctx(), { nom: 'Banque', type: 'banque', soldeInit: 0, dateInit: '2026-09-01' });
  const bank = doc.comptes[0];
  saveCashSettings(doc, ctx(), { debut: '2026-09-01', map: { Virement: bank.id } });
  assert.equal(newStatement(doc, ctx(), { compte: bank.id, du: '2026-12-31', au: '2026-12-01', soldeDebut: 0, soldeFin: 0 }).error, 'Période invalide.');
  const s = newStatement(doc, ctx(), { compte: bank.id, du: '2026-12-01', au: '2026-12-31', soldeDebut: 0, soldeFin: 25000 }).statement;
  assert.equal(newStatement(doc, ctx(), { compte: bank.id, du: '2026-12-15', au: '2027-01-15', soldeDebut: 0, soldeFin: 0 }).error, 'Ce compte a déjà un relevé qui recouvre cette période.');
  assert.equal(importLines(doc, ctx(), s.id, readStatementFile('06/12/2026;Versement;TX1;25000\n07/12/2026;Versement;;25000', s)).ok, true);
  const [withRef, without] = doc.lignesReleve;
  assert.equal(candidates(doc, withRef)[0].suggested, true);
  assert.equal(matchLine(doc, ctx(), { ligne: without.id, chosen: ['payments|p1'], motif: '' }).error, 'Un motif est obligatoire : la correspondance n\'est pas exacte.');
  assert.equal(matchLine(doc, ctx(), { ligne: withRef.id, chosen: ['payments|p1'], motif: '' }).ok, true);
  assert.equal(matchLine(doc, ctx(), { ligne: without.id, chosen: ['payments|p1'], motif: 'x' }).error, 'Une opération est déjà rapprochée.');
  assert.equal(addLine(doc, ctx(), { releve: s.id, date: '2026-12-06', libelle: 'Versement', ref: 'TX1', sens: 'credit', montant: '25000' }).error, 'Une ligne identique existe déjà.');
  assert.deepEqual(statementFigures(doc, s), { ...statementFigures(doc, s), calc: 25000, ecart: 0, nl: 1, no: 0 });
  assert.equal(closeStatement(doc, ctx(), { id: s.id, motif: '' }).error, 'Motif obligatoire.', 'a line is still unmatched');
  assert.equal(undoMatch(doc, ctx(), { ligne: withRef.id, motif: 'Erreur' }).ok, true);
  assert.equal(candidates(doc, without)[0].id, 'p1');
});
