// One writing window per store. Each window writes the whole document, so two windows writing
// would silently undo each other's work: the holder of a Web Lock writes, any other window only
// reads, says so in a banner and can take over. Without Web Locks a BroadcastChannel stands in.
import { EDITION } from '../edition.js';
import { el } from '../ui/dom.js';

const LOCK_NAME = `orvane_${EDITION.id}_ecriture`;
// Without Web Locks, this long for a holding window to answer.
const PROBE_MS = 300;
// A holder that does not let go in this time (a frozen window) loses the lock anyway.
const RELEASE_WAIT_MS = 3000;
const BANNER_ID = 'qv-other-window';

export const LOCK_TEXTS = {
  busy: 'Le logiciel est déjà ouvert dans une autre fenêtre. Cette fenêtre n\'enregistre rien, ' +
    'pour ne pas écraser le travail fait dans l\'autre.',
  taken: 'Le logiciel a été repris dans une autre fenêtre, qui enregistre désormais les modifications. ' +
    'Cette fenêtre n\'enregistre plus rien.',
  takeOver: 'Travailler dans cette fenêtre',
  takingOver: 'Reprise en cours…',
  refused: 'Rien n\'a été enregistré : le logiciel est ouvert dans une autre fenêtre.',
};

let role = 'holder';
let claimed = null;
let releaseHeld = null;
let channel = null;
let beforeRelease = async () => true;
let waitingForRelease = null;
// "locks" when Web Locks decide who writes, "channel" when the BroadcastChannel stands in.
let mode = 'channel';

export function isWriter() {
  return role === 'holder';
}

function openChannel() {
  if (channel || typeof BroadcastChannel === 'undefined') return channel;
  channel = new BroadcastChannel(LOCK_NAME);
  channel.onmessage = (event) => { onMessage(event.data || {}).catch(showFailure); };
  return channel;
}

function showFailure(error) {
  const text = LOCK_TEXTS.refused + ' (' + (error?.message || String(error)) + ')';
  showBanner(text);
}

async function onMessage(message) {
  if (message.t === 'who' && role === 'holder') channel.postMessage({ t: 'holder' });
  if (message.t === 'released' && waitingForRelease) waitingForRelease();
  if (message.t !== 'release' || role !== 'holder') return;
  // The latest change reaches the disk before the other window reads it.
  await beforeRelease();
  role = 'reader';
  if (releaseHeld) {
    releaseHeld();
    releaseHeld = null;
  }
  channel.postMessage({ t: 'released' });
  showBanner(LOCK_TEXTS.taken);
}

function locksAvailable() {
  return typeof navigator !== 'undefined' && !!navigator.locks && typeof navigator.locks.request === 'function';
}

// Resolves true once this window holds the lock, false when another one holds it (ifAvailable).
function requestLock(options) {
  return new Promise((resolve, reject) => {
    let granted = false;
    navigator.locks.request(LOCK_NAME, options, (lock) => {
      if (!lock) {
        resolve(false);
        return undefined;
      }
      granted = true;
      resolve(true);
      return new Promise((done) => { releaseHeld = done; });
    }).then(() => true, (error) => {
      // Another window took the lock by force: from now on this one only reads.
      if (granted) {
        role = 'reader';
        releaseHeld = null;
        showBanner(LOCK_TEXTS.taken);
      } else reject(error);
    });
  });
}

async function probeChannel() {
  const ch = openChannel();
  if (!ch) return true;
  return new Promise((resolve) => {
    const answer = (event) => {
      if (event.data?.t !== 'holder') return;
      ch.removeEventListener('message', answer);
      clearTimeout(timer);
      resolve(false);
    };
    const timer = setTimeout(() => {
      ch.removeEventListener('message', answer);
      resolve(true);
    }, PROBE_MS);
    ch.addEventListener('message', answer);
    ch.postMessage({ t: 'who' });
  });
}

// Decides once, at start, whether this window writes. RELEASE is awaited before handing over.
export function claimWriter({ onRelease } = {}) {
  if (onRelease) beforeRelease = onRelease;
  if (!claimed) claimed = decide();
  return claimed;
}

// Locks refused by the browser (an opaque origin, a policy) leave the channel to decide.
async function lockOrProbe() {
  if (!locksAvailable()) return probeChannel();
  try {
    const held = await requestLock({ ifAvailable: true });
    mode = 'locks';
    return held;
  } catch {
    return probeChannel();
  }
}

async function decide() {
  openChannel();
  const holder = await lockOrProbe();
  role = holder ? 'holder' : 'reader';
  if (!holder) showBanner(LOCK_TEXTS.busy);
  return role;
}

function waitForReleased() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, RELEASE_WAIT_MS);
    waitingForRelease = () => {
      clearTimeout(timer);
      resolve();
    };
  });
}

// Asks the holding window to save and let go, then reloads to start from what it saved.
export async function takeOver() {
  openChannel()?.postMessage({ t: 'release' });
  if (mode === 'locks') {
    const timeout = new AbortController();
    const timer = setTimeout(() => timeout.abort(), RELEASE_WAIT_MS);
    try {
      await requestLock({ signal: timeout.signal });
    } catch (error) {
      if (error?.name !== 'AbortError') throw error;
      await requestLock({ steal: true });
    } finally {
      clearTimeout(timer);
    }
  } else {
    await waitForReleased();
  }
  location.reload();
}

function showBanner(text) {
  if (typeof document === 'undefined') return;
  document.getElementById(BANNER_ID)?.remove();
  const action = el('button', {
    type: 'button',
    className: 'qv-btn',
    onclick: () => {
      action.disabled = true;
      action.textContent = LOCK_TEXTS.takingOver;
      takeOver().catch(showFailure);
    },
  }, LOCK_TEXTS.takeOver);
  const banner = el('div', {
    id: BANNER_ID,
    role: 'alert',
    style: {
      position: 'fixed', top: '0', left: '0', right: '0', zIndex: '2147483000', display: 'flex', gap: '12px',
      alignItems: 'center', justifyContent: 'center', flexWrap: 'wrap', padding: '10px 16px',
      background: '#fff1c7', color: '#3b2c00', borderBottom: '2px solid #d9a400', font: '15px sans-serif',
    },
  }, el('span', { className: 'qv-other-window-text' }, text), action);
  document.body.append(banner);
}
