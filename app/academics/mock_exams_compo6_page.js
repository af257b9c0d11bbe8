// The page "compo6" (Composition 6e année): the composed subjects of a trimester with their
// maxima, the grid of marks, the individual statements (one, two or four to a page) and the
// class table.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { previewDialog, placeSchoolImages } from '../core/print/print.js';
import { classSubjects } from '../core/accounts/rights.js';
import { compareFr, formatDateFr, todayIso } from '../core/values.js';
import { operationContext } from './classes_page.js';
import { classesOf, averageText, shortText } from './averages.js';
import { rankText } from './ranks.js';
import { levelNumber } from './levels.js';
import { studentName, periodLabel } from './report_cards_logic.js';
import { officialHeading } from './proclamations_doc.js';
import {
  COMPO6_TEXTS as T, addComposedSubject, removeComposedSubject, setComposedMax, setComposedMark, compositionResult,
} from './mock_exams_compo6_logic.js';

const NOTE = 'En 6e année, la composition de chaque trimestre se fait dans quelques matières seulement (en général quatre). '
  + 'Il n\'y a pas de note de classe ici : seulement la note de composition. Les matières composées et leurs barèmes peuvent être '
  + 'définis ici ou par l\'enseignant depuis son portail.';
const state = { classId: '', trimester: 1, perPage: 1 };

const op = (result) => { if (finishOperation(result, { redraw: false })) redrawKeepScroll(); return result.ok; };

function statement(doc, cls, result, row) {
  const school = doc.school || {};
  const subjects = new Map(classSubjects(doc, cls.id).map((s) => [s.id, s]));
  return el('div', { className: 'c6-statement' },
    officialHeading(school),
    el('div', { className: 'c6-title' }, 'RELEVÉ DE LA COMPOSITION'),
    el('div', { className: 'c6-sub' }, `${periodLabel(school, state.trimester)} - ${school.annee || ''}`),
    el('div', null, `Élève : ${studentName(row.student)}   Matricule : ${row.student.matricule || '—'}`), el('div', null, `Classe : ${cls.lib}`),
    el('table', { className: 'c6-table' }, el('thead', null, el('tr', null, el('th', null, 'Matière'), el('th', null, 'Note'))),
      el('tbody', null, result.subs.map((s, i) => el('tr', null, el('td', null, subjects.get(s.subjectId)?.lib || '—'),
        el('td', null, row.marks[i] === null ? '—' : `${shortText(row.marks[i])} / ${s.max}`))),
      el('tr', { className: 'c6-total' }, el('td', null, 'TOTAL'), el('td', null, `${shortText(row.total)} / ${row.totalMax}`)))),
    el('div', { className: 'c6-boxes' }, [['MOYENNE', `${averageText(row.average, '—')} / 20`], ['RANG', row.average === null ? '—' : `${rankText(row.rank, row.tied)} / ${result.ranked.length}`],
      ['MENTION', row.mention || '—']].map(([l, v]) => el('div', null, el('span', null, l), el('b', null, v)))),
    el('div', { className: 'c6-signs' }, el('div', null, 'Le Parent'),
      el('div', null, `${school.ville || 'Bamako'}, le ${formatDateFr(todayIso())}`, el('br'), el('b', null, 'LE DIRECTEUR'), el('br'), school.directeur || '')));
}

function printStatements(doc, cls, result, rows) {
  const withMarks = rows.filter((r) => r.average !== null);
  if (!withMarks.length) return notify('Aucun relevé à imprimer : aucune note saisie.', true);
  const pages = [];
  for (let i = 0; i < withMarks.length; i += state.perPage) {
    const page = el('div', { className: `c6-page c6-per${state.perPage}`, dataset: { doc: 'releve' } },
      withMarks.slice(i, i + state.perPage).map((r) => statement(doc, cls, result, r)));
    pages.push(placeSchoolImages(page, 'releve', { logo: false }));
  }
  previewDialog(`Relevés de la composition — ${cls.lib}`, pages, 'releve');
  return null;
}

function printClassTable(doc, cls, result) {
  if (!result.subs.length) return notify('Définissez d\'abord les matières composées.', true);
  const subjects = new Map(classSubjects(doc, cls.id).map((s) => [s.id, s]));
  const rows = [...result.ranked, ...result.rows.filter((r) => r.average === null).sort((a, b) => compareFr(studentName(a.student), studentName(b.student)))];
  const page = el('div', { className: 'c6-page', dataset: { doc: 'liste' } }, officialHeading(doc.school || {}),
    el('div', { className: 'c6-title' }, `Composition - ${cls.lib} - ${periodLabel(doc.school, state.trimester)}`),
    el('table', { className: 'c6-table' },
      el('thead', null, el('tr', null, ['Rang', 'Élève', ...result.subs.map((s) => `${subjects.get(s.subjectId)?.lib || '—'} /${s.max}`), 'Total', 'Moyenne /20', 'Mention'].map((h) => el('th', null, h)))),
      el('tbody', null, rows.map((r) => el('tr', null, [r.average === null ? '—' : rankText(r.rank, r.tied), studentName(r.student),
        ...r.marks.map((m) => (m === null ? '—' : shortText(m))), `${shortText(r.total)}/${r.totalMax}`, averageText(r.average, '—'), r.mention || '—'].map((c) => el('td', null, c)))))));
  previewDialog(`Composition - ${cls.lib}`, [placeSchoolImages(page, 'liste')], 'liste');
  return null;
}

