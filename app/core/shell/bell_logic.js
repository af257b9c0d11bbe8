// Items of the notification centre, their signatures and what counts as seen.

export const CACHE_MS = 1500;
export const SEEN_AFTER_MS = 1000;
const MAX_SEEN = 200;
const BACKUP_STALE_DAYS = 7;
const DAY_MS = 86400000;

// True when the last downloaded backup is older than seven days or there never was one.
export function backupStale(lastBackupIso, now) {
  const at = Date.parse(lastBackupIso || '');
  return !Number.isFinite(at) || now - at > BACKUP_STALE_DAYS * DAY_MS;
}

// The shell's own items; features add theirs as sources (see bell.js).
export function coreItems({ profile, doc, lastBackup, now }) {
  const items = [];
  if (profile === 'A' && !doc.recov) {
    items.push({ id: 'recov', icon: '🔑', title: 'Clé de récupération non créée', count: 1,
      desc: 'Sans clé de récupération, un mot de passe administrateur oublié ne peut pas être réinitialisé.',
      page: 'utilisateurs', btn: 'Ouvrir les utilisateurs' });
  }
  if (profile === 'A' && (doc.students || []).length > 0 && backupStale(lastBackup, now)) {
    items.push({ id: 'backup', icon: '💾', title: 'Pas de sauvegarde depuis plus de 7 jours', count: 1,
      desc: 'Téléchargez une sauvegarde et copiez-la sur une clé USB ou un autre ordinateur.',
      page: 'sauvegarde', btn: 'Sauvegarder maintenant' });
  }
  return items;
}

// Only items with something to attend to are kept; a count of 0 hides the item.
export function normaliseItems(list) {
  return list.filter((it) => it && it.id && it.title && Number(it.count) > 0)
    .map((it) => ({ ...it, count: Number(it.count) }));
}

export const signature = (item) => `${item.id}:${item.count}`;

export function unseenCount(items, seen) {
  const known = new Set(seen);
  return items.filter((it) => !known.has(signature(it))).length;
}

// The newest signatures come last; only the last 200 are kept.
export function markSeen(seen, items) {
  const next = seen.filter((s) => !items.some((it) => signature(it) === s));
  for (const it of items) next.push(signature(it));
  return next.slice(-MAX_SEEN);
}

// The list is reused for 1.5 s unless another user is logged in.
export function cacheFresh(cache, login, now) {
  return !!cache && cache.login === login && now - cache.at < CACHE_MS;
}
