// The interactions of `make bench`: what a user does on the real page, measured by the longest
// block of the page's main thread (the ticker of run.mjs: every task, style, layout and collection
// shows as a gap) from the action until the page has been quiet for a while, and the time until the
// first frame that shows the result. Used by run.mjs.
import { TEST_PASSWORD, submitLogin } from '../tests/browser/harness.mjs';
import { markdownTable } from './table.mjs';

const RUNS = 3;
// After the result shows: work the action leaves for later (checks in slices, sheets shown one by
// one, the worker's answer) still counts.
const QUIET_MS = 1500;
const TIMEOUT_MS = 120000;
const CLASS_SIZE = 30;
export const DIRECTOR = 'directeur';
// Pages whose own content does not grow with the school: the figure is the shell's cost.
const CHANGE_PAGES = [['parametres', 'Paramètres'], ['journal', 'Journal des opérations'], ['accueil', 'Accueil']];
export const BLOCK_GOAL_MS = 100;
export const GROWTH_GOAL = 1.5;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The class whose grade grid and cards are opened: past the first cycle, of about 30 students at
// every size of school, so that the figures compare the same work.
export function benchClass(doc) {
  const sizes = new Map();
  for (const s of doc.students) if (!s.sorti) sizes.set(s.classId, (sizes.get(s.classId) || 0) + 1);
  const gap = (c) => Math.abs((sizes.get(c.id) || 0) - CLASS_SIZE);
  const cls = doc.classes.filter((c) => Number(c.niveau) >= 7).sort((a, b) => gap(a) - gap(b))[0];
  return { id: cls.id, lib: cls.lib, students: sizes.get(cls.id) || 0 };
}

// A director's account with the administrator's password, added to the document before it is seeded.
export function addDirector(doc) {
  const admin = doc.users.find((u) => u.login === 'admin');
  doc.users.push({ ...admin, id: 'bench-directeur', nom: 'Directeur', login: DIRECTOR, role: 'D', must: false });
}

/*
 * ACT (driver side), then READY evaluated in the page at each frame until it answers a time: the
 * longest block from just before the act to QUIET_MS after the result, and the time to it.
 */
async function interaction(page, act, ready, arg) {
  await page.evaluate(() => { window.__it = window.__qvTicker(); window.__itFrom = performance.now(); });
  await act();
  const handle = await page.waitForFunction(ready, arg, { polling: 'raf', timeout: TIMEOUT_MS });
  const shown = await handle.jsonValue();
  await page.waitForTimeout(QUIET_MS);
  return page.evaluate((at) => ({ block: window.__it.stop(window.__itFrom), ms: at - window.__itFrom }), shown);
}

const titleShown = (title) => document.querySelector('.qv-title h1')?.textContent === title && performance.now();
// The grid's rows come in slices: its result is the whole class, once the table says so.
const gridShown = () => !!document.querySelector('.qv-grade-grid[data-complete="1"]') && performance.now();
const listShown = () => !!document.querySelector('.qv-stu-total')?.textContent && !!document.querySelector('.qv-view table') && performance.now();
const viewerDone = () => {
  const sheets = [...document.querySelectorAll('.qv-pv-docs .rc-sheet')];
  return sheets.length > 0 && sheets.every((s) => s.style.display !== 'none') && performance.now();
};
const lateShown = () => !!document.querySelector('.qv-ar-late .qv-table, .qv-ar-late .qv-empty') && performance.now();
const pointDone = () => !!localStorage.getItem('qv_lastsnap') && performance.now();

async function go(page, id, title, settle) {
  await page.evaluate((to) => { location.hash = `#/${to}`; }, id);
  await page.waitForFunction(titleShown, title, { timeout: TIMEOUT_MS });
  await settle(page);
}

const summary = (runs, extra = {}) => ({ block: median(runs.map((r) => r.block)), ms: median(runs.map((r) => r.ms)), ...extra });

