// The calls to the Access bridge: its settings in local storage, the token held in memory only,
// the session, and the one request routine with its French errors.
import { isLoopbackAddress, baseAddress } from './access_logic.js';

export const BRIDGE_TEXTS = {
  notLinked: 'Pont non relié : saisissez le jeton puis « Relier et tester ».',
  unreachable: 'Pont Access injoignable : lancez « Lancer_Pont_Access.bat » puis vérifiez l\'adresse.',
  expired: 'Session du pont expirée ou fermée : saisissez à nouveau le jeton puis « Relier et tester ».',
  timeout: 'Délai dépassé.',
  status: (n) => `Erreur ${n}`,
};

const SETTINGS_KEY = 'qv_bridge';
const CALL_LIMIT_MS = 120000;
const DEFAULTS = { url: 'http://127.0.0.1:8765', auto: false, linked: false };

// Only a page opened from a file keeps the token: served over HTTP, the session cookie stands for it.
let token = '';
const fromFile = () => globalThis.location?.protocol === 'file:';

function storedSettings() {
  try {
    const value = JSON.parse(localStorage.getItem(SETTINGS_KEY) || 'null');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

export function readSettings() {
  const s = storedSettings();
  return {
    url: typeof s.url === 'string' && s.url ? s.url : DEFAULTS.url,
    auto: s.auto === true,
    linked: s.linked === true,
  };
}

export function saveSettings(next) {
  const { url, auto, linked } = { ...readSettings(), ...next };
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ url, auto: !!auto, linked: !!linked }));
  } catch {
    // Without local storage the settings last as long as the page.
  }
}

export const holdsToken = () => token !== '';
export const bridgeReady = () => readSettings().linked || holdsToken();

class BridgeError extends Error {}
const fail = (message) => new BridgeError(message);

async function send(path, { method = 'GET', body = null, bearer = token } = {}) {
  const { url } = readSettings();
  // Checked again here: an address edited in storage must not carry the token elsewhere.
  if (!isLoopbackAddress(url)) throw fail('Par sécurité, l\'adresse doit être http://127.0.0.1:PORT (le pont tourne sur cet ordinateur).');
  const headers = {};
  if (body !== null) headers['Content-Type'] = 'application/json';
  if (bearer) headers.Authorization = 'Bearer ' + bearer;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), CALL_LIMIT_MS);
  let response;
  try {
    response = await fetch(baseAddress(url) + path, {
      method, headers, body: body === null ? undefined : body, cache: 'no-store', signal: abort.signal,
      credentials: fromFile() ? 'omit' : 'include',
    });
  } catch {
    throw fail(abort.signal.aborted ? BRIDGE_TEXTS.timeout : BRIDGE_TEXTS.unreachable);
  } finally {
    clearTimeout(timer);
  }
  let data = null;
  try {
    data = await response.json();
  } catch {
    data = null;
  }
  if (response.status === 401) {
    saveSettings({ linked: false });
    throw fail(BRIDGE_TEXTS.expired);
  }
  if (!response.ok) throw fail(typeof data?.error === 'string' && data.error ? data.error : BRIDGE_TEXTS.status(response.status));
  return data;
}

// Opens a session with TYPED; the token stays in memory only when the page was opened from a file.
export async function openSession(typed) {
  await send('/api/session', { method: 'POST', body: JSON.stringify({ jeton: typed }), bearer: '' });
  token = fromFile() ? typed : '';
  saveSettings({ linked: true });
}

// Every call but the session's and the logout's.
export function bridgeCall(path, payload = null) {
  if (!bridgeReady()) return Promise.reject(fail(BRIDGE_TEXTS.notLinked));
  return send(path, payload === null ? {} : { method: 'POST', body: JSON.stringify(payload) });
}

export async function unlinkBridge() {
  try {
    await send('/api/logout', { method: 'POST', body: '{}' });
  } catch {
    // The session is forgotten here whatever the bridge answers.
  }
  token = '';
  saveSettings({ linked: false });
}

// A token older versions left in the settings leaves storage at once and reopens a session once.
export async function adoptStoredToken() {
  const stored = storedSettings();
  if (typeof stored.jeton !== 'string' && typeof stored.token !== 'string') return;
  const old = stored.jeton || stored.token || '';
  saveSettings({});
  if (!old) return;
  try {
    await openSession(old);
  } catch {
    // Ignored: the administrator links again from the page.
  }
}
