// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 of our own, over Uint8Array, for pages opened
// from an address where the browser withholds Web Crypto (plain http on a LAN address, file://).
// The *Digest and *Derive helpers prefer Web Crypto and fall back to these; both give the same bytes.

const K = new Int32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);
const H0 = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

const encoder = new TextEncoder();

export function utf8(text) {
  return encoder.encode(String(text));
}

export function toHex(bytes) {
  let out = '';
  for (const b of bytes) out += (b < 16 ? '0' : '') + b.toString(16);
  return out;
}

// One 64-byte block (as 16 big-endian words in w[0..15]) folded into the state h.
function compress(h, w) {
  for (let i = 16; i < 64; i++) {
    const x = w[i - 15];
    const y = w[i - 2];
    const s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
    const s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
    w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
  }
  let a = h[0]; let b = h[1]; let c = h[2]; let d = h[3];
  let e = h[4]; let f = h[5]; let g = h[6]; let k = h[7];
  for (let i = 0; i < 64; i++) {
    const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
    const t1 = (k + S1 + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
    const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
    const t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    k = g; g = f; f = e; e = (d + t1) | 0;
    d = c; c = b; b = a; a = (t1 + t2) | 0;
  }
  h[0] = (h[0] + a) | 0; h[1] = (h[1] + b) | 0; h[2] = (h[2] + c) | 0; h[3] = (h[3] + d) | 0;
  h[4] = (h[4] + e) | 0; h[5] = (h[5] + f) | 0; h[6] = (h[6] + g) | 0; h[7] = (h[7] + k) | 0;
}

function loadBlock(w, bytes, offset) {
  for (let i = 0; i < 16; i++) {
    const j = offset + i * 4;
    w[i] = (bytes[j] << 24) | (bytes[j + 1] << 16) | (bytes[j + 2] << 8) | bytes[j + 3];
  }
}

function stateBytes(h) {
  const out = new Uint8Array(32);
  for (let i = 0; i < 8; i++) {
    out[i * 4] = h[i] >>> 24; out[i * 4 + 1] = h[i] >>> 16; out[i * 4 + 2] = h[i] >>> 8; out[i * 4 + 3] = h[i];
  }
  return out;
}

// Continues from state h over data, `before` bytes having already been hashed into h.
function finish(h, data, before = 0) {
  const w = new Int32Array(64);
  const total = before + data.length;
  const padded = new Uint8Array((((data.length + 8) >> 6) + 1) << 6);
  padded.set(data);
  padded[data.length] = 0x80;
  const bits = total * 8;
  const end = padded.length;
  // Messages stay far below 2^53 bits; the high word comes from a division, not a shift.
  const high = Math.floor(bits / 0x100000000);
  padded[end - 8] = high >>> 24; padded[end - 7] = high >>> 16; padded[end - 6] = high >>> 8; padded[end - 5] = high;
  padded[end - 4] = bits >>> 24; padded[end - 3] = bits >>> 16; padded[end - 2] = bits >>> 8; padded[end - 1] = bits;
  for (let off = 0; off < end; off += 64) {
    loadBlock(w, padded, off);
    compress(h, w);
  }
  return h;
}

export function sha256(data) {
  return stateBytes(finish(Int32Array.from(H0), data));
}

function hmacKeyBlock(key) {
  const block = new Uint8Array(64);
  block.set(key.length > 64 ? sha256(key) : key);
  return block;
}

// The states after the inner and outer padded key blocks, reused for every message under that key.
function hmacStates(key) {
  const block = hmacKeyBlock(key);
  const w = new Int32Array(64);
  const inner = Int32Array.from(H0);
  const outer = Int32Array.from(H0);
  const pad = new Uint8Array(64);
  for (let i = 0; i < 64; i++) pad[i] = block[i] ^ 0x36;
  loadBlock(w, pad, 0);
  compress(inner, w);
  for (let i = 0; i < 64; i++) pad[i] = block[i] ^ 0x5c;
  loadBlock(w, pad, 0);
  compress(outer, w);
  return { inner, outer };
}

export function hmacSha256(key, data) {
  const { inner, outer } = hmacStates(key);
  const innerHash = stateBytes(finish(inner, data, 64));
  return stateBytes(finish(outer, innerHash, 64));
}

// words (32 bytes) ← hash, from a keyed state, of those 32 bytes as the rest of a 96-byte message.
function hashWords(h, w, base, words) {
  h.set(base);
  w.set(words);
  w[8] = 0x80000000; w[9] = 0; w[10] = 0; w[11] = 0; w[12] = 0; w[13] = 0; w[14] = 0; w[15] = (64 + 32) * 8;
  compress(h, w);
  words.set(h);
}

// With 210000 iterations the loop dominates: each round is two compressions of one prepared block
// (32 bytes of message, fixed padding for a 96-byte total), with no allocation.
function pbkdf2Block(states, salt, index, iterations) {
  const first = new Uint8Array(salt.length + 4);
  first.set(salt);
  first.set([index >>> 24, index >>> 16, index >>> 8, index], salt.length);
  const innerFirst = stateBytes(finish(Int32Array.from(states.inner), first, 64));
  const u = stateBytes(finish(Int32Array.from(states.outer), innerFirst, 64));
  const acc = new Int32Array(8);
  const w = new Int32Array(64);
  const h = new Int32Array(8);
  const words = new Int32Array(8);
  for (let i = 0; i < 8; i++) {
    words[i] = (u[i * 4] << 24) | (u[i * 4 + 1] << 16) | (u[i * 4 + 2] << 8) | u[i * 4 + 3];
    acc[i] = words[i];
  }
  for (let r = 1; r < iterations; r++) {
    hashWords(h, w, states.inner, words);
    hashWords(h, w, states.outer, words);
    for (let i = 0; i < 8; i++) acc[i] ^= words[i];
  }
  return stateBytes(acc);
}

export function pbkdf2Sha256(password, salt, iterations, length = 32) {
  if (!Number.isInteger(iterations) || iterations < 1) throw new RangeError('nombre d\'itérations invalide');
  const states = hmacStates(password);
  const out = new Uint8Array(length);
  for (let index = 1, at = 0; at < length; index++, at += 32) {
    const block = pbkdf2Block(states, salt, index, iterations);
    out.set(block.subarray(0, Math.min(32, length - at)), at);
  }
  return out;
}

export function subtleOf(c = globalThis.crypto) {
  return c && c.subtle && typeof c.subtle.digest === 'function' ? c.subtle : null;
}

// Lets the screen show its pending state before the long synchronous fallback starts.
const yieldOnce = () => new Promise((resolve) => setTimeout(resolve, 0));

export async function sha256Digest(data, subtle = subtleOf()) {
  if (subtle) return new Uint8Array(await subtle.digest('SHA-256', data));
  return sha256(data);
}

export async function sha256HexOf(text, subtle = subtleOf()) {
  return toHex(await sha256Digest(utf8(text), subtle));
}

export async function pbkdf2Derive(password, salt, iterations, subtle = subtleOf()) {
  if (subtle) {
    const key = await subtle.importKey('raw', password, 'PBKDF2', false, ['deriveBits']);
    return new Uint8Array(await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, 256));
  }
  await yieldOnce();
  return pbkdf2Sha256(password, salt, iterations, 32);
}
