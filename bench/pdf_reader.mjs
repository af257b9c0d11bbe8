// The cold start to the login screen with the PDF reader of the timetable import carried in the
// page, against the same page built without it: both served the same way (the host's own
// heartbeat included), runs alternated, medians compared. The reader is only text until an import
// begins, so the two should stay within 10 %.
// Alone: `node bench/pdf_reader.mjs` (after `make build`); `make bench` calls pdfReaderColdStart.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BASE, startHost, launchBrowser, makeUser, seedDocument } from '../tests/browser/harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const RUNS = 7;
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

async function openOnce(browser, body) {
  const tiny = { v: 1, users: [makeUser({ login: 'admin', nom: 'Administrateur' })], school: { nom: 'École', annee: '2026 - 2027' } };
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  await seedDocument(page, tiny);
  await context.route(BASE, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body }));
  const start = performance.now();
  await page.goto(BASE);
  await page.waitForSelector('#qv-login');
  const ms = performance.now() - start;
  await context.close();
  return ms;
}

// Prints one line and answers { withReader, without, ratio }.
export async function pdfReaderColdStart(browser) {
  const served = await (await fetch(BASE)).text();
  const carried = loaderOf({});
  const bare = loaderOf({ QV_PAGE_NO_PDF: '1' });
  // The host's heartbeat script, as it injects it before the loader's </body>.
  const at = carried.lastIndexOf('</body>');
  const beat = served.slice(at, at + served.length - carried.length);
  const inject = (loader) => loader.slice(0, loader.lastIndexOf('</body>')) + beat + loader.slice(loader.lastIndexOf('</body>'));
  const times = { withReader: [], without: [] };
  await openOnce(browser, inject(carried));
  for (let k = 0; k < RUNS; k++) {
    times.withReader.push(await openOnce(browser, inject(carried)));
    times.without.push(await openOnce(browser, inject(bare)));
  }
  const withReader = median(times.withReader);
  const without = median(times.without);
  const ratio = withReader / without;
  console.log(`Cold start to the login screen with the PDF reader carried: ${withReader.toFixed(0)} ms, without it ${without.toFixed(0)} ms ` +
    `(${((ratio - 1) * 100).toFixed(1)} %, goal within 10 %; loader ${(carried.length / 1e6).toFixed(2)} MB against ${(bare.length / 1e6).toFixed(2)} MB)`);
  return { withReader, without, ratio };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const host = await startHost({ QV_TIMEOUT: '3600' });
  const browser = await launchBrowser();
  try {
    await pdfReaderColdStart(browser);
  } finally {
    await browser.close();
    await host.stop();
  }
}
