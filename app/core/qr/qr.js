// QR code encoder (Model 2, byte mode, level M, versions 1 to 10): text in, square matrix of modules out.
// Matrices are indexed [row][column]; true is a dark module.

import {
  MAX_VERSION, LEVEL_M_BLOCKS, ALIGNMENT_CENTRES, symbolSize, dataCodewordCount, byteCountBits, byteCapacity,
} from './qr_tables.js';
import { rsRemainder } from './reed_solomon.js';

export const TOO_LONG_MESSAGE = 'Texte trop long pour le code QR';

const utf8 = new TextEncoder();

export function chooseVersion(byteCount) {
  for (let version = 1; version <= MAX_VERSION; version++) {
    if (byteCount <= byteCapacity(version)) return version;
  }
  throw new Error(TOO_LONG_MESSAGE);
}

// Mode indicator, count, bytes, terminator, byte alignment, then the pad bytes 236 and 17.
export function dataCodewords(bytes, version) {
  const capacityBits = dataCodewordCount(version) * 8;
  const bits = [];
  const put = (value, length) => {
    for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, byteCountBits(version));
  for (const byte of bytes) put(byte, 8);
  if (bits.length > capacityBits) throw new Error(TOO_LONG_MESSAGE);
  put(0, Math.min(4, capacityBits - bits.length));
  put(0, (8 - (bits.length % 8)) % 8);
  const codewords = [];
  for (let i = 0; i < bits.length; i += 8) {
    let byte = 0;
    for (let j = 0; j < 8; j++) byte = (byte << 1) | bits[i + j];
    codewords.push(byte);
  }
  for (let pad = 236; codewords.length < capacityBits / 8; pad = pad === 236 ? 17 : 236) codewords.push(pad);
  return codewords;
}

// Splits the data into the version's blocks, adds each block's error correction, and interleaves both parts.
export function finalCodewords(data, version) {
  const { ec, groups } = LEVEL_M_BLOCKS[version];
  const blocks = [];
  let offset = 0;
  for (const [count, size] of groups) {
    for (let b = 0; b < count; b++) {
      const part = data.slice(offset, offset + size);
      offset += size;
      blocks.push({ data: part, ec: rsRemainder(part, ec) });
    }
  }
  const longest = Math.max(...blocks.map((block) => block.data.length));
  const result = [];
  for (let i = 0; i < longest; i++) {
    for (const block of blocks) if (i < block.data.length) result.push(block.data[i]);
  }
  for (let i = 0; i < ec; i++) {
    for (const block of blocks) result.push(block.ec[i]);
  }
  return result;
}

// Remainder of value · x^degree(generator) divided by the generator, over GF(2).
function bchRemainder(value, generator) {
  const degree = Math.floor(Math.log2(generator));
  let rest = value << degree;
  for (let bit = Math.floor(Math.log2(rest || 1)); bit >= degree; bit--) {
    if (rest & (1 << bit)) rest ^= generator << (bit - degree);
  }
  return rest;
}

// 15 bits: level M (00), the mask number, the BCH code, masked so that the field is never all light.
export function formatBits(mask) {
  const data = (0b00 << 3) | mask;
  return ((data << 10) | bchRemainder(data, 1335)) ^ 21522;
}

// 18 bits: the version number and its BCH code.
export function versionBits(version) {
  return (version << 12) | bchRemainder(version, 7973);
}

function emptyGrid(size) {
  return Array.from({ length: size }, () => new Array(size).fill(false));
}

