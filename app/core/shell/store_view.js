// What the screen shows of the store's announcements: failed writes, a write refused on a
// read-only page or in a second window, and the banner of a window that does not write.
import { onStoreEvent, STORE_TEXTS } from '../store/store.js';
import { LOCK_TEXTS, onLockNotice, takeOver, lockFailureText } from '../store/store_lock.js';
import { el } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { redrawShell } from './shell.js';

// A refusal repeated within this time raises no second notice.
const READ_ONLY_NOTICE_MS = 3000;
const OTHER_WINDOW_NOTICE_MS = 3000;
// The refused page is drawn again from the stored document once it has been read back.
const REDRAW_DELAY_MS = 50;
const BANNER_ID = 'qv-other-window';

const errorText = (error) => (error && error.message) || String(error || 'erreur inconnue');

function throttled(text, interval) {
  let last = -Infinity;
  return () => {
    const now = Date.now();
    if (now - last < interval) return;
    last = now;
    notify(text, true);
  };
}

function showBanner(text) {
  document.getElementById(BANNER_ID)?.remove();
  const action = el('button', {
    type: 'button',
    className: 'qv-btn',
    onclick: () => {
      action.disabled = true;
      action.textContent = LOCK_TEXTS.takingOver;
      takeOver().catch((error) => showBanner(lockFailureText(error)));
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

// Called once at start-up, before the document is loaded.
export function listenToStore() {
  const readOnly = throttled(STORE_TEXTS.readOnly, READ_ONLY_NOTICE_MS);
  const otherWindow = throttled(LOCK_TEXTS.refused, OTHER_WINDOW_NOTICE_MS);
  onStoreEvent('save-failed', ({ error, rethrown }) => {
    if (!rethrown) notify(STORE_TEXTS.saveFailed + errorText(error), true);
  });
  onStoreEvent('refused', () => {
    readOnly();
    setTimeout(() => redrawShell(), REDRAW_DELAY_MS);
  });
  onStoreEvent('other-window', otherWindow);
  onLockNotice(showBanner);
}
