// School cycles and the classes and students they select.

export const CYCLES = [
  { id: 'pre', label: 'Préscolaire', icon: '🧸' },
  { id: 'c1', label: '1er cycle', icon: '📘' },
  { id: 'c2', label: '2nd cycle', icon: '📗' },
  { id: 'lyc', label: 'Lycée', icon: '🎓' },
];

export function cycleOfLevel(level) {
  const n = Number(level) || 0;
  if (n <= 0) return 'pre';
  if (n <= 6) return 'c1';
  if (n <= 9) return 'c2';
  return 'lyc';
}

export function cycleLabel(id) {
  return CYCLES.find((c) => c.id === id)?.label || '';
}

// The cycles that hold at least one class, in their fixed order.
export function existingCycles(classes) {
  const present = new Set((classes || []).map((c) => cycleOfLevel(c.niveau)));
  return CYCLES.filter((c) => present.has(c.id)).map((c) => c.id);
}

// A stored cycle that no longer holds a class counts as none.
export function effectiveCycle(stored, classes) {
  return stored && existingCycles(classes).includes(stored) ? stored : '';
}

export function classesOfCycle(classes, cycle) {
  const list = classes || [];
  return cycle ? list.filter((c) => cycleOfLevel(c.niveau) === cycle) : list.slice();
}

// With no cycle every student counts, even one whose class is missing.
export function studentsOfCycle(students, classes, cycle) {
  const list = students || [];
  if (!cycle) return list.slice();
  const ids = new Set(classesOfCycle(classes, cycle).map((c) => c.id));
  return list.filter((s) => ids.has(s.classId));
}

export function recordInCycle(record, students, classes, cycle) {
  if (!cycle) return true;
  const sid = record?.eleveId ?? record?.studentId;
  const student = (students || []).find((s) => s.id === sid);
  if (!student) return false;
  return classesOfCycle(classes, cycle).some((c) => c.id === student.classId);
}

// The wanted class when it is among the candidates, else the first of them, else null.
export function pickClass(candidates, wantedId) {
  return candidates.find((c) => c.id === wantedId) || candidates[0] || null;
}
