import { test } from 'node:test';
import assert from 'node:assert/strict';
import { listedEvaluations, subjectLists, studentLists } from './test_report_cards_lists_logic.js';

const ADMIN = { login: 'admin', role: 'A' };

function school() {
  const ev = (id, subjectId, date, extra = {}) => ({ id, classId: 'c9', subjectId, type: 'DEV', no: 1, periode: 1, date, max: 20, coef: 1, valid: 'Brouillon', annee: '2026 - 2027', ...extra });
  return {
    school: { annee: '2026 - 2027' }, users: [ADMIN], staff: [],
    classes: [{ id: 'c9', lib: '9e A', niveau: 9 }],
    subjects: [{ id: 'm', classId: 'c9', lib: 'Maths', coef: 2, ordre: 1 }, { id: 'f', classId: 'c9', lib: 'Français', coef: 1, ordre: 2 }],
    students: [{ id: 'a', classId: 'c9', nom: 'A', prenoms: 'a' }, { id: 'b', classId: 'c9', nom: 'B', prenoms: 'b' }],
    evals: [ev('e3', 'f', '2026-11-02', { no: 1, valid: 'Validée' }), ev('e1', 'm', '2026-10-20', { no: 2 }), ev('e2', 'm', '', { no: 3, type: 'DEFB', max: 40 }),
      ev('e4', 'm', '2026-10-20', { no: 1, periode: 2 }), ev('old', 'm', '2025-10-01', { annee: '2025 - 2026' })],
    evalNotes: { 'e1|a': 12.5, 'e2|a': 30 },
  };
}

test('the year\'s evaluations by date then number, undated last; each filter narrows them', () => {
  const doc = school();
  const cls = doc.classes[0];
  assert.deepEqual(listedEvaluations(doc, ADMIN, cls).map((e) => e.id), ['e4', 'e1', 'e3', 'e2']);
  const cases = [[{ subjectId: 'f' }, ['e3']], [{ periode: 2 }, ['e4']], [{ type: 'DEFB' }, ['e2']], [{ from: '2026-11-01' }, ['e3']], [{ to: '2026-10-31' }, ['e4', 'e1']]];
  for (const [filters, ids] of cases) assert.deepEqual(listedEvaluations(doc, ADMIN, cls, filters).map((e) => e.id), ids, JSON.stringify(filters));
  assert.deepEqual(listedEvaluations(doc, { login: 't', role: 'E' }, cls), []);
});

test('a list per subject with every student\'s mark, and a list per student with the state of each evaluation', () => {
  const doc = school();
  const cls = doc.classes[0];
  const evals = listedEvaluations(doc, ADMIN, cls, { periode: 1 });
  const [maths, french] = subjectLists(doc, cls, evals);
  assert.deepEqual(maths.heads, ['N°', 'Nom et prénom', 'Dev. 2 (20/10/2026) /20', 'DEF blanc 3 (sans date) /40']);
  assert.deepEqual(maths.rows, [['1', 'a A', '12,5', '30'], ['2', 'b B', '-', '-']]);
  assert.equal(french.subtitle, '9e A — 2026 - 2027 — Enseignant : —');
  const [a] = studentLists(doc, cls, evals, [doc.students[0]]);
  assert.equal(a.title, 'ÉVALUATIONS DE A A');
  assert.deepEqual(a.rows.map((r) => [r[1], r[2], r[4], r[7]]), [['Maths', 'Dev. 2', '12,5', 'Brouillon'], ['Maths', 'DEF blanc 3', '30', 'Brouillon'], ['Français', 'Dev. 1', '-', 'Validée']]);
});
