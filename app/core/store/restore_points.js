// Restore points: copies of the whole document kept in the store entry "snaps", newest first.
import { db, readEntry, writeEntry } from './store.js';

const KEEP = 6;

let taking = false;
// How a point is made of the document: the backup files' own serialisation, given at start-up
// (app/connect.js) so that a point leaves out what a backup file leaves out.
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

// Answers true when the point was stored. A point that cannot be taken never stops the caller,
// which goes on with what it was doing.
export async function takeRestorePoint(reason) {
  const doc = db();
  if (!doc || taking || !makePoint) return false;
  taking = true;
  try {
    const at = new Date().toISOString();
    const point = makePoint(doc, reason, at);
    // Refused for its size, it still paces the automatic points: otherwise the next watch would
    // stringify the whole document again three seconds later.
    if (!point) {
      rememberTime(at);
      return false;
    }
    const snaps = await readEntry('snaps');
    await writeEntry('snaps', [point, ...(Array.isArray(snaps) ? snaps : [])].slice(0, KEEP));
    rememberTime(at);
    return true;
  } catch {
    return false;
  } finally {
    taking = false;
  }
}
