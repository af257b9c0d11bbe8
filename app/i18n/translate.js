// French text to English text: counted patterns, then the dictionary's phrases (longest first, case
// adapted), then date phrases and ordinals. Pure: the page module applies it to the DOM, which skips
// elements marked as data; the words of the school's names are kept wherever they appear.
import { DICTIONARY } from './dictionary.js';


export const PATTERNS = [
  [/(\d+) élèves? affichés? sur (\d+)/g, '$1 student(s) shown out of $2'],
  [/(\d+) matières? cochées? — (\d+) classes?/g, '$1 subject(s) ticked — $2 class(es)'],
  [/(\d+) sélectionnés?/g, '$1 selected'],
  [/(\d+) élèves?, (\d+) lignes de notes, (\d+) paiements?/g, '$1 students, $2 mark lines, $3 payments'],
  [/Aucune date limite dans les (\d+) prochains jours — la prochaine est le/g, 'No deadline in the next $1 days — the next one is on'],
  [/dans (\d+) jours?\)/g, 'in $1 days)'],
  [/(\d+) manquants?\(s\)/gi, '$1 missing'],
  [/Classe = note de classe \(sur (\d+)\)/g, 'Class = class mark (out of $1)'],
  [/Compo = note de composition \(sur (\d+)\)/g, 'Exam = exam mark (out of $1)'],
];

const CACHE_MAX = 20000;
const LETTER = /[A-Za-z\u00C0-\u024F]/;
const WORD_CHAR = /[\p{L}\p{N}]/u;
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// One alternation of every key, longest first; a space matches any run of white space, and a key
// that starts or ends with a letter or digit matches only at a word's edge there.
function matcherOf(entries) {
  const keys = [...entries.keys()].sort((a, b) => b.length - a.length);
  if (!keys.length) return null;
  const source = keys.map((key) => {
    const body = escape(key).replace(/\s+/g, '\\s+');
    return `${WORD_CHAR.test(key[0]) ? '(?<![\\p{L}\\p{N}])' : ''}${body}${WORD_CHAR.test(key.at(-1)) ? '(?![\\p{L}\\p{N}])' : ''}`;
  }).join('|');
  return new RegExp(source, 'giu');
}

const normalKey = (text) => text.toLowerCase().replace(/\s+/g, ' ');

// PAIRS: [French, English]; a French key written "=Du" stands for that whole text only (a short
// label such as "Du" or "Au" means something else inside a sentence).
export function makeDictionary(pairs) {
  const entries = new Map();
  const whole = new Map();
  for (const [fr, en] of pairs) {
    const key = String(fr).trim();
    if (key.startsWith('=')) whole.set(normalKey(key.slice(1)), String(en));
    else if (key) entries.set(normalKey(key), { key, en: String(en) });
  }
  const keyed = new Map([...entries.values()].map((e) => [e.key, e.en]));
  return { entries, whole, matcher: matcherOf(keyed) };
}

const isUpper = (ch) => ch !== ch.toLowerCase() && ch === ch.toUpperCase();
const isLower = (ch) => ch !== ch.toUpperCase() && ch === ch.toLowerCase();

// The translation of MATCH, with its first letter following the French one.
function adapt(match, english) {
  if (!english) return english;
  const letters = match.replace(/[^\p{L}]/gu, '');
  if (letters.length > 1 && letters === letters.toUpperCase() && letters !== letters.toLowerCase()) return english.toUpperCase();
  if (isUpper(match[0])) return english[0].toUpperCase() + english.slice(1);
  const capitalisedWord = english.length > 1 && isUpper(english[0]) && isLower(english[1]);
  if (match.length > 2 && isLower(match[0]) && capitalisedWord) return english[0].toLowerCase() + english.slice(1);
  return english;
}

