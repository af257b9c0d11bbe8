import { test } from 'node:test';
import assert from 'node:assert/strict';
import { studentMarks, conductAverages } from './students_results.js';

const makeStudent = (id, over = {}) => ({ id, classId: 'c', nom: id, prenoms: id, sexe: 'M', ...over });

// Three students; maths counts, music is optional (s3 exempt), conduct is masked.
function schoolDoc({ niveau = 9, grades = {}, trimestres = 3 } = {}) {
  return {
    school: { formule: 'moy2', trimestres },
    classes: [{ id: 'c', lib: '9e A', niveau }],
    subjects: [
      { id: 'ma', classId: 'c', lib: 'Mathématiques', coef: 2, mode: 'Comptée', ordre: 1 },
      { id: 'mu', classId: 'c', lib: 'Musique', coef: 1, mode: 'Facultative', ordre: 2 },
      { id: 'cd', classId: 'c', lib: 'Conduite', coef: 1, mode: 'Masquée', ordre: 3 },
    ],
    students: [makeStudent('s1'), makeStudent('s2'), makeStudent('s3', { inapte: ['mu'] }), makeStudent('gone', { sorti: true })],
    grades,
  };
}

test('the Notes tab: subject averages per period, the average and the rank over the class size', () => {
  const doc = schoolDoc({
    grades: {
      '1|s1|ma': { cl: 12, co: 14 }, '1|s2|ma': { cl: 16, co: 16 }, '1|s3|ma': { cl: 13, co: 13 },
      '1|s1|mu': { cl: 18, co: 18 }, '2|s1|ma': { cl: 10, co: 10 }, '2|s2|ma': { cl: 10, co: 10 },
      '1|s3|cd': { cl: 15, co: 15 },
    },
  });
  const marks = studentMarks(doc, doc.students[0]);
  assert.deepEqual([marks.labels, marks.scale], [['T1', 'T2', 'T3'], 20]);
  assert.equal(studentMarks(schoolDoc({ niveau: 2 }), makeStudent('s1')).scale, 10);
  // The masked conduct is not a row; the optional subject is shown but does not count.
  assert.deepEqual(marks.subjects, [
    { lib: 'Mathématiques', averages: ['13,00', '10,00', '—'] },
    { lib: 'Musique', averages: ['18,00', '—', '—'] },
  ]);
  assert.deepEqual(marks.averages, ['13,00', '10,00', '—']);
  // Class size is the three active students; 13 ties with s3 in T1, 10 ties with s2 in T2.
  assert.deepEqual(marks.ranks, ['2e ex / 3', '1er ex / 3', '—']);
  assert.deepEqual(studentMarks(doc, doc.students[1]).ranks, ['1er / 3', '1er ex / 3', '—']);
  assert.equal(studentMarks(doc, doc.students[2]).subjects[1].averages[0], 'non concerné');
  // A withdrawn student is in no result; a student without a class has no table.
  assert.deepEqual(studentMarks(doc, doc.students[3]).ranks, ['—', '—', '—']);
  assert.equal(studentMarks(doc, makeStudent('x', { classId: 'none' })), null);
  assert.deepEqual(studentMarks(schoolDoc({ trimestres: 2 }), makeStudent('s1')).labels, ['T1', 'T2']);
});

test('the Discipline tab: the conduct average of each period on 20', () => {
  const cases = [
    // A masked conduct subject still has its average; the first cycle's out of 10 is doubled.
    [9, { '1|s1|cd': { cl: 14, co: 15 }, '3|s1|cd': { cl: 8 } }, ['14,50 / 20', '—', '8,00 / 20']],
    [3, { '2|s1|cd': { co: 7 } }, ['—', '14,00 / 20', '—']],
  ];
  for (const [niveau, grades, texts] of cases) {
    const doc = schoolDoc({ niveau, grades });
    assert.deepEqual(conductAverages(doc, doc.students[0]), texts.map((text, k) => ({ label: `T${k + 1}`, text })), `level ${niveau}`);
  }
  const doc = schoolDoc();
  doc.subjects = doc.subjects.filter((s) => s.id !== 'cd');
  assert.deepEqual(conductAverages(doc, doc.students[0]), []);
  assert.equal(conductAverages(doc, makeStudent('x', { classId: 'none' })), null);
});
