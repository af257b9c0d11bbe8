import { test } from 'node:test';
import assert from 'node:assert/strict';
import { montantLettres } from './loans_words.js';

test('amounts in French words: "et", hyphens, the plural s at the end only, "mille" invariable', () => {
  const cases = [
    [0, 'zéro'], [1, 'un'], [16, 'seize'], [17, 'dix-sept'], [21, 'vingt et un'], [22, 'vingt-deux'],
    [61, 'soixante et un'], [70, 'soixante-dix'], [71, 'soixante et onze'], [72, 'soixante-douze'],
    [80, 'quatre-vingts'], [81, 'quatre-vingt-un'], [91, 'quatre-vingt-onze'], [99, 'quatre-vingt-dix-neuf'],
    [100, 'cent'], [101, 'cent un'], [180, 'cent quatre-vingts'], [200, 'deux cents'], [201, 'deux cent un'],
    [1000, 'mille'], [1080, 'mille quatre-vingts'], [2000, 'deux mille'], [80000, 'quatre-vingt mille'],
    [200000, 'deux cent mille'], [280000, 'deux cent quatre-vingt mille'],
    [110000, 'cent dix mille'], [18330, 'dix-huit mille trois cent trente'],
    [1000000, 'un million'], [2500000, 'deux millions cinq cent mille'], [1000001, 'un million un'],
    [200000000, 'deux cents millions'],
  ];
  for (const [n, words] of cases) assert.equal(montantLettres(n), words, String(n));
});