// The modules every symbol of this version shares, and which modules they take (data goes elsewhere).
function functionPatterns(version) {
  const size = symbolSize(version);
  const modules = emptyGrid(size);
  const reserved = emptyGrid(size);
  const set = (row, col, dark) => {
    modules[row][col] = dark;
    reserved[row][col] = true;
  };
  // Finder patterns with their light separators: rings at Chebyshev distance 2 and 4 from the centre are light.
  for (const [top, left] of [[0, 0], [0, size - 7], [size - 7, 0]]) {
    for (let dr = -1; dr <= 7; dr++) {
      for (let dc = -1; dc <= 7; dc++) {
        const row = top + dr;
        const col = left + dc;
        if (row < 0 || row >= size || col < 0 || col >= size) continue;
        const distance = Math.max(Math.abs(dr - 3), Math.abs(dc - 3));
        set(row, col, distance !== 2 && distance !== 4);
      }
    }
  }
  for (let i = 8; i < size - 8; i++) {
    set(6, i, i % 2 === 0);
    set(i, 6, i % 2 === 0);
  }
  const centres = ALIGNMENT_CENTRES[version];
  const last = centres.length - 1;
  centres.forEach((row, ri) => {
    centres.forEach((col, ci) => {
      // The three positions that fall on finder patterns carry none.
      if ((ri === 0 && ci === 0) || (ri === 0 && ci === last) || (ri === last && ci === 0)) return;
      for (let dr = -2; dr <= 2; dr++) {
        for (let dc = -2; dc <= 2; dc++) set(row + dr, col + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
      }
    });
  });
  // Format areas are written per mask; the reservation and the fixed dark module come now.
  for (let i = 0; i <= 8; i++) {
    if (!reserved[8][i]) set(8, i, false);
    if (!reserved[i][8]) set(i, 8, false);
  }
  for (let i = 0; i < 8; i++) {
    set(8, size - 1 - i, false);
    set(size - 1 - i, 8, false);
  }
  set(size - 8, 8, true);
  if (version >= 7) {
    const bits = versionBits(version);
    for (let i = 0; i < 18; i++) {
      const dark = ((bits >>> i) & 1) === 1;
      set(Math.floor(i / 3), size - 11 + (i % 3), dark);
      set(size - 11 + (i % 3), Math.floor(i / 3), dark);
    }
  }
  return { modules, reserved };
}

function writeFormatBits(modules, mask) {
  const size = modules.length;
  const bits = formatBits(mask);
  const bit = (i) => ((bits >>> i) & 1) === 1;
  // First copy around the top-left finder.
  for (let i = 0; i <= 5; i++) modules[i][8] = bit(i);
  modules[7][8] = bit(6);
  modules[8][8] = bit(7);
  modules[8][7] = bit(8);
  for (let i = 9; i < 15; i++) modules[8][14 - i] = bit(i);
  // Second copy split between the top-right and bottom-left finders.
  for (let i = 0; i < 8; i++) modules[8][size - 1 - i] = bit(i);
  for (let i = 8; i < 15; i++) modules[size - 15 + i][8] = bit(i);
}

// Two-column zigzag from the bottom-right corner, upward then downward, skipping the vertical timing column.
function placeData(modules, reserved, codewords) {
  const size = modules.length;
  const totalBits = codewords.length * 8;
  let i = 0;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    const upward = ((right + 1) & 2) === 0;
    for (let step = 0; step < size; step++) {
      const row = upward ? size - 1 - step : step;
      for (let j = 0; j < 2; j++) {
        const col = right - j;
        if (reserved[row][col] || i >= totalBits) continue;
        modules[row][col] = ((codewords[i >>> 3] >>> (7 - (i & 7))) & 1) === 1;
        i++;
      }
    }
  }
}

const MASKS = [
  (r, c) => (r + c) % 2 === 0,
  (r) => r % 2 === 0,
  (r, c) => c % 3 === 0,
  (r, c) => (r + c) % 3 === 0,
  (r, c) => (Math.floor(r / 2) + Math.floor(c / 3)) % 2 === 0,
  (r, c) => ((r * c) % 2) + ((r * c) % 3) === 0,
  (r, c) => (((r * c) % 2) + ((r * c) % 3)) % 2 === 0,
  (r, c) => (((r + c) % 2) + ((r * c) % 3)) % 2 === 0,
];

function masked(modules, reserved, mask) {
  const flip = MASKS[mask];
  return modules.map((line, r) => line.map((dark, c) => (reserved[r][c] ? dark : dark !== flip(r, c))));
}

const FINDER_LIKE = [true, false, true, true, true, false, true];

function linePenalty(line) {
  let score = 0;
  let run = 1;
  for (let i = 1; i <= line.length; i++) {
    if (i < line.length && line[i] === line[i - 1]) {
      run++;
    } else {
      if (run >= 5) score += 3 + (run - 5);
      run = 1;
    }
  }
  // Modules outside the symbol are the light quiet zone.
  const lightAt = (i) => i < 0 || i >= line.length || !line[i];
  const lightSpan = (from) => lightAt(from) && lightAt(from + 1) && lightAt(from + 2) && lightAt(from + 3);
  for (let p = 0; p + 7 <= line.length; p++) {
    if (FINDER_LIKE.every((dark, k) => line[p + k] === dark) && (lightSpan(p - 4) || lightSpan(p + 7))) score += 40;
  }
  return score;
}

// The four penalty rules; the mask that scores lowest is the easiest to read.
export function penaltyScore(modules) {
  const size = modules.length;
  let score = 0;
  let dark = 0;
  for (let r = 0; r < size; r++) {
    score += linePenalty(modules[r]);
    score += linePenalty(modules.map((line) => line[r]));
    for (let c = 0; c < size; c++) {
      if (modules[r][c]) dark++;
      if (r + 1 < size && c + 1 < size) {
        const v = modules[r][c];
        if (modules[r][c + 1] === v && modules[r + 1][c] === v && modules[r + 1][c + 1] === v) score += 3;
      }
    }
  }
  const total = size * size;
  // Whole 5 % steps away from half dark: |dark / total - 1/2| / (1/20), in integers.
  score += Math.floor(Math.abs(20 * dark - 10 * total) / total) * 10;
  return score;
}

// The whole symbol; options.mask forces a mask (for tests), otherwise the lowest penalty wins, lower number on ties.
export function qrSymbol(text, options = {}) {
  const bytes = utf8.encode(String(text));
  const version = chooseVersion(bytes.length);
  const codewords = finalCodewords(dataCodewords(bytes, version), version);
  const { modules, reserved } = functionPatterns(version);
  placeData(modules, reserved, codewords);
  const candidates = options.mask === undefined ? [0, 1, 2, 3, 4, 5, 6, 7] : [options.mask];
  let best = null;
  for (const mask of candidates) {
    const result = masked(modules, reserved, mask);
    writeFormatBits(result, mask);
    const penalty = penaltyScore(result);
    if (!best || penalty < best.penalty) best = { version, mask, penalty, modules: result };
  }
  return best;
}

export function qrMatrix(text) {
  return qrSymbol(text).modules;
}
