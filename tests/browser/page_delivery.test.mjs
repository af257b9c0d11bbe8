// The loader inflates the application document in the window; the heartbeat keeps going.
// The application is reached through the real login screen (loginAsAdmin of the harness).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, loginAsAdmin } from './harness.mjs';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

test('the base address runs the inflated application document under its own policy', async () => {
  const page = await session.newPage();
  const pings = [];
  page.on('request', (r) => { if (r.url().endsWith('/__ping')) pings.push(r.url()); });
  const violations = [];
  await page.exposeFunction('qvViolation', (v) => violations.push(v));
  await page.goto(BASE);
  await loginAsAdmin(page);
  assert.equal(await page.title(), 'Orvane');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
  const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
  assert.match(policy, /script-src 'sha256-[A-Za-z0-9+/]+=*'/);
  assert.match(policy, /connect-src 'self' http:\/\/127\.0\.0\.1:\* http:\/\/localhost:\*/);
  // The policy is in force: a script that it does not hash does not run.
  await page.evaluate(() => {
    document.addEventListener('securitypolicyviolation', (e) => window.qvViolation(e.violatedDirective));
    const s = document.createElement('script');
    s.textContent = 'window.qvInjected = 1';
    document.body.append(s);
  });
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.qvInjected), undefined);
  assert.ok(violations.some((v) => v.startsWith('script-src')), `violations: ${violations}`);
  assert.deepEqual(page.errors || [], []);
  assert.ok(pings.length >= 1, 'the first heartbeat went out');
});

test('the heartbeat keeps running in the application document', async () => {
  const page = await session.newPage();
  let pings = 0;
  page.on('request', (r) => { if (r.url().endsWith('/__ping')) pings += 1; });
  await page.clock.install();
  await page.goto(BASE);
  await loginAsAdmin(page);
  const first = pings;
  await page.clock.runFor(8000 * 3 + 100);
  await page.waitForTimeout(300);
  assert.ok(pings >= first + 3, `pings ${first} then ${pings}`);
});

test('the page registers the service worker from the host', async () => {
  const page = await session.newPage();
  await page.goto(BASE);
  const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).active.scriptURL);
  assert.equal(scope, BASE + 'sw.js');
});
