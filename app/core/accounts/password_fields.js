// Password inputs of the account screens, and the prompt for the user's own password that
// confirms a sensitive step (promotion to administrator, recovery key).
import { el } from '../ui/dom.js';
import { openDialog } from '../ui/dialogs.js';

// Never offered for autocompletion, never corrected or capitalised.
export function passwordInput(placeholder, props = {}) {
  return el('input', {
    type: 'password', className: 'qv-input', placeholder, autocomplete: 'new-password',
    attrs: { 'aria-label': placeholder, autocorrect: 'off', autocapitalize: 'off', spellcheck: 'false' },
    ...props,
  });
}

export function labelled(label, input) {
  return el('label', { className: 'qv-f', style: { display: 'block', margin: '0 0 10px' } },
    el('span', { className: 'qv-f-cap', style: { display: 'block', marginBottom: '4px' } }, label), input);
}

// The password typed (as typed: it is compared, never trimmed), or null when the prompt was left.
export async function askOwnPassword(message) {
  const input = passwordInput('Mot de passe', { id: 'qv-own-password', autocomplete: 'current-password' });
  let answer = null;
  await openDialog('Confirmation', el('div', null, el('p', { className: 'qv-pre' }, message), input), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Valider', fn: () => { answer = input.value; } },
  ], 440).closed;
  return answer;
}
