// The browser store and the in-memory document: loading with its migrations, the deferred save,
// the read-only refusal, and the sealing of protected entries. It knows nothing of the screen: it
// announces what happened (onStoreEvent) and asks what it cannot do itself of the hooks given at
// start-up (configureStore, from app/connect.js).
import { EDITION } from '../edition.js';
import {
  defaultDocument, prepareDocument, migrationPlan, migrateDocument, validateDocument, nextCounterIn,
  initialAdministrator, isPlainObject,
} from './document.js';
import { newId } from '../values.js';
import { isSealed, sealValue, openSealed } from '../protection/sealing.js';
import { openKvDatabase, kvTransaction } from './kv_database.js';
import { claimWriter, isWriter, LOCK_TEXTS } from './store_lock.js';
import {
  startSaveWorker, workerActive, workerTracking, readThroughWorker, openThroughWorker, trackDocument, resetWorker,
  setWorkerKey, saveThroughWorker,
} from './save_channel.js';

// The writer worker's code, put in by the build; absent under node.
const SAVE_WORKER_SOURCE = typeof QV_SAVE_WORKER === 'string' ? QV_SAVE_WORKER : '';

const DB_NAME = `orvane_${EDITION.id}`;
const LOCAL_PREFIX = 'qv_';
const SAVE_DELAY_MS = 200;
// Entries sealed while the at-rest protection is on; no other entry is ever sealed.
export const SEALED_KEYS = ['db', 'snaps', 'db_prev'];

export const STORE_TEXTS = {
  saveFailed: 'Enregistrement impossible : ',
  readOnly: 'Lecture seule : votre profil ne peut pas modifier cette page. Rien n\'a été enregistré.',
  noRecord: 'Base protégée : informations de protection introuvables.',
  locked: 'Base protégée : déverrouillage nécessaire.',
  unreadable: 'Les données enregistrées sont illisibles.',
};

let connection = null;
let kind = '';
let opening = null;
let current = null;
let changes = 0;
let timer = 0;
let writing = Promise.resolve(true);
let guard = () => false;
let key = null;
let warning = '';
// What the store holds of the journal: the last entry written, or null for an empty journal.
let writtenMark = { entry: null };
const listeners = new Map();
let hooks = { unlock: null, beforeMigration: null };

function emit(name, detail) {
  for (const fn of listeners.get(name) || []) fn(detail);
}

/*
 * Events: "loaded" and "replaced" (the document), "saved", "save-failed" ({ error, rethrown }: a
 * rethrown failure is the caller's to report), "refused" (a write on a read-only page, undone),
 * "other-window" (a write refused because another window holds the store), "migrated" (the
 * migration's journal entry, { action, detail, extra }, to be written before the flush after it).
 */
export function onStoreEvent(name, fn) {
  listeners.set(name, [...(listeners.get(name) || []), fn]);
  return () => listeners.set(name, (listeners.get(name) || []).filter((f) => f !== fn));
}

/*
 * unlock(record) resolves to the key of a protected database (the unlock screen); without it such
 * a database cannot be opened. beforeMigration(reason) takes the restore point of a migration and
 * is awaited before the document changes.
 */
export function configureStore({ unlock = null, beforeMigration = null } = {}) {
  hooks = { unlock, beforeMigration };
}

// A persistent store is only a request; a refusal changes nothing here.
function askPersistence() {
  const storage = typeof navigator !== 'undefined' ? navigator.storage : null;
  if (!storage || typeof storage.persist !== 'function') return Promise.resolve(false);
  return storage.persist().then((granted) => granted, () => false);
}

// Any failure to open means local storage instead: private windows and refusals stay usable.
const openIndexedDb = () => openKvDatabase(DB_NAME).catch(() => null);

export function openStore() {
  if (!opening) {
    opening = Promise.all([openIndexedDb(), askPersistence()]).then(([c]) => {
      connection = c;
      kind = c ? 'idb' : 'local';
      return c;
    });
  }
  return opening;
}

export function storeKind() {
  return kind;
}

const transaction = (mode, run) => kvTransaction(connection, mode, run);

// The entry as stored: a sealed value stays sealed.
export async function readRawEntry(name) {
  await openStore();
  if (connection) {
    const value = await transaction('readonly', (s) => s.get(name));
    return value === undefined ? null : value;
  }
  const text = localStorage.getItem(LOCAL_PREFIX + name);
  return text === null ? null : JSON.parse(text);
}

export async function readEntry(name) {
  const raw = await readRawEntry(name);
  if (!isSealed(raw)) return raw;
  if (!key) throw new Error(STORE_TEXTS.locked);
  return openSealed(key, raw);
}

async function storedForm(name, value) {
  if (value === undefined) return null;
  if (key && value !== null && SEALED_KEYS.includes(name)) return sealValue(key, value);
  return value;
}

function assertWriter() {
  if (!isWriter()) throw new Error(LOCK_TEXTS.refused);
}

