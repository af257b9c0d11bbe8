// Builds the application document, the loader that carries it compressed, and the manifest.
// Usage: node page/build.mjs OUTDIR
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { appDocument, loaderDocument } from './documents.mjs';
import { manifestText } from './manifest.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = process.argv[2] || join(root, 'build', 'page');

const bundled = await build({
  entryPoints: [join(root, 'app', 'main.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  charset: 'utf8',
  write: false,
});
const script = bundled.outputFiles[0].text;
const style = readFileSync(join(root, 'page', 'style.css'), 'utf8');
const sha256b64 = (text) => createHash('sha256').update(text, 'utf8').digest('base64');

const app = appDocument({ script, style, scriptHash: sha256b64(script) });
// Level 9 keeps the embedded page small; the output is deterministic for one input.
const packed = deflateRawSync(Buffer.from(app, 'utf8'), { level: 9 }).toString('base64');
const loader = loaderDocument(packed);

// Unchanged outputs keep their date, so the host is not linked again for nothing.
function writeIfChanged(name, text) {
  const path = join(outDir, name);
  if (existsSync(path) && readFileSync(path, 'utf8') === text) return;
  writeFileSync(path, text);
}

mkdirSync(outDir, { recursive: true });
writeIfChanged('app.html', app);
writeIfChanged('loader.html', loader);
writeIfChanged('manifest.json', manifestText());
console.log(`page: application ${app.length} octets, chargeur ${loader.length} octets`);
