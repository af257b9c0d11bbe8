// Automatic copies: the one-minute tick, the host probe, the copy through the host's "save" or
// into a folder chosen in the browser (File System Access API), and the folder-mode password kept
// encrypted in the store. Everything it touches comes in through DEPS, so that a test can drive it
// with a fake host, a fake folder and a tick of milliseconds.
import { backupFileName, namesBeyond } from './backup_document.js';
import { encryptEnvelopeText } from './envelope.js';

export const AUTO_TEXTS = {
  notConfigured: 'sauvegarde automatique non configurée',
  noPassword: 'mot de passe de sauvegarde non défini',
  noFolder: 'aucun dossier choisi',
  permission: 'autorisation du dossier à renouveler (cliquez sur la pastille orange)',
};

export const FOLDER_KEEP = 30;
const DEFAULT_EVERY_MIN = 30;
// Without host nor folder, the tick looks for a host that started later at most this often.
const REPROBE_MINUTES = 5;

const messageOf = (error) => (error && error.message) || String(error || 'erreur inconnue');

/*
 * DEPS: {
 *   hostCall(action, body) → answer (rejects on failure),
 *   makeBackup(request) → { done } once the document is taken (backup_files.js' startBackup; done:
 *     a promise of { answer } from the host or { blob }), or without it makeBackupText() → the
 *     backup document text, sent or encrypted here; flush() → the pending save written,
 *   readEntry(name), writeEntry(name, value): the browser store,
 *   now() → ms, minuteMs (60000; a test passes a few ms), loggedIn() → boolean,
 *   redraw() (the badge), subtle (Web Crypto, for the folder password), encrypt(text, password),
 * }
 */
