// "#/" addresses: the shell's back and forward, kept in step with the browser's own buttons.
import { HOME, routeOf, addressOf, newHistory, stepHistory, withPending, canGoBack, canGoForward }
  from './navigation_logic.js';

let history = newHistory();
let redraw = () => {};

export function currentRoute() {
  return routeOf(location.hash);
}

// Every address change redraws the shell once the document is loaded.
export function startRouting(redrawShell) {
  redraw = redrawShell;
  window.addEventListener('hashchange', () => redraw());
}

// Called by each drawing of the shell, before it looks at the current page.
export function trackHistory() {
  history = stepHistory(history, addressOf(location.hash));
  return history;
}

export function historyState() {
  return { back: canGoBack(history), forward: canGoForward(history), list: history.list.slice(), pos: history.pos };
}

export function navigateTo(id) {
  const target = '#/' + id;
  if (location.hash === target) {
    redraw();
    return;
  }
  history = withPending(history, 'new');
  location.hash = target;
}

// Shows ID in place of the current entry, in the browser's history as in the shell's.
export function replaceRoute(id) {
  history = withPending(history, 'replace');
  location.replace('#/' + id);
}

export function goBack() {
  if (!canGoBack(history)) {
    navigateTo(HOME);
    return;
  }
  history = withPending(history, 'back');
  window.history.back();
}

export function goForward() {
  if (!canGoForward(history)) return;
  history = withPending(history, 'forward');
  window.history.forward();
}
