// Which pages the side menu lists, under which sections, and which section stands open.
import { SPACES, spaceOfPage, pagesInSpaces, hubOfPage, hubMembersOutsideMenu } from './spaces.js';

export const HOME_SECTION = 'ACCUEIL';
export const CYCLE_SECTION = 'CYCLE';
export const CYCLE_PAGES = ['cyc_all', 'cyc_pre', 'cyc_c1', 'cyc_c2', 'cyc_lyc'];

const GROUP_SECTIONS = {
  'Général': HOME_SECTION,
  'Élèves': 'SCOLARITÉ',
  'Notes et résultats': 'NOTES',
  'Documents': 'DOCUMENTS',
  'Personnel': 'PERSONNEL',
  'Finance': 'FINANCES',
  'Cycle': CYCLE_SECTION,
};
const REST_ORDER = [CYCLE_SECTION, 'SCOLARITÉ', 'NOTES', 'DOCUMENTS', 'PERSONNEL', 'FINANCES', 'ADMINISTRATION'];

export function sectionOfGroup(group) {
  return GROUP_SECTIONS[group] || 'ADMINISTRATION';
}

export const spaceSectionTitle = (space) => space.title.toUpperCase();

// "SCOLARITÉ" → "Scolarité", as the title line shows it.
export function sectionLabel(title) {
  const lower = String(title || '').toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}

// The section a page is listed under: its space's, its hub entry's, or its group's.
export function sectionOfPage(id, findPage) {
  if (id === 'accueil') return HOME_SECTION;
  if (CYCLE_PAGES.includes(id)) return CYCLE_SECTION;
  const hub = hubOfPage(id);
  const at = spaceOfPage(hub ? hub.entry : id);
  if (at) return spaceSectionTitle(at.space);
  const page = findPage(hub ? hub.entry : id);
  return sectionOfGroup(page?.group);
}

// A menu entry is a page whose menu flag is not false, that the user may see and, for a cycle
// page, whose cycle exists.
export function menuListed(page, visible, cycles) {
  if (!page || page.menu === false || !visible(page)) return false;
  if (page.group === 'Cycle' && page.cycle) return cycles.includes(page.cycle);
  return true;
}

// Sections in menu order: [{ title, standalone, pages }], empty ones left out.
export function buildMenu(pages, listed) {
  const sections = [{ title: HOME_SECTION, standalone: true, ids: ['accueil'], pages: [] }];
  for (const space of SPACES) {
    sections.push({ title: spaceSectionTitle(space), standalone: true, ids: [space.id], pages: [] });
  }
  for (const title of REST_ORDER) {
    sections.push({ title, standalone: false, ids: title === CYCLE_SECTION ? CYCLE_PAGES : [], pages: [] });
  }
  const byTitle = new Map(sections.map((s) => [s.title, s]));
  const named = new Map();
  for (const s of sections) for (const id of s.ids) named.set(id, s);
  const inSpace = pagesInSpaces();
  const hubOnly = hubMembersOutsideMenu();

  for (const page of pages) {
    if (!listed(page) || hubOnly.has(page.id)) continue;
    let section = named.get(page.id);
    if (!section) {
      if (page.group === 'Espaces' || inSpace.has(page.id)) continue;
      section = byTitle.get(sectionOfGroup(page.group));
    }
    section.pages.push(page);
  }
  for (const s of sections) {
    const rank = (p) => { const i = s.ids.indexOf(p.id); return i < 0 ? s.ids.length : i; };
    // Array sort is stable, so unlisted pages keep their registration order.
    s.pages.sort((a, b) => rank(a) - rank(b));
  }
  return sections.filter((s) => s.pages.length > 0)
    .map(({ title, standalone, pages: list }) => ({ title, standalone, pages: list }));
}

// On arriving at another page, its section opens; otherwise the stored choice stands.
export function openSection({ route, routeSection, storedOpen, storedRoute, collapsible }) {
  if (route === storedRoute) return { open: storedOpen, route, changed: false };
  return { open: collapsible.includes(routeSection) ? routeSection : storedOpen, route, changed: true };
}

// Clicking the open header closes it; clicking another opens that one instead.
export function toggleSection(open, clicked) {
  return open === clicked ? '' : clicked;
}

// The count a menu entry or a tab shows beside its title: the page's own badge() (a page record may
// carry one), and for a space or hub entry the sum over its members the user may see. 0 = none.
export function menuBadge(page, findPage, visible) {
  const own = (p) => {
    const n = typeof p?.badge === 'function' ? Number(p.badge()) : 0;
    return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  };
  const members = Array.isArray(page?.sub) ? page.sub.map(findPage).filter((p) => p && p !== page && visible(p)) : [];
  return members.reduce((total, p) => total + own(p), own(page));
}
