import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto, randomBytes, randomInt } from 'node:crypto';
import {
  sha256, hmacSha256, pbkdf2Sha256, toHex, utf8, sha256Digest, sha256HexOf, pbkdf2Derive,
} from './sha256.js';

const hex = (text) => Uint8Array.from(text.match(/../g).map((h) => parseInt(h, 16)));

test('SHA-256 gives the published digests', () => {
  const cases = [
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1'],
    ['a'.repeat(1000000), 'cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0'],
  ];
  for (const [message, digest] of cases) assert.equal(toHex(sha256(utf8(message))), digest, message.slice(0, 20));
});

test('HMAC-SHA-256 gives the RFC 4231 values, including a key longer than a block', () => {
  const cases = [
    [new Uint8Array(20).fill(0x0b), utf8('Hi There'), 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    [utf8('Jefe'), utf8('what do ya want for nothing?'), '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'],
    [new Uint8Array(131).fill(0xaa), utf8('Test Using Larger Than Block-Size Key - Hash Key First'),
      '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54'],
  ];
  for (const [key, data, mac] of cases) assert.equal(toHex(hmacSha256(key, data)), mac);
});

test('PBKDF2-HMAC-SHA-256 gives the RFC 7914 values for 1 and 80000 iterations', () => {
  const cases = [
    ['passwd', 'salt', 1, '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc' +
      '49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783'],
    ['Password', 'NaCl', 80000, '4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56' +
      'a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d'],
  ];
  for (const [password, salt, iterations, key] of cases) {
    assert.deepEqual(pbkdf2Sha256(utf8(password), utf8(salt), iterations, 64), hex(key), `${iterations}`);
  }
});

test('our digests equal Web Crypto\'s on random inputs, across block boundaries', async () => {
  for (const length of [0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, randomInt(2000, 9000)]) {
    const data = randomBytes(length);
    const theirs = new Uint8Array(await webcrypto.subtle.digest('SHA-256', data));
    assert.deepEqual(sha256(data), theirs, `length ${length}`);
  }
});

test('our PBKDF2 equals Web Crypto\'s for random passwords, salts and counts', async () => {
  const cases = [[0, 16, 1], [1, 16, 2], [64, 16, 3], [65, 16, 50], [200, 0, 7], [12, 16, 210000]];
  for (const [passwordLength, saltLength, iterations] of cases) {
    const password = randomBytes(passwordLength);
    const salt = randomBytes(saltLength);
    const key = await webcrypto.subtle.importKey('raw', password, 'PBKDF2', false, ['deriveBits']);
    const theirs = new Uint8Array(await webcrypto.subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, 256));
    assert.deepEqual(pbkdf2Sha256(password, salt, iterations), theirs, `${passwordLength}/${saltLength}/${iterations}`);
  }
});

test('the async helpers give the same bytes with and without Web Crypto', async () => {
  const text = 'Élève « Koné » | 2026';
  assert.equal(await sha256HexOf(text, webcrypto.subtle), await sha256HexOf(text, null));
  assert.deepEqual(await sha256Digest(utf8(text), null), sha256(utf8(text)));
  const salt = randomBytes(16);
  assert.deepEqual(await pbkdf2Derive(utf8('abcdefg1'), salt, 1000, null),
    await pbkdf2Derive(utf8('abcdefg1'), salt, 1000, webcrypto.subtle));
});

test('a count that is not a positive integer is refused', () => {
  for (const count of [0, -1, 1.5, NaN]) assert.throws(() => pbkdf2Sha256(utf8('a'), utf8('b'), count), RangeError);
});
