// The grade book's pages: "notes" (the term grid and its tools) and "devmois" (monthly tests with
// their blank entry sheets and recap). The evaluations register is registered by its own module.
import { db, scheduleSave } from '../core/store/store.js';
import { currentUser } from '../core/accounts/session.js';
import { addRights, isUnlinkedTeacher, UNLINKED_TEACHER_TEXT, classSubjects } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { navigateTo } from '../core/shell/navigation.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { el, button, toolbar, popupMenu } from '../core/ui/dom.js';
import { todayIso, formatDecimal2, formatDateFr } from '../core/values.js';
import { compositionScale } from '../core/settings/formula.js';
import { formulaText } from '../core/settings/settings_page.js';
import { printDocuments } from '../core/print/print.js';
import { reportError } from '../core/ui/errors.js';
import { isFirstCycleClass } from './levels.js';
import { activeStudentsOfClass, subjectScale, isCounted } from './classes_logic.js';
import {
  GRADE_TEXTS, MONTH_CODES, MONTHS, periodLabel, periodChoices, defaultMonth, schoolMonthOf, trimesterCount, gridHint,
  numberText, classResults, studentName, headingTextColour, pagesOf,
} from './grades_logic.js';
import { ensureGrades, markGrid, gradeClass, gradeClassPicker } from './grades_grid.js';
import {
  openSheetDialog, openCsvImport, openWorkbookDialog, downloadClassCsv, openHistory, openCopyDialog, openClearDialog, openGradePhoto,
} from './grades_import.js';
import { renderEvaluations } from './evaluations_page.js';
import { renderMonthProclamation } from './proclamations_month.js';

addRights([{ key: 'notes.create' }, { key: 'notes.edit' }, { key: 'notes.validate' }, { key: 'notes.view' }]);

const ROLES = 'ADSE';

// The displayed trimester: "Annuel" and months fall back to period 1.
function termPeriod(school) {
  const p = Number(uiState.period);
  return Number.isInteger(p) && p >= 1 && p <= trimesterCount(school) ? p : 1;
}

function monthPeriod() {
  const p = String(uiState.gradeMonth || '');
  return MONTH_CODES.includes(p) ? p : defaultMonth(schoolMonthOf(todayIso()));
}

function periodSelect(choices, value, onChange, label = 'Période : ') {
  const node = el('select', { className: 'qv-input qv-gr-period' }, choices.map(([v, t]) => el('option', { value: v }, t)));
  node.value = String(value);
  node.addEventListener('change', () => onChange(node.value));
  return el('label', { className: 'qv-gr-period-label' }, label, node);
}

function moreMenu(items) {
  const hold = el('span', { className: 'qv-hold', hidden: true },
    items.map(([text, fn]) => button(text, () => { Promise.resolve(fn()).catch(reportError); }, 'sec')));
  const anchor = button('⋯ Plus d\'options', () => popupMenu(anchor, hold), 'sec', { attrs: { 'aria-haspopup': 'menu' } });
  return el('span', null, anchor, hold);
}

const notice = (text, className = 'qv-sh-note') => el('div', { className }, text);

