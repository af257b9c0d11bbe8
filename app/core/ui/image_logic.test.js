import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scaledSize, outputType } from './image_logic.js';

test('the longer side comes down to the limit and small pictures keep their size', () => {
  for (const [w, h, max, size] of [
    [1200, 800, 600, [600, 400]], [800, 1200, 600, [400, 600]], [300, 200, 600, [300, 200]],
    [600, 600, 600, [600, 600]], [4000, 3, 600, [600, 1]], [1000, 333, 100, [100, 33]],
  ]) assert.deepEqual(Object.values(scaledSize(w, h, max)), size, `${w}x${h}`);
  assert.deepEqual(scaledSize(1200, 800), { width: 600, height: 400 }, 'the default limit is 600');
});

test('JPEG stays JPEG, everything else becomes PNG', () => {
  for (const [type, name, out] of [['image/jpeg', 'a.jpg', 'image/jpeg'], ['image/png', 'a.png', 'image/png'],
    ['image/webp', 'a.webp', 'image/png'], ['', 'photo.JPG', 'image/jpeg'], ['', 'x', 'image/png']]) {
    assert.equal(outputType(type, name), out, `${type} ${name}`);
  }
});
