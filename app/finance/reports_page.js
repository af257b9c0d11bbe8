// Page "rapports", "Rapports financiers": a period (kind, reference date, "◀ ▶", or two dates) and
// one tab per report, each table printable and exported. Reads only; the journal gets the
// consultation of the pay amounts and every print or export.
import { db, changeCount } from '../core/store/store.js';
import { can } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button } from '../core/ui/dom.js';
import { formatMoney, todayIso, SCHOOL_MONTHS, schoolMonthCalendar } from '../core/values.js';
import {
  PERIOD_KINDS, GRAINS, periodRange, shiftReference, shiftCustom, rangeProblem, rangeText, defaultGrain, isIsoDate,
} from './reports_dates.js';
import {
  REPORT_TEXTS, synthesis, signedDifference, byClass, byMode, byAccount, byCategory, payByEmployee, monthSituation,
  fileName, monthFileName, subtitle,
} from './reports_logic.js';
import { tableBlock, exportButtons } from './reports_print.js';

const TABS = [
  ['synthese', 'Synthèse'], ['classe', 'Par classe'], ['mode', 'Par mode de paiement'], ['compte', 'Par caisse et compte'],
  ['categorie', 'Dépenses par catégorie'], ['remunerations', 'Rémunérations'],
];
const CONSULT_EVERY_MS = 60000;

// Kept until the application is reloaded.
const state = { kind: 'mois', ref: '', from: '', to: '', tab: 'synthese', grain: '', month: null };
let lastConsultation = 0;

const redraw = () => redrawKeepScroll();
const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);

function range() {
  if (state.kind === 'perso') return { from: state.from, to: state.to };
  return periodRange(state.kind, state.ref);
}

function dateInput(label, value, onChange) {
  const input = el('input', { type: 'date', className: 'qv-input', value, attrs: { 'aria-label': label } });
  input.addEventListener('change', () => onChange(input.value));
  return field(label, input);
}

function periodBar() {
  const kind = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Période' } },
    PERIOD_KINDS.map(([id, label]) => el('option', { value: id, selected: id === state.kind }, label)));
  kind.addEventListener('change', () => {
    // The custom range starts from the period shown.
    if (kind.value === 'perso' && state.kind !== 'perso') Object.assign(state, range());
    state.kind = kind.value;
    redraw();
  });
  const step = (dir) => {
    if (state.kind !== 'perso') state.ref = shiftReference(state.kind, state.ref, dir);
    else if (!rangeProblem(state.from, state.to)) Object.assign(state, shiftCustom(state.from, state.to, dir));
    redraw();
  };
  const dates = state.kind === 'perso'
    ? [dateInput('Du', state.from, (v) => { state.from = v; redraw(); }), dateInput('Au', state.to, (v) => { state.to = v; redraw(); })]
    : [dateInput('Date de référence', state.ref, (v) => { if (isIsoDate(v)) { state.ref = v; redraw(); } })];
  return el('div', { className: 'qv-rp-period' }, field('Période', kind),
    button('◀', () => step(-1), 'sec', { title: 'Période précédente', attrs: { 'aria-label': 'Période précédente' } }),
    ...dates,
    button('▶', () => step(1), 'sec', { title: 'Période suivante', attrs: { 'aria-label': 'Période suivante' } }));
}

function tabBar() {
  return el('div', { className: 'qv-sh-tabs qv-rp-tabs', role: 'tablist' }, TABS.map(([id, label]) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === state.tab ? ' on' : ''), attrs: { 'aria-selected': String(id === state.tab) },
    onclick: () => { state.tab = id; redraw(); },
  }, label)));
}

function section(title, line, table, file) {
  return el('section', { className: 'qv-sh-card qv-rp-section', dataset: { report: title } },
    el('h2', null, title),
    table.empty ? el('p', { className: 'qv-sh-muted' }, table.empty) : tableBlock(table),
    !table.empty && table.note ? el('p', { className: 'qv-rp-note' }, table.note) : null,
    table.empty ? null : exportButtons(title, line, table, file));
}

