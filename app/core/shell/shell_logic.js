// Texts of the shell that depend only on their inputs: initials, title line, greeting, read-only actions.
import { foldText } from '../values.js';

export const SCHOOL_NAME_DEFAULT = 'Orvane';

// Initials of the first two words of the name, else "?".
export function initials(name) {
  const words = String(name || '').trim().split(/\s+/).filter(Boolean).slice(0, 2);
  return words.length ? words.map((w) => w[0].toUpperCase()).join('') : '?';
}

// Inside a space: space title › tab label; on the home page "Tableau de bord"; else section › page title.
export function crumbText({ route, pageTitle, sectionLabel, spaceTitle, tabLabel, year }) {
  let crumb;
  if (route === 'accueil') crumb = 'Tableau de bord';
  else if (spaceTitle) crumb = `${spaceTitle} › ${tabLabel || pageTitle}`;
  else crumb = `${sectionLabel} › ${pageTitle}`;
  return year ? `${crumb} · Année scolaire ${year}` : crumb;
}

// Pages on which the title line never shows the cycle selector.
export const NO_CYCLE_PAGES = ['utilisateurs', 'parametres', 'sauvegarde', 'controles', 'access', 'journal', 'annee', 'aide'];

export function greetingWord(hour) {
  if (hour < 12) return 'Bonjour';
  if (hour < 18) return 'Bon après-midi';
  return 'Bonsoir';
}

const longDate = new Intl.DateTimeFormat('fr-FR', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });

// "Mardi 20 octobre 2026".
export function longDateFr(date) {
  const text = longDate.format(date);
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const ACTION_WORDS = ['ajout', 'nouve', 'enregistr', 'supprim', 'modifi', 'import', 'encaiss', 'creer', 'archiv',
  'effac', 'restaur', 'valider', 'generer', 'verser', 'payer', 'reglement', '✏', '🗑', '➕', '＋', '+ '];
const HARMLESS_WORDS = ['imprimer', 'apercu', 'exporter', 'telecharger'];

// A button is an action (disabled on a read-only page) when its text names a change and not a print or export.
export function isActionLabel(text) {
  const folded = foldText(text);
  return ACTION_WORDS.some((w) => folded.includes(w)) && !HARMLESS_WORDS.some((w) => folded.includes(w));
}
