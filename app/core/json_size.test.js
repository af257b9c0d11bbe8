import test from 'node:test';
import assert from 'node:assert/strict';
import { jsonLength } from './json_size.js';

const CASES = [
  null, true, false, 0, -0, 1.5e-7, 123456789012345680000, NaN, Infinity, '', 'abc',
  'guillemet " et \\ barre', 'ligne\nretour\r\ttab\b\f', '\u0000\u0001\u001f\u007f', 'é à ç — « » €',
  '😀 paire', 'seul \ud800 haut', 'seul \udc00 bas', 'fin \ud83d', '\udc00\ud800',
  [], [1, 'a', null], [undefined, () => 1, Symbol('s')], { }, { a: undefined, b: () => 0, c: 1 },
  { 'clé "x"': [{ d: new Date(Date.UTC(2027, 1, 15)) }], n: new Number(3), s: new String('t'), t: new Boolean(false) },
  { toJSON: () => ({ remplacé: true }) }, { a: { toJSON: () => undefined }, b: 2 }, [{ toJSON: (k) => `index ${k}` }],
  { grades: { '1|s1|j1': { cl: 12.5, co: 14 }, '1|s2|j1': { cl: null } }, students: [{ nom: 'Koné', sorti: false }] },
];

test('jsonLength is the length of JSON.stringify on a table of values', () => {
  for (const value of CASES) assert.equal(jsonLength(value), JSON.stringify(value).length, JSON.stringify(value));
  assert.equal(jsonLength(undefined), 0);
});

test('jsonLength gives up above the limit and never below it', () => {
  const doc = { list: Array.from({ length: 1000 }, (_, i) => ({ id: `e${i}`, note: i / 4 })) };
  const full = JSON.stringify(doc).length;
  assert.equal(jsonLength(doc, full), full);
  assert.ok(jsonLength(doc, full - 1) > full - 1);
  assert.ok(jsonLength(doc, 100) < full, 'stops early');
});

test('jsonLength refuses what JSON.stringify refuses', () => {
  const loop = { a: 1 };
  loop.self = loop;
  assert.throws(() => jsonLength(loop), TypeError);
  assert.throws(() => jsonLength({ n: 1n }), TypeError);
  const shared = { x: 1 };
  assert.equal(jsonLength([shared, shared]), JSON.stringify([shared, shared]).length);
});

test('jsonLength follows a replacer as JSON.stringify does', () => {
  const doc = { school: { remote: { key: 'secret', url: 'x' } }, users: [{ login: 'a', code: '1234', gid: 'g', relation: 'p' }, { login: 'b' }] };
  function omit(key, value) {
    if (value && typeof value === 'object' && !Array.isArray(value) && 'code' in value) {
      const { code, ...rest } = value;
      return rest;
    }
    if (key === 'key' && this === doc.school.remote) return undefined;
    return key === 'login' ? `${value}!` : value;
  }
  assert.equal(jsonLength(doc, Infinity, omit), JSON.stringify(doc, omit).length);
  const dropFirst = (k, v) => (k === '0' ? undefined : v);
  assert.equal(jsonLength([1, 2], Infinity, dropFirst), JSON.stringify([1, 2], dropFirst).length);
});
