import { test } from 'node:test';
import assert from 'node:assert/strict';
import { diagramSections, withShares, pieSlices, cardPages } from './proclamations_diagrams_logic.js';

function schoolDoc() {
  const doc = {
    school: { formule: 'moy2', seuilAdmis: 10, trimestres: 3, annee: '2026 - 2027' },
    classes: [{ id: 'a', lib: '8e A', niveau: 8 }, { id: 'p', lib: '3e A', niveau: 3 }],
    staff: [{ id: 't1', nom: 'Keïta', prenoms: 'Awa' }],
    subjects: [
      { id: 'ma', classId: 'a', lib: 'Mathématiques', coef: 3, mode: 'Comptée', staffId: 't1' },
      { id: 'fr', classId: 'a', lib: 'Français', coef: 2, mode: 'Comptée' },
      { id: 'pm', classId: 'p', lib: 'Mathématiques', coef: 2, mode: 'Comptée' },
    ],
    students: [
      { id: 's1', classId: 'a', nom: 'A', prenoms: 'A', sexe: 'F' }, { id: 's2', classId: 'a', nom: 'B', prenoms: 'B', sexe: 'M' },
      { id: 's3', classId: 'a', nom: 'C', prenoms: 'C', sexe: 'M' }, { id: 's4', classId: 'p', nom: 'D', prenoms: 'D', sexe: 'F' },
    ],
    grades: { '1|s1|ma': { co: 16 }, '1|s1|fr': { co: 15 }, '1|s2|ma': { co: 8 }, '1|s2|fr': { co: 9 }, '1|s4|pm': { co: 14 } },
    edt: { slots: [{ classId: 'a', subjectId: 'ma', jour: 1, periode: 0 }, { classId: 'a', subjectId: 'ma', jour: 2, periode: 0 }] },
  };
  return doc;
}

const itemsOf = (section, title) => section.cards.find((c) => c.title === title)?.items.map((i) => [i.label, i.value, i.share]);

test('the chart page\'s cards over the whole school, first-cycle averages brought to 20', () => {
  const doc = schoolDoc();
  const [general, subjects, teachers, classes] = diagramSections(doc, doc.classes, 1);
  assert.deepEqual(itemsOf(general, 'Effectif par classe'), [['8e A', 3, 75], ['3e A', 1, 25]]);
  assert.deepEqual(itemsOf(general, 'Admis / non admis'), [['Admis', 2, 50], ['Non admis', 1, 25], ['Sans note', 1, 25]]);
  // 15.6 "Bien", 8.4 "Insuffisant", 3e A: 14 ÷ 2 = 7 out of 10, 14 on 20 "Bien": first appearance from the best down.
  assert.deepEqual(itemsOf(general, 'Mentions'), [['Bien', 2, 67], ['Insuffisant', 1, 33]]);
  const maths = subjects.cards.find((c) => c.title === 'Mathématiques');
  assert.equal(maths.subtitle, 'Moyenne 12,67 • 3 notes');
  assert.deepEqual(maths.items.map((i) => i.value), [2, 1]);
  assert.equal(subjects.cards.some((c) => c.title.startsWith('Poids')), false, 'the weights only for one class');
  assert.deepEqual(itemsOf(teachers, 'Volume horaire par enseignant'), [['Awa Keïta', 2, 100]]);
  assert.equal(teachers.cards[1].subtitle, 'Mathématiques');
  assert.deepEqual(classes.cards.map((c) => c.subtitle), ['Moyenne 12,00 • effectif 3', 'Moyenne 7,00 • effectif 1']);
  const one = diagramSections(doc, [doc.classes[0]], 1)[1];
  assert.equal(one.cards[0].subtitle, '8e A — total 5');
  // A period without marks leaves only the counts that do not need them.
  const empty = diagramSections(doc, doc.classes, 2);
  assert.deepEqual(empty.map((s) => s.cards.length), [3, 0, 1, 2]);
});

test('shares, pie slices and pages of eight cards', () => {
  assert.deepEqual(withShares([{ value: 1 }, { value: 2 }]).map((i) => i.share), [33, 67]);
  assert.deepEqual(pieSlices([0, 0]), []);
  const slices = pieSlices([1, 1, 2]);
  assert.ok(Math.abs(slices.at(-1).end - (1.5 * Math.PI)) < 1e-9);
  assert.equal(slices[2].d.includes(' 0 1 '), true, 'a half is not a large arc');
  assert.equal(pieSlices([5])[0].full, true);
  assert.deepEqual(cardPages(Array.from({ length: 17 }, (_, i) => i)).map((p) => p.length), [8, 8, 1]);
});
