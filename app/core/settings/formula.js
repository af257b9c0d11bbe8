// The subject-average rules: the custom rule record `fp`, its small formula language (tokenizer,
// parser to a tree, evaluator, never any script evaluation), the checks a rule must pass, the
// average of a period under the rule in force and the description of that rule.
import { parseNumber } from '../values.js';
import { roundToStep, roundingStep } from './rounding.js';

export const CLASS_MARK_SCALE = 20;
export const FORMULA_MAX_LENGTH = 120;
export const CMAX_MIN = 5;
export const CMAX_MAX = 100;

const VARIABLES = ['CL', 'CO', 'CN', 'CM'];
const FUNCTIONS = ['MIN', 'MAX'];
const SYMBOLS = '+-*/();';
// The maximum of 20 for (20, cmax) and the floor of 0 for (0, 0) allow for binary noise.
const ABOVE_20 = 20.0001;
const BELOW_0 = -0.0001;

export const FORMULA_TEXTS = {
  empty: 'La formule est vide.',
  tooLong: `La formule est trop longue (${FORMULA_MAX_LENGTH} caractères au plus).`,
  closing: 'Une parenthèse fermante est attendue.',
  early: 'La formule se termine trop tôt.',
  badStart: (c) => `Caractère non accepté : « ${c} ».`,
  callForm: (name) => `« ${name} » s'écrit ${name}(a;b).`,
  unknownWord: (word) => `Mot non reconnu : « ${word} ». Mots acceptés : CL, CO, CN, CM, MIN, MAX.`,
  leftover: (c) => `Caractère inattendu : « ${c} ».`,
  weights: 'Au moins un des deux poids doit être supérieur à 0.',
  impossible: (cl, co) => 'La formule donne un résultat impossible (division par zéro ?) pour classe ' +
    `${decimalText(cl)} et composition ${decimalText(co)}.`,
  above20: (r) => 'Avec 20 en classe et la note maximale en composition, la formule donne ' +
    `${decimalText(Math.round(r * 100) / 100)} : une moyenne ne peut pas dépasser 20.`,
  negative: 'Avec des notes à 0, la formule donne un résultat négatif.',
};

// 12.5 → "12,5": the numbers of the messages and descriptions are written the French way.
export function decimalText(n) {
  return String(n).replace('.', ',');
}

// Upper case, decimal commas between digits, × and ÷, and no white space at all.
export function normalizeFormula(text) {
  return String(text ?? '').toUpperCase().replace(/(\d),(?=\d)/g, '$1.')
    .replace(/×/g, '*').replace(/÷/g, '/').replace(/\s+/g, '');
}

// Never fails: a character the language does not know becomes a "char" token, so that the parser
// reports the first problem in reading order.
export function tokenize(text) {
  const chars = Array.from(text);
  const tokens = [];
  let i = 0;
  while (i < chars.length) {
    const c = chars[i];
    if (/\d/.test(c)) {
      let j = i;
      while (j < chars.length && /\d/.test(chars[j])) j += 1;
      if (chars[j] === '.' && /\d/.test(chars[j + 1] || '')) {
        j += 1;
        while (j < chars.length && /\d/.test(chars[j])) j += 1;
      }
      const piece = chars.slice(i, j).join('');
      tokens.push({ k: 'num', v: Number(piece), text: piece });
      i = j;
    } else if (/\p{L}/u.test(c)) {
      let j = i;
      while (j < chars.length && /[\p{L}\p{N}_]/u.test(chars[j])) j += 1;
      const word = chars.slice(i, j).join('');
      tokens.push({ k: 'word', v: word, text: word });
      i = j;
    } else {
      tokens.push({ k: SYMBOLS.includes(c) ? 'sym' : 'char', v: c, text: c });
      i += 1;
    }
  }
  tokens.push({ k: 'end', v: '', text: '' });
  return tokens;
}

// Parse errors are marked so that a fault of the parser itself is never shown as one.
const fail = (message) => {
  const error = new Error(message);
  error.formulaError = true;
  throw error;
};

