// Builds the application document, the loader that carries it compressed, and the manifest.
// Usage: node page/build.mjs OUTDIR
import { build } from 'esbuild';
import { createHash, createPublicKey } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { appDocument, loaderDocument } from './documents.mjs';
import { faviconIco, manifestText } from './manifest.mjs';
import { DEFAULT_RESET_PUBLIC_KEY } from '../app/core/accounts/accounts_logic.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = process.argv[2] || join(root, 'build', 'page');

// The maker's public key for password reset files: QV_RESET_PUBLIC_KEY holds it as a JWK (JSON
// text) or as a PEM public key; without it the build keeps the key written in the application.
function resetPublicKey(text) {
  if (!text || !text.trim()) return { ...DEFAULT_RESET_PUBLIC_KEY };
  const source = text.trim();
  let jwk;
  try {
    const key = source.startsWith('{') ? createPublicKey({ key: JSON.parse(source), format: 'jwk' }) : createPublicKey(source);
    jwk = key.export({ format: 'jwk' });
  } catch (error) {
    throw new Error(`QV_RESET_PUBLIC_KEY illisible : ${error.message}`);
  }
  if (jwk.kty !== 'EC' || jwk.crv !== 'P-256') throw new Error('QV_RESET_PUBLIC_KEY : une clé publique ECDSA P-256 est attendue');
  return { kty: jwk.kty, crv: jwk.crv, x: jwk.x, y: jwk.y };
}

// One script, minified, as the text the documents carry. QV_PAGE_NAMES=1 keeps the names, for
// CPU profiles that can be read.
const KEEP_NAMES = process.env.QV_PAGE_NAMES === '1';
async function bundleText(entry, define = {}) {
  const out = await build({
    entryPoints: [join(root, ...entry)],
    bundle: true,
    format: 'iife',
    target: 'es2022',
    minifyWhitespace: true,
    minifySyntax: true,
    minifyIdentifiers: !KEEP_NAMES,
    legalComments: 'none',
    charset: 'utf8',
    define,
    write: false,
  });
  return out.outputFiles[0].text;
}

// The document writer runs in a worker made from this text, so the page stays one file.
const saveWorker = await bundleText(['app', 'save_worker_main.js']);
// The PDF reader of the timetable import (PDF.js) runs in a worker of its own too. It is large and
// only an import needs it, so it stays out of the application's script: the loader leaves it
// raw-deflated on the window, inflated when a PDF is read. QV_PAGE_NO_PDF=1 leaves it out, for
// the cold-start figure of `make bench` only.
const pdfWorker = process.env.QV_PAGE_NO_PDF === '1' ? '' : await bundleText(['app', 'attendance', 'timetable_import_pdf_worker.js']);
const pdfReader = pdfWorker ? { QV_PDF_READER: deflateRawSync(Buffer.from(pdfWorker, 'utf8'), { level: 9 }).toString('base64') } : {};
const script = await bundleText(['app', 'main.js'], {
  QV_RESET_PUBLIC_KEY: JSON.stringify(resetPublicKey(process.env.QV_RESET_PUBLIC_KEY)),
  QV_SAVE_WORKER: JSON.stringify(saveWorker),
});
// The common sheet first, then each feature's own sheet in path order, so the result is stable.
function featureSheets(dir) {
  return readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1)).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return featureSheets(path);
    return entry.name.endsWith('.css') ? [path] : [];
  });
}
const style = [join(root, 'page', 'style.css'), ...featureSheets(join(root, 'app'))]
  .map((path) => readFileSync(path, 'utf8')).join('\n');
const sha256b64 = (text) => createHash('sha256').update(text, 'utf8').digest('base64');

const app = appDocument({ script, style, scriptHash: sha256b64(script) });
// Level 9 keeps the embedded page small; the output is deterministic for one input.
const packed = deflateRawSync(Buffer.from(app, 'utf8'), { level: 9 }).toString('base64');
const loader = loaderDocument(packed, pdfReader);

// Unchanged outputs keep their date, so the host is not linked again for nothing.
function writeIfChanged(name, content) {
  const path = join(outDir, name);
  if (existsSync(path) && readFileSync(path).equals(Buffer.from(content))) return;
  writeFileSync(path, content);
}

mkdirSync(outDir, { recursive: true });
writeIfChanged('app.html', app);
writeIfChanged('loader.html', loader);
writeIfChanged('manifest.json', manifestText());
writeIfChanged('favicon.ico', faviconIco());
console.log(`page: application ${app.length} octets, chargeur ${loader.length} octets`);
