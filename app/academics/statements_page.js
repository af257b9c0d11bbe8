// The page "releve": the annual statement of marks of a class or of one student, one A4
// landscape page per student, the stamp only.
import { db } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { dataTable } from '../core/ui/table.js';
import { previewDialog, placeSchoolImages } from '../core/print/print.js';
import { averageText } from './averages.js';
import { rankText } from './ranks.js';
import { studentName } from './report_cards_logic.js';
import { STATEMENT_TEXTS as T, statementsOf, scaleSuffix } from './statements_logic.js';

// Column widths in pixels, the whole scaled to 90 % of the page.
const WIDTHS = { subject: 173, coef: 40, mark: 64.5, signature: 138 };
const SCALE = 0.9;
let chosen = '';

function statementPage(school, s) {
  const px = (w) => `${w * SCALE}px`;
  const cols = [WIDTHS.subject, WIDTHS.coef, ...s.blocks.flatMap(() => [0, 1, 2, 3].map(() => WIDTHS.mark)), WIDTHS.signature];
  const blockCells = (values, cls) => values.map((v) => el('td', { className: cls || null }, v));
  const table = el('table', { className: 'st-table' },
    el('colgroup', null, cols.map((w) => el('col', { style: { width: px(w) } }))),
    el('thead', null,
      el('tr', null, el('th', { rowSpan: 2 }, T.subjects), el('th', { rowSpan: 2 }, T.coef),
        s.blocks.map((b) => el('th', { colSpan: 4 }, b)), el('th', { rowSpan: 2 }, T.signature)),
      el('tr', null, s.blocks.flatMap(() => T.columns.map((c) => el('th', { className: 'st-small' }, c))))),
    el('tbody', null,
      s.rows.map((r) => el('tr', null, el('td', { className: 'st-subject' }, r.label), el('td', null, r.coef),
        r.cells.flatMap((c) => blockCells(c)), el('td'))),
      el('tr', { className: 'st-total' }, el('td', { className: 'st-subject' }, T.total), el('td', null, s.total.coef),
        s.blocks.flatMap((_, p) => [el('td', { colSpan: 3 }), el('td', { className: 'st-bold' }, s.total.points[p] || '')]),
        el('td', { className: 'st-bold' }, T.annual)),
      el('tr', { className: 'st-total' }, el('td', { className: 'st-subject' }, T.general), el('td'),
        s.blocks.map((_, p) => el('td', { colSpan: 4, className: 'st-bold' }, s.averages[p] || '')),
        el('td', { className: 'st-bold' }, s.annual))));
  const page = el('div', { className: 'st-page A4L', dataset: { doc: 'releve' } },
    el('div', { className: 'st-head' }, el('div', { className: 'st-left' }, T.left),
      el('div', { className: 'st-right' }, T.right.map((t) => el('div', null, t)))),
    el('div', { className: 'st-title' }, T.title),
    el('div', { className: 'st-ident' },
      el('div', null, el('span', null, `CAP de : ${s.head.cap}`), el('span', null, `Prénom : ${s.head.prenoms}`)),
      el('div', null, el('span', null, `Ecole de : ${s.head.school}`), el('span', null, `Nom de l’élève : ${s.head.nom}`),
        el('span', null, `Année Scolaire : ${s.head.annee}`))),
    table,
    el('p', { className: 'st-nb' }, T.nb),
    el('p', { className: 'st-place' }, T.place),
    el('div', { className: 'st-signs' }, T.signatures.map((t, i) => el('div', null, el('b', null, t),
      i === 2 && school.directeur ? el('div', { className: 'st-director' }, school.directeur) : null))));
  return placeSchoolImages(page, 'releve', { logo: false });
}

function renderStatements(view) {
  const doc = db();
  const school = doc.school || {};
  const cls = currentClass();
  if (!cls) return view.append(el('p', { className: 'qv-empty' }, "Aucune classe : créez d'abord les classes."));
  const all = statementsOf(doc, cls.id);
  if (!all.result.rows.some((r) => r.student.id === chosen)) chosen = '';
  const select = el('select', { className: 'qv-input st-student' }, el('option', { value: '' }, '— toute la classe —'),
    all.result.rows.map((r) => el('option', { value: r.student.id }, studentName(r.student))));
  select.value = chosen;
  select.addEventListener('change', () => { chosen = select.value; });
  const show = (studentId) => {
    const { statements, empty } = statementsOf(doc, cls.id, studentId);
    const message = view.querySelector('.st-message');
    if (empty && message) {
      message.replaceChildren(empty);
      message.hidden = false;
    }
    if (empty) return null;
    const title = `${T.title} — ${cls.lib}${statements.length === 1 ? ` — ${studentName(statements[0].row.student)}` : ''}`;
    return previewDialog(title, statements.map((x) => statementPage(school, x.statement)), 'releve', true);
  };
  view.append(toolbar(classPicker(() => redrawKeepScroll()), el('label', null, 'Élève : ', select),
    button('Afficher / imprimer', () => show(chosen))),
  el('p', { className: 'qv-hint' }, T.note), el('p', { className: 'qv-empty st-message', hidden: !all.empty }, all.empty));
  if (all.empty) return null;
  const suffix = scaleSuffix(cls);
  view.append(dataTable([
    { t: 'Rang', render: (x) => rankText(x.row.rank, x.row.tied) },
    { t: 'Élève', render: (x) => studentName(x.row.student) },
    { t: 'Moy. annuelle', render: (x) => `${averageText(x.row.average)}${suffix}` },
    { t: 'Relevé', render: (x) => button('Relevé', () => show(x.row.student.id), 'sec') },
  ], all.statements, {}));
  return null;
}

registerPage({ id: 'releve', title: 'Relevé annuel', icon: '📜', group: 'Documents', roles: 'ADS', render: renderStatements });
