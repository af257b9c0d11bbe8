// Report cards without the DOM: the options and themes, the card record every layout reads, the
// layout decisions (groups, first-cycle row heights, shrink steps, page arrangements) and the
// hand-written observations (the Word card is report_cards_word.js). Today is passed in.
import { numberSetting } from '../core/settings/settings_logic.js';
import { compositionScale, describeRule } from '../core/settings/formula.js';
import { formatDateFr } from '../core/values.js';
import { isFirstCycleClass, levelNumber } from './levels.js';
import { classTeacher, staffName, subjectMode, subjectScale } from './classes_logic.js';
import { averageText, shortText, isAnnualPeriod, isMonthPeriod, periodCount } from './averages.js';
import { rankText } from './ranks.js';
import { mention, observation, appreciationIn, distinctions, decision } from './decisions.js';
import { attendanceCounts } from '../attendance/attendance_logic.js';

export const MONTHS = ['Octobre', 'Novembre', 'Décembre', 'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin'];
const MONTH_WORDS = ['Devoir du mois', 'Composition du mois', 'Évaluation du mois'];

export const CARD_TEXTS = {
  firstCycleTitle: 'Pas de bulletin au 1er cycle',
  firstCycleBody: (lib) => `La classe « ${lib} » appartient au 1er cycle (1re à 6e année) : les bulletins ne sont pas ` +
    'délivrés. Les notes, les compositions, les résultats et les classements restent disponibles.',
  firstCycleRefused: 'Les bulletins ne sont pas délivrés au 1er cycle.',
  allowFirstCycle: 'Autoriser quand même les bulletins du 1er cycle',
  allowQuestion: 'Autoriser les bulletins pour toutes les classes du 1er cycle ?',
  noStudent: 'Aucun élève.',
  noMarks: 'Aucune note saisie pour cette période.',
  noSchoolCard: 'Aucun bulletin : aucune note saisie pour cette période.',
  wordDone: 'Fichier Word (.docx) téléchargé.',
  wordFailed: (m) => `Export Word impossible : ${m}`,
  obsPlaceholder: 'Cliquez ici pour écrire ou modifier l\'observation',
  nb: 'NB : Il n\'est délivré qu\'un seul bulletin.',
  council: 'OBSERVATION ET DÉCISION DU CONSEIL DES PROFESSEURS',
  note: 'Format V55 : deux bulletins portrait (A5) par page A4 paysage, ou un par page A4. Export Word (.docx) disponible. ' +
    'À l\'impression : échelle 100 %, marges « Aucune ».',
};

// ---------------------------------------------------------------- options and themes

export const OPTIONS = [
  ['moy', 'Moyenne générale de l\'élève', 1],
  ['rang', 'Rang de l\'élève dans la classe', 1],
  ['rangMat', 'Rang de l\'élève par matière (colonne Rang du bulletin Excellence)', 0],
  ['mention', 'Mention (Passable, Assez bien, Bien…)', 1],
  ['classeMoy', 'Moyenne de la classe', 0],
  ['premier', 'Moyenne du premier de la classe', 1],
  ['checks', 'Cases Avertissement / Encouragement / Félicitation / Blâme', 1],
  ['obs', 'Observation automatique du conseil', 0],
  ['conseil', 'Conseil de travail sous l\'observation (bulletins du devoir du mois et du DEF uniquement, jamais le bulletin trimestriel)', 0],
  ['effectif', 'Effectif de la classe (en-tête du bulletin)', 1],
  ['titulaire', 'Professeur titulaire (en bas à gauche)', 1],
  ['decision', '3e trimestre : décision « Passe en classe supérieure » / « Redouble »', 1],
  ['prenomNom', 'Écrire « Prénom – Nom : » devant le nom de l\'élève', 0],
  ['absences', 'Absences et retards de l\'élève (cumul de l\'année, d\'après les fiches de présence)', 0],
];

