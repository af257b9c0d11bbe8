// The page "impr_eval" (Imprimer les évaluations): lists of a class's evaluations by subject or
// by student, printed through the preview.
import { db } from '../core/store/store.js';
import { currentUser } from '../core/accounts/session.js';
import { teacherSubjects } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { previewDialog, placeSchoolImages } from '../core/print/print.js';
import { periodCount } from './averages.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { periodLabel, studentName } from './report_cards_logic.js';
import { officialHeading } from './proclamations_doc.js';
import { LIST_TEXTS as T, listedEvaluations, subjectLists, studentLists } from './test_report_cards_lists_logic.js';

const state = { mode: 'subject', subjectId: '', studentId: '', periode: '', type: '', from: '', to: '' };

function listPage(school, list) {
  const page = el('div', { className: `il-page${list.landscape ? ' A4L' : ''}`, dataset: { doc: 'liste' } },
    officialHeading(school), el('div', { className: 'an-title' }, list.title), el('div', { className: 'an-sub' }, list.subtitle),
    el('table', { className: 'an-recap il-table' }, el('thead', null, el('tr', null, list.heads.map((h) => el('th', null, h)))),
      el('tbody', null, list.rows.map((r) => el('tr', null, r.map((c) => el('td', null, c)))))));
  return placeSchoolImages(page, 'liste');
}

function renderLists(view) {
  const doc = db();
  const cls = currentClass();
  if (!cls) { view.append(el('p', { className: 'qv-empty' }, 'Créez d\'abord une classe.')); return; }
  const school = doc.school || {};
  const user = currentUser();
  const subjects = teacherSubjects(doc, user, cls.id);
  const students = activeStudentsOfClass(doc, cls.id);
  if (!subjects.some((s) => s.id === state.subjectId)) state.subjectId = '';
  if (!students.some((s) => s.id === state.studentId)) state.studentId = '';
  const filters = { subjectId: state.mode === 'all' ? '' : state.subjectId, periode: state.periode, type: state.type, from: state.from, to: state.to };
  const evals = listedEvaluations(doc, user, cls, filters);
  const select = (className, options, value, onChange) => {
    const node = el('select', { className: `qv-input ${className}` }, options.map(([v, t]) => el('option', { value: v }, t)));
    node.value = value;
    node.addEventListener('change', () => { onChange(node.value); redrawKeepScroll(); });
    return node;
  };
  const date = (key) => {
    const node = el('input', { type: 'date', className: `qv-input il-${key}`, value: state[key] });
    node.addEventListener('change', () => { state[key] = node.value; redrawKeepScroll(); });
    return node;
  };
  const periods = [['', 'Toutes les périodes'], ...Array.from({ length: periodCount(school) }, (_, i) => [String(i + 1), periodLabel(school, i + 1)])];
  const print = () => {
    if (!evals.length) return notify(T.none, true);
    let lists;
    if (state.mode === 'subject') lists = subjectLists(doc, cls, evals, state.periode ? periodLabel(school, Number(state.periode)) : '');
    else if (state.mode === 'student') {
      const who = students.find((s) => s.id === state.studentId);
      if (!who) return notify(T.chooseStudent, true);
      lists = studentLists(doc, cls, evals, [who]);
    } else lists = studentLists(doc, cls, evals, students);
    previewDialog('Imprimer les évaluations', lists.map((l) => listPage(school, l)), 'liste');
    return null;
  };
  view.append(toolbar(classPicker(() => redrawKeepScroll()),
    el('label', null, 'Impression : ', select('il-mode', [['subject', 'Par matière (toute la classe)'], ['student', 'Par élève (une matière ou toutes)'],
      ['all', 'Tous les élèves : une fiche par élève']], state.mode, (v) => { state.mode = v; })),
    state.mode === 'all' ? null : el('label', null, 'Matière : ', select('il-subject', [['', 'Toutes les matières'], ...subjects.map((s) => [s.id, s.lib])], state.subjectId, (v) => { state.subjectId = v; })),
    state.mode === 'student' ? el('label', null, 'Élève : ', select('il-student', [['', '— choisir —'], ...students.map((s) => [s.id, studentName(s)])], state.studentId, (v) => { state.studentId = v; })) : null,
    el('label', null, 'Période : ', select('il-period', periods, state.periode, (v) => { state.periode = v; })),
    el('label', null, 'Type : ', select('il-type', [['', 'Tous les types'], ['DEV', 'Devoirs'], ['DEFB', 'DEF blancs']], state.type, (v) => { state.type = v; })),
    el('label', null, 'Du ', date('from')), el('label', null, 'Au ', date('to'))));
  view.append(el('p', { className: 'qv-hint il-count' }, T.count(evals.length)), el('p', { className: 'qv-hint' }, T.note),
    toolbar(button('🖨 Aperçu et impression', print)));
}

registerPage({ id: 'impr_eval', title: 'Imprimer les évaluations', icon: '🖨', group: 'Notes et résultats', roles: 'ADSE', render: renderLists });
