// The rules every new password must pass; the first failing rule gives the message to show.

const PREDICTABLE_STARTS = ['admin', 'password', 'motdepasse', '12345678'];
const ACCOUNT_MIN_LENGTH = 8;

export const PASSWORD_TEXTS = {
  letterAndDigit: 'Le mot de passe doit contenir au moins une lettre et un chiffre.',
  predictable: 'Mot de passe trop prévisible.',
  different: 'Les deux saisies diffèrent.',
};

export const tooShortText = (min) => `${min} caractères minimum.`;

// context.minLength: the protection of the base asks for 10 characters on top of the same rules.
export function checkPasswordRules(password, context = {}) {
  const text = String(password ?? '');
  const min = Math.max(ACCOUNT_MIN_LENGTH, Number(context.minLength) || 0);
  if (text.length < min) return tooShortText(min);
  if (!/[A-Za-z]/.test(text) || !/[0-9]/.test(text)) return PASSWORD_TEXTS.letterAndDigit;
  const lower = text.toLowerCase();
  if (PREDICTABLE_STARTS.some((start) => lower.startsWith(start))) return PASSWORD_TEXTS.predictable;
  return '';
}

export const passwordProblem = (password) => checkPasswordRules(password);

// A new password typed twice: the rules first, then the match.
export function newPasswordProblem(password, confirmation, context = {}) {
  return checkPasswordRules(password, context) || (password === confirmation ? '' : PASSWORD_TEXTS.different);
}
