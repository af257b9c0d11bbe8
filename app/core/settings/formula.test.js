import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseFormula, compileFormula, evaluateFormula, normalizeFormula, checkRule, normalizeRule, customAverage,
  periodAverage, compositionScale, describeRule, FORMULA_TEXTS,
} from './formula.js';

const V55_WEIGHTS = { mode: 'poids', wcl: 1, wco: 2, cmax: 40, manq: 'seul', arrondi: 0 };
const run = (text, vars) => evaluateFormula(parseFormula(text).tree, vars);

test('weights 1 and 2 with a composition out of 40', () => {
  assert.ok(Math.abs(customAverage(V55_WEIGHTS, 14, 30) - 44 / 3) < 1e-12);
  assert.equal(customAverage(V55_WEIGHTS, null, 30), 15);
  assert.equal(customAverage({ ...V55_WEIGHTS, manq: 'zero' }, '', 30), 10);
  assert.equal(customAverage({ ...V55_WEIGHTS, manq: 'zero' }, 14, null), 14 / 3);
  assert.equal(customAverage(V55_WEIGHTS, '', undefined), null);
  // Marks typed as text with a decimal comma are marks.
  assert.equal(customAverage(V55_WEIGHTS, '12,5', null), 12.5);
});

test('the present mark alone is rounded to the step too', () => {
  const rule = { ...V55_WEIGHTS, arrondi: 0.25 };
  assert.equal(customAverage(rule, 13.13, null), 13.25);
  assert.equal(customAverage(rule, 14, 30), 14.75);
  assert.equal(customAverage({ ...rule, arrondi: 0.01 }, 14, 30), 14.67);
});

test('a written formula: decimal commas, CN, functions, clamping and results that are not numbers', () => {
  const rule = { mode: 'expr', expr: '(CL + 2,5*CN)/3,5', cmax: 40 };
  assert.equal(normalizeFormula('(cl + 2,5*cn)/3,5'), '(CL+2.5*CN)/3.5');
  assert.ok(Math.abs(customAverage(rule, 14, 30) - (14 + 2.5 * 15) / 3.5) < 1e-12);
  assert.equal(customAverage({ mode: 'expr', expr: 'MAX(CL;CN;CM)', cmax: 40 }, 5, 10), 20);
  assert.equal(customAverage({ mode: 'expr', expr: 'CL - 30', cmax: 20 }, 12, 12), 0);
  assert.equal(customAverage({ mode: 'expr', expr: 'CL / (CO - CO)', cmax: 20 }, 12, 12), null);
  assert.equal(customAverage({ mode: 'expr', expr: 'CL +', cmax: 20 }, 12, 12), null);
  assert.equal(customAverage({ mode: 'expr', expr: 'MIN(CL;CO) × 2 ÷ 2', cmax: 20 }, 12, 8), 8);
});

test('precedence, unary signs and left-to-right order', () => {
  const vars = { CL: 12, CO: 30, CN: 15, CM: 40 };
  const cases = [
    ['1+2*3', 7], ['(1+2)*3', 9], ['8/4/2', 1], ['10-4-3', 3], ['-CL+20', 8], ['--3', 3], ['+-+2', -2],
    ['2*-3', -6], ['MIN(CL;CN)+MAX(1;2;3)', 15], ['CO*20/CM', 15], ['0.5*CL', 6],
  ];
  for (const [text, expected] of cases) assert.equal(run(text, vars), expected, text);
});

test('the first error found, in the order of the text', () => {
  const cases = [
    ['', FORMULA_TEXTS.empty],
    ['   ', FORMULA_TEXTS.empty],
    ['CL+'.repeat(40) + '1', FORMULA_TEXTS.tooLong],
    ['(CL + CN', FORMULA_TEXTS.closing],
    ['MAX(CL;CN', FORMULA_TEXTS.closing],
    ['CL *', FORMULA_TEXTS.early],
    ['(', FORMULA_TEXTS.early],
    ['CL + $', 'Caractère non accepté : « $ ».'],
    ['CL + )', 'Caractère non accepté : « ) ».'],
    ['.5 * CL', 'Caractère non accepté : « . ».'],
    ['MAX + 1', "« MAX » s'écrit MAX(a;b)."],
    ['min', "« MIN » s'écrit MIN(a;b)."],
    ['CL + NOTE', 'Mot non reconnu : « NOTE ». Mots acceptés : CL, CO, CN, CM, MIN, MAX.'],
    ['(CL) 2', 'Caractère inattendu : « 2 ».'],
    ['CL ; CO', 'Caractère inattendu : « ; ».'],
    ['CL / 2 $ +', 'Caractère inattendu : « $ ».'],
    // The first problem wins: the unknown word comes before the missing parenthesis.
    ['(NOTE', 'Mot non reconnu : « NOTE ». Mots acceptés : CL, CO, CN, CM, MIN, MAX.'],
  ];
  for (const [text, message] of cases) assert.equal(parseFormula(text).error, message, JSON.stringify(text));
  assert.equal(parseFormula('CL+'.repeat(39) + '123').error, undefined, '120 characters are accepted');
});

test('compiling the same text twice gives the same compiled result', () => {
  assert.equal(compileFormula('(CL + 2*CN) / 3'), compileFormula('(CL + 2*CN) / 3'));
});

