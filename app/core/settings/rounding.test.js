import { test } from 'node:test';
import assert from 'node:assert/strict';
import { roundToStep, roundingStep } from './rounding.js';

test('a step rounds to its nearest multiple, halves upwards, without a binary tail', () => {
  const cases = [
    [13.13, 0.25, 13.25],
    [13.12, 0.25, 13],
    [13.125, 0.25, 13.25],
    [14.666666666666666, 0.01, 14.67],
    [2.675, 0.01, 2.68],
    [12.25, 0.5, 12.5],
    [12.24, 0.5, 12],
    [9.5, 1, 10],
    [9.49, 1, 9],
    [14.666666666666666, 0, 14.666666666666666],
  ];
  for (const [value, step, expected] of cases) assert.equal(roundToStep(value, step), expected, `${value} / ${step}`);
});

test('a step outside the offered ones means no rounding', () => {
  for (const step of [0.3, -1, 'x', null, undefined, 2]) {
    assert.equal(roundingStep(step), 0);
    assert.equal(roundToStep(13.13, step), 13.13);
  }
  assert.equal(roundingStep('0,25'), 0.25);
  assert.equal(roundToStep(NaN, 1), NaN);
});
