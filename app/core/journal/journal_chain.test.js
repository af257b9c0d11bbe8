import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto, createHash } from 'node:crypto';
import {
  makeEntry, chainText, createJournalChain, verifyJournalEntries, sortedJournal, journalCsvRows, CSV_HEADER,
  filterJournal, journalRange, journalUsers, appendEntry, stationSuffix,
} from './journal_chain.js';

const context = (n, extra = {}) => ({ t: new Date(Date.UTC(2026, 9, 1, 8, 0, n)).toISOString(), u: 'admin', m: 'eleves', i: 'INS-00112233AABB', ...extra });
const sha = (text) => createHash('sha256').update(text).digest('hex');

async function chained(count, { legacy = 0 } = {}) {
  const doc = { journal: [] };
  for (let i = 0; i < legacy; i++) doc.journal.push(makeEntry(context(i), 'Ancienne', `l${i}`));
  const chain = createJournalChain();
  for (let i = 0; i < count; i++) chain.append(doc, makeEntry(context(legacy + i), `Action ${i}`, `détail ${i}`));
  await chain.drain();
  return doc;
}

test('the chain text has the members in their fixed order, absent ones left out', () => {
  const plain = makeEntry(context(0), 'Connexion', 'admin');
  assert.equal(chainText(plain),
    '{"t":"2026-10-01T08:00:00.000Z","u":"admin","a":"Connexion","d":"admin","m":"eleves","i":"INS-00112233AABB","r":"OK"}');
  const full = makeEntry(context(0, { u: '' }), 'Droits modifiés', 'sec', { r: 'REFUSÉ', o: 'utilisateur', id: 'u1', old: { a: 1 }, nw: null, u: 'sec' });
  const shuffled = { nw: null, old: { a: 1 }, h: 'x', oid: 'u1', o: 'utilisateur', r: 'REFUSÉ', i: full.i, m: full.m, d: 'sec', a: full.a, u: 'sec', t: full.t };
  assert.equal(chainText(shuffled), chainText(full));
  assert.deepEqual(Object.keys(JSON.parse(chainText(full))), ['t', 'u', 'a', 'd', 'm', 'i', 'r', 'o', 'oid', 'old', 'nw']);
  assert.equal(full.u, 'sec', 'the account concerned may stand for the user');
});

test('each value is SHA-256 of the previous value, "|" and the chain text', async () => {
  const doc = await chained(3);
  const [a, b, c] = doc.journal;
  assert.equal(a.h, sha(`|${chainText(a)}`));
  assert.equal(b.h, sha(`${a.h}|${chainText(b)}`));
  assert.equal(c.h, sha(`${b.h}|${chainText(c)}`));
  assert.deepEqual(await verifyJournalEntries(doc),
    { ok: true, n: 3, legacy: 0, at: -1, msg: '3 ligne(s) protégée(s) par empreinte, aucune altération détectée.' });
});

