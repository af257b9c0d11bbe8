import { test } from 'node:test';
import assert from 'node:assert/strict';
import { raiseNotice, dismissNotice, noticeKind, noticeDuration, counterText } from './notice_logic.js';

function raiseAll(items) {
  let visible = [];
  const steps = [];
  items.forEach(([text, kind], i) => {
    const step = raiseNotice(visible, text, kind, i + 1);
    visible = step.visible;
    steps.push(step);
  });
  return { visible, steps };
}

test('the same text raised three times shows once with a counter of 3', () => {
  const { visible, steps } = raiseAll([['Échec', true], ['Échec', true], ['Échec', true]]);
  assert.equal(visible.length, 1);
  assert.equal(visible[0].count, 3);
  assert.equal(counterText(visible[0].count), '×3');
  assert.deepEqual(steps.map((s) => s.merged), [false, true, true]);
});

test('a fourth text pushes out the oldest of three', () => {
  const { visible, steps } = raiseAll([['a'], ['b'], ['c'], ['d']]);
  assert.deepEqual(visible.map((n) => n.text), ['b', 'c', 'd']);
  assert.deepEqual(steps[3].dropped.map((n) => n.text), ['a']);
  assert.deepEqual(dismissNotice(visible, visible[1].id).map((n) => n.text), ['b', 'd']);
});

test('a merged notice keeps its place among the three', () => {
  const { visible } = raiseAll([['a'], ['b'], ['c'], ['a']]);
  assert.deepEqual(visible.map((n) => [n.text, n.count]), [['a', 2], ['b', 1], ['c', 1]]);
});

test('kinds and lifetimes: errors, warnings and information 7 s, successes 3.6 s', () => {
  for (const [kind, name, ms] of [[true, 'error', 7000], ['warn', 'warn', 7000], ['info', 'info', 7000],
    ['ok', 'ok', 3600], [undefined, 'ok', 3600], [false, 'ok', 3600]]) {
    assert.equal(noticeKind(kind), name);
    assert.equal(noticeDuration(kind), ms);
  }
  assert.equal(counterText(1), '');
});
