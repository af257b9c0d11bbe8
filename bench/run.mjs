// `make bench`: the figures of the real page in headless chromium and of the real host binary,
// each against a floor measured in the same run, printed as one table.
// QV_HOST_BINARY picks the host (build/orvane otherwise); QV_BENCH_SIZES (e.g. "300,2000") and
// QV_BENCH_BACKUP_ONLY=1 (each school opened, then only "Sauvegarder maintenant"), QV_BENCH_GRID_ONLY=1 (each school opened, then only its grade grid, logged; profiled with QV_BENCH_PROFILE=1), QV_BENCH_SAVE_ONLY=1 (each school opened, then only the deferred saves; QV_BENCH_TRACE=1 adds a Chrome trace of them, with the collector's events, to build/bench/profiles), QV_BENCH_HOST_ONLY=1 (only the host's store against its floor), QV_BENCH_OPEN_ONLY=1 (each school opened and logged into, nothing more), QV_BENCH_PROFILE=1 (CPU profiles of the login to the home page, the save, the attendance grid's opening and the interactions into build/bench/profiles), QV_BENCH_TRACE=1 (Chrome traces of the profiled interactions, "Sauvegarder maintenant" among them, in place of the CPU profiles: layout, style and paint, which a CPU profile does not show) and QV_BENCH_NO_AUTO_POINT=1
// (see appPage) help while working on it.
import { createServer } from 'node:http';
import { availableParallelism, cpus, totalmem } from 'node:os';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import {
  BASE, HOST_BINARY, TEST_PASSWORD, startHost, launchBrowser, makeUser, seedDocument, hostPageKey,
} from '../tests/browser/harness.mjs';
import { demoDocument } from '../app/demo/demo_school.js';
import { addDirector, benchClass, gridOpenFigure, interactionFigures, interactionTable, interactionDetails, backupNowFigure, backupDetails, homeOpenFigure, homeTable } from './interactions.mjs';
import { pdfReaderColdStart } from './pdf_reader.mjs';
import { hostFigures, postBody } from './host_store.mjs';
import { markdownTable } from './table.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const SIZES = (process.env.QV_BENCH_SIZES || '300,2000,6000').split(',').map(Number).filter((n) => n > 0);
const PROFILE = process.env.QV_BENCH_PROFILE === '1';
const BACKUP_ONLY = process.env.QV_BENCH_BACKUP_ONLY === '1';
const GRID_ONLY = process.env.QV_BENCH_GRID_ONLY === '1';
const SAVE_ONLY = process.env.QV_BENCH_SAVE_ONLY === '1';
const HOST_ONLY = process.env.QV_BENCH_HOST_ONLY === '1';
const OPEN_ONLY = process.env.QV_BENCH_OPEN_ONLY === '1';
const TRACE = process.env.QV_BENCH_TRACE === '1';
const JOURNAL_SIZES = [5000, 20000, 50000];
const CARD_SIZES = [35, 70, 140];
const TODAY = '2027-02-15';
const BACKUP_PASSWORD = 'Sauvegarde2026';
const COLD_RUNS = 5;
const SAVE_DELAY_MS = 200;  // the store's SAVE_DELAY_MS
// Five: one collection of the page's heap during the worker's write can double a run's figure.
const SAVE_RUNS = 5;
// Saves whose walk lists every key of the large objects, as a save does a minute after the last
// such walk (the page's clock is moved past it before the mark: FULL_KEYS_MS of save_channel.js).
const FULL_WALK_RUNS = 3;
const FULL_KEYS_MS = 60000;
// The worst save, the full walks included, at the largest size.
const SAVE_BLOCK_GOAL_MS = 16;
// Generous: a slow opening is a figure to print, not a failure of the run.
const HOME_TIMEOUT_MS = 600000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const now = () => performance.now();
const log = (...a) => console.error('·', ...a);

// ------------------------------------------------------------------ the in-page script

async function pageScript() {
  const out = await build({
    entryPoints: [join(root, 'bench', 'page_bench.js')],
    bundle: true, format: 'iife', globalName: 'qvBench', target: 'es2022', charset: 'utf8', write: false,
    define: { QV_RESET_PUBLIC_KEY: 'null', QV_SAVE_WORKER: '""' },
  });
  return out.outputFiles[0].text;
}

/*
 * Set before the application starts: the writer worker is watched from outside (each "commit" it
 * is sent and the answer to it), and a tight MessageChannel ticker can be started, whose gaps are
 * the times the main thread was held.
 */
