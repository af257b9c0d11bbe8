// Printing in a real browser against the real host: the placement page's preview, a logo dragged
// with the real mouse and stored in `pos`, the PDF that chromium makes of the print (A4, the logo
// and stamp found at their millimetres in the rendered page), the ➖ limit, a school without a
// stamp, and the file title under a "Format d'impression" dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, openSession, newAppPage, loginAsAdmin, makeUser, waitForStored } from './harness.mjs';

const ADMIN = makeUser({ login: 'admin', nom: 'Administrateur' });
// Square images of one colour each, so that their boxes can be found in the rendered page.
const square = (color) => 'data:image/svg+xml;base64,' + Buffer.from(
  `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect width="100" height="100" fill="${color}"/></svg>`,
).toString('base64');
const RED = square('#ff0000');
const BLUE = square('#0000ff');
const DPI = 100;

let session;
let work;
before(async () => {
  session = await openSession();
  work = mkdtempSync(join(tmpdir(), 'orvane-print-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function seeded(school, pos = {}) {
  return {
    v: 1, dbv: 92,
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', ministere: "MINISTÈRE DE L'ÉDUCATION", ...school },
    users: [ADMIN], journal: [], perms: {}, classes: [], subjects: [], students: [], pos,
  };
}

async function openPreview(doc, kind) {
  const page = await newAppPage(session, { doc, viewport: { width: 1400, height: 1000 } });
  await page.goto(BASE + '#/placement');
  await loginAsAdmin(page);
  await page.selectOption('.qv-pl-kind', kind);
  await page.click('button:text-is("Aperçu et position")');
  await page.waitForSelector(`.qv-pv-docs [data-doc="${kind}"]`);
  // The print call itself is the browser's; the state it prints is what the test looks at.
  await page.evaluate(() => { window.print = () => { window.qvPrinted = (window.qvPrinted || 0) + 1; }; });
  return page;
}

async function printToPdf(page, name) {
  await page.click('button:text-is("🖨 Imprimer / PDF")');
  await page.waitForFunction(() => window.qvPrinted === 1);
  const title = await page.title();
  const pdf = join(work, `${name}.pdf`);
  writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-r', String(DPI), '-singlefile', pdf, join(work, name)]);
  return { title, info, image: readPpm(join(work, `${name}.ppm`)) };
}

function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'a binary PPM');
  return { width: Number(header[1]), height: Number(header[2]), pixels: bytes.subarray(header[0].length) };
}

// The box, in millimetres, of the pixels of one colour channel; null when there are none.
function colourBox({ width, height, pixels }, channel) {
  let box = null;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = (y * width + x) * 3;
      const rgb = [pixels[at], pixels[at + 1], pixels[at + 2]];
      if (!rgb.every((v, i) => (i === channel ? v > 200 : v < 60))) continue;
      box = box ? { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) }
        : { x0: x, y0: y, x1: x, y1: y };
    }
  }
  if (!box) return null;
  const toMm = (px) => (px * 25.4) / DPI;
  return { x: toMm(box.x0), y: toMm(box.y0), w: toMm(box.x1 + 1 - box.x0), h: toMm(box.y1 + 1 - box.y0) };
}

// Left, top and width of a box as its style gives them, in millimetres.
const boxMm = (locator) => locator.evaluate((n) => [n.style.left, n.style.top, n.style.width].map(parseFloat));

