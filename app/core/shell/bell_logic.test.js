import { test } from 'node:test';
import assert from 'node:assert/strict';
import { backupStale, coreItems, normaliseItems, unseenCount, markSeen, cacheFresh, signature } from './bell_logic.js';

const NOW = Date.parse('2026-10-20T10:00:00Z');
const DAY = 86400000;

test('a backup is stale after seven days or when there never was one', () => {
  const cases = [[undefined, true], ['', true], ['pas une date', true],
    [new Date(NOW - 6 * DAY).toISOString(), false], [new Date(NOW - 8 * DAY).toISOString(), true]];
  for (const [last, stale] of cases) assert.equal(backupStale(last, NOW), stale, String(last));
});

test('the administrator hears about the recovery key and an old backup when there are students', () => {
  const withStudents = { students: [{ id: 'a' }] };
  const ids = (ctx) => coreItems({ now: NOW, lastBackup: '', ...ctx }).map((it) => it.id);
  assert.deepEqual(ids({ profile: 'A', doc: withStudents }), ['recov', 'backup']);
  assert.deepEqual(ids({ profile: 'A', doc: { students: [], recov: {} } }), []);
  assert.deepEqual(ids({ profile: 'A', doc: { ...withStudents, recov: {} },
    lastBackup: new Date(NOW - DAY).toISOString() }), []);
  assert.deepEqual(ids({ profile: 'D', doc: withStudents }), []);
});

test('the badge counts items whose signature was not seen; a new count is news again', () => {
  const items = normaliseItems([{ id: 'msgs', title: 'Messages', count: 3 }, { id: 'zero', title: 'Rien', count: 0 },
    { id: 'dus', title: 'Remboursements', count: '2' }]);
  assert.deepEqual(items.map(signature), ['msgs:3', 'dus:2']);
  let seen = [];
  assert.equal(unseenCount(items, seen), 2);
  seen = markSeen(seen, [items[0]]);
  assert.equal(unseenCount(items, seen), 1);
  assert.equal(unseenCount([{ id: 'msgs', title: 'Messages', count: 4 }], seen), 1);
});

test('only the last 200 signatures are kept, the newest at the end', () => {
  let seen = [];
  for (let i = 0; i < 250; i++) seen = markSeen(seen, [{ id: `n${i}`, count: 1 }]);
  assert.equal(seen.length, 200);
  assert.equal(seen[0], 'n50:1');
  assert.equal(seen.at(-1), 'n249:1');
});

test('the list is reused for 1.5 s for the same user only', () => {
  const cache = { login: 'admin', at: NOW };
  assert.equal(cacheFresh(cache, 'admin', NOW + 1000), true);
  assert.equal(cacheFresh(cache, 'admin', NOW + 1500), false);
  assert.equal(cacheFresh(cache, 'awa', NOW + 10), false);
  assert.equal(cacheFresh(null, 'admin', NOW), false);
});
