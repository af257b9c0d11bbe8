// The client of the host's backup interface "/__qv/bk/". The host answers only the window it
// opened. Its command line, which every account of the computer can read, carries only a
// one-time code in the address fragment "#qvc=<code>"; the page exchanges it at once for the
// window's key, kept in the tab's session storage and sent with every call. Without a key the
// host counts as absent.

const KEY_STORE = 'qv_hostkey';
const KEEP_ALIVE_LIMIT = 60000;
const KEY_FORM = /^[0-9a-f]{64}$/;

let memoryKey = '';
let exchanging = null;

// Removes "qvc=<code>" (and the key "qvk=" that older hosts put there, no longer accepted) from a
// fragment and says what it held: { code, rest } (rest without "#").
export function splitCodeFragment(hash) {
  const text = String(hash || '').replace(/^#/, '');
  let code = '';
  let found = false;
  const rest = [];
  for (const part of text.split('&')) {
    if (part.startsWith('qvc=')) {
      code = decodeURIComponent(part.slice(4));
      found = true;
    } else if (part.startsWith('qvk=')) found = true;
    else if (part) rest.push(part);
  }
  return { code, rest: rest.join('&'), found };
}

function keepKey(win, key) {
  try {
    win.sessionStorage.setItem(KEY_STORE, key);
  } catch {
    // Without session storage the key lives in memory: a reload of the tab loses the host.
    memoryKey = key;
  }
}

// The window's key for CODE: the host gives it once, within a few seconds of its start; '' when
// refused or unreachable.
export async function exchangeCode(code, doFetch = globalThis.fetch) {
  if (!code) return '';
  try {
    const response = await doFetch('/__key', { method: 'POST', headers: { 'X-QV': '1', 'X-QV-Code': code }, cache: 'no-store' });
    if (!response.ok) return '';
    const key = (await response.text()).trim();
    return KEY_FORM.test(key) ? key : '';
  } catch {
    return '';
  }
}

// Called once at start: the code leaves the address bar (and the history) at once, then is
// exchanged; resolves with the key the calls will send.
export function takeHostKey(win = globalThis.window, doFetch = globalThis.fetch) {
  if (!win || !win.location) return Promise.resolve(hostKey());
  const { code, rest, found } = splitCodeFragment(win.location.hash);
  if (!found) return Promise.resolve(hostKey());
  const url = win.location.pathname + win.location.search + (rest ? '#' + rest : '');
  win.history.replaceState(win.history.state, '', url);
  exchanging = exchangeCode(code, doFetch).then((key) => {
    if (key) keepKey(win, key);
    exchanging = null;
    return hostKey();
  });
  return exchanging;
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
export async function hostCall(action, body, options = {}) {
  return hostSend(action, body === undefined ? undefined : JSON.stringify(body), options);
}

// The first calls of a page may come while its code is still being exchanged.
export async function readyHostKey() {
  return (await (exchanging || hostKey())) || '';
}

/*
 * hostCall with its body already made: JSON as a text, or as UTF-8 bytes or a Blob of them (the
 * writer worker's backup). BASE: the page's origin, for a caller whose own address is not the page's.
 */
export async function hostSend(action, json, { fetch: doFetch = globalThis.fetch, key, base = '' } = {}) {
  if (key === undefined) key = await readyHostKey();
  if (!key) throw new Error('hôte absent');
  const response = await doFetch(base + '/__qv/bk/' + action, {
    method: json === undefined ? 'GET' : 'POST',
    headers: { 'X-QV': '1', 'X-QV-Key': key, 'Content-Type': 'application/json' },
    cache: 'no-store',
    keepalive: json !== undefined && (json.size ?? json.length) < KEEP_ALIVE_LIMIT,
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
