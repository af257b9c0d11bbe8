// The operations journal of the current document: every entry is written here, chained by
// SHA-256 to the one before it, and saved with the document.
import { db, scheduleSave } from '../store/store.js';
import { currentUser, workstation } from '../accounts/session.js';
import { currentPage } from '../shell/shell.js';
import { errorCode } from '../ui/errors.js';
import { createJournalChain, makeEntry, verifyJournalEntries, sortedJournal as sortedOf } from './journal_chain.js';

// A failed chain step leaves its entry without value, which the verification then names; the
// cause goes to the technical log for support.
const chain = createJournalChain({
  onChained: () => scheduleSave(),
  onError: (error) => { errorCode(error); },
});

/*
 * extra: { r, o, id (kept as oid), old, nw }, each optional, and u for entries about an account
 * while nobody is logged in (password recovery, refused logins). Returns the entry, or null when
 * no document is loaded.
 */
export function logOperation(action, detail, extra = {}) {
  const doc = db();
  if (!doc) return null;
  const context = {
    t: new Date().toISOString(),
    u: currentUser()?.login || '',
    m: currentPage()?.id || '',
    i: workstation(),
  };
  const entry = makeEntry(context, action, detail, extra || {});
  chain.append(doc, entry);
  scheduleSave();
  return entry;
}

// Entries as the logic modules return them: [{ action, detail, extra }].
export function logEntries(entries) {
  for (const e of entries || []) logOperation(e.action, e.detail, e.extra);
}

// Resolves once every chain value asked for so far is set.
export function journalSettled() {
  return chain.drain();
}

// { ok, n, legacy, at, msg } for the current document, once the pending chain steps have run.
export async function verifyJournal() {
  await chain.drain();
  const doc = db();
  return verifyJournalEntries(doc || { journal: [] });
}

export function sortedJournal() {
  return sortedOf(db() || { journal: [] });
}
