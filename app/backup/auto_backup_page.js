// Automatic backup in the page: the engine bound to the store and the host, its timers, the badge,
// Ctrl+S, the copy at logout, and the page "bkauto" (host, folder or neither).
import { afterSaves, readEntry, writeEntry, onStoreEvent } from '../core/store/store.js';
import { currentUser, hasProfile, requireRight } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { setAuthHooks } from '../core/shell/shell.js';
import { navigateTo } from '../core/shell/navigation.js';
import { logoutFromMenu } from '../core/accounts/login_screen.js';
import { el, button, clear } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { reportError } from '../core/ui/errors.js';
import { createAutoBackup, badgeContent } from './auto_backup.js';
import { hostCall, takeHostKey, fileAction } from './host_client.js';
import { startBackup, markDownloaded, restoreBackup, PROMPT_HOST } from './backup_files.js';
import { downloadName } from './backup_document.js';
import { sizeText } from './restore_logic.js';
import { nextPollMs, pollOutcome } from './cloud_logic.js';

const TICK_MS = 60000;
const PROBE_MS = 120000;
const LOGOUT_WAIT_MS = 5000;
const messageOf = (error) => (error && error.message) || String(error || 'erreur inconnue');

takeHostKey();

export const engine = createAutoBackup({
  hostCall: (action, body) => hostCall(action, body),
  makeBackup: startBackup,
  // The backup's number is saved like any change (the keys it announces), not by a flush that
  // lists every key of the school.
  flush: () => afterSaves(() => true),
  readEntry,
  writeEntry,
  loggedIn: () => !!currentUser(),
  redraw: () => drawBadge(),
});

onStoreEvent('saved', () => engine.markDirty());

// No backup password is ever kept in local storage.
try {
  localStorage.removeItem('qv_bkpw');
} catch (error) {
  reportError(error);
}

const mayWatch = () => !!currentUser() && hasProfile('AD');

function drawBadge() {
  if (typeof document === 'undefined') return;
  let pill = document.getElementById('bkapill');
  const content = mayWatch() ? badgeContent(engine.state) : null;
  if (!content) {
    pill?.remove();
    return;
  }
  if (!pill) {
    pill = el('button', { type: 'button', id: 'bkapill', className: 'qv-bk-pill', onclick: () => { void badgeClick(); } });
    document.body.append(pill);
  }
  pill.textContent = content.text;
  pill.title = content.tip;
}

async function badgeClick() {
  const content = badgeContent(engine.state);
  if (!content?.reauthorise) {
    navigateTo('bkauto');
    return;
  }
  try {
    if (await engine.askFolderPermission() === 'granted') await copyWithNotice('auto');
  } catch (error) {
    notify('Échec : ' + messageOf(error), true);
  }
  drawBadge();
}

// A copy asked for by the user: it waits for a copy already under way, then is made.
async function copyWithNotice(label, success = (name) => 'Copie créée : ' + name) {
  try {
    const name = await engine.runAutomaticBackup(label, { wait: true });
    notify(success(name));
    // The page drawn after the copy shows the host's list with it.
    await engine.probed();
    return name;
  } catch (error) {
    notify('Échec : ' + messageOf(error), true);
    return null;
  }
}

let quickSaving = false;

export async function quickSave() {
  if (!currentUser()) return false;
  if (quickSaving) {
    notify('Une sauvegarde est déjà en cours : elle se termine d\'abord.', 'info');
    return false;
  }
  if (!requireRight('backup.create')) return false;
  quickSaving = true;
  try {
    const ready = await engine.readiness();
    if (ready.target && ready.password) {
      const name = await engine.runAutomaticBackup('manuel', { wait: true });
      notify('💾 Sauvegarde créée : ' + name);
      return true;
    }
    const { done } = await startBackup({ target: 'file' });
    downloadFile(downloadName(new Date(), false), (await done).blob);
    markDownloaded();
    logOperation('Sauvegarde exportée (Ctrl+S)', '');
    notify('💾 Sauvegarde téléchargée' + (ready.password ? '' : ' (configurez la sauvegarde automatique pour l\'enregistrer sur le disque)') + '.');
    return true;
  } catch (error) {
    notify('Échec de la sauvegarde : ' + messageOf(error), true);
    return false;
  } finally {
    quickSaving = false;
  }
}

