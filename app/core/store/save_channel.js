// The page's side of the document writer worker: the walk for changes in short slices, so that a
// save never holds the main thread for long whatever the size of the school, and the commit.
// Any failure of the worker turns it off for the session; the store then writes directly.
import { createShadow, diffWalk } from './save_diff.js';

const SLICE_MS = 6;
// A step that cannot be cut starts a slice of its own unless the slice has only just begun.
const FRESH_SLICE_MS = 0.5;
// After this many walks spoiled by changes made meanwhile, one walk runs without pausing.
const SLICED_TRIES = 3;
// Large objects are listed key by key at least this often, whatever their announcements say
// (added_keys.js): a key added by code that forgot to announce it is stored within a minute.
const FULL_KEYS_MS = 60000;
let lastFullKeys = 0;

let worker = null;
let shadow = null;
let nextId = 1;
const waiting = new Map();

function stop(reason) {
  if (worker) worker.terminate();
  worker = null;
  shadow = null;
  for (const { reject } of waiting.values()) reject(new Error(reason));
  waiting.clear();
}

export function startSaveWorker(source) {
  if (!source || typeof Worker === 'undefined' || typeof Blob === 'undefined') return false;
  try {
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
  } catch {
    worker = null;
    return false;
  }
  worker.onmessage = (event) => {
    const { id, ok, error, broken, ...answer } = event.data;
    if (broken) {
      stop(error);
      return;
    }
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    if (ok) entry.resolve(answer);
    else entry.reject(new Error(error));
  };
  worker.onerror = (event) => {
    event.preventDefault?.();
    stop(event.message || 'écriture en arrière-plan interrompue');
  };
  return true;
}

export const workerActive = () => !!worker;
export const workerTracking = () => !!worker && !!shadow;

function call(type, data = {}) {
  if (!worker) return Promise.reject(new Error('écriture en arrière-plan indisponible'));
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, type, ...data });
  });
}

export async function readThroughWorker(name) {
  return (await call('read', { name })).value;
}

export async function openThroughWorker(key) {
  return (await call('open', { key })).value;
}

// DOC equals the worker's copy (it came from it, or was just handed over with reset).
export function trackDocument(doc) {
  shadow = createShadow(doc);
  lastFullKeys = performance.now();
}

export function resetWorker(doc) {
  shadow = createShadow(doc);
  lastFullKeys = performance.now();
  return call('reset', { doc });
}

// A restore point built by the worker from its copy (restore_point_logic.js); resolves with
// { stored } (false: refused for its size).
export function pointThroughWorker(meta) {
  return call('point', meta);
}

// A backup made by the worker of its copy (app/backup/backup_job.js: REQUEST and the answer).
// Posted at once: the changes saved after this call are not in it.
export function backupThroughWorker(request) {
  return call('backup', { request });
}

// The length of the JSON text of the worker's copy, measured there: resolves with { length }.
export function sizeThroughWorker() {
  return call('size');
}

export function setWorkerKey(key) {
  return worker ? call('key', { key }) : Promise.resolve();
}

// A pause lets the page's own events run before the walk goes on: one message through a channel
// kept for the session (a channel per pause would leave the collector ports to sweep).
let pauseChannel = null;
const resumes = [];
const pause = () => new Promise((resolve) => {
  if (!pauseChannel) {
    pauseChannel = new MessageChannel();
    pauseChannel.port1.onmessage = () => resumes.shift()?.();
  }
  resumes.push(resolve);
  pauseChannel.port2.postMessage(0);
});

async function walk(doc, sliced, fullKeys) {
  const ops = [];
  let started = performance.now();
  const spent = (whole) => performance.now() - started > (whole ? FRESH_SLICE_MS : SLICE_MS);
  const steps = diffWalk(shadow, doc, ops, (whole) => sliced && spent(whole), { fullKeys });
  for (;;) {
    const step = steps.next();
    // Sent before the document can change again: new values go by reference until posted.
    if (ops.length) worker.postMessage({ type: 'ops', ops: ops.splice(0) });
    if (step.done) return;
    await pause();
    started = performance.now();
  }
}

/*
 * Writes the document as it is at the end of a walk during which nothing changed (changeCount()
 * stayed the same), so the stored copy is always one the page really held. onSnapshot runs at
 * that moment. Resolves once the worker's write is committed; rejects on failure. With fullKeys
 * (an explicit flush) every key of every object is listed.
 */
export async function saveThroughWorker(currentDoc, changeCount, onSnapshot, { fullKeys = false } = {}) {
  try {
    for (let attempt = 0; ; attempt++) {
      const before = changeCount();
      const sliced = attempt < SLICED_TRIES;
      const full = fullKeys || !sliced || performance.now() - lastFullKeys >= FULL_KEYS_MS;
      if (full) lastFullKeys = performance.now();
      await walk(currentDoc(), sliced, full);
      if (!worker) throw new Error('écriture en arrière-plan interrompue');
      if (changeCount() === before) break;
    }
  } catch (error) {
    // The copies may differ now: never trust the worker again in this session.
    stop(error?.message || String(error));
    throw error;
  }
  onSnapshot();
  await call('commit');
}
