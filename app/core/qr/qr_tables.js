// Fixed tables of QR Code Model 2 at error-correction level M, versions 1 to 10.

export const MAX_VERSION = 10;

// Per version: error-correction codewords per block, then groups of [block count, data codewords per block].
export const LEVEL_M_BLOCKS = [
  null,
  { ec: 10, groups: [[1, 16]] },
  { ec: 16, groups: [[1, 28]] },
  { ec: 26, groups: [[1, 44]] },
  { ec: 18, groups: [[2, 32]] },
  { ec: 24, groups: [[2, 43]] },
  { ec: 16, groups: [[4, 27]] },
  { ec: 18, groups: [[4, 31]] },
  { ec: 22, groups: [[2, 38], [2, 39]] },
  { ec: 22, groups: [[3, 36], [2, 37]] },
  { ec: 26, groups: [[4, 43], [1, 44]] },
];

export const ALIGNMENT_CENTRES = [
  null,
  [],
  [6, 18], [6, 22], [6, 26], [6, 30], [6, 34],
  [6, 22, 38], [6, 24, 42], [6, 26, 46], [6, 28, 50],
];

export function symbolSize(version) {
  return 17 + 4 * version;
}

export function dataCodewordCount(version) {
  return LEVEL_M_BLOCKS[version].groups.reduce((sum, [count, size]) => sum + count * size, 0);
}

// Byte mode spends 4 bits on the mode and 8 bits on the count (16 from version 10), so 2 or 3 codewords.
export function byteCountBits(version) {
  return version < 10 ? 8 : 16;
}

export function byteCapacity(version) {
  return dataCodewordCount(version) - (version < 10 ? 2 : 3);
}
