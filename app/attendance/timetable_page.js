// The page "edt": the grid of a class (edited by hand or generated), every class at once, the grid
// of a teacher, the periods, Saturday, the copy to other classes and the printouts.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { hasRight, classSubjects } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState, readPref, writePref, readJsonPref } from '../core/shell/state.js';
import { classPicker, currentClass, cycleClasses } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog, infoDialog } from '../core/ui/dialogs.js';
import { printDocuments } from '../core/print/print.js';
import { compareFr } from '../core/values.js';
import { timetableOf, teacherConflicts, workingDays, ROOM_MAX, SATURDAY } from './timetable_logic.js';
import {
  EDT_RIGHT, editableClassIds, setCell, setRoom, setSubjectTeacher, generateTimetable, savePeriods, setSaturday,
  saturdayLessons, copyPlan, copyTimetable, teacherChoices, conflictLines,
} from './timetable_ops.js';
import {
  gridDays, classGrid, classCellLines, teacherGrid, teachersOf, staffLabel, mergeRuns, classSpans, canJoinNext, mergeKey,
  remapMergeKeys, runText, MERGE_PREF, CLOSED, CLOSED_TIP, NO_TEACHER, ROOM_TAKEN,
} from './timetable_grid.js';
import { classSheet, teacherSheet, schoolSheets } from './timetable_print.js';
import { importCard } from './timetable_import_card.js';

const PAGE_ID = 'edt';
const TEACHER_PREF = 'qv_edt_ens';
const TABS = [['classe', 'Par classe'], ['toutes', 'Toutes les classes'], ['ens', 'Par enseignant']];
const PER_PAGE = [2, 3, 4];

export const PAGE_TEXTS = {
  noClass: 'Créez d\'abord les classes.',
  noTeacher: 'Aucun enseignant.',
  noDay: 'Choisissez au moins un jour.',
  replace: 'Remplacer l\'emploi du temps actuel par un emploi du temps généré automatiquement ?',
  periodsHint: 'Une ligne par période. Ajoutez « |R » à la fin pour une récréation.',
  saturdayOff: (n) => `Le samedi n'est plus ouvrable : les ${n} cours placés le samedi sont CONSERVÉS mais masqués, ` +
    'et le samedi ne sera plus compté dans les présences. Continuer ?',
  copyHint: (lib) => `Copie l'emploi du temps de ${lib} vers d'autres classes (les matières sont rapprochées par leur nom). ` +
    'Les enseignants sont ceux des matières de la classe cible ; vérifiez ensuite les conflits.',
  teacherTip: (subject) => `Enseignant de « ${subject} » dans cette classe (toutes les séances de cette matière)`,
};

const state = { days: null, perPage: 3 };

const context = () => ({ user: currentUser(), hooks: { notify, logOperation } });
const mayManage = () => hasRight(db(), currentUser(), EDT_RIGHT);
// The generator, the periods and Saturday concern every class: not a teacher's settings.
const mayManageSchool = () => mayManage() && currentUser()?.role !== 'E';

/*
 * Every change ends here. A notice that is a warning or an error is given its kind after the
 * operation; the control that was in use gets the focus back in the redrawn grid, so that a
 * keyboard user goes on where he was. A refused change of a grid control is redrawn too, so the
 * control shows again what is stored.
 */
function finish(result, focusKey = '') {
  const kind = result.ok && result.kind ? result.kind : '';
  const done = finishOperation(kind ? { ...result, notice: '' } : result);
  if (kind) notify(result.notice, kind);
  if (!done && focusKey) redrawKeepScroll();
  if (focusKey) document.querySelector(`[data-focus="${CSS.escape(focusKey)}"]`)?.focus();
  return done;
}

const note = (text, className = 'qv-sh-card') => el('div', { className }, text);

const mergeKeys = () => new Set(readJsonPref(MERGE_PREF, []).filter((k) => typeof k === 'string'));
const storeMergeKeys = (keys) => writePref(MERGE_PREF, JSON.stringify([...keys]));