test('verification names the first line that no longer fits', async () => {
  const cases = [
    ['a changed detail', (j) => { j[2].d = 'autre'; }, 2, /^Ligne 3 \(.+, Action 2\) modifiée ou déplacée : l'empreinte ne correspond plus\.$/],
    ['a deleted line', (j) => { j.splice(2, 1); }, 2, /^Ligne 3 .*modifiée ou déplacée/],
    ['two swapped lines', (j) => { [j[1], j[3]] = [j[3], j[1]]; }, 1, /^Ligne 2 .*modifiée ou déplacée/],
    ['an inserted line without value', (j) => { j.splice(2, 0, makeEntry(context(9), 'Ajout', '')); }, 2,
      /^Ligne 3 sans empreinte au milieu du journal \(ligne supprimée ou insérée\)\.$/],
    ['a removed value', (j) => { delete j[4].h; }, 4, /^Ligne 5 sans empreinte/],
    ['a changed first line', (j) => { j[0].u = 'intrus'; }, 0, /^Ligne 1 /],
  ];
  for (const [name, change, at, msg] of cases) {
    const doc = await chained(5);
    change(doc.journal);
    const before = JSON.stringify(doc);
    const result = await verifyJournalEntries(doc);
    assert.equal(result.ok, false, name);
    assert.equal(result.at, at, name);
    assert.match(result.msg, msg, name);
    assert.equal(JSON.stringify(doc), before, 'verification changes nothing');
  }
});

test('old lines without value at the start are counted apart', async () => {
  const doc = await chained(2, { legacy: 3 });
  const result = await verifyJournalEntries(doc);
  assert.equal(result.ok, true);
  assert.equal(result.msg, "2 ligne(s) protégée(s) par empreinte, aucune altération détectée. 3 ancienne(s) ligne(s) d'avant la V92 non protégée(s).");
});

test('5001 entries leave 4501 and jbase holds the value of the 500th removed one, written steadily or in a burst', async () => {
  for (const burst of [false, true]) {
    const doc = { journal: [] };
    const chain = createJournalChain({ subtle: null });
    const written = [];
    for (let i = 0; i < 5001; i++) {
      written.push(chain.append(doc, makeEntry(context(i), `Op ${i}`, '')));
      if (!burst) await chain.drain();
    }
    await chain.drain();
    assert.equal(doc.journal.length, 4501);
    assert.equal(doc.journal[0], written[500]);
    assert.match(written[499].h, /^[0-9a-f]{64}$/);
    assert.equal(doc.jbase, written[499].h, burst ? 'burst' : 'steady');
    const result = await verifyJournalEntries(doc, { subtle: null });
    assert.equal(result.ok, true);
    assert.equal(result.n, 4501);
  }
});

test('our own SHA-256 builds the same chain as Web Crypto', async () => {
  const own = { journal: [] };
  const web = { journal: [] };
  const ownChain = createJournalChain({ subtle: null });
  const webChain = createJournalChain({ subtle: webcrypto.subtle });
  for (let i = 0; i < 20; i++) {
    ownChain.append(own, makeEntry(context(i), 'Paiement enregistré', `Reçu R0000${i} · 15 000 FCFA`, { o: 'paiement', nw: { i } }));
    webChain.append(web, makeEntry(context(i), 'Paiement enregistré', `Reçu R0000${i} · 15 000 FCFA`, { o: 'paiement', nw: { i } }));
  }
  await Promise.all([ownChain.drain(), webChain.drain()]);
  assert.deepEqual(own.journal.map((e) => e.h), web.journal.map((e) => e.h));
  assert.equal((await verifyJournalEntries(own, { subtle: webcrypto.subtle })).ok, true);
});

test('a failing step leaves its entry without value and the next steps still run', async () => {
  let calls = 0;
  const subtle = { digest: (alg, data) => (++calls === 2 ? Promise.reject(new Error('panne')) : webcrypto.subtle.digest(alg, data)) };
  const errors = [];
  const chain = createJournalChain({ subtle, onError: (e) => errors.push(e.message) });
  const doc = { journal: [] };
  for (let i = 0; i < 3; i++) chain.append(doc, makeEntry(context(i), `Op ${i}`, ''));
  await chain.drain();
  assert.deepEqual(errors, ['panne']);
  assert.deepEqual(doc.journal.map((e) => !!e.h), [true, false, true]);
  assert.match((await verifyJournalEntries(doc)).msg, /^Ligne 2 sans empreinte au milieu du journal/);
});

test('trimming alone: the oldest 500 go once the list passes 5000', () => {
  const doc = { journal: Array.from({ length: 5000 }, (_, i) => ({ a: `Op ${i}`, h: `h${i}` })) };
  assert.equal(appendEntry(doc, { a: 'last' }).length, 500);
  assert.deepEqual([doc.journal.length, doc.jbase, doc.journal[0].a], [4501, 'h499', 'Op 500']);
  const old = { journal: Array.from({ length: 5000 }, (_, i) => ({ a: `Op ${i}` })) };
  appendEntry(old, { a: 'last' });
  assert.equal(old.jbase, '', 'a removed line without value leaves jbase as it was');
});

test('sorted copy, CSV rows and the journal page filters', () => {
  const journal = [
    { t: '2026-10-03T09:00:00.000Z', u: 'sec', a: 'Élève inscrit', d: 'KONÉ Awa', m: 'eleves', i: 'INS-0000000A1B2C', r: 'OK', h: 'h1' },
    { t: '2026-10-01T09:00:00.000Z', u: 'admin', a: 'Connexion', d: 'admin', m: '', i: 'INS-0000000A1B2C', r: 'OK', h: 'h2' },
    { t: '2026-10-03T09:00:00.000Z', u: 'admin', a: 'Accès refusé', d: 'users.edit', m: '', i: 'x', r: 'REFUSÉ', o: 'permission', oid: 'users.edit', old: { n: 1 }, h: 'h3' },
  ];
  assert.deepEqual(sortedJournal({ journal }).map((e) => e.h), ['h2', 'h1', 'h3']);
  const rows = journalCsvRows(journal);
  assert.deepEqual(rows[0], CSV_HEADER);
  assert.deepEqual(rows[3], ['2026-10-03T09:00:00.000Z', 'admin', 'Accès refusé', 'users.edit', '', 'permission', 'users.edit', '{"n":1}', '',
    'x', 'REFUSÉ', 'h3']);
  const dateOf = (t) => t.slice(0, 10);
  const cases = [
    [{}, ['h3', 'h1', 'h2'], '3 opération(s)'],
    [{ search: 'kone' }, ['h1'], '1 opération(s)'],
    [{ search: 'ADMIN' }, ['h3', 'h2'], '2 opération(s)'],
    [{ user: 'sec' }, ['h1'], '1 opération(s)'],
    [{ from: '2026-10-02' }, ['h3', 'h1'], '2 opération(s) · du 02/10/2026'],
    [{ from: '2026-10-01', to: '2026-10-01' }, ['h2'], '1 opération(s) · du 01/10/2026 au 01/10/2026'],
    [{ to: '2026-10-02' }, ['h2'], '1 opération(s) · au 02/10/2026'],
  ];
  for (const [criteria, hs, text] of cases) {
    const r = filterJournal(journal, criteria, { dateOf });
    assert.deepEqual(r.rows.map((e) => e.h), hs, JSON.stringify(criteria));
    assert.equal(r.countText, text);
  }
  assert.equal(filterJournal(journal, {}, { limit: 2, dateOf }).countText,
    '3 opération(s) — les 2 plus récentes sont affichées : réduisez la période');
  assert.deepEqual(journalUsers(journal), ['admin', 'sec']);
  assert.deepEqual(journalRange('7', '2026-03-03'), { from: '2026-02-25', to: '2026-03-03' });
  assert.deepEqual(journalRange('30', '2026-10-12'), { from: '2026-09-13', to: '2026-10-12' });
  assert.deepEqual(journalRange('tout', '2026-10-12'), { from: '', to: '' });
  assert.equal(stationSuffix('INS-0000000A1B2C'), '1B2C');
});