// The logout waits at most five seconds for the closing copy.
async function logoutWithCopy() {
  const s = engine.state;
  const hostReady = s.hostPresent && s.status?.enabled && s.status?.hasPass;
  const folderReady = !s.hostPresent && s.folder && s.folderPermission === 'granted';
  if (s.dirty && (hostReady || folderReady)) {
    const copy = engine.runAutomaticBackup('fermeture', { wait: true }).catch(() => null);
    await Promise.race([copy, new Promise((resolve) => setTimeout(resolve, LOGOUT_WAIT_MS))]);
  }
  await logoutFromMenu();
}

let started = false;

export function startAutoBackup({ tickMs = TICK_MS, probeMs = PROBE_MS } = {}) {
  if (started || typeof window === 'undefined') return;
  started = true;
  window.quickSave = quickSave;
  setAuthHooks({ logout: logoutWithCopy });
  window.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && (e.key === 's' || e.key === 'S')) {
      e.preventDefault();
      void quickSave();
    }
  }, true);
  engine.probeAtStart().then(drawBadge, reportError);
  setInterval(() => { engine.tick().catch(reportError); }, tickMs);
  setInterval(() => {
    if (!mayWatch()) return;
    engine.probe().then(drawBadge, reportError);
  }, probeMs);
}

// ---- The page "bkauto" ----

const card = (title, ...children) => el('section', { className: 'qv-sh-card qv-bk-card' }, el('h3', null, title), ...children);
const line = (label, value, cls = '') => el('div', { className: 'qv-bk-line ' + cls }, el('span', { className: 'qv-bk-k' }, label),
  el('span', { className: 'qv-bk-v' }, value));

function noTargetLayout(view, redraw) {
  const picker = typeof window !== 'undefined' && typeof window.showDirectoryPicker === 'function';
  view.append(card('Sauvegarde automatique',
    el('p', null, 'Ce mode d\'ouverture (version Web sans lanceur) ne peut pas écrire sur le disque tout seul. Deux solutions :'),
    el('p', null, '① Ouvrir le logiciel avec le lanceur Windows (.exe) : la sauvegarde sur le disque devient entièrement ' +
      'automatique, avec envoi vers le cloud.'),
    el('p', null, '② Choisir ici un dossier (Chrome ou Edge) : les copies chiffrées y sont écrites automatiquement. Si ce ' +
      'dossier est celui de Google Drive, OneDrive ou Dropbox, l\'envoi vers le cloud se fait tout seul dès que la connexion revient.'),
    picker
      ? button('📁 Choisir le dossier de sauvegarde', async () => {
        if (!requireRight('backup.create')) return;
        let handle;
        try {
          handle = await window.showDirectoryPicker({ mode: 'readwrite' });
        } catch (error) {
          if (error?.name !== 'AbortError') notify('Échec : ' + messageOf(error), true);
          return;
        }
        await engine.chooseFolder(handle);
        redraw();
      })
      : el('p', { className: 'qv-hint' }, 'Ce navigateur ne permet pas de choisir un dossier. Utilisez Chrome ou Edge.')));
}

