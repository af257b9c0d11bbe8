import { test } from 'node:test';
import assert from 'node:assert/strict';
import { workAdvice, labelClass, classComposed, joinLabels, TIPS, ADVICE_MAX } from './work_advice_logic.js';

const s = (label, value, composed = false) => ({ label, value, composed });

test('labels fall in the first class that matches', () => {
  const cases = [
    ['Conduite', 'conduct'], ['EPS', 'arts'], ['Éducation physique', 'arts'], ['Art plastique', 'arts'], ['Départ', 'other'],
    ['Mathématiques', 'math'], ['Géométrie', 'math'], ['Physique-chimie', 'physics'], ['PC', 'physics'], ['Anglais', 'languages'],
    ['Français', 'french'], ['Rédaction', 'french'], ['Histoire-Géographie', 'humanities'], ['ECM', 'humanities'],
    ['Vie pratique', 'humanities'], ['Vietnamien', 'other'], ['Informatique', 'other'],
  ];
  for (const [label, cls] of cases) assert.equal(labelClass(label), cls, label);
});

test('conduct 8, mathematics 9 and an average of 9: efforts in mathematics, one tip, evening work and conduct', () => {
  const text = workAdvice([s('Conduite', 8), s('Mathématiques', 9)], 9);
  // n = 80 + 8 + 90 + 13 = 191: the second tip.
  assert.equal(text, `Efforts à fournir en Mathématiques. Pour progresser : ${TIPS.math[1]}. `
    + 'Travailler chaque soir et ne manquer aucun devoir. Soigner la conduite : respect, ponctualité et attention en classe.');
});

test('the tip follows the marks: a tenth more changes it, the same marks never do', () => {
  const a = workAdvice([s('Français', 7), s('Anglais', 12)], 11);
  const b = workAdvice([s('Français', 7.1), s('Anglais', 12)], 11);
  assert.notEqual(a, b);
  assert.equal(workAdvice([s('Français', 7), s('Anglais', 12)], 11), a);
  assert.match(a, /La moyenne générale est correcte : combler ces retards la consolidera\.$/);
});

test('without weak subjects the advice follows the average', () => {
  const cases = [
    [15, /^Très bon travail\. Pour progresser encore : garder le même rythme et approfondir Anglais avec/],
    [12.5, /^Bon travail\. Pour viser plus haut : consolider Anglais et Mathématiques en revoyant/],
    [11, /^Résultats justes\. Pour ne pas retomber sous la moyenne : revoir régulièrement les leçons, surtout en Anglais, et faire tous les devoirs\.$/],
  ];
  for (const [avg, expected] of cases) assert.match(workAdvice([s('Mathématiques', 13), s('Anglais', 11), s('EPS', 4)], avg), expected);
});

test('weak subjects: lowest first, three named, tips of two different classes', () => {
  const text = workAdvice([s('Français', 6), s('Mathématiques', 4), s('Géométrie', 5), s('Anglais', 7), s('Dessin', 2)], 6);
  assert.match(text, /^Efforts à fournir en Mathématiques, Géométrie et Français et dans d'autres matières\./);
  const tips = text.match(/Pour progresser : (.*?)\.(?: |$)/)[1].split(' ; ');
  assert.equal(tips.length, 2);
  assert.ok(TIPS.math.includes(tips[0]) && TIPS.french.includes(tips[1]), tips.join(' | '));
  // Beyond the bound only the first two sentences are kept.
  assert.ok(!text.includes('indispensable') && text.length <= ADVICE_MAX);
  assert.match(workAdvice([s('Maths', 4), s('EPS', 2)], 6), /avec le suivi des parents est indispensable\.$/);
});

test('a subject the class composed but the student missed is named; one the class did not compose is not', () => {
  const text = workAdvice([s('Mathématiques', 12), s('Anglais', null, true), s('Histoire', null, false), s('EPS', null, true)], 12);
  assert.match(text, /Pas de note en Anglais, matière que la classe a composée : rattraper/);
  assert.doesNotMatch(text, /Histoire|EPS/);
  assert.deepEqual([[12, null, 11], [12, null, null], [null, null]].map(classComposed), [true, false, false]);
});

test('no value, no advice; long labels stay within the bound and keep the missing-mark sentence', () => {
  assert.equal(workAdvice([s('Anglais', null, true)], 10), '');
  assert.equal(workAdvice([], 12), '');
  const long = (w) => `${w} et travaux dirigés approfondis du second cycle`;
  const text = workAdvice([s(long('Mathématiques'), 5), s(long('Français'), 6), s(long('Physique'), 7), s(long('Histoire'), 8), s('Conduite', 5),
    s('Anglais', null, true)], 6);
  assert.ok(text.length <= ADVICE_MAX, `${text.length} characters`);
  assert.doesNotMatch(text, /undefined|NaN/);
  assert.equal(joinLabels(['a', 'b', 'c']), 'a, b et c');
});