function renderTerm(view) {
  ensureGrades();
  const doc = db();
  const cls = gradeClass();
  const redraw = () => redrawKeepScroll();
  if (!cls) { view.append(notice(GRADE_TEXTS.noClass, 'qv-sh-card')); return; }
  const period = termPeriod(doc.school);
  const bar = toolbar(gradeClassPicker(redraw),
    periodSelect(periodChoices(doc.school), period, (v) => { uiState.period = v; redraw(); }),
    moreMenu([
      ['Importer des notes (CSV)', () => openCsvImport(cls, period)],
      ['Modèle CSV de la classe', () => downloadClassCsv(cls, period)],
      ['🗑 Vider des notes…', () => openClearDialog(cls, period)],
      ['📥 Notes par Excel', () => openSheetDialog(cls, period)],
      ['Importer un classeur complet', () => openWorkbookDialog(cls, period, cycleClasses())],
      ['📋 Copier des notes', () => openCopyDialog(cls)],
      ['Historique des imports', () => openHistory()],
      ['Saisie par photo', () => openGradePhoto(cls, period)],
      ['Devoirs et DEF blancs', () => navigateTo('evaluations')],
    ]));
  view.append(bar);
  if (isUnlinkedTeacher(currentUser())) view.append(notice(UNLINKED_TEACHER_TEXT, 'qv-sh-note qv-gr-warn'));
  if (isFirstCycleClass(cls)) {
    view.append(notice('1er cycle : les notes du trimestre viennent des devoirs validés (Évaluations).', 'qv-sh-card'));
    return;
  }
  const subjects = classSubjects(doc, cls.id);
  if (!subjects.length) { view.append(notice(GRADE_TEXTS.noSubjects, 'qv-sh-card')); return; }
  const scale = compositionScale(doc.school);
  view.append(el('p', { className: 'qv-sh-muted qv-gr-hint' }, gridHint(doc.school, formulaText())));
  view.append(el('h2', { className: 'qv-gr-title' }, `${cls.lib} — ${periodLabel(doc.school, period)}`));
  view.append(markGrid({
    cls, period, subjects, students: activeStudentsOfClass(doc, cls.id), average: true,
    onClear: (subject) => openClearDialog(cls, period, subject.id),
    columns: () => [{ field: 'cl', label: 'Classe', max: 20 }, { field: 'co', label: 'Compo', max: scale }],
  }));
}

// ---------------------------------------------------------------- months

const MONTH_TABS = [['saisie', 'Saisie des notes'], ['proclamation', 'Proclamation du mois'], ['vierge', 'Fiche de saisie vierge'], ['recap', 'Récapitulatif']];

const monthColumn = (cls) => (subject) => (isFirstCycleClass(cls)
  ? [{ field: 'cl', label: `Note /${numberText(subjectScale(subject))}`, max: subjectScale(subject) }]
  : [{ field: 'cl', label: 'Devoir /20', max: 20 }]);

function blankSheets(doc, cls, subjects) {
  const students = activeStudentsOfClass(doc, cls.id);
  return subjects.map((subject) => el('div', { className: 'qv-gr-print', dataset: { doc: 'fiche_devoir' } },
    el('h3', null, `FICHE DE SAISIE DU DEVOIR DU MOIS — ${subject.lib} — ${cls.lib}`),
    el('table', { className: 'qv-gr-sheet' },
      el('thead', null, el('tr', null, ['N°', 'Prénoms et nom', isFirstCycleClass(cls) ? 'Note' : 'Devoir /20', 'Observations']
        .map((t) => el('th', null, t)))),
      el('tbody', null, students.map((s, i) => el('tr', null, el('td', null, String(i + 1)), el('td', null, studentName(s)),
        el('td'), el('td')))))));
}

function recapSheet(doc, cls, subjects, period) {
  const shown = subjects.filter((s) => s.mode !== 'Masquée');
  const first = isFirstCycleClass(cls);
  const { rows } = classResults(doc, cls, period, activeStudentsOfClass(doc, cls.id), shown);
  const cell = (r, s) => {
    const e = doc.grades?.[`${period}|${r.student.id}|${s.id}`];
    if (!first) return formatDecimal2(r.subjects[s.id]);
    if (typeof e?.cl !== 'number') return '';
    return numberText(Number(e.nb) > 0 ? e.cl * subjectScale(s) / Number(e.nb) : e.cl * subjectScale(s) / 20);
  };
  return el('div', { className: 'qv-gr-print', dataset: { doc: 'recap_mois' } },
    el('h3', null, `RÉCAPITULATIF — ${periodLabel(doc.school, period)} — ${cls.lib}`),
    el('table', { className: 'qv-gr-sheet' },
      el('thead', null, el('tr', null, el('th', null, 'N°'), el('th', null, 'Élève'), shown.map((s) => el('th', null, s.lib)))),
      el('tbody', null, rows.map((r, i) => el('tr', null, el('td', null, String(i + 1)), el('td', null, studentName(r.student)),
        shown.map((s) => el('td', { className: 'n' }, cell(r, s))))))));
}

