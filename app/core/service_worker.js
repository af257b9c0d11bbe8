// Registers the host's service worker so that the page can be installed as an application.

// Reloads once when a new worker takes over a page that a worker already controlled,
// so that the window never runs a page from two builds at once.
export function registerServiceWorker(nav = globalThis.navigator, loc = globalThis.location) {
  if (!nav || !nav.serviceWorker || !loc || !/^https?:$/.test(loc.protocol)) return Promise.resolve(null);
  const hadController = !!nav.serviceWorker.controller;
  let reloaded = false;
  nav.serviceWorker.addEventListener('controllerchange', () => {
    if (!hadController || reloaded) return;
    reloaded = true;
    loc.reload();
  });
  return nav.serviceWorker.register('sw.js', { updateViaCache: 'none' })
    .then((reg) => reg.update().then(() => reg, () => reg))
    .catch(() => null);
}