function folderLayout(view, redraw) {
  const s = engine.state;
  const password = el('input', { type: 'password', className: 'qv-input', id: 'qv-bk-folderpw', autocomplete: 'new-password',
    placeholder: 'Mot de passe de sauvegarde (8 caractères minimum)' });
  view.append(card('Sauvegarde automatique (dossier choisi)',
    line('Dossier', (s.folder?.name || '') + (s.folderPermission === 'granted' ? '  ✔ autorisé' : '  ⚠ autorisation à renouveler')),
    line('Dernière copie', s.lastAt ? new Date(s.lastAt).toLocaleString('fr-FR') : 'aucune depuis l\'ouverture'),
    s.error ? line('Erreur', s.error, 'qv-bk-bad') : null,
    el('label', { className: 'qv-bk-field' }, 'Mot de passe de sauvegarde (8 caractères minimum)', password),
    el('div', { className: 'qv-bk-btns' },
      button('Enregistrer le mot de passe', async () => {
        if (!requireRight('backup.create')) return;
        if (password.value.length < 8) {
          notify('Au moins 8 caractères.', true);
          return;
        }
        await engine.setFolderPassword(password.value);
        password.value = '';
        notify('Mot de passe enregistré sur ce poste.');
      }),
      s.folderPermission !== 'granted' ? button('Réautoriser le dossier', async () => {
        await engine.askFolderPermission();
        redraw();
      }, 'sec') : null,
      button('Sauvegarder maintenant', async () => {
        if (!requireRight('backup.create')) return;
        await copyWithNotice('manuel');
        redraw();
      }),
      button('Changer de dossier', async () => {
        await engine.forgetFolder();
        redraw();
      }, 'sec')),
    el('p', { className: 'qv-hint' }, 'Le mot de passe n\'est enregistré que sur ce poste. Sans lui, une copie ne peut pas ' +
      'être restaurée : notez-le.')));
}

function cloudText(cloud) {
  const type = cloud?.type || '';
  const account = type !== 'gdrive' && cloud?.email ? ' — compte ' + cloud.email : '';
  if (type === 'dossier') return 'dossier synchronisé : ' + (cloud.folder || '') + account;
  if (type === 'gdrive') return 'Google Drive : ' + (cloud.connected ? '✔ connecté' + (cloud.email ? ` (${cloud.email})` : '') : '⚠ non connecté');
  if (type === 'webdav') return 'WebDAV : ' + (cloud.url || '') + account;
  return 'non configuré';
}

function stateCard(status, redraw) {
  const s = engine.state;
  const files = Array.isArray(status.files) ? status.files : [];
  const last = status.lastLocal ? 'dernière : ' + status.lastLocal
    : files[0] ? 'dernière : ' + files[0].mtime : 'aucune copie pour le moment';
  const type = status.cloud?.type || '';
  const pending = Number(status.pending) || 0;
  return card('État',
    line('Copie sur le disque', last),
    line('Dossier du disque', status.dir || ''),
    line('Cloud', cloudText(status.cloud)),
    type ? line('Envoi', (pending ? `${pending} copie(s) en attente` : '✔ tout est envoyé') +
      (status.lastUp ? `  (dernier envoi : ${status.lastUp})` : ''), pending ? 'qv-bk-bad' : '') : null,
    type && status.lastErr ? line('Dernier problème', status.lastErr +
      (pending ? ' — nouvel essai automatique chaque minute' : ''), 'qv-bk-bad') : null,
    s.error ? line('Erreur', s.error, 'qv-bk-bad') : null,
    el('div', { className: 'qv-bk-btns' },
      button('💾 Sauvegarder maintenant', async () => {
        if (!requireRight('backup.create')) return;
        if (!engine.state.status?.hasPass) {
          notify('Définissez d\'abord le mot de passe de sauvegarde ci-dessous.', true);
          return;
        }
        await copyWithNotice('manuel');
        redraw();
      }, '', { id: 'qv-bk-now' }),
      button('Actualiser', () => redraw(), 'sec')));
}

const FREQUENCIES = [[5, 'toutes les 5 minutes'], [15, 'toutes les 15 minutes'], [30, 'toutes les 30 minutes'],
  [60, 'toutes les heures'], [180, 'toutes les 3 heures'], [1440, 'une fois par jour']];
const CLOUD_TYPES = [['', 'Aucun (disque seulement)'],
  ['dossier', 'Google Drive pour ordinateur / OneDrive / Dropbox — dossier synchronisé (le plus simple)'],
  ['webdav', 'Espace WebDAV (Nextcloud, Koofr, pCloud, Box…)'],
  ['gdrive', 'Google Drive — connexion directe (avancé : identifiant client Google requis)']];

const input = (id, value = '', props = {}) => el('input', { className: 'qv-input', id, value: value ?? '', ...props });
const field = (label, control) => el('label', { className: 'qv-bk-field' }, label, control);

