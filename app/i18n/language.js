// The interface language of this workstation. In English every French text the page shows is
// replaced as it appears (text nodes, a few attributes, button inputs, the title, the browser's
// boxes, dates); the code that builds the pages and the data it stores stay French. Elements marked
// data-notr, text areas, scripts and styles are never touched. Imported first, so dates formatted
// when other modules load are already English.
import { db, changeCount, saveNow } from '../core/store/store.js';
import { makeTranslator } from './translate.js';

export const LANGUAGE_KEY = 'qv_lang';
const ATTRIBUTES = ['placeholder', 'title', 'alt', 'aria-label'];
const SKIPPED = new Set(['SCRIPT', 'STYLE', 'TEXTAREA']);
const BUTTON_INPUTS = new Set(['button', 'submit', 'reset']);
const RELOAD_AFTER_MS = 1500;
const NAMES_EVERY_MS = 2000;

function storageOf() {
  try {
    localStorage.getItem(LANGUAGE_KEY);
    return localStorage;
  } catch {
    try { return sessionStorage; } catch { return null; }
  }
}

function readLanguage() {
  try { return storageOf()?.getItem(LANGUAGE_KEY) === 'en' ? 'en' : 'fr'; } catch { return 'fr'; }
}

export const LANGUAGE = typeof window === 'undefined' ? 'fr' : readLanguage();
const translator = makeTranslator();
export const translateText = (text) => (LANGUAGE === 'en' ? translator.translate(text) : text);

// ---------------------------------------------------------------- names kept as typed

const PEOPLE = ['students', 'staff', 'responsables'];
const LABELS = ['classes', 'subjects'];
let namesAt = { doc: null, count: -1, time: 0 };

function refreshNames() {
  const doc = db();
  const now = Date.now();
  if (!doc || (doc === namesAt.doc && changeCount() === namesAt.count) || now - namesAt.time < NAMES_EVERY_MS) return;
  const records = (member) => (Array.isArray(doc[member]) ? doc[member].filter(Boolean) : []);
  const words = PEOPLE.flatMap((m) => records(m).flatMap((r) => [r.nom, r.prenoms]));
  const phrases = [doc.school?.nom, ...LABELS.flatMap((m) => records(m).map((r) => r.lib))];
  translator.setProtected({ words, phrases });
  namesAt = { doc, count: changeCount(), time: now };
}

// ---------------------------------------------------------------- the DOM

const written = new WeakMap();   // node → what this module last wrote there, so its own changes pass

const skipped = (element) => !element || SKIPPED.has(element.tagName) || !!element.closest('[data-notr], textarea, script, style');

function translateNode(node) {
  if (written.get(node) === node.data) return;
  const parent = node.parentElement;
  if (skipped(parent)) return;
  const out = translator.translate(node.data);
  if (out !== node.data) node.data = out;
  written.set(node, node.data);
}

function translateAttribute(element, name) {
  const value = element.getAttribute(name);
  if (value === null) return;
  let mine = written.get(element);
  if (mine?.[name] === value) return;
  const out = translator.translate(value);
  if (out !== value) element.setAttribute(name, out);
  if (!mine) written.set(element, (mine = {}));
  mine[name] = out;
}

function translateElement(element) {
  if (skipped(element)) return;
  // A choice without its own value keeps its French text as the value that is read and stored.
  if (element.tagName === 'OPTION' && !element.hasAttribute('value')) element.setAttribute('value', element.textContent.replace(/\s+/g, ' ').trim());
  for (const name of ATTRIBUTES) translateAttribute(element, name);
  if (element.tagName === 'INPUT' && BUTTON_INPUTS.has(element.type)) translateAttribute(element, 'value');
}

function translateTree(root) {
  if (root.nodeType === Node.TEXT_NODE) { translateNode(root); return; }
  if (root.nodeType !== Node.ELEMENT_NODE || skipped(root)) return;
  translateElement(root);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (n) => (n.nodeType === Node.ELEMENT_NODE && (SKIPPED.has(n.tagName) || n.hasAttribute('data-notr'))
      ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) translateNode(n);
    else translateElement(n);
  }
}

function observe() {
  const observer = new MutationObserver((records) => {
    refreshNames();
    for (const r of records) {
      if (r.type === 'childList') r.addedNodes.forEach(translateTree);
      else if (r.type === 'characterData') translateNode(r.target);
      else if (r.type === 'attributes') translateAttribute(r.target, r.attributeName);
    }
  });
  observer.observe(document.documentElement, {
    subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: [...ATTRIBUTES, 'value'],
  });
}

function translateTitle() {
  const out = translator.translate(document.title);
  if (out !== document.title) document.title = out;
}

// ---------------------------------------------------------------- dates and the browser's boxes

const FRENCH = /^fr(-FR)?$/i;
const english = (locales) => {
  if (typeof locales === 'string') return FRENCH.test(locales) ? 'en-GB' : locales;
  if (Array.isArray(locales)) return locales.map((l) => (FRENCH.test(l) ? 'en-GB' : l));
  return locales;
};

function englishDates() {
  for (const name of ['toLocaleString', 'toLocaleDateString', 'toLocaleTimeString']) {
    const original = Date.prototype[name];
    Date.prototype[name] = function localised(locales, options) { return original.call(this, english(locales), options); };
  }
  const Original = Intl.DateTimeFormat;
  function DateTimeFormat(locales, options) { return new Original(english(locales), options); }
  DateTimeFormat.prototype = Original.prototype;
  DateTimeFormat.supportedLocalesOf = Original.supportedLocalesOf;
  Intl.DateTimeFormat = DateTimeFormat;
}

function englishBoxes() {
  for (const name of ['alert', 'confirm', 'prompt']) {
    const original = window[name].bind(window);
    window[name] = (message, ...rest) => original(translator.translate(String(message ?? '')), ...rest);
  }
}

// ---------------------------------------------------------------- the switch

let switching = false;

async function choose(language) {
  if (switching || language === LANGUAGE) return;
  switching = true;
  try { storageOf()?.setItem(LANGUAGE_KEY, language); } catch { /* the choice lasts this page only */ }
  const reload = () => window.location.reload();
  const timer = setTimeout(reload, RELOAD_AFTER_MS);
  try { if (db()) await saveNow(); } catch { /* the reload still comes */ }
  clearTimeout(timer);
  reload();
}

function drawSwitch() {
  const pill = document.createElement('div');
  pill.className = 'qv-lang';
  pill.setAttribute('data-notr', '');
  pill.setAttribute('role', 'group');
  pill.setAttribute('aria-label', LANGUAGE === 'en' ? 'Language' : 'Langue');
  for (const code of ['fr', 'en']) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = code.toUpperCase();
    b.className = code === LANGUAGE ? 'on' : '';
    b.setAttribute('aria-pressed', String(code === LANGUAGE));
    b.dataset.lang = code;
    b.addEventListener('click', () => { void choose(code); });
    pill.append(b);
  }
  document.body.append(pill);
}

function start() {
  drawSwitch();
  if (LANGUAGE !== 'en') return;
  refreshNames();
  translateTree(document.body);
  translateTitle();
  observe();
  setInterval(translateTitle, 1500);
}

if (typeof window !== 'undefined') {
  if (LANGUAGE === 'en') {
    document.documentElement.lang = 'en';
    englishDates();
    englishBoxes();
  }
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
}
