// Restore points: copies of the whole document kept in the store entry "snaps", newest first.
import { db, readEntry, writeEntry, afterSaves } from './store.js';
import { workerTracking, pointThroughWorker } from './save_channel.js';
import { isWriter } from './store_lock.js';
import { withPoint } from './restore_point_list.js';

let taking = false;
// How a point is made of the document: the backup files' own serialisation, given at start-up
// (app/connect.js) so that a point leaves out what a backup file leaves out. The writer worker is
// given the same (app/save_worker_main.js).
let makePoint = null;

export function configureRestorePoints({ make }) {
  makePoint = make;
}

// The time of the last point only paces the automatic points; without local storage they are
// simply taken more often.
function rememberTime(at) {
  try {
    localStorage.setItem('qv_lastsnap', at);
  } catch {
    return false;
  }
  return true;
}

// Built by the writer worker from its copy, once the pending saves are written (that copy is then
// the document as the page holds it): the main thread never builds the text of a large school.
// Answers null when the worker cannot do it; the page then builds the point itself.
function storedByWorker(at, reason) {
  return afterSaves(async () => {
    if (!workerTracking() || !isWriter()) return null;
    try {
      const { stored } = await pointThroughWorker({ t: at, why: reason });
      return stored === null ? null : stored === true;
    } catch (error) {
      // A worker that gave up leaves the point to the page; a refused write is a failure.
      if (workerTracking()) throw error;
      return null;
    }
  });
}

async function storedHere(doc, at, reason) {
  const point = makePoint(doc, reason, at);
  if (!point) return false;
  const snaps = await readEntry('snaps');
  await writeEntry('snaps', withPoint(snaps, point));
  return true;
}

// Answers true when the point was stored. A point that cannot be taken never stops the caller,
// which goes on with what it was doing.
export async function takeRestorePoint(reason) {
  const doc = db();
  if (!doc || taking || !makePoint) return false;
  taking = true;
  try {
    const at = new Date().toISOString();
    const stored = (await storedByWorker(at, reason)) ?? (await storedHere(db() || doc, at, reason));
    // Refused for its size, it still paces the automatic points: otherwise the next watch would
    // measure the whole document again three seconds later.
    rememberTime(at);
    return stored;
  } catch {
    return false;
  } finally {
    taking = false;
  }
}