// The stored restore point of the last run, if the point was kept (not refused for its size).
const lastPointStored = () => new Promise((resolve) => {
  const r = indexedDB.open('orvane_nouveau', 1);
  r.onsuccess = () => {
    const get = r.result.transaction('kv').objectStore('kv').get('snaps');
    get.onsuccess = () => {
      const snaps = get.result;
      r.result.close();
      resolve(Array.isArray(snaps) && !!snaps[0] && snaps[0].t === localStorage.getItem('qv_lastsnap'));
    };
    get.onerror = () => resolve(false);
  };
  r.onerror = () => resolve(false);
});

// The page "notes" with the bench class chosen, its grid shown and the page quiet.
async function openClassGrid(page, cls, settle) {
  await page.evaluate(() => { location.hash = '#/notes'; });
  await page.waitForSelector('.qv-class-picker select', { timeout: TIMEOUT_MS });
  await page.selectOption('.qv-class-picker select', cls.id);
  await page.waitForSelector('.qv-grade-grid');
  await settle(page);
}

// The grade grid of the bench class opened alone, RUNS times from the home page.
export async function gridOpenFigure(page, { cls, settle, profiled = (name, fn) => fn() }) {
  await openClassGrid(page, cls, settle);
  const runs = [];
  for (let k = 0; k < RUNS; k++) {
    await go(page, 'accueil', 'Accueil', settle);
    runs.push(await profiled(`grid${k}`, () => interaction(page, () => page.evaluate(() => { location.hash = '#/notes'; }), gridShown)));
    await settle(page);
  }
  return summary(runs);
}

/*
 * As the administrator: the grade grid of the bench class, the students list, the report-card
 * viewer of the class, the automatic restore point; then as the director, page changes, each
 * run after a mark typed (the document changed, so the checks of the bell run again).
 * typeMark(page) types one mark in the grid on show and waits for its save.
 */
export async function interactionFigures(page, { cls, settle, typeMark, log = () => {}, profiled = (name, fn) => fn() }) {
  const out = {};
  await openClassGrid(page, cls, settle);

  const grid = [];
  const list = [];
  for (let k = 0; k < RUNS; k++) {
    await go(page, 'accueil', 'Accueil', settle);
    grid.push(await profiled(`grid${k}`, () => interaction(page, () => page.evaluate(() => { location.hash = '#/notes'; }), gridShown)));
    await settle(page);
    await go(page, 'accueil', 'Accueil', settle);
    list.push(await interaction(page, () => page.evaluate(() => { location.hash = '#/eleves'; }), listShown));
    await settle(page);
  }
  out.grid = summary(grid);
  out.students = summary(list);
  log('grid and students list measured');

  const late = [];
  for (let k = 0; k < RUNS; k++) {
    await go(page, 'accueil', 'Accueil', settle);
    late.push(await profiled(`late${k}`, () => interaction(page, () => page.evaluate(() => { location.hash = '#/echeances'; }), lateShown)));
    await settle(page);
  }
  out.late = summary(late);
  log('late list measured');

  await go(page, 'bulletins', 'Bulletins', settle);
  const cards = [];
  for (let k = 0; k < RUNS; k++) {
    await page.waitForSelector('.rc-student');
    cards.push(await interaction(page, () => page.click('button:text-is("Afficher / imprimer")'), viewerDone));
    const count = await page.locator('.qv-pv-docs .rc-card').count();
    cards[k].cards = count;
    await page.click('.qv-dlg-btns button:text-is("Fermer")');
    await page.waitForSelector('.qv-pv-docs', { state: 'detached' });
    await settle(page);
  }
  out.cards = summary(cards, { cards: cards[0].cards });
  log('report-card viewer measured');

  const points = [];
  let stored = false;
  for (let k = 0; k < RUNS; k++) {
    points.push(await interaction(page, () => page.evaluate(() => localStorage.removeItem('qv_lastsnap')), pointDone));
    stored = await page.evaluate(lastPointStored);
    await settle(page);
  }
  out.point = summary(points, { stored });
  log('restore point measured');

  // The director logs in on the same page (the logout keeps a restore point first).
  await page.click('.qv-profile');
  await page.click('button:text-is("Déconnexion")');
  await page.waitForSelector('#qv-login', { timeout: TIMEOUT_MS });
  await submitLogin(page, DIRECTOR, TEST_PASSWORD);
  await page.waitForSelector('.qv-layout', { timeout: TIMEOUT_MS });
  await settle(page);
  const changes = [];
  const byPage = new Map(CHANGE_PAGES.map(([id]) => [id, []]));
  for (let k = 0; k < RUNS; k++) {
    await page.evaluate(() => { location.hash = '#/notes'; });
    await page.waitForSelector('.qv-grade-grid', { timeout: TIMEOUT_MS });
    await settle(page);
    await typeMark(page, k % 2 ? '6,5' : '7,25');
    await settle(page);
    let longest = 0;
    for (const [id, title] of CHANGE_PAGES) {
      const r = await interaction(page, () => page.evaluate((to) => { location.hash = `#/${to}`; }, id), titleShown, title);
      byPage.get(id).push(r.block);
      longest = Math.max(longest, r.block);
      changes.push(r);
    }
    changes[changes.length - 1].runLongest = longest;
    await settle(page);
  }
  const longestOfRuns = changes.filter((r) => r.runLongest !== undefined).map((r) => r.runLongest);
  out.change = { block: median(longestOfRuns), ms: median(changes.map((r) => r.ms)),
    pages: CHANGE_PAGES.map(([id]) => [id, Math.max(...byPage.get(id))]) };
  return out;
}