function renderMonth(view) {
  ensureGrades();
  const doc = db();
  const cls = gradeClass();
  const redraw = () => redrawKeepScroll();
  if (!cls) { view.append(notice(GRADE_TEXTS.noClass, 'qv-sh-card')); return; }
  const period = monthPeriod();
  // First-cycle tests are kept here: the evaluations tab of the hub is for levels 7 and above.
  const tabs = isFirstCycleClass(cls) ? [...MONTH_TABS, ['devoirs', 'Devoirs du trimestre']] : MONTH_TABS;
  const tab = tabs.some(([id]) => id === uiState.tabs.devmois) ? uiState.tabs.devmois : 'saisie';
  view.append(toolbar(gradeClassPicker(redraw),
    periodSelect(MONTH_CODES.map((c, i) => [c, MONTHS[i]]), period, (v) => { uiState.gradeMonth = v; redraw(); }, 'Mois : ')));
  view.append(el('div', { className: 'qv-gr-tabs', role: 'tablist' }, tabs.map(([id, label]) => el('button', {
    type: 'button', className: 'qv-btn' + (id === tab ? '' : ' sec'), role: 'tab', attrs: { 'aria-selected': String(id === tab) },
    onclick: () => { uiState.tabs.devmois = id; redraw(); },
  }, label))));
  if (isUnlinkedTeacher(currentUser())) view.append(notice(UNLINKED_TEACHER_TEXT, 'qv-sh-note qv-gr-warn'));
  if (tab === 'devoirs') { renderEvaluations(view, { bar: false }); return; }
  const subjects = classSubjects(doc, cls.id);
  if (!subjects.length) { view.append(notice(GRADE_TEXTS.noSubjects, 'qv-sh-card')); return; }
  view.append(el('h2', { className: 'qv-gr-title' }, `${cls.lib} — ${periodLabel(doc.school, period)}`));
  if (tab === 'saisie') {
    view.append(markGrid({ cls, period, subjects, students: activeStudentsOfClass(doc, cls.id), average: false, columns: monthColumn(cls) }));
    return;
  }
  if (tab === 'proclamation') { renderMonthProclamation(view, doc, cls, period); return; }
  const pages = tab === 'vierge' ? blankSheets(doc, cls, subjects.filter(isCountedOrShown)) : [recapSheet(doc, cls, subjects, period)];
  view.append(toolbar(button('🖨 Imprimer', () => { printDocuments(pages, false); }, 'sec')), ...pages);
}

const isCountedOrShown = (s) => isCounted(s) || s.mode === 'Facultative';

// ---------------------------------------------------------------- verification sheet

const ROWS_PER_PAGE = 24;

