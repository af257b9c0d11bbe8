// The pages "analyses" (statistics of the class over the periods, with two charts, and the
// detailed analysis of one period) and "recapfiches" (every mark of a class in merit order).
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { operationContext } from './classes_page.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker, cycleClasses } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { previewDialog } from '../core/print/print.js';
import { compareFr } from '../core/values.js';
import { averageText, shortText, periodCount } from './averages.js';
import { rankText } from './ranks.js';
import { isFirstCycleClass } from './levels.js';
import { periodLabel, MONTHS, studentName } from './report_cards_logic.js';
import {
  ANALYSIS_TEXTS as T, MENTION_NAMES, classAnalysis, detailedAnalysis, analysisCsvRows, recapSheet, RECAP_KINDS, setHeadColour,
} from './proclamations_analysis_logic.js';
import { verticalBars, horizontalBars, histogramChart } from './proclamations_charts.js';
import { officialHeading } from './proclamations_doc.js';
import { resultPeriodSelect, chosenPeriod, periodValue } from './proclamations_page.js';

const table = (heads, rows, cellClass = () => null) => el('table', { className: 'an-table' },
  el('thead', null, el('tr', null, heads.map((h) => el('th', null, h)))),
  el('tbody', null, rows.map((r, ri) => (r === null
    ? el('tr', { className: 'an-gap' }, el('td', { colSpan: heads.length }))
    : el('tr', null, r.map((c, ci) => el('td', { className: cellClass(ri, ci) }, String(c))))))));

function classBlock(a) {
  const heads = a.periods.map((p) => p.label);
  const trimesters = heads.slice(0, -1);
  const indicators = table(['Indicateur', ...heads], a.indicators);
  const mentions = table([T.byMention, ...heads], a.mentions);
  const subjectRows = a.subjects.map((s) => (s ? [s.label, ...s.means.map((m) => averageText(m, '—')), shortText(s.coef)] : null));
  const subjects = table(['Matière', ...trimesters, 'Coef.'], subjectRows,
    (ri, ci) => (a.subjects[ri] && ci >= 1 && ci <= trimesters.length && a.subjects[ri].low[ci - 1] ? 'an-low' : null));
  const chart1 = verticalBars(T.chartMentions, MENTION_NAMES, heads, a.mentions.map((r) => r.slice(1)).reduce(
    (series, row) => { row.forEach((v, s) => series[s].push(v)); return series; }, heads.map(() => [])));
  const real = a.subjects.filter(Boolean);
  const chart2 = horizontalBars(T.chartSubjects, real.map((s) => s.label), trimesters, trimesters.map((_, p) => real.map((s) => s.means[p])));
  return { indicators, mentions, subjects, chart1, chart2 };
}

function statisticsPages(school, cls, a) {
  const sub = `Classe : ${cls.lib}  —  Année scolaire ${school.annee || ''}`;
  const page = (...content) => el('div', { className: 'an-page', dataset: { doc: 'stats' } },
    officialHeading(school), el('div', { className: 'an-title' }, T.printTitle), el('div', { className: 'an-sub' }, sub), ...content);
  const b1 = classBlock(a);
  const b2 = classBlock(a);
  return [page(b1.indicators, b1.mentions, b1.chart1), page(b2.subjects, b2.chart2)];
}

function detailBlock(doc, cls, period) {
  const others = cycleClasses().filter((c) => c.niveau !== undefined).sort((x, y) => compareFr(x.lib, y.lib));
  const d = detailedAnalysis(doc, cls, period, others);
  const box = el('div', { className: 'an-detail' });
  if (d.empty) return append(box, el('p', { className: 'qv-empty' }, d.empty));
  const exportCsv = () => downloadFile(`analyse_${cls.lib}.csv`, csvText(analysisCsvRows(d)), `${CSV_TYPE};charset=utf-8`);
  const content = () => [
    el('div', { className: 'pr-figures' }, d.figures.map(([v, label]) => el('div', { className: 'pr-figure' }, el('b', null, v), el('span', null, label)))),
    histogramChart('Répartition des moyennes', d.bins, d.threshold),
    el('h4', null, 'Filles / garçons'), table(['Sexe', 'Admis'], d.sexes),
    el('h4', null, 'Résultats par matière'),
    subjectResults(d),
    el('h4', null, "🏆 Tableau d'honneur"), table(['Rang', 'Élève', 'Moyenne'], d.honour),
    el('h4', null, '🆘 Élèves en difficulté (moyenne < 8)'),
    d.difficulty.length ? table(['Élève', 'Moyenne'], d.difficulty) : el('p', null, T.noDifficulty),
    el('h4', null, `Comparatif des classes — ${period === 'A' ? 'Annuel' : periodLabel(doc.school, period)}`),
    table(['Classe', 'Classés', 'Moyenne', 'Taux de réussite'], d.comparison),
  ];
  const print = () => previewDialog(`ANALYSE DES RÉSULTATS — ${cls.lib}`, [el('div', { className: 'an-page', dataset: { doc: 'stats' } },
    officialHeading(doc.school || {}), el('div', { className: 'an-title' }, `ANALYSE DES RÉSULTATS — ${cls.lib}`), ...content())], 'stats');
  return append(box, toolbar(button('Exporter (CSV)', exportCsv, 'sec'), button('🖨 Imprimer', print, 'sec')), ...content());
}

