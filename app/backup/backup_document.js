// The backup document that wraps the database with a fingerprint, its unwrapping, and the names of
// backup files. No DOM, no storage, no clock: callers pass the moment and the context.
import { sha256HexOf } from '../core/sha256.js';
import { DB_VERSION } from '../core/store/document.js';
import { APP_VERSION } from '../core/edition.js';
import { jsonLength } from '../core/json_size.js';

export const BACKUP_TEXTS = {
  badFormat: 'format de sauvegarde invalide',
  integrity: 'INTÉGRITÉ : la sauvegarde est altérée ou corrompue (empreinte différente).',
};

const pad = (n, width = 2) => String(n).padStart(width, '0');
const localDate = (d) => `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
const localDateDash = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const localTime = (d) => `${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}`;
const lengthOf = (value) => (Array.isArray(value) ? value.length : 0);

// The portal's access codes and the remote-server key are secrets that must not travel in a file.
function isPortalCode(value) {
  return ('gid' in value && 'relation' in value) || (value.role === 'P' && 'login' in value);
}

// What backups and restore points leave out of the document, as a JSON.stringify replacer.
export function omissions(doc) {
  const school = doc?.school;
  return function omit(key, value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return value;
    if ('code' in value && isPortalCode(value)) {
      const { code, ...rest } = value;
      return rest;
    }
    if (key === 'remote' && this === school && 'key' in value) {
      const { key: secret, ...rest } = value;
      return rest;
    }
    return value;
  };
}

// The JSON of the database document as backups and restore points hold it.
export function serialiseDocument(doc) {
  return JSON.stringify(doc, omissions(doc));
}

// Larger documents would make the store entry too heavy to write at every restore point.
export const RESTORE_POINT_MAX_TEXT = 40000000;

// A restore point of DOC taken at AT (ISO time): the document with the same omissions as a
// backup file, or null when its text is too large to keep.
export function restorePoint(doc, reason, at) {
  // Measured without building the text: a point refused for its size never builds it.
  if (jsonLength(doc, RESTORE_POINT_MAX_TEXT, omissions(doc)) >= RESTORE_POINT_MAX_TEXT) return null;
  const js = serialiseDocument(doc);
  return { t: at, why: reason, n: lengthOf(doc?.students), js };
}

export const backupId = (date, bkseq) => `BK-${localDate(date)}-${pad(bkseq, 3)}`;

export function documentCounts(doc) {
  return {
    students: lengthOf(doc?.students),
    classes: lengthOf(doc?.classes),
    payments: lengthOf(doc?.payments),
    users: lengthOf(doc?.users),
    depenses: lengthOf(doc?.depenses),
  };
}

/*
 * The compact backup text of DOC. CONTEXT: { now (Date), by (login), install (workstation),
 * seq (the serial number of this backup) }. The document is serialised before the first await, so
 * the caller may change it (raise `bkseq`) as soon as this returns its promise.
 */
export async function buildBackupText(doc, context) {
  const data = serialiseDocument(doc);
  const meta = await backupMeta(doc, data, context, sha256HexOf(data));
  return JSON.stringify({ qvbk: 1, meta, data });
}

// The file's "meta" for DATA (the document's text) and FINGERPRINT (a promise of its SHA-256 hex).
export async function backupMeta(doc, data, { now, by = '', install = '', seq = Number(doc.bkseq) || 0 }, fingerprint) {
  const counts = documentCounts(doc);
  const school = doc.school || {};
  return {
    id: backupId(now, seq),
    ver: APP_VERSION,
    dbv: DB_VERSION,
    school: school.nom || '',
    sid: school.sid || '',
    created: now.toISOString(),
    by,
    install,
    size: data.length,
    sha256: await fingerprint,
    counts,
  };
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/*
 * A parsed backup file that is not an envelope → { doc, meta (or null), integrity "OK" | "ABSENT" }.
 * A wrapped document whose fingerprint differs is refused; a bare document has no fingerprint.
 */
export async function unwrapBackup(parsed) {
  if (isObject(parsed) && parsed.qvbk) {
    if (typeof parsed.data !== 'string' || !isObject(parsed.meta)) throw new Error(BACKUP_TEXTS.badFormat);
    if (await sha256HexOf(parsed.data) !== parsed.meta.sha256) throw new Error(BACKUP_TEXTS.integrity);
    let doc;
    try {
      doc = JSON.parse(parsed.data);
    } catch {
      throw new Error(BACKUP_TEXTS.badFormat);
    }
    return { doc, meta: parsed.meta, integrity: 'OK' };
  }
  return { doc: parsed, meta: null, integrity: 'ABSENT' };
}

// "QV_auto_20261218-080509.qvb": the host's rule, also used for the folder copies.
export function backupFileName(label, date) {
  return `QV_${label}_${localDate(date)}-${localTime(date)}.qvb`;
}

export function downloadName(date, encrypted) {
  return `orvane_${localDateDash(date)}${encrypted ? '_chiffree.qvb' : '.json'}`;
}

export const isBackupFileName = (name) => typeof name === 'string' && name.startsWith('QV_') && name.endsWith('.qvb');

const stampOf = (name) => name.slice(name.lastIndexOf('_') + 1);
const byStamp = (a, b) => {
  const x = stampOf(a);
  const y = stampOf(b);
  if (x !== y) return x < y ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
};

// Folder rotation: the names to delete so that the KEEP newest remain. Oldest by the time in the
// name, not by label (sorting by name would put every "auto" copy before the "manuel" ones and
// delete a new automatic copy at once); the copy just written is never deleted.
export function namesBeyond(names, keep, justWritten = '') {
  const sorted = names.filter(isBackupFileName).sort(byStamp);
  return sorted.slice(0, Math.max(0, sorted.length - keep)).filter((n) => n !== justWritten);
}