function toggleMerge(key) {
  const keys = mergeKeys();
  if (keys.has(key)) keys.delete(key);
  else keys.add(key);
  storeMergeKeys(keys);
  redrawKeepScroll();
  document.querySelector(`[data-focus="${CSS.escape(`join|${key}`)}"]`)?.focus();
}

function tabBar(current) {
  return el('div', { className: 'qv-sh-tabs qv-edt-tabs', role: 'tablist' }, TABS.map(([id, label]) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === current ? ' on' : ''),
    attrs: { 'aria-selected': String(id === current) },
    onclick: () => { uiState.tabs[PAGE_ID] = id; redrawKeepScroll(); },
  }, label)));
}

// ---------------------------------------------------------------- school-wide settings

function openPeriodsDialog() {
  const area = el('textarea', { className: 'qv-input qv-edt-periods', rows: 12, dataset: { noauto: '' }, attrs: { 'aria-label': 'Horaires' } });
  area.value = timetableOf(db()).periodes.join('\n');
  return openDialog('Horaires', el('div', null, el('p', { className: 'qv-hint' }, PAGE_TEXTS.periodsHint), area), [
    { t: 'Annuler', cls: 'sec' },
    // A refused list keeps the dialog open with what was typed.
    { t: 'Enregistrer', fn: () => {
      const result = savePeriods(db(), context(), area.value);
      // This workstation's display merges follow their lessons too.
      if (result.ok) storeMergeKeys(remapMergeKeys(mergeKeys(), result.mapping));
      return finish(result);
    } },
  ], 520).closed;
}

async function generate() {
  if (timetableOf(db()).slots.length && !await confirmDialog(PAGE_TEXTS.replace, 'Générer')) return false;
  return finish(generateTimetable(db(), context()));
}

async function toggleSaturday(box) {
  const worked = box.checked;
  const lessons = saturdayLessons(db());
  if (!worked && lessons && !await confirmDialog(PAGE_TEXTS.saturdayOff(lessons), 'Continuer')) {
    box.checked = true;
    return false;
  }
  return finish(setSaturday(db(), context(), worked), 'saturday');
}

function conflictButton() {
  const count = teacherConflicts(db()).length;
  const node = button(`Vérifier les conflits${count ? ` (${count})` : ''}`,
    () => infoDialog(conflictLines(db()).join('\n'), 'Vérification de l\'emploi du temps'), count ? 'bad' : 'sec');
  node.classList.add('qv-edt-conflicts');
  return node;
}

function openCopyDialog(source) {
  const doc = db();
  const mine = editableClassIds(doc, currentUser());
  const others = (doc.classes || []).filter((c) => c && c.id !== source.id && mine.includes(c.id))
    .sort((a, b) => compareFr(a.lib, b.lib));
  const boxes = others.map((c) => el('input', { type: 'checkbox', value: c.id }));
  const preview = el('div', { className: 'qv-edt-copy-preview', attrs: { 'aria-live': 'polite' } });
  const ticked = () => boxes.filter((b) => b.checked).map((b) => b.value);
  const update = () => {
    const plan = copyPlan(db(), source.id, ticked());
    const n = plan.reduce((s, p) => s + p.slots.length, 0);
    const m = plan.reduce((s, p) => s + p.replaced, 0);
    preview.replaceChildren(
      el('p', null, `Aperçu : ${n} créneau(x) seront copiés ; ${m} créneau(x) existants des classes cochées seront REMPLACÉS.`),
      ...plan.map((p) => el('div', null, `${p.lib} : ${p.slots.length} copié(s), ${p.replaced} remplacé(s)` +
        (p.missing.length ? ` — matière(s) absente(s) de cette classe, non copiée(s) : ${p.missing.join(', ')}` : ''))));
  };
  for (const b of boxes) b.addEventListener('change', update);
  update();
  const body = el('div', null,
    el('p', { className: 'qv-hint' }, PAGE_TEXTS.copyHint(source.lib)),
    el('div', { className: 'qv-edt-copy-list' }, others.map((c, i) => el('label', { className: 'qv-edt-check' }, boxes[i], ` ${c.lib}`))),
    preview);
  return openDialog(`📑 Copier l'emploi du temps de ${source.lib}`, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Appliquer', fn: () => finish(copyTimetable(db(), context(), source.id, ticked())) },
  ], 720).closed;
}

