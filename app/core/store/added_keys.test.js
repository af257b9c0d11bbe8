import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const APP = fileURLToPath(new URL('../..', import.meta.url));
// Where a key of these large objects may be written without its announcement: a document being
// built before the page holds it, and a new grades object that replaces the old one whole.
const ALLOWED = new Set(['demo/demo_school.js', 'core/journal/integrity_checks.js']);

function sources(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return e.name.endsWith('.js') && !e.name.endsWith('.test.js') ? [path] : [];
  });
}

test('keys of the large objects are added only with putKey, which tells the save of them', () => {
  // The marks, and the attendance marks by day, grow past a hundred thousand keys in a large school.
  const write = /\b(grades|g1c|evalNotes|attS|attT|attHx)(\?\.)?\[[^\]]+\]\s*(\?\?|\|\||&&)?=(?!=)|Object\.assign\(\s*[\w.?]*\b(grades|g1c|evalNotes|attS|attT|attHx)\b/;
  const offenders = [];
  for (const file of sources(APP)) {
    const name = relative(APP, file).split('\\').join('/');
    if (ALLOWED.has(name)) continue;
    readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
      if (write.test(line)) offenders.push(`${name}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(offenders, [], 'write these keys with putKey (added_keys.js)');
});
