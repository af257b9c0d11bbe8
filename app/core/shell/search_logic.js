// Results of the global search: students, staff and pages, each side folded.
import { foldText } from '../values.js';
import { spaceOfPage } from './spaces.js';

const STUDENT_PROFILES = 'ADSC';
const STAFF_PROFILES = 'AD';
const MAX_STUDENTS = 8;
const MAX_STAFF = 4;
const MAX_PAGES = 6;
const MAX_PAGES_EMPTY = 8;

export const studentName = (s) => `${s.prenoms || ''} ${String(s.nom || '').toUpperCase()}`.trim();

// Where a page is shown: under its space and tab when it belongs to one.
export function pagePlace(page) {
  const at = spaceOfPage(page.id);
  if (!at || !at.tabId || at.space.id === page.id) return page.title;
  const tab = at.space.tabs.find((t) => t.id === at.tabId);
  return `${at.space.title} › ${tab ? tab.label : page.title}`;
}

// doc: { students, staff, classes }; pages: the pages listed in the menu and allowed to the user.
export function searchResults({ query, profile, doc, pages }) {
  const q = foldText(String(query || '').trim());
  const results = [];
  if (q && STUDENT_PROFILES.includes(profile)) {
    const classes = new Map((doc.classes || []).map((c) => [c.id, c.lib]));
    const found = (doc.students || []).filter((s) =>
      foldText([s.prenoms, String(s.nom || '').toUpperCase(), s.mat, s.parent, s.tel].join(' ')).includes(q));
    for (const s of found.slice(0, MAX_STUDENTS)) {
      results.push({ kind: 'eleve', id: s.id, icon: '🎓', label: studentName(s),
        detail: [s.mat, classes.get(s.classId)].filter(Boolean).join(' · ') });
    }
  }
  if (q && STAFF_PROFILES.includes(profile)) {
    const found = (doc.staff || []).filter((m) => foldText([m.nom, m.fonction, m.tel].join(' ')).includes(q));
    for (const m of found.slice(0, MAX_STAFF)) {
      results.push({ kind: 'personnel', id: m.id, icon: '👤', label: m.nom || '', detail: m.fonction || '',
        page: 'personnel' });
    }
  }
  const matching = q ? pages.filter((p) => foldText(`${p.title} ${p.group || ''}`).includes(q)) : pages;
  for (const p of matching.slice(0, q ? MAX_PAGES : MAX_PAGES_EMPTY)) {
    results.push({ kind: 'page', id: p.id, icon: p.icon || '', label: pagePlace(p), detail: p.group || '', page: p.id });
  }
  return results;
}
