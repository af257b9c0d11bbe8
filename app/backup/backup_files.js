// Backup files in the page: making the backup document, the plain and encrypted downloads, the
// in-memory password, reading a file, the restore with its report, the loading from the login
// screen, and the return to a restore point.
import { db, scheduleSave, admitDocument, writeEntry, readEntry, afterSaves } from '../core/store/store.js';
import { workerTracking, backupThroughWorker } from '../core/store/save_channel.js';
import { isWriter } from '../core/store/store_lock.js';
import { currentUser, requireRight, workstation } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { logout } from '../core/accounts/auth.js';
import { isFreshDatabase } from '../core/accounts/accounts_logic.js';
import { checkPassword } from '../core/accounts/passwords.js';
import { el } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog, askPassword } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { redrawShell } from '../core/shell/shell.js';
import { takeRestorePoint } from '../core/store/restore_points.js';
import { isEnvelope, decryptEnvelope } from './envelope.js';
import { unwrapBackup, downloadName, documentCounts } from './backup_document.js';
import { runBackup } from './backup_job.js';
import { readyHostKey, hostSend } from './host_client.js';
import {
  RESTORE_TEXTS, checkRestore, confirmText, accountsDecision, keepAccounts, verificationRow, countsLine,
  memoryPasswordProblem,
} from './restore_logic.js';

export const PROMPT_PAGE = 'Fichier chiffré : saisissez son mot de passe';
export const PROMPT_HOST = 'Mot de passe de cette sauvegarde';
const RELOAD_DELAY_MS = 600;

const messageOf = (error) => (error && error.message) || String(error || 'erreur inconnue');
const frenchTime = (iso) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? String(iso || '') : d.toLocaleString('fr-FR');
};

export function markDownloaded() {
  try {
    localStorage.setItem('qv_lastbackup', new Date().toISOString());
  } catch (error) {
    notify('Date de sauvegarde non enregistrée : ' + messageOf(error), 'warn');
  }
}

export function lastDownload() {
  try {
    return localStorage.getItem('qv_lastbackup') || '';
  } catch {
    return '';
  }
}

// The worker makes the host's request and the page sends it: the answer then comes as soon as the
// host gives it, not once the worker has written the saves that follow.
async function workerBackup(request) {
  if (request.target !== 'host') return backupThroughWorker(request);
  const { host, ...rest } = request;
  const { body, times } = await backupThroughWorker({ ...rest, target: 'hostBody' });
  return { answer: await hostSend('save', body, host), times };
}

/*
 * A backup of the document (REQUEST as for runBackup in backup_job.js, without its context): made
 * by the writer worker of its copy once the changes still waiting are saved, or here when there is
 * no worker. Nothing waiting, nothing is walked: a flush would walk the whole school only to find
 * it unchanged. Resolves once the document is taken, with { done } (a promise of runBackup's
 * answer); its serial number has moved on for the next one.
 */
export async function startBackup(request) {
  const full = { ...request, context: { now: new Date(), by: currentUser()?.login || '', install: workstation(), seq: 0 } };
  if (request.target === 'host') full.host = { key: await readyHostKey(), base: globalThis.location?.origin || '' };
  const job = await afterSaves(() => {
    const doc = db();
    full.context.seq = (Number(doc.bkseq) || 0) + 1;
    const done = workerTracking() && isWriter() ? workerBackup(full) : runBackup(doc, full);
    doc.bkseq = full.context.seq;
    return { done };
  });
  scheduleSave();
  // Awaited by the caller, maybe only after a flush: a failure meanwhile is no stray rejection.
  job.done.catch(() => {});
  return job;
}

// The backup file (a Blob), or the encrypted one with PASSWORD.
async function backupBlob(password) {
  const { done } = await startBackup(password === undefined ? { target: 'file' } : { target: 'envelope', password });
  return (await done).blob;
}

export async function downloadPlain() {
  if (!requireRight('backup.create')) return false;
  downloadFile(downloadName(new Date(), false), await backupBlob());
  markDownloaded();
  logOperation('Sauvegarde exportée', '');
  notify('Sauvegarde téléchargée.');
  return true;
}

