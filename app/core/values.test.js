import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseNumber, formatDecimal2, formatMoney, formatDateFr, todayIso, schoolStartYear, SCHOOL_MONTHS,
  schoolMonthCalendar, schoolMonthDays, schoolMonthDate, compareFr, foldText, newId,
} from './values.js';

const NN = '\u202F';

test('parseNumber reads a comma or a point and ignores every kind of space', () => {
  for (const [input, expected] of [
    ['1 234,5', 1234.5], ['1\u00a0234,5', 1234.5], [`12${NN}500`, 12500], ['14.25', 14.25], ['-3,5', -3.5],
    ['12 FCFA', 12], [',5', 0.5], [7, 7], ['1,2,3', 1.2],
  ]) assert.equal(parseNumber(input), expected, JSON.stringify(input));
  for (const input of ['', null, undefined, 'abc', 'FCFA 12', '-']) {
    assert.ok(Number.isNaN(parseNumber(input)), JSON.stringify(input));
  }
});

test('formatDecimal2 writes two decimals with a comma, halves rounded up', () => {
  for (const [input, expected] of [
    [12.5, '12,50'], [7, '7,00'], [1.005, '1,01'], [2.675, '2,68'], [0.125, '0,13'], [-0.001, '0,00'],
    ['14,333', '14,33'], ['', ''], [null, ''], [undefined, ''], [NaN, ''], ['x', ''],
  ]) assert.equal(formatDecimal2(input), expected, String(input));
});

test('formatMoney rounds to the franc and groups with narrow no-break spaces', () => {
  for (const [input, expected] of [
    [-1500, `-1${NN}500 FCFA`], [1234567, `1${NN}234${NN}567 FCFA`], [999, '999 FCFA'], [0, '0 FCFA'],
    [1000.5, `1${NN}001 FCFA`], [-0.4, '0 FCFA'], [NaN, '0 FCFA'], [undefined, '0 FCFA'], ['25 000', `25${NN}000 FCFA`],
  ]) assert.equal(formatMoney(input), expected, String(input));
  // The space before the currency is a plain one.
  assert.ok(formatMoney(5).endsWith(' FCFA') && formatMoney(5)[1] === ' ');
});

test('formatDateFr shows stored dates as dd/mm/yyyy and leaves other text unchanged', () => {
  for (const [input, expected] of [
    ['2026-09-01', '01/09/2026'], ['2027-2-9', '09/02/2027'], ['', ''], [null, ''],
    ['2027-02-30', '2027-02-30'], ['hier', 'hier'], ['01/09/2026', '01/09/2026'], ['2026-09-01T08:00:00Z', '2026-09-01T08:00:00Z'],
  ]) assert.equal(formatDateFr(input), expected, String(input));
});

test('todayIso gives the local calendar date', () => {
  assert.equal(todayIso(new Date(2027, 0, 5, 23, 59)), '2027-01-05');
});

test('school year: starting year, month placement and lengths', () => {
  assert.equal(schoolStartYear('2026 - 2027'), 2026);
  assert.equal(schoolStartYear('année ?', 2031), 2031);
  assert.equal(SCHOOL_MONTHS[4], 'Janvier');
  for (const [annee, i, year, month, days] of [
    ['2026 - 2027', 0, 2026, 8, 30], ['2026 - 2027', 3, 2026, 11, 31], ['2026 - 2027', 4, 2027, 0, 31],
    ['2027 - 2028', 5, 2028, 1, 29], ['2026 - 2027', 5, 2027, 1, 28], ['2026 - 2027', 11, 2027, 7, 31],
  ]) {
    assert.deepEqual(schoolMonthCalendar(annee, i), { year, month }, `${annee} ${i}`);
    assert.equal(schoolMonthDays(annee, i), days, `${annee} ${i}`);
  }
  assert.equal(schoolMonthDate('2026 - 2027', 4, 7), '2027-01-07');
  assert.equal(schoolMonthDate('2026 - 2027', 1, 15), '2026-10-15');
});

test('compareFr orders numbers by value and ignores accents and case', () => {
  assert.deepEqual(['10e A', '6e B', '6e A', '1re C'].sort(compareFr), ['1re C', '6e A', '6e B', '10e A']);
  assert.equal(compareFr('Élodie', 'elodie'), 0);
  assert.ok(compareFr('Éric', 'Fatou') < 0);
  assert.ok(compareFr('zoé', 'Zoe ') < 0);
  assert.equal(compareFr(null, ''), 0);
});

test('foldText lowers case and strips accents', () => {
  for (const [input, expected] of [['Élève Ça', 'eleve ca'], ['ŒUVRE', 'œuvre'], [null, ''], [12, '12']]) {
    assert.equal(foldText(input), expected);
  }
});

test('newId is the time in base 36 followed by random base-36 characters', () => {
  assert.equal(newId(1700000000000, 0.5), 'loyw3v28i');
  const id = newId();
  assert.match(id, /^[0-9a-z]{8,14}$/);
  assert.notEqual(newId(), newId());
});
