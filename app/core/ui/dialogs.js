// Modal dialogs and their confirmation, information and password variants.
import { el, focusSoon } from './dom.js';
import { notify } from './notices.js';
import { reportError } from './errors.js';
import { cancelButton, primaryButton, enterKeepsDefault, enterCandidate, enterStep, passwordProblem } from './dialog_logic.js';

export { buildField, readForm, formDialog } from './forms.js';

const FOCUS_DELAY_MS = 30;
const open = [];        // open dialogs, the newest last
const openHooks = [];   // told of every new dialog (the shell disables actions on read-only pages)
let seq = 0;

export function onDialogOpen(fn) {
  openHooks.push(fn);
}

function describe(node) {
  return {
    tag: node.tagName.toLowerCase(),
    type: (node.type || '').toLowerCase(),
    disabled: node.disabled,
    readOnly: node.readOnly,
    visible: node.getClientRects().length > 0 && getComputedStyle(node).visibility !== 'hidden',
  };
}

// Escape leaves the newest dialog without running any of its buttons.
function onKeyDown(e) {
  if (e.key !== 'Escape' || !open.length) return;
  e.preventDefault();
  open[open.length - 1].dismiss();
}

function trapTab(e, box) {
  const items = [...box.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')]
    .filter((n) => !n.disabled && n.tabIndex >= 0 && n.getClientRects().length > 0);
  if (!items.length) return;
  const first = items[0];
  const last = items[items.length - 1];
  if (e.shiftKey && document.activeElement === first) { e.preventDefault(); last.focus(); }
  else if (!e.shiftKey && document.activeElement === last) { e.preventDefault(); first.focus(); }
}

// BUTTONS: {t, cls ("sec", "bad" or none), id, fn}; fn may be asynchronous and answer false to
// keep the dialog open. The answer's `closed` resolves with the button that closed the dialog,
// or null when it was left by the close mark (without a cancel button), the background, Escape
// or close().
export function openDialog(title, body, buttons = [], maxWidth) {
  seq += 1;
  const titleId = 'qv-dlg-title-' + seq;
  let done = false;
  let busy = false;
  let settle;
  const closed = new Promise((resolve) => { settle = resolve; });
  const before = document.activeElement;

  const close = (result = null) => {
    if (done) return;
    done = true;
    back.remove();
    open.splice(open.indexOf(handle), 1);
    if (!open.length) document.removeEventListener('keydown', onKeyDown);
    if (before && before.isConnected && typeof before.focus === 'function') before.focus();
    settle(result);
  };

  const press = async (b) => {
    if (busy || done) return;
    busy = true;
    let keep = false;
    try {
      keep = b.fn ? (await b.fn()) === false : false;
    } catch (error) {
      reportError(error);
      keep = true;
    } finally {
      busy = false;
    }
    if (!keep) close(b);
  };

  const leave = () => {
    const cancel = cancelButton(buttons);
    if (cancel) void press(cancel);
    else close(null);
  };

  const mark = el('button', {
    type: 'button', className: 'qv-dlg-x', title: 'Fermer', attrs: { 'aria-label': 'Fermer' }, onclick: leave,
  }, '×');
  const row = el('div', { className: 'qv-dlg-btns' }, buttons.map((b) => el('button', {
    type: 'button', className: 'qv-btn' + (b.cls ? ' ' + b.cls : ''), id: b.id || null,
    onclick: () => { void press(b); },
  }, b.t)));
  const box = el('div', {
    className: 'qv-dlg', role: 'dialog', tabIndex: -1,
    attrs: { 'aria-modal': 'true', 'aria-labelledby': titleId },
    style: maxWidth ? { maxWidth: typeof maxWidth === 'number' ? maxWidth + 'px' : maxWidth } : null,
  },
  el('div', { className: 'qv-dlg-head' }, el('h2', { id: titleId, className: 'qv-dlg-title' }, title), mark),
  el('div', { className: 'qv-dlg-body' }, body),
  buttons.length ? row : null);
  const back = el('div', { className: 'qv-dlg-back' }, box);

  // Only a press on the dimmed background itself counts: a drag that ends there does not.
  back.addEventListener('mousedown', (e) => { if (e.target === back) close(null); });
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Tab') { trapTab(e, box); return; }
    if (e.key !== 'Enter' || e.shiftKey || e.isComposing) return;
    const target = e.target;
    if (enterKeepsDefault(describe(target))) return;
    const fields = [...box.querySelectorAll('input, select')].filter((n) => enterCandidate(describe(n)));
    const step = enterStep(fields.indexOf(target), fields.length);
    e.preventDefault();
    if (step.move !== undefined) {
      const next = fields[step.move];
      next.focus();
      if (next.tagName === 'INPUT' && typeof next.select === 'function') next.select();
      return;
    }
    const primary = primaryButton(buttons);
    if (primary) void press(primary);
  });

  const handle = { el: box, close: () => close(null), closed, dismiss: () => close(null) };
  if (!open.length) document.addEventListener('keydown', onKeyDown);
  open.push(handle);
  document.body.append(back);
  for (const hook of openHooks) hook(box);
  const first = [...box.querySelectorAll('input, select, textarea')].find((n) => n.type !== 'hidden' && !n.disabled);
  focusSoon(first || box, box, FOCUS_DELAY_MS, () => !done);
  return { el: box, close: handle.close, closed };
}

// Yes only when the labelled button was pressed; any other way out answers no.
export async function confirmDialog(message, label = 'Confirmer') {
  let yes = false;
  await openDialog('Confirmation', el('p', { className: 'qv-pre' }, message), [
    { t: 'Annuler', cls: 'sec' },
    { t: label, cls: 'bad', fn: () => { yes = true; } },
  ]).closed;
  return yes;
}

export async function infoDialog(message, title = 'Information') {
  await openDialog(title, el('p', { className: 'qv-pre' }, message), [{ t: 'OK' }]).closed;
}

function passwordInput(placeholder) {
  return el('input', {
    type: 'password', className: 'qv-input', placeholder, autocomplete: 'new-password',
    attrs: { 'aria-label': placeholder, autocorrect: 'off', autocapitalize: 'off', spellcheck: 'false' },
  });
}

// The password typed, or null when the prompt was left.
export async function askPassword(title = 'Mot de passe', withConfirmation = false) {
  const first = passwordInput('Mot de passe');
  const second = withConfirmation ? passwordInput('Confirmer le mot de passe') : null;
  const body = el('div', { className: 'qv-pw' }, first, second, withConfirmation
    ? el('p', { className: 'qv-hint' },
      'Conservez ce mot de passe : sans lui, le fichier est définitivement illisible (aucune récupération possible).')
    : null);
  let answer = null;
  await openDialog(title, body, [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Valider',
      fn: () => {
        const problem = passwordProblem(first.value, second?.value, withConfirmation);
        if (problem) {
          notify(problem, true);
          return false;
        }
        answer = first.value;
        return true;
      },
    },
  ], 420).closed;
  return answer;
}

export { askPassword as passwordDialog };