function instrument() {
  // The page's clock can be moved on (__qvAdvanceClock), so that what waits on it is due now. The
  // ticker's gaps are timed on the real clock (a move is no block), and placed on the page's.
  const clock = performance.now.bind(performance);
  let shift = 0;
  performance.now = () => clock() + shift;
  window.__qvAdvanceClock = (ms) => { shift += ms; };
  const saves = { posted: 0, done: 0, ops: 0, commitAt: 0, doneAt: 0, waiting: new Set() };
  window.__qvSaves = saves;
  const Native = window.Worker;
  window.Worker = function Worker(url, options) {
    const worker = new Native(url, options);
    const post = worker.postMessage.bind(worker);
    worker.postMessage = (message, transfer) => {
      if (message && message.type === 'ops') saves.ops += message.ops.length;
      if (message && message.type === 'backup') window.__qvBackupPosted = performance.now();
      if (message && message.type === 'commit') {
        saves.posted += 1;
        saves.commitAt = performance.now();
        saves.waiting.add(message.id);
      }
      return transfer ? post(message, transfer) : post(message);
    };
    worker.addEventListener('message', (event) => {
      // The steps of each copy to the host, as the worker timed them.
      if (event.data?.times) {
        const posted = window.__qvBackupPosted;
        (window.__qvBackupSteps ??= []).push({ click: posted - window.__itFrom, ...event.data.times, answered: performance.now() - posted });
      }
      if (event.data && saves.waiting.delete(event.data.id)) {
        saves.done += 1;
        saves.doneAt = performance.now();
      }
    });
    return worker;
  };
  window.Worker.prototype = Native.prototype;
  window.__qvTicker = () => {
    const t = { gaps: [], last: clock(), run: true };
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const at = clock();
      if (at - t.last > 1) t.gaps.push([t.last + shift, at - t.last]);
      t.last = at;
      if (t.run) channel.port2.postMessage(0);
      else channel.port1.close();
    };
    channel.port2.postMessage(0);
    // The longest gap that starts within [from, to].
    t.stop = (from = -Infinity, to = Infinity) => {
      t.run = false;
      let longest = 0;
      for (const [start, gap] of t.gaps) if (start >= from && start <= to && gap > longest) longest = gap;
      return longest;
    };
    return t;
  };
  // The change of a mark: when its handlers start (capture) and end (bubbling up to the window).
  // Set once the application runs: the loader's document.open() drops the window's listeners.
  window.__qvWatchChange = () => {
    if (window.__qvWatching) return;
    window.__qvWatching = true;
    window.addEventListener('change', () => { window.__qvChangeStart = performance.now(); }, true);
    window.addEventListener('change', () => { window.__qvChangeEnd = performance.now(); });
  };
}

// ------------------------------------------------------------------ documents

function adminPasswordFields() {
  const { alg, salt, it, hash } = makeUser({ login: 'admin' });
  return { alg, salt, it, hash };
}

