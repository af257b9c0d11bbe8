// The words that qualify an average on 20: mention, council observation, subject appreciation,
// the four distinction boxes and the promotion decision of report cards.
import { numberSetting } from '../core/settings/settings_logic.js';
import { isFirstCycleClass } from './levels.js';
import { passMark, shortText } from './averages.js';

const has = (value) => typeof value === 'number' && Number.isFinite(value);

// A threshold that is missing, empty or not a number takes its default.
export function thresholds(school) {
  return {
    admis: passMark(school),
    felic: numberSetting(school, 'seuilFelic', 14),
    enc: numberSetting(school, 'seuilEnc', 12),
    avert: numberSetting(school, 'seuilAvert', 10),
    blame: numberSetting(school, 'seuilBlame', 8),
    honneur: numberSetting(school, 'seuilHonneur', 16),
    pers: numberSetting(school, 'seuilPers', 8),
  };
}

const pick = (avg, steps, last) => {
  for (const [from, text] of steps) if (avg >= from) return text;
  return last;
};

// The school's mention bands, best first: every page that names or counts mentions uses these.
export const MENTION_BANDS = [[16, 'Très bien'], [14, 'Bien'], [12, 'Assez bien'], [10, 'Passable'], [8, 'Insuffisant'], [-Infinity, 'Médiocre']];

export function mention(avg20) {
  if (!has(avg20)) return '';
  return pick(avg20, MENTION_BANDS.slice(0, -1), MENTION_BANDS.at(-1)[1]);
}

export function observation(avg20) {
  if (!has(avg20)) return '';
  return pick(avg20, [[16, 'Excellent travail, félicitations'], [14, 'Très bon travail, continuez'], [12, 'Bon travail'],
    [10, 'Résultats passables, peut mieux faire'], [8, 'Résultats insuffisants, redoublez d\'efforts']],
  'Résultats très faibles, un travail sérieux s\'impose');
}

const FRENCH = ['Mauvais', 'Insuffisant', 'Passable', 'Assez bien', 'Bien', 'Très bien'];
const ENGLISH = ['Poor', 'Insufficient', 'Fair', 'Fairly good', 'Good', 'Very good'];

export const isEnglishSubject = (subject) => /anglais|english/i.test(String(subject?.lib ?? ''));

// AVG20: the subject average on 20 (doubled by the caller in a first-cycle class, or use
// appreciationIn).
export function appreciation(subject, avg20) {
  if (!has(avg20)) return '';
  const words = isEnglishSubject(subject) ? ENGLISH : FRENCH;
  const limits = [8, 10, 12, 14, 17];
  const at = limits.findIndex((limit) => avg20 < limit);
  return words[at < 0 ? 5 : at];
}

export const appreciationIn = (cls, subject, average) =>
  appreciation(subject, has(average) ? (isFirstCycleClass(cls) ? average * 2 : average) : null);

// The first subject among all items (masked ones included) whose label holds "conduite".
export function conductItem(row) {
  return (row?.allItems || []).find((i) => /conduite/i.test(String(i.subject?.lib ?? ''))) || null;
}

// { avertissement, encouragement, felicitations, blame }. CLS: for a first-cycle conduct mark.
export function distinctions(row, school, cls = null) {
  const t = thresholds(school);
  const a = row?.average20;
  const conduct = conductItem(row);
  const c = conduct && has(conduct.average) ? (isFirstCycleClass(cls) ? conduct.average * 2 : conduct.average) : null;
  return {
    avertissement: has(a) && a < t.avert,
    encouragement: has(a) && a >= t.enc && a < t.felic,
    felicitations: has(a) && a >= t.felic,
    blame: c !== null && c < t.blame,
  };
}

/*
 * The decision printed on a card, or null for a period that carries none:
 * annual card → { decision }; last period → { decision, annual } where ANNUAL_ROW is the
 * student's annual row. A student without the average the decision rests on gets "—".
 */
export function decision(row, period, school, annualRow = null) {
  const t = thresholds(school);
  if (String(period) === 'A') {
    if (!has(row?.average20)) return { decision: '—' };
    return { decision: row.average20 >= t.admis ? 'Admis(e)' : 'Redouble / à revoir' };
  }
  const last = Number(school?.trimestres) === 2 ? 2 : 3;
  if (Number(period) !== last) return null;
  if (!has(annualRow?.average20)) return { decision: '—', annual: '' };
  return {
    decision: annualRow.average20 >= t.admis ? 'Admis(e) en classe supérieure' : 'Redouble la classe',
    annual: shortText(annualRow.average),
  };
}
