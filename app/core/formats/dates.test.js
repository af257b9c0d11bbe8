import { test } from 'node:test';
import assert from 'node:assert/strict';
import { excelSerialDate, looksLikeExcelSerial } from './dates.js';

test('excelSerialDate counts rounded days from 30 December 1899', () => {
  for (const [serial, expected] of [
    [45292, '2024-01-01'], [45000, '2023-03-15'], [36526, '2000-01-01'], [45351, '2024-02-29'],
    [45292.4, '2024-01-01'], [45292.5, '2024-01-02'], ['45292,75', '2024-01-02'], [' 43831 ', '2020-01-01'],
    // Excel's serial 60 is its phantom 29 February 1900; from 61 on the count matches Excel.
    [61, '1900-03-01'], [60, '1900-02-28'],
    ['', ''], [null, ''], ['abc', ''],
  ]) assert.equal(excelSerialDate(serial), expected, String(serial));
});

test('looksLikeExcelSerial: 4 to 6 digits, decimals allowed', () => {
  for (const [value, expected] of [
    ['45292', true], [45292.5, true], ['45292,25', true], ['1000', true], ['999999', true],
    ['999', false], ['1234567', false], ['12/03/2024', false], ['2024-03-12', false], ['', false], [null, false],
  ]) assert.equal(looksLikeExcelSerial(value), expected, String(value));
});
