// One writing window per store. Each window writes the whole document, so two windows writing
// would silently undo each other's work: the holder of a Web Lock writes, any other window only
// reads, and the shell says so in a banner from which the user can take over (onLockNotice).
// Without Web Locks a BroadcastChannel stands in.
import { EDITION } from '../edition.js';

const LOCK_NAME = `orvane_${EDITION.id}_ecriture`;
// Without Web Locks, this long for a holding window to answer.
const PROBE_MS = 300;
// A holder that does not let go in this time (a frozen window) loses the lock anyway.
const RELEASE_WAIT_MS = 3000;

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
let announce = () => {};

// fn(text) is told each time this window stops writing or fails to take over, with what to show.
export function onLockNotice(fn) {
  announce = typeof fn === 'function' ? fn : () => {};
}

export function lockFailureText(error) {
  return LOCK_TEXTS.refused + ' (' + (error?.message || String(error)) + ')';
}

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
  announce(lockFailureText(error));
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
  announce(LOCK_TEXTS.taken);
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
        announce(LOCK_TEXTS.taken);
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
  if (!holder) announce(LOCK_TEXTS.busy);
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
