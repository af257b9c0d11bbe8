import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeDictionary, makeTranslator, englishOrdinals } from './translate.js';

const dictionary = makeDictionary([
  ['Lundi', 'Monday'], ['Mars', 'March'], ['Bien', 'Good'], ['Enregistrer', 'Save'], ['élève', 'student'],
  ['Moyenne générale', 'Overall average'], ['=Du', 'From'], ['du', 'of the'], ['Moyenne', 'Average'], ['Fait à', 'Done at'], ['Paiement', 'Payment'], ["l'", 'the'], ['année', 'year'],
]);

test('phrases: longest first, white space free, word edges kept, first letter adapted', () => {
  const { translate } = makeTranslator(dictionary);
  for (const [fr, en] of [
    ['Lundi', 'Monday'],
    ['Cours du lundi', 'Cours of the monday'],
    ['LUNDI', 'MONDAY'],
    ['MOYENNE GÉNÉRALE', 'OVERALL AVERAGE'],
    ['Moyenne  générale : 12', 'Overall average : 12'],
    ['Moyenne', 'Average'],
    ['Paiements', 'Paiements'],
    ['Enregistrer', 'Save'],
    ['un élève', 'un student'],
    ['x', 'x'],
    ["l'année", 'the year'],
    [' Du ', ' From '],
    ['Journal du mois', 'Journal of the mois'],
    ['12 / 20', '12 / 20'],
  ]) assert.equal(translate(fr), en, fr);
});

test('ordinals, counted patterns and date phrases', () => {
  const { translate } = makeTranslator(dictionary);
  assert.equal(englishOrdinals('21e 12e 3ème 1er 2ère 11e 13e 112e 4e'), '21st 12th 3rd 1st 2nd 11th 13th 112th 4th');
  assert.equal(englishOrdinals('7eA 2eme'), '7eA 2eme');
  assert.equal(translate('12 élèves affichés sur 40'), '12 student(s) shown out of 40');
  assert.equal(translate('1 sélectionné'), '1 selected');
  assert.equal(translate('Ségou, le 03/11/2026'), 'Ségou, 03/11/2026');
  assert.equal(translate('Paiement le 03/11/2026 à 10:15'), 'Payment, 03/11/2026 in 10:15');
});

test('the words of the school\'s names stay as typed inside any text', () => {
  const t = makeTranslator(dictionary);
  assert.equal(t.translate('Mars'), 'March');
  t.setProtected({ words: ['Mars', 'BIEN Awa', null, 'Al'], phrases: ['Lundi et Jeudi', '6e A'] });
  assert.equal(t.translate('Mars'), 'Mars');
  assert.equal(t.translate('Bulletin de Awa BIEN — Moyenne'), 'Bulletin de Awa BIEN — Average');
  assert.equal(t.translate('Lundi'), 'Monday');
  assert.equal(t.translate('Club Lundi et Jeudi, lundi'), 'Club Lundi et Jeudi, monday');
  assert.equal(t.translate('6e A : 6e'), '6e A : 6th');
});

test('a fixed phrase longer than a label inside it is still translated', () => {
  const t = makeTranslator(makeDictionary([['en lecture seule', 'read-only'], ['Lecture', 'Reading']]));
  t.setProtected({ phrases: ['Lecture'] });
  assert.equal(t.translate('Archive en lecture seule — Lecture : 12'), 'Archive read-only — Lecture : 12');
});
