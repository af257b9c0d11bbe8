// The page "evaluations": the register of the class's tests and mock exams, the evaluation form,
// the marks grid of one evaluation with its sheet, import and photo entry, and its life cycle.
import { db } from '../core/store/store.js';
import { currentUser } from '../core/accounts/session.js';
import { hasRight, teacherSubjects, classSubjects } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog, confirmDialog, formDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { downloadFile } from '../core/ui/files.js';
import { reportError } from '../core/ui/errors.js';
import { templateWorkbook, XLSX_TYPE } from '../core/formats/xlsx_writer.js';
import { todayIso, formatDateFr, formatDecimal2 } from '../core/values.js';
import { isFirstCycleClass } from './levels.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { periodLabel, numberText, studentName } from './grades_logic.js';
import {
  TYPE_LABELS, EVAL_TEXTS, EVAL_FILE_TEXTS, evalName, isDraft, evalById, typesFor, evaluationsOf, evalMark, evalStats,
  saveEvaluation, setEvalMark, validateEvaluation, reopenEvaluation, publishEvaluation, unpublishEvaluation,
  deleteQuestion, deleteEvaluation, evalSheetFile, readEvalSheet, evalPreview, saveEvalImport, gridLine, countLine,
} from './evaluations_logic.js';
import { finishOperation } from '../core/operations.js';
import { opContext, guardInput, markInput, moveByKeys, ensureGrades, gradeClass, gradeClassPicker } from './grades_grid.js';
import { previewDialog, fileRows, importImpossible, photoDialog } from './grades_import.js';

const mayWrite = () => hasRight(db(), currentUser(), 'notes.create') || hasRight(db(), currentUser(), 'notes.edit');
const mayValidate = () => hasRight(db(), currentUser(), 'notes.validate');
const year = () => db().school?.annee || '';
const trimesterText = (p) => periodLabel(db().school, p);
const subjectOf = (ev) => classSubjects(db(), ev.classId).find((s) => s.id === ev.subjectId) || null;
const classOfEval = (ev) => (db().classes || []).find((c) => c && c.id === ev.classId) || null;

function done(result) {
  if (!finishOperation(result, { redraw: false })) return false;
  redrawKeepScroll();
  return true;
}

// ---------------------------------------------------------------- form

function formFields(cls, first) {
  const subjects = teacherSubjects(db(), currentUser(), cls).map((s) => [s.id, s.lib]);
  const periods = [1, 2, 3].slice(0, Number(db().school?.trimestres) === 2 ? 2 : 3).map((p) => [String(p), trimesterText(p)]);
  return [
    first ? null : { k: 'type', label: 'Type', type: 'select', opts: typesFor(cls).map((t) => [t, TYPE_LABELS[t]]) },
    { k: 'no', label: 'Numéro (1, 2, 3… ou plus)', type: 'text' },
    { k: 'subjectId', label: 'Matière', type: 'select', opts: subjects },
    { k: 'periode', label: 'Période', type: 'select', opts: periods },
    { k: 'date', label: 'Date', type: 'date' },
    first ? null : { k: 'coef', label: 'Coefficient', type: 'text' },
    { k: 'max', label: first ? 'Barème : total des points du devoir (10, 20 ou autre)' : 'Note maximale', type: 'text' },
    { k: 'lib', label: first ? 'Nom du devoir (vous le choisissez : Devoirs du mois de novembre…)' : 'Intitulé (facultatif)' },
    { k: 'comment', label: 'Commentaire (facultatif)', type: 'textarea' },
  ].filter(Boolean);
}

export function openEvalForm(cls, id = null) {
  const ev = id ? evalById(db(), id) : null;
  const first = isFirstCycleClass(cls);
  const subjects = teacherSubjects(db(), currentUser(), cls);
  const trimester = Number(uiState.period);
  const values = ev
    ? { ...ev, no: String(ev.no), periode: String(ev.periode), coef: numberText(ev.coef), max: numberText(ev.max) }
    : { type: 'DEV', no: '', subjectId: subjects[0]?.id || '', periode: String([1, 2, 3].includes(trimester) ? trimester : 1),
      date: todayIso(), coef: '1', max: '20', lib: '', comment: '' };
  const title = ev ? `Modifier — ${evalName(ev)}` : `Nouvelle évaluation — ${cls.lib}`;
  return formDialog(title, formFields(cls, first), values, (read) => {
    const result = saveEvaluation(db(), opContext(), cls, ev ? ev.id : null, { ...read, type: first ? 'DEV' : read.type });
    return done(result) || !result.error;
  }, 620).closed;
}

