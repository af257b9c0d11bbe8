import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { generatorPolynomial, rsRemainder, gfLog } from './reed_solomon.js';
import { byteCapacity } from './qr_tables.js';
import {
  chooseVersion, dataCodewords, finalCodewords, formatBits, versionBits, penaltyScore, qrSymbol, qrMatrix,
  TOO_LONG_MESSAGE,
} from './qr.js';

test('the generator for 10 codewords and the remainder of a known version 1-M block', () => {
  // Published example: "HELLO WORLD" at 1-M, its 16 data codewords and their 10 error-correction codewords.
  assert.deepEqual(generatorPolynomial(10).map(gfLog), [0, 251, 67, 46, 61, 118, 70, 64, 94, 32, 45]);
  const data = [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17];
  assert.deepEqual(rsRemainder(data, 10), [196, 35, 39, 119, 235, 215, 231, 226, 93, 23]);
});

test('data codewords: mode, count, bytes, terminator, alignment and alternating pad bytes', () => {
  // "A": 0100 00000001 01000001 0000 → 0x40 0x14 0x10, then 236 17 … to 16 codewords.
  assert.deepEqual(dataCodewords([65], 1), [0x40, 0x14, 0x10, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17, 236]);
  // 14 bytes fill version 1 exactly: 4 + 8 + 112 bits leave room for the 4 terminator bits and no pad.
  const full = dataCodewords(new Array(14).fill(0x61), 1);
  assert.deepEqual(full.slice(0, 3), [0x40, 0xe6, 0x16]);
  assert.equal(full.length, 16);
  assert.equal(full[15], 0x10);
  // Version 10 counts in 16 bits: 213 = 0x00D5.
  const v10 = dataCodewords(new Array(213).fill(0x61), 10);
  assert.deepEqual(v10.slice(0, 3), [0x40, 0x0d, 0x56]);
  assert.equal(v10.length, 216);
  assert.equal(v10[215], 0x10);
});

test('interleaving takes data column by column, the longer blocks finishing alone, then the EC codewords', () => {
  // Version 8: blocks of 38, 38, 39, 39 data codewords and 22 EC codewords each.
  const data = Array.from({ length: 154 }, (_, i) => i % 256);
  const out = finalCodewords(data, 8);
  assert.equal(out.length, 242);
  assert.deepEqual(out.slice(0, 4), [0, 38, 76, 115]);
  assert.deepEqual(out.slice(148, 152), [37, 75, 113, 152]);
  // The last column has only the two long blocks: their 39th codewords, 114 and 153.
  assert.deepEqual(out.slice(152, 154), [114, 153]);
  assert.deepEqual(out.slice(154, 158), [
    rsRemainder(data.slice(0, 38), 22)[0], rsRemainder(data.slice(38, 76), 22)[0],
    rsRemainder(data.slice(76, 115), 22)[0], rsRemainder(data.slice(115, 154), 22)[0],
  ]);
});

test('the version follows the byte capacities of level M, counting UTF-8 bytes', () => {
  assert.deepEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map(byteCapacity), [14, 26, 42, 62, 84, 106, 122, 152, 180, 213]);
  for (const [bytes, version] of [[0, 1], [14, 1], [15, 2], [26, 2], [27, 3], [180, 9], [181, 10], [213, 10]]) {
    assert.equal(chooseVersion(bytes), version, `${bytes} bytes`);
  }
  for (const [text, size] of [
    ['https://e.sn/x', 21], ['https://e.sn/xy', 25], ['é'.repeat(7), 21], [`${'é'.repeat(7)}a`, 25],
    ['a'.repeat(26), 25], ['a'.repeat(213), 57],
  ]) assert.equal(qrMatrix(text).length, size, text);
  for (const text of ['a'.repeat(214), 'é'.repeat(107)]) {
    assert.throws(() => qrMatrix(text), { message: TOO_LONG_MESSAGE });
  }
});

test('format information for level M and each mask, version information for 7 to 10', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 7].map((mask) => formatBits(mask).toString(2).padStart(15, '0')), [
    '101010000010010', '101000100100101', '101111001111100', '101101101001011',
    '100010111111001', '100000011001110', '100111110010111', '100101010100000',
  ]);
  assert.deepEqual([7, 8, 9, 10].map(versionBits), [0x07c94, 0x085bc, 0x09a99, 0x0a4d3]);
});

// Reads back what a reader sees first: both format copies and, from version 7, both version copies.
function readFormat(m, copy) {
  const size = m.length;
  const at = copy === 1
    ? [[8, 0], [8, 1], [8, 2], [8, 3], [8, 4], [8, 5], [8, 7], [8, 8], [7, 8], [5, 8], [4, 8], [3, 8], [2, 8], [1, 8], [0, 8]]
    : [...[0, 1, 2, 3, 4, 5, 6].map((i) => [size - 1 - i, 8]), ...[7, 6, 5, 4, 3, 2, 1, 0].map((i) => [8, size - 1 - i])];
  return at.reduce((bits, [r, c]) => (bits << 1) | (m[r][c] ? 1 : 0), 0);
}

