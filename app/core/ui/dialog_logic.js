// Keyboard and button rules of dialogs, apart from the page so they can be tested alone.

const CANCEL_LABELS = ['Annuler', 'Fermer', 'Retour', 'Non'];
const NOT_FOR_ENTER = ['hidden', 'file', 'checkbox', 'radio', 'button', 'submit', 'reset', 'image'];

// The close mark acts as the first button that already means "leave".
export function cancelButton(buttons) {
  return buttons.find((b) => CANCEL_LABELS.includes(b.t)) || null;
}

// Enter never presses a secondary or dangerous button.
export function primaryButton(buttons) {
  return buttons.find((b) => b.cls !== 'sec' && b.cls !== 'bad') || null;
}

// Enter keeps its own meaning in these elements.
export function enterKeepsDefault({ tag, type }) {
  return tag === 'textarea' || tag === 'button' || (tag === 'input' && (type === 'file' || type === 'checkbox'));
}

// A field Enter may move to: an input or select that can be typed into and is on screen.
export function enterCandidate({ tag, type, disabled, readOnly, visible }) {
  if (tag !== 'input' && tag !== 'select') return false;
  if (disabled || readOnly || !visible) return false;
  return tag === 'select' || !NOT_FOR_ENTER.includes(type);
}

// What Enter does from the field at INDEX among COUNT candidates (-1 when the focus is elsewhere).
export function enterStep(index, count) {
  return index >= 0 && index < count - 1 ? { move: index + 1 } : { press: true };
}

export const PASSWORD_MIN = 8;

export function passwordProblem(first, second, withConfirmation) {
  if ((first || '').length < PASSWORD_MIN) return '8 caractères minimum.';
  if (withConfirmation && first !== second) return 'Les deux saisies diffèrent.';
  return null;
}
