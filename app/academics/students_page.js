// The students pages: "eleves" (the enrolment list with its filters, group actions and exports),
// "dossiers" (the student files) and "dossiers_incomplets" (files still missing items).
import { db, changeCount } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { hasProfile, can } from '../core/accounts/session.js';
import { useRights, refusalText } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { cycleClasses, cycleStudents, selectedCycle } from '../core/shell/cycle.js';
import { setStudentOpener } from '../core/shell/globalsearch.js';
import { readJsonPref, writePref } from '../core/shell/state.js';
import { el, button, toolbar, clear, append } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog, formDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { searchBox } from '../core/ui/search.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { compareFr, formatDateFr } from '../core/values.js';
import { printDocuments } from '../core/print/print.js';
import { studentMoney } from './students_hooks.js';
import { levelNumber } from './levels.js';
import { classById } from './classes_logic.js';
import {
  RIGHTS, STATUSES, GROUP_PROFILES, PROPOSAL_FIELDS, TEXTS, studentById, studentName, chipsFrom, filterStudents,
  proposalMissing, fileMissing, proposalOf, moveStudents, setStatus, checkDeleteStudent, deleteStudent, saveProposalData,
  exportRows, SELECTION_HEADERS,
} from './students_logic.js';
import { openEnrolmentForm, operationContext } from './enrolment_form.js';
import { openStudentFile, enrolmentSheet } from './students_file.js';
import { openImportDialog, downloadTemplate } from './students_import.js';

useRights(Object.values(RIGHTS));

const CHIPS_KEY = 'qv_elv';
const CHIPS = [['nouveaux', 'Nouveaux'], ['debiteurs', 'Débiteurs'], ['incomplets', 'Dossiers incomplets'],
  ['filles', 'Filles'], ['garcons', 'Garçons']];
const DEBTOR_PROFILES = 'ADC';

const state = { search: '', selected: new Set() };

const readChips = () => chipsFrom(readJsonPref(CHIPS_KEY, null));
const writeChips = (chips) => writePref(CHIPS_KEY, JSON.stringify(chips));
const sortedCycleClasses = () => cycleClasses()
  .sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));

function balanceReader(doc) {
  const stamp = changeCount();
  const { balance } = studentMoney();
  return (s) => balance(doc, s, stamp);
}

/*
 * The cycle's students in name order, kept while the document is unchanged: the list is drawn
 * again at every key typed in its search box, and sorting 6,000 names takes tens of milliseconds.
 * filterStudents sorts again what it keeps, which costs little on a list already in order.
 */
let sorted = null;
function studentsInOrder(doc) {
  const all = cycleStudents();
  const key = { doc, students: doc.students, count: changeCount(), cycle: selectedCycle(), length: all.length };
  if (sorted && Object.keys(key).every((k) => sorted.key[k] === key[k])) return sorted.list;
  const names = new Map(all.map((s) => [s, studentName(s)]));
  sorted = { key, list: all.slice().sort((a, b) => compareFr(names.get(a), names.get(b))) };
  return sorted.list;
}

function exportCsv(name, rows) {
  downloadFile(name, csvText(rows), CSV_TYPE + ';charset=utf-8');
}

// ---------------------------------------------------------------- group actions

function classChoiceDialog(ids) {
  const doc = db();
  const classes = sortedCycleClasses();
  const select = el('select', { className: 'qv-input', id: 'qv-stu-move-class' }, classes.map((c) => el('option', { value: c.id }, c.lib)));
  const names = ids.map((id) => studentById(doc, id)).filter(Boolean).map(studentName);
  const body = el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span qv-sh-note' }, 'Les notes déjà saisies restent rattachées à l\'élève ; les matières de la nouvelle classe peuvent différer.'),
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Nouvelle classe'), select),
    el('ul', { className: 'qv-span qv-stu-list' }, names.map((n) => el('li', null, n))));
  return openDialog(`Changer de classe — ${ids.length} élève(s)`, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Déplacer', fn: async () => {
      const cls = classById(db(), select.value);
      if (!cls) { notify(TEXTS.classMissing, true); return false; }
      if (!await confirmDialog(`${ids.length} élève(s) seront déplacés vers ${cls.lib}. Confirmer ?`, 'Déplacer')) return false;
      const done = finishOperation(moveStudents(db(), operationContext(), ids, cls.id));
      if (done) state.selected.clear();
      return done;
    } },
  ], 560).closed;
}