export async function downloadEncrypted() {
  const password = await askPassword('Sauvegarde chiffrée (AES-256)', true);
  if (password === null) return false;
  if (!requireRight('backup.create')) return false;
  try {
    downloadFile(downloadName(new Date(), true), await backupBlob(password), 'application/octet-stream');
  } catch (error) {
    notify('Échec de la sauvegarde : ' + messageOf(error), true);
    return false;
  }
  markDownloaded();
  logOperation('Sauvegarde chiffrée exportée', '');
  notify('Sauvegarde chiffrée téléchargée.');
  return true;
}

// Held for the life of the page only; never written anywhere.
let memoryPassword = '';

export function forgetMemoryPassword() {
  memoryPassword = '';
}

const MEMORY_TITLE = 'Mot de passe des sauvegardes (gardé en mémoire jusqu\'à la fermeture du logiciel, ' +
  'jamais enregistré sur le disque)';

export async function downloadEncryptedWithMemoryPassword(reason) {
  while (!memoryPassword) {
    const typed = await askPassword(MEMORY_TITLE, true);
    if (typed === null) return false;
    const problem = memoryPasswordProblem(typed);
    if (problem) notify(problem, true);
    else memoryPassword = typed;
  }
  try {
    downloadFile(downloadName(new Date(), true), await backupBlob(memoryPassword), 'application/octet-stream');
  } catch (error) {
    notify('Échec de la sauvegarde : ' + messageOf(error), true);
    return false;
  }
  markDownloaded();
  logOperation('Sauvegarde chiffrée' + (reason ? ` (${reason})` : ''), '');
  notify('Sauvegarde téléchargée. Copiez-la sur une clé USB ou un autre ordinateur.');
  return true;
}

/*
 * A parsed file → { doc, meta, integrity }, or null when the password prompt was left. Throws
 * with the message to show (wrong password or altered file, bad format, fingerprint).
 */
export async function openParsedBackup(parsed, prompt) {
  let content = parsed;
  if (isEnvelope(parsed)) {
    const password = await askPassword(prompt);
    if (password === null) return null;
    content = await decryptEnvelope(parsed, password);
  }
  return unwrapBackup(content);
}

export async function readBackupFile(text, name, prompt = PROMPT_PAGE) {
  return openParsedBackup(JSON.parse(text), prompt);
}

// For the import of an old year into the archives: the database document, or null when cancelled.
export async function readArchiveBackup(text) {
  const opened = await readBackupFile(text, '', PROMPT_HOST);
  return opened ? opened.doc : null;
}

function refuse(message) {
  notify(RESTORE_TEXTS.refused + message, true);
  logOperation('Restauration refusée', message, { r: 'REFUSÉ', o: 'backup' });
  return false;
}

// The accounts of the file come in only with the administrator's password typed again.
async function settleAccounts(current, candidate, rows) {
  const decision = accountsDecision(current, candidate, currentUser());
  if (decision === 'keep') {
    keepAccounts(candidate, current);
    rows.push({ label: 'Comptes', ok: false, text: RESTORE_TEXTS.accountsKept });
    return true;
  }
  if (decision !== 'confirm') return true;
  const password = await askPassword(RESTORE_TEXTS.accountsTitle);
  if (password === null) return false;
  if (!await checkPassword(currentUser(), password)) return refuse(RESTORE_TEXTS.wrongPassword);
  return true;
}

function reportDialog(rows) {
  const table = el('table', { className: 'qv-bk-report' }, el('tbody', null, rows.map((r) => el('tr', null,
    el('td', { className: r.ok ? 'qv-bk-ok' : 'qv-bk-warn' }, r.ok ? '✔' : '⚠'),
    el('td', null, el('strong', null, r.label)),
    el('td', null, r.text)))));
  return openDialog('Rapport de restauration', el('div', null, table, el('p', null, 'Reconnectez-vous pour continuer.')),
    [{ t: 'Fermer' }], 640).closed;
}

/*
 * Restores PARSED (the JSON of a file) under NAME; true when the data were replaced. Every
 * refusal and every cancellation leaves the current data untouched.
 */