// KEEP(match) hides a protected label from the later rules; dictionary phrases and protected
// labels compete in one matcher, so a longer fixed phrase wins over a label inside it.
function applyDictionary(text, dictionary, keep) {
  if (!dictionary.matcher) return text;
  dictionary.matcher.lastIndex = 0;
  return text.replace(dictionary.matcher, (match) => {
    const entry = dictionary.entries.get(normalKey(match));
    if (!entry) return match;
    if (entry.keep) return keep(match);
    const out = adapt(match, entry.en);
    // An elided article ("l'", "d'") is glued to its word in French, not in English.
    return /['’]$/.test(match) && !/\s$/.test(out) ? `${out} ` : out;
  });
}

const DATE = '\\d{1,2}\\/\\d{1,2}\\/\\d{4}';
const DATE_PHRASES = [
  [new RegExp(`([\\p{L}\\p{N})])(?:,\\s*|\\s+)le\\s+(${DATE})`, 'gu'), '$1, $2'],
  [new RegExp(`(${DATE})\\s+à\\s+`, 'g'), '$1 in '],
];

function ordinalSuffix(n) {
  const last2 = n % 100;
  if (last2 >= 11 && last2 <= 13) return 'th';
  return { 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] || 'th';
}

// "1er", "21e", "3ème", "2ère" (and the short "2è") as whole words.
const ORDINAL = /(?<![\p{L}\p{N}])(\d+)(?:er|ère|ème|è|e)(?![\p{L}\p{N}])/gu;
export const englishOrdinals = (text) => text.replace(ORDINAL, (_, digits) => `${digits}${ordinalSuffix(Number(digits))}`);

// The words of people's names, hidden from the rules by private-use marks until the end.
const WORD = /[\p{L}\p{N}]+/gu;
const maskWords = (text, words, keep) => (words.size ? text.replace(WORD, (word) => (words.has(word.toLowerCase()) ? keep(word) : word)) : text);
const unshield = (text, kept) => (kept.length ? text.replace(/\uE000(\d+)\uE001/g, (_, i) => kept[Number(i)]) : text);

// A translator with its own cache: translate(text) → English. setProtected({ words, phrases }) gives
// the school's user data that stays as typed inside any text: names of people (kept word by word)
// and labels (kept as whole phrases).
export function makeTranslator(dictionary = makeDictionary(DICTIONARY)) {
  let cache = new Map();
  let guard = { words: new Set(), key: '' };
  let active = dictionary;
  const translate = (input) => {
    const text = String(input ?? '');
    if (text.length < 2 || !LETTER.test(text)) return text;
    const hit = cache.get(text);
    if (hit !== undefined) return hit;
    const whole = dictionary.whole?.get(normalKey(text.trim()));
    if (whole !== undefined) {
      const out = text.replace(text.trim(), adapt(text.trim(), whole));
      cache.set(text, out);
      return out;
    }
    const kept = [];
    const keep = (match) => {
      kept.push(match);
      return `\uE000${kept.length - 1}\uE001`;
    };
    let out = maskWords(text, guard.words, keep);
    if (out.length > 3) for (const [pattern, replacement] of PATTERNS) out = out.replace(pattern, replacement);
    out = applyDictionary(out, active, keep);
    for (const [pattern, replacement] of DATE_PHRASES) out = out.replace(pattern, replacement);
    out = unshield(englishOrdinals(out), kept);
    if (cache.size >= CACHE_MAX) cache = new Map();
    cache.set(text, out);
    return out;
  };
  const setProtected = ({ words = [], phrases = [] } = {}) => {
    const wordSet = new Set();
    for (const name of words) {
      for (const word of String(name ?? '').match(WORD) || []) if (word.length > 2 && LETTER.test(word)) wordSet.add(word.toLowerCase());
    }
    const phraseList = [...new Set(phrases.map((p) => String(p ?? '').trim()).filter((p) => p.length > 1 && LETTER.test(p)))];
    const key = `${[...wordSet].sort().join('|')}\u0000${phraseList.sort().join('|')}`;
    if (key === guard.key) return;
    guard = { words: wordSet, key };
    const entries = new Map(dictionary.entries);
    for (const p of phraseList) entries.set(normalKey(p), { key: p, keep: true });
    active = { ...dictionary, entries, matcher: matcherOf(new Map([...entries.values()].map((e) => [e.key, e.en]))) };
    cache = new Map();
  };
  return { translate, setProtected };
}