function settingsCards(status, redraw) {
  const cloud = status.cloud || {};
  const enabled = el('input', { type: 'checkbox', id: 'qv-bk-enabled', checked: !!status.enabled });
  const pass = input('qv-bk-pass', '', { type: 'password', autocomplete: 'new-password',
    placeholder: status.hasPass ? '•••••••• (défini — laisser vide pour le conserver)' : 'Choisissez un mot de passe (8 caractères minimum)' });
  const every = el('select', { className: 'qv-input', id: 'qv-bk-every' }, FREQUENCIES.map(([v, t]) =>
    el('option', { value: String(v), selected: Number(status.everyMin) === v }, t)));
  const keep = input('qv-bk-keep', String(status.keepLocal ?? 30), { type: 'number', min: 3, max: 365 });
  const dir = input('qv-bk-dir', status.customDir || '', { placeholder: status.dir || '' });
  const type = el('select', { className: 'qv-input', id: 'qv-bk-cloud' }, CLOUD_TYPES.map(([v, t]) =>
    el('option', { value: v, selected: (cloud.type || '') === v }, t)));
  const f = {
    email: input('qv-bk-email', cloud.email || ''),
    folder: input('qv-bk-folder', cloud.folder || ''),
    url: input('qv-bk-url', cloud.url || ''),
    user: input('qv-bk-user', cloud.user || ''),
    cpass: input('qv-bk-cpass', '', { type: 'password', autocomplete: 'new-password',
      placeholder: cloud.hasPass ? '•••••••• (défini)' : 'Mot de passe / jeton d\'application' }),
    clientId: input('qv-bk-cid', cloud.clientId || ''),
    secret: input('qv-bk-secret', '', { type: 'password', autocomplete: 'new-password',
      placeholder: cloud.hasSecret ? '•••••••• (défini — jamais réaffiché)' : 'Secret client' }),
  };
  const fields = el('div', { className: 'qv-bk-cloudfields' });
  const detectBox = el('div', { className: 'qv-bk-detect' });
  const drawFields = () => {
    clear(fields);
    const t = type.value;
    if (t === 'dossier' || t === 'webdav') fields.append(field('Compte cloud (adresse e-mail, pour mémoire)', f.email));
    if (t === 'dossier') {
      fields.append(field('Dossier du cloud sur cet ordinateur', f.folder),
        button('🔎 Détecter mon Google Drive', () => detect(detectBox, f.folder), 'sec'), detectBox,
        el('p', { className: 'qv-hint' }, 'Méthode la plus simple : aucun identifiant ni mot de passe Google n\'est demandé ici. ' +
          'Google Drive pour ordinateur envoie lui-même les copies chiffrées vers votre Drive.'));
    } else if (t === 'webdav') {
      fields.append(field('Adresse du dossier WebDAV', f.url), field('Identifiant', f.user), field('Mot de passe', f.cpass));
    } else if (t === 'gdrive') {
      fields.append(el('p', { className: 'qv-hint' }, '🔒 Le mot de passe Google n\'est jamais demandé ni enregistré : vous ' +
        'autorisez l\'application sur google.com, et seule une autorisation limitée aux fichiers créés par l\'application est ' +
        'conservée, protégée sur ce poste.'),
      field('Identifiant client Google', f.clientId), field('Secret client Google', f.secret),
      el('p', null, cloud.connected ? '✔ Google Drive connecté' + (cloud.email ? ' — ' + cloud.email : '')
        : cloud.gdrive?.state === 'pending' ? '⏳ En attente de votre autorisation sur google.com' : 'Non connecté',
      cloud.gdrive?.error ? '  ⚠ ' + cloud.gdrive.error : ''),
      button('🔗 Connecter à Google', () => connectGoogle(read, redraw), 'sec'),
      cloud.connected ? button('Déconnecter', () => disconnectGoogle(redraw), 'sec') : null);
    }
  };
  type.addEventListener('change', drawFields);
  drawFields();
  const read = () => ({
    enabled: enabled.checked,
    everyMin: Number(every.value),
    keepLocal: Number(keep.value) || 30,
    dir: dir.value.trim(),
    cloud: {
      type: type.value, folder: f.folder.value, url: f.url.value, user: f.user.value.trim(), pass: f.cpass.value,
      email: type.value === 'gdrive' && cloud.email ? cloud.email : f.email.value.trim(),
      clientId: f.clientId.value.trim(), clientSecret: f.secret.value,
    },
    ...(pass.value ? { pass: pass.value } : {}),
  });
  const saveButtons = el('div', { className: 'qv-bk-btns' },
    button('Enregistrer les réglages', async () => { if (await saveSettings(read())) redraw(); }, '', { id: 'qv-bk-save' }),
    button('Enregistrer et tester la connexion', async () => {
      if (!await saveSettings(read())) return;
      try {
        await hostCall('test');
        notify('Connexion au cloud réussie.');
      } catch (error) {
        notify('Le cloud ne répond pas : ' + messageOf(error), true);
      }
      redraw();
    }, 'sec'));
  return [
    card('Réglages',
      el('label', { className: 'qv-bk-check' }, enabled, ' Sauvegarde automatique activée ',
        el('span', { className: 'qv-hint' }, '(faite quand des modifications ont eu lieu, et à la déconnexion)')),
      field('Mot de passe de sauvegarde (chiffre toutes les copies)', pass),
      el('p', { className: 'qv-hint' }, 'Notez ce mot de passe en lieu sûr : sans lui, aucune copie ne peut être relue. ' +
        'Il est conservé uniquement sur cet ordinateur.'),
      field('Fréquence : ', every), field('Copies gardées sur le disque : ', keep),
      field('Dossier des copies (laisser vide = dossier par défaut)', dir)),
    card('Envoi vers le cloud (automatique)',
      el('p', null, 'Les copies sont d\'abord écrites sur le disque. Dès que la connexion Internet est disponible, elles ' +
        'partent vers le cloud ; sans Internet, elles attendent et partent toutes seules au retour de la connexion (essai ' +
        'chaque minute). Les fichiers sont déjà chiffrés : le cloud ne voit jamais les données.'),
      field('Type de cloud', type), fields, saveButtons),
  ];
}

