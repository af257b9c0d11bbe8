// The working layout: side menu, top bar and the view in which the current page draws itself.
import { db, setWriteGuard, takeLoadWarning } from '../store/store.js';
import { el, popupMenu } from '../ui/dom.js';
import { openDialog, onDialogOpen } from '../ui/dialogs.js';
import { errorCode } from '../ui/errors.js';
import { notify } from '../ui/notices.js';
import { APP_VERSION, EDITION } from '../edition.js';
import { currentUser, hasProfile, pageVisible, isReadOnly, PROFILE_NAMES } from '../accounts/session.js';
import { findPage } from './registry.js';
import {
  currentRoute, trackHistory, historyState, replaceRoute, goBack, goForward, startRouting, navigateTo,
} from './navigation.js';
import { uiState, readPref, writePref } from './state.js';
import { currentClass, selectedCycle, cycleSelect } from './cycle.js';
import { cycleLabel } from './cycle_logic.js';
import { hubRedirect } from './spaces.js';
import { sectionOfPage, sectionLabel } from './menu_logic.js';
import { sideMenu, menuEntryOf, isMini } from './menu.js';
import { bellButton } from './bell.js';
import { openGlobalSearch, installSearchShortcut } from './globalsearch.js';
import { homeLayoutDialog } from './home.js';
import { drawPage, effectivePage, placeOf, emptyCard, installShellPages } from './shell_pages.js';
import { initials, crumbText, NO_CYCLE_PAGES, isActionLabel, SCHOOL_NAME_DEFAULT } from './shell_logic.js';

const HOME = 'accueil';
const BACKUP_PAGE = 'sauvegarde';
const THEME_KEY = 'qv_theme';
const READ_ONLY_BANNER = '👁 Lecture seule : votre profil peut consulter cette page, mais pas la modifier.';
const READ_ONLY_TIP = 'Lecture seule pour votre profil';
const REFUSED_TEXT = "Cette rubrique n'est pas disponible pour votre profil.";
const PROGRESS_STEP_MS = 60;
const PROGRESS_FADE_MS = 220;

// Screens of the accounts module: login(root), forcedChange(root, user), suspended(user) → true
// when it logged the user out, changePassword(), logout().
const auth = {};

export function setAuthHooks(hooks) {
  Object.assign(auth, hooks);
}

let root = null;
let drawnRoute = null;
let drawnEntry = null;
let readOnlyWatch = null;

export function currentPage() {
  return findPage(currentRoute()) || findPage(HOME);
}

// The page whose rights apply now: the member that a space entry or the results page draws.
export function currentEffectivePage() {
  const page = currentPage();
  return page ? effectivePage(page) : null;
}

export function applyTheme() {
  document.documentElement.dataset.theme = readPref(THEME_KEY, 'light') === 'dark' ? 'dark' : 'light';
}

function toggleTheme() {
  writePref(THEME_KEY, readPref(THEME_KEY, 'light') === 'dark' ? 'light' : 'dark');
  applyTheme();
}

function aboutDialog() {
  const school = db()?.school || {};
  const row = (label, value) => el('div', { className: 'qv-about-row' }, el('span', { className: 'qv-sh-muted' }, label),
    el('strong', null, value));
  const body = el('div', { className: 'qv-about' },
    el('div', { className: 'qv-about-name' }, 'Orvane'),
    el('div', { className: 'qv-sh-muted' }, `Version ${APP_VERSION.replace(/^V/, '')} — ${EDITION.label}`),
    row('Établissement', school.nom || SCHOOL_NAME_DEFAULT),
    row('Année scolaire', school.annee || ''),
    row('Fonctionnement', 'Hors ligne, sur ce poste'),
    row('Données', 'Stockées localement (sauvegardes .json)'),
    el('p', null, 'Scolarité, notes, bulletins, finances, personnel et documents officiels pour les établissements scolaires.'));
  return openDialog('À propos', body, [{ t: 'Fermer' }], 460).closed;
}