export async function restoreBackup(parsed, name, { prompt = PROMPT_PAGE } = {}) {
  if (!requireRight('backup.restore')) return false;
  let opened;
  try {
    opened = await openParsedBackup(parsed, prompt);
  } catch (error) {
    return refuse(messageOf(error));
  }
  if (!opened) return false;
  const current = db();
  const login = currentUser()?.login || '';
  const plan = checkRestore(current, opened);
  if (plan.error) return refuse(plan.error);
  const candidate = plan.doc;
  const rows = plan.rows;
  if (!await settleAccounts(current, candidate, rows)) return false;
  const question = confirmText(plan, name, plan.meta ? frenchTime(plan.meta.created) : '');
  if (!await confirmDialog(question, 'Restaurer')) return false;
  const safety = await takeRestorePoint('avant restauration');
  rows.push(safety
    ? { label: '6. Copie de sécurité', ok: true, text: 'Point de restauration créé (menu « Points de restauration »)' }
    : { label: '6. Copie de sécurité', ok: false, text: 'non créée' });
  const { error: problem } = await admitDocument(candidate);
  if (problem) return refuse(problem);
  rows.push({ label: '7. Restauration', ok: true, text: 'Données remplacées' });
  rows.push(verificationRow(plan.meta, db()));
  logOperation('Restauration', `${plan.id || name} · ${countsLine(documentCounts(candidate))}`, { o: 'backup', u: login });
  await logout();
  redrawShell();
  await reportDialog(rows);
  return true;
}

// "⬆ Restaurer depuis un fichier": a text that is not JSON is reported with the parser's message.
export async function restoreFromFile(file) {
  let parsed;
  try {
    parsed = JSON.parse(await file.text());
  } catch (error) {
    notify('Restauration impossible : ' + messageOf(error), true);
    return false;
  }
  return restoreBackup(parsed, file.name);
}

/*
 * The login screen's "📂 Charger une sauvegarde…", offered while the data are still the fresh
 * default: the file's accounts come with it, since no account exists yet to protect.
 */
export async function loadFromLoginScreen(file) {
  let parsed;
  try {
    parsed = JSON.parse(await file.text());
  } catch {
    notify('Ce fichier n\'est pas une sauvegarde valable.', true);
    return false;
  }
  if (!isFreshDatabase(db())) return false;
  let opened;
  try {
    opened = await openParsedBackup(parsed, PROMPT_PAGE);
  } catch (error) {
    notify(messageOf(error), true);
    return false;
  }
  if (!opened) return false;
  const plan = checkRestore(db(), opened);
  if (plan.error) {
    notify('Sauvegarde refusée : ' + plan.error, true);
    return false;
  }
  const current = db();
  const hasData = (current.students || []).length > 0;
  const lines = [`Charger la sauvegarde « ${file.name} » (${countsLine(plan.counts)}) ?`];
  if (hasData) {
    lines.push('Les données actuelles seront remplacées (une copie de sécurité de l\'état actuel est gardée dans les ' +
      'points de restauration).');
  }
  lines.push('Le programme (cette version) n\'est pas modifié : seules les données changent.');
  if (!await confirmDialog(lines.join('\n'), 'Charger')) return false;
  if (hasData) await takeRestorePoint('avant chargement d\'une sauvegarde');
  try {
    await writeEntry('db', plan.doc);
  } catch (error) {
    notify('Chargement impossible : ' + messageOf(error), true);
    return false;
  }
  try {
    sessionStorage.clear();
  } catch (error) {
    notify('Session non effacée : ' + messageOf(error), 'warn');
  }
  notify('Sauvegarde chargée. Redémarrage…');
  setTimeout(() => location.reload(), RELOAD_DELAY_MS);
  return true;
}

export async function restorePoints() {
  const snaps = await readEntry('snaps');
  return Array.isArray(snaps) ? snaps : [];
}

export async function restoreToPoint(point) {
  if (!await confirmDialog(`Revenir à l'état du ${frenchTime(point.t)} ? Un point de l'état actuel sera gardé avant.`,
    'Restaurer')) return false;
  let doc;
  try {
    doc = JSON.parse(point.js);
  } catch (error) {
    notify('Restauration impossible : ' + messageOf(error), true);
    return false;
  }
  await takeRestorePoint('avant restauration');
  // Through the one door: a point taken before a migration is migrated again on its way back.
  const { error } = await admitDocument(doc);
  if (error) {
    notify('Restauration impossible : ' + error, true);
    return false;
  }
  await logout();
  notify('État restauré. Reconnectez-vous.');
  redrawShell();
  return true;
}