function statusDialog(ids) {
  const select = el('select', { className: 'qv-input', id: 'qv-stu-status' }, STATUSES.map((s) => el('option', { value: s }, s)));
  const body = el('div', { className: 'qv-form' },
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Nouveau statut'), select));
  return openDialog(`Changer le statut — ${ids.length} élève(s)`, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Appliquer', fn: async () => {
      if (!await confirmDialog(`${ids.length} élève(s) passeront au statut « ${select.value} ». Confirmer ?`, 'Appliquer')) return false;
      return finishOperation(setStatus(db(), operationContext(), ids, select.value));
    } },
  ], 460).closed;
}

async function removeStudent(id) {
  const check = checkDeleteStudent(db(), operationContext(), id);
  if (!check.ok) return finishOperation(check);
  if (!await confirmDialog(check.question, 'Supprimer')) return false;
  const done = finishOperation(deleteStudent(db(), operationContext(), id));
  if (done) state.selected.delete(id);
  return done;
}

function exportSelection(ids) {
  const doc = db();
  const students = ids.map((id) => studentById(doc, id)).filter(Boolean);
  exportCsv('eleves_selection.csv', exportRows(doc, students, SELECTION_HEADERS));
  logOperation('Export sélection élèves', `${students.length} élève(s)`);
}

async function printSheets(ids) {
  const doc = db();
  const students = ids.map((id) => studentById(doc, id)).filter((s) => s && classById(doc, s.classId));
  const skipped = ids.length - students.length;
  const noPhone = students.filter((s) => !s.tel).map(studentName);
  const incomplete = students.filter((s) => fileMissing(doc, s).length).map(studentName);
  try {
    if (students.length) await printDocuments(students.map((s) => enrolmentSheet(doc, s)));
  } catch (error) {
    notify(`Impression impossible : ${error?.message || error}`, true);
    return;
  }
  const report = [`${students.length} fiche(s) d'inscription.`];
  if (skipped) report.push(`${skipped} élève(s) sans classe valide ignoré(s).`);
  if (noPhone.length) report.push(`Téléphone du parent manquant : ${noPhone.join(', ')}.`);
  if (incomplete.length) report.push(`Dossiers incomplets : ${incomplete.join(', ')}.`);
  await openDialog('Rapport — documents en masse', el('p', { className: 'qv-pre' }, report.join('\n')), [{ t: 'OK' }]).closed;
}

function proposalDialog(id) {
  const s = studentById(db(), id);
  if (!s) return Promise.resolve(null);
  const fields = [{ k: 'naiss', label: 'Date de naissance', type: 'date' }, { k: 'lieu', label: 'Lieu de naissance' },
    ...PROPOSAL_FIELDS.map((f) => ({ k: f.k, label: f.label, type: f.type, opts: f.opts, span: f.type === 'checkbox' }))];
  const values = { naiss: s.naiss, lieu: s.lieu, ...proposalOf(db(), s.id) };
  return formDialog(`Renseignements — ${studentName(s)}`, fields, values, (read) => {
    const result = saveProposalData(db(), operationContext(), id, read);
    finishOperation(result);
    return result.ok || !result.error;
  }, 760).closed;
}

// ---------------------------------------------------------------- the list

function statusTag(s) {
  return el('span', { className: 'qv-stu-tag ' + (s.statut === 'Ancien' ? 'qv-stu-old' : 'qv-stu-new') }, s.statut || '—');
}

function proposalTag(doc, s) {
  const missing = proposalMissing(doc, s);
  const complete = missing.length === 0;
  return el('button', {
    type: 'button', className: 'qv-stu-tag ' + (complete ? 'qv-stu-ok' : 'qv-stu-miss'),
    title: complete ? 'Dossier complet' : `Manque : ${missing.join(', ')}`, onclick: () => { void proposalDialog(s.id); },
  }, complete ? 'complet' : `${missing.length} manquant(s)`);
}

