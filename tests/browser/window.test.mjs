// Browser mode: the host opens chromium itself on its page, and the page's heartbeats
// keep it alive; once the window is gone the host ends after the time-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BASE, HOST_BINARY, withPortLock } from './harness.mjs';

test('the host starts chromium on its page and stops once the heartbeats cease', async () => {
  await withPortLock(async () => {
    const dir = mkdtempSync(join(tmpdir(), 'orvane-window-'));
    const chromium = execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
    // Headless, so the test needs no display; the host's six arguments follow untouched.
    const wrapper = join(dir, 'browser.sh');
    const rootFlag = process.getuid?.() === 0 ? '--no-sandbox' : '';
    writeFileSync(wrapper, `#!/bin/sh\nprintf '%s\\n' "$@" > "${dir}/args"\nexec "${chromium}" --headless=new ${rootFlag} ` +
      '--disable-gpu --disable-background-networking --disable-component-update --disable-sync "$@"\n');
    chmodSync(wrapper, 0o755);
    const env = { ...process.env, HOME: dir, LocalAppData: join(dir, 'local'), QV_HOME: join(dir, 'cfg'),
      QV_BROWSER: wrapper, QV_TIMEOUT: '10' };
    delete env.QV_NOBROWSER;
    const host = spawn(HOST_BINARY, [], { env, stdio: 'ignore' });
    const exited = new Promise((resolve) => host.on('exit', (code) => resolve(code)));
    try {
      const profile = join(dir, 'local', 'Orvane_Nouveau', 'profil');
      const deadline = Date.now() + 20000;
      // The page is running once chromium has written its storage for the origin.
      while (!existsSync(join(profile, 'Default', 'IndexedDB')) && !existsSync(join(profile, 'Default', 'Service Worker'))) {
        assert.ok(Date.now() < deadline, 'the page never ran in the window');
        await new Promise((r) => setTimeout(r, 250));
      }
      const args = readFileSync(join(dir, 'args'), 'utf8').trim().split('\n');
      // The command line, which any account can read, carries only a one-time code for the page key.
      const code = /^--app=http:\/\/127\.0\.0\.1:47831\/#qvc=([0-9a-f]{32})$/.exec(args[0])?.[1];
      assert.ok(code, args[0]);
      assert.deepEqual(args.slice(1), [`--user-data-dir=${profile}`, '--no-first-run',
        '--no-default-browser-check', '--window-size=1400,900', '--disable-features=Translate']);
      await new Promise((r) => setTimeout(r, 1500));
      // The window has used it: read from the process list now, it gives nothing, and the host says so.
      const replay = await fetch(BASE + '__key', { method: 'POST', headers: { 'X-QV': '1', 'X-QV-Code': code } });
      assert.equal(replay.status, 403);
      assert.match(readFileSync(join(dir, 'local', 'Orvane_Nouveau', 'journal.txt'), 'utf8'),
        /code d'ouverture de la fenêtre présenté (deux fois|une seconde fois) : refusé/);
      execFileSync('pkill', ['-f', `user-data-dir=${profile}`]);
      // Without any heartbeat the host would wait 120 s; after one, the 10 s time-out.
      const started = Date.now();
      const exitCode = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 30000))]);
      assert.equal(exitCode, 0);
      assert.ok(Date.now() - started < 25000);
      const log = readFileSync(join(dir, 'local', 'Orvane_Nouveau', 'journal.txt'), 'utf8');
      assert.match(log, /démarrage Nouveau, serveur propriétaire=true, navigateur=/);
      assert.match(log, /plus de signal de la page depuis 1[0-9] s : arrêt/);
    } finally {
      host.kill('SIGKILL');
      // A failed check must not leave the window running (pkill answers 1 when none is left).
      try {
        execFileSync('pkill', ['-f', `user-data-dir=${join(dir, 'local')}`]);
      } catch (error) {
        if (error.status !== 1) throw error;
      }
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
