// The school-cycle filter ("zambrelo_cycle") and the current class shared by the pages.
import { db } from '../store/store.js';
import { el } from '../ui/dom.js';
import { compareFr } from '../values.js';
import { registerPage } from './registry.js';
import { replaceRoute } from './navigation.js';
import { uiState, readPref, writePref } from './state.js';
import { CYCLES, existingCycles, effectiveCycle, classesOfCycle, studentsOfCycle, recordInCycle, pickClass }
  from './cycle_logic.js';

const CYCLE_KEY = 'zambrelo_cycle';

const classes = () => db()?.classes || [];

export function existingCyclesNow() {
  return existingCycles(classes());
}

// The selected cycle, or "" for all (a stored cycle without classes counts as none).
export function selectedCycle() {
  return effectiveCycle(readPref(CYCLE_KEY, ''), classes());
}

export function setSelectedCycle(id) {
  writePref(CYCLE_KEY, id || '');
}

export function cycleClasses() {
  return classesOfCycle(classes(), selectedCycle());
}

export function cycleStudents() {
  return studentsOfCycle(db()?.students, classes(), selectedCycle());
}

export function inCycle(record) {
  return recordInCycle(record, db()?.students, classes(), selectedCycle());
}

// The per-tab current class when it is in the cycle, else the first class of the cycle, which
// then becomes the current one.
export function currentClass() {
  const found = pickClass(cycleClasses(), uiState.classId);
  uiState.classId = found ? found.id : '';
  return found;
}

export function setCurrentClass(id) {
  uiState.classId = id || '';
}

export function classPicker(onChange) {
  const list = cycleClasses().sort((a, b) => compareFr(a.lib, b.lib));
  const current = currentClass();
  const select = el('select', { className: 'qv-input', disabled: list.length === 0 },
    list.map((c) => el('option', { value: c.id }, c.lib || '')));
  select.value = current ? current.id : '';
  select.addEventListener('change', () => {
    setCurrentClass(select.value);
    if (onChange) onChange(currentClass());
  });
  return el('label', { className: 'qv-class-picker' }, 'Classe : ', select);
}

// The select of the title line: "Tous les cycles" and the cycles that exist.
export function cycleSelect(onChange) {
  const chosen = selectedCycle();
  const existing = existingCyclesNow();
  const select = el('select', { className: 'qv-cycle-select', title: 'Changer de cycle' },
    el('option', { value: '' }, 'Tous les cycles'),
    CYCLES.filter((c) => existing.includes(c.id)).map((c) => el('option', { value: c.id }, c.label)));
  select.value = chosen;
  select.addEventListener('change', () => {
    setSelectedCycle(select.value);
    onChange();
  });
  return select;
}

// Opening a cycle page selects the cycle and shows the classes in place of the cycle page.
function cyclePage(id, title, icon, cycle) {
  return {
    id, title, icon, group: 'Cycle', cycle,
    render(view) {
      setSelectedCycle(cycle);
      replaceRoute('classes');
      view.append(el('p', { className: 'qv-sh-muted' }, title));
    },
  };
}

export function registerCyclePages() {
  registerPage(cyclePage('cyc_all', 'Tous les cycles', '🏫', ''));
  for (const c of CYCLES) registerPage(cyclePage('cyc_' + c.id, c.label, c.icon, c.id));
}
