// The printed documents of the promotion proposals: the table of a class (A4 landscape, scaled
// to 283 mm), the blank forms and the recap of a cycle, with the authority's rules.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages } from '../core/print/print.js';
import {
  PRINT_COLUMNS, RULES, printGeometry, printSlices, printedCells, columnPx, classLine, yearLine, printedAuthority, printedSchool,
  cycleCounts, TRANSFER_HEADS, academyLine,
} from './promotions_logic.js';

const NARROW = 3.2; // columns narrower than this many units have their heading written vertically
const BLANK_ROWS = 20;
const REPETITION_HEADS = new Set(['1er Red', '2è Red', '3è Red']);

function titleBlock(school, first, level, annee, blank = false) {
  return el('div', { className: 'pp-titles' },
    el('div', { className: 'pp-cap' }, printedAuthority(school)),
    el('div', { className: 'pp-school' }, el('div', null, 'ECOLE DE : …………'), el('div', { className: 'pp-school-name' }, blank ? '' : printedSchool(school).toUpperCase())),
    el('div', { className: 'pp-main' }, 'TABLEAU DE DONNEES ET DE PROPOSITIONS DE'),
    el('div', { className: 'pp-main' }, "PASSAGE;REDOUBLEMENT ET D'EXCLUSION"),
    el('div', null, 'PAR ORDRE DE MERITE'),
    el('div', null, first ? 'PREMIER CYCLE' : 'DEUXIEME CYCLE'),
    el('div', null, blank ? 'CLASSE DE : …………' : classLine(level)),
    el('div', null, blank ? 'Année Scolaire 20.._20…' : yearLine(annee)));
}

function tableOf(first, rows) {
  const cols = PRINT_COLUMNS[first ? 'first' : 'second'];
  const g = printGeometry(first);
  const head = el('tr', { style: { height: `${g.headMm}mm` } }, cols.map(([h, w]) => el('th', {
    className: [w < NARROW ? 'pp-vertical' : '', REPETITION_HEADS.has(h) ? 'pp-rep' : ''].filter(Boolean).join(' ') || null,
  }, el('span', null, h))));
  const last = cols.length - 2;
  const total = cols.reduce((sum, [, w]) => sum + columnPx(w), 0);
  return el('table', { className: 'pp-table', style: { width: `${g.widthMm}mm` } },
    el('colgroup', null, cols.map(([, w]) => el('col', { style: { width: `${(columnPx(w) / total) * 100}%` } }))),
    el('thead', null, head),
    el('tbody', null, rows.map((r) => el('tr', { className: r.girl ? 'pp-girl' : null, style: { height: `${g.rowMm}mm` } },
      r.cells.map((c, i) => el('td', {
        className: [r.grey.includes(i) ? 'pp-grey' : '', i === 0 || i === last - 1 ? 'pp-red' : '', i === last ? 'pp-vertical' : '',
          i !== last && (cols[i][1] < NARROW || String(c).length * 0.9 > cols[i][1]) ? 'pp-shrink' : '']
          .filter(Boolean).join(' ') || null,
      }, i === last ? el('span', null, c) : c))))));
}

function recapBlock(school, first, counts, subtitle = '') {
  const c = counts;
  const line = (label, x) => el('tr', null, el('td', null, label), el('td', null, String(x.M)), el('td', null, String(x.F)), el('td', null, String(x.M + x.F)));
  const total = { M: c.P.M + c.R.M + c.E.M, F: c.P.F + c.R.F + c.E.F };
  return el('div', { className: 'pp-recap' },
    el('div', { className: 'pp-recap-title' }, 'TABLEAU RECAPITULATIF'),
    subtitle ? el('div', { className: 'pp-cycle-line' }, subtitle) : null,
    el('table', { className: 'pp-recap-table' },
      el('tr', null, ['FLUX/Evènements', 'Garçons', 'Filles', 'TOTAL Elèves'].map((h) => el('th', null, h))),
      line('PROMUS', c.P), line('REDOUBLANTS', c.R), line('EXCLUS', c.E), line('TOTAL Elèves', total)),
    el('p', null, 'NB_ Evitez les surcharges,et l\'utilisation du correcteur.'),
    el('div', { className: 'pp-rules' }, RULES[first ? 'first' : 'second'].map((t) => el('div', null, t))),
    el('div', { className: 'pp-signs' },
      el('div', null, `Fait à ${school.ville || '…………'} ,le ……………………20….`),
      el('div', null, el('b', null, 'Le(La) Directeur(trice)'), el('div', null, 'Prénoms et Nom'), el('div', null, school.directeur || ''),
        el('div', null, '(Cachet et Signature)'))));
}

function sheet(g, ...content) {
  return el('div', { className: 'pp-page A4L', dataset: { doc: 'prop' } },
    el('div', { className: 'pp-scaled', style: { transform: `scale(${g.scale})`, width: `${g.widthMm}mm` } }, ...content));
}