export const OPTION_GROUPS = [
  ['Résultats de l\'élève', ['moy', 'rang', 'mention', 'classeMoy', 'premier', 'rangMat']],
  ['Décision du conseil', ['checks', 'obs', 'decision']],
  ['Identité et en-tête', ['effectif', 'titulaire', 'prenomNom']],
  ['Assiduité', ['absences']],
];

// Every option as true or false; a missing key takes its default.
export function cardOptions(school) {
  const stored = school?.opt && typeof school.opt === 'object' ? school.opt : {};
  const options = {};
  for (const [key, , fallback] of OPTIONS) {
    const v = stored[key];
    options[key] = v === undefined || v === null || v === '' ? !!fallback : !!Number(v);
  }
  return options;
}

export const THEMES = [
  { n: 1, name: 'Classique bleu (quadrillé)', dark: '1F3864', mid: '2F5597', light: 'D9E2F3', style: 'grid' },
  { n: 2, name: 'Épuré vert (lignes fines)', dark: '1E5631', mid: '548235', light: 'E2EFDA', style: 'lines' },
  { n: 3, name: 'Élégant bordeaux et or (double filet)', dark: '6B1F2A', mid: 'B8860B', light: 'FBF1D3', style: 'frame' },
  { n: 4, name: 'Sobre noir et blanc (économique)', dark: '000000', mid: 'D6DBD5', light: 'EEF3EF', style: 'bw' },
  { n: 5, name: 'Rayé violet (lignes alternées)', dark: '4B2E83', mid: '7E57C2', light: 'EDE7F6', style: 'zebra' },
  { n: 6, name: 'Dynamique orange (en-têtes pleins)', dark: 'C55A11', mid: 'ED7D31', light: 'FBE5D6', style: 'modern' },
].map((t) => ({ ...t, onDark: 'FFFFFF', onMid: t.style === 'bw' ? '000000' : 'FFFFFF' }));

export function themeOf(school) {
  const n = Math.round(Number(school?.bulTheme));
  return THEMES.find((t) => t.n === n) || THEMES[0];
}

const BORDER = { thin: 4, thick: 12, hair: 2, double: 9 }; // eighths of a point: 0.5, 1.5, 0.25, 1.1 pt

// Fill, text colour and borders of each block of a card under a theme (the Word export uses them;
// the style sheet says the same with the theme's class).
export function blockStyles(theme) {
  const grey = 'A6A6A6';
  const thin = (color = grey) => ({ val: 'single', sz: BORDER.thin, color });
  const thick = { val: 'single', sz: BORDER.thick, color: theme.dark };
  const dbl = { val: 'double', sz: BORDER.double, color: theme.mid };
  const dark = theme.style === 'bw' ? '000000' : theme.dark;
  const s = {
    grid: {
      title: { fill: theme.light, color: dark, borders: thin() }, name: { fill: theme.light, color: dark, borders: thin() },
      head: { fill: theme.light, color: dark, borders: thin() }, body: { borders: thin() },
      total: { fill: theme.light, color: dark, borders: thin() }, band: { fill: theme.dark, color: theme.onDark, borders: thin() },
      box: { borders: thin() },
    },
    lines: {
      title: { color: dark, borders: { bottom: thick } }, name: { color: dark, borders: { bottom: thick } },
      head: { color: dark, borders: { bottom: thick, top: 'none', left: 'none', right: 'none' } },
      body: { borders: { bottom: thin('BFBFBF'), top: 'none', left: 'none', right: 'none' } },
      total: { color: dark, borders: { top: thick, bottom: thick, left: 'none', right: 'none' } },
      band: { color: dark, borders: { bottom: thick } }, box: { borders: { bottom: thin() } },
    },
    frame: {
      title: { fill: theme.light, color: dark, borders: { bottom: dbl } }, name: { fill: theme.light, color: dark, borders: thin(theme.mid) },
      head: { fill: theme.light, color: dark, borders: thin(theme.mid) }, body: { borders: thin(theme.mid) },
      total: { color: dark, borders: { top: dbl, bottom: dbl, left: thin(theme.mid), right: thin(theme.mid) } },
      band: { fill: theme.light, color: dark, borders: dbl }, box: { borders: thin(theme.mid) },
    },
    bw: {
      title: { color: '000000', borders: thin('000000') }, name: { color: '000000', borders: thin('000000') },
      head: { color: '000000', borders: thin('000000') }, body: { color: '000000', borders: thin('000000') },
      total: { color: '000000', borders: thin('000000') }, band: { fill: 'BFBFBF', color: '000000', borders: thin('000000') },
      box: { color: '000000', borders: thin('000000') },
    },
    zebra: {
      title: { color: dark, borders: { bottom: thick } }, name: { fill: theme.light, color: dark, borders: thin() },
      head: { fill: theme.dark, color: theme.onDark, borders: thin() }, body: { borders: thin(), zebra: theme.light },
      total: { fill: theme.mid, color: theme.onMid, borders: thin() }, band: { fill: theme.dark, color: theme.onDark, borders: thin() },
      box: { borders: thin() },
    },
    modern: {
      title: { fill: theme.mid, color: theme.onMid, borders: 'none' },
      name: { color: dark, borders: { left: { val: 'single', sz: 24, color: theme.dark } } },
      head: { fill: theme.dark, color: theme.onDark, borders: thin() }, body: { borders: thin() },
      total: { fill: theme.mid, color: theme.onMid, borders: thin() }, band: { fill: theme.dark, color: theme.onDark, borders: thin() },
      box: { borders: thin() },
    },
  };
  return s[theme.style] || s.grid;
}