// sum = term {(+|-) term}; term = unary {(*|/) unary}; unary = -unary | +unary | primary;
// primary = (sum) | number | variable | function(sum {; sum}).
// Tree nodes: {t:"num", v}, {t:"var", n}, {t:"neg", a}, {t:"bin", op, a, b}, {t:"fn", n, args}.
function parser(tokens) {
  let at = 0;
  const peek = () => tokens[at];
  const isSym = (chars) => peek().k === 'sym' && chars.includes(peek().v);
  const take = () => tokens[at++];

  function sum() {
    let node = term();
    while (isSym('+-')) node = { t: 'bin', op: take().v, a: node, b: term() };
    return node;
  }
  function term() {
    let node = unary();
    while (isSym('*/')) node = { t: 'bin', op: take().v, a: node, b: unary() };
    return node;
  }
  function unary() {
    if (isSym('-')) {
      take();
      return { t: 'neg', a: unary() };
    }
    if (isSym('+')) {
      take();
      return unary();
    }
    return primary();
  }
  function closing() {
    if (!isSym(')')) fail(FORMULA_TEXTS.closing);
    take();
  }
  function call(name) {
    if (!isSym('(')) fail(FORMULA_TEXTS.callForm(name));
    take();
    const args = [sum()];
    while (isSym(';')) {
      take();
      args.push(sum());
    }
    closing();
    return { t: 'fn', n: name, args };
  }
  function primary() {
    const tok = peek();
    if (tok.k === 'end') fail(FORMULA_TEXTS.early);
    if (tok.k === 'sym' && tok.v === '(') {
      take();
      const inner = sum();
      closing();
      return inner;
    }
    if (tok.k === 'num') {
      take();
      return { t: 'num', v: tok.v };
    }
    if (tok.k === 'word') {
      take();
      if (VARIABLES.includes(tok.v)) return { t: 'var', n: tok.v };
      if (FUNCTIONS.includes(tok.v)) return call(tok.v);
      fail(FORMULA_TEXTS.unknownWord(tok.v));
    }
    return fail(FORMULA_TEXTS.badStart(tok.text));
  }
  function formula() {
    const tree = sum();
    const rest = peek();
    if (rest.k !== 'end') fail(FORMULA_TEXTS.leftover(Array.from(rest.text)[0]));
    return tree;
  }
  return formula;
}

// { tree } or { error }: the first problem found, in the order of the text.
export function parseFormula(text) {
  const source = normalizeFormula(text);
  if (!source) return { error: FORMULA_TEXTS.empty };
  if (Array.from(source).length > FORMULA_MAX_LENGTH) return { error: FORMULA_TEXTS.tooLong };
  try {
    return { tree: parser(tokenize(source))() };
  } catch (error) {
    if (error && error.formulaError) return { error: error.message };
    throw error;
  }
}

// Each keystroke in the editor compiles a new text, so the cache keeps only the latest ones.
const CACHE_LIMIT = 64;
const compiled = new Map();

export function compileFormula(text) {
  const key = String(text ?? '');
  let result = compiled.get(key);
  if (!result) {
    result = parseFormula(key);
    if (compiled.size >= CACHE_LIMIT) compiled.delete(compiled.keys().next().value);
    compiled.set(key, result);
  }
  return result;
}

export function clearFormulaCache() {
  compiled.clear();
}

// VARS: { CL, CO, CN, CM }. Division by zero gives a non-finite number, which callers refuse.
export function evaluateFormula(tree, vars) {
  switch (tree.t) {
    case 'num': return tree.v;
    case 'var': return vars[tree.n];
    case 'neg': return -evaluateFormula(tree.a, vars);
    case 'fn': {
      const values = tree.args.map((a) => evaluateFormula(a, vars));
      return tree.n === 'MIN' ? Math.min(...values) : Math.max(...values);
    }
    case 'bin': {
      const a = evaluateFormula(tree.a, vars);
      const b = evaluateFormula(tree.b, vars);
      if (tree.op === '+') return a + b;
      if (tree.op === '-') return a - b;
      if (tree.op === '*') return a * b;
      return a / b;
    }
    default: throw new Error('nœud de formule inconnu : ' + tree.t);
  }
}

const formulaVars = (cl, co, cmax) => ({ CL: cl, CO: co, CN: (co * CLASS_MARK_SCALE) / cmax, CM: cmax });

function readNumber(value) {
  if (value === null || value === undefined || value === '') return NaN;
  return typeof value === 'number' ? value : parseNumber(value);
}

const weight = (value, fallback) => {
  const n = readNumber(value);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
};

// The members of `fp` as the rule uses them, before the fallback of weights that sum to nothing.
function readRule(fp) {
  const rule = fp && typeof fp === 'object' ? fp : {};
  const cmax = readNumber(rule.cmax);
  return {
    mode: rule.mode === 'expr' ? 'expr' : 'poids',
    wcl: weight(rule.wcl, 1),
    wco: weight(rule.wco, 2),
    cmax: Number.isFinite(cmax) ? Math.min(CMAX_MAX, Math.max(CMAX_MIN, cmax)) : 20,
    manq: rule.manq === 'zero' ? 'zero' : 'seul',
    expr: typeof rule.expr === 'string' ? rule.expr : '',
    arrondi: roundingStep(rule.arrondi),
  };
}

// Every member normalised; weights that do not sum above 0 fall back to 1 and 2.
export function normalizeRule(fp) {
  const rule = readRule(fp);
  if (!(rule.wcl + rule.wco > 0)) {
    rule.wcl = 1;
    rule.wco = 2;
  }
  return rule;
}