// Several entries in one transaction: all of them are written, or none.
export async function writeEntries(pairs) {
  assertWriter();
  await openStore();
  const prepared = await Promise.all(pairs.map(async ([name, value]) => [name, await storedForm(name, value)]));
  if (connection) {
    await transaction('readwrite', (s) => {
      let last = null;
      for (const [name, value] of prepared) last = s.put(value, name);
      return last;
    });
    return;
  }
  for (const [name, value] of prepared) localStorage.setItem(LOCAL_PREFIX + name, JSON.stringify(value));
}

// Resolves once the write is committed to disk.
export function writeEntry(name, value) {
  return writeEntries([[name, value]]);
}

function lastEntry(doc) {
  const journal = Array.isArray(doc?.journal) ? doc.journal : [];
  return journal.length ? journal[journal.length - 1] : null;
}

// Entries of the in-memory journal that the store does not hold yet.
function unsavedJournal(doc) {
  const journal = Array.isArray(doc?.journal) ? doc.journal : [];
  const mark = writtenMark.entry;
  if (!mark) return journal.slice();
  const at = journal.indexOf(mark);
  if (at >= 0) return journal.slice(at + 1);
  return journal.filter((e) => String(e?.t) > String(mark.t));
}

async function writeDocument(doc, { fullKeys = true } = {}) {
  if (doc === current && workerTracking()) {
    assertWriter();
    let last = null;
    try {
      await saveThroughWorker(() => current, () => changes, () => { last = lastEntry(current); }, { fullKeys });
      writtenMark = { entry: last };
      return;
    } catch (error) {
      // A worker that gave up leaves the write to the page itself; a refused write is a failure.
      if (workerActive()) throw error;
    }
  }
  const last = lastEntry(doc);
  await writeEntry('db', doc);
  if (doc === current) writtenMark = { entry: last };
}

// The change is undone by reading the stored document back. Journal entries written on this page
// (refusals among them) are carried over to it and saved, so the trace of what was tried stays.
async function refuseReadOnly() {
  try {
    const stored = await readEntry('db');
    const kept = unsavedJournal(current);
    if (isPlainObject(stored)) {
      writtenMark = { entry: lastEntry(stored) };
      if (kept.length) stored.journal = [...(Array.isArray(stored.journal) ? stored.journal : []), ...kept];
      current = stored;
      changes += 1;
      if (kept.length) await writeDocument(stored);
    }
  } catch (error) {
    emit('save-failed', { error, rethrown: false });
  }
  emit('refused');
}

// A deferred save (scheduleSave) trusts announced keys; an explicit flush lists them all.
async function saveCurrent({ rethrow = false, deferred = false } = {}) {
  const doc = current;
  if (!doc) return false;
  if (!isWriter()) {
    emit('other-window');
    if (rethrow) throw new Error(LOCK_TEXTS.refused);
    return false;
  }
  if (guard()) {
    await refuseReadOnly();
    return false;
  }
  try {
    await writeDocument(doc, { fullKeys: !deferred });
  } catch (error) {
    emit('save-failed', { error, rethrown: rethrow });
    if (rethrow) throw error;
    return false;
  }
  emit('saved');
  return true;
}

// Writes run one after the other, so an older state can never land after a newer one.
function queueSave(options) {
  const run = writing.then(() => saveCurrent(options));
  writing = run.then((ok) => ok, () => false);
  return run;
}

export function scheduleSave() {
  changes += 1;
  clearTimeout(timer);
  timer = setTimeout(() => {
    timer = 0;
    queueSave({ deferred: true });
  }, SAVE_DELAY_MS);
}

// Resolves true once written, false when the write failed (the notice is shown) or was refused.
// With { rethrow: true } a failure rejects instead, for callers that must undo their own step.
export function flushSave(options) {
  clearTimeout(timer);
  timer = 0;
  return queueSave(options);
}

/*
 * A change that must be on disk before anyone is told of it (money; `writeNow` in
 * core/operations.js chains its journal entries first): it is written at once. When it cannot be written (another window holds the store,
 * the page is read-only, the write failed) it is undone by reading the stored document back, so
 * that nothing on screen shows what the disk does not hold. Resolves true once written.
 */
export async function saveNow() {
  if (await flushSave()) return true;
  await takeStoredBack();
  return false;
}

async function takeStoredBack() {
  let stored;
  try {
    stored = await readEntry('db');
  } catch (error) {
    emit('save-failed', { error, rethrown: false });
    return;
  }
  if (!isPlainObject(stored)) return;
  current = stored;
  changes += 1;
  writtenMark = { entry: lastEntry(stored) };
  // The worker's copy may hold the undone change: it starts again from the stored one.
  if (workerActive()) await resetWorker(stored).catch(() => {});
}

/*
 * Runs FN once the writes queued so far, and a deferred save still waiting, are done; no write
 * starts while it runs. The writer worker's copy is then the document as last saved.
 */
export function afterSaves(fn) {
  if (timer) {
    clearTimeout(timer);
    timer = 0;
    queueSave({ deferred: true });
  }
  const run = writing.then(() => fn());
  writing = run.then(() => true, () => false);
  return run;
}

export function changeCount() {
  return changes;
}

