import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkPasswordRules, passwordProblem, newPasswordProblem } from './password_rules.js';

const SHORT = '8 caractères minimum.';
const MIX = 'Le mot de passe doit contenir au moins une lettre et un chiffre.';
const PREDICTABLE = 'Mot de passe trop prévisible.';

test('the first failing rule gives the message', () => {
  const cases = [
    ['abcdefg1', ''],
    ['abcdefgh', MIX],
    ['Admin2026', PREDICTABLE],
    ['ADMIN2026', PREDICTABLE],
    ['1234567', SHORT],
    ['12345678', MIX],
    ['123456789a', PREDICTABLE],
    ['Password1', PREDICTABLE],
    ['motdepasse9', PREDICTABLE],
    ['MonAdmin26', ''],
    ['éléphant1', ''],
    ['éééééééé1', MIX],
    ['', SHORT],
    [undefined, SHORT],
  ];
  for (const [password, message] of cases) assert.equal(checkPasswordRules(password), message, String(password));
  assert.equal(passwordProblem('abcdefgh'), MIX);
});

test('the base protection asks for a longer password with the same rules', () => {
  assert.equal(checkPasswordRules('abcdefg12', { minLength: 10 }), '10 caractères minimum.');
  assert.equal(checkPasswordRules('abcdefg123', { minLength: 10 }), '');
  assert.equal(checkPasswordRules('admin12345', { minLength: 10 }), PREDICTABLE);
});

test('two entries: the rules come before the match', () => {
  assert.equal(newPasswordProblem('abc', 'xyz'), SHORT);
  assert.equal(newPasswordProblem('abcdefg1', 'abcdefg2'), 'Les deux saisies diffèrent.');
  assert.equal(newPasswordProblem('abcdefg1', 'abcdefg1'), '');
});
