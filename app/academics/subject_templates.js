// The built-in subject lists: the catalogue offered to every class, the usual subjects of each
// primary level, and the lycée common trunk with the list of each series. Data only.

// [code, report label, statement label, language, discipline, default coefficient, default mode].
// A row without a default coefficient belongs to no level template; it is offered with 1, "Comptée".
const CATALOGUE_ROWS = [
  ['RED', 'Rédaction', 'Rédaction', 'FR', 'Français', 3, 'Comptée'],
  ['DQ', 'Dictée - Questions', 'Dictée et questions', 'FR', 'Français', 2, 'Comptée'],
  ['MATH', 'Mathématiques', 'Mathématiques', 'FR', 'Mathématiques', 3, 'Comptée'],
  ['PC', 'Physique-chimie', 'Physiques-chimie', 'FR', 'Sciences', 3, 'Comptée'],
  ['ANG', 'Anglais', 'Anglais ou arabe', 'EN', 'Anglais', 2, 'Comptée'],
  ['BIO', 'Biologie', 'Sciences naturelles', 'FR', 'Sciences', 2, 'Comptée'],
  ['HG', 'Histoire-Géographie', 'Histoire et géo', 'FR', 'Histoire-Géographie', 2, 'Comptée'],
  ['ECM', 'ECM', 'Ed. Civ. Et Morale', 'FR', 'Éducation civique', 1, 'Comptée'],
  ['EPS', 'EPS', 'Ed. Physique', 'FR', 'Arts / EPS', 1, 'Comptée'],
  ['MUS', 'Musique', 'Musique', 'FR', 'Arts / EPS', 1, 'Masquée'],
  ['MEN', 'Ens. Ménager', 'Ens Ménager', 'FR', 'Arts / EPS', 1, 'Masquée'],
  ['DESS', 'Dessin', 'Dessin', 'FR', 'Arts / EPS', 1, 'Comptée'],
  ['LECT', 'Lecture', 'Lecture', 'FR', 'Français', 1, 'Comptée'],
  ['RECI', 'Récitation', 'Récitation', 'FR', 'Français', 1, 'Comptée'],
  ['COND', 'Conduite', 'Conduite', 'FR', '', 1, 'Comptée'],
  ['PHILO', 'Philosophie', 'Philosophie', 'FR', 'Français', null, null],
  ['INFO', 'Informatique', 'Informatique', 'FR', 'Informatique', null, null],
  ['ECO', 'Économie', 'Économie', 'FR', '', null, null],
  ['COMPTA', 'Comptabilité', 'Comptabilité', 'FR', '', null, null],
  ['ALL', 'Allemand', 'Allemand', 'FR', '', null, null],
  ['ESP', 'Espagnol', 'Espagnol', 'FR', '', null, null],
  ['ARAB', 'Arabe', 'Arabe', 'FR', '', null, null],
  ['TP', 'Travaux pratiques', 'Travaux pratiques', 'FR', '', null, null],
];

export const CATALOGUE = Object.freeze(CATALOGUE_ROWS.map(([code, lib, libRel, langue, groupe, coef, mode]) =>
  Object.freeze({ code, lib, libRel, langue, groupe, coef, mode })));

// Subjects of the primary templates and the lycée lists: [label, coefficient, discipline].
const FR = 'Français';
const MATH = 'Mathématiques';
const SCI = 'Sciences';
const HG = 'Histoire-Géographie';
const CIV = 'Éducation civique';
const ARTS = 'Arts / EPS';
const ECO = 'Sciences économiques';

const rows = (list) => Object.freeze(list.map(([lib, coef, groupe]) => Object.freeze({ lib, coef, groupe })));

const LEVELS_1_2 = rows([
  ['Lecture', 2, FR], ['Écriture', 1, FR], ['Dictée / Orthographe', 2, FR], ['Expression orale et écrite', 1, FR],
  ['Récitation', 1, FR],
  ['Calcul / Mathématiques', 2, MATH],
  ['Éveil scientifique', 1, SCI],
  ['Éducation civique et morale', 1, CIV],
  ['Éducation artistique (dessin, chant)', 1, ARTS], ['EPS', 1, ARTS],
]);

const LEVELS_3_4 = rows([
  ['Lecture', 2, FR], ['Dictée / Orthographe', 2, FR], ['Grammaire, conjugaison, vocabulaire', 2, FR],
  ['Expression écrite / Rédaction', 2, FR], ['Récitation', 1, FR],
  ['Calcul / Mathématiques', 2, MATH], ['Géométrie et système métrique', 1, MATH],
  ['Sciences d\'observation', 1, SCI],
  ['Histoire', 1, HG], ['Géographie', 1, HG],
  ['Éducation civique et morale', 1, CIV],
  ['Éducation artistique et travaux manuels', 1, ARTS], ['EPS', 1, ARTS],
]);

const LEVELS_5_6 = rows([
  ['Lecture', 2, FR], ['Dictée / Orthographe', 2, FR], ['Grammaire', 2, FR], ['Conjugaison', 1, FR],
  ['Vocabulaire', 1, FR], ['Expression écrite / Rédaction', 2, FR], ['Récitation', 1, FR],
  ['Calcul / Mathématiques (problèmes)', 2, MATH], ['Géométrie', 1, MATH], ['Système métrique', 1, MATH],
  ['Sciences d\'observation', 1, SCI],
  ['Histoire', 1, HG], ['Géographie', 1, HG],
  ['Éducation civique et morale', 1, CIV],
  ['Éducation artistique et travaux manuels', 1, ARTS], ['EPS', 1, ARTS],
]);

// Level → its primary list; level 0 has none.
export const PRIMARY_TEMPLATES = Object.freeze({
  1: LEVELS_1_2, 2: LEVELS_1_2, 3: LEVELS_3_4, 4: LEVELS_3_4, 5: LEVELS_5_6, 6: LEVELS_5_6,
});

export const LYCEE_TRUNK = rows([
  ['Français', 3, FR], ['Histoire-Géographie', 2, HG], ['Anglais', 2, 'Anglais'],
  ['Éducation civique et morale', 1, CIV], ['EPS', 1, ARTS],
]);

const PHILO = (coef) => ['Philosophie', coef, FR];

// Series key ("" = common trunk only) → the series' own subjects, placed before the trunk.
export const LYCEE_SERIES = Object.freeze({
  '': rows([['Mathématiques', 4, MATH], ['Physique-Chimie', 3, SCI], ['SVT', 3, SCI]]),
  SE: rows([['Mathématiques', 7, MATH], ['Physique-Chimie', 6, SCI], ['SVT', 2, SCI], PHILO(2)]),
  SEXP: rows([['Mathématiques', 4, MATH], ['Physique-Chimie', 5, SCI], ['SVT', 6, SCI], PHILO(2)]),
  SECO: rows([['Sciences économiques et sociales', 6, ECO], ['Mathématiques', 4, MATH],
    ['Comptabilité / Gestion', 3, ECO], PHILO(2)]),
  SS: rows([['Sciences économiques et sociales', 4, ECO], PHILO(3), ['Mathématiques', 2, MATH]]),
  AL: rows([['Littérature', 4, FR], PHILO(4), ['Arts', 3, ARTS]]),
  LL: rows([PHILO(4), ['2e langue vivante', 3, 'Anglais'], ['Littérature', 3, FR]]),
});

// Series key → trunk label → the coefficient that series gives it instead of the trunk's.
export const TRUNK_OVERRIDES = Object.freeze({
  LL: Object.freeze({ Anglais: 4 }),
  AL: Object.freeze({ Français: 4 }),
  SS: Object.freeze({ Français: 4 }),
});
