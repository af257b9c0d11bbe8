// The side menu: brand block, sections of links, and the footer with the version.
import { db } from '../store/store.js';
import { el } from '../ui/dom.js';
import { APP_VERSION, EDITION } from '../edition.js';
import { pageVisible } from '../accounts/session.js';
import { allPages, findPage } from './registry.js';
import { navigateTo } from './navigation.js';
import { readPref, writePref } from './state.js';
import { existingCyclesNow, selectedCycle } from './cycle.js';
import { spaceOfPage, hubOfPage } from './spaces.js';
import { buildMenu, menuListed, sectionOfPage, openSection, toggleSection, menuBadge } from './menu_logic.js';
import { SCHOOL_NAME_DEFAULT } from './shell_logic.js';

const MINI_KEY = 'qv_mini';
const DOUBLE_TAP_MS = 380;

export const isMini = () => readPref(MINI_KEY, '') === '1';

export function toggleMini(layout) {
  const mini = !isMini();
  writePref(MINI_KEY, mini ? '1' : '0');
  layout?.classList.toggle('qv-mini', mini);
}

// The menu entry marked as current: the space holding the page (directly or through its hub), else the page.
export function menuEntryOf(route) {
  const hub = hubOfPage(route);
  const id = hub ? hub.entry : route;
  const at = spaceOfPage(id);
  return at ? at.space.id : id;
}

export function menuTitle(page) {
  return page.group === 'Cycle' && page.cycle === selectedCycle() ? '✓ ' + page.title : page.title;
}

// The count beside an entry's title (lessons still waiting for their roll call, say), or nothing.
export function badgeOf(page) {
  const n = menuBadge(page, findPage, pageVisible);
  return n ? el('span', { className: 'qv-nav-badge', title: String(n) }, String(n)) : null;
}

function link(page, current) {
  const a = el('a', {
    href: '#/' + page.id, className: 'qv-nav-link' + (page.id === current ? ' on' : ''), title: page.title,
    attrs: { 'aria-current': page.id === current ? 'page' : null },
  }, el('span', { className: 'qv-nav-icon', attrs: { 'aria-hidden': 'true' } }, page.icon || '•'),
  el('span', { className: 'qv-nav-text' }, menuTitle(page)), badgeOf(page));
  a.addEventListener('click', (e) => {
    if (e.ctrlKey || e.metaKey || e.shiftKey || e.button !== 0) return;
    e.preventDefault();
    a.closest('.qv-layout')?.classList.remove('qv-nav-open');
    navigateTo(page.id);
  });
  return a;
}

function brand(school, layoutOf) {
  const logo = school.logo
    ? el('img', { className: 'qv-brand-logo', src: school.logo, alt: '' })
    : el('span', { className: 'qv-brand-logo qv-brand-icon', attrs: { 'aria-hidden': 'true' } }, '🏫');
  const box = el('div', { className: 'qv-brand', title: 'Double-cliquez pour réduire ou agrandir le menu' }, logo,
    el('div', { className: 'qv-brand-text' },
      el('div', { className: 'qv-brand-name' }, school.nom || SCHOOL_NAME_DEFAULT),
      el('div', { className: 'qv-brand-year' }, 'Orvane · ' + (school.annee || ''))));
  box.addEventListener('dblclick', () => toggleMini(layoutOf()));
  let lastTap = 0;
  box.addEventListener('pointerup', (e) => {
    if (e.pointerType !== 'touch') return;
    const now = Date.now();
    if (now - lastTap < DOUBLE_TAP_MS) {
      lastTap = 0;
      toggleMini(layoutOf());
    } else lastTap = now;
  });
  return box;
}

// In the icon state, pointing at a section shows its links in a floating list beside it.
function flyout(sectionBox, head, links) {
  sectionBox.addEventListener('mouseenter', () => {
    if (!sectionBox.closest('.qv-mini')) return;
    const box = head.getBoundingClientRect();
    links.style.top = box.top + 'px';
    links.style.left = box.right + 'px';
    sectionBox.classList.add('qv-fly');
  });
  sectionBox.addEventListener('mouseleave', () => {
    sectionBox.classList.remove('qv-fly');
    links.style.top = '';
    links.style.left = '';
  });
}

export function sideMenu(route) {
  const school = db()?.school || {};
  const cycles = existingCyclesNow();
  const sections = buildMenu(allPages(), (p) => menuListed(p, pageVisible, cycles));
  const current = menuEntryOf(route);
  const collapsible = sections.filter((s) => !s.standalone).map((s) => s.title);
  const state = openSection({
    route, routeSection: sectionOfPage(route, findPage), collapsible,
    storedOpen: readPref('qv_navopen', ''), storedRoute: readPref('qv_navroute', ''),
  });
  if (state.changed) {
    writePref('qv_navopen', state.open);
    writePref('qv_navroute', route);
  }
  let open = state.open;
  const nav = el('nav', { className: 'qv-nav', attrs: { 'aria-label': 'Menu principal' } });
  const boxes = [];
  for (const section of sections) {
    if (section.standalone) {
      nav.append(...section.pages.map((p) => link(p, current)));
      continue;
    }
    const holds = section.pages.some((p) => p.id === current);
    const links = el('div', { className: 'qv-nav-links' }, section.pages.map((p) => link(p, current)));
    const head = el('button', {
      type: 'button', className: 'qv-nav-head' + (holds ? ' holds' : ''),
      attrs: { 'aria-expanded': section.title === open ? 'true' : 'false' },
    }, el('span', { className: 'qv-nav-icon', attrs: { 'aria-hidden': 'true' } }, section.pages[0].icon || '•'),
    el('span', { className: 'qv-nav-text' }, section.title));
    const box = el('div', { className: 'qv-nav-sec' + (section.title === open ? ' open' : '') }, head, links);
    box.dataset.section = section.title;
    boxes.push(box);
    head.addEventListener('click', () => {
      open = toggleSection(open, section.title);
      writePref('qv_navopen', open);
      writePref('qv_navroute', route);
      for (const b of boxes) {
        const isOpen = b.dataset.section === open;
        b.classList.toggle('open', isOpen);
        b.firstChild.setAttribute('aria-expanded', isOpen ? 'true' : 'false');
      }
    });
    flyout(box, head, links);
    nav.append(box);
  }
  const aside = el('aside', { className: 'qv-side' });
  const layoutOf = () => aside.closest('.qv-layout');
  aside.append(brand(school, layoutOf), nav, el('div', { className: 'qv-side-foot' },
    el('span', { className: 'qv-version' }, `${APP_VERSION} · ${EDITION.label}`),
    el('button', {
      type: 'button', className: 'qv-mini-btn', title: 'Réduire ou agrandir le menu',
      attrs: { 'aria-label': 'Réduire ou agrandir le menu' }, onclick: () => toggleMini(layoutOf()),
    }, '⇔')));
  return aside;
}
