import { test } from 'node:test';
import assert from 'node:assert/strict';
import { routeOf, addressOf, newHistory, stepHistory, withPending, canGoBack, canGoForward } from './navigation_logic.js';

test('the route is the fragment after "#/" and before "?", the home page when empty', () => {
  const cases = [['', 'accueil'], ['#', 'accueil'], ['#/', 'accueil'], ['#/eleves', 'eleves'],
    ['#/eleves?id=k3', 'eleves'], ['#/?x=1', 'accueil'], ['#notes', 'notes']];
  for (const [hash, route] of cases) assert.equal(routeOf(hash), route, hash);
  assert.equal(addressOf(''), '#/accueil');
  assert.equal(addressOf('#/'), '#/accueil');
  assert.equal(addressOf('#/notes?p=2'), '#/notes?p=2');
});

// Replays drawings; "<" and ">" are the shell's own buttons, "!x" a navigateTo, plain text a browser move.
function replay(steps) {
  let h = newHistory();
  for (const step of steps) {
    if (step === '<') h = withPending(h, 'back');
    else if (step === '>') h = withPending(h, 'forward');
    else if (step.startsWith('!')) h = stepHistory(withPending(h, 'new'), step.slice(1));
    else if (step.startsWith('~')) h = stepHistory(withPending(h, 'replace'), step.slice(1));
    else h = stepHistory(h, step);
  }
  return h;
}

test('history follows the shell buttons, the browser buttons and new addresses', () => {
  const cases = [
    // A → B → C, back twice: A with forward entries B and C.
    [['!A', '!B', '!C', '<', 'B', '<', 'A'], ['A', 'B', 'C'], 0],
    // … then opening D from A drops B and C.
    [['!A', '!B', '!C', '<', 'B', '<', 'A', '!D'], ['A', 'D'], 1],
    // The browser's own back and forward are recognised by the neighbouring entries.
    [['!A', '!B', '!C', 'B', 'A', 'B'], ['A', 'B', 'C'], 1],
    // A typed address that is no neighbour is a new entry.
    [['!A', '!B', '!C', 'A'], ['A', 'B', 'C', 'A'], 3],
    // Drawing again at the same address changes nothing.
    [['!A', '!B', 'B', 'B'], ['A', 'B'], 1],
    // Back at position 0 is impossible: the address is appended like a new one.
    [['!A', '<', 'Z'], ['A', 'Z'], 1],
    // A replaced address takes the current entry's place and keeps the forward entries.
    [['!A', '!B', '!C', '<', 'B', '~X'], ['A', 'X', 'C'], 1],
  ];
  for (const [steps, list, pos] of cases) {
    const h = replay(steps);
    assert.deepEqual(h.list, list, steps.join(' '));
    assert.equal(h.pos, pos, steps.join(' '));
    assert.equal(h.pending, 'none');
  }
});

test('back and forward are offered only where an entry exists', () => {
  const start = replay(['!A']);
  assert.equal(canGoBack(start), false);
  assert.equal(canGoForward(start), false);
  const middle = replay(['!A', '!B', '!C', '<', 'B']);
  assert.equal(canGoBack(middle), true);
  assert.equal(canGoForward(middle), true);
  assert.equal(canGoForward(replay(['!A', '!B', '!C', '<', 'B', '!D'])), false);
});