test('the checks before a rule is accepted, first failing one wins', () => {
  const cases = [
    [{ mode: 'poids', wcl: 0, wco: 0 }, FORMULA_TEXTS.weights],
    [{ mode: 'poids', wcl: '0', wco: '0,5' }, ''],
    [{ mode: 'expr', expr: '' }, FORMULA_TEXTS.empty],
    [{ mode: 'expr', expr: 'CL/(CO-CO)', cmax: 20 },
      'La formule donne un résultat impossible (division par zéro ?) pour classe 0 et composition 0.'],
    [{ mode: 'expr', expr: 'CL/(CO-10)', cmax: 20 },
      'La formule donne un résultat impossible (division par zéro ?) pour classe 10 et composition 10.'],
    [{ mode: 'expr', expr: 'CL/CO + CN', cmax: 25 },
      'La formule donne un résultat impossible (division par zéro ?) pour classe 0 et composition 0.'],
    [{ mode: 'expr', expr: '20/(CO - 12,5)', cmax: 25 },
      'La formule donne un résultat impossible (division par zéro ?) pour classe 10 et composition 12,5.'],
    [{ mode: 'expr', expr: 'MAX(CL;CN)+1', cmax: 40 },
      'Avec 20 en classe et la note maximale en composition, la formule donne 21 : une moyenne ne peut pas dépasser 20.'],
    // Exactly 20 for (20, cmax) is allowed.
    [{ mode: 'expr', expr: '(CL + CO) / 3', cmax: 40 }, ''],
    [{ mode: 'expr', expr: 'CL + CN - 1', cmax: 20 },
      'Avec 20 en classe et la note maximale en composition, la formule donne 39 : une moyenne ne peut pas dépasser 20.'],
    [{ mode: 'expr', expr: '(CL + 2*CN)/3 - 1', cmax: 20 }, FORMULA_TEXTS.negative],
    [{ mode: 'expr', expr: '(CL + 2*CN) / 3', cmax: 40 }, ''],
  ];
  for (const [rule, message] of cases) assert.equal(checkRule(rule), message, JSON.stringify(rule));
  assert.equal(checkRule({ mode: 'expr', expr: '(CL + 2*CN) / 3 * 1.00001', cmax: 20 }),
    'Avec 20 en classe et la note maximale en composition, la formule donne 20 : une moyenne ne peut pas dépasser 20.');
});

test('every member of the rule is normalised on reading', () => {
  assert.deepEqual(normalizeRule(undefined),
    { mode: 'poids', wcl: 1, wco: 2, cmax: 20, manq: 'seul', expr: '', arrondi: 0 });
  assert.deepEqual(normalizeRule({ mode: 'x', wcl: -3, wco: 'abc', cmax: 500, manq: 'x', expr: 7, arrondi: 0.3 }),
    { mode: 'poids', wcl: 1, wco: 2, cmax: 100, manq: 'seul', expr: '', arrondi: 0 });
  assert.deepEqual(normalizeRule({ mode: 'expr', wcl: 0, wco: 0, cmax: '2', manq: 'zero', expr: 'CL', arrondi: '0.5' }),
    { mode: 'expr', wcl: 1, wco: 2, cmax: 5, manq: 'zero', expr: 'CL', arrondi: 0.5 });
});

test('the period average and the composition scale under each rule in force', () => {
  const cases = [
    ['v55', 14, 30, 44 / 3], ['v55', null, 30, 15], ['v55', 14, null, 14],
    ['moy3', 12, 15, 14], ['moy3', null, 15, 15],
    ['moy2', 12, 15, 13.5], [undefined, 12, null, 12], ['moy2', '', '', null],
  ];
  for (const [formule, cl, co, expected] of cases) {
    assert.equal(periodAverage({ formule }, cl, co), expected, `${formule} ${cl} ${co}`);
  }
  assert.equal(periodAverage({ formule: 'perso', fp: V55_WEIGHTS }, null, 30), 15);
  assert.deepEqual([['v55'], ['moy2'], ['moy3'], ['autre']].map(([f]) => compositionScale({ formule: f })), [40, 20, 20, 20]);
  assert.equal(compositionScale({ formule: 'perso', fp: { cmax: 60 } }), 60);
  assert.equal(compositionScale({ formule: 'perso' }), 20);
});

test('the description of the rule in force', () => {
  const cases = [
    [{ formule: 'v55' }, '(classe + composition) / 3, composition sur 40'],
    [{ formule: 'moy3' }, '(classe + 2 × composition) / 3'],
    [{ formule: 'moy2' }, '(classe + composition) / 2'],
    [{}, '(classe + composition) / 2'],
    [{ formule: 'perso', fp: V55_WEIGHTS },
      '(1 × classe + 2 × composition ramenée sur 20) / 3 ; composition sur 40'],
    [{ formule: 'perso', fp: { wcl: 1.5, wco: 2, cmax: 20, arrondi: 0.25 } },
      '(1,5 × classe + 2 × composition ramenée sur 20) / 3,5 ; composition sur 20, arrondie à 0,25'],
    [{ formule: 'perso', fp: { mode: 'expr', expr: ' (CL + 2*CN)/3 ', cmax: 40 } },
      '(CL + 2*CN)/3 (CL = classe sur 20, CO = composition sur 40)'],
  ];
  for (const [school, text] of cases) assert.equal(describeRule(school), text);
});
