// Starts the real host binary (server only, on a temporary home) and Debian's chromium
// driven by playwright-core. Tests share the fixed port, so they run one file at a time.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BASE = 'http://127.0.0.1:47831/';
export const HOST_BINARY = process.env.QV_HOST_BINARY || join(root, 'build', 'orvane');

// The port is fixed, so hosts of concurrent test runs on one machine take turns.
const LOCK = join(tmpdir(), 'orvane-port47831.lock');

async function takePortLock() {
  for (;;) {
    try {
      mkdirSync(LOCK);
      writeFileSync(join(LOCK, 'pid'), String(process.pid));
      return;
    } catch {
      let owner = 0;
      try { owner = Number(readFileSync(join(LOCK, 'pid'), 'utf8')); } catch { /* being created */ }
      let alive = true;
      try { if (owner) process.kill(owner, 0); } catch { alive = false; }
      if (!alive) rmSync(LOCK, { recursive: true, force: true });
      else await new Promise((r) => setTimeout(r, 200));
    }
  }
}

function releasePortLock() {
  rmSync(LOCK, { recursive: true, force: true });
}

// Runs FN while holding the port, for tests that start the host their own way.
export async function withPortLock(fn) {
  await takePortLock();
  try {
    return await fn();
  } finally {
    releasePortLock();
  }
}

// The host's own folders all go under DIR; EXTRA adds or overrides variables.
export async function startHost(extra = {}) {
  await takePortLock();
  const dir = mkdtempSync(join(tmpdir(), 'orvane-test-'));
  for (const d of ['home', 'local', 'cfg', 'bk']) mkdirSync(join(dir, d));
  const env = {
    ...process.env,
    HOME: join(dir, 'home'),
    LocalAppData: join(dir, 'local'),
    QV_HOME: join(dir, 'cfg'),
    QV_BACKUP_DIR: join(dir, 'bk'),
    QV_NOBROWSER: '1',
    ...extra,
  };
  const proc = spawn(HOST_BINARY, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  const deadline = Date.now() + 10000;
  while (!output.includes('serveur sur')) {
    if (proc.exitCode !== null || Date.now() > deadline) {
      proc.kill('SIGKILL');
      releasePortLock();
      throw new Error(`the host did not start: ${output}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    dir,
    proc,
    exited,
    output: () => output,
    async stop() {
      if (proc.exitCode === null) {
        await fetch(BASE + '__quit', { method: 'POST', headers: { 'X-QV': '1' } }).catch(() => {});
        const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dir, { recursive: true, force: true });
      releasePortLock();
    },
  };
}

function chromiumPath() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('chromium introuvable dans le PATH');
}

// The sandbox stays on unless the tests run as root, where chromium cannot start with it.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
}

// One host and one browser for a test file; each test takes a fresh context (fresh storage).
export async function openSession(extraEnv = {}) {
  const host = await startHost(extraEnv);
  const browser = await launchBrowser();
  return {
    host,
    browser,
    async newPage() {
      const context = await browser.newContext();
      const page = await context.newPage();
      page.on('pageerror', (e) => { page.errors = [...(page.errors || []), e]; });
      return page;
    },
    async close() {
      await browser.close();
      await host.stop();
    },
  };
}
