// The store and the journal under node, with no DOM: they load through local storage, announce
// what happened, and reach the screen only through the hooks they are given.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  loadDocument, db, flushSave, scheduleSave, admitDocument, configureStore, onStoreEvent, setWriteGuard, readEntry,
} from './store.js';
import { logOperation, configureJournal, journalSettled } from '../journal/journal.js';
import { DB_VERSION, defaultDocument } from './document.js';

// What a browser without IndexedDB offers: the store falls back to local storage.
function memoryStorage() {
  const items = new Map();
  return {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => { items.set(k, String(v)); },
    removeItem: (k) => { items.delete(k); },
  };
}

const legacy = (students) => ({ ...defaultDocument(), dbv: undefined, students, perms: undefined });

const points = [];
const events = [];

before(() => {
  // A channel left open would keep node running; without one this window simply writes.
  delete globalThis.BroadcastChannel;
  globalThis.localStorage = memoryStorage();
  configureStore({ beforeMigration: async (reason) => { points.push({ reason, dbv: db().dbv }); } });
  configureJournal({ who: () => ({ u: 'admin', m: 'test', i: 'P1' }) });
  for (const name of ['loaded', 'replaced', 'saved', 'save-failed', 'refused', 'migrated']) {
    onStoreEvent(name, () => events.push(name));
  }
});

test('a stored legacy document takes its restore point first, then is migrated and journalled', async () => {
  localStorage.setItem('qv_db', JSON.stringify(legacy([{ id: 's1', nom: 'Diallo' }])));
  const doc = await loadDocument();
  assert.equal(doc.dbv, DB_VERSION);
  // The point is taken while the document is still the stored one.
  assert.deepEqual(points, [{ reason: `avant migration 84 → ${DB_VERSION}`, dbv: undefined }]);
  await journalSettled();
  const entry = doc.journal.at(-1);
  assert.equal(entry.a, 'Migration de la base');
  assert.equal(entry.u, 'admin');
  assert.equal(entry.i, 'P1');
  assert.ok(events.includes('migrated') && events.includes('loaded'));
  await flushSave();
  const stored = JSON.parse(localStorage.getItem('qv_db'));
  assert.equal(stored.dbv, DB_VERSION);
  assert.equal(stored.journal.at(-1).a, 'Migration de la base');
});

test('admitDocument refuses an invalid document and leaves the current one in place', async () => {
  const before = db();
  for (const candidate of [null, { school: {} }, { school: {}, students: {} }]) {
    const answer = await admitDocument(candidate);
    assert.equal(answer.saved, false);
    assert.ok(answer.error);
    assert.equal(db(), before);
  }
});

test('admitDocument completes and migrates a document from outside without a restore point', async () => {
  points.length = 0;
  const answer = await admitDocument(legacy([{ id: 's2', nom: 'Traoré' }]));
  assert.deepEqual(answer, { error: '', saved: true });
  assert.equal(db().dbv, DB_VERSION);
  assert.deepEqual(db().perms, {});
  assert.deepEqual(points, []);
  assert.equal((await readEntry('db')).students[0].nom, 'Traoré');
});

test('a write on a read-only page is announced and undone from the stored document', async () => {
  const stored = db().school.nom;
  events.length = 0;
  setWriteGuard(() => true);
  db().school.nom = 'Refusé';
  logOperation('Essai', 'lecture seule', { r: 'REFUSÉ' });
  scheduleSave();
  assert.equal(await flushSave(), false);
  setWriteGuard(null);
  assert.ok(events.includes('refused'));
  assert.equal(db().school.nom, stored);
  assert.equal(db().journal.at(-1).a, 'Essai');
});
