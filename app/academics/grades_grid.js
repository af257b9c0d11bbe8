// The mark inputs of the grade book: the typing guard (refused characters, format and range, with
// the shake, the refusal sound and the toast), the lazy upgrade of the grade records before they
// are read, and the grid of a class for a trimester or a month. A committed mark updates only its
// own cells and the averages and ranks; the grid is never rebuilt while typing.
import { db, scheduleSave, changeCount } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { mayEditSubject, subjectTeacher, teacherClassIds } from '../core/accounts/rights.js';
import { currentClass, classPicker, cycleClasses, setCurrentClass } from '../core/shell/cycle.js';
import { el } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { beep } from '../core/ui/sound.js';
import { formatDecimal2, newId } from '../core/values.js';
import { staffName } from './classes_logic.js';
import {
  checkMarkText, refusedChar, GRADE_TEXTS, writeMark, upgradeGrades, classResults, rankText, numberText, shownMark,
  gradeKey, isExempt, studentName,
} from './grades_logic.js';

const SIGNAL_GAP_MS = 1200;
const SHAKE_MS = 500;
const ROW_SLICE_MS = 30;
const ROWS_PER_FRAME = 8;

export function opContext() {
  const doc = db();
  return {
    user: currentUser(), hooks: { notify: (m) => notify(m, true), logOperation }, newId: () => newId(),
    now: new Date().toISOString(), year: doc?.school?.annee || '',
  };
}

// Told of every written class or composition mark ({ period, studentId, subjectId, field, value }):
// the parent-message queue listens here.
const markListeners = [];
export function onGradeChange(fn) {
  markListeners.push(fn);
}

export function tellGradeChange(change) {
  for (const fn of markListeners) fn(change);
}

// ---------------------------------------------------------------- the class on show

// A teacher works in his own classes only; the others in every class of the cycle.
function allowedClasses() {
  const user = currentUser();
  const classes = cycleClasses();
  if (!user || user.role !== 'E') return classes;
  const ids = teacherClassIds(db(), user);
  return classes.filter((c) => ids.includes(c.id));
}

export function gradeClass() {
  const cls = currentClass();
  const allowed = allowedClasses();
  if (cls && allowed.some((c) => c.id === cls.id)) return cls;
  if (!allowed.length) return null;
  setCurrentClass(allowed[0].id);
  return currentClass();
}

export function gradeClassPicker(onChange) {
  const user = currentUser();
  if (!user || user.role !== 'E') return classPicker(onChange);
  const list = allowedClasses();
  const current = gradeClass();
  const node = el('select', { className: 'qv-input', disabled: list.length === 0 }, list.map((c) => el('option', { value: c.id }, c.lib || '')));
  node.value = current ? current.id : '';
  node.addEventListener('change', () => {
    setCurrentClass(node.value);
    if (onChange) onChange(currentClass());
  });
  return el('label', { className: 'qv-class-picker' }, 'Classe : ', node);
}

let upgradedDoc = null;
let upgradedAt = -1;

/*
 * Grade records are brought to their current form, and the first-cycle marks recomputed, before
 * they are read when a change was recorded or the document replaced since the last time. Reading
 * alone never saves: only a change made here is saved, once.
 */
export function ensureGrades() {
  const doc = db();
  if (!doc) return;
  if (doc === upgradedDoc && changeCount() === upgradedAt) return;
  const ctx = opContext();
  if (upgradeGrades(doc, { year: ctx.year, newId: ctx.newId, now: ctx.now })) scheduleSave();
  upgradedDoc = doc;
  upgradedAt = changeCount();
}

// ---------------------------------------------------------------- typing guard

let lastSignal = -Infinity;

export function refuseInput(input, message) {
  input.classList.remove('qv-shake');
  void input.offsetWidth;
  input.classList.add('qv-shake');
  setTimeout(() => input.classList.remove('qv-shake'), SHAKE_MS);
  const now = Date.now();
  if (now - lastSignal < SIGNAL_GAP_MS) return;
  lastSignal = now;
  beep();
  notify(message, true);
}

