// The page "proclamations": the class proclamation, the school honour list and the class
// statistics, each printed through the preview dialog.
import { db } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { uiState } from '../core/shell/state.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { dataTable } from '../core/ui/table.js';
import { previewDialog } from '../core/print/print.js';
import { classResult, periodCount } from './averages.js';
import { periodLabel } from './report_cards_logic.js';
import {
  PROCLAMATION_TEXTS as T, resultsBand, proclamationRows, honourList, emptyReason, compositionLine, classFigures,
} from './proclamations_logic.js';
import { listDocument } from './proclamations_doc.js';

const TABS = [['classe', T.tabClass], ['palmares', T.tabHonour], ['stats', T.tabStats]];
let tab = 'classe';

export function resultPeriods(school) {
  const list = [];
  for (let p = 1; p <= periodCount(school); p += 1) list.push([String(p), periodLabel(school, p)]);
  list.push(['A', 'Annuel']);
  return list;
}

export function chosenPeriod(school) {
  const p = String(uiState.period || '1');
  return resultPeriods(school).some(([v]) => v === p) ? p : '1';
}

export const periodValue = (p) => (p === 'A' ? 'A' : Number(p));

export function resultPeriodSelect(school, onChange) {
  const select = el('select', { className: 'qv-input pr-period' }, resultPeriods(school).map(([v, t]) => el('option', { value: v }, t)));
  select.value = chosenPeriod(school);
  select.addEventListener('change', () => { uiState.period = select.value; onChange(); });
  return el('label', null, 'Période : ', select);
}

const periodName = (school, period) => (period === 'A' ? 'Annuel' : periodLabel(school, period));
const message = (text) => el('p', { className: 'qv-empty pr-message' }, text);

function rowsTable(heads, rows) {
  return dataTable(heads.map((t, i) => ({ t, render: (r) => r.cells[i] })), rows, {});
}

function classTab(view, doc, period) {
  const cls = currentClass();
  const result = classResult(doc, cls, period);
  const why = emptyReason(result);
  const school = doc.school || {};
  const band = resultsBand([result], school);
  const print = () => previewDialog(T.title(cls.lib), listDocument(school, {
    title: T.title(cls.lib),
    subtitle: T.subtitle(periodName(school, period), school.annee || ''),
    composition: compositionLine(result.rows.map((r) => r.student)),
    band,
    heads: T.classHeads,
    rows: proclamationRows(result, school),
    kind: 'liste',
  }), 'liste');
  view.append(toolbar(classPicker(() => redrawKeepScroll()), resultPeriodSelect(school, redrawKeepScroll),
    why ? null : button('Afficher / imprimer', print)));
  if (why) return view.append(message(why));
  const table = rowsTable(T.classHeads, proclamationRows(result, school));
  view.append(el('p', { className: 'qv-hint' }, compositionLine(result.rows.map((r) => r.student))), table);
  return null;
}

function honourTab(view, doc, period) {
  const school = doc.school || {};
  const { rows, results } = honourList(doc, period);
  const students = results.flatMap((r) => r.rows.map((x) => x.student));
  const print = () => previewDialog(T.honourTitle, listDocument(school, {
    title: T.honourTitle,
    subtitle: T.subtitle(periodName(school, period), school.annee || ''),
    composition: compositionLine(students, 'École — '),
    band: resultsBand(results, school),
    heads: T.honourHeads,
    rows,
    kind: 'liste',
  }), 'liste');
  view.append(toolbar(resultPeriodSelect(school, redrawKeepScroll), rows.length ? button('Afficher / imprimer', print) : null));
  if (!results.length) return view.append(message(T.noClass));
  if (!rows.length) return view.append(message(T.noMarks));
  view.append(rowsTable(T.honourHeads, rows));
  return null;
}

function statsTab(view, doc, period) {
  const cls = currentClass();
  const result = classResult(doc, cls, period);
  view.append(toolbar(classPicker(() => redrawKeepScroll()), resultPeriodSelect(doc.school || {}, redrawKeepScroll)));
  const why = emptyReason(result);
  if (why) return view.append(message(why));
  const f = classFigures(result, doc.school || {});
  view.append(
    el('div', { className: 'pr-figures' }, f.figures.map(([label, value]) => el('div', { className: 'pr-figure' },
      el('b', null, value), el('span', null, label)))),
    dataTable(['Matière', 'Moyenne de la classe', 'Plus forte', 'Plus faible'].map((t, i) => ({ t, render: (r) => r[i] })), f.subjects, {}),
    dataTable(['Sexe', 'Effectif classé', 'Admis (≥ seuil)', 'Taux'].map((t, i) => ({ t, render: (r) => r[i] })), f.sexes, {}));
  return null;
}

function renderProclamations(view) {
  const doc = db();
  const period = periodValue(chosenPeriod(doc.school || {}));
  view.append(el('div', { className: 'pr-tabs', attrs: { role: 'tablist' } }, TABS.map(([id, label]) => button(label, () => {
    tab = id;
    redrawKeepScroll();
  }, id === tab ? '' : 'sec', { attrs: { role: 'tab', 'aria-selected': String(id === tab) } }))));
  if (tab !== 'palmares' && !currentClass()) return view.append(message(T.noClass));
  if (tab === 'classe') return classTab(view, doc, period);
  if (tab === 'palmares') return honourTab(view, doc, period);
  return statsTab(view, doc, period);
}

registerPage({ id: 'proclamations', title: 'Proclamations et palmarès', icon: '🏆', group: 'Notes et résultats', roles: 'ADS', render: renderProclamations });
