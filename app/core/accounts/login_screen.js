// The screens the shell draws before the working layout: the first-start card that defines the
// administrator's password, the login, the forced change of an initial password; and the profile
// menu's "Changer mon mot de passe" and "Déconnexion".
import { db } from '../store/store.js';
import { currentUser } from './session.js';
import { logEntries } from '../journal/journal.js';
import { el, focusSoon } from '../ui/dom.js';
import { notify, clearErrorNotices } from '../ui/notices.js';
import { openDialog } from '../ui/dialogs.js';
import { setAuthHooks, redrawShell } from '../shell/shell.js';
import { APP_VERSION, EDITION } from '../edition.js';
import { SCHOOL_NAME_DEFAULT } from '../shell/shell_logic.js';
import { LOGIN_TEXTS } from './passwords.js';
import { accountAwaitingPassword, defineInitialPassword, FIRST_START_TEXTS } from './initial_password.js';
import { isFreshDatabase, dataLocationText, forcedPasswordChange, ownPasswordChange } from './accounts_logic.js';
import { takeRestorePoint } from '../store/restore_points.js';
import { login, logout, endSuspendedSession, installAccountGuard, saveAccountChange } from './auth.js';
import { openRecoveryDialog } from './recovery_dialog.js';
import { passwordInput, labelled } from './password_fields.js';

const FOCUS_DELAY_MS = 50;
// How long the home page waits for the login's write: a usual school's is on disk before it shows.
const LOGIN_WRITE_WAIT_MS = 300;
const GOLD = '#c9a227';

export const LOGIN_SCREEN_TEXTS = {
  button: 'Se connecter',
  checking: 'Vérification…',
  forgotten: 'Mot de passe oublié ?',
  firstLogin: 'Première connexion : identifiant « admin », avec le mot de passe défini à la première ouverture. ' +
    'Un nouveau mot de passe vous sera demandé aussitôt.',
  fresh: 'Base de données vide (neuve) sur cet ordinateur.',
  freshText: 'Si vous aviez déjà des comptes ailleurs (version Web, autre poste), ils ne sont pas ici : ' +
    'chargez d\'abord la sauvegarde de cette installation. Les mots de passe restent ceux de la sauvegarde.',
  loadBackup: '📂 Charger une sauvegarde…',
  forcedTitle: 'Nouveau mot de passe',
  forcedText: 'Pour votre sécurité, choisissez un nouveau mot de passe.',
  forcedNew: 'Nouveau mot de passe (8 caractères min., lettres + chiffres)',
  forcedConfirm: 'Confirmer',
  save: 'Enregistrer',
};

export const loginFailureText = (error) =>
  `Connexion impossible : ${(error && error.message) || 'erreur inconnue'}. Essayez de recharger la page (Ctrl+F5).`;

// The loading of a backup file from the login screen belongs to the backup module, which
// registers it here: loader(file) does the checks, the confirmation and the reload.
let backupLoader = null;

export function setLoginBackupLoader(fn) {
  backupLoader = typeof fn === 'function' ? fn : null;
}

const SCREEN_STYLE = {
  minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center', padding: '24px 12px',
  boxSizing: 'border-box', background: 'linear-gradient(160deg, #13213d, #24406e)',
};
const BOX_STYLE = {
  background: 'var(--card, #fff)', color: 'var(--ink, #1b2338)', borderRadius: '12px', padding: '26px 28px',
  width: 'min(420px, 94vw)', boxShadow: '0 12px 40px rgba(0,0,0,.35)', boxSizing: 'border-box',
};
const FIELD_STYLE = { width: '100%', boxSizing: 'border-box', marginBottom: '2px' };

function screen(id, ...children) {
  return el('div', { id, style: SCREEN_STYLE }, el('div', { className: 'qv-login-box', style: BOX_STYLE }, ...children));
}

function schoolHead(school) {
  return [
    school.logo ? el('img', { src: school.logo, alt: '', style: { height: '56px', display: 'block', margin: '0 auto 8px' } }) : null,
    el('h1', { id: 'qv-login-school', style: { fontSize: '21px', textAlign: 'center', margin: '0 0 8px' } },
      school.nom || SCHOOL_NAME_DEFAULT),
    el('hr', { style: { border: '0', borderTop: `2px solid ${GOLD}`, width: '64px', margin: '0 auto 8px' } }),
    el('div', { className: 'qv-sh-muted', style: { textAlign: 'center', fontSize: '13px', marginBottom: '16px' } },
      `Version ${APP_VERSION.replace(/^./, '')} ${EDITION.label}`),
  ];
}

