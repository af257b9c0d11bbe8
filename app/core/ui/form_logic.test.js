import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fieldValue, firstMissing, missingText, optionPairs } from './form_logic.js';

test('form values are read by field type', () => {
  const file = { name: 'photo.png' };
  for (const [field, raw, value] of [
    [{ k: 'a' }, '  Awa  ', 'Awa'],
    [{ k: 'a', type: 'date' }, '2026-09-01', '2026-09-01'],
    [{ k: 'a', type: 'select', opts: [[1, 'Un']] }, '1', '1'],
    [{ k: 'n', type: 'number' }, ' 14,5 ', 14.5],
    [{ k: 'n', type: 'number' }, '1 500', 1500],
    [{ k: 'n', type: 'number' }, '   ', ''],
    [{ k: 'c', type: 'checkbox' }, true, true],
    [{ k: 'c', type: 'checkbox' }, undefined, false],
    [{ k: 'f', type: 'file' }, file, file],
    [{ k: 'f', type: 'file' }, undefined, null],
    [{ k: 'm', type: 'multi', opts: [[1, 'Lun'], [2, 'Mar'], 'Mer'] }, [0, 2], [1, 'Mer']],
    [{ k: 'm', type: 'multi', opts: ['a'] }, [], []],
  ]) assert.deepEqual(fieldValue(field, raw), value, `${field.type} ${JSON.stringify(raw)}`);
  assert.ok(Number.isNaN(fieldValue({ k: 'n', type: 'number' }, 'abc')));
});

test('the first required field without a usable value stops the save', () => {
  const fields = [
    { type: 'sep', label: 'Identité', req: true },
    { k: 'nom', label: 'Nom', req: true },
    { k: 'age', label: 'Âge', type: 'number', req: true },
    { k: 'jours', label: 'Jours', type: 'multi', req: true, opts: ['Lun'] },
    { k: 'note', label: 'Remarque' },
  ];
  for (const [values, label] of [
    [{ nom: '', age: 3, jours: ['Lun'] }, 'Nom'],
    [{ age: 3, jours: ['Lun'] }, 'Nom'],
    [{ nom: 'Awa', age: NaN, jours: ['Lun'] }, 'Âge'],
    [{ nom: 'Awa', age: '', jours: ['Lun'] }, 'Âge'],
    [{ nom: 'Awa', age: 0, jours: [] }, 'Jours'],
    [{ nom: 'Awa', age: 0, jours: ['Lun'], note: '' }, null],
  ]) assert.equal(firstMissing(fields, values)?.label ?? null, label, JSON.stringify(values));
  assert.equal(missingText(fields[2]), 'Champ obligatoire : Âge');
});

test('options are plain values or value and label pairs', () => {
  assert.deepEqual(optionPairs(['A', [7, '7e'], [0]]), [['A', 'A'], [7, '7e'], [0, 0]]);
  assert.deepEqual(optionPairs(undefined), []);
});