function synthesisTab(doc, from, to, line) {
  const grain = state.grain || defaultGrain(from, to);
  const s = synthesis(doc, from, to, grain);
  const grainSelect = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Regroupement' } },
    GRAINS.map(([id, label]) => el('option', { value: id, selected: id === grain }, label)));
  grainSelect.addEventListener('change', () => { state.grain = grainSelect.value; redraw(); });
  return [
    el('div', { className: 'qv-rp-figs' }, s.figures.map(([label, value, diff]) => el('div', { className: 'qv-rp-fig', dataset: { label } },
      el('span', { className: 'qv-sh-muted' }, label), el('strong', { className: value < 0 ? 'neg' : null }, formatMoney(value)),
      el('small', null, `${signedDifference(diff, formatMoney)} par rapport à la période précédente`)))),
    el('p', { className: 'qv-rp-counts' }, s.line),
    el('div', { className: 'qv-rp-period' }, field('Regroupement', grainSelect)),
    section('Synthèse', line, s, fileName('synthese', from, to)),
  ];
}

function payTab(doc, from, to, line) {
  if (!can('payroll.view')) return [el('p', { className: 'qv-rp-refused' }, REPORT_TEXTS.noPayroll)];
  const now = Date.now();
  if (now - lastConsultation >= CONSULT_EVERY_MS) {
    lastConsultation = now;
    logOperation('Consultation · rémunérations (rapports)', line);
  }
  const month = state.month ?? (new Date().getMonth() + 4) % 12;
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Mois de paie' } },
    SCHOOL_MONTHS.map((m, i) => el('option', { value: String(i), selected: i === month }, m)));
  select.addEventListener('change', () => { state.month = Number(select.value); redraw(); });
  const { year } = schoolMonthCalendar(doc.school?.annee, month);
  const payLine = `${String(doc.school?.nom ?? '').trim() || 'Établissement'} · mois de paie ${SCHOOL_MONTHS[month]} ${year}`;
  const situation = monthSituation(doc, month);
  return [
    section('Rémunérations versées par employé', line, payByEmployee(doc, from, to), fileName('remunerations', from, to)),
    el('section', { className: 'qv-sh-card qv-rp-section', dataset: { report: "Situation d'un mois de salaire" } },
      el('h2', null, "Situation d'un mois de salaire"),
      el('div', { className: 'qv-rp-period' }, field('Mois', select)),
      tableBlock(situation), el('p', { className: 'qv-rp-note' }, situation.note),
      exportButtons("Situation d'un mois de salaire", payLine, situation, monthFileName(month))),
  ];
}

function tabContent(doc, from, to) {
  const line = subtitle(doc.school, from, to);
  const stamp = changeCount();
  switch (state.tab) {
    case 'classe': return [section('Encaissements par classe', line, byClass(doc, from, to, stamp), fileName('classe', from, to))];
    case 'mode': return [section('Par mode de paiement', line, byMode(doc, from, to), fileName('mode', from, to))];
    case 'compte': return [section('Par caisse et compte', line, byAccount(doc, from, to), fileName('compte', from, to))];
    case 'categorie': return [section('Dépenses par catégorie', line, byCategory(doc, from, to), fileName('categorie', from, to))];
    case 'remunerations': return payTab(doc, from, to, line);
    default: return synthesisTab(doc, from, to, line);
  }
}

export function drawReports(view) {
  if (!can('finance.view_reports')) {
    view.append(el('p', { className: 'qv-sh-card qv-rp-refused' }, REPORT_TEXTS.noReports));
    return;
  }
  const doc = db();
  if (!state.ref) state.ref = todayIso();
  const { from, to } = range();
  const problem = rangeProblem(from, to);
  view.append(el('div', { className: 'qv-rp' },
    el('p', { className: 'qv-rp-intro' }, REPORT_TEXTS.intro),
    periodBar(),
    el('p', { className: problem ? 'qv-rp-range bad' : 'qv-rp-range' }, problem || rangeText(from, to)),
    tabBar(),
    ...(problem ? [] : tabContent(doc, from, to))));
}

registerPage({ id: 'rapports', title: 'Rapports financiers', icon: '📈', group: 'Finance', roles: 'ADC', render: drawReports });
