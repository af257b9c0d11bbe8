// The work advice ("Conseil") printed on monthly, mock-exam and test cards: a few sentences built
// from the student's subject values on 20 and general average. Nothing is random: the tip chosen
// where two are offered depends on the marks and labels only, so a card prints the same text
// every time it is drawn.

export const ADVICE_MAX = 330;

const has = (v) => typeof v === 'number' && Number.isFinite(v);
const plain = (text) => String(text ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');

// Label classes, tried in this order: the first that matches wins.
const CLASSES = [
  ['conduct', [/conduite/, /discipline/, /comportement/]],
  ['arts', [/\beps\b/, /sport/, /dessin/, /musique/, /\bart/, /couture/, /travail manuel/, /education physique/]],
  ['math', [/math/, /calcul/, /geomet/, /algebr/, /arithm/]],
  ['physics', [/phys/, /chim/, /\bpc\b/, /techno/, /electr/]],
  ['languages', [/angl/, /arabe/, /allem/, /langue/, /espagn/]],
  ['french', [/fran/, /lectur/, /dict/, /orthog/, /redac/, /express/, /gramm/, /conjug/, /vocab/, /ecrit/, /poesie/, /recit/, /litter/]],
  ['humanities', [/hist/, /geo/, /svt/, /biolog/, /science/, /\bvie\b/, /educ/, /civi/, /\becm\b/, /morale/, /observ/, /eveil/, /sociale/]],
];

export function labelClass(label) {
  const text = plain(label);
  for (const [name, patterns] of CLASSES) if (patterns.some((p) => p.test(text))) return name;
  return 'other';
}

export const TIPS = {
  math: ['refaire chaque soir les exercices vus en classe, puis s\'entraîner sur des problèmes corrigés',
    'revoir les formules et les méthodes, puis refaire seul(e) les exercices du cahier avant de lire la correction'],
  physics: ['apprendre le cours et les formules, puis refaire les exercices et les schémas du cahier',
    'revoir chaque leçon avec ses exercices et poser ses questions au professeur'],
  french: ['lire un texte chaque jour, revoir la grammaire et la conjugaison, et s\'exercer à la dictée',
    'lire à haute voix, revoir l\'orthographe et la conjugaison, et rédiger de courtes phrases chaque jour'],
  languages: ['apprendre chaque jour un peu de vocabulaire et de verbes, et lire à haute voix',
    'revoir le vocabulaire chaque soir et écrire de courtes phrases'],
  humanities: ['apprendre les leçons à haute voix, retenir dates, définitions et schémas, et se faire interroger à la maison',
    'relire la leçon le soir même et en faire un petit résumé à apprendre'],
  other: ['revoir la leçon du jour chaque soir et refaire les exercices du cahier',
    'relire ses cours régulièrement et poser des questions sur ce qui n\'est pas compris'],
};

const CONDUCT = 'Soigner la conduite : respect, ponctualité et attention en classe.';
const missingSentence = (labels) => `Pas de note en ${joinLabels(labels)}, matière que la classe a composée : `
  + 'rattraper les leçons et les exercices manqués et ne manquer aucun devoir.';

// "a", "a et b", "a, b et c".
export function joinLabels(labels) {
  if (labels.length <= 1) return labels.join('');
  return `${labels.slice(0, -1).join(', ')} et ${labels.at(-1)}`;
}

// Whether the class composed a subject: someone has a value, and at least half the rows do.
export function classComposed(classValues) {
  const n = classValues.filter(has).length;
  return n > 0 && n * 2 >= classValues.length;
}

/*
 * SUBJECTS: [{ label, value (on 20, or null), composed (the class composed it: classComposed) }];
 * AVERAGE: the general average on 20. Answers the advice, or '' when no subject has a value.
 */
export function workAdvice(subjects, average) {
  const valued = subjects.filter((s) => has(s.value));
  if (!valued.length || !has(average)) return '';
  const missing = subjects.filter((s) => !has(s.value) && s.composed && labelClass(s.label) !== 'arts');
  const n = valued.reduce((sum, s) => sum + Math.round(s.value * 10) + String(s.label).length, 0);
  const tipOf = (cls) => TIPS[cls][n % 2];
  const classed = valued.map((s) => ({ ...s, cls: labelClass(s.label) }));
  const academic = classed.filter((s) => s.cls !== 'conduct' && s.cls !== 'arts');
  const lowestFirst = academic.map((s, i) => ({ s, i })).sort((a, b) => a.s.value - b.s.value || a.i - b.i).map(({ s }) => s);
  const weak = lowestFirst.filter((s) => s.value < 10);
  const sentences = [];
  if (weak.length) {
    sentences.push(`Efforts à fournir en ${joinLabels(weak.slice(0, 3).map((s) => s.label))}${weak.length > 3 ? ' et dans d\'autres matières' : ''}.`);
    const tipClasses = [];
    for (const s of weak.slice(0, 3)) if (!tipClasses.includes(s.cls) && tipClasses.length < 2) tipClasses.push(s.cls);
    sentences.push(`Pour progresser : ${tipClasses.map(tipOf).join(' ; ')}.`);
    if (average < 8) sentences.push('Un travail quotidien à la maison (au moins une heure) avec le suivi des parents est indispensable.');
    else if (average < 10) sentences.push('Travailler chaque soir et ne manquer aucun devoir.');
    else sentences.push('La moyenne générale est correcte : combler ces retards la consolidera.');
  } else if (average >= 14) {
    sentences.push('Très bon travail.', `Pour progresser encore : garder le même rythme et approfondir ${lowestFirst[0]?.label || 'les matières les plus difficiles'} avec des exercices plus difficiles.`);
  } else if (average >= 12) {
    const two = lowestFirst.slice(0, 2).map((s) => s.label);
    sentences.push('Bon travail.', `Pour viser plus haut : consolider ${two.length ? joinLabels(two) : 'les matières les plus difficiles'} `
      + 'en revoyant les leçons chaque semaine et en faisant des exercices en plus.');
  } else {
    sentences.push('Résultats justes.', `Pour ne pas retomber sous la moyenne : revoir régulièrement les leçons${lowestFirst.length ? `, surtout en ${lowestFirst[0].label}` : ''}, et faire tous les devoirs.`);
  }
  if (classed.some((s) => s.cls === 'conduct' && s.value < 10)) sentences.push(CONDUCT);
  const missingText = missing.length ? missingSentence(missing.slice(0, 2).map((s) => s.label)) : null;
  if (missingText) sentences.push(missingText);
  let kept = sentences;
  if (kept.join(' ').length > ADVICE_MAX && kept.length > 2) kept = [...kept.slice(0, 2), ...(missingText ? [missingText] : [])];
  // Long subject labels can still pass the bound: the box on the card holds no more.
  while (kept.join(' ').length > ADVICE_MAX && kept.length > 1) kept = kept.slice(0, -1);
  const text = kept.join(' ');
  return text.length > ADVICE_MAX ? `${text.slice(0, ADVICE_MAX - 1).replace(/\s+\S*$/, '')}…` : text;
}