test('function patterns: finders, timing, dark module, both format copies and both version copies', () => {
  for (const text of ['A', 'a'.repeat(100), 'a'.repeat(200)]) {
    const { version, mask, modules: m } = qrSymbol(text);
    const size = m.length;
    for (const [top, left] of [[0, 0], [0, size - 7], [size - 7, 0]]) {
      const rows = [0, 1, 2, 3, 4, 5, 6].map((r) => m[top + r].slice(left, left + 7).map(Number).join(''));
      assert.deepEqual(rows, ['1111111', '1000001', '1011101', '1011101', '1011101', '1000001', '1111111']);
    }
    for (let i = 8; i < size - 8; i++) {
      assert.equal(m[6][i], i % 2 === 0);
      assert.equal(m[i][6], i % 2 === 0);
    }
    assert.equal(m[size - 8][8], true);
    assert.equal(readFormat(m, 1), formatBits(mask));
    assert.equal(readFormat(m, 2), formatBits(mask));
    if (version >= 7) {
      // Bit 17 (most significant) at the far corner of each block, bit 0 nearest the finder's inner edge.
      let right = 0;
      let below = 0;
      for (let i = 17; i >= 0; i--) {
        right = (right << 1) | (m[Math.floor(i / 3)][size - 11 + (i % 3)] ? 1 : 0);
        below = (below << 1) | (m[size - 11 + (i % 3)][Math.floor(i / 3)] ? 1 : 0);
      }
      assert.equal(right, versionBits(version));
      assert.equal(below, versionBits(version));
    }
  }
});

test('penalty rules on hand-counted matrices', () => {
  const grid = (rows) => rows.map((line) => [...line].map((ch) => ch === '1'));
  // 5 × 5 all dark: 10 runs of 5 (3 each), 16 blocks of 2 × 2 (3 each), 100 % dark (10 steps of 10).
  assert.equal(penaltyScore(grid(Array(5).fill('11111'))), 30 + 48 + 100);
  // 11 × 11 light with row 5 = 0000 1011101: 10 light rows (9 each) + 6 light columns (9 each) + 5 columns of
  // two light runs of 5 (6 each) = 174; light 2 × 2 blocks 80 + 6 = 86 → 258; one finder-like pattern 40;
  // 5 dark of 121 is 45.9 % from half, 9 steps → 90.
  const rows = Array(11).fill('00000000000');
  rows[5] = '00001011101';
  assert.equal(penaltyScore(grid(rows)), 174 + 258 + 40 + 90);
});

test('the kept mask scores no more than any other mask, the lower number winning a tie', () => {
  // Masks 3 and 5 tie at the lowest score for this badge, masks 2 and 4 for the next one.
  assert.equal(qrSymbol('ZAMBRELO-BADGE|MAT-44|2026 - 2027').mask, 3);
  assert.equal(qrSymbol('ZAMBRELO-BADGE|MAT-105|2026 - 2027').mask, 2);
  for (const text of ['A', 'ZAMBRELO-BADGE|MAT-0042|2026 - 2027', 'a'.repeat(150)]) {
    const chosen = qrSymbol(text);
    for (let mask = 0; mask < 8; mask++) {
      const other = qrSymbol(text, { mask });
      assert.ok(chosen.penalty < other.penalty || (chosen.penalty === other.penalty && chosen.mask <= mask));
    }
  }
});

// Reference symbols made once with another encoder (python3-qrcode 7.4.2) for the same text, version and mask;
// a single wrong module here would be silently repaired by a reader's error correction.
test('symbols equal an independent encoder\'s module for module', () => {
  const picture = (m) => m.map((line) => line.map((dark) => (dark ? '#' : '.')).join(''));
  const version1 = qrSymbol('https://e.sn/x');
  assert.equal(version1.mask, 3);
  assert.deepEqual(picture(version1.modules), [
    '#######.#.##..#######',
    '#.....#.####..#.....#',
    '#.###.#..#....#.###.#',
    '#.###.#.#####.#.###.#',
    '#.###.#..#.#..#.###.#',
    '#.....#..##...#.....#',
    '#######.#.#.#.#######',
    '........#..#.........',
    '#.##.###..#.#.#..#.##',
    '###.#....#.#.########',
    '.#..###..#...#...#.##',
    '.#.#.......##..#.#.#.',
    '.#######.###..#.##..#',
    '........##.####.#....',
    '#######.#.#.....#....',
    '#.....#.###....####.#',
    '#.###.#.....#...#.##.',
    '#.###.#.##..#.##...#.',
    '#.###.#.#..##.##..#..',
    '#.....#.....#####...#',
    '#######.###...#.###..',
  ]);
  // Each version filled to capacity, masks 0 to 7 then 0 and 1; SHA-256 of the rows of 0 and 1 joined by newlines.
  const digests = [
    '15d8547e7182777d0e69ea7366aeab061f23950f0a2c7b3d67df78d55c523270',
    'dadd8b9cde0debc6c5257d18c2f5dfea0126db9cefa5e0430fc42a66ae3ac79e',
    'd9f63651129c108338d265bb33a1391d9baa1e306347a4355a7d36f10226b53c',
    'dbc9fd03ac9ae62fcf0c5368edbd101b06b4ebc55cfb670c7f4b21878dea3a65',
    'dd78ef65c33f76adbac02b34f0f17ac0081a21faf62340963e2758930956d3b8',
    '7cd827f22278f6b41217e68888a3b4c8e5a95316764ff24abd10234348fc7379',
    '802deb487c7ce78529588eeab53377f052162fc2681bbd6a0b9376e14dcfc67d',
    'aa6f37267901da91381eabe25bf0c2ab3f4b020a9b2c9f616e209387cca222e9',
    '0d79411f63245eede5818256d8f3bcf8598fc71b65fcef0c30c36973f297e161',
    'ee1896a11fa2f42a4803c9c5225cd45e0621e457f898592480e03d011075aa01',
  ];
  digests.forEach((digest, i) => {
    const text = Array.from({ length: byteCapacity(i + 1) }, (_, k) => String.fromCharCode(33 + ((k * (i + 7)) % 90))).join('');
    const symbol = qrSymbol(text, { mask: i % 8 });
    assert.equal(symbol.version, i + 1);
    const rows = symbol.modules.map((line) => line.map(Number).join('')).join('\n');
    assert.equal(createHash('sha256').update(rows).digest('hex'), digest, `version ${i + 1}`);
  });
});
