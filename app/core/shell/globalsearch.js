// The global search (button "Rechercher", Ctrl+K or Cmd+K): students, staff and pages.
import { db } from '../store/store.js';
import { el } from '../ui/dom.js';
import { openDialog } from '../ui/dialogs.js';
import { currentUser, pageVisible } from '../accounts/session.js';
import { allPages } from './registry.js';
import { navigateTo } from './navigation.js';
import { existingCyclesNow } from './cycle.js';
import { menuListed } from './menu_logic.js';
import { searchResults } from './search_logic.js';

// How a found student opens; the students module puts its own record view here.
let openStudent = (id) => navigateTo('eleves?id=' + encodeURIComponent(id));

export function setStudentOpener(fn) {
  openStudent = fn;
}

let dialog = null;

function openResult(result) {
  dialog?.close();
  if (result.kind === 'eleve') openStudent(result.id);
  else navigateTo(result.page);
}

export function openGlobalSearch() {
  const user = currentUser();
  if (!user || dialog) return Promise.resolve();
  const input = el('input', {
    type: 'search', className: 'qv-input qv-gsearch-field', placeholder: 'Élève, matricule, parent, enseignant, rubrique…',
    autocomplete: 'off', attrs: { 'aria-label': 'Rechercher', spellcheck: 'false' },
  });
  const list = el('div', { className: 'qv-gsearch-list', role: 'listbox' });
  let results = [];
  let active = 0;

  const paint = () => {
    list.replaceChildren(...(results.length ? results.map((r, i) => el('button', {
      type: 'button', className: 'qv-gsearch-item' + (i === active ? ' on' : ''), role: 'option',
      attrs: { 'aria-selected': i === active ? 'true' : 'false' },
      onclick: () => openResult(r), onmousemove: () => { if (active !== i) { active = i; paint(); } },
    }, el('span', { className: 'qv-gsearch-icon' }, r.icon || '•'),
    el('span', { className: 'qv-gsearch-label' }, r.label),
    r.detail ? el('span', { className: 'qv-gsearch-detail' }, r.detail) : null))
      : [el('p', { className: 'qv-sh-muted qv-gsearch-none' }, 'Aucun résultat.')]));
    list.querySelector('.on')?.scrollIntoView({ block: 'nearest' });
  };
  const recompute = () => {
    const cycles = existingCyclesNow();
    const pages = allPages().filter((p) => menuListed(p, pageVisible, cycles));
    results = searchResults({ query: input.value, profile: user.role, doc: db() || {}, pages });
    active = 0;
    paint();
  };
  input.addEventListener('input', recompute);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!results.length) return;
      active = (active + (e.key === 'ArrowDown' ? 1 : results.length - 1)) % results.length;
      paint();
    } else if (e.key === 'Enter' && !e.isComposing) {
      // Enter opens the highlighted result instead of the dialog's own Enter rule.
      e.preventDefault();
      e.stopPropagation();
      if (results[active]) openResult(results[active]);
    }
  });
  const body = el('div', { className: 'qv-gsearch' }, input, list,
    el('div', { className: 'qv-hint' }, '↑ ↓ pour choisir · Entrée pour ouvrir · Échap pour fermer'));
  dialog = openDialog('Rechercher', body, [], 620);
  dialog.el.classList.add('qv-gsearch-dlg');
  recompute();
  return dialog.closed.then(() => { dialog = null; });
}

export function installSearchShortcut() {
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'k') {
      e.preventDefault();
      void openGlobalSearch();
    }
  });
}