function assertNear(actual, expected, what, tolerance = 0.6) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} instead of ${expected}`);
}

// A4 is 595 × 842 points; chromium rounds the page to its own units.
function assertPageSize(info, width, height) {
  const size = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m);
  assert.ok(size, info);
  assertNear(Number(size[1]), width, 'page width (pt)', 1);
  assertNear(Number(size[2]), height, 'page height (pt)', 1);
}

test('a logo dragged with the mouse is stored in pos and printed on an A4 PDF where it was left', async () => {
  const page = await openPreview(seeded({ logo: RED, cachet: BLUE, cachetScale: 150 }), 'bulletin');
  const sheet = page.locator('.qv-pv-docs [data-doc="bulletin"]');
  const logo = sheet.locator('.logo');
  assert.deepEqual(await boxMm(logo), [64, 3, 18]);
  assert.deepEqual(await boxMm(sheet.locator('.cachet')), [96, 166, 39]);

  // Outside position mode the boxes do not move.
  const before = await logo.boundingBox();
  await page.mouse.move(before.x + 10, before.y + 10);
  await page.mouse.down();
  await page.mouse.move(before.x + 60, before.y + 60, { steps: 5 });
  await page.mouse.up();
  assert.deepEqual(await boxMm(logo), [64, 3, 18]);

  await page.click('button:text-is("↔ Position du logo / cachet")');
  await page.waitForSelector('button:text-is("✔ Terminer la position")');
  const scale = (await sheet.boundingBox()).width / 210;
  await page.mouse.move(before.x + 10, before.y + 10);
  await page.mouse.down();
  await page.mouse.move(before.x + 130, before.y + 90, { steps: 8 });
  await page.mouse.up();
  const stored = (await waitForStored(page, (d) => d.pos?.bulletin?.logo, 'the dragged logo')).pos.bulletin;
  assertNear(stored.logo.x, 64 + 120 / scale, 'stored x', 0.15);
  assertNear(stored.logo.y, 3 + 80 / scale, 'stored y', 0.15);
  assert.equal(stored.logo.w, 18);
  assert.equal(stored.cachet, undefined, 'the stamp was not touched');

  // The wheel widens the logo by a millimetre; Shift narrows the stamp, never below 8 mm on the page.
  const moved = await logo.boundingBox();
  await page.mouse.move(moved.x + 5, moved.y + 5);
  await page.mouse.wheel(0, -100);
  await waitForStored(page, (d) => d.pos?.bulletin?.logo?.w === 19, 'the logo one millimetre wider');
  const stamp = sheet.locator('.cachet');
  await stamp.scrollIntoViewIfNeeded();
  const stampBox = await stamp.boundingBox();
  await page.keyboard.down('Shift');
  await page.mouse.move(stampBox.x + 20, stampBox.y + 20);
  await page.mouse.down();
  await page.mouse.move(stampBox.x - 200, stampBox.y + 20, { steps: 6 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  const resized = (await waitForStored(page, (d) => d.pos?.bulletin?.cachet, 'the narrowed stamp')).pos.bulletin.cachet;
  assert.deepEqual(resized, { x: 96, y: 166, w: 5.3 }, 'stored before the 150 % factor');
  assert.deepEqual(await boxMm(stamp), [96, 166, 8]);

  // Printing leaves position mode off paper and makes an A4 page with both images in place.
  const printed = await printToPdf(page, 'bulletin');
  assert.equal(printed.title, 'Position du logo et du cachet - Bulletins');
  assert.match(printed.info, /^Pages:\s+1$/m);
  assertPageSize(printed.info, 595, 842);
  const red = colourBox(printed.image, 0);
  assertNear(red.x, stored.logo.x, 'printed logo left');
  assertNear(red.y, stored.logo.y, 'printed logo top');
  assertNear(red.w, 19, 'printed logo width');
  const blue = colourBox(printed.image, 2);
  assertNear(blue.x, 96, 'printed stamp left');
  assertNear(blue.y, 166, 'printed stamp top');
  assertNear(blue.w, 8, 'printed stamp width');
  assert.equal(await page.locator('#printroot .edit').count(), 0);

  // The end of printing gives the application back.
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.waitForFunction(() => !document.body.classList.contains('printing'));
  assert.equal(await page.locator('#printroot > *').count(), 0);
  assert.equal(await page.title(), 'Orvane');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('➖ stops at 4 mm; a school without a stamp prints none; a print-format dialog never names the file', async () => {
  const doc = seeded({ logo: RED, cachet: '' }, { edt: { cachet: { x: 20, y: 20, w: 40 } } });
  const page = await openPreview(doc, 'edt');
  const sheet = page.locator('.qv-pv-docs [data-doc="edt"]');
  assert.equal(await sheet.locator('.cachet').count(), 0);
  const minus = page.getByRole('button', { name: 'Réduire le logo' });
  for (let i = 0; i < 16; i += 1) await minus.click();
  await waitForStored(page, (d) => d.pos?.edt?.logo?.w === 4, 'the logo at 4 mm');
  await minus.click();
  assert.deepEqual(await boxMm(sheet.locator('.logo')), [8, 6, 4]);
  await page.getByRole('button', { name: 'Agrandir le logo' }).click();
  await waitForStored(page, (d) => d.pos?.edt?.logo?.w === 4.6, 'one step up from 4 mm');

  // A dialog about the print format stands over the preview, as the report cards' options do.
  await page.evaluate(() => {
    const back = document.createElement('div');
    back.className = 'qv-dlg-back';
    back.style.pointerEvents = 'none';
    const box = document.createElement('div');
    box.className = 'qv-dlg';
    const heading = document.createElement('h2');
    heading.className = 'qv-dlg-title';
    heading.textContent = "Format d'impression des bulletins";
    box.append(heading);
    back.append(box);
    document.body.append(back);
  });
  const printed = await printToPdf(page, 'edt');
  assert.equal(printed.title, 'Position du logo et du cachet - Emploi du temps');
  assertPageSize(printed.info, 842, 595);
  assert.equal(await page.locator('#printroot .cachet').count(), 0);
  assert.equal(colourBox(printed.image, 2), null, 'no stamp on paper');
  const red = colourBox(printed.image, 0);
  assertNear(red.w, 4.6, 'printed logo width');
  assertNear(red.x, 8, 'printed logo left');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