async function saveSettings(request) {
  if (!requireRight('backup.create')) return false;
  try {
    engine.state.status = await hostCall('config', request);
  } catch (error) {
    notify('Échec : ' + messageOf(error), true);
    return false;
  }
  logOperation('Sauvegarde automatique configurée',
    `${request.enabled ? 'activée' : 'désactivée'} · cloud : ${request.cloud.type || 'aucun'}`);
  notify('Réglages enregistrés.');
  if (request.pass) {
    engine.markDirty();
    engine.resetLastCopy();
  }
  return true;
}

async function detect(box, target) {
  clear(box).append(el('span', null, 'Recherche en cours…'));
  try {
    const { folders = [] } = await hostCall('detect');
    clear(box);
    if (!folders.length) {
      box.append(el('p', null, 'Aucun dossier Google Drive / OneDrive / Dropbox trouvé sur ce poste.' +
        ' Installez « Google Drive pour ordinateur » avec le bouton ci-contre, connectez-vous une fois (sur google.com, ' +
        'jamais ici), puis cliquez de nouveau sur « Détecter ».'));
      return;
    }
    for (const found of folders) {
      box.append(button(`✔ Utiliser ${found.kind} (${found.path})`, () => {
        const sep = found.path.includes('\\') ? '\\' : '/';
        target.value = found.path.replace(/[\\/]+$/, '') + sep + 'Sauvegardes ecole';
        notify(`Dossier choisi : ${target.value} — cliquez sur « Enregistrer ».`);
      }, 'sec'));
    }
  } catch (error) {
    clear(box).append(el('p', null, 'Détection impossible : ' + messageOf(error)));
  }
}