function profileButton(user) {
  const item = (label, fn) => el('button', { type: 'button', className: 'qv-sh-item', role: 'menuitem', onclick: fn }, label);
  const dark = readPref(THEME_KEY, 'light') === 'dark';
  const holder = el('div', null,
    auth.changePassword ? item('Changer mon mot de passe', () => { void auth.changePassword(); }) : null,
    hasProfile('AD') ? item("Disposition de l'accueil", () => { void homeLayoutDialog(); }) : null,
    item(dark ? 'Thème clair' : 'Thème sombre', toggleTheme),
    item('À propos', () => { void aboutDialog(); }),
    auth.logout ? el('hr', { className: 'qv-sh-sep' }) : null,
    auth.logout ? item('Déconnexion', () => { void auth.logout(); }) : null);
  const btn = el('button', {
    type: 'button', className: 'qv-top-btn qv-profile', title: 'Mon compte',
    attrs: { 'aria-haspopup': 'menu', 'aria-expanded': 'false' },
  }, el('span', { className: 'qv-avatar', attrs: { 'aria-hidden': 'true' } }, initials(user.nom)),
  el('span', { className: 'qv-profile-text' },
    el('span', { className: 'qv-profile-name' }, user.nom || ''),
    el('span', { className: 'qv-profile-role' }, PROFILE_NAMES[user.role] || '')));
  btn.addEventListener('click', () => popupMenu(btn, holder));
  return btn;
}

function titleLine(page) {
  const school = db()?.school || {};
  const line = el('div', { className: 'qv-title-line' });
  const cycle = selectedCycle();
  if (cycle && !NO_CYCLE_PAGES.includes(page.id)) {
    line.append(el('span', { className: 'qv-cycle-mark' }, `CYCLE › ${cycleLabel(cycle).toUpperCase()} ›`), ' ',
      cycleSelect(() => redrawShell()), ' ');
  }
  const place = placeOf(page);
  line.append(el('span', null, crumbText({
    route: page.id, pageTitle: page.title, sectionLabel: sectionLabel(sectionOfPage(page.id, findPage)),
    spaceTitle: place?.space.title, tabLabel: place?.tabLabel, year: school.annee,
  })));
  return line;
}

function topBar(page, user, layout) {
  const nav = historyState();
  const home = page.id === HOME;
  const iconBtn = (text, title, fn) => el('button', {
    type: 'button', className: 'qv-top-btn', title, attrs: { 'aria-label': title }, onclick: fn,
  }, text);
  return el('header', { className: 'qv-top' },
    el('button', {
      type: 'button', className: 'qv-top-btn qv-burger', title: 'Menu', attrs: { 'aria-label': 'Menu' },
      onclick: () => layout.classList.toggle('qv-nav-open'),
    }, '☰'),
    home ? null : iconBtn('←', 'Retour à la page précédente', goBack),
    !home && nav.forward ? iconBtn('→', 'Page suivante', goForward) : null,
    el('div', { className: 'qv-title' },
      el('span', { className: 'qv-title-icon', attrs: { 'aria-hidden': 'true' } }, page.icon || '•'),
      el('div', { className: 'qv-title-text' }, el('h1', null, page.title), titleLine(page))),
    el('button', {
      type: 'button', className: 'qv-top-btn qv-search-btn', title: 'Rechercher (Ctrl K)',
      onclick: () => { void openGlobalSearch(); },
    }, '🔍 Rechercher ', el('kbd', null, 'Ctrl K')),
    bellButton(),
    profileButton(user));
}

