// Logging in and out of this tab, the automatic logout after inactivity, and the refusal of an
// open session whose staff record has been suspended. The decisions are in passwords.js and
// accounts_logic.js; this module applies them to the page.
import { db, flushSave, setWriteGuard, onStoreEvent } from '../store/store.js';
import { currentUser, setCurrentUser, rememberSession, restoreSession, pageVisible, isReadOnly } from './session.js';
import { logOperation, logEntries, journalSettled } from '../journal/journal.js';
import { notify } from '../ui/notices.js';
import { redrawShell, currentEffectivePage } from '../shell/shell.js';
import { todayIso } from '../values.js';
import { loginVerdict, applyLoginVerdict, sessionBarrier } from './passwords.js';
import { idleDelayMs, idleMinutes, idleNotice, logoutEntry } from './accounts_logic.js';

// What restarts the inactivity timer while someone is logged in.
const ACTIVITY_EVENTS = ['pointerdown', 'keydown', 'wheel', 'touchstart'];

let idleTimer = 0;

function stopIdleTimer() {
  clearTimeout(idleTimer);
  idleTimer = 0;
}

// A new delay of `school.verrou` minutes (15 when empty), none at 0 or without a user.
export function restartIdleTimer() {
  stopIdleTimer();
  const delay = currentUser() ? idleDelayMs(db()?.school) : 0;
  if (delay > 0) idleTimer = setTimeout(idleExpired, delay);
}

function idleExpired() {
  idleTimer = 0;
  if (!currentUser()) return;
  notify(idleNotice(idleMinutes(db()?.school)), 'warn');
  logout().catch((error) => notify(`Enregistrement impossible : ${error?.message || error}`, true));
}

function onActivity() {
  if (currentUser()) restartIdleTimer();
}

if (typeof document !== 'undefined') {
  for (const name of ACTIVITY_EVENTS) document.addEventListener(name, onActivity, { capture: true, passive: true });
}

// A reload of the tab keeps its login; a replaced document keeps it only when the account is in it.
onStoreEvent('loaded', (doc) => { restoreSession(doc); restartIdleTimer(); });
onStoreEvent('replaced', (doc) => { restoreSession(doc); restartIdleTimer(); });

/*
 * The store refuses every save while the page on screen is read-only for the user. What the
 * accounts write (failed-login counters, the journal of a login, a changed password) does not
 * come from that page, so those saves go through; the journal is chained first, so that the
 * stored entries carry their chain values.
 */
let accountSaves = 0;

function pageIsReadOnly() {
  const page = currentEffectivePage();
  return !!page && pageVisible(page) && isReadOnly(page);
}

// Once the shell has started (it sets the page guard), the guard learns of the account saves.
export function installAccountGuard() {
  setWriteGuard(() => accountSaves === 0 && pageIsReadOnly());
}

export async function saveAccountChange() {
  await journalSettled();
  accountSaves += 1;
  try {
    return await flushSave();
  } finally {
    accountSaves -= 1;
  }
}

/*
 * The user, null (wrong identifier or password, the screen says so) or "locked" (blocked
 * identifier, family account, suspended staff: the notice is already shown). A refusal answers
 * once it is on disk; a success answers { user, saved }: its write is started at once, and the
 * tab remembers the login for a reload only once that write has ended, so that no session outlives
 * a login that the stored journal does not hold.
 */
export async function login(identifier, password) {
  const doc = db();
  const verdict = await loginVerdict(doc, identifier, password, Date.now());
  // Counted on the document as it is now: attempts running side by side each count.
  const applied = applyLoginVerdict(doc, verdict, Date.now());
  if (verdict.outcome === 'locked') {
    notify(verdict.notice, true);
    return 'locked';
  }
  // Written at once: a reload must not forget a failure, nor a login.
  logEntries(applied.journal);
  if (verdict.outcome === 'wrong') {
    await saveAccountChange();
    return null;
  }
  if (verdict.outcome === 'refused') {
    setCurrentUser(null);
    notify(verdict.notice, true);
    await saveAccountChange();
    return 'locked';
  }
  setCurrentUser(verdict.user, { remember: false });
  restartIdleTimer();
  const saved = saveAccountChange();
  saved.finally(rememberSession).catch(() => {});
  return { user: verdict.user, saved };
}

export async function logout() {
  const user = currentUser();
  if (user) {
    const entry = logoutEntry(user);
    logOperation(entry.action, entry.detail);
  }
  setCurrentUser(null);
  stopIdleTimer();
  redrawShell();
  await saveAccountChange();
}

// The shell asks at each drawing: an open session of a suspended employee ends here.
export function endSuspendedSession(user) {
  const barrier = sessionBarrier(db(), user, todayIso());
  if (!barrier) return false;
  logEntries(barrier.journal);
  setCurrentUser(null);
  stopIdleTimer();
  notify(barrier.notice, true);
  return true;
}
