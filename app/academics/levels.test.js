import { test } from 'node:test';
import assert from 'node:assert/strict';
import { levelLabel, cycleKeyOfLevel, cycleLabelOfLevel, cycleOfLevelRecord, isFirstCycleClass, levelNumber, seriesText }
  from './levels.js';

test('each level has its label and its cycle', () => {
  const cases = [
    [0, 'Préscolaire', 'pre', 'Préscolaire', '🧸'],
    [1, '1ère année', 'c1', '1er cycle', '📘'],
    [2, '2e année', 'c1', '1er cycle', '📘'],
    [6, '6e année', 'c1', '1er cycle', '📘'],
    [7, '7e année', 'c2', '2nd cycle', '📗'],
    [9, '9e année', 'c2', '2nd cycle', '📗'],
    [10, '10e année', 'lyc', 'Lycée', '🎓'],
    [12, '12e année', 'lyc', 'Lycée', '🎓'],
    ['11', '11e année', 'lyc', 'Lycée', '🎓'],
  ];
  for (const [level, label, key, cycle, icon] of cases) {
    assert.equal(levelLabel(level), label, String(level));
    assert.equal(cycleKeyOfLevel(level), key, String(level));
    assert.equal(cycleLabelOfLevel(level), cycle, String(level));
    assert.equal(cycleOfLevelRecord(level).icon, icon, String(level));
  }
});

test('only levels 1 to 6 are first-cycle classes', () => {
  const cases = [[0, false], [1, true], [6, true], [7, false], [12, false], ['3', true], [undefined, false], [null, false]];
  for (const [niveau, expected] of cases) assert.equal(isFirstCycleClass({ niveau }), expected, String(niveau));
  assert.equal(isFirstCycleClass(null), false);
});

test('a stored level outside 0–12 counts as the nearest level', () => {
  assert.deepEqual([-3, 0, 4.4, 13, 'x', undefined].map(levelNumber), [0, 0, 4, 12, 0, 0]);
});

test('a series is shown with its text, an unknown one as the common trunk', () => {
  assert.equal(seriesText('SEXP'), 'SEXP — Sciences expérimentales');
  assert.equal(seriesText(''), '— tronc commun / non précisée —');
  assert.equal(seriesText('ZZ'), '— tronc commun / non précisée —');
});