function renderCompo6(view) {
  const doc = db();
  const classes = classesOf(doc).filter((c) => levelNumber(c.niveau) === 6).sort((a, b) => compareFr(a.lib, b.lib));
  view.append(el('p', { className: 'qv-hint' }, NOTE));
  if (!classes.length) { view.append(el('p', { className: 'qv-empty' }, 'Aucune classe de 6e année n\'est créée.')); return; }
  const cls = classes.find((c) => c.id === state.classId) || classes[0];
  state.classId = cls.id;
  const result = compositionResult(doc, cls, state.trimester);
  const select = (className, options, value, onChange) => {
    const node = el('select', { className: `qv-input ${className}` }, options.map(([v, t]) => el('option', { value: String(v) }, t)));
    node.value = String(value);
    node.addEventListener('change', () => { onChange(node.value); redrawKeepScroll(); });
    return node;
  };
  view.append(toolbar(
    el('label', null, 'Classe ', select('c6-class', classes.map((c) => [c.id, c.lib]), cls.id, (v) => { state.classId = v; })),
    el('label', null, 'Trimestre ', select('c6-trim', [1, 2, 3].map((p) => [p, periodLabel(doc.school, p)]), state.trimester, (v) => { state.trimester = Number(v); })),
    button('Imprimer le tableau de classe', () => printClassTable(db(), cls, compositionResult(db(), cls, state.trimester)), 'sec'),
    el('label', null, 'Relevés par page ', select('c6-per', [[1, '1 (page entière)'], [2, '2 par page'], [4, '4 par page']], state.perPage, (v) => { state.perPage = Number(v); })),
    button('Imprimer tous les relevés', () => { const r = compositionResult(db(), cls, state.trimester); printStatements(db(), cls, r, r.rows); })));
  const subjects = classSubjects(doc, cls.id);
  const byId = new Map(subjects.map((s) => [s.id, s]));
  const maxBox = (s) => {
    const input = el('input', { className: 'qv-input c6-max', type: 'number', min: '1', max: '100', value: String(s.max) });
    input.addEventListener('change', () => { if (!op(setComposedMax(db(), operationContext(), cls.id, state.trimester, s.subjectId, input.value))) input.value = String(s.max); });
    return input;
  };
  view.append(el('h3', null, 'Matières composées de ce trimestre'), result.subs.length
    ? el('ul', { className: 'c6-subs' }, result.subs.map((s) => el('li', null, byId.get(s.subjectId)?.lib || '—', ' sur ', maxBox(s), ' ',
      button('Retirer', () => op(removeComposedSubject(db(), operationContext(), cls.id, state.trimester, s.subjectId)), 'sec'))))
    : el('p', { className: 'qv-empty' }, 'Aucune matière composée pour l\'instant. Ajoutez-les ci-dessous (ou attendez l\'envoi de l\'enseignant).'));
  const pick = el('select', { className: 'qv-input c6-pick' }, el('option', { value: '' }, '- choisir une matière -'),
    subjects.filter((s) => !result.subs.some((x) => x.subjectId === s.id)).map((s) => el('option', { value: s.id }, s.lib)));
  const max = el('input', { className: 'qv-input c6-newmax', type: 'number', min: '1', max: '100', value: '20' });
  view.append(toolbar(pick, el('label', null, 'barème ', max),
    button('Ajouter', () => op(addComposedSubject(db(), operationContext(), cls.id, state.trimester, pick.value, max.value)))));
  view.append(el('h3', null, `Notes de composition - ${cls.lib} - ${periodLabel(doc.school, state.trimester)}`));
  if (!result.subs.length) { view.append(el('p', { className: 'qv-empty' }, T.noSubject)); return; }
  view.append(el('table', { className: 'df-grid c6-grid' },
    el('thead', null, el('tr', null, el('th', null, 'Élève'), result.subs.map((s) => el('th', null, `${byId.get(s.subjectId)?.lib || '—'} /${s.max}`)),
      el('th', null, 'Moyenne /20'), el('th', null, ''))),
    el('tbody', null, result.rows.map((row) => el('tr', { dataset: { student: row.student.id } }, el('td', { className: 'df-student' }, studentName(row.student)),
      result.subs.map((s, i) => {
        const input = el('input', { className: 'qv-input df-mark', inputMode: 'decimal', value: row.marks[i] === null ? '' : String(row.marks[i]).replace('.', ',') });
        input.addEventListener('change', () => {
          const r = setComposedMark(db(), operationContext(), cls.id, state.trimester, row.student.id, s.subjectId, input.value);
          finishOperation(r, { redraw: false });
          input.classList.toggle('df-bad', !r.ok);
        });
        return el('td', null, input);
      }),
      el('td', { className: 'df-computed' }, averageText(row.average, '—')),
      el('td', null, button('Relevé', () => printStatements(db(), cls, compositionResult(db(), cls, state.trimester), [row]), 'sec')))))),
  el('p', { className: 'qv-hint' }, 'La moyenne = total des points divisé par le total des barèmes, ramené sur 20. Les notes sont enregistrées dès que vous quittez la case.'));
}

registerPage({ id: 'compo6', title: 'Composition 6e année', icon: '📝', group: 'Notes et résultats', roles: 'ADS', render: renderCompo6 });
