// The records of the Excellence and Prestige cards, without the DOM: what each prints, read from
// the card record of report_cards_logic.js and the class result. CONTEXT carries what a viewer
// computes once per class (earlier periods, months, the annual row).
import { compositionScale } from '../core/settings/formula.js';
import { formatDateFr } from '../core/values.js';
import { numberSetting } from '../core/settings/settings_logic.js';
import { levelNumber } from './levels.js';
import { subjectMode, subjectScale } from './classes_logic.js';
import { averageText, shortText, isAnnualPeriod, isMonthPeriod, periodCount } from './averages.js';
import { rankText, subjectRank } from './ranks.js';
import { mention, appreciationIn, distinctions, conductItem } from './decisions.js';
import { MONTHS, monthWord, studentName } from './report_cards_logic.js';
import {
  groupItems, groupMean, groupWord, excellenceDecision, distribution, distributionText, distinctionChecks, editedText, textKeys,
  SERIES_LONG,
} from './report_cards_excellence_logic.js';

const has = (v) => typeof v === 'number' && Number.isFinite(v);
const semesters = (school) => periodCount(school) === 2;
const ordinal = (n) => (Number(n) === 1 ? '1er' : `${Number(n)}e`);
const LEADING = /^(complexe scolaire|groupe scolaire|institut|lycée|collège|école fondamentale|école privée|école)\s+/i;

