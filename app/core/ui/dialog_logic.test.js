import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cancelButton, primaryButton, enterKeepsDefault, enterCandidate, enterStep, passwordProblem } from './dialog_logic.js';

test('the close mark takes the first leaving button and Enter the first plain one', () => {
  const buttons = [{ t: 'Imprimer', cls: 'sec' }, { t: 'Supprimer', cls: 'bad' }, { t: 'Non' }, { t: 'Annuler', cls: 'sec' }, { t: 'OK' }];
  assert.equal(cancelButton(buttons).t, 'Non');
  assert.equal(primaryButton(buttons).t, 'Non');
  assert.equal(cancelButton([{ t: 'OK' }, { t: 'annuler' }]), null, 'labels must match exactly');
  assert.equal(primaryButton([{ t: 'Annuler', cls: 'sec' }, { t: 'Confirmer', cls: 'bad' }]), null);
});

test('Enter keeps its meaning in text areas, buttons, file inputs and check boxes', () => {
  for (const [tag, type, keeps] of [['textarea', 'textarea', true], ['button', 'button', true], ['input', 'file', true],
    ['input', 'checkbox', true], ['input', 'text', false], ['select', 'select-one', false], ['div', '', false]]) {
    assert.equal(enterKeepsDefault({ tag, type }), keeps, `${tag} ${type}`);
  }
});

test('Enter moves between typed fields that are usable and shown', () => {
  const base = { tag: 'input', type: 'text', disabled: false, readOnly: false, visible: true };
  for (const [change, ok] of [[{}, true], [{ type: 'number' }, true], [{ tag: 'select', type: 'select-one' }, true],
    [{ disabled: true }, false], [{ readOnly: true }, false], [{ visible: false }, false], [{ type: 'hidden' }, false],
    [{ type: 'radio' }, false], [{ type: 'checkbox' }, false], [{ tag: 'textarea', type: 'textarea' }, false]]) {
    assert.equal(enterCandidate({ ...base, ...change }), ok, JSON.stringify(change));
  }
  assert.deepEqual(enterStep(0, 3), { move: 1 });
  assert.deepEqual(enterStep(2, 3), { press: true });
  assert.deepEqual(enterStep(-1, 3), { press: true });
});

test('passwords need 8 characters and, when confirmed, the same entry twice', () => {
  for (const [first, second, confirm, problem] of [
    ['1234567', '1234567', true, '8 caractères minimum.'],
    ['', '', false, '8 caractères minimum.'],
    ['12345678', '12345679', true, 'Les deux saisies diffèrent.'],
    ['12345678', undefined, false, null],
    ['12345678', '12345678', true, null],
  ]) assert.equal(passwordProblem(first, second, confirm), problem);
});
