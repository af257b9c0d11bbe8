import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  filterDetail, detailCsvRows, detailPrintPages, detailFileName, detailCountText, DETAIL_HEADER,
} from './journal_detail.js';
import { csvText } from '../formats/csv.js';

const entry = (t, u, a, d = '', extra = {}) => ({ t, u, a, d, m: '', i: 'INS-0123456789AB', r: 'OK', ...extra });
const day = (t) => t.slice(0, 10);
const journal = [
  entry('2026-10-01T08:00:00.000Z', 'admin', 'Connexion', 'admin'),
  entry('2026-10-02T09:00:00.000Z', 'secretaire', 'Élève inscrit', 'Traoré Awa'),
  entry('2026-10-03T10:00:00.000Z', 'admin', 'Accès refusé', 'users.edit', { r: 'REFUSÉ', o: 'permission', oid: 'users.edit' }),
  entry('2026-10-03T07:00:00.000Z', 'comptable', 'Paiement', 'Reçu R00012'),
];

test('the detailed journal filters by text, user and dates, newest first', () => {
  const cases = [
    [{}, ['Accès refusé', 'Paiement', 'Élève inscrit', 'Connexion']],
    [{ search: 'eleve' }, ['Élève inscrit']],
    [{ search: 'PERMISSION' }, ['Accès refusé'], 'the object kind is searched too'],
    [{ user: 'SECR' }, ['Élève inscrit'], 'part of the identifier, any case'],
    [{ from: '2026-10-02', to: '2026-10-02' }, ['Élève inscrit']],
    [{ from: '2026-10-03' }, ['Accès refusé', 'Paiement']],
    [{ to: '2026-10-01' }, ['Connexion']],
    [{ user: 'admin', search: 'connexion' }, ['Connexion']],
    [{ search: 'introuvable' }, []],
  ];
  for (const [criteria, expected, why] of cases) {
    assert.deepEqual(filterDetail(journal, criteria, { dateOf: day }).rows.map((e) => e.a), expected, why || JSON.stringify(criteria));
  }
  assert.equal(detailCountText(filterDetail(journal, { user: 'admin' }).total), '2 ligne(s)');
});

test('at most 500 lines are shown, the newest, while the count names every match', () => {
  const many = Array.from({ length: 520 }, (_, i) => entry(new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString(), 'admin', `Op ${i}`));
  const found = filterDetail(many, {});
  assert.equal(found.total, 520);
  assert.equal(found.rows.length, 500);
  assert.deepEqual([found.rows[0].a, found.rows.at(-1).a], ['Op 519', 'Op 20']);
});

test('the spreadsheet quotes every cell, separates with ";" and ends lines with CR LF after a byte-order mark', () => {
  const rows = detailCsvRows(filterDetail(journal, { from: '2026-10-03' }, { dateOf: day }).rows, (t) => `T${t.slice(11, 13)}`);
  assert.deepEqual(rows[0], DETAIL_HEADER);
  assert.equal(csvText(rows, { quoteAll: true }),
    '\uFEFF"Date";"Utilisateur";"Opération";"Détail";"Résultat"\r\n' +
    '"T10";"admin";"Accès refusé";"users.edit";"REFUSÉ"\r\n' +
    '"T07";"comptable";"Paiement";"Reçu R00012";"OK"');
  assert.equal(detailFileName('2026-10-12'), 'journal_local_2026-10-12.csv');
});

test('the printout keeps at most 640 lines, 32 to a page, under its title and date line', () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => entry('2026-10-01T08:00:00.000Z', 'admin', `Op ${i}`));
  const cases = [[0, []], [32, [32]], [33, [32, 1]], [700, Array(20).fill(32)]];
  for (const [n, sizes] of cases) {
    const printed = detailPrintPages(rows(n), '2026-10-12');
    assert.deepEqual(printed.pages.map((p) => p.length), sizes, `${n} lines`);
    assert.equal(printed.shown, Math.min(n, 640));
  }
  const printed = detailPrintPages(rows(40), '2026-10-12', { formatTime: () => 'T' });
  assert.equal(printed.title, 'JOURNAL DÉTAILLÉ');
  assert.equal(printed.subtitle, 'Poste local — édité le 12/10/2026');
  assert.deepEqual(printed.pages[1][7], ['T', 'admin', 'Op 39', '', 'OK']);
});