// "Groupe scolaire Les Baobabs" → ["Groupe scolaire", "Les Baobabs"].
export function schoolTitleLines(name) {
  const text = String(name ?? '').replace(/[«»“”"]/g, '').replace(/\s+/g, ' ').trim();
  const m = text.match(LEADING);
  return m ? [m[1], text.slice(m[0].length)] : [text];
}

export function excellencePeriodLine(school, cls, period) {
  let text;
  if (isAnnualPeriod(period)) text = 'BILAN ANNUEL';
  else if (isMonthPeriod(period)) text = `${monthWord(school).toUpperCase()} DE ${MONTHS[Number(String(period).slice(1))].toUpperCase()}`;
  else text = `${ordinal(period)} ${semesters(school) ? 'SEMESTRE' : 'TRIMESTRE'}`;
  const series = levelNumber(cls?.niveau) >= 7 ? SERIES_LONG[cls?.serie] : '';
  return series ? `${text} — SÉRIE ${series}` : text;
}

const itemAverage = (item) => (item.exempt ? null : item.average);

// The earlier periods' general averages: [[label, text]], periods without average left out.
function previousAverages(school, period, row, earlier) {
  const word = semesters(school) ? 'sem.' : 'trim.';
  if (isMonthPeriod(period)) return null;
  if (isAnnualPeriod(period)) {
    const rows = row.periods || [];
    return { title: semesters(school) ? 'MOYENNES DES SEMESTRES' : 'MOYENNES DES TRIMESTRES',
      items: rows.map((r, k) => [`${ordinal(k + 1)} ${word}`, r?.average]).filter(([, a]) => has(a)).map(([l, a]) => [l, averageText(a)]) };
  }
  const items = (earlier || []).map((r, k) => [`${ordinal(k + 1)} ${word}`, r?.average]).filter(([, a]) => has(a)).map(([l, a]) => [l, averageText(a)]);
  return items.length ? { title: 'RAPPEL DES MOYENNES PRÉCÉDENTES', items } : null;
}

/*
 * The Excellence record. CARD: buildCard's record; CONTEXT: { annualRow, earlier (the student's
 * rows of the earlier periods), today }.
 */
export function excellenceCard(doc, card, row, result, period, context = {}) {
  const school = doc?.school || {};
  const cls = result.cls || {};
  const opt = card.options;
  const first = card.firstCycle;
  const S = first ? 10 : 20;
  const hasAvg = has(row.average);
  const optOn = (k) => (school.opt && Object.prototype.hasOwnProperty.call(school.opt, k) ? !!Number(school.opt[k]) : true);
  const showClassAvg = optOn('classeMoy');
  const rankOf = (item) => {
    const r = subjectRank(result.rows, row, item.subject.id);
    return r ? rankText(r.rank, r.tied) : '';
  };
  const subjectMean = (item) => result.stats.subjects[item.subject.id]?.mean ?? null;
  const groups = groupItems(school, cls, row.items);
  const record = {
    model: 'moderne',
    firstCycle: first,
    scale: S,
    bw: !!school.bulBW,
    header: {
      left: [school.ministere || '', school.cap || school.inspection || ''].filter(Boolean),
      school: schoolTitleLines(school.nom),
      place: `${school.ville || 'Bamako'} — Tél : ${school.tel || ''}`,
      right: ['RÉPUBLIQUE DU MALI', 'Un Peuple - Un But - Une Foi', `Année scolaire ${school.annee || ''}`],
    },
    title: context.title || 'BULLETIN DE NOTES',
    periodLine: context.label || excellencePeriodLine(school, cls, period),
    nameLabel: opt.prenomNom ? 'Prénom – Nom : ' : 'Élève : ',
    name: studentName(row.student),
    classLine: `Classe : ${cls.lib || ''}${opt.effectif ? `  ·  Effectif : ${result.stats.size}` : ''}${row.student.matricule ? `  ·  Mat. ${row.student.matricule}` : ''}`,
    empty: hasAvg ? '' : 'Aucune note pour cette période.',
  };
  if (first) {
    record.groups = groups.map((g, n) => {
      const mean = groupMean(g.items);
      const w = groupWord(mean);
      const key = textKeys.group(n, row.student.id, period);
      return {
        name: g.name,
        rows: g.items.map((i) => {
          const a = itemAverage(i);
          const monthScale = isMonthPeriod(period) ? subjectScale(i.subject) : 10;
          const value = a === null ? '—' : (isMonthPeriod(period) ? shortText((a * monthScale) / 10) : averageText(a));
          return [i.subject.lib, value, `/${shortText(monthScale)}`];
        }),
        mean: has(mean) ? `${averageText(mean)} /10` : '—',
        word: w.word,
        sentence: { key, fallback: w.sentence, text: editedText(school, key, w.sentence) },
      };
    });
    record.general = hasAvg ? `${averageText(row.average)} / 10` : '—';
    record.generalRank = opt.rang && hasAvg ? `${rankText(row.rank, row.tied)} / ${result.stats.size}` : '';
  } else {
    const annual = isAnnualPeriod(period);
    const month = isMonthPeriod(period);
    const heads = ['Matières', 'Coef.', ...(annual || month ? [] : ['Note cl. /20', `Note compo /${shortText(compositionScale(school))}`]),
      annual ? 'Moy. an.' : 'Moy. /20', 'Moy × coef.', ...(showClassAvg ? ['Moy. cl.'] : []), ...(opt.rangMat ? ['Rang'] : []), 'Appréciation'];
    const line = (i) => {
      const a = itemAverage(i);
      const counted = subjectMode(i.subject) === 'Comptée';
      return [`${i.subject.lib}${counted ? '' : ' (facultatif)'}`, counted ? shortText(Number(i.subject.coef) || 0) : '',
        ...(annual || month ? [] : [shortText(i.cl), shortText(i.co)]), averageText(a), averageText(i.points),
        ...(showClassAvg ? [averageText(subjectMean(i))] : []), ...(opt.rangMat ? [a === null ? '' : rankOf(i)] : []),
        appreciationIn(cls, i.subject, a)];
    };
    const blanks = heads.length - 5 - (showClassAvg ? 1 : 0) - (opt.rangMat ? 1 : 0);
    record.table = {
      heads,
      groups: groups.map((g) => ({ name: g.name, rows: g.items.map(line) })),
      total: ['TOTAL / MOYENNE GÉNÉRALE', shortText(row.totalCoef), ...Array(blanks).fill(''), hasAvg ? averageText(row.average) : '—',
        hasAvg ? averageText(row.totalPoints) : '', ...(showClassAvg ? [averageText(result.stats.classAverage, '—')] : []),
        ...(opt.rangMat ? [''] : []), hasAvg ? mention(row.average20) : ''],
    };
    record.boxes = [
      opt.moy ? ['Moyenne', hasAvg ? `${averageText(row.average)} / 20` : '—'] : null,
      opt.rang ? ['Rang', hasAvg ? `${rankText(row.rank, row.tied)} / ${result.stats.size}` : '—'] : null,
      opt.mention ? ['Mention', hasAvg ? mention(row.average20) : '—'] : null,
      showClassAvg ? ['Moy. classe', averageText(result.stats.classAverage, '—')] : null,
    ].filter(Boolean);
  }
  record.previous = previousAverages(school, period, row, context.earlier);
  const dec = opt.decision ? excellenceDecision(doc, cls, period, row.student, isAnnualPeriod(period) ? row : context.annualRow) : null;
  const annualRow = isAnnualPeriod(period) ? row : context.annualRow;
  record.decision = dec ? {
    annual: `Moy. annuelle : ${averageText(annualRow?.average, '—')}${opt.rang && has(annualRow?.average) ? ` · Rang annuel : ${annualRow.rank}/${result.stats.size}` : ''}`,
    text: dec.text, good: dec.good,
  } : null;
  const values = result.ranked.map((r) => r.average);
  const d = distribution(values, S, hasAvg ? row.average : null);
  record.chart = {
    counts: d.counts, own: d.own, scale: S, width: d.width,
    caption: first ? 'Ce graphique situe votre enfant dans la classe : la hauteur des barres indique le nombre d\'élèves de même moyenne (barre foncée = votre enfant).'
      : "Chaque barre indique le nombre d'élèves dont la moyenne est dans l'intervalle ; barre foncée = l'élève.",
    text: distributionText(d, S, first, averageText(row.average), showClassAvg ? averageText(result.stats.classAverage, '') : ''),
  };
  const st = result.stats;
  record.classBlock = [
    ...(first && showClassAvg ? [['Moyenne', averageText(st.classAverage, '—')]] : []),
    [first ? 'Plus élevée' : 'Plus forte', averageText(st.highest, '—')],
    [first ? 'Moins élevée' : 'Plus faible', averageText(st.lowest, '—')],
    ...(levelNumber(cls.niveau) >= 7 ? [['Réussite', st.ranked ? `${(Math.round((st.admitted / st.ranked) * 1000) / 10).toFixed(1).replace('.', ',')} %` : '—']] : []),
  ];
  record.distinctions = opt.checks ? distinctionChecks(school, row.average20) : null;
  const optAbs = optOn('absences');
  record.attendance = optAbs && context.attendance ? context.attendance : null;
  if (first) {
    const key = textKeys.reminders(cls.id, period);
    record.reminders = { key, fallback: '', text: editedText(school, key, '') };
  }
  const obsKey = textKeys.observation(row.student.id, period);
  const obsDefault = optOn('obs') ? card.observation.automatic : '';
  record.observation = { title: first ? "OBSERVATIONS DE L'ENSEIGNANT" : 'OBSERVATIONS', key: obsKey, fallback: obsDefault, text: editedText(school, obsKey, obsDefault) };
  record.direction = { date: `${school.ville || 'Bamako'}, le ${formatDateFr(context.today || '')}`, director: school.directeur || '' };
  record.teacher = opt.titulaire && card.teacher ? `Titulaire : ${card.teacher}` : '';
  record.note = context.note || 'NB : Il n\'est délivré qu\'un seul bulletin.';
  record.advice = context.advice || '';
  return record;
}

// ---------------------------------------------------------------- Prestige

const ORDINAL_WORDS = ['PREMIER', 'DEUXIÈME', 'TROISIÈME'];
const TERM_MONTHS = ['OCTOBRE – DÉCEMBRE', 'JANVIER – MARS', 'AVRIL – JUIN'];

// The calendar year of a school month: October–December the first year of "2026 - 2027".
export function monthYear(school, monthIndex) {
  const years = String(school?.annee || '').match(/\d{4}/g) || [];
  const y = monthIndex <= 2 ? years[0] : years[1] || years[0];
  return y || '';
}

const shortMonth = (name) => (name.length > 4 ? `${name.slice(0, 3)}.` : name);

/*
 * The Prestige record. CONTEXT: { months (the student's rows of M0…M8, null where none),
 * annualRow, periods (the student's period rows), today }.
 */
export function prestigeCard(doc, card, row, result, period, context = {}) {
  const school = doc?.school || {};
  const cls = result.cls || {};
  const first = card.firstCycle;
  const S = first ? 10 : 20;
  const month = isMonthPeriod(period);
  const annual = isAnnualPeriod(period);
  const hasAvg = has(row.average);
  const mi = month ? Number(String(period).slice(1)) : -1;
  let band;
  if (annual) band = ['BULLETIN DE FIN D\'ANNÉE', `${'Année'} · Année scolaire ${school.annee || ''}`];
  else if (month) band = ['BULLETIN DU DEVOIR DU MOIS', `${MONTHS[mi].toUpperCase()} ${monthYear(school, mi)}`];
  else {
    const p = Number(period);
    band = ['BULLETIN DE COMPOSITION ET DU TRIMESTRE', semesters(school) ? `${ORDINAL_WORDS[p - 1]} SEMESTRE`
      : `${ORDINAL_WORDS[p - 1]} TRIMESTRE · ${TERM_MONTHS[p - 1]} ${monthYear(school, p === 1 ? 0 : 3)}`];
  }
  const st = result.stats;
  const mean = (i) => st.subjects[i.subject.id]?.mean ?? null;
  const rankOf = (i) => { const r = subjectRank(result.rows, row, i.subject.id); return r ? rankText(r.rank, r.tied) : ''; };
  const level = (a) => (has(a) ? Math.max(0, Math.min(1, a / S)) : 0);
  const anyClassMark = row.items.some((i) => has(i.cl));
  let heads;
  let line;
  if (first && month) {
    heads = ['Matière', 'Note', 'Coef', 'Sur 10', 'Niveau', 'Appréciation'];
    line = (i) => [i.subject.lib, has(i.cl) ? shortText(i.cl) : '—', shortText(Number(i.subject.coef) || 0), averageText(i.average, '—'), level(i.average), appreciationIn(cls, i.subject, i.average)];
  } else if (first) {
    heads = ['Matière', 'Coef', ...(anyClassMark ? ['Devoirs'] : []), 'Composition', 'Moyenne (sur 10)', 'Niveau', 'Appréciation'];
    line = (i) => [i.subject.lib, shortText(Number(i.subject.coef) || 0), ...(anyClassMark ? [shortText(i.cl, '—')] : []), shortText(i.co, '—'),
      averageText(i.average, '—'), level(i.average), appreciationIn(cls, i.subject, i.average)];
  } else if (month) {
    heads = ['Matière', 'Coef', 'Note /20', 'Points', 'Moy. classe', 'Rang', 'Appréciation'];
    line = (i) => [i.subject.lib, shortText(Number(i.subject.coef) || 0), averageText(i.average, '—'), averageText(i.points, '—'), averageText(mean(i), '—'),
      i.average === null ? '' : rankOf(i), appreciationIn(cls, i.subject, i.average)];
  } else {
    heads = ['Matière', 'Coef', annual ? 'Moy. an.' : 'Devoirs', ...(annual ? [] : [`Compo. /${shortText(compositionScale(school))}`, 'Moy. /20']), 'Points', 'Moy. classe', 'Rang', 'Appréciation'];
    line = (i) => [i.subject.lib, shortText(Number(i.subject.coef) || 0), ...(annual ? [averageText(i.average, '—')] : [shortText(i.cl, '—'), shortText(i.co, '—'), averageText(i.average, '—')]),
      averageText(i.points, '—'), averageText(mean(i), '—'), i.average === null ? '' : rankOf(i), appreciationIn(cls, i.subject, i.average)];
  }
  const total = first ? [month ? 'MOYENNE GÉNÉRALE DU MOIS' : 'MOYENNE GÉNÉRALE', hasAvg ? `${averageText(row.average)} sur 10` : '—']
    : ['TOTAL · MOYENNE GÉNÉRALE', shortText(row.totalCoef), ...(month || annual ? [] : ['', '']), hasAvg ? averageText(row.average) : '—',
      hasAvg ? averageText(row.totalPoints) : '', averageText(st.classAverage, '—'), hasAvg ? rankText(row.rank, row.tied) : '—', ''];
  // Small bars: this month and the two before it, or the three months of the trimester.
  let bars = null;
  if (month || (!annual && !semesters(school))) {
    const indices = month ? [mi - 2, mi - 1, mi].filter((k) => k >= 0) : [0, 1, 2].map((k) => (Number(period) - 1) * 3 + k);
    const months = context.months || [];
    const items = indices.map((k) => ({ label: shortMonth(MONTHS[k]), value: months[k]?.average ?? null, current: month && k === mi }));
    if (items.some((b) => has(b.value))) bars = { title: month ? 'Évolution de la moyenne' : 'Moyennes mensuelles', items, scale: S };
  }
  let yearList = null;
  if (!bars && !month && levelNumber(cls.niveau) >= 7) {
    yearList = (context.periods || []).map((r, k) => [`${ordinal(k + 1)} ${semesters(school) ? 'sem.' : 'trim.'}`, averageText(r?.average, '—'), !annual && k + 1 === Number(period)]);
  }
  const d = distinctions(row, school, cls);
  const conduct = conductItem(row);
  const att = context.attendance || { A: 0, R: 0, J: 0 };
  const appreciationTitle = first ? (month ? 'Appréciation du maître' : 'Appréciation du conseil des maîtres')
    : (month ? 'Observation du professeur principal' : 'Appréciation du conseil de classe');
  const footnote = first
    ? (month ? 'Premier cycle : chaque matière garde son barème ; la note est écrite comme saisie par l\'enseignant. La moyenne générale (sur 10) est la somme des notes ramenées sur 10 et multipliées par leur coefficient, divisée par la somme des coefficients.'
      : 'Premier cycle : chaque matière garde son barème ; la note de composition est écrite comme saisie. Moyennes sur 10.')
    : (month ? 'Second cycle : notes sur 20. Moyenne générale = total des points (note × coefficient) divisé par le total des coefficients.'
      : 'Second cycle : notes sur 20, coefficients par matière.');
  return {
    model: 'prestige',
    firstCycle: first,
    bw: !!school.bulBW,
    simple: annual,
    header: {
      motto: 'RÉPUBLIQUE DU MALI · UN PEUPLE · UN BUT · UNE FOI',
      school: String(school.nom || '').replace(/[«»“”"]/g, '').toUpperCase(),
      line: `${school.ville || 'Bamako'} · Enseignement fondamental, ${first ? 'premier' : 'second'} cycle · Année scolaire ${school.annee || ''}`,
    },
    band,
    photo: school.bulPhoto && typeof row.student.photo === 'string' && row.student.photo.startsWith('data:image/') ? row.student.photo : '',
    identity: [['NOM ET PRÉNOMS', studentName(row.student)], ['CLASSE', `${cls.lib || ''}${card.options.effectif ? ` · effectif ${st.size}` : ''}`],
      ['MATRICULE', row.student.matricule || '—'], ['NÉ(E) LE', row.student.naiss ? formatDateFr(row.student.naiss) : '—']],
    averageBox: { title: month ? 'MOYENNE DU MOIS' : annual ? 'MOYENNE' : 'MOYENNE DU TRIMESTRE', value: hasAvg ? averageText(row.average) : '—',
      scale: ` / ${S}`, rank: hasAvg ? `Rang : ${rankText(row.rank, row.tied)} sur ${st.size}` : 'Rang : —', mention: hasAvg ? mention(row.average20) : '' },
    table: { heads, rows: row.items.map(line), total, levelColumn: heads.indexOf('Niveau') },
    empty: hasAvg ? '' : 'Aucune note pour cette période.',
    classBox: { title: month ? `La classe en ${MONTHS[mi].toLowerCase()}` : 'Résultats de la classe',
      items: [['Moyenne de la classe', averageText(st.classAverage, '—')], ['Meilleure moyenne', averageText(st.highest, '—')],
        [month ? 'Plus faible' : 'Moyenne la plus faible', averageText(st.lowest, '—')]] },
    lifeBox: [['Absences', String(att.A + (att.J || 0))], ['Retards', String(att.R)],
      ['Conduite', conduct && has(conduct.average) ? appreciationIn(cls, conduct.subject, conduct.average) : '—']],
    bars,
    yearList,
    appreciation: { title: appreciationTitle, text: card.observation.text || '' },
    distinction: month || annual ? '' : (d.felicitations ? 'Félicitations' : d.encouragement ? 'Encouragements' : d.avertissement ? 'Avertissement' : d.blame ? 'Blâme' : ''),
    signatures: [first ? 'Le maître / la maîtresse' : 'Le professeur principal', 'Visa du parent ou tuteur', 'Le Directeur'],
    footnote,
    date: `${school.ville || 'Bamako'}, le ${formatDateFr(context.today || '')}`,
    note: 'NB : Il n\'est délivré qu\'un seul bulletin.',
    threshold: numberSetting(school, 'seuilAvert', 10),
  };
}