function columns(doc, onPick) {
  const manage = hasProfile(GROUP_PROFILES);
  const cols = [
    { t: 'N°', cls: 'n', render: (s, i) => String(i + 1) },
    { t: 'Matricule', k: 'mat' },
    { t: 'Prénoms et nom', render: (s) => el('strong', null, studentName(s)) },
    { t: '☑', render: (s) => el('input', {
      type: 'checkbox', className: 'qv-stu-pick', checked: state.selected.has(s.id), dataset: { id: s.id },
      attrs: { 'aria-label': `Sélectionner ${studentName(s)}` },
      onchange: (e) => { if (e.target.checked) state.selected.add(s.id); else state.selected.delete(s.id); onPick(); },
    }) },
    { t: 'Sexe', k: 'sexe' },
    { t: 'Naissance', render: (s) => formatDateFr(s.naiss) },
    { t: 'Classe', render: (s) => classById(doc, s.classId)?.lib || '—' },
    { t: 'Statut', render: statusTag },
    { t: 'Parent', k: 'parent' },
    { t: 'Renseign. proposition', render: (s) => proposalTag(doc, s) },
    { t: '', render: (s) => el('span', { className: 'qv-stu-actions' },
      button('Dossier', () => { void openStudentFile(s.id); }, 'sec'),
      can(RIGHTS.edit) ? button('Modifier', () => { void openEnrolmentForm(s.id); }, 'sec') : null,
      button('Fiche', () => { void printSheets([s.id]); }, 'sec'),
      manage ? button('✕', () => { void removeStudent(s.id); }, 'bad', { title: 'Supprimer', attrs: { 'aria-label': `Supprimer ${studentName(s)}` } }) : null) },
  ];
  return cols;
}

function groupBar(bar, shown, redraw) {
  clear(bar);
  const ids = [...state.selected].filter((id) => studentById(db(), id));
  bar.append(button('☑ Tout sélectionner (affichés)', () => {
    for (const s of shown) state.selected.add(s.id);
    redraw();
  }, 'sec'));
  if (!ids.length) {
    bar.append(el('span', { className: 'qv-sh-muted' }, 'Cochez des élèves (colonne ☑) pour afficher les actions groupées.'));
    return;
  }
  bar.append(el('strong', { className: 'qv-stu-count' }, `${ids.length} sélectionné(s)`));
  if (hasProfile('ADS')) bar.append(button('📄 Fiches d\'inscription', () => { void printSheets(ids); }, 'sec'));
  if (hasProfile(GROUP_PROFILES)) {
    bar.append(button('🏫 Changer de classe…', () => { void classChoiceDialog(ids); }, 'sec'),
      button('🏷 Changer le statut…', () => { void statusDialog(ids); }, 'sec'));
  }
  bar.append(button('⬇ Exporter la sélection', () => exportSelection(ids), 'sec'),
    button('✕ Désélectionner', () => { state.selected.clear(); redraw(); }, 'sec'));
}

