import { test } from 'node:test';
import assert from 'node:assert/strict';
import { diagnosticRows, diagnosticText, diagnosticFileName } from './diagnostic.js';
import { newerVersionWarning } from '../store/document.js';

const facts = (extra = {}) => ({
  version: 'V335', editionLabel: 'Nouveau', workstation: 'INS-0123456789AB', newerWarning: newerVersionWarning,
  doc: {
    dbv: 92,
    students: [{ id: 'e1' }, { id: 'e2' }],
    classes: [{ id: 'c1' }],
    users: [{ id: 'a', role: 'A' }, { id: 's', role: 'S' }, { id: 'p', role: 'P' }],
  },
  lastBackup: '', lastAccess: '', findings: { errors: 1, warnings: 3 }, journalMessage: '4 ligne(s) protégée(s) par empreinte, aucune altération détectée.',
  techLog: [], formatTime: (t) => `<${t}>`,
  ...extra,
});

test('the report names the installation, its figures and its state, in order', () => {
  assert.deepEqual(diagnosticRows(facts()), [
    ['Logiciel', 'V335 · édition simple · bulletin Nouveau'],
    ['Version de la base', '92 / 92'],
    ['Installation', 'INS-0123456789AB'],
    ['Effectifs', '2 élèves · 1 classes · 2 comptes'],
    ['Dernière sauvegarde', 'jamais'],
    ['Dernière synchronisation Access', '—'],
    ['Anomalies', '1 erreur(s), 3 alerte(s)'],
    ['Journal', '4 ligne(s) protégée(s) par empreinte, aucune altération détectée.'],
    ['Dernières erreurs techniques', 'aucune'],
  ]);
});

test('newer and unknown base versions, backup and bridge times, and the five newest technical errors', () => {
  const log = Array.from({ length: 7 }, (_, i) => ({ t: `T${i}`, code: `SYS-000${i}`, msg: `panne ${i}`, route: 'accueil' }));
  const rows = Object.fromEntries(diagnosticRows(facts({
    doc: { dbv: 95 }, lastBackup: '2026-10-12T08:00:00.000Z', lastAccess: '2026-10-11T08:00:00.000Z', techLog: log,
  })));
  assert.equal(rows['Version de la base'], `95 / 92 — ${newerVersionWarning(95)}`);
  assert.equal(rows['Effectifs'], '0 élèves · 0 classes · 0 comptes');
  assert.equal(rows['Dernière sauvegarde'], '<2026-10-12T08:00:00.000Z>');
  assert.equal(rows['Dernière synchronisation Access'], '<2026-10-11T08:00:00.000Z>');
  assert.equal(rows['Dernières erreurs techniques'],
    'SYS-0000 <T0> panne 0 | SYS-0001 <T1> panne 1 | SYS-0002 <T2> panne 2 | SYS-0003 <T3> panne 3 | SYS-0004 <T4> panne 4');
  assert.equal(Object.fromEntries(diagnosticRows(facts({ doc: {} })))['Version de la base'], '? / 92');
});

test('the text has one line per row and the file is named by the day', () => {
  assert.equal(diagnosticText([['Logiciel', 'V335'], ['Journal', 'ok']]), 'Logiciel : V335\r\nJournal : ok');
  assert.equal(diagnosticFileName('2026-10-12'), 'diagnostic_2026-10-12.txt');
});