// Without the first-connection hint on the first-start card, where no password exists yet.
function freshBox({ hint = true } = {}) {
  const input = el('input', { type: 'file', accept: '.json,.qvb', hidden: true });
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    if (file && backupLoader) Promise.resolve(backupLoader(file)).catch((error) => notify(loginFailureText(error), true));
  });
  return el('div', { id: 'qv-login-fresh', style: { marginTop: '14px' } },
    hint ? el('p', { className: 'qv-hint', style: { margin: '0 0 10px' } }, LOGIN_SCREEN_TEXTS.firstLogin) : null,
    el('div', { className: 'qv-sh-note', style: { display: 'block', padding: '10px 12px', borderRadius: '8px', border: `1px solid ${GOLD}` } },
      el('strong', null, LOGIN_SCREEN_TEXTS.fresh),
      el('p', { style: { margin: '6px 0' } }, LOGIN_SCREEN_TEXTS.freshText),
      backupLoader ? el('button', { type: 'button', className: 'qv-btn sec', onclick: () => input.click() },
        LOGIN_SCREEN_TEXTS.loadBackup) : null,
      input));
}

// Drawn by the shell when nobody is logged in.
export function drawLoginScreen(root) {
  const doc = db() || {};
  if (accountAwaitingPassword(doc)) {
    drawFirstStart(root);
    return;
  }
  const school = doc.school || {};
  const identifier = el('input', {
    type: 'text', id: 'qv-login-id', className: 'qv-input', autocomplete: 'username', style: FIELD_STYLE,
    attrs: { autocapitalize: 'off', spellcheck: 'false' },
  });
  const password = passwordInput('', { id: 'qv-login-password', autocomplete: 'current-password', style: FIELD_STYLE });
  const status = el('p', { id: 'qv-login-status', className: 'qv-sh-muted', attrs: { 'aria-live': 'polite' },
    style: { minHeight: '1.3em', margin: '6px 0' } });
  let pending = 0;

  // Each press is an attempt of its own, even while an earlier one is still deriving.
  async function attempt() {
    pending += 1;
    status.textContent = LOGIN_SCREEN_TEXTS.checking;
    try {
      // Lets the screen show the pending state before a long derivation.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const answer = await login(identifier.value, password.value);
      if (answer === null) {
        notify(LOGIN_TEXTS.wrong, true);
        password.select();
      } else if (answer !== 'locked') {
        // A large school's write takes seconds: the home page is drawn meanwhile.
        await Promise.race([answer.saved, new Promise((resolve) => setTimeout(resolve, LOGIN_WRITE_WAIT_MS))]);
        clearErrorNotices();
        redrawShell();
        await answer.saved;
      }
    } catch (error) {
      notify(loginFailureText(error), true);
    } finally {
      pending -= 1;
      if (!pending && status.isConnected) status.textContent = '';
    }
  }

  identifier.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    password.focus();
  });
  password.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing) return;
    e.preventDefault();
    void attempt();
  });
  const submit = el('button', {
    type: 'button', id: 'qv-login-button', className: 'qv-btn', style: { width: '100%', marginTop: '6px' },
    onclick: () => { void attempt(); },
  }, LOGIN_SCREEN_TEXTS.button);
  const forgotten = el('button', {
    type: 'button', className: 'qv-sh-link', id: 'qv-login-forgotten', style: { display: 'block', margin: '10px auto 0' },
    onclick: () => { void openRecoveryDialog(); },
  }, LOGIN_SCREEN_TEXTS.forgotten);

  root.append(screen('qv-login',
    ...schoolHead(school),
    labelled('Identifiant', identifier),
    labelled('Mot de passe', password),
    submit, status, forgotten,
    isFreshDatabase(doc) ? freshBox() : null,
    el('p', { id: 'qv-login-where', className: 'qv-sh-muted', style: { fontSize: '12px', marginTop: '14px' } },
      dataLocationText(location))));
  focusSoon(identifier, document.body, FOCUS_DELAY_MS);
}

/*
 * Instead of the login while the new database's administrator has no password. Asked rather than
 * generated: a password shown once would be lost for ever if the window were reloaded before it
 * was noted. Saved at once, then the login screen; the first login still forces a change.
 */
