// Reed-Solomon over GF(256) reduced by x^8 + x^4 + x^3 + x^2 + 1 (285), as QR codes use it.

const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 285;
  }
  // A doubled table spares a modulo in every product.
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
}

export function gfMultiply(a, b) {
  if (a === 0 || b === 0) return 0;
  return EXP[LOG[a] + LOG[b]];
}

export function gfExp(i) {
  return EXP[i % 255];
}

export function gfLog(a) {
  if (a === 0) throw new RangeError('log(0)');
  return LOG[a];
}

// Coefficients of (x - α^0)(x - α^1)…(x - α^(n-1)), highest degree first, leading 1 included.
export function generatorPolynomial(n) {
  let poly = [1];
  for (let i = 0; i < n; i++) {
    const next = new Array(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j++) {
      next[j] ^= poly[j];
      next[j + 1] ^= gfMultiply(poly[j], EXP[i]);
    }
    poly = next;
  }
  return poly;
}

const generators = new Map();

// The n error-correction codewords of one block: the remainder of data · x^n divided by the generator.
export function rsRemainder(data, n) {
  if (!generators.has(n)) generators.set(n, generatorPolynomial(n));
  const generator = generators.get(n);
  const rest = new Array(n).fill(0);
  for (const byte of data) {
    const factor = byte ^ rest[0];
    rest.shift();
    rest.push(0);
    for (let j = 0; j < n; j++) rest[j] ^= gfMultiply(generator[j + 1], factor);
  }
  return rest;
}
