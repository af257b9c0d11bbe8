// Safe element building (data always goes in as text), buttons, pop-up menus and page toolbars.

// Markup properties are refused so that no name or imported cell can ever become markup.
const REFUSED = new Set(['innerHTML', 'outerHTML', 'insertAdjacentHTML']);

function setProp(node, key, value) {
  if (value === undefined || value === null) return;
  if (REFUSED.has(key)) throw new Error('el : propriété refusée ' + key);
  if (key === 'className' || key === 'class') node.className = value;
  else if (key === 'text') node.textContent = String(value);
  else if (key === 'attrs' || key === 'attributes') {
    for (const [name, v] of Object.entries(value)) {
      if (v === null || v === undefined || v === false) continue;
      node.setAttribute(name, v === true ? '' : String(v));
    }
  } else if (key === 'dataset') {
    for (const [name, v] of Object.entries(value)) if (v !== null && v !== undefined) node.dataset[name] = String(v);
  } else if (key === 'style') {
    if (typeof value === 'string') node.style.cssText = value;
    else {
      for (const [name, v] of Object.entries(value)) {
        if (v === null || v === undefined) continue;
        if (name.startsWith('--') || name.includes('-')) node.style.setProperty(name, String(v));
        else node.style[name] = v;
      }
    }
  } else if (/^on[a-z]+$/.test(key) && typeof value === 'function') node.addEventListener(key.slice(2), value);
  else if (key === 'for') node.htmlFor = value;
  else if (key.includes('-') || key === 'role') node.setAttribute(key, String(value));
  else if (key in node) node[key] = value;
  else node.setAttribute(key, String(value));
}

function appendAll(node, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false || child === true) continue;
    if (Array.isArray(child)) appendAll(node, child);
    else if (child instanceof Node) node.append(child);
    else node.append(document.createTextNode(String(child)));
  }
}

// el('button', { className: 'qv-btn', onclick }, 'Texte'): strings and numbers become text nodes.
export function el(tag, props, ...children) {
  const node = document.createElement(tag);
  if (props) for (const [key, value] of Object.entries(props)) setProp(node, key, value);
  appendAll(node, children);
  return node;
}

export function append(node, ...children) {
  appendAll(node, children);
  return node;
}

export function clear(node) {
  node.replaceChildren();
  return node;
}

// CLS: "" primary, "sec" secondary, "bad" dangerous (the same styles as dialog buttons).
export function button(label, onclick, cls = '', props = {}) {
  return el('button', { type: 'button', className: 'qv-btn' + (cls ? ' ' + cls : ''), onclick, ...props }, label);
}

let openMenuState = null;

export function closeMenu() {
  openMenuState?.close();
}

// Shows the children of HOLDER in a small menu under ANCHOR (above it when there is no room
// below) and puts them back in HOLDER when the menu closes, so their own handlers keep working.
export function popupMenu(anchor, holder) {
  const wasOpen = openMenuState?.anchor === anchor;
  closeMenu();
  if (wasOpen) return null;
  const menu = el('div', { className: 'qv-menu', role: 'menu' });
  menu.append(...holder.childNodes);
  document.body.append(menu);
  const box = anchor.getBoundingClientRect();
  const h = menu.offsetHeight;
  const w = menu.offsetWidth;
  const below = box.bottom + 2;
  const top = below + h > window.innerHeight && box.top - h - 2 >= 0 ? box.top - h - 2 : below;
  const left = Math.max(4, Math.min(box.left, window.innerWidth - w - 4));
  Object.assign(menu.style, { top: top + 'px', left: left + 'px' });
  anchor.setAttribute('aria-expanded', 'true');
  const openedAt = Date.now();
  const onDown = (e) => { if (!menu.contains(e.target) && !anchor.contains(e.target)) state.close(); };
  const onScroll = (e) => { if (Date.now() - openedAt >= 400 && !menu.contains(e.target)) state.close(); };
  const onResize = () => state.close();
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    state.close();
    anchor.focus();
  };
  // A chosen entry has run its own handler by the time the click reaches the menu.
  const onPick = (e) => { if (e.target.closest('button, a')) state.close(); };
  const state = {
    anchor,
    close() {
      if (openMenuState !== state) return;
      openMenuState = null;
      holder.append(...menu.childNodes);
      menu.remove();
      anchor.setAttribute('aria-expanded', 'false');
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('keydown', onKey, true);
    },
  };
  menu.addEventListener('click', onPick);
  document.addEventListener('mousedown', onDown, true);
  window.addEventListener('scroll', onScroll, true);
  window.addEventListener('resize', onResize);
  window.addEventListener('keydown', onKey, true);
  openMenuState = state;
  menu.querySelector('button, a')?.focus();
  return menu;
}

// Buttons moved into a menu still need a name to show and to be announced.
export function nameButton(btn) {
  if (btn.textContent.trim() || btn.getAttribute('aria-label') || btn.title) return;
  const name = btn.classList.contains('bad') ? 'Supprimer' : 'Action';
  btn.setAttribute('aria-label', name);
  btn.title = name;
  if (!btn.children.length) btn.textContent = name;
}

// The row of buttons at the top of a page: when it is wider than the page, its last buttons move
// one by one into "⋯ Plus" (the first button always stays).
export function toolbar(...children) {
  const row = el('div', { className: 'qv-toolbar' }, ...children);
  fitToolbar(row);
  return row;
}

export function fitToolbar(row) {
  if (row.qvFit) return row.qvFit();
  const hold = el('span', { className: 'qv-hold', hidden: true });
  const more = el('button', {
    type: 'button', className: 'qv-btn sec qv-toolbar-more', title: 'Autres actions',
    attrs: { 'aria-haspopup': 'menu', 'aria-expanded': 'false' }, hidden: true,
    onclick: () => popupMenu(more, hold),
  }, '⋯ Plus');
  row.append(more, hold);
  const items = () => [...row.children].filter((c) => c !== more && c !== hold);
  const fit = () => {
    if (openMenuState?.anchor === more) closeMenu();
    for (const c of [...hold.childNodes]) row.insertBefore(c, more);
    more.hidden = true;
    if (row.scrollWidth <= row.clientWidth) return;
    more.hidden = false;
    for (let shown = items(); row.scrollWidth > row.clientWidth && shown.length > 1; shown = items()) {
      const last = shown[shown.length - 1];
      hold.prepend(last);
      nameButton(last);
    }
  };
  row.qvFit = fit;
  if (typeof ResizeObserver !== 'undefined') {
    let width = -1;
    // Moving buttons does not change the row's width, so this does not feed itself.
    new ResizeObserver(() => {
      if (row.clientWidth === width) return;
      width = row.clientWidth;
      fit();
    }).observe(row);
  }
  return fit();
}

// Gives NODE the focus a moment after drawing, unless the user has already put it somewhere
// inside SCOPE (a fast typist must not see his text jump to another field).
export function focusSoon(node, scope = document.body, delay = 0, still = () => true) {
  setTimeout(() => {
    if (!node.isConnected || !still()) return;
    const active = document.activeElement;
    if (active && active !== document.body && scope.contains(active)) return;
    node.focus();
  }, delay);
}
