// The cold start to the first screen with the PDF reader of the timetable import carried by the
// page's loader, against the same page built without it: both served from memory by a small
// server on the loopback, as the host serves its page, runs alternated, medians compared. The
// reader is only text until an import begins, so the two should stay within 10 %.
// Alone: `node bench/pdf_reader.mjs`; `make bench` calls pdfReaderColdStart.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/browser/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const RUNS = 9;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function loaderOf(env) {
  const dir = mkdtempSync(join(tmpdir(), 'qv-bench-page-'));
  try {
    execFileSync(process.execPath, [join(root, 'page', 'build.mjs'), dir], { env: { ...process.env, ...env }, stdio: 'ignore' });
    return readFileSync(join(dir, 'loader.html'), 'utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A fresh profile opens the page: its empty store shows the first-start card.
async function openOnce(browser, address) {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  const start = performance.now();
  await page.goto(address);
  await page.waitForSelector('#qv-first, #qv-login');
  const ms = performance.now() - start;
  await context.close();
  return ms;
}

// Prints one line and answers { withReader, without, ratio }.
export async function pdfReaderColdStart(browser) {
  const pages = { carried: Buffer.from(loaderOf({})), bare: Buffer.from(loaderOf({ QV_PAGE_NO_PDF: '1' })) };
  let served = pages.carried;
  const server = createServer((req, res) => {
    if (req.url !== '/') { res.writeHead(404).end(); return; }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': served.length, 'Cache-Control': 'no-store' }).end(served);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `http://127.0.0.1:${server.address().port}/`;
  const times = { withReader: [], without: [] };
  try {
    await openOnce(browser, address);
    for (let k = 0; k < RUNS; k++) {
      served = pages.carried;
      times.withReader.push(await openOnce(browser, address));
      served = pages.bare;
      times.without.push(await openOnce(browser, address));
    }
  } finally {
    await new Promise((resolve) => server.close(resolve));
  }
  const withReader = median(times.withReader);
  const without = median(times.without);
  const ratio = withReader / without;
  console.log(`Cold start to the first screen with the PDF reader carried: ${withReader.toFixed(0)} ms, without it ${without.toFixed(0)} ms ` +
    `(${((ratio - 1) * 100).toFixed(1)} %, goal within 10 %; loader ${(pages.carried.length / 1e6).toFixed(2)} MB against ${(pages.bare.length / 1e6).toFixed(2)} MB)`);
  return { withReader, without, ratio };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const browser = await launchBrowser();
  try {
    await pdfReaderColdStart(browser);
  } finally {
    await browser.close();
  }
}