// The pages of a class's table; the recap block on a page of its own when it does not fit.
export function classTablePages(school, table) {
  const g = printGeometry(table.first);
  const cells = table.rows.map((r, i) => printedCells(r, i, table.first));
  const slices = printSlices(cells.length, g);
  const pages = slices.map(([a, b], i) => sheet(g, i === 0 ? titleBlock(school, table.first, table.level, school.annee) : null,
    tableOf(table.first, cells.slice(a, b))));
  const [a, b] = slices.at(-1);
  const used = (slices.length === 1 ? g.titleMm : 0) + g.headMm + (b - a) * g.rowMm;
  const recap = recapBlock(school, table.first, table.counts);
  // The block needs about 95 mm unscaled.
  if ((198 / g.scale) - used >= 95) pages.at(-1).firstChild.append(recap);
  else pages.push(sheet(g, recap));
  pages.forEach((p, i) => placeSchoolImages(p, 'prop', { logo: false, cachet: i === pages.length - 1 }));
  return pages;
}

export function blankPages(school, first) {
  const g = printGeometry(first);
  const width = PRINT_COLUMNS[first ? 'first' : 'second'].length;
  const rows = Array.from({ length: BLANK_ROWS }, (_, i) => ({ cells: [String(i + 1), ...Array(width - 1).fill('')], grey: [], girl: false }));
  const slices = printSlices(BLANK_ROWS, g);
  return slices.map(([a, b], i) => placeSchoolImages(sheet(g,
    el('div', { className: 'pp-send' }, 'A ENVOYER AU CAP AVANT LE 10 JUILLET'),
    i === 0 ? titleBlock(school, first, 0, '', true) : null, tableOf(first, rows.slice(a, b)),
    el('div', { className: 'pp-send' }, 'A ENVOYER AU CAP AVANT LE 10 JUILLET    P.P.R.E.')), 'prop', { logo: false, cachet: false }));
}

export function cycleRecapPage(school, first, tables) {
  const page = el('div', { className: 'pp-page A4L pp-cycle', dataset: { doc: 'prop' } },
    recapBlock(school, first, cycleCounts(tables),
      `${first ? 'PREMIER' : 'DEUXIEME'} CYCLE — ${printedSchool(school).toUpperCase()} — Année Scolaire ${school.annee || ''}`));
  return placeSchoolImages(page, 'prop', { logo: false });
}

// The transfers arrived in the 9th year: one landscape page, ten rows at least.
export function transfersPage(school, rows) {
  const widths = TRANSFER_HEADS.map((h) => (/^(PRENOMS|NOM|Prénoms et Nom)/.test(h) ? 3 : /Ecole/.test(h) ? 2 : 1));
  const total = widths.reduce((a, b) => a + b, 0);
  const page = el('div', { className: 'pp-page A4L pp-transfers', dataset: { doc: 'prop' } },
    el('div', { className: 'pp-tr-head' },
      el('div', null, el('div', null, school.ministere || "MINISTERE DE L'EDUCATION NATIONALE"), el('div', null, academyLine(school))),
      el('div', { className: 'pp-tr-right' }, el('div', null, 'REPUBLIQUE DU MALI'), el('div', null, 'Un Peuple Un But Une Foi'))),
    el('div', { className: 'pp-titles pp-tr-titles' },
      el('div', { className: 'pp-main' }, "INFORMATISATION DES DONNEES DES ELEVES DE L'ENSEIGNEMENT FONDAMENTAL"),
      el('div', null, 'CLASSE DE : 9° Année'), el('div', null, "LES TRANSFERTS ARRIVES EN 9° ANNÉE D'ETUDES"), el('div', null, '2ème CYCLE')),
    el('table', { className: 'pp-table pp-tr-table' },
      el('colgroup', null, widths.map((w) => el('col', { style: { width: `${(w / total) * 100}%` } }))),
      el('thead', null, el('tr', null, TRANSFER_HEADS.map((h) => el('th', null, h)))),
      el('tbody', null, rows.map((r) => el('tr', { className: r.girl ? 'pp-girl' : null },
        r.cells.map((c, i) => el('td', { className: r.grey.includes(i) ? 'pp-grey' : null }, c)))))),
    el('p', null, 'NB:  Evitez les surcharges,et l\'utilisation du correcteur.'),
    el('div', { className: 'pp-signs' }, el('div', null, `Fait à ${school.ville || '…………'} le,…………………. 20`),
      el('div', null, el('b', null, 'Le(la) Directeur(trice) de l\'école'), el('div', null, 'Prénoms et Nom'), el('div', null, school.directeur || ''),
        el('div', null, '(Cachet et Signature)'))),
    el('div', { className: 'pp-tr-foot' }, el('div', null, 'LES DONNEES ONT ETE VUES,LUES ET VERIFIEES'), el('div', null, ' CONFORMEMENT AUX DOSSIERS SCOLAIRES .')));
  return placeSchoolImages(page, 'prop', { logo: false });
}