// ---------------------------------------------------------------- grid of one evaluation

async function importEvalRows(evId, rows) {
  const doc = db();
  const ev = evalById(doc, evId);
  if (!isDraft(ev)) { await importImpossible(EVAL_TEXTS.validatedImport); return false; }
  const read = readEvalSheet(doc, rows, ev, classOfEval(ev), subjectOf(ev));
  if (!read.ok) { await importImpossible(read.error); return false; }
  const preview = evalPreview(doc, ev, read);
  return previewDialog(`Aperçu de l'import — ${evalName(ev)}`, preview, (confirmed) => saveEvalImport(db(), opContext(), ev.id, preview, confirmed));
}

function evalPhoto(ev, cls) {
  const students = activeStudentsOfClass(db(), cls.id);
  photoDialog(`Saisie assistée par photo — ${cls.lib} — ${subjectOf(ev)?.lib ?? ''} — ${trimesterText(ev.periode)}`, students,
    [{ key: 'note', label: 'Note', max: Number(ev.max), rangeText: EVAL_TEXTS.range }],
    (values) => {
      const rows = [['MATRICULE', 'NOM', 'PRÉNOM', `NOTE /${numberText(ev.max)}`]];
      for (const s of students) if (values.has(s.id)) rows.push([s.mat ?? '', s.nom ?? '', s.prenoms ?? '', values.get(s.id).note]);
      return importEvalRows(ev.id, rows);
    });
}

export function openEvalGrid(evId) {
  ensureGrades();
  const doc = db();
  const ev = evalById(doc, evId);
  if (!ev) return null;
  const cls = classOfEval(ev);
  const subject = subjectOf(ev);
  const students = activeStudentsOfClass(doc, cls.id);
  const editable = isDraft(ev) && mayWrite();
  const count = el('p', { className: 'qv-gr-count' });
  const recount = () => { count.textContent = countLine(evalStats(db(), ev), ev.max); };
  recount();
  const fileInput = el('input', { type: 'file', className: 'qv-hold', accept: '.xlsx,.csv', hidden: true });
  fileInput.addEventListener('change', () => {
    const file = fileInput.files?.[0];
    fileInput.value = '';
    fileRows(file, { csv: true, texts: EVAL_FILE_TEXTS }).then((rows) => rows && importEvalRows(ev.id, rows)).then((saved) => {
      if (saved) handle.close();
    }).catch(reportError);
  });
  const tools = editable ? el('div', { className: 'qv-toolbar' },
    button('Modèle Excel', () => {
      const file = evalSheetFile(db(), ev, cls, subject);
      downloadFile(file.name, templateWorkbook(file.sheets), XLSX_TYPE);
    }, 'sec'),
    button('Importer un fichier', () => fileInput.click(), 'sec'),
    button('Saisie par photo', () => { handle.close(); evalPhoto(ev, cls); }, 'sec'), fileInput) : null;
  const rows = students.map((s, i) => {
    const input = markInput(evalMark(doc, ev.id, s.id), ev.max, { disabled: !editable, dataset: { s: s.id, row: i, col: 0 } });
    guardInput(input, {
      max: Number(ev.max), rangeText: EVAL_TEXTS.range,
      commit: (value) => {
        if (!finishOperation(setEvalMark(db(), opContext(), ev.id, s.id, value), { redraw: false })) return false;
        recount();
        return true;
      },
    });
    return el('tr', { dataset: { id: s.id } }, el('td', { className: 'n' }, String(i + 1)), el('td', null, s.mat ?? ''),
      el('td', null, studentName(s)), el('td', null, input));
  });
  const table = el('table', { className: 'qv-grade-grid qv-ev-grid' }, el('thead', null, el('tr', null,
    ['N°', 'Matricule', 'Élève', `Note /${numberText(ev.max)}`].map((t) => el('th', null, t)))), el('tbody', null, rows));
  moveByKeys(table);
  const status = `Statut : ${ev.valid} — Publication : ${ev.publi}.` + (Number(cls.niveau) >= 7 ? ` ${EVAL_TEXTS.apart}` : '');
  const body = el('div', { className: 'qv-ev-box' }, el('p', null, gridLine(doc, ev, cls, subject, trimesterText(ev.periode))),
    el('p', { className: 'qv-ev-status' }, status), ev.comment ? el('p', { className: 'qv-sh-muted' }, ev.comment) : null,
    tools, count, el('div', { className: 'qv-tscroll' }, table));
  const step = (fn) => () => {
    if (!done(fn(db(), opContext(), ev.id))) return false;
    return true;
  };
  const buttons = [{ t: 'Fermer', cls: 'sec' }];
  if (mayValidate()) {
    if (isDraft(ev)) buttons.push({ t: 'Valider l\'évaluation', fn: step(validateEvaluation) });
    else {
      buttons.push({ t: 'Rouvrir', cls: 'sec', fn: step(reopenEvaluation) });
      buttons.push(ev.publi === 'Publiée' ? { t: 'Retirer la publication', cls: 'sec', fn: step(unpublishEvaluation) }
        : { t: 'Publier', fn: step(publishEvaluation) });
    }
  }
  const handle = openDialog(`${evalName(ev)} — ${cls.lib}`, body, buttons, 820);
  handle.closed.then(() => redrawKeepScroll(), reportError);
  return handle;
}

