// The page registry: one record per page, kept in registration order.
// A record is { id, title, icon, group, roles, ro, menu, render(view), badge() }; features add, replace or
// wrap pages. badge(), when given, is the count the menu shows beside the page's entry.

const pages = [];
// Wrappers asked for before their page exists are applied when it is registered.
const pendingWraps = new Map();

function checkRecord(record) {
  if (!record || typeof record.id !== 'string' || !record.id) throw new Error('page sans identifiant');
  if (typeof record.render !== 'function') throw new Error(`page ${record.id} sans dessin`);
}

function applyPendingWraps(record) {
  const wrappers = pendingWraps.get(record.id);
  if (!wrappers) return;
  pendingWraps.delete(record.id);
  for (const wrapper of wrappers) wrapRecord(record, wrapper);
}

function wrapRecord(record, wrapper) {
  const previous = record.render;
  record.render = (view, ...rest) => wrapper(view, (v = view) => previous(v, ...rest), ...rest);
}

// Registering an id that is already known replaces that page in place, so that a feature loaded
// twice does not list its page twice.
export function registerPage(record) {
  checkRecord(record);
  const at = pages.findIndex((p) => p.id === record.id);
  if (at >= 0) pages[at] = record;
  else pages.push(record);
  applyPendingWraps(record);
  return record;
}

// Same place as the page it replaces, or appended when the id is new.
export function replacePage(record) {
  return registerPage(record);
}

// wrapper(view, previous) draws around the previous drawing; it must call previous(view) itself.
export function wrapPage(id, wrapper) {
  const record = findPage(id);
  if (record) {
    wrapRecord(record, wrapper);
    return true;
  }
  pendingWraps.set(id, [...(pendingWraps.get(id) || []), wrapper]);
  return false;
}

export function findPage(id) {
  return pages.find((p) => p.id === id) || null;
}

export function allPages() {
  return pages.slice();
}
