// Figures and groupings of the home page.

export const QUICK_PAGES = ['eleves', 'notes', 'bulletins', 'paiements', 'presence_eleves', 'analyses', 'salaires',
  'sauvegarde'];

// Blocks that "Disposition de l'accueil" can hide (school.homeHide); features add theirs.
export const CORE_BLOCKS = [
  { id: 'indicateurs', label: 'Indicateurs' },
  { id: 'finance', label: 'Finances' },
  { id: 'acces', label: 'Accès rapide' },
  { id: 'rubriques', label: 'Toutes les rubriques' },
];

// Rounded percent of what is due that was collected, or "—" when nothing is due.
export function shareText(collected, expected) {
  if (!(expected > 0)) return '—';
  return `${Math.round((collected / expected) * 100)} %`;
}

export function sharePercent(collected, expected) {
  return expected > 0 ? Math.max(0, Math.min(100, Math.round((collected / expected) * 100))) : 0;
}

// One group per page group, groups in the order their first page was registered.
export function groupPages(pages) {
  const groups = new Map();
  for (const p of pages) {
    const key = p.group || 'Général';
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(p);
  }
  return [...groups].map(([group, list]) => ({ group, pages: list }));
}

export function hiddenBlocks(school) {
  return new Set(Array.isArray(school?.homeHide) ? school.homeHide.map(String) : []);
}

// The last nine months that have any collection, oldest first, as bar heights in percent.
export function monthBars(months) {
  const kept = (months || []).filter((m) => m.amount > 0).slice(-9);
  const top = Math.max(0, ...kept.map((m) => m.amount));
  return kept.map((m) => ({ ...m, height: top > 0 ? Math.max(4, Math.round((m.amount / top) * 100)) : 0 }));
}