// The guard's reactions, shared by an input guarded alone and by the inputs of a grid guarded
// together. A refused value puts back what the input held when it was focused (before any focus:
// the value it was drawn with).
const starts = new WeakMap();
const startOf = (input) => (starts.has(input) ? starts.get(input) : input.defaultValue);

function guardFocus(input) {
  starts.set(input, input.value);
  input.select?.();
}

function guardBeforeInput(e, input) {
  if (e.data && [...e.data].some(refusedChar)) {
    e.preventDefault();
    refuseInput(input, GRADE_TEXTS.onlyDigits);
  }
}

function guardTyped(input, options) {
  const result = checkMarkText(input.value, options.max, options.rangeText);
  if (result.ok) return;
  input.value = startOf(input);
  refuseInput(input, result.error);
}

function guardChange(input, options) {
  const result = checkMarkText(input.value, options.max, options.rangeText);
  if (!result.ok) {
    input.value = startOf(input);
    refuseInput(input, result.error);
    return;
  }
  if (options.commit(result.value, input) === false) {
    input.value = startOf(input);
    return;
  }
  input.value = result.value === null ? '' : numberText(result.value);
  starts.set(input, input.value);
}

/*
 * Guards a mark input. OPTIONS: { max, rangeText(max), commit(value, input) → true when written }.
 */
export function guardInput(input, options) {
  starts.set(input, input.value);
  input.addEventListener('focus', () => guardFocus(input));
  input.addEventListener('beforeinput', (e) => guardBeforeInput(e, input));
  input.addEventListener('input', () => guardTyped(input, options));
  input.addEventListener('change', () => guardChange(input, options));
  return input;
}

/*
 * Guards every mark input (".qv-mark") inside BOX with one set of listeners on BOX, so that a grid
 * of a thousand inputs costs no more listeners than one. OPTIONS_OF(input) gives that input's
 * options, as for guardInput.
 */
export function guardMarks(box, optionsOf) {
  const mark = (e) => (e.target.classList?.contains('qv-mark') ? e.target : null);
  box.addEventListener('focusin', (e) => { const input = mark(e); if (input) guardFocus(input); });
  box.addEventListener('beforeinput', (e) => { const input = mark(e); if (input) guardBeforeInput(e, input); });
  box.addEventListener('input', (e) => { const input = mark(e); if (input) guardTyped(input, optionsOf(input)); });
  box.addEventListener('change', (e) => { const input = mark(e); if (input) guardChange(input, optionsOf(input)); });
  return box;
}

export function markInput(value, max, props = {}) {
  return el('input', {
    type: 'text', className: 'qv-input qv-mark', inputMode: 'decimal', autocomplete: 'off',
    value: value === null || value === undefined ? '' : numberText(value), attrs: { 'data-max': max }, ...props,
  });
}

// Enter or ↓ goes to the same column of the next row, ↑ to the previous one.
export function moveByKeys(table) {
  table.addEventListener('keydown', (e) => {
    const input = e.target;
    if (!input.classList?.contains('qv-mark')) return;
    if (!['Enter', 'ArrowDown', 'ArrowUp'].includes(e.key)) return;
    e.preventDefault();
    const col = input.dataset.col;
    const row = Number(input.dataset.row) + (e.key === 'ArrowUp' ? -1 : 1);
    // Leaving the input commits it (the browser's own change event).
    const next = table.querySelector(`input.qv-mark[data-row="${row}"][data-col="${col}"]`);
    if (next) next.focus();
    else input.blur();
  });
}

// ---------------------------------------------------------------- the grid

// Computed values sit in boxes of a fixed size, so that a new average is laid out inside its box
// alone and not by measuring the whole table again.
const valueBox = () => el('span', { className: 'qv-gr-val' });