// ---------------------------------------------------------------- the class grid

const cellKey = (day, periode) => `${day}|${periode}`;

function subjectSelect(doc, cls, cell, period, dayName) {
  const key = `subj|${cellKey(cell.day, period.index)}`;
  const select = el('select', {
    className: 'qv-input qv-edt-subj', dataset: { focus: key },
    attrs: { 'aria-label': `${dayName} ${period.label}` },
  }, el('option', { value: '' }, '—'), classSubjects(doc, cls.id).map((s) => el('option', { value: s.id }, s.lib || '')));
  select.value = cell.subject ? cell.subject.id : '';
  select.addEventListener('change', () => finish(setCell(db(), context(), cls.id, cell.day, period.index, select.value), key));
  return select;
}

function roomInput(cls, cell, period, dayName) {
  const key = `room|${cellKey(cell.day, period.index)}`;
  // The room is taken when the field is left: the focus goes on to the teacher list beside it.
  const next = `ens|${cellKey(cell.day, period.index)}`;
  const input = el('input', {
    // A room is a code ("a1", "Labo 2"), written as the school writes it: no typing assistance.
    type: 'text', className: 'qv-input qv-edt-room', placeholder: 'Salle', maxLength: ROOM_MAX, dataset: { focus: key, noauto: '' },
    value: String(cell.slot?.salle ?? ''), attrs: { 'aria-label': `Salle — ${dayName} ${period.label}` },
  });
  input.addEventListener('change', () => finish(setRoom(db(), context(), cls.id, cell.day, period.index, input.value), next));
  return input;
}

function teacherSelect(doc, cell, period, dayName) {
  const key = `ens|${cellKey(cell.day, period.index)}`;
  const { first, groups, ambiguous } = teacherChoices(doc, cell.subject, cell.day, period.index);
  const select = el('select', {
    className: 'qv-input qv-edt-teacher' + (ambiguous ? ' ambiguous' : ''), dataset: { focus: key },
    title: PAGE_TEXTS.teacherTip(cell.subject.lib || ''), attrs: { 'aria-label': `Enseignant — ${dayName} ${period.label}` },
  }, el('option', { value: '' }, first), groups.map((g) => el('optgroup', { label: g.label },
    g.options.map((o) => el('option', { value: o.id }, o.text)))));
  select.value = cell.subject.staffId && groups.some((g) => g.options.some((o) => o.id === cell.subject.staffId)) ? cell.subject.staffId : '';
  select.addEventListener('change', () => finish(setSubjectTeacher(db(), context(), cell.subject.id, select.value), key));
  return select;
}

function cellClass(cell) {
  if (cell.closed) return 'qv-edt-cell closed';
  if (cell.conflict || cell.roomConflict) return 'qv-edt-cell conflict';
  return 'qv-edt-cell' + (cell.subject ? ' filled' : '');
}

function joinButton(cls, cell, period, joined) {
  const key = mergeKey(cls.id, cell.day, period.index);
  return button(joined ? '✂ Annuler la fusion' : '🔗 Fusionner avec la suivante', () => toggleMerge(key), 'sec',
    { className: 'qv-btn sec qv-edt-join', title: 'Affichage seulement : les créneaux restent distincts', dataset: { focus: `join|${key}` } });
}

function editableCell(doc, cls, cell, period, dayName, joinable, keys) {
  if (cell.closed) return el('td', { className: cellClass(cell), title: CLOSED_TIP }, CLOSED);
  const parts = [subjectSelect(doc, cls, cell, period, dayName)];
  if (cell.subject) {
    parts.push(el('div', { className: 'qv-edt-who' }, cell.teacher ? staffLabel(cell.teacher) : NO_TEACHER),
      roomInput(cls, cell, period, dayName), teacherSelect(doc, cell, period, dayName));
    if (cell.roomConflict) parts.push(el('div', { className: 'qv-edt-warn' }, ROOM_TAKEN));
    if (joinable) parts.push(joinButton(cls, cell, period, keys.has(mergeKey(cls.id, cell.day, period.index))));
  }
  return el('td', { className: cellClass(cell), dataset: { cell: cellKey(cell.day, period.index) } }, parts);
}

