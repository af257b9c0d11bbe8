// Layers point one way: the store and the journal reach nothing of the screen, the foundation no
// feature, and academics not finance (finance adds to academics' pages through hooks).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, dirname, posix } from 'node:path';
import { fileURLToPath } from 'node:url';

const APP = dirname(fileURLToPath(import.meta.url));
const IMPORT = /(?:from|import)\s*\(?\s*'(\.{1,2}\/[^']+)'/g;

function sources(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return e.name.endsWith('.js') && !e.name.endsWith('.test.js') ? [path] : [];
  });
}

// Every module, by its path from app/, with the modules it imports.
const graph = new Map(sources(APP).map((file) => {
  const name = relative(APP, file).split('\\').join('/');
  const text = readFileSync(file, 'utf8');
  const targets = [...text.matchAll(IMPORT)].map((m) => posix.normalize(posix.join(posix.dirname(name), m[1])));
  return [name, targets];
}));

function reachable(start) {
  const seen = new Set();
  const walk = (name) => {
    for (const next of graph.get(name) || []) {
      if (seen.has(next)) continue;
      seen.add(next);
      walk(next);
    }
  };
  walk(start);
  return [...seen];
}

const FEATURES = ['academics/', 'finance/', 'attendance/', 'backup/', 'demo/', 'i18n/'];

test('the store and the journal reach neither the shell, the kit nor the backups, even through others', () => {
  const screen = /^(core\/shell|core\/ui|backup)\/|unlock_screen|notices|restore_points/;
  for (const start of ['core/store/store.js', 'core/journal/journal.js']) {
    assert.ok(graph.has(start), start);
    assert.deepEqual(reachable(start).filter((n) => screen.test(n) || FEATURES.some((f) => n.startsWith(f))), [], start);
  }
});

test('the foundation imports no feature, and academics nothing of finance', () => {
  const offenders = [];
  for (const [name, targets] of graph) {
    for (const target of targets) {
      if (name.startsWith('core/') && FEATURES.some((f) => target.startsWith(f))) offenders.push(`${name} → ${target}`);
      if (name.startsWith('academics/') && target.startsWith('finance/')) offenders.push(`${name} → ${target}`);
    }
  }
  assert.deepEqual(offenders, []);
});