// Serves the document text to the seeding page: large bodies do not go through the driver.
function documentServer() {
  let text = '';
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end(text);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/doc.json`,
    set: (t) => { text = t; },
    close: () => new Promise((r) => server.close(r)),
  })));
}

// From a response of the host itself (a page of the loopback address space, which chromium lets
// read another loopback address), the text is fetched and put under "db" as the seeding page does.
async function seedFromServer(page, url) {
  await page.goto(BASE + '__ver');
  await page.evaluate((from) => fetch(from).then((r) => r.json()).then((doc) => new Promise((resolve, reject) => {
    const r = indexedDB.open('orvane_nouveau', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('kv');
    r.onerror = () => reject(r.error);
    r.onsuccess = () => {
      const tx = r.result.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(doc, 'db');
      tx.oncomplete = () => { r.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  })), url);
}

async function appPage(browser) {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1400, height: 900 } });
  await context.addInitScript(() => sessionStorage.setItem('qv_bkask', '1'));
  await context.addInitScript(instrument);
  // QV_BENCH_NO_AUTO_POINT=1: the automatic restore point counts as just taken, to see the save
  // without it (a school over 40 MB of text retries it, and its JSON.stringify, at every watch).
  if (process.env.QV_BENCH_NO_AUTO_POINT === '1') await context.addInitScript(() => localStorage.setItem('qv_lastsnap', new Date().toISOString()));
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  return page;
}

// Until no save has been committed for QUIET ms (login, journal chaining and grade upgrades save).
async function settle(page, quiet = 1500) {
  const deadline = now() + 120000;
  for (;;) {
    const state = await page.evaluate(() => ({ pending: window.__qvSaves.waiting.size, at: performance.now(), doneAt: window.__qvSaves.doneAt }));
    if (state.pending === 0 && state.at - state.doneAt > quiet) return;
    if (now() > deadline) throw new Error('the page never settled');
    await page.waitForTimeout(250);
  }
}

// ------------------------------------------------------------------ figures of the page

async function coldStart(browser) {
  const tiny = { v: 1, users: [makeUser({ login: 'admin', nom: 'Administrateur' })], school: { nom: 'École', annee: '2026 - 2027' } };
  const times = [];
  const floors = [];
  for (let k = 0; k < COLD_RUNS; k++) {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    const page = await context.newPage();
    await seedDocument(page, tiny);
    await page.goto(BASE + '__ver');
    let start = now();
    await page.goto(BASE + '__ver');
    floors.push(now() - start);
    start = now();
    await page.goto(BASE);
    await page.waitForSelector('#qv-login');
    times.push(now() - start);
    await context.close();
  }
  return { ms: median(times), floor: median(floors) };
}

// A bare read of "db" in the page, timed there; the document is kept for the figures after it.
const bareRead = () => new Promise((resolve, reject) => {
  const start = performance.now();
  const r = indexedDB.open('orvane_nouveau', 1);
  r.onerror = () => reject(r.error);
  r.onsuccess = () => {
    const get = r.result.transaction('kv').objectStore('kv').get('db');
    get.onsuccess = () => {
      const ms = performance.now() - start;
      r.result.close();
      window.__benchDoc = get.result;
      resolve(ms);
    };
    get.onerror = () => reject(get.error);
  };
});

// The floor of the save: a structured copy of the whole document and its put, in a database of
// their own, with the ticker running; answers the longest block and the whole time.
const bareSave = () => new Promise((resolve, reject) => {
  const ticker = window.__qvTicker();
  const start = performance.now();
  const r = indexedDB.open('qv_bench_floor', 1);
  r.onupgradeneeded = () => r.result.createObjectStore('kv');
  r.onerror = () => reject(r.error);
  r.onsuccess = () => {
    const copy = structuredClone(window.__benchDoc);
    const tx = r.result.transaction('kv', 'readwrite', { durability: 'strict' });
    tx.objectStore('kv').put(copy, 'db');
    tx.oncomplete = () => {
      const total = performance.now() - start;
      r.result.close();
      setTimeout(() => resolve({ block: ticker.stop(start), total }), 50);
    };
    tx.onerror = () => reject(tx.error);
  };
});

/*
 * One mark typed in the grade grid, then the deferred save through the worker, with the ticker
 * running: the longest block that starts after the mark's own handlers and before the commit is
 * answered is the save's.
 */
async function typeOneMark(page, value, { fullWalk = false } = {}) {
  const input = page.locator('input.qv-mark:not([disabled])').nth(3);
  const where = await input.evaluate((el) => ({ s: el.dataset.s, j: el.dataset.j, f: el.dataset.f, was: el.value }));
  const typed = where.was === value ? '5' : value;
  const before = await page.evaluate((advance) => {
    // fullWalk: the last walk that listed every key is a minute old, so this save's walk does.
    window.__qvAdvanceClock(advance);
    window.__qvWatchChange();
    window.__qvChangeEnd = NaN;
    window.__bt = window.__qvTicker();
    return window.__qvSaves.posted;
  }, fullWalk ? FULL_KEYS_MS : 0);
  await input.fill(typed);
  await input.press('Tab');
  // A commit posted after the change comes from a walk that saw it (a walk spoiled by the change
  // is done again before its commit): wait until such a commit, and every other, is answered.
  await page.waitForFunction((n) => window.__qvSaves.posted > n && window.__qvSaves.waiting.size === 0, before, { timeout: 120000, polling: 100 });
  await page.waitForTimeout(100);
  const m = await page.evaluate((SAVE_DELAY_MS) => {
    const s = window.__qvSaves;
    const handler = window.__qvChangeEnd - window.__qvChangeStart;
    // The save's timer is set by the change's handler and fires 200 ms later: a block that starts
    // before that is the page's own work after the mark (the grid's updates), not the save's.
    const from = window.__qvChangeStart + SAVE_DELAY_MS - 5;
    // Apart: the walk on the page (until the commit is posted) and the worker's write after it,
    // during which the page runs nothing of the save.
    const walk = window.__bt.stop(from, s.commitAt);
    const write = window.__bt.stop(s.commitAt, s.doneAt);
    return { block: Math.max(walk, write), walk, write, handler, total: s.doneAt - window.__qvChangeEnd };
  }, SAVE_DELAY_MS);
  if (!Number.isFinite(m.total)) throw new Error('the change of the mark was not seen');
  return { ...m, where, typed: Number(typed.replace(',', '.')) };
}

/*
 * The monthly attendance grid of the current class: opened from the grade book (the hash change to
 * the grid drawn), then a day's marks typed down its column, one key per student, each key's
 * handler timed with the redraw it ends with.
 */
// The class whose grid is measured holds GRID_ROWS active students at every school size (a small
// school's classes are smaller): students of other classes are moved into it, or out of it, before
// the document is seeded, so that the figures of two sizes compare the same grid.
const GRID_ROWS = 45;

function sizeGridClass(doc) {
  const active = (id) => doc.students.filter((s) => s.classId === id && !s.sorti);
  const cls = doc.classes.reduce((best, c) => (active(c.id).length > active(best.id).length ? c : best), doc.classes[0]);
  const inside = active(cls.id);
  for (const s of inside.slice(GRID_ROWS)) s.classId = doc.classes.find((c) => c.id !== cls.id).id;
  const others = doc.students.filter((s) => s.classId !== cls.id && !s.sorti);
  for (let k = inside.length; k < GRID_ROWS && others.length; k++) others.pop().classId = cls.id;
  return cls.id;
}

async function attendanceRun(page, size, classId) {
  await page.evaluate(() => { location.hash = '#/presence_eleves'; });
  await page.waitForSelector('.qv-att-grid');
  // The first selector of the grid's bar is the class.
  await page.locator('.qv-view .qv-toolbar select').first().selectOption(classId);
  await page.waitForSelector(`.qv-att-grid td[data-sid]`);
  const opens = [];
  let cdp = null;
  if (PROFILE) {
    cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    await cdp.send('Profiler.start');
  }
  for (let k = 0; k < 3; k++) {
    await page.evaluate(() => { location.hash = '#/notes'; });
    await page.waitForSelector('.qv-grade-grid', { timeout: 120000 });
    opens.push(await page.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      const seen = new MutationObserver(() => {
        if (!document.querySelector('.qv-att-grid')) return;
        seen.disconnect();
        resolve(performance.now() - start);
      });
      seen.observe(document.body, { childList: true, subtree: true });
      location.hash = '#/presence_eleves';
    })));
  }
  await page.waitForSelector('.qv-att-grid');
  if (process.env.QV_BENCH_KEYS === '1') {
    // The shell alone: the same hash change to the settings page.
    const shell = [];
    for (let k = 0; k < 3; k++) {
      await page.evaluate(() => { location.hash = '#/notes'; });
      await page.waitForSelector('.qv-grade-grid', { timeout: 120000 });
      shell.push(await page.evaluate(() => new Promise((resolve) => {
        const start = performance.now();
        location.hash = '#/parametres';
        setTimeout(() => resolve(performance.now() - start), 0);
      })));
    }
    log(`grid opens ${opens.map((t) => t.toFixed(1)).join(' ')}; the settings page ${shell.map((t) => t.toFixed(1)).join(' ')}`);
    await page.evaluate(() => { location.hash = '#/presence_eleves'; });
    await page.waitForSelector('.qv-att-grid');
  }
  if (cdp) {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(join(root, 'build', 'bench', 'profiles'), { recursive: true });
    writeFileSync(join(root, 'build', 'bench', 'profiles', `grid-${size}.cpuprofile`), JSON.stringify(profile));
  }
  const typed = await page.evaluate(() => {
    const first = document.querySelector('.qv-att-grid td.qv-att-cell.on[data-row="0"]');
    const col = first.dataset.col;
    const times = [];
    let rows = 0;
    for (let r = 0; ; r++) {
      const cell = document.querySelector(`.qv-att-grid td.qv-att-cell.on[data-row="${r}"][data-col="${col}"]`);
      if (!cell) break;
      cell.focus();
      const start = performance.now();
      cell.dispatchEvent(new KeyboardEvent('keydown', { key: r % 3 ? 'x' : 'r', bubbles: true, cancelable: true }));
      times.push(performance.now() - start);
      rows += 1;
    }
    const marked = document.querySelectorAll(`.qv-att-grid td.qv-att-cell.on[data-col="${col}"]:is(.mA, .mR)`).length;
    const cols = document.querySelectorAll('.qv-att-grid thead th').length;
    return { times, rows, marked, cols };
  });
  if (process.env.QV_BENCH_KEYS === '1') log(`keys: ${typed.times.map((t) => t.toFixed(1)).join(' ')}`);
  if (typed.rows !== GRID_ROWS) throw new Error(`attendance grid: ${typed.rows} rows instead of ${GRID_ROWS}`);
  if (typed.marked !== typed.rows) throw new Error(`attendance grid: ${typed.marked} of ${typed.rows} marks typed`);
  const floor = await page.evaluate(({ rows, cols }) => qvBench.gridFloor(rows, cols), typed);
  return {
    open: { ms: median(opens), floor, rows: typed.rows },
    // The ratio of two sizes on the median key (one collection of the heap can double any key); the
    // bound on the longest.
    type: { ms: median(typed.times), longest: Math.max(...typed.times), floor, rows: typed.rows },
  };
}

// FN run under a CPU profile of the page written to build/bench/profiles/NAME.cpuprofile when
// QV_BENCH_PROFILE=1; run as it is otherwise.
async function profiled(page, name, fn) {
  if (TRACE) {
    mkdirSync(join(root, 'build', 'bench', 'profiles'), { recursive: true });
    await page.context().browser().startTracing(page, { path: join(root, 'build', 'bench', 'profiles', `${name}.trace.json`) });
    try {
      return await fn();
    } finally {
      await page.context().browser().stopTracing();
    }
  }
  if (!PROFILE) return fn();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  try {
    return await fn();
  } finally {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(join(root, 'build', 'bench', 'profiles'), { recursive: true });
    writeFileSync(join(root, 'build', 'bench', 'profiles', `${name}.cpuprofile`), JSON.stringify(profile));
    await cdp.detach();
  }
}

async function schoolRun(browser, size, server, script, figures, host) {
  let start = now();
  const doc = await demoDocument({ students: size, seed: 7, today: TODAY, passwordFields: adminPasswordFields(), subtle: globalThis.crypto.subtle });
  const gridClass = sizeGridClass(doc);
  addDirector(doc);
  const cls = benchClass(doc);
  const text = JSON.stringify(doc);
  log(`${size} students: generated in ${((now() - start) / 1000).toFixed(1)} s, ${(text.length / 1e6).toFixed(1)} MB`);
  server.set(text);
  const page = await appPage(browser);
  await seedFromServer(page, server.url);
  server.set('');

  // Opening: the loader, the read of the document, the login screen, then the login to the home page.
  start = now();
  await page.goto(BASE);
  await page.waitForSelector('#qv-login', { timeout: 120000 });
  const toLogin = now() - start;
  const home = await profiled(page, `home-${size}`, () => homeOpenFigure(page, { login: 'admin', password: TEST_PASSWORD, timeout: HOME_TIMEOUT_MS }));
  const toHome = home.ms;
  log(`${size} students: home page ${ms(home.ms)} after login, longest block after it ${ms(home.block)}; long tasks after it [from, ms]: ${JSON.stringify(home.tasks)}`);
  await settle(page);
  const read = await page.evaluate(bareRead);
  await page.evaluate(() => { window.__benchDoc = null; });
  figures.open.push({ size, ms: toLogin + toHome, floor: read, toLogin, toHome, home, mb: text.length / 1e6 });
  if (OPEN_ONLY) {
    await page.context().close();
    return;
  }
  if (BACKUP_ONLY) {
    figures.interactions.push({ size, cls, backup: await backupRun(page, host, text, size) });
    await page.context().close();
    return;
  }
  if (GRID_ONLY) {
    const grid = await gridOpenFigure(page, { cls, settle, profiled: (name, fn) => profiled(page, `${name}-${size}`, fn) });
    log(`${size} students: grade grid ${grid.ms.toFixed(1)} ms to its last row, longest block ${grid.block.toFixed(1)} ms`);
    await page.context().close();
    return;
  }

  await page.evaluate(() => { location.hash = '#/notes'; });
  await page.waitForSelector('.qv-grade-grid', { timeout: 120000 });
  await settle(page);
  const saves = [];
  let cdp = null;
  if (PROFILE) {
    cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  const tracing = TRACE;
  if (tracing) await page.context().browser().startTracing(page, { categories: ['devtools.timeline', 'v8', 'disabled-by-default-v8.gc', 'blink.user_timing'] });
  for (let k = 0; k < SAVE_RUNS; k++) {
    saves.push(await typeOneMark(page, k % 2 ? '6,5' : '7,25'));
    await page.waitForTimeout(300);
  }
  const fullWalks = [];
  for (let k = 0; k < FULL_WALK_RUNS; k++) {
    fullWalks.push(await typeOneMark(page, k % 2 ? '6,5' : '7,25', { fullWalk: true }));
    await page.waitForTimeout(300);
  }
  if (cdp) {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(join(root, 'build', 'bench', 'profiles'), { recursive: true });
    writeFileSync(join(root, 'build', 'bench', 'profiles', `save-${size}.cpuprofile`), JSON.stringify(profile));
  }
  if (tracing) {
    mkdirSync(join(root, 'build', 'bench', 'profiles'), { recursive: true });
    writeFileSync(join(root, 'build', 'bench', 'profiles', `save-${size}.trace.json`), await page.context().browser().stopTracing());
  }
  const last = fullWalks.at(-1) ?? saves.at(-1);
  await page.evaluate(bareRead);
  const stored = await page.evaluate(({ s, j, f }) => Object.entries(window.__benchDoc.grades)
    .filter(([key]) => key.endsWith(`|${s}|${j}`)).map(([, g]) => g[f]), last.where);
  if (!stored.includes(last.typed)) throw new Error(`the typed mark is not in the store (${size}): ${JSON.stringify(stored)}`);
  const floorRuns = [];
  for (let k = 0; k < 2; k++) floorRuns.push(await page.evaluate(bareSave));
  const ops = await page.evaluate(() => window.__qvSaves.ops);
  figures.save.push({
    size, ms: median(saves.map((s) => s.block)), floor: median(floorRuns.map((f) => f.block)),
    total: median(saves.map((s) => s.total)), handler: median(saves.map((s) => s.handler)),
    walk: median(saves.map((s) => s.walk)), write: median(saves.map((s) => s.write)), floorTotal: median(floorRuns.map((f) => f.total)), ops,
  });
  const every = [...saves, ...fullWalks];
  figures.saveWorst.push({
    size, ms: Math.max(...every.map((s) => s.block)), floor: median(floorRuns.map((f) => f.block)),
    runs: saves, fullRuns: fullWalks,
    fullTotal: median(fullWalks.map((s) => s.total)),
  });
  if (SAVE_ONLY) {
    await page.context().close();
    return;
  }

  // The late list drawn in the page "echeances": from the change of address to its table.
  start = now();
  await page.evaluate(() => { location.hash = '#/echeances'; });
  await page.waitForSelector('.qv-ar-late .qv-table', { timeout: 120000 });
  const lateDrawn = now() - start;
  await settle(page);

  await page.evaluate(script);
  const attendance = await attendanceRun(page, size, gridClass);
  figures.gridOpen.push({ size, ...attendance.open });
  figures.gridType.push({ size, ...attendance.type });
  // The interactions (the last of them as the director) without the bench's copy of the document
  // in the page's heap.
  await page.evaluate(() => { window.__benchDoc = null; });
  const backup = await backupRun(page, host, text, size);
  log(`${size} students: "Sauvegarder maintenant" measured`);
  figures.interactions.push({ size, cls, backup, ...await interactionFigures(page, { cls, settle, typeMark: (p, value) => typeOneMark(p, value), log: (what) => log(`${size} students: ${what}`),
    profiled: (name, fn) => profiled(page, `${name}-${size}`, fn) }) });
  await page.evaluate(bareRead);
  const school = await page.evaluate((today) => qvBench.schoolFigures(window.__benchDoc, { today }), TODAY);
  figures.rates.push({ size, ...school.rates });
  figures.late.push({ size, ...school.late });
  figures.lateDrawn.push({ size, ms: lateDrawn, floor: school.late.ms });
  figures.averages.push({ size, ...school.averages });
  figures.fees.push({ size, ...school.fees });
  figures.cards.push({ size, ...school.cards });
  if (!figures.journal) {
    // At growing sizes, once (on the first school), so that their growth is a figure of its own.
    figures.journal = [];
    for (const entries of JOURNAL_SIZES) figures.journal.push(await page.evaluate((n) => qvBench.journalFigure({ entries: n }), entries));
    figures.cardSizes = await page.evaluate((sizes) => qvBench.cardSizesFigure(window.__benchDoc, { sizes }), CARD_SIZES);
    figures.cardSizes.school = size;
  }
  if (page.errors.length) throw new Error(`page errors (${size}): ${page.errors.map((e) => e.message).join('; ')}`);
  await page.context().close();
}

// ------------------------------------------------------------------ the host

// "Sauvegarder maintenant" in the page, then its floor (interactions.mjs) and, for comparison, a
// body of the same size (the document's text as the data) posted from node, encoded beforehand.
async function backupRun(page, host, text, size) {
  const key = await hostPageKey(host);
  const headers = { 'X-QV': '1', 'X-QV-Key': key, 'Content-Type': 'application/json' };
  // Disabled: no automatic copy comes in the middle; the button needs only the password.
  const configured = await fetch(BASE + '__qv/bk/config', { method: 'POST', headers,
    body: JSON.stringify({ enabled: false, pass: BACKUP_PASSWORD, keepLocal: 3 }) });
  if (!configured.ok) throw new Error(`backup configuration refused: ${await configured.text()}`);
  const body = Buffer.from(JSON.stringify({ data: text, label: 'manuel' }), 'utf8');
  const pageKey = await hostPageKey(host);
  const figure = await profiled(page, `backup-${size}`, () => backupNowFigure(page, { key: pageKey, settle, bytes: body.length }));
  const steps = await page.evaluate(() => window.__qvBackupSteps || []);
  // click: from the click to the request posted to the worker; answered: from there to its answer.
  for (const step of steps) log(`${size} students: copy's steps: ${Object.entries(step).map(([k, v]) => `${k} ${v.toFixed(0)} ms`).join(', ')}`);
  const floors = [];
  for (let k = 0; k < 3; k++) {
    const start = now();
    const answer = await postBody(BASE + '__qv/bk/save', headers, body);
    floors.push(now() - start);
    if (!JSON.parse(answer.text).ok) throw new Error(`backup store refused: ${answer.text}`);
  }
  return { ...figure, nodeFloor: median(floors) };
}

