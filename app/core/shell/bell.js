// The notification centre: a bell in the top bar listing what needs attention.
import { db } from '../store/store.js';
import { el, popupMenu } from '../ui/dom.js';
import { reportError } from '../ui/errors.js';
import { currentUser, hasProfile } from '../accounts/session.js';
import { navigateTo } from './navigation.js';
import { readPref, writePref, readJsonPref } from './state.js';
import { coreItems, normaliseItems, unseenCount, markSeen, cacheFresh, SEEN_AFTER_MS } from './bell_logic.js';

const sources = [];
let cache = null;
let drawn = null;   // the badge of the bell on show and its user

// A source is fn({ user, profile, doc, now }) → an item, a list of items or nothing; an item is
// { id, icon, title, count, desc, page, btn } (count 0 = nothing to attend to).
export function addBellSource(fn) {
  sources.push(fn);
  cache = null;
}

const seenKey = (login) => `qv_nt157_${login}_seen`;

function readSeen(login) {
  const list = readJsonPref(seenKey(login), []);
  return Array.isArray(list) ? list.map(String) : [];
}

function computeItems(user, now) {
  const doc = db() || {};
  const ctx = { user, profile: user.role, doc, now, lastBackup: readPref('qv_lastbackup', '') };
  const items = coreItems(ctx);
  for (const source of sources) {
    try {
      const found = source(ctx);
      if (found) items.push(...(Array.isArray(found) ? found : [found]));
    } catch (error) {
      reportError(error);
    }
  }
  return normaliseItems(items);
}

export function bellItems() {
  const user = currentUser();
  if (!user) return [];
  const now = Date.now();
  if (!cacheFresh(cache, user.login, now)) cache = { login: user.login, at: now, items: computeItems(user, now) };
  return cache.items;
}

// Sources whose findings changed outside a drawing (checks done in slices) update the badge.
export function refreshBell() {
  cache = null;
  if (!drawn || !drawn.badge.isConnected) return;
  const user = currentUser();
  if (!user || user.login !== drawn.login) return;
  const unseen = unseenCount(bellItems(), readSeen(user.login));
  drawn.badge.textContent = String(unseen);
  drawn.badge.hidden = unseen === 0;
}

function seeItems(login, items) {
  writePref(seenKey(login), JSON.stringify(markSeen(readSeen(login), items)));
}

function itemRow(item, onOpen) {
  return el('div', { className: 'qv-bell-item' },
    el('div', { className: 'qv-bell-head' },
      el('span', { className: 'qv-bell-icon' }, item.icon || '🔔'),
      el('strong', null, item.title),
      el('span', { className: 'qv-bell-count' }, String(item.count))),
    item.desc ? el('div', { className: 'qv-bell-desc' }, item.desc) : null,
    item.page ? el('button', { type: 'button', className: 'qv-btn sec', onclick: () => onOpen(item) },
      item.btn || 'Ouvrir') : null);
}

// The bell button with its badge of unseen items; the list opens under it.
export function bellButton() {
  const user = currentUser();
  const items = bellItems();
  const unseen = unseenCount(items, readSeen(user.login));
  const badge = el('span', { className: 'qv-bell-badge', hidden: unseen === 0 }, String(unseen));
  drawn = { badge, login: user.login };
  const holder = el('div');
  const bell = el('button', {
    type: 'button', className: 'qv-top-btn qv-bell', title: 'Notifications',
    attrs: { 'aria-label': 'Notifications', 'aria-haspopup': 'menu', 'aria-expanded': 'false' },
  }, '🔔', badge);
  const open = (item) => {
    seeItems(user.login, [item]);
    navigateTo(item.page);
  };
  bell.addEventListener('click', () => {
    const list = bellItems();
    holder.replaceChildren(el('div', { className: 'qv-bell-list' },
      el('div', { className: 'qv-bell-title' }, 'Notifications'),
      list.length ? list.map((it) => itemRow(it, open)) : el('p', { className: 'qv-sh-muted' }, 'Aucune notification pour le moment.'),
      hasProfile('AD') ? el('button', { type: 'button', className: 'qv-sh-link', onclick: () => navigateTo('journal') },
        "Voir le journal d'activité →") : null));
    const menu = popupMenu(bell, holder);
    if (!menu) return;
    menu.classList.add('qv-bell-menu');
    // Items shown for one second in the open list count as seen.
    setTimeout(() => {
      if (!menu.isConnected) return;
      seeItems(user.login, list);
      badge.hidden = true;
    }, SEEN_AFTER_MS);
  });
  return bell;
}