// Counted in every notice shown since the page was prepared: a notice fades after a few seconds.
const copiesCount = () => window.__notices.filter((t) => t.startsWith('Copie créée : ')).length;
const copiesShown = (before) => {
  for (const e of document.querySelectorAll('.qv-note-text')) if (!e.__seen) { e.__seen = true; window.__notices.push(e.textContent); }
  return window.__notices.filter((t) => t.startsWith('Copie créée : ')).length > before && performance.now();
};

// The floor of the copy: the page itself posts a save body of BYTES bytes, made as a Blob before
// the clock starts (chromium uploads a Blob some four times faster than the same bytes in an
// array), to the host, which stores it: the upload and the host's sealing and writing.
async function bareUpload({ key, bytes }) {
  const head = '{"data":"';
  const tail = '","label":"manuel"}';
  const body = new Blob([new TextEncoder().encode(head + 'a'.repeat(bytes - head.length - tail.length) + tail)]);
  const start = performance.now();
  const response = await fetch('/__qv/bk/save', { method: 'POST', body,
    headers: { 'X-QV': '1', 'X-QV-Key': key, 'Content-Type': 'application/json' } });
  const answer = await response.json();
  if (!answer.ok) throw new Error(`bare save refused: ${JSON.stringify(answer)}`);
  return performance.now() - start;
}

/*
 * "💾 Sauvegarder maintenant" on the page "bkauto", with the host's page KEY given to the tab and
 * a backup password set on the host: from the click to the notice of the copy made (the host has
 * written its file), and the longest block of the page meanwhile and until it is quiet. BYTES:
 * the size of the save's body, for the floor.
 */
