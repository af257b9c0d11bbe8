// How the store and the journal reach the screen: they know nothing of it, and are told once, at
// start-up, before the document is loaded (app/main.js; the store driver of the browser tests).
import { configureStore } from './core/store/store.js';
import { configureJournal } from './core/journal/journal.js';
import { currentUser, workstation } from './core/accounts/session.js';
import { unlockPrompt } from './core/protection/unlock_screen.js';
import { currentPage } from './core/shell/shell.js';
import { listenToStore } from './core/shell/store_view.js';
import { errorCode } from './core/ui/errors.js';
import { takeRestorePoint, configureRestorePoints } from './core/store/restore_points.js';
import { restorePoint } from './backup/backup_document.js';

export function connectStore() {
  configureRestorePoints({ make: restorePoint });
  configureStore({ unlock: unlockPrompt, beforeMigration: takeRestorePoint });
  configureJournal({
    who: () => ({ u: currentUser()?.login || '', m: currentPage()?.id || '', i: workstation() }),
    onError: (error) => { errorCode(error); },
  });
  listenToStore();
}