function drawFirstStart(root) {
  const first = passwordInput(FIRST_START_TEXTS.first, { id: 'qv-first-new', style: FIELD_STYLE });
  const second = passwordInput(FIRST_START_TEXTS.confirm, { id: 'qv-first-confirm', style: FIELD_STYLE });
  let busy = false;

  async function define() {
    if (busy) return;
    busy = true;
    try {
      const result = await defineInitialPassword(db(), first.value, second.value);
      if (!result.ok) {
        notify(result.error, true);
        return;
      }
      clearErrorNotices();
      logEntries(result.journal);
      try {
        await saveAccountChange();
      } finally {
        // The password is set in memory either way; the login screen follows.
        redrawShell();
      }
    } finally {
      busy = false;
    }
  }
  const run = () => { define().catch((error) => notify(loginFailureText(error), true)); };
  first.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); second.focus(); } });
  second.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); run(); } });
  root.append(screen('qv-first',
    ...schoolHead(db()?.school || {}),
    el('h2', { style: { fontSize: '18px', margin: '0 0 6px' } }, FIRST_START_TEXTS.title),
    el('p', { id: 'qv-first-text', style: { margin: '0 0 12px' } }, FIRST_START_TEXTS.text),
    labelled(FIRST_START_TEXTS.first, first),
    labelled(FIRST_START_TEXTS.confirm, second),
    el('button', { type: 'button', id: 'qv-first-save', className: 'qv-btn', style: { width: '100%' }, onclick: run },
      FIRST_START_TEXTS.button),
    // Whoever has a backup loads it rather than define a password for an empty database.
    isFreshDatabase(db()) ? freshBox({ hint: false }) : null,
    el('p', { className: 'qv-sh-muted', style: { fontSize: '12px', marginTop: '14px' } }, dataLocationText(location))));
  focusSoon(first, document.body, FOCUS_DELAY_MS);
}

// Drawn by the shell while the logged-in user must change the password.
export function drawForcedChange(root, user) {
  const first = passwordInput(LOGIN_SCREEN_TEXTS.forcedNew, { id: 'qv-forced-new', style: FIELD_STYLE });
  const second = passwordInput(LOGIN_SCREEN_TEXTS.forcedConfirm, { id: 'qv-forced-confirm', style: FIELD_STYLE });
  let busy = false;

  async function save() {
    if (busy) return;
    busy = true;
    try {
      // The record of the document as it is now, should it have been read back meanwhile.
      const result = await forcedPasswordChange(currentUser() || user, first.value, second.value);
      if (!result.ok) {
        notify(result.error, true);
        return;
      }
      clearErrorNotices();
      logEntries(result.journal);
      await saveAccountChange();
      redrawShell();
    } finally {
      busy = false;
    }
  }
  const run = () => { save().catch((error) => notify(loginFailureText(error), true)); };
  first.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); second.focus(); } });
  second.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); run(); } });
  root.append(screen('qv-forced',
    ...schoolHead(db()?.school || {}),
    el('h2', { style: { fontSize: '18px', margin: '0 0 6px' } }, LOGIN_SCREEN_TEXTS.forcedTitle),
    el('p', { style: { margin: '0 0 12px' } }, LOGIN_SCREEN_TEXTS.forcedText),
    el('div', { style: { marginBottom: '10px' } }, first),
    el('div', { style: { marginBottom: '10px' } }, second),
    el('button', { type: 'button', id: 'qv-forced-save', className: 'qv-btn', style: { width: '100%' }, onclick: run },
      LOGIN_SCREEN_TEXTS.save)));
  focusSoon(first, document.body, FOCUS_DELAY_MS);
}

// "Changer mon mot de passe": the failures are counted for this dialog only.
export function changePasswordDialog() {
  const user = currentUser();
  if (!user) return Promise.resolve(null);
  const current = passwordInput('Mot de passe actuel', { id: 'qv-own-current', autocomplete: 'current-password' });
  const next = passwordInput('Nouveau mot de passe', { id: 'qv-own-new' });
  let failures = 0;
  const body = el('div', null, labelled('Mot de passe actuel', current), labelled('Nouveau mot de passe', next));
  return openDialog('Changer mon mot de passe', body, [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Enregistrer',
      fn: async () => {
        const result = await ownPasswordChange(currentUser() || user, current.value, next.value, failures);
        failures = result.failures;
        logEntries(result.journal);
        if (!result.ok) {
          notify(result.error, true);
          // At the fifth wrong current password the dialog closes: start again from the menu.
          return result.closeAll;
        }
        await saveAccountChange();
        notify(result.notice);
        return true;
      },
    },
  ], 440).closed;
}

// The profile menu's logout keeps a restore point of the data as they are first.
export async function logoutFromMenu() {
  await takeRestorePoint('déconnexion');
  await logout();
}

// The first drawing of the shell comes through one of these, once the shell has set its guard.
let guarded = false;
const guardedHook = (fn) => (...args) => {
  if (!guarded) {
    guarded = true;
    installAccountGuard();
  }
  return fn(...args);
};

setAuthHooks({
  login: guardedHook(drawLoginScreen),
  forcedChange: guardedHook(drawForcedChange),
  suspended: guardedHook(endSuspendedSession),
  changePassword: changePasswordDialog,
  logout: logoutFromMenu,
});
