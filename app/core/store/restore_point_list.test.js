import test from 'node:test';
import assert from 'node:assert/strict';
import { withPoint, KEEP, MAX_KEPT_TEXT } from './restore_point_list.js';

test('the points are kept newest first, six of them', () => {
  const list = (n) => Array.from({ length: n }, (_, i) => ({ t: `p${i}`, js: '{}' }));
  assert.deepEqual(withPoint(null, { t: 'new' }), [{ t: 'new' }]);
  assert.deepEqual(withPoint('broken', { t: 'new' }), [{ t: 'new' }]);
  const kept = withPoint(list(KEEP), { t: 'new', js: '{}' });
  assert.equal(kept.length, KEEP);
  assert.deepEqual(kept.map((p) => p.t), ['new', 'p0', 'p1', 'p2', 'p3', 'p4']);
});

test('older points are left out once the points together would pass what the store accepts', () => {
  const big = (t, n) => ({ t, js: 'x'.repeat(n) });
  const third = Math.floor(MAX_KEPT_TEXT / 3);
  assert.deepEqual(withPoint([big('a', third), big('b', third), big('c', 10)], big('new', third)).map((p) => p.t), ['new', 'a', 'b']);
  assert.deepEqual(withPoint([big('a', MAX_KEPT_TEXT)], big('new', 36000000)).map((p) => p.t), ['new']);
  // A lone point is always kept (its own size is checked when it is built).
  assert.deepEqual(withPoint([big('a', 1)], big('new', MAX_KEPT_TEXT + 1)).map((p) => p.t), ['new']);
});
