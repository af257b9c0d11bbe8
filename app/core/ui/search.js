// The search field of list pages.
import { el } from './dom.js';
import { foldText } from '../values.js';

// ONINPUT gets the lower-cased text at every keystroke, and the same text folded (no accents)
// for pages that compare with foldText.
export function searchBox(onInput, placeholder = 'Rechercher…') {
  const input = el('input', {
    type: 'search', className: 'qv-input qv-search', placeholder, autocomplete: 'off',
    attrs: { 'aria-label': placeholder, spellcheck: 'false' },
  });
  input.addEventListener('input', () => onInput(input.value.toLowerCase(), foldText(input.value)));
  return input;
}
