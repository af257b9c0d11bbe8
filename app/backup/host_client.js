// The client of the host's backup interface "/__qv/bk/". The host answers only the window it
// opened: it hands that window a key in the address fragment "#qvk=<key>", which is kept in the
// tab's session storage and sent with every call. Without a key the host counts as absent.

const KEY_STORE = 'qv_hostkey';
const KEEP_ALIVE_LIMIT = 60000;

let memoryKey = '';

// Removes "qvk=<key>" from a fragment and says what it held: { key, rest } (rest without "#").
export function splitKeyFragment(hash) {
  const text = String(hash || '').replace(/^#/, '');
  const parts = text.split('&');
  let key = '';
  const rest = [];
  for (const part of parts) {
    if (part.startsWith('qvk=')) key = decodeURIComponent(part.slice(4));
    else if (part) rest.push(part);
  }
  return { key, rest: rest.join('&') };
}

// Called once at start: the key leaves the address bar (and the history) at once.
export function takeHostKey(win = globalThis.window) {
  if (!win || !win.location) return hostKey();
  const { key, rest } = splitKeyFragment(win.location.hash);
  if (key) {
    try {
      win.sessionStorage.setItem(KEY_STORE, key);
    } catch {
      // Without session storage the key lives in memory: a reload of the tab loses the host.
      memoryKey = key;
    }
    const url = win.location.pathname + win.location.search + (rest ? '#' + rest : '');
    win.history.replaceState(win.history.state, '', url);
  }
  return hostKey();
}

export function hostKey() {
  try {
    return globalThis.sessionStorage?.getItem(KEY_STORE) || memoryKey;
  } catch {
    return memoryKey;
  }
}

const errorOf = (answer, status) => (answer && typeof answer.error === 'string' && answer.error) || `Erreur ${status}`;

/*
 * One call: GET without BODY, else POST of BODY as JSON. Resolves with the answer object, rejects
 * with an Error whose message is the host's error, or "Erreur <status>". FETCH is injectable.
 */
export async function hostCall(action, body, { fetch: doFetch = globalThis.fetch, key = hostKey() } = {}) {
  if (!key) throw new Error('hôte absent');
  const json = body === undefined ? undefined : JSON.stringify(body);
  const response = await doFetch('/__qv/bk/' + action, {
    method: json === undefined ? 'GET' : 'POST',
    headers: { 'X-QV': '1', 'X-QV-Key': key, 'Content-Type': 'application/json' },
    cache: 'no-store',
    keepalive: json !== undefined && json.length < KEEP_ALIVE_LIMIT,
    body: json,
  });
  let answer = null;
  try {
    answer = await response.json();
  } catch {
    answer = null;
  }
  if (!response.ok || !answer || typeof answer !== 'object' || answer.ok === false) {
    throw new Error(errorOf(answer, response.status));
  }
  return answer;
}

export const fileAction = (name) => 'file?name=' + encodeURIComponent(name);