// ------------------------------------------------------------------ the table

const ms = (v) => (v >= 10000 ? `${(v / 1000).toFixed(1)} s` : v >= 100 ? `${Math.round(v)} ms` : `${v.toFixed(1)} ms`);
const times = (v) => `${v.toFixed(2)}×`;

function rows(figures) {
  const out = [];
  const add = (name, size, time, floor, growth, goal) => out.push([name, size, ms(time), ms(floor), times(time / floor), growth, goal]);
  if (figures.cold) add('Cold start to the login screen', '—', figures.cold.ms, figures.cold.floor, '—', '—');
  for (const f of figures.open) add('Opening the document to the home page', f.size.toLocaleString('en'), f.ms, f.floor, growthOf(figures.open, f), '—');
  const sized = [
    ['Deferred save after one mark (longest block)', figures.save, (list) => goalLine(list, 300, 6000, 1.5)],
    ['Deferred save, worst run, full walks included', figures.saveWorst, saveGoal],
    ['Averages, ranks, decisions of every class (T1)', figures.averages, (list) => goalLine(list, 2000, 6000, 3.5)],
    ['Balances and late list of every student', figures.fees, (list) => goalLine(list, 2000, 6000, 3.5)],
    ['Report cards of a class of 140, laid out', figures.cards, (list) => goalLine(list, 2000, 6000, 3.5)],
    ["Opening a class's monthly attendance grid", figures.gridOpen, (list) => boundLine(list, 100, 1.5)],
    ["Typing a day's marks in the grid (median key)", figures.gridType, (list) => boundLine(list, 100, 1.5)],
    ["School's attendance rates of a term (T1)", figures.rates, (list) => boundLine(list, 100, null)],
    ['Late list of every student (lateList)', figures.late, (list) => goalLine(list, 2000, 6000, 3.5)],
    ['Page "echeances" drawn (floor: its lateList)', figures.lateDrawn, (list) => goalLine(list, 2000, 6000, 3.5)],
  ];
  for (const [name, list, goal] of sized) {
    for (const f of list) add(name, f.size.toLocaleString('en'), f.ms, f.floor, growthOf(list, f), f === list[list.length - 1] ? goal(list) : '');
  }
  const grow = (list, i) => (i === 0 ? '—' : `${(list[i].ms / list[i - 1].ms).toFixed(2)}× vs ${list[i - 1].size.toLocaleString('en')}`);
  const journal = (figures.journal || []).map((j) => ({ ...j, size: j.entries }));
  journal.forEach((j, i) => add(`Verifying a journal of ${j.entries.toLocaleString('en')} entries`, '—', j.ms, j.floor, grow(journal, i), '—'));
  const cards = figures.cardSizes || [];
  cards.forEach((c, i) => add(`Report cards of a class of ${c.size} (school of ${cards.school.toLocaleString('en')})`, '—', c.ms, c.floor,
    grow(cards, i), '—'));
  const h = figures.host;
  if (h) {
    add('Host: storing a 50 MB backup', '—', h.store, h.floor, '—', h.store / h.floor <= 1.2 ? 'met (≤ 1.2×)' : 'missed (≤ 1.2×)');
    add('Host: heartbeat during the store (longest)', '—', h.beatMax, h.idle, '—', h.beatMax < h.store / 10 ? 'met (not held by the store)' : 'missed (held by the store)');
  }
  return out;
}