// ---------------------------------------------------------------- list

async function removeEval(ev) {
  if (!await confirmDialog(deleteQuestion(db(), ev), 'Supprimer')) return false;
  return done(deleteEvaluation(db(), opContext(), ev.id));
}

// BAR: false when drawn inside another page that already shows the class picker.
export function renderEvaluations(view, { bar = true } = {}) {
  ensureGrades();
  const doc = db();
  const cls = gradeClass();
  const redraw = () => redrawKeepScroll();
  if (!cls) { view.append(el('div', { className: 'qv-sh-card' }, "Créez d'abord une classe.")); return; }
  const f = uiState.evalFilters || (uiState.evalFilters = { type: '', subjectId: '', periode: '' });
  const filter = (key, pairs) => {
    const node = el('select', { className: 'qv-input' }, pairs.map(([v, t]) => el('option', { value: v }, t)));
    node.value = f[key];
    node.addEventListener('change', () => { f[key] = node.value; redraw(); });
    return node;
  };
  const subjects = teacherSubjects(doc, currentUser(), cls);
  view.append(toolbar(bar ? gradeClassPicker(redraw) : null,
    filter('type', [['', 'Tous les types'], ...typesFor(cls).map((t) => [t, TYPE_LABELS[t]])]),
    filter('subjectId', [['', 'Toutes les matières'], ...subjects.map((s) => [s.id, s.lib])]),
    filter('periode', [['', 'Toutes les périodes'], ...[1, 2, 3].map((p) => [String(p), trimesterText(p)])]),
    mayWrite() ? button('➕ Nouvelle évaluation', () => { openEvalForm(cls).catch(reportError); }) : null));
  if (Number(cls.niveau) >= 7) view.append(el('div', { className: 'qv-sh-note' }, EVAL_TEXTS.listApart));
  const list = evaluationsOf(doc, currentUser(), cls.id, year(), f);
  const lib = (ev) => subjectOf(ev)?.lib ?? '';
  const cols = [
    { t: 'Évaluation', render: (ev) => evalName(ev) },
    { t: 'Matière', render: lib },
    { t: 'Période', render: (ev) => trimesterText(ev.periode) },
    { t: 'Date', render: (ev) => formatDateFr(ev.date) },
    { t: 'Coef.', cls: 'n', render: (ev) => numberText(ev.coef) },
    { t: 'Sur', cls: 'n', render: (ev) => numberText(ev.max) },
    { t: 'Notes', cls: 'n', render: (ev) => { const s = evalStats(doc, ev); return `${s.count}/${s.students}`; } },
    { t: 'Moyenne', cls: 'n', render: (ev) => formatDecimal2(evalStats(doc, ev).mean) },
    { t: 'Statut', render: (ev) => ev.valid },
    { t: 'Publication', render: (ev) => ev.publi },
    {
      t: '', render: (ev) => el('span', { className: 'qv-ev-actions' },
        button(isDraft(ev) ? 'Saisir' : 'Ouvrir', () => openEvalGrid(ev.id), 'sec'),
        isDraft(ev) && mayWrite() ? button('Modifier', () => { openEvalForm(cls, ev.id).catch(reportError); }, 'sec') : null,
        isDraft(ev) && mayWrite() ? button('Supprimer', () => { removeEval(ev).catch(reportError); }, 'bad') : null),
    },
  ];
  view.append(dataTable(cols, list, { empty: EVAL_TEXTS.empty }));
}

registerPage({ id: 'evaluations', title: 'Évaluations', icon: '🧪', group: 'Notes et résultats', roles: 'ADSE', render: (view) => renderEvaluations(view) });
