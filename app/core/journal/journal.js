// The operations journal of the current document: every entry is written here, chained by
// SHA-256 to the one before it, and saved with the document. Who acts, on which page and at which
// workstation is asked of the context given at start-up (configureJournal, from app/connect.js).
import { db, scheduleSave, onStoreEvent } from '../store/store.js';
import { createJournalChain, makeEntry, verifyJournalEntries, sortedJournal as sortedOf } from './journal_chain.js';

const NO_CONTEXT = () => ({ u: '', m: '', i: '' });
let context = NO_CONTEXT;
let reportError = () => {};

// A failed chain step leaves its entry without value, which the verification then names; the
// cause goes to the technical log for support.
const chain = createJournalChain({
  onChained: () => scheduleSave(),
  onError: (error) => { reportError(error); },
});

/*
 * who() answers { u: login, m: page id, i: workstation code } of the moment; onError(error) keeps
 * the cause of a failed chain step in the technical log.
 */
export function configureJournal({ who = NO_CONTEXT, onError = () => {} } = {}) {
  context = who;
  reportError = onError;
}

/*
 * extra: { r, o, id (kept as oid), old, nw }, each optional, and u for entries about an account
 * while nobody is logged in (password recovery, refused logins). Returns the entry, or null when
 * no document is loaded.
 */
export function logOperation(action, detail, extra = {}) {
  const doc = db();
  if (!doc) return null;
  const { u, m, i } = context();
  const entry = makeEntry({ t: new Date().toISOString(), u: u || '', m: m || '', i: i || '' }, action, detail, extra || {});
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

// The store's migration names its entry; it is written before the flush that follows.
onStoreEvent('migrated', (entry) => logOperation(entry.action, entry.detail, entry.extra));
