import { test } from 'node:test';
import assert from 'node:assert/strict';
import { takeHostKey, hostCall, hostKey, exchangeCode } from './host_client.js';

const KEY = 'ab'.repeat(32);

// A tab: its address, history and session storage, seen by the module as the page's own.
function fakeWindow(hash) {
  const stored = new Map();
  const win = {
    location: { pathname: '/', search: '', hash },
    history: { state: null, replaceState(state, title, url) { win.replaced = url; } },
    sessionStorage: { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, v) },
  };
  globalThis.sessionStorage = win.sessionStorage;
  return win;
}

// The same tab after a reload, at the address HASH.
function fakeWindowKeeping(win, hash) {
  return { ...win, location: { ...win.location, hash } };
}

// The host's "/__key": each code it gave is good once.
function fakeHost(codes) {
  const seen = [];
  const live = new Map(codes);
  const fetch = async (url, init) => {
    seen.push({ url, init });
    if (url === '/__key') {
      const key = live.get(init.headers['X-QV-Code']);
      live.delete(init.headers['X-QV-Code']);
      return { ok: !!key, status: key ? 200 : 403, text: async () => key || 'forbidden\n' };
    }
    return { ok: true, status: 200, json: async () => ({ ok: true, sent: init.headers['X-QV-Key'] }) };
  };
  return { seen, fetch };
}

test('the window exchanges its opening code once and sends the key it got', async () => {
  const host = fakeHost([['c0de', KEY]]);
  const win = fakeWindow('#qvc=c0de&/eleves');
  const taking = takeHostKey(win, host.fetch);
  // The code leaves the address before the answer comes.
  assert.equal(win.replaced, '/#/eleves');
  // A call made meanwhile waits for the key instead of finding the host absent.
  const answer = await hostCall('status', undefined, { fetch: host.fetch });
  assert.equal(await taking, KEY);
  assert.equal(answer.sent, KEY);
  assert.equal(hostKey(), KEY);
  assert.deepEqual(host.seen[0].init.headers, { 'X-QV': '1', 'X-QV-Code': 'c0de' });
  assert.equal(host.seen[0].init.method, 'POST');
  // A reload keeps the key of the tab without any code.
  assert.equal(await takeHostKey(fakeWindowKeeping(win, ''), host.fetch), KEY);
  assert.equal(host.seen.filter((s) => s.url === '/__key').length, 1);
});

test('a refused or strange answer gives no key, and the host counts as absent', async () => {
  const cases = [
    ['refused', async () => ({ ok: false, status: 403, text: async () => 'forbidden\n' })],
    ['not a key', async () => ({ ok: true, status: 200, text: async () => '<html>' })],
    ['unreachable', async () => { throw new TypeError('Failed to fetch'); }],
  ];
  for (const [name, fetch] of cases) {
    assert.equal(await exchangeCode('c0de', fetch), '', name);
    const win = fakeWindow('#qvc=c0de');
    assert.equal(await takeHostKey(win, fetch), '', name);
    await assert.rejects(hostCall('status', undefined, { fetch }), { message: 'hôte absent' }, name);
  }
  // An older host's key in the address is dropped without asking anything.
  const host = fakeHost([]);
  const win = fakeWindow('#qvk=' + KEY);
  assert.equal(await takeHostKey(win, host.fetch), '');
  assert.equal(win.replaced, '/');
  assert.equal(host.seen.length, 0);
});
