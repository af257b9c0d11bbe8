// The official list document (heading, title band, subtitle band with the counts line, striped
// table, place and date, "Le Directeur"), its paged form for long mark and signature sheets, and
// the monthly roll-call sheet. Every value goes in as text.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages } from '../core/print/print.js';
import { formatDateFr, todayIso } from '../core/values.js';
import {
  LIST_TEXTS as T, HEAD_COLOUR, countsFor, rowGeometry, isPaged, pagedSlices, PAGED_ROW_MM, rollCallNameSize,
} from './official_lists_logic.js';

const PX_PER_MM = 96 / 25.4;
// Fixed column widths of a paged sheet, by heading; the other columns share what is left.
const PAGED_WIDTHS = { 'N°': 13, 'Sexe': 14, 'Classe': 28 };

export function listHeading(school) {
  const address = [school.adresse || '', school.tel ? ` — Tél : ${school.tel}` : ''].join('');
  return el('div', { className: 'ol-head' },
    el('div', { className: 'ol-head-l' },
      school.ministere ? el('div', { className: 'ol-b' }, school.ministere) : null,
      school.cap ? el('div', null, school.cap) : null,
      el('div', { className: 'ol-b' }, school.nom || ''),
      school.devise ? el('div', { className: 'ol-i' }, school.devise) : null,
      address ? el('div', null, address) : null),
    el('div', { className: 'ol-head-r' }, T.republic.map((t, i) => el('div', { className: i === 0 ? 'ol-b' : null }, t))));
}

function bands(doc, what) {
  const counts = countsFor(doc, what.counts || {});
  const title = el('div', { className: 'ol-title', style: what.titleSize ? { fontSize: `${what.titleSize}pt` } : null }, what.title);
  if (!what.subtitle && !counts) return [title];
  return [title, el('div', { className: 'ol-sub' }, what.subtitle ? el('div', null, what.subtitle) : null,
    counts ? el('div', { className: 'ol-counts' }, counts) : null)];
}

function foot(school) {
  return el('div', { className: 'ol-foot' }, el('div', null, `${school.ville || ''}, le ${formatDateFr(todayIso())}`),
    el('div', { className: 'ol-b' }, T.director));
}

function table(heads, rows, { h, font, widths = null, nameAt = 1, colour }) {
  return el('table', { className: 'ol-table', style: { fontSize: `${font}pt` } },
    widths ? el('colgroup', null, heads.map((x) => el('col', { style: widths[x] ? { width: `${widths[x]}mm` } : null }))) : null,
    el('thead', null, el('tr', null, heads.map((x) => el('th', { style: { background: colour } }, x)))),
    el('tbody', null, rows.map((r) => el('tr', { style: { height: `${h}mm` } },
      r.map((c, i) => el('td', { className: i === nameAt ? 'ol-name' : null }, c))))));
}

// Height in millimetres of NODE laid out in an A4 portrait list page.
function measure(node) {
  const holder = el('div', { className: 'ol-measure', attrs: { 'aria-hidden': 'true' } }, el('div', { className: 'ol-page' }, node));
  document.body.append(holder);
  const height = node.getBoundingClientRect().height / PX_PER_MM;
  holder.remove();
  return height;
}

/*
 * WHAT: { title, subtitle, counts ({ classId } or { school: true }), heads, rows (arrays of
 * texts), kind, landscape, titleSize }. Answers the page elements of the list.
 */
export function listDocument(doc, what) {
  const school = doc.school || {};
  const colour = school.entCol || HEAD_COLOUR;
  const kind = what.kind || 'liste';
  const landscape = !!what.landscape;
  const pageOf = (...children) => el('div', { className: `ol-page${landscape ? ' A4L' : ''}`, dataset: { doc: kind } }, children);
  if (!isPaged(kind, what.rows.length, landscape)) {
    const geometry = rowGeometry(what.rows.length, landscape);
    const list = table(what.heads, what.rows, { ...geometry, colour, widths: PAGED_WIDTHS });
    // Columns take the room their texts need, so that no name is cut short.
    list.classList.add('ol-auto');
    return [placeSchoolImages(pageOf(listHeading(school), bands(doc, what), list, foot(school)), kind)];
  }
  const nameAt = Math.max(0, what.heads.findIndex((x) => /nom/i.test(x)));
  const suite = (p, n) => el('div', { className: 'ol-suite' }, T.continued(what.title, p, n));
  const firstMm = measure(el('div', null, listHeading(school), bands(doc, what)));
  const otherMm = measure(el('div', null, suite(2, 2)));
  const footMm = measure(el('div', null, foot(school)));
  const slices = pagedSlices(what.rows.length, firstMm, otherMm, footMm);
  return slices.map(([a, b], i) => {
    const last = i === slices.length - 1;
    const page = pageOf(
      i === 0 ? [listHeading(school), bands(doc, what)] : suite(i + 1, slices.length),
      b > a ? table(what.heads, what.rows.slice(a, b), { h: PAGED_ROW_MM, font: 9, widths: PAGED_WIDTHS, nameAt, colour }) : null,
      last ? foot(school) : null);
    page.classList.add('ol-paged');
    return placeSchoolImages(page, kind, { logo: i === 0, cachet: last });
  });
}

const DAYS = Array.from({ length: 31 }, (_, i) => String(i + 1));

/*
 * The roll-call sheet of a class: PAGES from rollCallPages, landscape. A blank form to fill by
 * hand: the logo only, the stamp has no place on it.
 */
export function rollCallDocument(doc, cls, pages, teacher) {
  const school = doc.school || {};
  const colour = school.entCol || HEAD_COLOUR;
  return pages.map(({ rows, page, pages: count }) => placeSchoolImages(el('div', { className: 'ol-page ol-appel A4L', dataset: { doc: 'appel' } },
    listHeading(school),
    bands(doc, {
      title: `FICHE D'APPEL — ${cls.lib}`, titleSize: 13, counts: { classId: cls.id },
      subtitle: `Mois : ______________   •   Titulaire : ${teacher}   •   Page ${page}/${count}`,
    }),
    el('table', { className: 'ol-table ol-roll' },
      el('colgroup', null, el('col', { style: { width: '9mm' } }), el('col', { style: { width: '62mm' } }), DAYS.map(() => el('col'))),
      el('thead', null, el('tr', null, ['N°', 'PRÉNOMS ET NOM', ...DAYS].map((x) => el('th', { style: { background: colour } }, x)))),
      el('tbody', null, rows.map(([n, name]) => el('tr', null, el('td', null, n), el('td', { className: 'ol-name', style: { fontSize: `${rollCallNameSize(name)}pt` } }, name), DAYS.map(() => el('td')))))),
    el('div', { className: 'ol-legend' }, T.legend)), 'appel', { cachet: false }));
}