// Buttons and button-styled links that change data are disabled; printing and exports stay.
function disableActions(container) {
  for (const node of container.querySelectorAll('button, a.qv-btn, input[type=button], input[type=submit]')) {
    if (node.closest('.qv-sh-tabs, .qv-dlg-head')) continue;
    const text = node.textContent || node.value || node.getAttribute('aria-label') || '';
    if (!isActionLabel(text)) continue;
    node.title = READ_ONLY_TIP;
    if (node.tagName === 'A') {
      node.setAttribute('aria-disabled', 'true');
      node.classList.add('qv-disabled');
      node.tabIndex = -1;
    } else node.disabled = true;
  }
}

// Rows drawn later (paging, sorting) on a read-only page get the same treatment.
function watchReadOnly(view) {
  readOnlyWatch?.disconnect();
  readOnlyWatch = null;
  if (typeof MutationObserver === 'undefined') return;
  readOnlyWatch = new MutationObserver(() => disableActions(view));
  readOnlyWatch.observe(view, { childList: true, subtree: true });
}

function currentIsReadOnly() {
  const page = currentEffectivePage();
  return !!page && pageVisible(page) && isReadOnly(page);
}

function showProgress() {
  let bar = document.getElementById('qv-progress');
  if (!bar) {
    bar = el('div', { id: 'qv-progress', className: 'qv-progress', attrs: { 'aria-hidden': 'true' } });
    document.body.append(bar);
  }
  bar.classList.remove('run', 'done', 'gone');
  // Started two frames later (one drawn without it) instead of by reading a size here: that read
  // laid out the page just drawn inside this task, 100-150 ms for a grade grid.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    bar.classList.add('run');
    setTimeout(() => {
      bar.classList.add('done');
      setTimeout(() => bar.classList.add('gone'), PROGRESS_FADE_MS);
    }, PROGRESS_STEP_MS);
  }));
}

// The scrolling box of the view's first table.
const tableBox = (view) => {
  const table = view.querySelector('table');
  return table ? table.closest('.qv-tscroll') || table.parentElement : null;
};

// A view whose scroll position waits for the next frame: until then, that position is its own.
const pendingScroll = new WeakMap();

function scrollOf(view) {
  if (pendingScroll.has(view)) return pendingScroll.get(view);
  const table = tableBox(view);
  return { top: view.scrollTop, left: view.scrollLeft, tableTop: table?.scrollTop || 0, tableLeft: table?.scrollLeft || 0 };
}

/*
 * Setting a scroll position lays the page out: done in the drawing task, that layout of a large
 * page comes on top of the frame's own. It is set in the next frame instead, just before that
 * frame's layout and paint, so the page is laid out once and never shown at the wrong place.
 */
function restoreScroll(view, at) {
  if (!at) return;
  pendingScroll.set(view, at);
  requestAnimationFrame(() => {
    pendingScroll.delete(view);
    if (!view.isConnected) return;
    view.scrollTop = at.top;
    view.scrollLeft = at.left;
    const table = tableBox(view);
    if (table) {
      table.scrollTop = at.tableTop;
      table.scrollLeft = at.tableLeft;
    }
  });
}

function drawView(view, page) {
  if (!pageVisible(page)) {
    view.append(emptyCard(REFUSED_TEXT));
    return;
  }
  try {
    drawPage(view, page);
  } catch (error) {
    view.replaceChildren(el('div', { className: 'qv-sh-card qv-shell-card qv-error-card' },
      el('p', null, 'Une erreur est survenue. Code : ' + errorCode(error)),
      el('p', { className: 'qv-sh-muted' }, 'Consultez le diagnostic ou contactez le support.')));
    console.error(error);
    return;
  }
  if (isReadOnly(effectivePage(page))) {
    view.prepend(el('div', { className: 'qv-readonly', role: 'note' }, READ_ONLY_BANNER));
    disableActions(view);
    watchReadOnly(view);
  }
}

/*
 * The menu and the title bar read the whole document (classes, cycles, alerts). When they cannot
 * be drawn, this frame still shows the page asked for with the way to the backup page and the
 * logout, so that a school whose data cannot be drawn can always restore a backup.
 */