// ---------------------------------------------------------------- who may have cards

export const CARD_MODELS = [
  ['nouveau', 'Modèle Nouveau'],
  ['moderne', 'Modèle Excellence (1er et 2nd cycle)'],
  ['prestige', 'Modèle Prestige (1er et 2nd cycle)'],
];

export const modelOf = (school) => (['moderne', 'prestige'].includes(school?.bulModele) ? school.bulModele : 'nouveau');

export function mayIssueCards(school, cls) {
  if (!cls) return true;
  const level = levelNumber(cls.niveau);
  return level === 0 || level >= 7 || !!school?.bul1er || modelOf(school) !== 'nouveau';
}

// ---------------------------------------------------------------- periods

export const monthWord = (school) => (MONTH_WORDS.includes(school?.libMois) ? school.libMois : MONTH_WORDS[0]);
const monthOf = (period) => MONTHS[Number(String(period).slice(1))];
const ordinal = (n) => (Number(n) === 1 ? '1er' : `${Number(n)}e`);
const semesters = (school) => periodCount(school) === 2;

export function periodLabel(school, period) {
  if (isAnnualPeriod(period)) return 'ANNUEL';
  if (isMonthPeriod(period)) return `${monthWord(school)} — ${monthOf(period)}`;
  return `${ordinal(period)} ${semesters(school) ? 'semestre' : 'trimestre'}`;
}

// The period of the identity row of the "Nouveau" card.
export function periodText(school, period) {
  if (isAnnualPeriod(period)) return 'Année';
  if (isMonthPeriod(period)) return `${monthWord(school)} — ${monthOf(period)}`;
  return `${ordinal(period)} ${semesters(school) ? 'Semestre' : 'Trimestre'}`;
}

// A trimester or semester in a title: capitals, but the ordinal as it is written ("3e TRIMESTRE").
const periodInTitle = (school, period) => `${ordinal(period)} ${semesters(school) ? 'SEMESTRE' : 'TRIMESTRE'}`;

export function cardTitle(school, period) {
  if (isAnnualPeriod(period)) return 'BULLETIN DE NOTES DE L\'ANNÉE SCOLAIRE';
  if (isMonthPeriod(period)) return `BULLETIN DU DEVOIR DU MOIS DE ${monthOf(period).toUpperCase()}`;
  return `BULLETIN DE NOTES DU ${periodInTitle(school, period)}`;
}