// Each subject's mean with a bar on 0–20, red below the pass mark.
function subjectResults(d) {
  const bar = (s) => el('span', { className: `an-bar${s.mean20 !== null && s.mean20 < d.threshold ? ' an-bar-low' : ''}` },
    el('span', { style: { width: `${s.mean20 === null ? 0 : Math.max(0, Math.min(100, (s.mean20 / 20) * 100))}%` } }));
  return el('table', { className: 'an-table an-subjects' },
    el('thead', null, el('tr', null, ['Matière', 'Moyenne', 'Plus forte', 'Plus faible', `≥ ${d.threshold}`, 'Enseignant'].map((h) => el('th', null, h)))),
    el('tbody', null, d.subjects.map((s) => el('tr', null,
      el('td', null, s.label),
      el('td', { className: 'an-mean' }, el('span', null, averageText(s.mean, '—')), bar(s)),
      ...[averageText(s.highest, '—'), averageText(s.lowest, '—'), s.share === null ? '—' : `${s.share} %`, s.teacher].map((c) => el('td', null, c))))));
}

function append(node, ...children) {
  for (const c of children) if (c) node.append(c);
  return node;
}

function renderAnalyses(view) {
  const doc = db();
  const cls = currentClass();
  const school = doc.school || {};
  if (!cls) return view.append(el('p', { className: 'qv-empty' }, "Aucune classe : créez d'abord les classes."));
  const a = classAnalysis(doc, cls);
  const print = () => previewDialog(T.printTitle, statisticsPages(school, cls, a), 'stats');
  view.append(toolbar(classPicker(() => redrawKeepScroll()), a.hasMarks ? button('🖨 Aperçu et impression', print) : null));
  if (!a.results[0].all.length) return view.append(el('p', { className: 'qv-empty' }, `La classe « ${cls.lib} » n'a aucune matière : ajoutez d'abord ses matières.`));
  if (!a.hasMarks) return view.append(el('p', { className: 'qv-empty' }, T.noMarks));
  const b = classBlock(a);
  view.append(el('h3', null, T.block), b.indicators, b.mentions, b.chart1, el('h4', null, T.bySubject), b.subjects, b.chart2,
    el('h3', null, 'Analyse détaillée'), toolbar(resultPeriodSelect(school, redrawKeepScroll)),
    detailBlock(doc, cls, periodValue(chosenPeriod(school))));
  return null;
}

// ---------------------------------------------------------------- recap sheets

const recap = { kind: 'composition', order: 'merite' };

function recapPeriods(school, kind) {
  if (kind === 'mois') return MONTHS.map((m, i) => [`M${i}`, m]);
  const list = [];
  for (let p = 1; p <= periodCount(school); p += 1) list.push([String(p), periodLabel(school, p)]);
  return list;
}

function recapTitle(school, cls, kind, period) {
  const p = String(period);
  if (kind === 'mois') return `FICHE RÉCAPITULATIVE — ${String(school.libMois || 'DEVOIR DU MOIS').toUpperCase()} DE ${MONTHS[Number(p.slice(1))].toUpperCase()} — ${cls.lib}`;
  const name = periodLabel(school, Number(p)).toUpperCase();
  const word = { composition: 'COMPOSITION', classe: 'NOTES DE CLASSE', devoirs: 'DEVOIRS' }[kind];
  return `FICHE RÉCAPITULATIVE — ${word} — ${name} — ${cls.lib}`;
}

function recapNote(cls, kind) {
  if (kind === 'composition' && isFirstCycleClass(cls)) return 'notes sur 10 x coefficient ; moyenne = total / somme des coefficients (sur 10)';
  if (kind === 'composition') return 'notes de composition ramenées sur 20';
  if (kind === 'mois') return 'moyennes /20 par matière';
  return 'notes sur 20';
}