export async function backupNowFigure(page, { key, settle, bytes }) {
  if (process.env.QV_BENCH_DEBUG) page.on('console', (m) => console.log('page:', m.text()));
  await page.evaluate((k) => {
    sessionStorage.setItem('qv_hostkey', k);
    // Every notice, kept for the message of a failed run (they fade after a few seconds).
    window.__notices = [];
    new MutationObserver(() => {
      for (const e of document.querySelectorAll('.qv-note-text')) if (!e.__seen) { e.__seen = true; window.__notices.push(e.textContent); }
    }).observe(document.body, { childList: true, subtree: true });
  }, key);
  await page.evaluate(() => { location.hash = '#/bkauto'; });
  await page.waitForSelector('#qv-bk-now', { timeout: TIMEOUT_MS });
  await settle(page);
  const runs = [];
  for (let k = 0; k < RUNS; k++) {
    const before = await page.evaluate(copiesCount);
    try {
      runs.push(await interaction(page, () => page.click('#qv-bk-now'), copiesShown, before));
    } catch (error) {
      const notices = await page.evaluate(() => window.__notices);
      const errors = (page.errors || []).map((e) => e.message).join(' | ');
      throw new Error(`no copy made (${error.message.split('\n')[0]}); notices: ${notices.join(' | ')}; page errors: ${errors}`);
    }
    await page.waitForSelector('#qv-bk-now', { timeout: TIMEOUT_MS });
    await settle(page);
  }
  const floors = [];
  for (let k = 0; k < RUNS; k++) floors.push(await page.evaluate(bareUpload, { key, bytes }));
  return summary(runs, { floor: median(floors), bytes });
}

// ------------------------------------------------------------------ the table

const ms = (v) => (v >= 10000 ? `${(v / 1000).toFixed(1)} s` : v >= 100 ? `${Math.round(v)} ms` : `${v.toFixed(1)} ms`);

export const INTERACTIONS = [
  ['change', 'Page change by a director (longest block)'],
  ['grid', "Opening a class's grade grid"],
  ['students', 'Opening the students list'],
  ['cards', "Opening the report-card viewer of a class"],
  ['late', 'Opening the late list ("echeances")'],
  ['point', 'Automatic restore point'],
  ['backup', '"Sauvegarder maintenant" to the host'],
];
export const BACKUP_BLOCK_GOAL_MS = 50;
export const BACKUP_TOTAL_GOAL_MS = 3000;
export const BACKUP_FLOOR_GOAL = 1.2;

// Both goals on the figure of the largest school: no block over 100 ms, and within 1.5× the
// smallest school's figure.
export function interactionGoal(list) {
  const small = list.find((f) => f.size === 300);
  const large = list.find((f) => f.size === 6000);
  if (!small || !large) return 'n/a (sizes not run)';
  const under = large.block <= BLOCK_GOAL_MS;
  const ratio = large.block / small.block;
  return `${under ? 'met' : 'missed'}: ${ms(large.block)} (≤ ${BLOCK_GOAL_MS} ms); ` +
    `${ratio <= GROWTH_GOAL ? 'met' : 'missed'}: ${ratio.toFixed(2)}× of 300 (≤ ${GROWTH_GOAL}×)`;
}

export function interactionTable(figures) {
  const head = ['Interaction', 'Students', 'Longest block', 'Time to result', 'Growth', 'Goal'];
  const body = [];
  for (const [key, name] of INTERACTIONS) {
    const list = figures.map((f) => ({ size: f.size, ...f[key] })).filter((f) => Number.isFinite(f.block));
    list.forEach((f, i) => body.push([name, f.size.toLocaleString('en'), ms(f.block), ms(f.ms),
      i === 0 ? '—' : `${(f.block / list[i - 1].block).toFixed(2)}× vs ${list[i - 1].size.toLocaleString('en')}`,
      i === list.length - 1 ? interactionGoal(list) : '']));
  }
  return markdownTable(head, body);
}

export function interactionDetails(figures) {
  return figures.map((f) => `${f.size}: class ${f.cls.lib} (${f.cls.students} students, ${f.cards?.cards ?? '?'} cards); ` +
    `page changes, longest per page: ${(f.change?.pages || []).map(([id, b]) => `${id} ${ms(b)}`).join(', ')}; ` +
    `restore point ${f.point?.stored ? 'stored' : 'refused for its size'}`).join('\n');
}

