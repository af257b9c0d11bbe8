// The school's composition sheet: one A4 page per copy, blank or in a student's name, with the
// exam, session, centre and subject, a strip that the school detaches before marking, and ruled
// lines to write on.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages } from '../core/print/print.js';
import { listHeading } from './official_lists_doc.js';

export const EXAM_FIELDS = [['examen', 'Examen'], ['session', 'Session'], ['centre', 'Centre'], ['matiere', 'Matière']];
const LINES = 24;
const blank = '……………………………………';

const field = (label, value) => el('div', { className: 'cs-field' }, el('span', null, `${label} : `), el('b', null, value || blank));

// VALUES: the fields above and classLabel; NAMES: one entry per copy, '' for a blank one.
export function examSheetPages(school, values, names) {
  return names.map((name) => placeSchoolImages(el('div', { className: 'ol-page cs-page', dataset: { doc: 'examdef' } },
    listHeading(school),
    el('div', { className: 'cs-title' }, 'FEUILLE DE COMPOSITION'),
    el('div', { className: 'cs-strip' },
      el('div', { className: 'cs-grid' }, EXAM_FIELDS.map(([k, label]) => field(label, values[k])),
        field('Classe', values.classLabel), field('N° de table', '')),
      field('Prénoms et nom', name)),
    el('div', { className: 'cs-cut' }, '✂ Partie à détacher avant la correction'),
    el('div', { className: 'cs-grid cs-marks' }, field('Note', '         / 20'), field('Appréciation', '')),
    el('div', { className: 'cs-lines' }, Array.from({ length: LINES }, () => el('div', { className: 'cs-line' })))), 'examdef', { cachet: false }));
}