function recapDocument(doc, cls, kind, period, order) {
  const school = doc.school || {};
  const s = recapSheet(doc, cls, kind, period, order);
  const heads = ['N°', 'Prénoms et nom', ...s.subjects.map((x) => x.libRel || x.lib), 'Total', `Moyenne /${s.scale}`, 'Rang'];
  const rows = s.rows.map((r, i) => [String(i + 1), studentName(r.student), ...r.raw.map((v) => shortText(v, '')),
    shortText(r.total, ''), averageText(r.average, ''), rankText(r.rank, r.tied)]);
  rows.push(['', 'MOYENNE DE LA CLASSE', ...s.means.map((m) => averageText(m, '')), '', averageText(s.classMean, ''), `${s.ranked}/${s.size}`]);
  const subjectWidth = Math.min(14, (277 - 9 - 55 - 17 - 17 - 14) / Math.max(1, s.subjects.length));
  const widths = [9, 55, ...s.subjects.map(() => subjectWidth), 17, 17, 14];
  const sheet = el('table', { className: 'an-recap' },
    el('colgroup', null, widths.map((w) => el('col', { style: { width: `${w}mm` } }))),
    el('thead', null, el('tr', null, heads.map((h) => el('th', null, h)))),
    el('tbody', null, rows.map((r) => el('tr', null, r.map((c) => el('td', null, c))))));
  return { sheet, title: recapTitle(school, cls, kind, period), subtitle: `${school.annee || ''} — ${recapNote(cls, kind)} — Total = somme (note x coef)`, sheetData: s };
}

function renderRecap(view) {
  const doc = db();
  const cls = currentClass();
  const school = doc.school || {};
  if (!cls) return view.append(el('p', { className: 'qv-empty' }, "Aucune classe : créez d'abord les classes."));
  const kinds = RECAP_KINDS.filter(([k]) => !(k === 'classe' && isFirstCycleClass(cls)));
  if (!kinds.some(([k]) => k === recap.kind)) recap.kind = 'composition';
  const periods = recapPeriods(school, recap.kind);
  if (!periods.some(([v]) => v === recap.period)) recap.period = periods[0][0];
  const select = (options, value, onChange) => {
    const node = el('select', { className: 'qv-input' }, options.map(([v, t]) => el('option', { value: v }, t)));
    node.value = value;
    node.addEventListener('change', () => { onChange(node.value); redrawKeepScroll(); });
    return node;
  };
  const colour = el('input', { type: 'color', value: school.entCol || '#34495e' });
  colour.addEventListener('change', () => finishOperation(setHeadColour(db(), operationContext(), colour.value)));
  const resetColour = button('↺', () => finishOperation(setHeadColour(db(), operationContext(), '')), 'sec');
  const period = recap.kind === 'mois' ? recap.period : Number(recap.period);
  const built = recapDocument(doc, cls, recap.kind, period, recap.order);
  const pageOf = (b) => el('div', { className: 'an-page A4L', dataset: { doc: 'liste' } },
    el('div', { className: 'an-title', style: { background: school.entCol || '#34495e', color: '#fff' } }, b.title),
    el('div', { className: 'an-sub' }, b.subtitle), b.sheet);
  const all = () => previewDialog('Fiches récapitulatives', ['composition', ...(isFirstCycleClass(cls) ? [] : ['classe']), 'devoirs']
    .map((k) => pageOf(recapDocument(doc, cls, k, Number(recap.kind === 'mois' ? 1 : recap.period), recap.order))), 'liste', true);
  view.append(toolbar(classPicker(() => redrawKeepScroll()),
    el('label', null, 'Fiche : ', select(kinds, recap.kind, (v) => { recap.kind = v; })),
    el('label', null, 'Période : ', select(periods, recap.period, (v) => { recap.period = v; })),
    el('label', null, 'Classement : ', select([['merite', 'Ordre de mérite'], ['alpha', 'Ordre alphabétique']], recap.order, (v) => { recap.order = v; })),
    el('label', null, "Couleur de l'en-tête : ", colour), resetColour,
    button('🖨 Imprimer', () => previewDialog(built.title, [pageOf(recapDocument(doc, cls, recap.kind, period, recap.order))], 'liste', true)),
    button('Toutes les fiches de la période', all, 'sec')),
  el('p', { className: 'qv-hint' }, 'Chaque fiche donne les notes de la classe pour une évaluation (composition, note de classe, devoir du mois, devoirs) '
    + 'avec le total, la moyenne et le rang. Total = somme des notes x coefficients ; moyenne = total / somme des coefficients'
    + (isFirstCycleClass(cls) ? ' (sur 10 au 1er cycle).' : ' (sur 20).')));
  if (!built.sheetData.subjects.length) return view.append(el('p', { className: 'qv-empty' }, `La classe « ${cls.lib} » n'a aucune matière : ajoutez d'abord ses matières.`));
  view.append(el('div', { className: 'an-scroll' }, built.sheet));
  return null;
}

registerPage({ id: 'analyses', title: 'Analyses et statistiques', icon: '📊', group: 'Notes et résultats', roles: 'ADS', render: renderAnalyses });
registerPage({ id: 'recapfiches', title: 'Fiches récapitulatives', icon: '🧾', group: 'Notes et résultats', roles: 'ADS', render: renderRecap });
