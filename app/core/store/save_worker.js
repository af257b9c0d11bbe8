// The document writer, run in a worker: it holds its own copy of the stored document, changes it
// by the operations the page sends, and writes it whole under "db", so the page's main thread
// never copies the whole document. Messages are handled strictly in order.
import { applyOps } from './save_diff.js';
import { isSealed, openSealed, sealValue } from '../protection/sealing.js';
import { openKvDatabase, kvTransaction } from './kv_database.js';
import { withPoint } from './restore_point_list.js';
import { jsonLength } from '../json_size.js';

let connection = null;
let mirror = null;
let raw = null;
let key = null;
let queue = Promise.resolve();
// How a restore point is made of the copy: the backup files' serialisation, given by the entry of
// the worker's bundle (app/save_worker_main.js), as app/connect.js gives it to the page.
let makePoint = null;
// How a backup is made of the copy (app/backup/backup_job.js), given the same way, with the text
// of the copy's parts kept from one backup to the next (app/backup/backup_text_cache.js): told of
// every operation applied, so that a backup serialises only what changed since the last.
let makeBackup = null;
let textCache = null;
let applyChanges = applyOps;
let prepareBytes = null;
// The bytes of the next backup are made ahead, while nothing else is asked: this long after the
// document is opened, so that even the session's first copy waits only for its sending, and once
// a copy was made in the session, this long after each write.
const PREPARE_FIRST_MS = 10000;
const PREPARE_AFTER_MS = 1500;
let backupsMade = false;
let prepareTimer = null;

export function configureWorkerPoints({ make, backup = null, textCache: cache = null }) {
  makePoint = make;
  makeBackup = backup;
  textCache = cache ? cache.create() : null;
  applyChanges = cache ? (root, ops) => cache.apply(textCache, root, ops) : applyOps;
  prepareBytes = cache?.prepare || null;
}

function prepareLater(after) {
  if (!prepareBytes) return;
  clearTimeout(prepareTimer);
  prepareTimer = setTimeout(() => {
    queue = queue.then(() => {
      if (mirror && typeof mirror === 'object') prepareBytes(mirror, textCache);
    }).catch(() => {});
  }, after);
  // Under node (the tests), a pending preparation does not keep the process alive.
  prepareTimer?.unref?.();
}

// Answers outside the queue. The queue waits while the backup's bytes are made (a write of the
// whole copy meanwhile would only slow both down), not while they travel to the host.
function startBackup(id, request) {
  if (!makeBackup) throw new Error('sauvegarde en arrière-plan indisponible');
  if (!mirror || typeof mirror !== 'object') throw new Error('copie du document indisponible');
  backupsMade = true;
  let release;
  const made = new Promise((resolve) => { release = resolve; });
  makeBackup(mirror, request, { made: release, cache: textCache }).then(
    (answer) => self.postMessage({ id, ok: true, ...answer }),
    (error) => self.postMessage({ id, ok: false, error: error?.message || String(error) })).finally(release);
  return made;
}

const handlers = {
  // The stored entry as it is; a sealed one waits for its key ("open").
  async read({ name }) {
    connection = connection || await openKvDatabase(name);
    const value = await kvTransaction(connection, 'readonly', (s) => s.get('db'));
    raw = value === undefined ? null : value;
    mirror = isSealed(raw) ? null : raw;
    if (mirror) prepareLater(PREPARE_FIRST_MS);
    return { value: raw };
  },
  async open({ key: k }) {
    key = k;
    mirror = await openSealed(key, raw);
    raw = null;
    prepareLater(PREPARE_FIRST_MS);
    return { value: mirror };
  },
  async reset({ doc }) {
    mirror = doc;
    prepareLater(PREPARE_FIRST_MS);
    return {};
  },
  async key({ key: k }) {
    key = k;
    return {};
  },
  async ops({ ops }) {
    mirror = applyChanges(mirror, ops);
    return null;
  },
  // A restore point of the copy as last written, added to "snaps": the page never builds the text.
  async point({ t, why }) {
    if (!makePoint) return { stored: null };
    if (!mirror || typeof mirror !== 'object') throw new Error('copie du document indisponible');
    const point = makePoint(mirror, why, t);
    if (!point) return { stored: false };
    let snaps = await kvTransaction(connection, 'readonly', (s) => s.get('snaps'));
    if (isSealed(snaps)) {
      if (!key) throw new Error('points de restauration verrouillés');
      snaps = await openSealed(key, snaps);
    }
    const next = withPoint(snaps, point);
    const value = key ? await sealValue(key, next) : next;
    await kvTransaction(connection, 'readwrite', (s) => s.put(value, 'snaps'));
    return { stored: true };
  },
  // The length of the copy's JSON text, measured without building it.
  async size() {
    if (!mirror || typeof mirror !== 'object') throw new Error('copie du document indisponible');
    return { length: jsonLength(mirror) };
  },
  async backup({ id, request }) {
    await startBackup(id, request);
    return null;
  },
  async commit() {
    if (!mirror || typeof mirror !== 'object') throw new Error('copie du document indisponible');
    const value = key ? await sealValue(key, mirror) : mirror;
    await kvTransaction(connection, 'readwrite', (s) => s.put(value, 'db'));
    if (backupsMade) prepareLater(PREPARE_AFTER_MS);
    return {};
  },
};

self.onmessage = (event) => {
  const { id, type, ...data } = event.data;
  queue = queue.then(async () => {
    try {
      const answer = await handlers[type](type === 'backup' ? { id, request: data.request } : data);
      if (answer) self.postMessage({ id, ok: true, ...answer });
    } catch (error) {
      // Once an operation failed the copy can no longer be trusted: the page starts over.
      if (type === 'ops') mirror = undefined;
      self.postMessage({ id, ok: false, error: error?.message || String(error), broken: type === 'ops' });
    }
  });
};
