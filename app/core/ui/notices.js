// Transient notices in a corner of the page: identical texts merge with a counter, three at most.
import { el } from './dom.js';
import { raiseNotice, dismissNotice, noticeDuration, counterText, FADE_MS } from './notice_logic.js';

const ICONS = { error: '⛔', warn: '⚠', info: 'ℹ', ok: '✔' };

let visible = [];
let nextId = 1;
const shown = new Map(); // id → { node, count, timer }

// One region for the whole page, polite; error notices inside it are alerts.
function region() {
  let box = document.getElementById('qv-notices');
  if (!box) {
    box = el('div', { id: 'qv-notices', className: 'qv-notices', attrs: { 'aria-live': 'polite' } });
    document.body.append(box);
  }
  return box;
}

function reducedMotion() {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function removeNotice(id, { fade }) {
  const item = shown.get(id);
  visible = dismissNotice(visible, id);
  if (!item) return;
  shown.delete(id);
  clearTimeout(item.timer);
  if (!fade || reducedMotion()) {
    item.node.remove();
    return;
  }
  item.node.classList.add('qv-leaving');
  setTimeout(() => item.node.remove(), FADE_MS);
}

function arm(entry) {
  const item = shown.get(entry.id);
  clearTimeout(item.timer);
  item.timer = setTimeout(() => removeNotice(entry.id, { fade: true }), noticeDuration(entry.kind));
}

export function notify(message, kind) {
  const text = String(message ?? '');
  const step = raiseNotice(visible, text, kind, nextId);
  visible = step.visible;
  for (const old of step.dropped) removeNotice(old.id, { fade: false });
  const { entry } = step;
  if (step.merged) {
    const item = shown.get(entry.id);
    item.count.textContent = counterText(entry.count);
    item.count.hidden = false;
    arm(entry);
    return;
  }
  nextId += 1;
  const count = el('span', { className: 'qv-note-count', hidden: true });
  const node = el('div', {
    className: 'qv-note ' + entry.kind,
    role: entry.kind === 'error' ? 'alert' : 'status',
    dataset: { kind: entry.kind },
  },
  el('span', { className: 'qv-note-ico', attrs: { 'aria-hidden': 'true' } }, ICONS[entry.kind]),
  el('span', { className: 'qv-note-text' }, text),
  count,
  el('button', {
    type: 'button', className: 'qv-note-x', title: 'Fermer', attrs: { 'aria-label': 'Fermer' },
    onclick: () => removeNotice(entry.id, { fade: true }),
  }, '×'));
  shown.set(entry.id, { node, count, timer: 0 });
  region().append(node);
  arm(entry);
}

// A step that went through takes away the errors of the tries before it.
export function clearErrorNotices() {
  for (const entry of visible.filter((n) => n.kind === 'error')) removeNotice(entry.id, { fade: false });
}