function classTable(doc, cls, editable) {
  const days = gridDays(doc);
  const grid = classGrid(doc, cls.id, days);
  const head = el('tr', null, el('th', null, 'Horaires'),
    days.map((d) => el('th', { className: d.closed ? 'closed' : '', title: d.closed ? CLOSED_TIP : null }, d.name)));
  const keys = mergeKeys();
  const { spans, joined } = classSpans(grid, days, cls, keys, (cell) => classCellLines(cell, cls));
  const rows = grid.map(({ period, cells }, r) => {
    if (period.isBreak) {
      return el('tr', { className: 'qv-edt-break' }, el('th', null, period.label), el('td', { colSpan: days.length }, period.breakName));
    }
    return el('tr', null, el('th', null, period.label), cells.map((cell, c) => {
      if (editable) return editableCell(doc, cls, cell, period, days[c].name, canJoinNext(grid, r, c, cls), keys);
      if (spans[c][r] === 0) return null;
      const lines = classCellLines(cell, cls).concat(joined[c][r] > 1 ? [runText(joined[c][r])] : []);
      return el('td', { className: cellClass(cell) + (joined[c][r] > 1 ? ' joined' : ''), rowSpan: spans[c][r], title: cell.closed ? CLOSED_TIP : null,
        dataset: { cell: cellKey(cell.day, period.index) } },
      lines.map((line, i) => el(i ? 'div' : 'strong', null, line)));
    }));
  });
  return el('div', { className: 'qv-table qv-edt-wrap' }, el('table', { className: 'qv-edt-grid' }, el('thead', null, head), el('tbody', null, rows)));
}

function printOne(page, what) {
  if (printDocuments([page], true)) logOperation('Impression · Emploi du temps', what);
}

function renderClassTab(view, doc) {
  const cls = currentClass();
  if (!cls) { view.append(note(PAGE_TEXTS.noClass)); return; }
  const editable = mayManage() && editableClassIds(doc, currentUser()).includes(cls.id);
  const school = mayManageSchool();
  const saturday = el('input', { type: 'checkbox', checked: workingDays(doc).includes(SATURDAY), dataset: { focus: 'saturday' } });
  saturday.addEventListener('change', () => { void toggleSaturday(saturday); });
  view.append(toolbar(
    classPicker(() => redrawKeepScroll()),
    conflictButton(),
    button('🖨 Imprimer', () => printOne(classSheet(db(), cls, mergeKeys()), cls.lib), 'sec'),
    editable ? button('📑 Dupliquer vers…', () => { void openCopyDialog(cls); }, 'sec') : null));
  if (school) {
    view.append(el('div', { className: 'qv-toolbar qv-edt-settings' },
      button('⚙ Générer automatiquement', () => { void generate(); }),
      button('Horaires', () => { void openPeriodsDialog(); }, 'sec'),
      el('label', { className: 'qv-edt-check' }, saturday, ' Samedi est un jour ouvrable')));
  }
  view.append(classTable(doc, cls, editable));
}

// ---------------------------------------------------------------- every class, one teacher

