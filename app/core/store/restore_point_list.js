// The list of restore points kept in the store entry "snaps", the same for the page and for the
// writer worker (which adds the points it builds). No DOM.
export const KEEP = 6;
// The browser refuses an entry past about 133 MB once stored (two bytes a character for text
// with accents): the older points are left out rather than the new one refused.
export const MAX_KEPT_TEXT = 60000000;

// The points kept, newest first: at most KEEP, and no more than MAX_KEPT_TEXT of text together.
export function withPoint(snaps, point) {
  const kept = [point];
  let total = String(point?.js ?? '').length;
  for (const older of Array.isArray(snaps) ? snaps : []) {
    if (kept.length >= KEEP) break;
    total += String(older?.js ?? '').length;
    if (total > MAX_KEPT_TEXT) break;
    kept.push(older);
  }
  return kept;
}
