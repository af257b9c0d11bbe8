// Feature entry: the pages "sauvegarde" (backup files, restore, restore points, reminders) and
// "bkauto" (automatic backup), the backup reminder, the automatic restore points, and the loading
// of a backup from the login screen.
import { db } from '../core/store/store.js';
import { workerTracking, sizeThroughWorker } from '../core/store/save_channel.js';
import { jsonLength } from '../core/json_size.js';
import { currentUser, hasProfile } from '../core/accounts/session.js';
import { useRights } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { setLoginBackupLoader } from '../core/accounts/login_screen.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog } from '../core/ui/dialogs.js';
import { reportError } from '../core/ui/errors.js';
import { takeRestorePoint } from '../core/store/restore_points.js';
import {
  downloadPlain, downloadEncrypted, downloadEncryptedWithMemoryPassword, forgetMemoryPassword, restoreFromFile,
  loadFromLoginScreen, restorePoints, restoreToPoint, lastDownload,
} from './backup_files.js';
import { engine, drawAutoBackup, startAutoBackup } from './auto_backup_page.js';
import { dangerZone } from './data_reset_dialog.js';
import { reminderPlan, ageText, fileAgeText, volumeText, daysSince } from './restore_logic.js';

const WATCH_MS = 3000;
const AUTO_POINT_HOURS = 12;
const TAB_KEY = 'sauvegarde';

useRights(['backup.create', 'backup.restore']);

const card = (title, ...children) => el('section', { className: 'qv-sh-card qv-bk-card' }, el('h3', null, title), ...children);
const frenchTime = (iso) => new Date(iso).toLocaleString('fr-FR');

function statusCard(doc) {
  const last = lastDownload();
  const stale = daysSince(last, Date.now()) > 7;
  const s = engine.state;
  const autoText = s.lastAt ? frenchTime(s.lastAt)
    : s.status?.enabled ? 'activée, aucune copie encore' : 'non activée';
  return card('État des sauvegardes',
    el('div', { className: 'qv-bk-line' + (stale ? ' qv-bk-bad' : '') }, el('span', { className: 'qv-bk-k' }, 'Dernière sauvegarde manuelle'),
      el('span', { className: 'qv-bk-v', id: 'qv-bk-lastmanual' }, last ? `${frenchTime(last)} (${ageText(last, Date.now())})` : 'Aucune depuis ce poste')),
    el('div', { className: 'qv-bk-line' }, el('span', { className: 'qv-bk-k' }, 'Sauvegarde automatique'),
      el('span', { className: 'qv-bk-v' }, autoText + (s.error ? ' — ⚠ ' + s.error : ''))),
    el('div', { className: 'qv-bk-line' }, el('span', { className: 'qv-bk-k' }, 'Volume des données'), volumeLine(doc)),
    stale ? el('p', { className: 'qv-bk-bad' }, '⚠ Aucune sauvegarde manuelle depuis plus de 7 jours : téléchargez-en une ' +
      'dans l\'onglet ci-dessous.') : null);
}

// Measured by the writer worker on its copy when there is one: the text of a large school is
// never built on the page to be counted.
function volumeLine(doc) {
  const line = el('span', { className: 'qv-bk-v' }, '…');
  const measured = workerTracking() ? sizeThroughWorker().then((a) => a.length) : Promise.resolve(jsonLength(doc));
  measured.then((length) => { line.textContent = volumeText(doc, length); }, () => { line.textContent = 'inconnu'; });
  return line;
}

function restoreButton() {
  const input = el('input', { type: 'file', accept: '.json,.qvb', hidden: true, id: 'qv-bk-restore-file' });
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    if (file) restoreFromFile(file).catch(reportError);
  });
  return [button('⬆ Restaurer depuis un fichier', () => input.click(), 'sec', { id: 'qv-bk-restore' }), input];
}

async function pointsCard() {
  const box = card('Points de restauration automatiques',
    el('p', null, 'Stockés dans ce navigateur : ils permettent de revenir en arrière après une erreur. Ils ne remplacent ' +
      'pas la sauvegarde en fichier.'));
  let points = [];
  try {
    points = await restorePoints();
  } catch (error) {
    box.append(el('p', { className: 'qv-bk-bad' }, 'Points illisibles : ' + (error?.message || error)));
    return box;
  }
  if (!points.length) {
    box.append(el('p', null, 'Aucun point pour le moment.'));
    return box;
  }
  box.append(el('table', { className: 'qv-bk-table' },
    el('thead', null, el('tr', null, ['Date', 'Origine', 'Élèves', ''].map((t) => el('th', null, t)))),
    el('tbody', null, points.map((p) => el('tr', null, el('td', null, frenchTime(p.t)), el('td', null, p.why || ''),
      el('td', null, String(p.n ?? '')),
      el('td', null, button('Restaurer', () => restoreToPoint(p), 'sec')))))));
  return box;
}

