// Test tools only: opens written files with other programs (python's zipfile, unzip,
// LibreOffice when installed) and makes small pictures. Node only; the page never imports it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateRawSync } from 'node:zlib';
import { rgbPng } from '../../../page/manifest.mjs';

export const zlibInflate = (bytes) => new Uint8Array(inflateRawSync(bytes));

const has = (command) => spawnSync('sh', ['-c', 'command -v ' + command], { encoding: 'utf8' }).status === 0;
export const HAS_PYTHON = has('python3');
export const HAS_UNZIP = has('unzip');
export const HAS_SOFFICE = has('soffice');

function withTempFile(name, bytes, fn) {
  const dir = mkdtempSync(join(tmpdir(), 'qv-formats-'));
  try {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    return fn(path, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const ZIP_REPORT = `
import json, sys, zipfile
import xml.etree.ElementTree as ET
out = {"bad": None, "entries": [], "xmlErrors": []}
with zipfile.ZipFile(sys.argv[1]) as z:
    out["bad"] = z.testzip()
    for info in z.infolist():
        out["entries"].append({"name": info.filename, "date": list(info.date_time),
            "method": info.compress_type, "size": info.file_size, "flag": info.flag_bits})
        if info.filename.endswith((".xml", ".rels")):
            try:
                ET.fromstring(z.read(info))
            except ET.ParseError as e:
                out["xmlErrors"].append(info.filename + ": " + str(e))
print(json.dumps(out))
`;

// What python's zipfile sees: every entry checked, every XML part parsed.
export function pythonZipReport(bytes) {
  return withTempFile('file.zip', bytes, (path) => {
    const run = spawnSync('python3', ['-c', ZIP_REPORT, path], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error('python3 zipfile: ' + run.stderr);
    return JSON.parse(run.stdout);
  });
}

export function unzipTest(bytes) {
  return withTempFile('file.zip', bytes, (path) => spawnSync('unzip', ['-t', path], { encoding: 'utf8' }));
}

// An archive written by python with deflated entries: {name: text}.
export function pythonDeflatedZip(parts) {
  const script = `
import json, sys, zipfile
parts = json.load(sys.stdin)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
`;
  return withTempFile('file.zip', new Uint8Array(0), (path) => {
    const run = spawnSync('python3', ['-c', script, path], { input: JSON.stringify(parts), encoding: 'utf8' });
    if (run.status !== 0) throw new Error('python3 zipfile: ' + run.stderr);
    return new Uint8Array(readFileSync(path));
  });
}

// LibreOffice converts the file; the result's bytes. target e.g. "pdf", "xlsx", or a csv filter.
// infilter: how to read the input, e.g. a CSV's separator and encoding.
export function sofficeConvert(bytes, inputName, target, infilter) {
  return withTempFile(inputName, bytes, (path, dir) => {
    const run = spawnSync('soffice', [
      '-env:UserInstallation=file://' + join(dir, 'profile'), '--headless', ...(infilter ? ['--infilter=' + infilter] : []),
      '--convert-to', target, '--outdir', join(dir, 'out'), path,
    ], { encoding: 'utf8', timeout: 120000 });
    const produced = run.status === 0 ? readdirSync(join(dir, 'out'), { withFileTypes: true }).filter((f) => f.isFile()) : [];
    if (!produced.length) throw new Error('soffice: ' + run.stdout + run.stderr);
    return new Uint8Array(readFileSync(join(dir, 'out', produced[0].name)));
  });
}

// Pages of a PDF written by LibreOffice.
export function pdfPageCount(bytes) {
  return (Buffer.from(bytes).toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
}

// A plain red PNG of the given size.
export const tinyPng = (width, height) => new Uint8Array(rgbPng(width, height, () => [255, 0, 0]));

export const pngDataUrl = (width, height) => 'data:image/png;base64,' + Buffer.from(tinyPng(width, height)).toString('base64');
