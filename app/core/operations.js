// The one end of every page operation, whose logic returned { ok, error, journal, notice }: a
// refusal is journalled and shown ("info" refusals as information); a change is saved, journalled,
// announced and redrawn, in that order. { redraw: false } is for a caller that draws what changed
// itself: a grid being typed in, a card being edited, a dialog that redraws once it has closed.
// { now: true } is for money: the change is written at once and the promise resolves true only once
// it is on disk (its notice shown then); a failed write undoes the change, so nothing on screen
// (a receipt, a balance) shows what the disk does not hold.
import { scheduleSave, saveNow } from './store/store.js';
import { logEntries, journalSettled, logOperation } from './journal/journal.js';
import { currentUser } from './accounts/session.js';
import { notify } from './ui/notices.js';
import { redrawKeepScroll } from './shell/shell.js';

export function finishOperation(result, { redraw = true, now = false } = {}) {
  if (!result.ok) {
    logEntries(result.journal);
    if (result.error) notify(result.error, result.kind === 'info' ? 'info' : true);
    return now ? Promise.resolve(false) : false;
  }
  scheduleSave();
  logEntries(result.journal);
  if (now) return writeNow().then((saved) => announce(result, redraw, saved));
  return announce(result, redraw, true);
}

// Money's write: its journal entries chained, then the document written at once (true once on disk).
export async function writeNow() {
  await journalSettled();
  return saveNow();
}

function announce(result, redraw, saved) {
  if (saved && result.notice) notify(result.notice);
  if (redraw) redrawKeepScroll();
  return saved;
}

// What a page hands an operation's logic: who acts, when, and how refusals are shown and journalled.
export function operationContext(extra = {}) {
  return { user: currentUser(), hooks: { notify: (m) => notify(m, true), logOperation }, now: new Date().toISOString(), ...extra };
}