// "" when the rule may be applied, else the message of the first failing check.
export function checkRule(fp) {
  const rule = readRule(fp);
  if (rule.mode === 'poids') return rule.wcl + rule.wco > 0 ? '' : FORMULA_TEXTS.weights;
  const { tree, error } = compileFormula(rule.expr);
  if (error) return error;
  const { cmax } = rule;
  const run = (cl, co) => evaluateFormula(tree, formulaVars(cl, co, cmax));
  for (const [cl, co] of [[0, 0], [20, cmax], [10, cmax / 2], [20, 0], [0, cmax]]) {
    if (!Number.isFinite(run(cl, co))) return FORMULA_TEXTS.impossible(cl, co);
  }
  const top = run(20, cmax);
  if (top > ABOVE_20) return FORMULA_TEXTS.above20(top);
  if (run(0, 0) < BELOW_0) return FORMULA_TEXTS.negative;
  return '';
}

// A mark is a finite number, or a text holding one; anything else is no mark (null).
export function markValue(value) {
  const n = readNumber(value);
  return Number.isFinite(n) ? n : null;
}

/*
 * The custom rule: class mark CL out of 20, composition CO out of cmax. Answers the average out
 * of 20, or null when there is none (no mark, or a written formula without a finite result).
 */
export function customAverage(fp, classMark, compositionMark) {
  const rule = normalizeRule(fp);
  let cl = markValue(classMark);
  let co = markValue(compositionMark);
  if (cl === null && co === null) return null;
  if (cl === null || co === null) {
    if (rule.manq === 'seul') {
      return roundToStep(cl !== null ? cl : (co * CLASS_MARK_SCALE) / rule.cmax, rule.arrondi);
    }
    if (cl === null) cl = 0;
    if (co === null) co = 0;
  }
  let result;
  if (rule.mode === 'poids') {
    result = (rule.wcl * cl + (rule.wco * co * CLASS_MARK_SCALE) / rule.cmax) / (rule.wcl + rule.wco);
  } else {
    const { tree } = compileFormula(rule.expr);
    if (!tree) return null;
    result = evaluateFormula(tree, formulaVars(cl, co, rule.cmax));
    if (!Number.isFinite(result)) return null;
    result = Math.min(CLASS_MARK_SCALE, Math.max(0, result));
  }
  return roundToStep(result, rule.arrondi);
}

// What `subjectAverage(classMark, compositionMark)` computes, for a given school record.
export function subjectAverageFor(school, classMark, compositionMark) {
  return customAverage(school?.fp, classMark, compositionMark);
}

// The maximum of the composition mark: 40 with "v55", the custom maximum with "perso", else 20.
export function compositionScale(school) {
  const formule = school?.formule;
  if (formule === 'v55') return 40;
  if (formule === 'perso') return normalizeRule(school.fp).cmax;
  return CLASS_MARK_SCALE;
}

// The scale each mark of a trimester or semester is typed on under the rule in force.
export function markScales(school) {
  return { cl: CLASS_MARK_SCALE, co: compositionScale(school) };
}

/*
 * A student's subject average for a trimester or semester in a class of level 0 or 7 to 12,
 * under the school's rule: null when there is none. First-cycle classes and months have their
 * own rules, applied by the averages.
 */
export function periodAverage(school, classMark, compositionMark) {
  const formule = school?.formule;
  if (formule === 'perso') return customAverage(school.fp, classMark, compositionMark);
  const cl = markValue(classMark);
  const co = markValue(compositionMark);
  if (cl === null && co === null) return null;
  if (formule === 'v55') {
    if (cl !== null && co !== null) return (cl + co) / 3;
    return co !== null ? co / 2 : cl;
  }
  if (cl === null || co === null) return cl !== null ? cl : co;
  return formule === 'moy3' ? (cl + 2 * co) / 3 : (cl + co) / 2;
}

// The description of the rule in force, for the settings page and the report-card remarks.
export function describeRule(school) {
  const formule = school?.formule;
  if (formule === 'v55') return '(classe + composition) / 3, composition sur 40';
  if (formule === 'moy3') return '(classe + 2 × composition) / 3';
  if (formule !== 'perso') return '(classe + composition) / 2';
  const rule = normalizeRule(school.fp);
  const n = decimalText;
  const text = rule.mode === 'poids'
    ? `(${n(rule.wcl)} × classe + ${n(rule.wco)} × composition ramenée sur 20) / ${n(Number((rule.wcl + rule.wco).toFixed(6)))}` +
      ` ; composition sur ${n(rule.cmax)}`
    : `${rule.expr.trim()} (CL = classe sur 20, CO = composition sur ${n(rule.cmax)})`;
  return rule.arrondi > 0 ? `${text}, arrondie à ${n(rule.arrondi)}` : text;
}