function bareFrame(page, error) {
  console.error(error);
  readOnlyWatch?.disconnect();
  readOnlyWatch = null;
  const backup = findPage(BACKUP_PAGE);
  const action = (text, fn) => el('button', { type: 'button', className: 'qv-top-btn', onclick: fn }, text);
  const view = el('main', { className: 'qv-view', id: 'qv-view' });
  root.replaceChildren(el('div', { className: 'qv-layout qv-bare' }, el('div', { className: 'qv-main' },
    el('header', { className: 'qv-top' },
      el('div', { className: 'qv-title' }, el('div', { className: 'qv-title-text' }, el('h1', null, page.title),
        el('div', { className: 'qv-title-line qv-bare-error' }, 'Une erreur est survenue. Code : ' + errorCode(error)))),
      backup && page.id !== BACKUP_PAGE && pageVisible(backup)
        ? action(`${backup.icon || ''} ${backup.title}`.trim(), () => navigateTo(BACKUP_PAGE)) : null,
      auth.logout ? action('Déconnexion', () => { void auth.logout(); }) : null),
    view)));
  return view;
}

export function redrawShell({ keepScroll = false } = {}) {
  if (!root) return;
  const user = currentUser();
  if (!user) {
    root.replaceChildren();
    if (auth.login) auth.login(root);
    return;
  }
  if (user.must && auth.forcedChange) {
    root.replaceChildren();
    auth.forcedChange(root, user);
    return;
  }
  if (auth.suspended && auth.suspended(user)) {
    redrawShell();
    return;
  }
  trackHistory();
  const page = currentPage();
  const oldView = root.querySelector('.qv-view');
  if (oldView && drawnRoute) uiState.scroll[drawnRoute] = scrollOf(oldView);
  let view;
  try {
    // A hub member closed to the current class's level sends the user to the hub's fallback page.
    const level = currentClass()?.niveau;
    const redirect = hubRedirect(page.id, level === undefined ? null : Number(level) || 0);
    if (redirect && findPage(redirect)) {
      replaceRoute(redirect);
      return;
    }
    const menuScroll = root.querySelector('.qv-nav')?.scrollTop || 0;
    readOnlyWatch?.disconnect();
    readOnlyWatch = null;
    root.replaceChildren();

    const layout = el('div', { className: 'qv-layout' + (isMini() ? ' qv-mini' : '') });
    view = el('main', { className: 'qv-view', id: 'qv-view' });
    const aside = sideMenu(page.id);
    layout.append(aside, el('div', { className: 'qv-main' }, topBar(page, user, layout), view),
      el('div', { className: 'qv-nav-shade', onclick: () => layout.classList.remove('qv-nav-open') }));
    root.append(layout);
    const nav = aside.querySelector('.qv-nav');
    if (nav) nav.scrollTop = menuScroll;
  } catch (error) {
    view = bareFrame(page, error);
  }

  drawView(view, page);

  const entry = menuEntryOf(page.id);
  if (drawnEntry !== null && entry !== drawnEntry) view.classList.add('qv-enter');
  const sameRoute = drawnRoute === page.id;
  drawnEntry = entry;
  drawnRoute = page.id;
  if (sameRoute) {
    if (keepScroll) restoreScroll(view, uiState.scroll[page.id]);
  } else restoreScroll(view, uiState.scroll[page.id]);
  showProgress();
}

export function redrawKeepScroll() {
  redrawShell({ keepScroll: true });
}

// After the document is loaded: the shell's own pages, the store's read-only guard, routing, first drawing.
export function startShell(rootElement) {
  root = rootElement;
  installShellPages();
  applyTheme();
  setWriteGuard(currentIsReadOnly);
  onDialogOpen((box) => { if (currentIsReadOnly()) disableActions(box); });
  installSearchShortcut();
  startRouting(() => redrawShell());
  redrawShell();
  const warning = takeLoadWarning();
  if (warning) notify(warning, true);
}
