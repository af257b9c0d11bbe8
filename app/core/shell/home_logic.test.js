import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shareText, sharePercent, groupPages, hiddenBlocks, monthBars } from './home_logic.js';

test('the share of fees collected is a rounded percent, or a dash when nothing is due', () => {
  const cases = [[0, 0, '—', 0], [500, 0, '—', 0], [1, 3, '33 %', 33], [2, 3, '67 %', 67], [150, 100, '150 %', 100]];
  for (const [collected, expected, text, percent] of cases) {
    assert.equal(shareText(collected, expected), text);
    assert.equal(sharePercent(collected, expected), percent);
  }
});

test('pages are grouped by their group in registration order', () => {
  const pages = [{ id: 'a', group: 'Élèves' }, { id: 'b', group: 'Finance' }, { id: 'c', group: 'Élèves' }, { id: 'd' }];
  assert.deepEqual(groupPages(pages).map((g) => [g.group, g.pages.map((p) => p.id)]),
    [['Élèves', ['a', 'c']], ['Finance', ['b']], ['Général', ['d']]]);
});

test('hidden blocks come from the school settings, anything else hides nothing', () => {
  assert.deepEqual([...hiddenBlocks({ homeHide: ['finance'] })], ['finance']);
  assert.equal(hiddenBlocks({ homeHide: 'finance' }).size, 0);
  assert.equal(hiddenBlocks(undefined).size, 0);
});

test('collection bars keep the last nine months that have any, scaled to the highest', () => {
  const months = Array.from({ length: 12 }, (_, i) => ({ label: `m${i}`, amount: i === 5 ? 0 : (i + 1) * 100 }));
  const bars = monthBars(months);
  assert.deepEqual(bars.map((b) => b.label), ['m2', 'm3', 'm4', 'm6', 'm7', 'm8', 'm9', 'm10', 'm11']);
  assert.equal(bars.at(-1).height, 100);
  assert.equal(bars[0].height, 25);
});
