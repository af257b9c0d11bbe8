import { test } from 'node:test';
import assert from 'node:assert/strict';
import { crc32 } from './crc32.js';

test('crc32 gives the standard ZIP checksums', () => {
  const bytes = (text) => new TextEncoder().encode(text);
  for (const [input, expected] of [
    [bytes('123456789'), 0xCBF43926], [bytes(''), 0], [bytes('a'), 0xE8B7BE43],
    [new Uint8Array([0xFF, 0xFF, 0xFF, 0xFF]), 0xFFFFFFFF], [bytes('The quick brown fox jumps over the lazy dog'), 0x414FA339],
  ]) assert.equal(crc32(input).toString(16), expected.toString(16));
});
