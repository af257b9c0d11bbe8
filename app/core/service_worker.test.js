import { test } from 'node:test';
import assert from 'node:assert/strict';
import { registerServiceWorker } from './service_worker.js';

function fakeNavigator({ controlled }) {
  const listeners = {};
  const calls = [];
  return {
    calls,
    fire: (name) => listeners[name]?.(),
    serviceWorker: {
      controller: controlled ? {} : null,
      addEventListener: (name, fn) => { listeners[name] = fn; },
      register: async (url, options) => {
        calls.push(['register', url, options]);
        return { update: async () => calls.push(['update']) };
      },
    },
  };
}

test('registers sw.js without the HTTP cache and asks for an update', async () => {
  const nav = fakeNavigator({ controlled: false });
  await registerServiceWorker(nav, { protocol: 'http:', reload: () => {} });
  assert.deepEqual(nav.calls, [['register', 'sw.js', { updateViaCache: 'none' }], ['update']]);
});

test('reloads once on a new controller, only when a worker controlled the page at load', async () => {
  for (const [controlled, changes, reloads] of [[true, 2, 1], [false, 2, 0]]) {
    const nav = fakeNavigator({ controlled });
    let count = 0;
    await registerServiceWorker(nav, { protocol: 'http:', reload: () => { count += 1; } });
    for (let i = 0; i < changes; i++) nav.fire('controllerchange');
    assert.equal(count, reloads, `controlled=${controlled}`);
  }
});

test('does nothing on a page that was not loaded over HTTP', async () => {
  const nav = fakeNavigator({ controlled: false });
  assert.equal(await registerServiceWorker(nav, { protocol: 'file:', reload: () => {} }), null);
  assert.deepEqual(nav.calls, []);
});
