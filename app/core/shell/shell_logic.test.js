import { test } from 'node:test';
import assert from 'node:assert/strict';
import { initials, crumbText, greetingWord, longDateFr, isActionLabel } from './shell_logic.js';

test('initials come from the first two words of the name', () => {
  const cases = [['Awa Traoré Koné', 'AT'], ['administrateur', 'A'], ['  élodie   diarra ', 'ÉD'], ['', '?'], [null, '?']];
  for (const [name, text] of cases) assert.equal(initials(name), text, String(name));
});

test('the title line names the dashboard, the section or the space and tab, then the year', () => {
  const base = { pageTitle: 'Paiements', sectionLabel: 'Finances', year: '2026 - 2027' };
  const cases = [
    [{ ...base, route: 'accueil' }, 'Tableau de bord · Année scolaire 2026 - 2027'],
    [{ ...base, route: 'zz' }, 'Finances › Paiements · Année scolaire 2026 - 2027'],
    [{ ...base, route: 'paiements', spaceTitle: 'Finances', tabLabel: 'Paiements' },
      'Finances › Paiements · Année scolaire 2026 - 2027'],
    [{ ...base, route: 'zz', year: '' }, 'Finances › Paiements'],
  ];
  for (const [input, text] of cases) assert.equal(crumbText(input), text);
});

test('the greeting follows the hour and the date is written in full', () => {
  const cases = [[0, 'Bonjour'], [11, 'Bonjour'], [12, 'Bon après-midi'], [17, 'Bon après-midi'], [18, 'Bonsoir']];
  for (const [hour, word] of cases) assert.equal(greetingWord(hour), word, String(hour));
  assert.equal(longDateFr(new Date(2026, 9, 20, 12)), 'Mardi 20 octobre 2026');
});

test('buttons that change data are actions, printing and exporting are not', () => {
  const cases = [['Ajouter un élève', true], ['➕ Nouveau', true], ['Enregistrer', true], ['GÉNÉRER', true],
    ['Generer les matricules', true], ['🗑', true], ['+ Paiement', true], ['Règlement', true], ['Créer', true],
    ['Imprimer', false], ['Aperçu', false], ['Exporter les modifications', false],
    ['Télécharger et enregistrer', false], ['Fermer', false], ['Rechercher', false]];
  for (const [text, action] of cases) assert.equal(isActionLabel(text), action, text);
});
