// The end of a page operation whose logic returned { ok, error, journal, notice }: a refusal
// is journalled and shown; a change is saved, journalled, announced and redrawn, in that order.
import { scheduleSave } from './store/store.js';
import { logEntries } from './journal/journal.js';
import { notify } from './ui/notices.js';
import { redrawKeepScroll } from './shell/shell.js';

export function finishOperation(result) {
  if (!result.ok) {
    logEntries(result.journal);
    if (result.error) notify(result.error, result.kind === 'info' ? 'info' : true);
    return false;
  }
  scheduleSave();
  logEntries(result.journal);
  if (result.notice) notify(result.notice);
  redrawKeepScroll();
  return true;
}
