// French phrases of the interface and their English, matched without regard to case. A key written
// "=Du" stands for that whole text only. Lines starting with "#" are headings.
import labels from './dictionary_labels.js';
import pages from './dictionary_pages.js';
import words from './dictionary_words.js';
import staff from './dictionary_staff.js';
import papers from './dictionary_papers.js';
import finance from './dictionary_finance.js';

const pairsOf = (text) => text.split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'))
  .map((l) => l.split(' ⇒ ')).filter((p) => p.length === 2);

export const DICTIONARY = [labels, pages, staff, papers, finance, words].flatMap(pairsOf);