async function connectGoogle(read, redraw) {
  const request = read();
  const status = engine.state.status;
  if (!request.cloud.clientId || (!request.cloud.clientSecret && !status?.cloud?.hasSecret)) {
    notify('Il faut d\'abord l\'identifiant client et le secret Google (liens ci-dessus). Plus simple : choisissez ' +
      '« Dossier synchronisé » et cliquez sur « Détecter mon Google Drive ».', true);
    return;
  }
  if (!await saveSettings(request)) return;
  let start;
  try {
    start = await hostCall('gdrive/start', {});
  } catch (error) {
    notify('Connexion Google impossible : ' + messageOf(error), true);
    return;
  }
  const gd = start.gdrive || {};
  const address = gd.url || '';
  const box = el('div', { className: 'qv-bk-google' },
    el('p', null, '1. Ouvrez ', el('a', { href: address, target: '_blank', rel: 'noopener' }, address), ' (sur n\'importe quel appareil).'),
    el('p', null, '2. Saisissez ce code : ', el('strong', { className: 'qv-bk-code' }, gd.userCode || '')),
    el('p', null, '3. Choisissez le compte Google de l\'école et autorisez. Cette page se met à jour toute seule.'));
  document.querySelector('.qv-bk-cloudfields')?.append(box);
  let every = nextPollMs(gd);
  const poll = async () => {
    if (!box.isConnected) return;
    let answer;
    try {
      answer = await hostCall('gdrive/poll', {});
    } catch {
      // A failed poll is tried again at the next interval.
      setTimeout(poll, every);
      return;
    }
    const outcome = pollOutcome(answer);
    if (outcome.connected) {
      notify(outcome.message);
      logOperation('Google Drive connecté', answer.email || '');
      redraw();
    } else if (outcome.done) {
      box.remove();
      notify(outcome.message, true);
    } else setTimeout(poll, every = nextPollMs(answer.gdrive));
  };
  setTimeout(poll, every);
}

async function disconnectGoogle(redraw) {
  if (!await confirmDialog('Déconnecter Google Drive ? Les copies déjà envoyées restent dans votre Drive ; les ' +
    'prochaines resteront en attente.', 'Déconnecter')) return;
  try {
    await hostCall('gdrive/disconnect', {});
  } catch (error) {
    notify('Échec : ' + messageOf(error), true);
    return;
  }
  logOperation('Google Drive déconnecté', '');
  notify('Google Drive déconnecté.');
  redraw();
}

async function restoreHostCopy(name) {
  let answer;
  try {
    answer = await hostCall(fileAction(name));
  } catch (error) {
    notify('Lecture impossible : ' + messageOf(error), true);
    return false;
  }
  let parsed;
  try {
    parsed = JSON.parse(answer.text);
  } catch (error) {
    notify('Lecture impossible : ' + messageOf(error), true);
    return false;
  }
  return restoreBackup(parsed, name, { prompt: PROMPT_HOST });
}

function filesCard(status) {
  const files = Array.isArray(status.files) ? status.files : [];
  const cloudType = status.cloud?.type || '';
  if (!files.length) return card('Copies disponibles (0)', el('p', null, 'Aucune copie pour le moment.'));
  return card(`Copies disponibles (${files.length})`, el('table', { className: 'qv-bk-table', id: 'qv-bk-files' },
    el('thead', null, el('tr', null, ['Fichier', 'Date', 'Taille', 'Cloud', ''].map((t) => el('th', null, t)))),
    el('tbody', null, files.map((f) => el('tr', null,
      el('td', null, f.name), el('td', null, f.mtime), el('td', null, sizeText(f.size)),
      el('td', null, !cloudType ? '—' : f.sent ? '☁ envoyé' : 'en attente'),
      el('td', null, button('Restaurer', () => restoreHostCopy(f.name), 'sec')))))));
}

// Draws into VIEW once the probe has answered; REDRAW draws the whole page again.
export async function drawAutoBackup(view, redraw) {
  const holder = el('div', { className: 'qv-bk-auto' }, el('p', { className: 'qv-hint' }, 'Recherche de l\'hôte…'));
  view.append(holder);
  const status = await engine.probe().catch(() => null);
  drawBadge();
  clear(holder);
  if (engine.state.hostPresent && status) {
    holder.append(stateCard(status, redraw), ...settingsCards(status, redraw), filesCard(status));
  } else if (engine.state.folder) folderLayout(holder, redraw);
  else noTargetLayout(holder, redraw);
}