// First-cycle title: D' before a vowel or H.
export function firstCycleTitle(school, period) {
  if (isAnnualPeriod(period)) return 'RÉCAPITULATIF DE L\'ANNÉE SCOLAIRE';
  if (isMonthPeriod(period)) {
    const month = monthOf(period).toUpperCase();
    return `${monthWord(school).toUpperCase()} ${/^[AEIOUYH]/.test(month) ? 'D\'' : 'DE '}${month}`;
  }
  return `COMPOSITION DU ${periodInTitle(school, period)}`;
}

function attendanceWord(school, period) {
  if (isAnnualPeriod(period)) return 'année';
  if (isMonthPeriod(period)) return 'mois';
  return semesters(school) ? 'semestre' : 'trimestre';
}

// ---------------------------------------------------------------- the card record

export const obsKey = (period, studentId) => `${period}|${studentId}`;

export function studentName(student) {
  return `${String(student?.prenoms ?? '').trim()} ${String(student?.nom ?? '').trim().toUpperCase()}`.trim();
}

// "École « Les Baobabs »" → ["École", "“Les Baobabs”"].
export function schoolNameLines(name) {
  const text = String(name ?? '').trim();
  const at = text.search(/[«“"]/);
  if (at <= 0) return [text.replace(/[«»“”"]/g, '').trim()];
  const rest = text.slice(at).replace(/[«»“”"]/g, '').trim();
  return [text.slice(0, at).trim(), rest ? `“${rest}”` : ''].filter(Boolean);
}

// Subject numbers after which a spacer row is left; 0 = none.
export function rowGroups(count, gap1, gap2) {
  const bounds = [gap1, gap2].map(Number).filter((g) => g > 0).sort((a, b) => a - b);
  const groups = [];
  for (let n = 1; n <= count; n += 1) groups.push(`g${1 + bounds.filter((b) => n > b).length}`);
  return groups;
}

const counts = (subject) => subjectMode(subject) === 'Comptée';

function subjectLabel(item) {
  const lib = String(item.subject.lib ?? '');
  if (item.exempt) return `${lib} (non concerné)`;
  return counts(item.subject) ? lib : `${lib} (facultatif)`;
}

const coefText = (subject) => (counts(subject) ? shortText(Number(subject.coef) || 0) : '');
// The coefficient's heading, short enough for its narrow column: no word is ever cut in a cell.
const COEF = 'Coef.';

function secondaryTable(result, row, period, school) {
  const cls = result.cls;
  const appr = (item) => appreciationIn(cls, item.subject, item.average);
  if (isMonthPeriod(period)) {
    const items = row.items.filter((i) => i.average !== null);
    return {
      head: [['Matières', COEF, 'Devoir /20', 'Devoir × coef', 'Appréciation']],
      widths: [34, 8, 14, 16, 28],
      rows: items.map((i) => [subjectLabel(i), coefText(i.subject), averageText(i.average), averageText(i.points), appr(i)]),
      total: ['TOTAL', shortText(row.totalCoef), '', averageText(row.totalPoints), ''],
    };
  }
  const countedSum = (items) => items.filter((i) => counts(i.subject) && i.average !== null).reduce((s, i) => s + i.average, 0);
  if (isAnnualPeriod(period)) {
    const n = periodCount(school);
    const labels = Array.from({ length: n }, (_, k) => `T${k + 1}`);
    return {
      group: { label: 'Moyennes', from: 2, span: n },
      head: [['Matières', COEF, ...labels, 'Moy. an.', 'Moy. coef', 'Observations']],
      widths: [30, 6, ...labels.map(() => 9), 10, 11, 43 - 9 * n],
      rows: row.items.map((i) => [subjectLabel(i), coefText(i.subject),
        ...labels.map((_, k) => averageText(i.periodAverages?.[k] ?? null)), averageText(i.average), averageText(i.points), appr(i)]),
      total: ['TOTAL', shortText(row.totalCoef), ...labels.map(() => ''), averageText(countedSum(row.items)), averageText(row.totalPoints), ''],
    };
  }
  return {
    group: { label: 'Notes', from: 2, span: 2 },
    head: [['Matières', COEF, 'Classe /20', `Compo. /${shortText(compositionScale(school))}`, 'Moy. géné.', 'Moy. coef', 'Observations']],
    widths: [30, 6, 10, 11, 10, 11, 22],
    rows: row.items.map((i) => [subjectLabel(i), coefText(i.subject), shortText(i.cl), shortText(i.co),
      averageText(i.average), averageText(i.points), appr(i)]),
    total: ['TOTAL', shortText(row.totalCoef), '', '', averageText(countedSum(row.items)), averageText(row.totalPoints), ''],
  };
}

// The first-cycle table of the Word export: marks in points on 10 × coefficient.
function firstCycleTable(result, row, period, school) {
  const cls = result.cls;
  const ten = (s) => 10 * (Number(s.coef) > 0 ? Number(s.coef) : 1);
  const appr = (item) => appreciationIn(cls, item.subject, item.average);
  if (isMonthPeriod(period)) {
    return {
      head: [['Matières', 'Notes', 'Appréciations']], widths: [45, 25, 30],
      rows: row.items.map((i) => [subjectLabel(i),
        i.average === null ? '' : `${shortText((i.average * subjectScale(i.subject)) / 10)} / ${shortText(subjectScale(i.subject))}`, appr(i)]),
      total: ['TOTAL', `${shortText(row.totalPoints)} / ${shortText(10 * row.totalCoef)}`, ''],
    };
  }
  if (isAnnualPeriod(period)) {
    const n = periodCount(school);
    const labels = Array.from({ length: n }, (_, k) => `T${k + 1}`);
    const pts = (avg, s) => (avg === null || avg === undefined ? '' : shortText(avg * (Number(s.coef) || 0)));
    const periodTotals = labels.map((_, k) => shortText(row.periods?.[k]?.totalPoints ?? 0));
    return {
      head: [['Matières', COEF, ...labels, 'Année']], widths: [40, 8, ...labels.map(() => 13), 52 - 13 * n],
      rows: row.items.map((i) => [subjectLabel(i), coefText(i.subject), ...labels.map((_, k) => pts(i.periodAverages?.[k], i.subject)),
        pts(i.average, i.subject)]),
      total: ['TOTAL', shortText(row.totalCoef), ...periodTotals, shortText(row.totalPoints)],
    };
  }
  return {
    head: [['Matières', COEF, 'Note', 'Observations']], widths: [44, 8, 20, 28],
    rows: row.items.map((i) => [subjectLabel(i), coefText(i.subject),
      i.average === null ? '' : `${shortText(i.average * (Number(i.subject.coef) > 0 ? Number(i.subject.coef) : 1))} / ${ten(i.subject)}`, appr(i)]),
    total: ['TOTAL', shortText(row.totalCoef), `${shortText(row.totalPoints)} / ${shortText(10 * row.totalCoef)}`, ''],
  };
}

// The table of the dedicated first-cycle layout: points, never a coefficient column.
function firstCycleOwnTable(result, row, period, school) {
  const cls = result.cls;
  const appr = (item) => appreciationIn(cls, item.subject, item.average);
  const coef = (s) => (Number(s.coef) > 0 ? Number(s.coef) : 1);
  const pts = (avg, s) => (avg === null || avg === undefined ? '' : shortText(avg * coef(s)));
  if (isAnnualPeriod(period)) {
    const labels = Array.from({ length: periodCount(school) }, (_, k) => `T${k + 1}`);
    return {
      head: ['Matières', ...labels, 'Année', 'Appréciations'], widths: [27, ...labels.map(() => 12), 12, 25 + 12 * (3 - labels.length)],
      rows: row.items.map((i) => [subjectLabel(i), ...labels.map((_, k) => pts(i.periodAverages?.[k], i.subject)),
        pts(i.average, i.subject), appr(i)]),
      total: shortText(row.totalPoints),
    };
  }
  if (isMonthPeriod(period)) {
    return {
      head: ['Matières', 'Notes', 'Appréciations'], widths: [45, 25, 30],
      rows: row.items.map((i) => [subjectLabel(i),
        i.average === null ? '' : `${shortText((i.average * subjectScale(i.subject)) / 10)} / ${shortText(subjectScale(i.subject))}`, appr(i)]),
      total: shortText(row.totalPoints),
    };
  }
  return {
    head: ['Matières', 'Notes', 'Appréciations'], widths: [45, 25, 30],
    rows: row.items.map((i) => [subjectLabel(i), i.average === null ? '' : `${pts(i.average, i.subject)} / ${shortText(10 * coef(i.subject))}`, appr(i)]),
    total: `${shortText(row.totalPoints)} / ${shortText(10 * row.totalCoef)}`,
  };
}

/*
 * The record every layout reads, for one result row of RESULT (classResult) and the period.
 * CONTEXT: { today (yyyy-mm-dd), annualRow (the student's annual row, for the last period),
 * portal (the family-portal address or "") }.
 */
export function buildCard(doc, row, result, period, context = {}) {
  const school = doc?.school || {};
  const cls = result.cls || {};
  const opt = cardOptions(school);
  const firstCycle = isFirstCycleClass(cls);
  const size = result.stats.size;
  const has = row.average !== null;
  const none = has ? '' : '—';
  const manual = doc?.obsMan && typeof doc.obsMan === 'object' ? doc.obsMan[obsKey(period, row.student.id)] : undefined;
  const automatic = opt.obs && has ? `${observation(row.average20)}.` : '';
  let obsText = typeof manual === 'string' ? manual : automatic;
  if (school.formule === 'perso' && obsText) obsText += ` (Moyenne de matière : ${describeRule(school)}.)`;
  const dec = opt.decision ? decision(row, period, school, context.annualRow || null) : null;
  const leftHeader = [school.ministere || '', school.cap || 'A.E. / CAP : ……………………', ...schoolNameLines(school.nom),
    school.adresse || '', school.tel ? `Tel : ${school.tel}` : ''].filter(Boolean);
  const table = firstCycle ? firstCycleTable(result, row, period, school) : secondaryTable(result, row, period, school);
  // Without any average the total row says nothing rather than zeros.
  if (!has) table.total = table.total.map((v, i) => (i === 0 ? v : ''));
  const groups = rowGroups(table.rows.length, numberSetting(school, 'gap1', 7), numberSetting(school, 'gap2', 10));
  const att = opt.absences || firstCycle ? attendanceCounts(doc, row.student.id, period, context.attendance || null) : null;
  const teacher = classTeacher(doc, cls);
  return {
    model: modelOf(school),
    firstCycle,
    period: String(period),
    options: opt,
    theme: themeOf(school),
    leftHeader,
    rightHeader: ['REPUBLIQUE DU MALI', '*****', 'Un Peuple - Un But - Une Foi'],
    school: { lines: schoolNameLines(school.nom), address: school.adresse || '', tel: school.tel || '', ministere: school.ministere || '',
      cap: school.cap || '' },
    title: firstCycle ? firstCycleTitle(school, period) : cardTitle(school, period),
    year: school.annee || '',
    className: cls.lib || '',
    size: opt.effectif ? String(size) : '',
    periodText: periodText(school, period),
    name: `${opt.prenomNom ? 'Prénom – Nom : ' : ''}${studentName(row.student)}`,
    plainName: studentName(row.student),
    table: { ...table, groups },
    ownTable: firstCycle ? { ...firstCycleOwnTable(result, row, period, school), ...(has ? {} : { total: '' }) } : null,
    summary: {
      average: opt.moy ? (has ? averageText(row.average) : '—') : '',
      rank: opt.rang ? (has ? `${rankText(row.rank, row.tied)} / ${size}` : '—') : '',
      mention: opt.mention ? (has ? mention(row.average20) : '—') : '',
      best: opt.premier ? averageText(result.stats.highest, '—') : '',
      lowest: opt.premier ? averageText(result.stats.lowest, '—') : '',
      classAverage: opt.classeMoy ? averageText(result.stats.classAverage, '—') : '',
      // The first-cycle card: the dash alone for a student without average, not "— / 10".
      outOf10: opt.moy ? (has ? `${averageText(row.average)} / 10` : '—') : '',
      rankOfRanked: has ? `${rankText(row.rank, row.tied)} Sur ${result.stats.ranked} Elèves classés` : '—',
      none,
    },
    distinctions: opt.checks ? distinctions(row, school, cls) : null,
    observation: { text: obsText, automatic, manual: typeof manual === 'string' },
    decision: dec ? dec.decision : '',
    annualAverage: dec && dec.annual ? dec.annual : '',
    firstCycleDecision: firstCycle ? firstCycleDecision(row, period, school) : '',
    attendance: att && opt.absences ? `Assiduité (${attendanceWord(school, period)}) : ${att.A} absence(s), ${att.R} retard(s)` : '',
    absences: att ? att.A : 0,
    advice: '',
    teacher: opt.titulaire ? staffName(teacher) : '',
    showTeacher: opt.titulaire,
    director: school.directeur || '',
    date: `${school.ville || 'Bamako'}, le ${formatDateFr(context.today || '')}`,
    nb: CARD_TEXTS.nb,
    qr: context.portal && school.qrBul !== false ? `${context.portal}?to=notes` : '',
  };
}

// "Décision / Observation : " of the first-cycle card.
export function firstCycleDecision(row, period, school) {
  if (row.average === null) return '—';
  const a = row.average20;
  const t = { felic: numberSetting(school, 'seuilFelic', 14), enc: numberSetting(school, 'seuilEnc', 12), avert: numberSetting(school, 'seuilAvert', 10) };
  let text = '';
  if (isAnnualPeriod(period)) {
    const admis = decision(row, 'A', school).decision === 'Admis(e)';
    text = admis ? 'Admis(e) en classe supérieure. ' : 'Redouble / à revoir. ';
  }
  if (a >= t.felic) return `${text}Félicitations.`;
  if (a >= t.enc) return `${text}Encouragements.`;
  if (a >= t.avert) return `${text}Peut mieux faire.`;
  return `${text}Avertissement : doit redoubler d'efforts.`;
}

// ---------------------------------------------------------------- layout decisions

// First-cycle rows share what the table may take: millimetres and a font size that follows.
export function firstCycleRows(period, options, shownCount) {
  let room = isAnnualPeriod(period) ? 85.5 : 91.5;
  if (!options.rang) room += 6.5;
  if (!options.premier) room += 13;
  const height = Math.min(8.6, Math.max(4.6, room / (shownCount + 1)));
  const font = height < 5.4 ? 9.2 : height < 6.4 ? 10.2 : 11.2;
  return { height, font };
}

export const TABLE_FONT = 12.5;

// What the card tries, in order, while it overflows: the table font by 0.5 px down to 11 px, then
// tighter cells, then the empty blocks removed and the summary reordered, then smaller type still
// (a card is shrunk, never cut).
export function shrinkSteps(start = TABLE_FONT) {
  const steps = [];
  for (let f = start - 0.5; f >= 11 - 1e-9; f -= 0.5) steps.push({ font: f, pad: 1.2 });
  for (const pad of [0.8, 0.5, 0.25]) steps.push({ font: 11, pad });
  steps.push({ font: 11, pad: 0.25, compact: true });
  for (let f = 10.5; f >= 7 - 1e-9; f -= 0.5) steps.push({ font: f, pad: 0.1, compact: true });
  return steps;
}

export const ARRANGEMENTS = {
  two: { perSheet: 2, landscape: true, scale: 1, label: '2 bulletins par page paysage', ask: 'Paysage — 2 bulletins par page A4' },
  one: { perSheet: 1, landscape: false, scale: 1.41421, label: '1 bulletin par page A4 portrait', ask: 'Portrait — 1 bulletin par page A4' },
  four: { perSheet: 4, landscape: false, scale: 0.70711, label: '4 bulletins par page A4 portrait (économise le papier)',
    ask: 'Portrait — 4 bulletins par page A4' },
};

export const arrangementOf = (id) => (ARRANGEMENTS[id] ? id : 'two');

// The cards of each sheet, with null for the empty places of the last one.
export function sheetsOf(cards, arrangement) {
  const per = ARRANGEMENTS[arrangementOf(arrangement)].perSheet;
  const sheets = [];
  for (let i = 0; i < cards.length; i += per) {
    const sheet = cards.slice(i, i + per);
    while (sheet.length < per) sheet.push(null);
    sheets.push(sheet);
  }
  return sheets;
}

export const sheetCount = (n, arrangement) => Math.ceil(n / ARRANGEMENTS[arrangementOf(arrangement)].perSheet);

// "Bulletin_Trimestriel_9e-A_T2.docx"; the whole school is "ecole".
export function docxFileName(period, classLabel) {
  const label = classLabel === null ? 'ecole' : String(classLabel ?? '').replace(/\W+/g, '-');
  return `Bulletin_${isAnnualPeriod(period) ? 'Annuel' : 'Trimestriel'}_${label}${isAnnualPeriod(period) ? '' : `_T${period}`}.docx`;
}

// "br", the default, puts the code in the director's box, clear of the footer.
const QR_PLACES = { br: [86, 82], bc: [45, 90], bl: [4, 90], tr: [86, 1.5], tl: [4, 1.5] };

// Left and top of the 14 mm code, in percent of the card.
export function qrPlace(school) {
  const pos = school?.qrPos;
  if (pos === 'manual') {
    const n = (v, d) => (Number.isFinite(Number(v)) && v !== '' && v !== null ? Math.min(95, Math.max(0, Number(v))) : d);
    return { x: n(school.qrX, 78), y: n(school.qrY, 86) };
  }
  const [x, y] = QR_PLACES[pos] || QR_PLACES.br;
  return { x, y };
}

// The family portal's public address, when there is one.
export function portalAddress(school) {
  const candidates = [school?.famPortail?.url, school?.portail?.url, school?.portail];
  const found = candidates.find((v) => typeof v === 'string' && /^https?:\/\/\S+$/i.test(v.trim()));
  return found ? found.trim() : '';
}

/*
 * A text typed on a card: stored in `obsMan` when it differs from what the card showed; the
 * automatic text typed back while nothing was stored stores nothing, an emptied one removes it.
 * Answers true when the document changed.
 */
export function storeObservation(doc, period, studentId, typed, automatic) {
  const key = obsKey(period, studentId);
  const text = String(typed ?? '').trim();
  const map = doc.obsMan && typeof doc.obsMan === 'object' ? doc.obsMan : {};
  const stored = typeof map[key] === 'string' ? map[key] : undefined;
  if (stored === undefined ? text === String(automatic ?? '').trim() : text === stored) return false;
  if (stored === undefined && !text) return false;
  doc.obsMan = map;
  if (!text && stored !== undefined) delete map[key];
  else map[key] = text;
  return true;
}

// ---------------------------------------------------------------- distinctions and summary

// The distinction boxes as [ticked, label]: "Félicitations" is written "Félicitation" on the card.
export function distinctionBoxes(d) {
  if (!d) return [];
  return [[d.avertissement, 'Avertissement'], [d.encouragement, 'Encouragement'], [d.felicitations, 'Félicitation'],
    [d.blame, 'Blâme']];
}

export const distinctionLines = (d) => distinctionBoxes(d).map(([on, label]) => `${on ? '☑' : '☐'} ${label}`);

// The summary line pieces, in the order average, rank, mention, then the second line.
export function summaryPieces(card) {
  const s = card.summary;
  const first = [['Moyenne : ', s.average], ['Rang : ', s.rank], ['Mention : ', s.mention]].filter(([, v]) => v);
  const second = [['Moyenne du 1er : ', s.best], ['Moy. de la classe : ', s.classAverage],
    ['Moyenne annuelle : ', card.annualAverage], ['Décision : ', card.decision]].filter(([, v]) => v);
  return { first, second };
}