// The copy's own goals: the page never blocked over 50 ms, the copy made within 3 s at 6,000
// students and within 1.2× its floor (the same number of bytes posted by the page and stored).
export function backupDetails(figures) {
  const lines = figures.filter((f) => f.backup).map((f) => {
    const { block, ms: total, floor } = f.backup;
    const ratio = total / floor;
    const goals = [`${block <= BACKUP_BLOCK_GOAL_MS ? 'met' : 'missed'}: block ${ms(block)} (≤ ${BACKUP_BLOCK_GOAL_MS} ms)`,
      `${ratio <= BACKUP_FLOOR_GOAL ? 'met' : 'missed'}: ${ratio.toFixed(2)}× the floor (≤ ${BACKUP_FLOOR_GOAL}×)`];
    if (f.size === 6000) goals.push(`${total <= BACKUP_TOTAL_GOAL_MS ? 'met' : 'missed'}: ${ms(total)} (≤ ${ms(BACKUP_TOTAL_GOAL_MS)})`);
    return `${f.size}: copy made in ${ms(total)}, floor ${ms(floor)} (a body of the same size posted by the page and ` +
      `stored by the host, ${(f.backup.bytes / 1e6).toFixed(0)} MB; the same from node: ${ms(f.backup.nodeFloor)}); ${goals.join('; ')}`;
  });
  return lines.length ? `"Sauvegarder maintenant": ${lines.join('\n  ')}` : '';
}

// ------------------------------------------------------------------ the home page after login

export const HOME_GOAL_MS = 1500;
export const HOME_WATCH_MS = 5000;

/*
 * On the login screen, with LOGIN and PASSWORD typed: from the press of "Se connecter" to the first
 * frame that shows the home page, then the longest block that starts in the HOME_WATCH_MS after it
 * (what the opening leaves for later counts), the longest before it, and the long tasks after it
 * (start from the home page shown, duration) for the log.
 */
export async function homeOpenFigure(page, { login, password, timeout = TIMEOUT_MS }) {
  await page.fill('#qv-login-id', login);
  await page.fill('#qv-login-password', password);
  await page.evaluate(() => {
    window.__ho = { ticker: window.__qvTicker(), tasks: [] };
    try {
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__ho.tasks.push([e.startTime, e.duration]); })
        .observe({ type: 'longtask' });
    } catch { /* no long-task entries in this browser: the ticker alone */ }
    window.__ho.from = performance.now();
    document.getElementById('qv-login-button').click();
  });
  const handle = await page.waitForFunction(() => document.querySelector('.qv-layout .qv-title h1')?.textContent === 'Accueil' &&
    performance.now(), null, { polling: 'raf', timeout });
  const shown = await handle.jsonValue();
  await page.waitForTimeout(HOME_WATCH_MS + 250);
  return page.evaluate(({ at, watch }) => {
    const h = window.__ho;
    const before = h.ticker.gaps.filter(([start]) => start >= h.from && start < at).reduce((m, [, gap]) => Math.max(m, gap), 0);
    const block = h.ticker.stop(at, at + watch);
    const tasks = h.tasks.filter(([start]) => start + 1 >= at && start <= at + watch).map(([start, d]) => [Math.round(start - at), Math.round(d)]);
    return { ms: at - h.from, block, before, tasks };
  }, { at: shown, watch: HOME_WATCH_MS });
}

// One line a size: the time to the home page and the longest block after it, each with its goal.
export function homeTable(list) {
  const head = ['Home page after login', 'Students', 'Time', 'Goal', `Longest block in the ${HOME_WATCH_MS / 1000} s after`, 'Goal', 'Longest block before'];
  const body = list.filter((f) => f.home).map((f) => [
    'Login to the home page', f.size.toLocaleString('en'), ms(f.home.ms),
    `${f.home.ms <= HOME_GOAL_MS ? 'met' : 'missed'} (≤ ${ms(HOME_GOAL_MS)})`, ms(f.home.block),
    `${f.home.block <= BLOCK_GOAL_MS ? 'met' : 'missed'} (≤ ${BLOCK_GOAL_MS} ms)`, ms(f.home.before)]);
  return markdownTable(head, body);
}
