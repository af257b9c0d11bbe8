// The operations journal, first form: entries are appended to the document and saved.
// The hash chain, the user and workstation fields and the size limit come with the journal module.
import { db, scheduleSave } from './store.js';

// extra: { r, o, id (kept as oid), old, nw }, each optional.
export function logOperation(action, detail, extra = {}) {
  const doc = db();
  if (!doc) return null;
  if (!Array.isArray(doc.journal)) doc.journal = [];
  const entry = { t: new Date().toISOString(), u: '', a: action, d: detail || '', m: '', i: '', r: extra.r || 'OK' };
  if (extra.o !== undefined) entry.o = extra.o;
  if (extra.id !== undefined) entry.oid = extra.id;
  if (extra.old !== undefined) entry.old = extra.old;
  if (extra.nw !== undefined) entry.nw = extra.nw;
  doc.journal.push(entry);
  scheduleSave();
  return entry;
}
