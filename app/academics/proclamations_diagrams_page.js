// The page "statistiques": the chart cards of the school or of one class for a period, drawn as
// pies, horizontal or vertical bars, and printed eight cards to an A4 page.
import { db } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { previewDialog } from '../core/print/print.js';
import { compareFr } from '../core/values.js';
import { periodLabel } from './report_cards_logic.js';
import { PERIOD_COLOURS } from './proclamations_analysis_logic.js';
import { DIAGRAM_KINDS, DIAGRAM_TEXTS as T, diagramSections, pieSlices, cardPages } from './proclamations_diagrams_logic.js';
import { resultPeriodSelect, chosenPeriod, periodValue } from './proclamations_page.js';
import { officialHeading } from './proclamations_doc.js';

const NS = 'http://www.w3.org/2000/svg';
const COLOURS = [...PERIOD_COLOURS, '#F79646', '#4BACC6', '#7F7F7F', '#2C4D75', '#772C2A'];
const state = { classId: '', kind: 'pie' };

function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  for (const c of children) node.append(typeof c === 'string' ? document.createTextNode(c) : c);
  return node;
}

const colour = (i) => COLOURS[i % COLOURS.length];

function chartOf(items, kind) {
  if (kind === 'pie') {
    const slices = pieSlices(items.map((i) => i.value));
    return svg('svg', { viewBox: '0 0 120 120', class: 'dg-svg', role: 'img' },
      ...slices.map((s, i) => (s.full ? svg('circle', { cx: 60, cy: 60, r: 55, fill: colour(i) }) : svg('path', { d: s.d, fill: colour(i) }))));
  }
  const max = Math.max(1, ...items.map((i) => i.value));
  if (kind === 'hbar') {
    return svg('svg', { viewBox: `0 0 200 ${items.length * 16 + 4}`, class: 'dg-svg', role: 'img' },
      ...items.map((it, i) => svg('rect', { x: 0, y: 4 + i * 16, width: (it.value / max) * 196, height: 12, fill: colour(i) })));
  }
  const w = 200 / Math.max(1, items.length);
  return svg('svg', { viewBox: '0 0 200 110', class: 'dg-svg', role: 'img' },
    ...items.map((it, i) => svg('rect', { x: i * w + 3, y: 108 - (it.value / max) * 104, width: w - 6, height: (it.value / max) * 104, fill: colour(i) })));
}

function cardElement(card, kind) {
  return el('div', { className: 'dg-card' },
    el('div', { className: 'dg-title' }, card.title), card.subtitle ? el('div', { className: 'dg-sub' }, card.subtitle) : null,
    el('div', { className: 'dg-body' }, chartOf(card.items, kind),
      el('ul', { className: 'dg-legend' }, card.items.map((it, i) => el('li', null, el('span', { className: 'dg-dot', style: { background: colour(i) } }),
        `${it.label} : ${it.value} (${it.share} %)`)))));
}

function sectionPages(school, section, scope, period, kind) {
  return cardPages(section.cards).map((cards) => el('div', { className: 'dg-page', dataset: { doc: 'stats' } },
    officialHeading(school), el('div', { className: 'an-title' }, `STATISTIQUES — ${section.title.toUpperCase()}`),
    el('div', { className: 'an-sub' }, `${scope} — ${period} — Année scolaire ${school.annee || ''}`),
    el('div', { className: 'dg-grid' }, cards.map((c) => cardElement(c, kind)))));
}

function showMessage(node, text) {
  if (!node) return;
  node.replaceChildren(text);
  node.hidden = false;
}

function renderDiagrams(view) {
  const doc = db();
  const school = doc.school || {};
  const classes = cycleClasses().sort((a, b) => compareFr(a.lib, b.lib));
  if (!classes.length) return view.append(el('p', { className: 'qv-empty' }, "Aucune classe : créez d'abord les classes."));
  if (!classes.some((c) => c.id === state.classId)) state.classId = '';
  const chosen = state.classId ? classes.filter((c) => c.id === state.classId) : classes;
  const p = chosenPeriod(school);
  const period = periodValue(p);
  const periodName = p === 'A' ? 'Annuel' : periodLabel(school, period);
  const scope = state.classId ? chosen[0].lib : T.all;
  const sections = diagramSections(doc, chosen, period);
  const classSelect = el('select', { className: 'qv-input' }, el('option', { value: '' }, T.all), classes.map((c) => el('option', { value: c.id }, c.lib)));
  classSelect.value = state.classId;
  classSelect.addEventListener('change', () => { state.classId = classSelect.value; redrawKeepScroll(); });
  const kindSelect = el('select', { className: 'qv-input' }, DIAGRAM_KINDS.map(([v, t]) => el('option', { value: v }, t)));
  kindSelect.value = state.kind;
  kindSelect.addEventListener('change', () => { state.kind = kindSelect.value; redrawKeepScroll(); });
  const print = (list) => {
    const pages = list.flatMap((s) => sectionPages(school, s, scope, periodName, state.kind));
    if (!pages.length) return showMessage(view.querySelector('.dg-message'), T.empty);
    return previewDialog('Statistiques (diagrammes)', pages, 'stats');
  };
  view.append(toolbar(el('label', null, 'Classe : ', classSelect), resultPeriodSelect(school, redrawKeepScroll),
    el('label', null, 'Diagramme : ', kindSelect), button('🖨 Aperçu et impression (tout)', () => print(sections))),
  el('p', { className: 'qv-empty dg-message', hidden: true }));
  for (const section of sections) {
    view.append(el('section', { className: 'dg-section' },
      el('h3', null, section.title, ' ', section.cards.length ? button('🖨 Imprimer cette partie', () => print([section]), 'sec') : null),
      section.cards.length ? el('div', { className: 'dg-grid' }, section.cards.map((c) => cardElement(c, state.kind)))
        : el('p', { className: 'qv-empty' }, T.empty)));
  }
  return null;
}

registerPage({ id: 'statistiques', title: 'Statistiques (diagrammes)', icon: '📈', group: 'Notes et résultats', roles: 'ADS', render: renderDiagrams });