const avgText = (v) => (v === null || v === undefined ? '' : formatDecimal2(v));

/*
 * COLUMNS(subject) → [{ field, label, max }] for each subject; AVERAGE: a "Moy." column per subject.
 * The answer is the table's block.
 */
export function markGrid({ cls, period, subjects, students, columns, average = true, onClear = null }) {
  const doc = db();
  const user = currentUser();
  const grades = doc.grades || {};
  const cells = new Map();   // studentId → { subjects: Map(subjectId → td), average: td, rank: td }
  const head1 = el('tr', null, el('th', { rowSpan: 2 }, 'N°'), el('th', { rowSpan: 2, className: 'qv-gr-name' }, 'Élève'));
  const head2 = el('tr');
  const editable = new Map(subjects.map((s) => [s.id, mayEditSubject(doc, user, s)]));
  for (const subject of subjects) {
    const cols = columns(subject);
    const teacher = staffName(subjectTeacher(doc, subject));
    head1.append(el('th', { colSpan: cols.length + (average ? 1 : 0), title: teacher || null, className: 'qv-gr-subject' },
      `${subject.lib} (coef ${numberText(Number(subject.coef) || 0)})`,
      onClear && editable.get(subject.id) ? el('button', {
        type: 'button', className: 'qv-gr-clear', title: 'Vider des notes', attrs: { 'aria-label': `Vider des notes — ${subject.lib}` },
        onclick: () => onClear(subject),
      }, '🗑') : null));
    for (const c of cols) head2.append(el('th', null, c.label));
    if (average) head2.append(el('th', null, 'Moy.'));
  }
  head1.append(el('th', { rowSpan: 2 }, 'Moy. gén.'), el('th', { rowSpan: 2 }, 'Rang'));
  const tbody = el('tbody');
  let colIndex = 0;
  const colOf = new Map();
  for (const subject of subjects) for (const c of columns(subject)) colOf.set(`${subject.id}|${c.field}`, colIndex++);

  // The latest results by student: a row built after a commit shows them at once.
  let latest = new Map();
  const paint = (at, r) => {
    for (const [sid, td] of at.subjects) {
      const text = avgText(r.subjects[sid]);
      if (td.textContent !== text) td.textContent = text;
    }
    const avg = avgText(r.average);
    if (at.average.textContent !== avg) at.average.textContent = avg;
    const rank = rankText(r.rank, r.tied);
    if (at.rank.textContent !== rank) at.rank.textContent = rank;
  };
  const refresh = () => {
    const { rows } = classResults(db(), cls, period, students, subjects);
    latest = new Map(rows.map((r) => [r.student.id, r]));
    for (const r of rows) {
      const at = cells.get(r.student.id);
      if (at) paint(at, r);
    }
  };

  /*
   * Every row is a copy of one row of empty cells (a clone costs a fraction of building each cell),
   * given its student's texts and marks; the inputs' listeners are the table's own (guardMarks).
   */
  const slots = [];   // by column: { subject, column }
  const template = el('tr', null, el('td', { className: 'n' }), el('td', { className: 'qv-gr-name' }));
  for (const subject of subjects) {
    for (const c of columns(subject)) {
      // No value set here: a value set by script would be copied to every clone as the user's own,
      // and the drawn mark (the input's default value) would then not show.
      template.append(el('td', { className: 'qv-gr-in' }, el('span', { className: 'qv-gr-cell' }, el('input', {
        type: 'text', className: 'qv-input qv-mark', inputMode: 'decimal', autocomplete: 'off', disabled: !editable.get(subject.id),
        attrs: { 'data-max': c.max }, dataset: { j: subject.id, f: c.field, col: slots.length },
      }))));
      slots.push({ subject, column: c });
    }
    if (average) template.append(el('td', { className: 'n qv-gr-avg' }, valueBox()));
  }
  template.append(el('td', { className: 'n qv-gr-gen' }, valueBox()), el('td', { className: 'n qv-gr-rank' }, valueBox()));

  const buildRow = (student, i) => {
    const tr = template.cloneNode(true);
    tr.setAttribute('data-id', student.id);
    const tds = tr.children;
    tds[0].textContent = String(i + 1);
    tds[1].textContent = studentName(student);
    const at = { subjects: new Map(), average: null, rank: null };
    const row = String(i);
    let k = 2;
    for (const subject of subjects) {
      const entry = grades[gradeKey(period, student.id, subject.id)];
      const exempt = isExempt(student, subject);
      for (const c of columns(subject)) {
        const input = tds[k++].firstChild.firstChild;
        input.setAttribute('data-s', student.id);
        input.setAttribute('data-row', row);
        if (exempt) {
          input.disabled = true;
          input.title = 'Non concerné';
          continue;
        }
        const value = shownMark(entry, c.field, cls, subject, period);
        // The drawn value is also what a refused entry goes back to before the input is focused.
        if (value !== null) input.defaultValue = numberText(value);
      }
      if (average) at.subjects.set(subject.id, tds[k++].firstChild);
    }
    at.average = tds[k++].firstChild;
    at.rank = tds[k].firstChild;
    cells.set(student.id, at);
    const r = latest.get(student.id);
    if (r) paint(at, r);
    return tr;
  };
  const markOptions = slots.map(({ subject, column: c }) => ({
    max: c.max,
    commit: (value, input) => {
      const student = students[Number(input.dataset.row)];
      const result = writeMark(db(), opContext(), { period, studentId: student.id, subjectId: subject.id, field: c.field, value });
      if (!finishOperation(result, { redraw: false })) return false;
      if (result.changed && c.field !== 'nb') tellGradeChange({ period, studentId: student.id, subjectId: subject.id, field: c.field, value });
      if (average) refresh();
      return true;
    },
  }));
  // Fixed column widths: a changed average never makes the browser measure the whole table again.
  const widths = [36, 210];
  for (const subject of subjects) {
    for (let k = 0; k < columns(subject).length; k += 1) widths.push(64);
    if (average) widths.push(58);
  }
  widths.push(68, 58);
  const table = el('table', { className: 'qv-grade-grid qv-gr-fixed', style: { width: `${widths.reduce((a, b) => a + b, 0)}px` } },
    el('colgroup', null, widths.map((w) => el('col', { style: { width: `${w}px` } }))),
    el('thead', null, head1, head2), tbody);
  moveByKeys(table);
  guardMarks(tbody, (input) => markOptions[Number(input.dataset.col)]);
  refresh();
  /*
   * Laying out and painting a class's inputs takes longer than one frame: the first rows come at
   * once, the others a few a frame (each slice bounded in count, for the browser's work, and in
   * time, for ours), so that typing and painting go on between them. The table says data-complete
   * once every row is in.
   */
  let next = 0;
  let shown = false;
  const slice = () => {
    const until = performance.now() + ROW_SLICE_MS;
    const part = document.createDocumentFragment();
    const last = next + ROWS_PER_FRAME;
    do part.append(buildRow(students[next], next)); while (++next < students.length && next < last && performance.now() < until);
    tbody.append(part);
  };
  const more = () => {
    // A grid taken off the page (another class, another page) is left unfinished.
    if (table.isConnected) shown = true;
    else if (shown) return;
    slice();
    if (next < students.length) later();
    else table.dataset.complete = '1';
  };
  // A slice waits for the frame that shows the one before it (no frame comes to a hidden page).
  const later = () => (document.hidden ? setTimeout(more, 0) : requestAnimationFrame(() => setTimeout(more, 0)));
  if (students.length) slice();
  if (next < students.length) later();
  else table.dataset.complete = '1';
  return el('div', { className: 'qv-tscroll qv-gr-scroll' }, table);
}