export function createAutoBackup(deps) {
  const minuteMs = deps.minuteMs || 60000;
  const now = deps.now || (() => Date.now());
  const redraw = deps.redraw || (() => {});
  const encrypt = deps.encrypt || encryptEnvelopeText;
  const subtle = () => deps.subtle || globalThis.crypto.subtle;
  const state = {
    status: null, hostPresent: false, dirty: false, lastCopy: 0, busy: false, error: '',
    folder: null, folderPermission: '', lastProbe: 0, lastName: '', lastAt: '',
  };
  let current = null;

  async function readPermission() {
    try {
      state.folderPermission = state.folder ? await state.folder.queryPermission({ mode: 'readwrite' }) : '';
    } catch {
      // A handle the browser no longer honours is as good as no folder.
      state.folder = null;
      state.folderPermission = '';
    }
    return state.folderPermission;
  }

  async function probe() {
    try {
      state.status = await deps.hostCall('status');
      state.hostPresent = true;
    } catch {
      state.status = null;
      state.hostPresent = false;
      try {
        state.folder = (await deps.readEntry('bkdir')) || null;
      } catch {
        state.folder = null;
      }
      await readPermission();
    }
    return state.status;
  }

  // The non-extractable key that protects the folder-mode password, made on first need.
  async function folderKey() {
    const stored = await deps.readEntry('bkk');
    if (stored) return stored;
    const key = await subtle().generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    await deps.writeEntry('bkk', key);
    return key;
  }

  async function setFolderPassword(password) {
    const key = await folderKey();
    const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
    const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(password)));
    await deps.writeEntry('bkpw', { iv, ct });
  }

  // "" when none is stored. A password stored in clear by an older version is sealed at once.
  async function folderPassword() {
    const stored = await deps.readEntry('bkpw');
    if (!stored) return '';
    if (typeof stored === 'string') {
      await setFolderPassword(stored);
      return stored;
    }
    const key = await deps.readEntry('bkk');
    if (!key || !stored.iv || !stored.ct) return '';
    return new TextDecoder().decode(await subtle().decrypt({ name: 'AES-GCM', iv: stored.iv }, key, stored.ct));
  }

  // The copy of REQUEST ({ target "host", label } or { target "envelope", password }): the host's
  // answer or the encrypted file.
  async function made(request) {
    const job = deps.makeBackup ? await deps.makeBackup(request) : { text: await deps.makeBackupText() };
    // Making the document raised its backup counter: that save must not count as a change.
    const flushed = deps.flush();
    if (job.done) {
      // The copy is made meanwhile: the writer worker took the document before the counter moved.
      // A copy made is told at once; the change stays counted until the counter is written.
      let result;
      try {
        result = await job.done;
      } catch (error) {
        await flushed;
        throw error;
      }
      flushed.then(() => { if (!state.error) state.dirty = false; });
      return request.target === 'host' ? result.answer : result.blob;
    }
    await flushed;
    state.dirty = false;
    if (request.target === 'host') return deps.hostCall('save', { data: job.text, label: request.label });
    return encrypt(job.text, request.password);
  }

  async function writeIntoFolder(label) {
    const password = await folderPassword();
    if (!password) throw new Error(AUTO_TEXTS.noPassword);
    if (!state.folder) throw new Error(AUTO_TEXTS.noFolder);
    if (state.folderPermission !== 'granted') throw new Error(AUTO_TEXTS.permission);
    const name = backupFileName(label, new Date(now()));
    const envelope = await made({ target: 'envelope', password });
    const file = await state.folder.getFileHandle(name, { create: true });
    const writable = await file.createWritable();
    await writable.write(envelope);
    await writable.close();
    const names = [];
    for await (const [entryName, handle] of state.folder.entries()) if (handle.kind === 'file') names.push(entryName);
    for (const old of namesBeyond(names, FOLDER_KEEP, name)) {
      // A copy that cannot be deleted now is deleted by a later rotation.
      await state.folder.removeEntry(old).catch(() => false);
    }
    return name;
  }

  // AT: the moment the copy was decided (the tick's time). The interval runs between those
  // moments, so that a copy every minute is not pushed to every other tick by the time it takes.
  let probing = Promise.resolve();

  async function copyNow(label, at) {
    const started = at ?? now();
    state.busy = true;
    redraw();
    try {
      let name;
      if (state.hostPresent) name = (await made({ target: 'host', label })).name;
      else if (state.folder) name = await writeIntoFolder(label);
      else throw new Error(AUTO_TEXTS.notConfigured);
      if (!name) throw new Error('réponse de l\'hôte sans nom de fichier');
      state.lastCopy = started;
      state.lastAt = new Date(now()).toISOString();
      state.lastName = name;
      state.error = '';
      // The copy is on disk: it is told at once, and the host's list of files follows it.
      probing = probe();
      return name;
    } catch (error) {
      state.error = messageOf(error);
      state.dirty = true;
      throw error;
    }
  }

  /*
   * The copy's file name. While another copy runs: null at once, or with { wait: true } this one
   * waits for it and is then made. A failure rejects with the message (also kept in state.error).
   */
  async function runAutomaticBackup(label, { wait = false, at } = {}) {
    if (current && !wait) return null;
    while (current) await current.then(() => null, () => null);
    const job = copyNow(label, at);
    current = job;
    try {
      return await job;
    } finally {
      if (current === job) current = null;
      state.busy = !!current;
      redraw();
    }
  }

  async function tick() {
    if (!deps.loggedIn()) {
      redraw();
      return;
    }
    const t = now();
    if (!state.status && !state.folder && t - state.lastProbe > REPROBE_MINUTES * minuteMs) {
      state.lastProbe = t;
      await probe();
    } else if (state.hostPresent && !state.status) {
      await probe();
    }
    if (!state.dirty || state.busy) {
      redraw();
      return;
    }
    const every = state.hostPresent ? Number(state.status?.everyMin) || DEFAULT_EVERY_MIN : DEFAULT_EVERY_MIN;
    if (t - state.lastCopy < every * minuteMs) return;
    try {
      if (state.hostPresent) {
        if (state.status?.enabled && state.status?.hasPass) await runAutomaticBackup('auto', { at: t });
      } else if (state.folder && await readPermission() === 'granted' && await folderPassword()) {
        await runAutomaticBackup('auto', { at: t });
      }
    } catch {
      // The message is in state.error, shown by the badge and the page; the next tick tries again.
      state.dirty = true;
    }
    redraw();
  }

  // At the page's start, not at the first tick: a logout in the first minute must already know
  // where its closing copy goes. It counts as the tick's probe for the five-minute wait.
  async function probeAtStart() {
    state.lastProbe = now();
    return probe();
  }

  // Folder chosen with the picker: the permission comes with the choice.
  async function chooseFolder(handle) {
    await deps.writeEntry('bkdir', handle);
    state.folder = handle;
    state.folderPermission = 'granted';
  }

  async function forgetFolder() {
    await deps.writeEntry('bkdir', null);
    state.folder = null;
    state.folderPermission = '';
  }

  async function askFolderPermission() {
    if (!state.folder) return '';
    state.folderPermission = await state.folder.requestPermission({ mode: 'readwrite' });
    return state.folderPermission;
  }

  // A usable target and a known password: what Ctrl+S and the logout need to make a real copy.
  async function readiness() {
    await probe();
    if (state.hostPresent) return { target: true, password: !!state.status?.hasPass, host: true };
    const password = !!(await folderPassword().catch(() => ''));
    return { target: !!state.folder && state.folderPermission === 'granted', password, host: false };
  }

  return {
    state, probe, probeAtStart, tick, runAutomaticBackup, markDirty: () => { state.dirty = true; },
    // Settles once the state asked for after the last copy is in.
    probed: () => probing,
    setFolderPassword, folderPassword, chooseFolder, forgetFolder, askFolderPermission, readiness,
    resetLastCopy: () => { state.lastCopy = 0; },
  };
}

/*
 * The badge's text and tooltip for STATE, or null when there is nothing to say. Shown only to
 * profiles A and D (the caller decides).
 */
export function badgeContent(state) {
  const status = state.status;
  const ownError = state.error;
  const tip = 'Ouvrir la sauvegarde automatique';
  if (state.hostPresent && status) {
    if (!status.hasPass) return { text: '⚠ Sauvegarde automatique : mot de passe à définir', tip };
    if (ownError) return { text: '⚠ Sauvegarde : ' + ownError, tip: status.lastErr || ownError };
    if (status.cloud?.type && status.lastErr && Number(status.pending) > 0) {
      return { text: `☁ ${status.pending} copie(s) en attente d'envoi (connexion ?)`, tip: status.lastErr };
    }
    return null;
  }
  if (state.folder && state.folderPermission !== 'granted') {
    return { text: '⚠ Sauvegarde automatique en pause — cliquez pour réautoriser le dossier', tip, reauthorise: true };
  }
  if (ownError) return { text: '⚠ Sauvegarde : ' + ownError, tip };
  return null;
}
