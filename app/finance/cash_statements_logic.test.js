import { test } from 'node:test';
import assert from 'node:assert/strict';
import { saveAccount, saveCashSettings, solde, ops, movementMark, cancelMovement } from './cash_logic.js';
import {
  statementAmount, statementDate, readStatementFile, analysisText, newStatement, addLine, importLines, candidates, matchLine, undoMatch,
  closeStatement, statementFigures, setLineAside, movementFromLine, reopenStatement, saveMatchWindow,
} from './cash_statements_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
const accountant = { id: 'u3', login: 'compta', role: 'C' };
let seq = 0;
const ctx = (user = admin) => ({ user, hooks: {}, today: '2026-12-31', time: '10:00', newId: () => `k${(seq += 1)}` });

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

test('a file of another layout, or amounts with letters, gives no valid line to import', () => {
  const period = { du: '2026-12-01', au: '2026-12-31' };
  for (const file of [
    'Transaction ID,Timestamp,Amount\nA1,2026-12-05T10:00,1500\n',
    'Date;Libellé;Débit;Crédit\n05/12/2026;Frais;1.5OO;\n06/12/2026;Versement;abc;25 000\n',
    '05/12/2026;Frais;;-1.5OO\n06/12/2026;Dépôt;;25000 F\n',
  ]) {
    const r = readStatementFile(file, period);
    assert.deepEqual(r.valid, [], file);
    assert.ok(r.invalid.length > 0, file);
  }
  const doc = { users: [admin] };
  saveAccount(doc, ctx(), { nom: 'Banque', type: 'banque', soldeInit: 0, dateInit: '2026-09-01' });
  const s = newStatement(doc, ctx(), { compte: doc.comptes[0].id, du: '2026-12-01', au: '2026-12-31', soldeDebut: 0, soldeFin: 0 }).statement;
  assert.equal(importLines(doc, ctx(), s.id, readStatementFile('Ref;Heure\nx;y', s)).error, 'Analysez d\'abord : aucune ligne valide.');
  assert.equal(doc.lignesReleve, undefined);
});

function bankWithStatement() {
  const doc = { users: [admin, accountant], payments: [] };
  saveAccount(doc, ctx(), { nom: 'Banque', type: 'banque', soldeInit: 100000, dateInit: '2026-09-01' });
  const bank = doc.comptes[0];
  saveCashSettings(doc, ctx(), { debut: '2026-09-01', map: { Virement: bank.id } });
  const s = newStatement(doc, ctx(), { compte: bank.id, du: '2026-12-01', au: '2026-12-31', soldeDebut: 100000, soldeFin: 98600 }).statement;
  importLines(doc, ctx(), s.id, readStatementFile('05/12/2026;Frais de tenue;F12;-1.500\n31/12/2026;Intérêts;;100', s));
  return { doc, bank, s };
}

test('the movement made from a line: a fee out of the account or an interest into it, matched at once', () => {
  const { doc, bank, s } = bankWithStatement();
  const [fee, interest] = doc.lignesReleve;
  assert.equal(movementFromLine(doc, ctx(), { ligne: fee.id, motif: '' }).ok, true);
  assert.equal(movementFromLine(doc, ctx(), { ligne: interest.id, motif: 'Intérêts de décembre' }).ok, true);
  assert.deepEqual(doc.mouvements.map((m) => [m.type, m.de, m.vers, m.montant, m.date, m.ref, m.motif, m.deLigne]), [
    ['frais', bank.id, '', 1500, '2026-12-05', 'F12', 'Frais figurant sur le relevé : Frais de tenue', fee.id],
    ['interet', '', bank.id, 100, '2026-12-31', '', 'Intérêts de décembre', interest.id],
  ]);
  assert.equal(solde(doc, bank), 98600);
  assert.deepEqual(doc.rapprochements.map((r) => [r.ligne, r.total, r.ecart, r.motif]), [
    [fee.id, -1500, 0, 'Mouvement créé à partir de la ligne du relevé : Frais figurant sur le relevé : Frais de tenue'],
    [interest.id, 100, 0, 'Mouvement créé à partir de la ligne du relevé : Intérêts de décembre'],
  ]);
  assert.deepEqual([fee.statut, interest.statut], ['rapprochee', 'rapprochee']);
  assert.deepEqual(statementFigures(doc, s), { ...statementFigures(doc, s), calc: 98600, ecart: 0, nl: 0, no: 0 });
  assert.equal(movementFromLine(doc, ctx(), { ligne: fee.id, motif: '' }).error, 'Cette ligne n\'est plus disponible.', 'never twice');
  assert.equal(candidates(doc, fee).some((o) => o.t === 'mouvements'), false, 'the new movements are taken');
  assert.deepEqual(doc.finHist.slice(-2).map((h) => h.type), ['Mouvement créé depuis un relevé', 'Mouvement créé depuis un relevé']);
  // A matched movement is not cancelled; undoing the match frees it, and it stays until cancelled.
  assert.equal(cancelMovement(doc, ctx(), { id: doc.mouvements[0].id, motif: 'Erreur' }).error,
    'Ce mouvement est rapproché d\'une ligne de relevé : défaites d\'abord le rapprochement.');
  assert.equal(undoMatch(doc, ctx(), { ligne: fee.id, motif: 'Erreur' }).ok, true);
  assert.equal(candidates(doc, fee)[0].id, doc.mouvements[0].id);
  assert.equal(cancelMovement(doc, ctx(), { id: doc.mouvements[0].id, motif: 'Erreur' }).ok, true);
  assert.equal(movementMark(doc, doc.mouvements[0]), 'annulé');
  assert.equal(ops(doc, bank).length, 3);
});

