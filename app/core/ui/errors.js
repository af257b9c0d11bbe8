// Error codes for what breaks, the technical log "qv_tech", and the page-wide error handlers.
import { notify } from './notices.js';
import { errorMessage, codeOf, logEntry, pushLog, parseLog, routeOf, uncaughtText } from './error_logic.js';

const LOG_KEY = 'qv_tech';
const NOTICE_GAP_MS = 4000;

export function techLog() {
  try {
    return parseLog(localStorage.getItem(LOG_KEY));
  } catch {
    return [];
  }
}

// The log is a help for support; when storage is unusable the code is still shown.
function keep(entry) {
  try {
    localStorage.setItem(LOG_KEY, JSON.stringify(pushLog(techLog(), entry)));
    return true;
  } catch {
    return false;
  }
}

// The "SYS-" code of ERROR; the error is written at the front of the technical log.
export function errorCode(error) {
  const message = errorMessage(error);
  const code = codeOf(message);
  keep(logEntry({ code, message, now: new Date().toISOString(), route: routeOf(location.hash) }));
  return code;
}

let lastNotice = -Infinity;

// What an uncaught error does: code, log, and a notice at most every four seconds.
export function reportError(error) {
  const code = errorCode(error);
  console.error(code, error);
  const now = Date.now();
  if (now - lastNotice >= NOTICE_GAP_MS) {
    lastNotice = now;
    notify(uncaughtText(code), true);
  }
  return code;
}

// One pair of handlers per page, even when two bundles carry this module.
const INSTALLED = Symbol.for('orvane.errorHandlers');

export function installErrorHandlers(target = window) {
  if (target[INSTALLED]) return;
  target[INSTALLED] = true;
  target.addEventListener('error', (e) => { reportError(e.error ?? e.message); });
  target.addEventListener('unhandledrejection', (e) => { reportError(e.reason); });
}

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') installErrorHandlers(window);
