// Pages that the shell itself defines (home, cycles, space entries, results, exam sheets) and the
// drawing of a page inside its space tabs and hub tabs.
import { el } from '../ui/dom.js';
import { pageVisible } from '../accounts/session.js';
import { findPage, registerPage, wrapPage } from './registry.js';
import { navigateTo } from './navigation.js';
import { currentClass, registerCyclePages } from './cycle.js';
import { SPACES, spaceOfPage, visibleTabs, hubOfPage, hubTabs, RESULTS_MEMBERS } from './spaces.js';
import { menuBadge } from './menu_logic.js';

const NO_TAB_TEXT = 'Aucune rubrique disponible pour votre profil.';
const ALL_PROFILES = 'ADSCE';

export const emptyCard = (text) => el('div', { className: 'qv-sh-card qv-shell-card' }, el('p', null, text));

// The space a page is shown in (directly, as an alias, or through its hub entry) and its current tab.
export function placeOf(page) {
  const hub = hubOfPage(page.id);
  const at = spaceOfPage(page.id) || (hub ? spaceOfPage(hub.entry) : null);
  if (!at) return null;
  const tabs = visibleTabs(at.space, findPage, pageVisible);
  const tabId = at.tabId || tabs[0]?.id || '';
  const tab = at.space.tabs.find((t) => t.id === tabId);
  return { space: at.space, tabs, tabId, tabLabel: tab ? tab.label : '' };
}

// The page actually drawn: a space entry or the results page draws one of its members.
export function effectivePage(page) {
  const target = typeof page?.target === 'function' ? page.target() : null;
  return target || page;
}

function tabRow(cls, tabs, currentId) {
  return el('div', { className: 'qv-sh-tabs ' + cls, role: 'tablist' }, tabs.map((t) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (t.id === currentId ? ' on' : ''),
    attrs: { 'aria-selected': t.id === currentId ? 'true' : 'false' },
    onclick: () => { if (t.id !== currentId) navigateTo(t.id); },
  }, t.label, tabBadge(t.id))));
}

function tabBadge(id) {
  const n = menuBadge(findPage(id), findPage, pageVisible);
  return n ? el('span', { className: 'qv-nav-badge', title: String(n) }, String(n)) : null;
}

const classLevel = () => {
  const c = currentClass();
  return c ? Number(c.niveau) || 0 : null;
};

// A hub member gets the hub's tab row (when two members or more are open), then draws itself.
export function drawMember(view, page) {
  const hub = hubOfPage(page.id);
  if (hub) {
    const tabs = hubTabs(hub, classLevel(), findPage, pageVisible);
    if (tabs.length >= 2) view.append(tabRow('qv-hub-tabs', tabs, page.id));
  }
  const extra = page.render(view);
  if (extra instanceof Node) view.append(extra);
}

export function drawPage(view, page) {
  const place = placeOf(page);
  if (place && place.tabs.length >= 2) view.append(tabRow('qv-space-tabs', place.tabs, place.tabId));
  drawMember(view, page);
}

function firstVisible(ids) {
  for (const id of ids) {
    const page = findPage(id);
    if (page && pageVisible(page)) return page;
  }
  return null;
}

function drawFirstOf(view, ids) {
  const page = firstVisible(ids);
  if (page) drawMember(view, page);
  else view.append(emptyCard(NO_TAB_TEXT));
}

function spaceProfiles(space) {
  const letters = new Set();
  for (const t of space.tabs) {
    const page = findPage(t.id);
    if (page) for (const l of page.roles || ALL_PROFILES) letters.add(l);
  }
  return letters.size ? [...letters].join('') : ALL_PROFILES;
}

function registerSpaces() {
  for (const space of SPACES) {
    const ids = space.tabs.map((t) => t.id);
    registerPage({
      id: space.id, title: space.title, icon: space.icon, group: 'Espaces', roles: spaceProfiles(space), sub: ids,
      subRight: space.right || '',
      target: () => firstVisible(ids),
      render: (view) => drawFirstOf(view, ids),
    });
  }
}

function registerResults() {
  registerPage({
    id: 'resultats', title: 'Résultats', icon: '🏆', group: 'Notes et résultats', roles: 'ADS', menu: false,
    sub: RESULTS_MEMBERS, target: () => firstVisible(RESULTS_MEMBERS),
    render: (view) => drawFirstOf(view, RESULTS_MEMBERS),
  });
}

// The page "listes" marks its exam-sheet card with the attribute data-exam-sheet; the virtual page
// "listes_examen" shows only that card, and "listes" shows everything else.
const EXAM_CARD = '[data-exam-sheet]';
let examSheetsOnly = false;

function note(text, label, target) {
  return el('div', { className: 'qv-sh-note' }, el('span', null, text), ' ',
    el('button', { type: 'button', className: 'qv-btn sec', onclick: () => navigateTo(target) }, label));
}

function registerExamSheets() {
  const listes = findPage('listes');
  if (!listes) return;
  wrapPage('listes', (view, previous) => {
    const box = el('div', { className: 'qv-listes' });
    previous(box);
    const cards = [...box.querySelectorAll(EXAM_CARD)];
    if (examSheetsOnly) {
      box.replaceChildren(note('Les listes de classe, la fiche d\'appel vierge, la fiche de notes vierge et ' +
        "l'émargement des parents se trouvent dans Élèves et classes, onglet Listes et fiches.",
      'Ouvrir les listes et fiches', 'listes'), ...cards);
    } else if (cards.length) {
      for (const c of cards) c.remove();
      box.prepend(note("Les feuilles d'examen et de composition (copie DEF, feuille de l'école) se trouvent " +
        "maintenant dans l'espace Examens.", "Ouvrir les feuilles d'examen", 'listes_examen'));
    }
    view.append(box);
  });
  registerPage({
    id: 'listes_examen', title: "Feuilles d'examen", icon: '🗒️', group: listes.group, roles: listes.roles,
    ro: listes.ro, menu: false,
    render(view) {
      examSheetsOnly = true;
      try {
        findPage('listes').render(view);
      } finally {
        examSheetsOnly = false;
      }
    },
  });
}

// After every feature has registered its pages.
export function installShellPages() {
  registerCyclePages();
  registerExamSheets();
  registerSpaces();
  registerResults();
}