function verificationPages(doc, cls, period, deadline) {
  const subjects = classSubjects(doc, cls.id).filter(isCountedOrShown);
  const month = String(period).startsWith('M');
  const colour = doc.school?.fvCouleur || '';
  const headStyle = colour ? { background: colour, color: headingTextColour(colour) } : null;
  const students = activeStudentsOfClass(doc, cls.id);
  const mark = (s, j, f) => numberText(doc.grades?.[`${period}|${s.id}|${j.id}`]?.[f]);
  const head = () => el('thead', null,
    el('tr', null, el('th', { rowSpan: month ? 1 : 2, style: headStyle }, 'N°'), el('th', { rowSpan: month ? 1 : 2, style: headStyle }, 'Élève'),
      subjects.map((j) => el('th', { colSpan: month ? 1 : 2, style: headStyle }, j.lib))),
    month ? null : el('tr', null, subjects.flatMap((j) => [el('th', { style: headStyle }, 'Classe'), el('th', { style: headStyle }, 'Compo')])));
  const claim = `Vérifiez vos notes et signalez toute erreur à l'administration${deadline ? `, avant le ${formatDateFr(deadline)}` : ''}.`;
  return pagesOf(students.map((s, i) => [s, i]), ROWS_PER_PAGE).map((rows, p) => el('div', { className: 'A4L qv-gr-fverif', dataset: { doc: 'fverif' } },
    p === 0 || doc.school?.fvRepeter ? el('h3', null, `FICHE DE VÉRIFICATION DES NOTES — ${cls.lib} — ${periodLabel(doc.school, period)}`) : null,
    p === 0 ? el('p', null, claim) : null,
    el('table', { className: 'qv-gr-sheet' }, p === 0 || doc.school?.fvRepeter ? head() : null,
      el('tbody', null, rows.map(([s, i]) => el('tr', null, el('td', null, String(i + 1)), el('td', null, studentName(s)),
        subjects.flatMap((j) => (month ? [el('td', { className: 'n' }, mark(s, j, 'cl'))]
          : [el('td', { className: 'n' }, mark(s, j, 'cl')), el('td', { className: 'n' }, mark(s, j, 'co'))]))))))));
}

// The sheet's heading colour and repetition are the school's print preferences.
function setSheetOption(key, value) {
  const school = db().school;
  if (value === '' || value === false) delete school[key];
  else school[key] = value;
  scheduleSave();
  redrawKeepScroll();
}

function renderVerification(view) {
  ensureGrades();
  const doc = db();
  const cls = gradeClass();
  const redraw = () => redrawKeepScroll();
  if (!cls) { view.append(notice(GRADE_TEXTS.noClass, 'qv-sh-card')); return; }
  const choices = periodChoices(doc.school, { months: true });
  const period = choices.some(([v]) => v === String(uiState.fvPeriod)) ? String(uiState.fvPeriod) : String(termPeriod(doc.school));
  const deadline = el('input', { type: 'date', className: 'qv-input', value: uiState.fvDeadline || '' });
  deadline.addEventListener('change', () => { uiState.fvDeadline = deadline.value; redraw(); });
  const colour = el('input', { type: 'color', className: 'qv-input', value: doc.school?.fvCouleur || '#1f3864' });
  colour.addEventListener('change', () => setSheetOption('fvCouleur', colour.value));
  const repeat = el('input', { type: 'checkbox', checked: !!doc.school?.fvRepeter });
  repeat.addEventListener('change', () => setSheetOption('fvRepeter', repeat.checked ? 1 : false));
  const pages = verificationPages(doc, cls, period, uiState.fvDeadline || '');
  view.append(toolbar(gradeClassPicker(redraw),
    periodSelect(choices, period, (v) => { uiState.fvPeriod = v; redraw(); }),
    el('label', null, 'Réclamations avant le : ', deadline),
    el('label', null, 'Couleur de l\'en-tête : ', colour),
    button('Couleur d\'origine', () => setSheetOption('fvCouleur', ''), 'sec'),
    el('label', null, repeat, ' Répéter l\'en-tête sur chaque page'),
    button('🖨 Imprimer', () => { printDocuments(pages, true); }, 'sec')));
  view.append(...pages);
}

registerPage({ id: 'notes', title: 'Notes', icon: '📝', group: 'Notes et résultats', roles: ROLES, render: renderTerm });
registerPage({ id: 'fverif', title: 'Fiche de vérification des notes', icon: '🔎', group: 'Notes et résultats', roles: ROLES,
  render: renderVerification });
registerPage({ id: 'devmois', title: 'Devoirs mensuels', icon: '🗓', group: 'Notes et résultats', roles: ROLES, render: renderMonth });