function filesTab(view) {
  const last = lastDownload();
  view.append(
    hasProfile('AD') ? card('☁ Sauvegarde automatique',
      el('p', null, 'Copie chiffrée sur le disque à chaque série de modifications, puis envoi automatique vers le cloud dès ' +
        'que la connexion revient.'),
      button('Configurer / voir l\'état', () => { uiState.tabs[TAB_KEY] = 'auto'; redrawKeepScroll(); }, 'sec')) : null,
    card('Sauvegarde',
      el('p', null, 'Les données sont conservées dans ce navigateur, sur cet appareil. Faites une sauvegarde chaque semaine. ' +
        'La sauvegarde chiffrée protège les noms, notes et finances si le fichier est perdu ou volé.'),
      el('p', null, last ? 'Dernière sauvegarde : ' + frenchTime(last) : 'Aucune sauvegarde faite depuis l\'installation.'),
      el('div', { className: 'qv-bk-btns' },
        button('⬇ Télécharger une sauvegarde', () => downloadPlain().then(redrawKeepScroll), '', { id: 'qv-bk-plain' }),
        button('🔒 Sauvegarde chiffrée (recommandée)', () => downloadEncrypted().then(redrawKeepScroll), '', { id: 'qv-bk-enc' }),
        ...restoreButton())),
    card('Sauvegarde automatique et rappels',
      el('p', { className: daysSince(last, Date.now()) >= 7 ? 'qv-bk-bad' : '' }, fileAgeText(last, Date.now())),
      el('p', null, 'Un rappel s\'affiche à l\'ouverture quand la dernière sauvegarde en fichier date de plus d\'un jour.'),
      el('p', null, 'Des points de restauration sont pris automatiquement toutes les 12 heures, à la déconnexion et avant ' +
        'chaque remplacement des données.'),
      el('p', null, 'Ils restent dans ce navigateur : seule une sauvegarde en fichier protège d\'une panne de l\'ordinateur.'),
      el('div', { className: 'qv-bk-btns' },
        button('🔒 Sauvegarde chiffrée maintenant', () => downloadEncryptedWithMemoryPassword('manuelle').then(redrawKeepScroll)),
        button('Changer le mot de passe des sauvegardes', () => {
          forgetMemoryPassword();
          notify('Mot de passe oublié : il sera redemandé à la prochaine sauvegarde.');
        }, 'sec')),
      el('p', { className: 'qv-hint' }, 'Le mot de passe des sauvegardes n\'est jamais enregistré sur le disque : il est ' +
        'redemandé à chaque ouverture du logiciel. Notez-le ailleurs : sans lui, un fichier de sauvegarde est illisible.')));
  const points = el('div');
  view.append(points, dangerZone() || '');
  pointsCard().then((box) => points.append(box), reportError);
}

function renderBackup(view) {
  const doc = db();
  const tab = uiState.tabs[TAB_KEY] === 'auto' ? 'auto' : 'files';
  const choose = (id) => () => { uiState.tabs[TAB_KEY] = id; redrawKeepScroll(); };
  const body = el('div', { className: 'qv-bk-body' });
  view.append(el('div', { className: 'qv-bk-page' },
    statusCard(doc),
    el('div', { className: 'qv-bk-tabs', role: 'tablist' },
      el('button', { type: 'button', role: 'tab', className: 'qv-bk-tab' + (tab === 'files' ? ' on' : ''),
        attrs: { 'aria-selected': String(tab === 'files') }, onclick: choose('files') }, 'Sauvegarde et restauration'),
      el('button', { type: 'button', role: 'tab', id: 'qv-bk-tab-auto', className: 'qv-bk-tab' + (tab === 'auto' ? ' on' : ''),
        attrs: { 'aria-selected': String(tab === 'auto') }, onclick: choose('auto') }, 'Sauvegarde automatique')),
    body));
  if (tab === 'auto') drawAutoBackup(body, redrawKeepScroll).catch(reportError);
  else filesTab(body);
}

function renderAuto(view) {
  const body = el('div', { className: 'qv-bk-page' });
  view.append(body);
  drawAutoBackup(body, redrawKeepScroll).catch(reportError);
}

registerPage({ id: 'sauvegarde', title: 'Sauvegarde et restauration', icon: '💾', group: 'Administration', roles: 'A',
  render: renderBackup });
registerPage({ id: 'bkauto', title: 'Sauvegarde automatique', icon: '☁', group: 'Administration', roles: 'AD', menu: false,
  render: renderAuto });

setLoginBackupLoader(loadFromLoginScreen);

// ---- Reminder and automatic restore points, checked every 3 s while someone is logged in ----

function readSession(key) {
  try {
    return sessionStorage.getItem(key) || '';
  } catch {
    return '';
  }
}

function writeSession(key, value) {
  try {
    sessionStorage.setItem(key, value);
  } catch (error) {
    reportError(error);
  }
}

let reminding = false;

async function showReminder(plan) {
  writeSession('qv_bkask', '1');
  reminding = true;
  try {
    const buttons = [{
      t: '💾 Sauvegarder maintenant',
      fn: async () => downloadEncryptedWithMemoryPassword('rappel'),
    }];
    if (plan.later) buttons.push({ t: 'Plus tard', cls: 'sec' });
    await openDialog(plan.title, el('p', { className: 'qv-pre' }, plan.text), buttons, 520).closed;
  } finally {
    reminding = false;
  }
}

function lastSnap() {
  try {
    return localStorage.getItem('qv_lastsnap') || '';
  } catch {
    return '';
  }
}

function watch() {
  const user = currentUser();
  if (!user || reminding) return;
  if (daysSince(lastSnap(), Date.now()) * 24 > AUTO_POINT_HOURS) takeRestorePoint('automatique').catch(reportError);
  const plan = reminderPlan({ user, doc: db(), lastBackup: lastDownload(), asked: readSession('qv_bkask') === '1', now: Date.now() });
  if (plan) showReminder(plan).catch(reportError);
}

if (typeof window !== 'undefined') {
  setInterval(watch, WATCH_MS);
  startAutoBackup();
}