function renderStudents(view) {
  const doc = db();
  if (!can(RIGHTS.view)) {
    view.append(el('p', { className: 'qv-sh-muted' }, refusalText(RIGHTS.view)));
    return;
  }
  if (!(doc.classes || []).some(Boolean)) {
    view.append(el('div', { className: 'qv-sh-card' }, el('p', null, TEXTS.noClassYet)));
    return;
  }
  let chips = readChips();
  const search = searchBox((_, folded) => { state.search = folded; drawList(); }, 'Nom, matricule, classe, parent…');
  search.value = state.search;
  search.classList.add('qv-stu-search');
  view.append(toolbar(
    can(RIGHTS.create) ? button('➕ Nouvelle inscription', () => { void openEnrolmentForm(null); }) : null,
    search,
    can(RIGHTS.create) ? button('📥 Importer (Excel)', () => { void openImportDialog(); }, 'sec') : null,
    button('📄 Modèle Excel à remplir', downloadTemplate, 'sec'),
    button('Exporter (CSV)', () => exportCsv('eleves.csv', exportRows(db(), (db().students || []).filter(Boolean))), 'sec')));
  const chipRow = el('div', { className: 'qv-stu-chips', role: 'group', attrs: { 'aria-label': 'Filtres' } });
  const bar = el('div', { className: 'qv-stu-group' });
  const count = el('p', { className: 'qv-sh-muted qv-stu-total' });
  const tableHolder = el('div');
  view.append(chipRow, bar, count, tableHolder);

  const drawChips = () => {
    const any = Object.values(chips).some(Boolean) || !!state.search;
    const chip = (key, label) => el('button', {
      type: 'button', className: 'qv-stu-chip' + (chips[key] ? ' on' : ''), attrs: { 'aria-pressed': String(!!chips[key]) },
      onclick: () => { chips = { ...chips, [key]: !chips[key] }; writeChips(chips); drawList(); },
    }, label);
    append(clear(chipRow),
      el('button', { type: 'button', className: 'qv-stu-chip' + (Object.values(chips).some(Boolean) ? '' : ' on'),
        onclick: () => { chips = chipsFrom(null); writeChips(chips); drawList(); } }, 'Tous'),
      ...CHIPS.filter(([key]) => key !== 'debiteurs' || hasProfile(DEBTOR_PROFILES)).map(([key, label]) => chip(key, label)),
      any ? el('button', { type: 'button', className: 'qv-stu-chip qv-stu-reset', onclick: () => {
        chips = chipsFrom(null); writeChips(chips); state.search = ''; search.value = ''; drawList();
      } }, '↺ Réinitialiser les filtres') : null);
  };

  function drawList() {
    const now = db();
    const all = studentsInOrder(now);
    const active = hasProfile(DEBTOR_PROFILES) ? chips : { ...chips, debiteurs: false };
    const shown = filterStudents(now, all, { search: state.search, chips: active }, balanceReader(now));
    drawChips();
    count.textContent = `${shown.length} élève(s) affiché(s) sur ${all.length}`;
    const redraw = () => drawList();
    groupBar(bar, shown, redraw);
    clear(tableHolder).append(dataTable(columns(now, () => groupBar(bar, shown, redraw)), shown, { empty: 'Aucun élève.' }));
  }
  drawList();
}

// ---------------------------------------------------------------- files pages

function renderFiles(view, incompleteOnly) {
  if (!can(RIGHTS.view)) {
    view.append(el('p', { className: 'qv-sh-muted' }, refusalText(RIGHTS.view)));
    return;
  }
  const holder = el('div');
  let needle = '';
  const draw = () => {
    const now = db();
    const base = incompleteOnly ? cycleStudents().filter((s) => fileMissing(now, s).length) : cycleStudents();
    const shown = filterStudents(now, base, { search: needle });
    clear(holder).append(el('p', { className: 'qv-sh-muted' }, `${shown.length} élève(s)`), dataTable([
      { t: 'Matricule', k: 'mat' },
      { t: 'Prénoms et nom', render: (s) => el('strong', null, studentName(s)) },
      { t: 'Classe', render: (s) => classById(now, s.classId)?.lib || '—' },
      incompleteOnly ? { t: 'Manque', render: (s) => fileMissing(now, s).join(', ') } : { t: 'Statut', render: statusTag },
      { t: '', render: (s) => el('span', { className: 'qv-stu-actions' },
        button('Dossier', () => { void openStudentFile(s.id); }, 'sec'),
        incompleteOnly && can(RIGHTS.edit) ? button('Compléter', () => { void openEnrolmentForm(s.id); }, 'sec') : null) },
    ], shown, { empty: incompleteOnly ? 'Tous les dossiers sont complets.' : 'Aucun élève.' }));
  };
  view.append(toolbar(searchBox((_, folded) => { needle = folded; draw(); }, 'Nom, matricule, classe, parent…')), holder);
  draw();
}

registerPage({ id: 'eleves', title: 'Inscriptions (élèves)', icon: '🎓', group: 'Élèves', roles: 'ADSCE', ro: 'CE', render: renderStudents });
registerPage({ id: 'dossiers', title: 'Dossiers des élèves', icon: '🗂', group: 'Élèves', roles: 'ADSCE', ro: 'CE',
  render: (view) => renderFiles(view, false) });
registerPage({ id: 'dossiers_incomplets', title: 'Dossiers à compléter', icon: '📋', group: 'Élèves', roles: 'ADS',
  render: (view) => renderFiles(view, true) });

setStudentOpener((id) => { void openStudentFile(id); });

export { openEnrolmentForm, openStudentFile, proposalDialog };