function renderSchoolTab(view, doc) {
  const classes = cycleClasses();
  if (!classes.length) { view.append(note(PAGE_TEXTS.noClass)); return; }
  const working = workingDays(doc);
  if (!state.days) state.days = working.slice();
  state.days = state.days.filter((d) => working.includes(d));
  const dayBoxes = gridDays(doc, false).map((d) => {
    const box = el('input', { type: 'checkbox', checked: state.days.includes(d.day), dataset: { focus: `day|${d.day}` } });
    box.addEventListener('change', () => {
      state.days = box.checked ? [...state.days, d.day] : state.days.filter((x) => x !== d.day);
      redrawKeepScroll();
      document.querySelector(`[data-focus="day|${d.day}"]`)?.focus();
    });
    return el('label', { className: 'qv-edt-check' }, box, ` ${d.name}`);
  });
  const per = el('select', { className: 'qv-input', dataset: { focus: 'perpage' } }, PER_PAGE.map((n) => el('option', { value: String(n) }, String(n))));
  per.value = String(state.perPage);
  per.addEventListener('change', () => {
    state.perPage = Number(per.value);
    redrawKeepScroll();
    document.querySelector('[data-focus="perpage"]')?.focus();
  });
  const pages = state.days.length ? schoolSheets(doc, classes, state.days, state.perPage, mergeKeys()) : [];
  // The day boxes wrap on their own line: the toolbar would fold them into its menu.
  view.append(el('div', { className: 'qv-edt-days' }, el('span', null, 'Jours à afficher :'), dayBoxes));
  view.append(toolbar(el('label', null, 'Classes par page : ', per),
    button('🖨 Imprimer (paysage, 7e → 8e → 9e)', () => {
      if (!state.days.length) { notify(PAGE_TEXTS.noDay, true); return; }
      if (printDocuments(schoolSheets(db(), cycleClasses(), state.days, state.perPage, mergeKeys()), true)) {
        logOperation('Impression · Emploi du temps', `Toutes les classes (${classes.length})`);
      }
    }, 'sec')));
  view.append(state.days.length ? el('div', { className: 'qv-edt-preview' }, pages) : note(PAGE_TEXTS.noDay));
}

function renderTeacherTab(view, doc) {
  const teachers = teachersOf(doc);
  if (!teachers.length) { view.append(note(PAGE_TEXTS.noTeacher)); return; }
  const remembered = readPref(TEACHER_PREF, '');
  const staff = teachers.find((t) => t.id === remembered) || teachers[0];
  const select = el('select', { className: 'qv-input', dataset: { focus: 'teacher' }, attrs: { 'aria-label': 'Enseignant' } },
    teachers.map((t) => el('option', { value: t.id }, staffLabel(t))));
  select.value = staff.id;
  select.addEventListener('change', () => {
    writePref(TEACHER_PREF, select.value);
    redrawKeepScroll();
    document.querySelector('[data-focus="teacher"]')?.focus();
  });
  const { days, rows, hours } = teacherGrid(doc, staff.id);
  const spans = days.map((_, c) => mergeRuns(rows.map((r) => r.cells[c].lines.join(' '))));
  view.append(toolbar(el('label', null, 'Enseignant : ', select), el('strong', { className: 'qv-edt-hours' }, `${hours} heure(s) par semaine`),
    button('🖨 Imprimer', () => printOne(teacherSheet(db(), staff), staffLabel(staff)), 'sec')));
  const body = rows.map((row, r) => el('tr', { className: row.period.isBreak ? 'qv-edt-break' : '' },
    el('th', null, row.period.label),
    row.cells.map((cell, c) => {
      if (spans[c][r] === 0) return null;
      const filled = cell.lines.length && !row.period.isBreak;
      return el('td', { className: 'qv-edt-cell' + (filled ? ' filled' : ''), rowSpan: spans[c][r] },
        cell.lines.map((line, i) => el(i ? 'div' : 'strong', null, line)));
    })));
  view.append(el('div', { className: 'qv-table qv-edt-wrap' }, el('table', { className: 'qv-edt-grid' },
    el('thead', null, el('tr', null, el('th', null, 'Horaires'), days.map((d) => el('th', null, d.name)))),
    el('tbody', null, body))));
}

function render(view) {
  const doc = db();
  if (!(doc.classes || []).some(Boolean)) { view.append(note(PAGE_TEXTS.noClass)); return; }
  const tab = TABS.some(([id]) => id === uiState.tabs[PAGE_ID]) ? uiState.tabs[PAGE_ID] : 'classe';
  // The import of a class's grid from a PDF or Word file takes this place, above the tabs.
  view.append(el('div', { className: 'qv-edt-import', dataset: { slot: 'edt-import' } }, mayManageSchool() ? importCard() : null));
  view.append(tabBar(tab));
  if (tab === 'toutes') renderSchoolTab(view, doc);
  else if (tab === 'ens') renderTeacherTab(view, doc);
  else renderClassTab(view, doc);
}

registerPage({ id: PAGE_ID, title: 'Emploi du temps', icon: '🗓️', group: 'Élèves', roles: 'ADSE', render });
