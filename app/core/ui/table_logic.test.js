import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sortKey, sortOrder, pagingMode, pageInfo, rangeText, pageText, pageSizeFrom, emptyText } from './table_logic.js';

const sortTexts = (texts, dir = 1) => sortOrder(texts.map((_, i) => i), texts.map(sortKey), dir).map((i) => texts[i]);

test('cell texts give date, amount or text keys', () => {
  for (const [text, key] of [
    ['15/12/2026', 20261215],
    ['02/01/2027 à 10:30', 20270102],
    ['1 500 FCFA', 1500],
    ['1\u202f500\u00a0FCFA', 1500],
    ['-2 000 F', -2000],
    ['12,5', 12.5],
    ['87 %', 87],
    ['1 234,75 CFA', 1234.75],
    ['  Élodie ', 'élodie'],
    ['2026 - 2027', '2026 - 2027'],
    ['', ''],
  ]) assert.equal(sortKey(text), key, text);
});

test('amounts and dates sort by value, and a second direction reverses them', () => {
  assert.deepEqual(sortTexts(['1 500 FCFA', '900 FCFA', '12 000 FCFA']), ['900 FCFA', '1 500 FCFA', '12 000 FCFA']);
  assert.deepEqual(sortTexts(['02/01/2027', '15/12/2026', '01/09/2026']), ['01/09/2026', '15/12/2026', '02/01/2027']);
  assert.deepEqual(sortTexts(['02/01/2027', '15/12/2026'], -1), ['02/01/2027', '15/12/2026']);
});

test('texts sort in French order with digit runs by value, after numbers', () => {
  assert.deepEqual(sortTexts(['Zoé', 'élise', 'Classe 10', 'Classe 9', '5', 'Émile']),
    ['5', 'Classe 9', 'Classe 10', 'élise', 'Émile', 'Zoé']);
});

test('equal keys keep the order they were shown in, in both directions', () => {
  const keys = ['b', 'a', 'b', 'a'].map(sortKey);
  assert.deepEqual(sortOrder([3, 2, 1, 0], keys, 1), [3, 1, 2, 0]);
  assert.deepEqual(sortOrder([3, 2, 1, 0], keys, -1), [2, 0, 3, 1]);
});

test('tables page by their size', () => {
  for (const [count, mode] of [[0, 'all'], [60, 'all'], [61, 'hide'], [150, 'hide'], [151, 'build']]) {
    assert.equal(pagingMode(count), mode, String(count));
  }
  const first = pageInfo(151, 1, 50);
  assert.equal(rangeText(first, 151), '1–50 sur 151');
  assert.equal(pageText(first), 'Page 1 / 4');
  const last = pageInfo(151, 4, 50);
  assert.deepEqual([last.start, last.end, rangeText(last, 151)], [150, 151, '151–151 sur 151']);
  assert.equal(pageText(pageInfo(151, 1, 200)), 'Page 1 / 1');
  assert.equal(pageInfo(120, 9, 50).page, 3, 'a page past the end shows the last one');
  assert.equal(pageInfo(120, 0, 50).page, 1);
});

test('the stored page size is one of the offered sizes, else 50', () => {
  for (const [stored, size] of [['25', 25], ['200', 200], ['30', 50], [null, 50], ['abc', 50]]) {
    assert.equal(pageSizeFrom(stored), size, String(stored));
  }
});

test('an empty table says so with the default text unless given another', () => {
  assert.equal(emptyText(undefined), 'Aucune donnée à afficher');
  assert.equal(emptyText('Aucune donnée.'), 'Aucune donnée à afficher');
  assert.equal(emptyText('Aucun paiement.'), 'Aucun paiement.');
});