export function db() {
  return current;
}

// The shell says whether the page on screen is read-only for the user: fn() → true refuses writes.
export function setWriteGuard(fn) {
  guard = typeof fn === 'function' ? fn : () => false;
}

export function nextCounter(name) {
  const value = nextCounterIn(current, name);
  scheduleSave();
  return value;
}

export function protectionKey() {
  return key;
}

// Re-seals the protected entries under NEWKEY (null: in clear) and writes RECORD as "dbenc", all in
// one transaction. On failure the previous key is back in force and the store is unchanged.
export function rekeyStore(newKey, record) {
  assertWriter();
  // In the chain of writes, so that no save sealed with the old key can land after this one.
  const run = writing.then(() => rekey(newKey, record));
  writing = run.then(() => true, () => false);
  return run;
}

async function rekey(newKey, record) {
  const snaps = await readEntry('snaps');
  const prev = await readEntry('db_prev');
  const previous = key;
  const pairs = [['dbenc', record], ['db', current]];
  if (snaps !== null) pairs.push(['snaps', snaps]);
  if (prev !== null) pairs.push(['db_prev', prev]);
  clearTimeout(timer);
  timer = 0;
  const last = lastEntry(current);
  key = newKey;
  try {
    await setWorkerKey(newKey);
    await writeEntries(pairs);
  } catch (error) {
    key = previous;
    await setWorkerKey(previous).catch(() => {});
    throw error;
  }
  writtenMark = { entry: last };
}

// Its administrator has no password yet: the first-start card asks for one.
function freshDocument() {
  const doc = defaultDocument();
  doc.users.push(initialAdministrator(newId()));
  return doc;
}

// Read through the writer worker when there is one, so that its copy is the page's own from the start.
async function readStoredDocument() {
  if (kind === 'idb' && startSaveWorker(SAVE_WORKER_SOURCE)) {
    try {
      return { raw: await readThroughWorker(DB_NAME), viaWorker: true };
    } catch {
      // No worker for this session; the page reads and writes by itself.
    }
  }
  return { raw: await readRawEntry('db'), viaWorker: false };
}

async function openStoredDocument() {
  let { raw, viaWorker } = await readStoredDocument();
  if (isSealed(raw)) {
    const record = await readRawEntry('dbenc');
    if (!isPlainObject(record)) throw new Error(STORE_TEXTS.noRecord);
    if (!hooks.unlock) throw new Error(STORE_TEXTS.locked);
    key = await hooks.unlock(record);
    raw = viaWorker && workerActive() ? await openThroughWorker(key) : await openSealed(key, raw);
  }
  if (raw !== null && viaWorker && workerActive()) trackDocument(raw);
  if (raw !== null && !isPlainObject(raw)) throw new Error(STORE_TEXTS.unreadable);
  return raw;
}

// Start-up: open, unlock when protected, create or complete, migrate. Throws when no document can
// be loaded (protection record missing, unreadable data); the caller shows the message.
export async function loadDocument() {
  await openStore();
  await claimWriter({ onRelease: () => flushSave() });
  const stored = await openStoredDocument();
  if (!stored) {
    current = freshDocument();
    writtenMark = { entry: null };
    if (isWriter()) {
      await writeDocument(current).catch((error) => emit('save-failed', { error, rethrown: false }));
    }
    if (workerActive()) await resetWorker(current);
  } else {
    current = stored;
    writtenMark = { entry: lastEntry(stored) };
  }
  await settleDocument(current, { restorePoint: true });
  emit('loaded', current);
  return current;
}

// Completion and migration of the current document, with the journal entry and the flush.
async function settleDocument(doc, { restorePoint }) {
  prepareDocument(doc);
  const plan = migrationPlan(doc);
  warning = plan.warning;
  if (!plan.needed) return;
  if (restorePoint && plan.restorePoint && hooks.beforeMigration) await hooks.beforeMigration(plan.restorePoint);
  const result = migrateDocument(doc);
  emit('migrated', result.journal);
  await flushSave();
}

/*
 * The one door for a document from outside or from a restore point (restore, demonstration, import,
 * bridge): checked, completed, migrated, then it replaces the current one and is written. Answers
 * { error: "", saved } once in place (saved false: the write failed and was announced), or
 * { error: the refusal message, saved: false } with the current document untouched.
 */
export async function admitDocument(candidate) {
  const problem = validateDocument(candidate);
  if (problem) return { error: problem, saved: false };
  current = candidate;
  changes += 1;
  writtenMark = { entry: null };
  emit('replaced', candidate);
  await settleDocument(candidate, { restorePoint: false });
  return { error: '', saved: await flushSave() };
}

// The newer-version warning of the load, once per browser tab; "" when there is none to show.
export function takeLoadWarning() {
  if (!warning) return '';
  try {
    if (sessionStorage.getItem('qv_migwarn')) return '';
    sessionStorage.setItem('qv_migwarn', '1');
  } catch {
    // Without session storage the tab cannot remember it: the warning shows each time.
    return warning;
  }
  return warning;
}
