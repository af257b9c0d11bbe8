// The printed list documents of the results: the official heading, the title and subtitle bands,
// the results band and a ranked table cut into A4 portrait pages measured before printing.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages } from '../core/print/print.js';
import { formatDateFr, todayIso } from '../core/values.js';
import {
  PROCLAMATION_TEXTS as T, pageSlices, bandValues, bandLine,
} from './proclamations_logic.js';

const PX_PER_MM = 96 / 25.4;
const DEFAULT_HEAD = '#34495e';
// Column widths in millimetres by heading; the name column takes what is left.
const WIDTHS = { 'Rang': 13, 'N°': 13, 'Sexe': 14, 'Classe': 28, 'Moyenne': 28, 'Moyenne /20': 28, 'Mention': 32 };

const CELL_CLASSES = { 'Prénoms et nom': 'pr-name', 'Rang': 'pr-rank' };

export function officialHeading(school) {
  const left = [school.ministere, school.inspection, school.nom, school.devise,
    [school.adresse, school.tel ? `Tél : ${school.tel}` : ''].filter(Boolean).join(' — ')].filter(Boolean);
  return el('div', { className: 'pr-head' },
    el('div', { className: 'pr-head-l' }, left.map((t, i) => el('div', { className: i === 2 ? 'pr-school' : null }, t))),
    el('div', { className: 'pr-head-r' }, ['REPUBLIQUE DU MALI', '*****', 'Un Peuple - Un But - Une Foi'].map((t) => el('div', null, t))));
}

function bandElement(band) {
  const kinds = ['', '', 'pr-amber', 'pr-green', 'pr-green', 'pr-red', 'pr-red'];
  return el('div', { className: 'pr-band' },
    el('table', null,
      el('tr', null, T.bandHeads.map((h) => el('th', null, h))),
      el('tr', null, bandValues(band).map((v, i) => el('td', { className: kinds[i] || null }, v)))),
    el('div', { className: 'pr-band-line' }, bandLine(band)));
}

function tableElement(heads, rows, headColour) {
  return el('table', { className: 'pr-list' },
    el('colgroup', null, heads.map((h) => el('col', { style: WIDTHS[h] ? { width: `${WIDTHS[h]}mm` } : null }))),
    el('thead', null, el('tr', { style: { background: headColour } }, heads.map((h) => el('th', null, h)))),
    el('tbody', null, rows.map((r) => el('tr', { className: r.bold ? 'pr-bold' : null },
      r.cells.map((c, i) => el('td', { className: CELL_CLASSES[heads[i]] || null }, c))))));
}

function footElement(school) {
  return el('div', { className: 'pr-foot' },
    el('div', null, `${school.ville || ''}, le ${formatDateFr(todayIso())}`),
    el('div', { className: 'pr-sign' }, T.signature));
}

// Height in millimetres of NODE laid out at the width of an A4 portrait page.
function measure(node) {
  const holder = el('div', { className: 'pr-measure', attrs: { 'aria-hidden': 'true' } }, el('div', { className: 'pr-page' }, node));
  document.body.append(holder);
  const h = node.getBoundingClientRect().height / PX_PER_MM;
  holder.remove();
  return h;
}

/*
 * WHAT: { title, subtitle, composition, band (or null), heads, rows, kind }. The pages of the
 * document, the logo on the first and the stamp on the last.
 */
export function listDocument(school, what) {
  const headColour = school.entCol || DEFAULT_HEAD;
  const firstHead = () => [
    officialHeading(school),
    el('div', { className: 'pr-title', style: { background: headColour } }, what.title),
    el('div', { className: 'pr-subtitle' }, el('div', null, what.subtitle), el('div', null, what.composition)),
    what.band ? bandElement(what.band) : null,
  ];
  const suite = (p, n) => el('div', { className: 'pr-suite' }, T.continued(what.title, p, n));
  const firstMm = measure(el('div', { className: 'pr-page-in' }, firstHead()));
  const otherMm = measure(el('div', { className: 'pr-page-in' }, suite(2, 2)));
  const footMm = measure(el('div', { className: 'pr-page-in' }, footElement(school)));
  const slices = pageSlices(what.rows.length, firstMm, otherMm, footMm);
  return slices.map(([a, b], i) => {
    const last = i === slices.length - 1;
    const page = el('div', { className: 'pr-page', dataset: { doc: what.kind || 'liste' } },
      el('div', { className: 'pr-page-in' },
        i === 0 ? firstHead() : suite(i + 1, slices.length),
        b > a ? tableElement(what.heads, what.rows.slice(a, b), headColour) : null,
        last ? footElement(school) : null));
    return placeSchoolImages(page, what.kind || 'liste', { logo: i === 0, cachet: last });
  });
}