function growthOf(list, f) {
  const i = list.indexOf(f);
  return i <= 0 ? '—' : `${times(f.ms / list[i - 1].ms)} vs ${list[i - 1].size.toLocaleString('en')}`;
}

function goalLine(list, fromSize, toSize, limit) {
  const from = list.find((f) => f.size === fromSize);
  const to = list.find((f) => f.size === toSize);
  if (!from || !to) return 'n/a (sizes not run)';
  const r = to.ms / from.ms;
  return `${r <= limit ? 'met' : 'missed'}: ${times(r)} of ${fromSize.toLocaleString('en')} (≤ ${limit}×)`;
}

// Every save at 6,000 students under SAVE_BLOCK_GOAL_MS, and within 1.5× the 300 figure.
function saveGoal(list) {
  const largest = list.find((f) => f.size === 6000);
  if (!largest) return 'n/a (sizes not run)';
  const bound = `${largest.ms <= SAVE_BLOCK_GOAL_MS ? 'met' : 'missed'}: ${ms(largest.ms)} (≤ ${SAVE_BLOCK_GOAL_MS} ms)`;
  return `${bound}; ${goalLine(list, 300, 6000, 1.5)}`;
}

// No size over LIMIT_MS, and (RATIO) the 6,000 figure within RATIO times the 300 one.
function boundLine(list, limitMs, ratio) {
  const worst = Math.max(...list.map((f) => f.longest ?? f.ms));
  const parts = [`${worst <= limitMs ? 'met' : 'missed'}: longest ${ms(worst)} (≤ ${limitMs} ms)`];
  if (ratio) parts.push(goalLine(list, 300, 6000, ratio));
  return parts.join('; ');
}

