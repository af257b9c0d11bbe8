// The tab "Proclamation du mois" of the month page: the class ranked on the month's averages,
// shown and printed like the class proclamation.
import { el, button, toolbar } from '../core/ui/dom.js';
import { dataTable } from '../core/ui/table.js';
import { previewDialog } from '../core/print/print.js';
import { classResult } from './averages.js';
import { MONTHS, monthWord } from './report_cards_logic.js';
import { MONTH_TEXTS as T, resultsBand, monthProclamationRows, compositionLine } from './proclamations_logic.js';
import { listDocument } from './proclamations_doc.js';

// PERIOD: "M0"…"M8".
export function renderMonthProclamation(view, doc, cls, period) {
  const school = doc.school || {};
  const result = classResult(doc, cls, period);
  const rows = monthProclamationRows(result, school);
  const word = monthWord(school);
  const title = T.title(word, cls.lib);
  const composition = compositionLine(result.rows.map((r) => r.student));
  const print = () => previewDialog(title, listDocument(school, {
    title,
    subtitle: T.subtitle(word, MONTHS[Number(String(period).slice(1))], school.annee || ''),
    composition,
    band: resultsBand([result], school),
    heads: T.heads,
    rows,
    kind: 'liste',
  }), 'liste');
  if (!rows.length) return view.append(el('p', { className: 'qv-empty pr-message' }, T.empty));
  view.append(toolbar(button('Afficher / imprimer', print)), el('p', { className: 'qv-hint' }, composition),
    dataTable(T.heads.map((t, i) => ({ t, render: (r) => r.cells[i] })), rows, {}));
  return null;
}
