import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classResult } from './averages.js';
import { statementOf, statementsOf, capName, statementSchool } from './statements_logic.js';

function classDoc(niveau, grades) {
  return {
    school: { formule: 'moy2', seuilAdmis: 10, trimestres: 3, annee: '2026 - 2027', cap: 'Académie de Ségou — CAP de Ségou', nom: 'Groupe scolaire Les Baobabs' },
    classes: [{ id: 'c', lib: `${niveau}e A`, niveau }],
    subjects: [
      { id: 'fr', classId: 'c', lib: 'Français', libRel: 'Français (écrit)', coef: 2, mode: 'Comptée', ordre: 1 },
      { id: 'mu', classId: 'c', lib: 'Musique', coef: 1, mode: 'Facultative', ordre: 2 },
      { id: 'co', classId: 'c', lib: 'Conduite', coef: 1, mode: 'Masquée', ordre: 3 },
    ],
    students: [{ id: 'a', classId: 'c', nom: 'Diarra', prenoms: 'Awa', sexe: 'F' }, { id: 'b', classId: 'c', nom: 'Koné', prenoms: 'Bakary', sexe: 'M' }],
    grades,
  };
}

test('the annual statement of a second-cycle student: marks, points, totals and averages out of 20', () => {
  const doc = classDoc(8, {
    '1|a|fr': { cl: 12, co: 14 }, '2|a|fr': { cl: 10, co: 11 }, '3|a|fr': { cl: 15.25, co: 16 }, '1|a|mu': { cl: 18, co: 18 },
    '1|b|fr': { cl: 6, co: 8 },
  });
  const result = classResult(doc, 'c', 'A');
  const s = statementOf(doc, result, result.rows[0]);
  assert.deepEqual(s.head, { cap: 'Ségou', school: 'Groupe scolaire Les Baobabs', prenoms: 'Awa', nom: 'DIARRA', annee: '2026 - 2027' });
  assert.deepEqual(s.blocks, ['1er TRIMESTRE', '2e TRIMESTRE', '3e TRIMESTRE']);
  assert.deepEqual(s.rows.map((r) => [r.label, r.coef]), [['Français (écrit)', '2'], ['Musique', '–']]);
  assert.deepEqual(s.rows[0].cells, [['12,0', '14,0', '13,00', '26,00'], ['10,0', '11,0', '10,50', '21,00'], ['15,3', '16,0', '15,63', '31,25']]);
  assert.deepEqual(s.rows[1].cells[0], ['18,0', '18,0', '18,00', '–']);
  assert.deepEqual(s.total, { coef: '2', points: ['26,00', '21,00', '31,25'] });
  assert.deepEqual(s.averages, ['13,00 /20', '10,50 /20', '15,63 /20']);
  assert.equal(s.annual, '13,04 /20');
  assert.equal(s.rank, '1er sur 2');
});

test('a first-cycle statement prints its averages out of 10, never "/20"', () => {
  const doc = classDoc(4, { '1|a|fr': { co: 14 }, '2|a|fr': { co: 16 }, '3|a|fr': { co: 12 } });
  const result = classResult(doc, 'c', 'A');
  const s = statementOf(doc, result, result.ranked[0]);
  assert.deepEqual(s.averages, ['7,00 /10', '8,00 /10', '6,00 /10']);
  assert.equal(s.annual, '7,00 /10');
  assert.ok(![...s.averages, s.annual].some((t) => t.includes('/20')));
});

test('the names printed, and the messages when there is nothing to print', () => {
  assert.equal(capName({ capNom: 'Kati', cap: 'CAP de Ségou' }), 'Kati');
  assert.equal(capName({ cap: 'Académie — CAP de Kati' }), 'Kati');
  assert.equal(capName({ cap: 'Kati' }), 'Kati');
  assert.equal(statementSchool({ nomCourt: 'Baobabs', nom: 'Groupe scolaire Les Baobabs' }), 'Baobabs');
  const empty = classDoc(8, {});
  assert.equal(statementsOf(empty, 'c').empty, "Aucune moyenne annuelle : saisissez d'abord les notes des trimestres.");
  empty.subjects = [];
  assert.equal(statementsOf(empty, 'c').empty, "La classe « 8e A » n'a aucune matière : ajoutez d'abord ses matières.");
  assert.equal(statementsOf(empty, 'nope').empty, 'Aucun élève.');
  const one = classDoc(8, { '1|a|fr': { cl: 12, co: 14 }, '1|b|fr': { cl: 10, co: 10 } });
  assert.deepEqual(statementsOf(one, 'c', 'b').statements.map((x) => x.row.student.id), ['b']);
  // A student without any mark has an empty statement, not NaN.
  const s = statementOf(one, classResult(one, 'c', 'A'), classResult(one, 'c', 'A').rows[1]);
  assert.ok(!JSON.stringify(s).includes('NaN'));
});