test('the movement from a line needs both rights and an open statement', () => {
  const { doc, s } = bankWithStatement();
  const [fee] = doc.lignesReleve;
  const noMove = { ...accountant, id: 'u4', login: 'c2' };
  doc.users.push(noMove);
  doc.perms = { u4: { grant: [], deny: ['caisse.movement'] } };
  assert.equal(movementFromLine(doc, ctx(noMove), { ligne: fee.id }).ok, false);
  assert.equal(closeStatement(doc, ctx(), { id: s.id, motif: 'Deux lignes à voir' }).ok, true);
  assert.equal(movementFromLine(doc, ctx(), { ligne: fee.id }).error, 'Cette ligne n\'est plus disponible.');
  assert.equal(doc.mouvements, undefined);
});

test('a closed statement is reopened with a reason, by the direction only, and can be closed again', () => {
  const { doc, s } = bankWithStatement();
  assert.equal(reopenStatement(doc, ctx(), { id: s.id, motif: 'x' }).error, 'Ce relevé n\'est pas clôturé.');
  assert.equal(closeStatement(doc, ctx(), { id: s.id, motif: 'Frais à passer' }).ok, true);
  assert.deepEqual(s.snap, { calc: 100000, ecart: -1400, nl: 2, no: 0, motif: 'Frais à passer' });
  assert.equal(addLine(doc, ctx(), { releve: s.id, date: '2026-12-06', sens: 'credit', montant: '5' }).error, 'Ce relevé est clôturé.');
  assert.equal(reopenStatement(doc, ctx(accountant), { id: s.id, motif: 'Oubli' }).ok, false);
  assert.equal(reopenStatement(doc, ctx(), { id: s.id, motif: ' ' }).error, 'Motif obligatoire.');
  assert.equal(reopenStatement(doc, ctx(), { id: s.id, motif: 'Oubli' }).ok, true);
  assert.deepEqual([s.statut, s.reouvPar], ['ouvert', 'admin']);
  assert.equal(doc.finHist.at(-1).type, 'Relevé rouvert');
  const [fee, interest] = doc.lignesReleve;
  movementFromLine(doc, ctx(), { ligne: fee.id });
  assert.equal(setLineAside(doc, ctx(), { ligne: interest.id, motif: 'À voir' }).ok, true);
  assert.equal(closeStatement(doc, ctx(), { id: s.id, motif: 'Intérêts à voir' }).ok, true);
  assert.equal(undoMatch(doc, ctx(), { ligne: fee.id, motif: 'x' }).error, 'Ce relevé est clôturé.', 'a frozen statement keeps its matches');
  assert.equal(reopenStatement(doc, ctx(), { id: s.id, motif: 'Intérêts confirmés' }).ok, true);
  assert.equal(undoMatch(doc, ctx(), { ligne: interest.id, motif: 'Confirmés' }).ok, true, 'a line set aside comes back');
  assert.equal(interest.statut, 'non_rapprochee');
  movementFromLine(doc, ctx(), { ligne: interest.id });
  assert.equal(closeStatement(doc, ctx(), { id: s.id, motif: '' }).ok, true, 'nothing left unmatched');
  assert.equal(s.snap.ecart, 0);
});

test('the suggestion window: a whole number of days, by the direction, read by the candidates', () => {
  const { doc, bank } = bankWithStatement();
  doc.payments.push({ id: 'p1', date: '2026-12-12', montant: -1500, mode: 'Virement', recu: 1 });
  const [fee] = doc.lignesReleve;
  assert.equal(candidates(doc, fee)[0].suggested, false, '7 days away, beyond the 5 of the default');
  for (const bad of ['-1', '2,5', 'sept', '']) assert.equal(saveMatchWindow(doc, ctx(), bad).error, 'Valeur invalide.', bad);
  assert.equal(saveMatchWindow(doc, ctx(accountant), '7').ok, false);
  assert.equal(saveMatchWindow(doc, ctx(), '7').ok, true);
  assert.equal(doc.finHist.at(-1).detail, 'fenêtre de suggestion : 7 jour(s)');
  assert.equal(candidates(doc, fee)[0].suggested, true);
  saveCashSettings(doc, ctx(), { debut: '2026-09-01', map: { Virement: bank.id } });
  assert.equal(doc.cfgCaisses.fen, 7, 'the other settings leave it alone');
});