function table(figures) {
  const head = ['Figure', 'Students', 'Time', 'Floor', 'Ratio', 'Growth', 'Goal'];
  const body = rows(figures);
  return markdownTable(head, body);
}

function machine() {
  let quota = '';
  try {
    const [q, p] = readFileSync('/sys/fs/cgroup/cpu.max', 'utf8').trim().split(/\s+/);
    if (q !== 'max') quota = `, cgroup quota ${(Number(q) / Number(p)).toFixed(1)} CPU`;
  } catch { /* no cgroup v2 quota here */ }
  return `${availableParallelism()} cores available (${cpus().length} logical, ${cpus()[0]?.model || 'unknown CPU'}${quota}), ` +
    `${Math.round(totalmem() / 2 ** 30)} GB RAM, node ${process.version}`;
}

// ------------------------------------------------------------------ the run

async function main() {
  if (!existsSync(HOST_BINARY)) throw new Error(`no host binary at ${HOST_BINARY} (make build, or set QV_HOST_BINARY)`);
  const started = now();
  const script = await pageScript();
  const figures = { open: [], save: [], saveWorst: [], averages: [], fees: [], cards: [], gridOpen: [], gridType: [], rates: [], interactions: [], late: [], lateDrawn: [], journal: null, host: null, failures: [] };
  // The page stops its heartbeats while the home page of a large school is drawn: the host's
  // watchdog must not end the run.
  const host = await startHost({ QV_TIMEOUT: '3600' });
  if (HOST_ONLY) {
    try {
      const h = await hostFigures(host, { password: BACKUP_PASSWORD, today: TODAY });
      console.log(`Host store ${ms(h.store)}, floor ${ms(h.floor)}, ${times(h.store / h.floor)} (≤ 1.2×); longest beat ${ms(h.beatMax)}`);
      console.log(`Host store runs ${h.stores.map(ms).join(', ')}; floor runs ${h.floors.map(ms).join(', ')}`);
    } finally {
      await host.stop();
    }
    return;
  }
  const server = await documentServer();
  let browser = null;
  try {
    browser = await launchBrowser();
    log(`host ${HOST_BINARY}; chromium ${browser.version()}`);
    if (!GRID_ONLY && !SAVE_ONLY && !OPEN_ONLY) {
      figures.cold = await coldStart(browser);
      await pdfReaderColdStart(browser);
    }
    for (const size of SIZES) {
      try {
        await schoolRun(browser, size, server, script, figures, host);
      } catch (error) {
        // The other sizes and the host are still measured; the table says what is missing.
        figures.failures.push(`${size} students: ${error.message.split('\n')[0]}`);
        if (host.proc.exitCode !== null) figures.failures.push(`host exited (${host.proc.exitCode}): ${host.output().slice(-600)}`);
        for (const context of browser.contexts()) await context.close();
      }
      log(`${size} students done at ${((now() - started) / 1000).toFixed(0)} s`);
    }
    await browser.close();
    browser = null;
    try {
      if (!GRID_ONLY && !SAVE_ONLY && !OPEN_ONLY) figures.host = await hostFigures(host, { password: BACKUP_PASSWORD, today: TODAY });
    } catch (error) {
      figures.failures.push(`host: ${error.message.split('\n')[0]}`);
    }
  } finally {
    await browser?.close();
    await server.close();
    await host.stop();
  }
  if (GRID_ONLY) { for (const f of figures.failures) console.log(f); return; }
  if (OPEN_ONLY) {
    console.log(homeTable(figures.open));
    for (const f of figures.failures) console.log(`Not measured: ${f}`);
    return;
  }
  console.log(`Machine: ${machine()}`);
  console.log(`Host binary: ${HOST_BINARY}`);
  console.log(table(figures));
  console.log('');
  console.log(interactionTable(figures.interactions));
  console.log(interactionDetails(figures.interactions));
  console.log('');
  console.log(homeTable(figures.open));
  console.log(backupDetails(figures.interactions));
  const s = figures.save;
  console.log(`Save details: ${s.map((f) => `${f.size}: whole save ${ms(f.total)} (bare clone + put ${ms(f.floorTotal)}), mark handler ${ms(f.handler)}, longest block during the walk ${ms(f.walk)} and during the worker's write ${ms(f.write)}`).join('; ')}`);
  const w = figures.saveWorst;
  const list = (runs) => runs.map((r) => `${r.walk.toFixed(1)}/${r.write.toFixed(1)}`).join(', ');
  console.log(`Save runs (longest block during the walk / during the worker's write, ms): ${w.map((f) => `${f.size}: ${list(f.runs)}; with a full walk ${list(f.fullRuns)} (whole save ${ms(f.fullTotal)})`).join('; ')}`);
  const o = figures.open;
  console.log(`Opening details: ${o.map((f) => `${f.size} (${f.mb.toFixed(0)} MB): to login ${ms(f.toLogin)}, login to home ${ms(f.toHome)}`).join('; ')}`);
  if (figures.host) {
    console.log(`Heartbeat: median ${ms(figures.host.beatMedian)} over ${figures.host.beats} beats during the stores, idle ${ms(figures.host.idle)}`);
    console.log(`Host store runs ${figures.host.stores.map(ms).join(', ')}; floor runs (orvane_store_floor: the body received, sealed with AES-256-GCM under a key derived ahead, written and fsynced) ${figures.host.floors.map(ms).join(', ')}`);
  }
  for (const failure of figures.failures) console.log(`Not measured: ${failure}`);
  console.log(`Run time: ${((now() - started) / 1000).toFixed(0)} s`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
