import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { qrImage, matrixSvg } from './qr_svg.js';
import { qrMatrix, qrSymbol, TOO_LONG_MESSAGE } from './qr.js';

// Rebuilds the matrix from the path's squares, so the drawing is checked module by module.
function pathToMatrix(svg, size, quiet) {
  const m = Array.from({ length: size }, () => new Array(size).fill(false));
  const d = /<path d="([^"]*)"/.exec(svg)[1];
  for (const [, x, y] of d.matchAll(/M(\d+) (\d+)h1v1h-1z/g)) m[Number(y) - quiet][Number(x) - quiet] = true;
  assert.equal(d.replace(/M\d+ \d+h1v1h-1z/g, ''), '');
  return m;
}

test('the image: size, view box with its quiet zone, white square, one path of the dark modules', () => {
  const text = 'https://e.sn/x';
  const svg = qrImage(text);
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="120" height="120" viewBox="0 0 29 29"/);
  assert.match(svg, /shape-rendering="crispEdges" role="img" aria-label="Code QR"/);
  assert.match(svg, /<rect x="0" y="0" width="29" height="29" fill="#fff"\/>/);
  assert.equal(svg.match(/<path /g).length, 1);
  assert.deepEqual(pathToMatrix(svg, 21, 4), qrMatrix(text));

  const wide = qrImage('a'.repeat(200), 300, 2);
  assert.match(wide, /width="300" height="300" viewBox="0 0 61 61"/);
  assert.deepEqual(pathToMatrix(wide, 57, 2), qrMatrix('a'.repeat(200)));
  assert.match(qrImage(text, 90, 0), /width="90" height="90" viewBox="0 0 21 21"/);
});

test('the markup carries numbers only, whatever the text and the arguments', () => {
  const svg = qrImage('"><script>alert(1)</script>', '"><b>', '1;x');
  assert.doesNotMatch(svg, /script|<b>|alert/);
  assert.match(svg, /width="120" height="120" viewBox="0 0 37 37"/);
  assert.throws(() => qrImage('a'.repeat(214)), { message: TOO_LONG_MESSAGE });
});

const tools = ['rsvg-convert', 'zbarimg'].every((tool) => spawnSync(tool, ['--version']).status === 0);

test('a standard reader decodes every version and every mask', { skip: !tools && 'rsvg-convert or zbarimg missing' }, () => {
  const dir = mkdtempSync(join(tmpdir(), 'qr-'));
  try {
    const decode = (modules) => {
      const svg = join(dir, 'code.svg');
      const png = join(dir, 'code.png');
      writeFileSync(svg, matrixSvg(modules, modules.length * 8 + 64, 4));
      execFileSync('rsvg-convert', [svg, '-o', png]);
      return execFileSync('zbarimg', ['--quiet', '--nodbus', '-Sbinary', '--raw', png]).toString('utf8');
    };
    const capacities = [14, 26, 42, 62, 84, 106, 122, 152, 180, 213];
    const cases = [
      'https://portail.ecole.example/parents?to=notes',
      'ZAMBRELO-BADGE|MAT-2026-0042|2026 - 2027',
      'Élève : Adjoua Koné – 2e année, 25 000 FCFA',
      '',
      // A text at each version's capacity, cycling through printable characters so masks vary.
      ...capacities.map((n, i) => Array.from({ length: n }, (_, k) => String.fromCharCode(33 + ((k * (i + 7)) % 90))).join('')),
    ];
    for (const text of cases) {
      const symbol = qrSymbol(text);
      assert.equal(decode(symbol.modules), text, `version ${symbol.version}, mask ${symbol.mask}`);
    }
    for (const text of [cases[0], cases[4 + 6], cases[4 + 9]]) {
      for (let mask = 0; mask < 8; mask++) {
        const symbol = qrSymbol(text, { mask });
        assert.equal(decode(symbol.modules), text, `version ${symbol.version}, mask ${mask}`);
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
