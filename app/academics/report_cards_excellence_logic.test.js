import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classResult } from './averages.js';
import {
  defaultGroup, subjectGroup, setSubjectGroup, groupWord, nationalExam, excellenceDecision, nextClassLabel, printRefusal, setExamFailed,
  validateExam, unlockExam, distribution, distributionText, distinctionChecks, setEditedText, editedText, EXAM_TEXTS,
} from './report_cards_excellence_logic.js';

const ADMIN = { login: 'admin', role: 'A' };

function school(level = 9, extraClasses = []) {
  const log = [];
  const doc = {
    school: { annee: '2026 - 2027', formule: 'moy2', seuilAdmis: 10, trimestres: 3 },
    users: [ADMIN],
    classes: [{ id: 'c', lib: `${level}e A`, niveau: level }, ...extraClasses],
    subjects: [{ id: 'm', classId: 'c', lib: 'Mathématiques', coef: 2, mode: 'Comptée' }],
    students: [{ id: 'a', classId: 'c', nom: 'A', prenoms: 'a' }, { id: 'b', classId: 'c', nom: 'B', prenoms: 'b' }],
    grades: {},
  };
  for (const p of [1, 2, 3]) {
    doc.grades[`${p}|a|m`] = { cl: 11, co: 11 };
    doc.grades[`${p}|b|m`] = { cl: 8, co: 8 };
  }
  return { doc, log, ctx: { user: ADMIN, hooks: { notify: () => {}, logOperation: (...a) => log.push(a) } } };
}

const annual = (doc, id) => classResult(doc, 'c', 'A').rows.find((r) => r.student.id === id);
const decide = (doc, id, period = 3) => excellenceDecision(doc, doc.classes[0], period, { id }, annual(doc, id));

test('default groups from the label, per cycle; an override moves one subject of one class only', () => {
  const first = { niveau: 3 };
  const other = { niveau: 8 };
  const cases = [[first, 'Calcul', 1], [first, 'Récitation', 3], [first, 'Histoire', 2], [first, 'Dictée', 0], [first, 'Physique', 3],
    [other, 'Physique-chimie', 0], [other, 'Éducation civique', 2], [other, 'Anglais', 1], [other, 'EPS', 2], [other, 'Art plastique', 2]];
  for (const [cls, label, g] of cases) assert.equal(defaultGroup(cls, label), g, label);
  const { doc, ctx } = school(8);
  const subject = doc.subjects[0];
  assert.equal(setSubjectGroup(doc, ctx, doc.classes[0], 'm', 2).ok, true);
  assert.equal(subjectGroup(doc.school, doc.classes[0], subject), 2);
  assert.equal(subjectGroup(doc.school, { id: 'other', niveau: 8 }, subject), 0);
  setSubjectGroup(doc, ctx, doc.classes[0], 'm', null);
  assert.equal(subjectGroup(doc.school, doc.classes[0], subject), 0);
});

test('level 9, third term: waiting before validation, printing refused; then failed or passed', () => {
  const { doc, ctx, log } = school(9);
  const cls = doc.classes[0];
  assert.deepEqual(decide(doc, 'a'), { text: 'Résultat du DEF : en attente de validation', good: null });
  assert.equal(printRefusal(doc.school, cls, 3), 'Validez d\'abord les résultats du DEF (bouton « Résultats DEF »).');
  assert.equal(printRefusal(doc.school, cls, 2), null);
  assert.equal(decide(doc, 'a', 2), null);
  assert.equal(setExamFailed(doc, ctx, cls, 'b', true).ok, true);
  const v = validateExam(doc, ctx, cls, doc.students, '2027-06-30T10:00:00Z');
  assert.deepEqual(v.journal, [{ action: 'Résultats DEF validés', detail: '9e A : 1 ajourné(s) sur 2' }]);
  assert.equal(printRefusal(doc.school, cls, 'A'), null);
  assert.equal(decide(doc, 'b').text, 'Ajourné(e) au DEF');
  assert.equal(decide(doc, 'a').text, 'A réussi au DEF');
  // Locked once validated; unlocking is journalled and needs its right.
  assert.deepEqual(setExamFailed(doc, ctx, cls, 'a', true), { ok: false, error: EXAM_TEXTS.locked });
  const clerk = { user: { login: 'c', role: 'C' }, hooks: { logOperation: (...a) => log.push(a) } };
  assert.equal(unlockExam(doc, clerk, cls).ok, false);
  assert.equal(log.at(-1)[0], 'Accès refusé');
  assert.equal(validateExam(doc, clerk, cls, doc.students, 'x').ok, false);
  assert.equal(unlockExam(doc, ctx, cls).journal[0].action, 'Résultats DEF déverrouillés');
  assert.match(decide(doc, 'b').text, /en attente/);
});

test('the next class: its label without the section, else the year, else "classe supérieure"', () => {
  const { doc } = school(7, [{ id: 'x', lib: '8e B', niveau: 8 }]);
  assert.deepEqual(decide(doc, 'a'), { text: 'Admis(e) en 8e', good: true });
  assert.deepEqual(decide(doc, 'b'), { text: 'Redouble / à revoir', good: false });
  assert.equal(nextClassLabel({ classes: [] }, { niveau: 0 }), '1ère année');
  assert.equal(nextClassLabel({ classes: [] }, { niveau: 10 }), '11e année');
  assert.equal(nextClassLabel({ classes: [] }, { niveau: 11 }), 'classe supérieure');
  assert.equal(nationalExam({ niveau: 12, serie: 'SEXP' }).fail, 'Ajourné(e) au BAC II SExp');
  assert.equal(nationalExam({ niveau: 8 }), null);
});

test('the distribution: ten bins, an edge value in the upper bin, the maximum in the last', () => {
  const d = distribution([0, 1.99, 2, 10, 19.9, 20], 20, 10);
  assert.deepEqual(d.counts, [2, 1, 0, 0, 0, 1, 0, 0, 0, 2]);
  assert.equal(d.own, 5);
  assert.equal(distributionText(d, 20, false, '10,00', '9,50'), '1 élève a entre 10 et 12 sur 20, dont l\'élève (10,00). Moyenne de la classe : 9,50.');
  assert.deepEqual(distribution([5, 10], 10, 10).counts.slice(-1), [1]);
});

test('distinctions and group words follow the school\'s own thresholds', () => {
  const ticked = (s, a) => distinctionChecks(s, a).filter(([, on]) => on).map(([n]) => n);
  assert.deepEqual(ticked({}, 15), ['Félicitations']);
  assert.deepEqual(ticked({ seuilAvert: 12, seuilEnc: 13 }, 11), ['Doit persévérer']);
  assert.deepEqual(ticked({}, null), []);
  assert.deepEqual([8, 6.5, 3].map((m) => groupWord(m).word), ['Très bien', 'Assez bien', 'Médiocre']);
});

test('an edited text back to its default is removed', () => {
  const { doc, ctx } = school(8);
  setEditedText(doc, ctx, 'obs|a|1', 'Bon trimestre.', 'Bon travail.');
  assert.equal(editedText(doc.school, 'obs|a|1', 'Bon travail.'), 'Bon trimestre.');
  setEditedText(doc, ctx, 'obs|a|1', ' Bon travail. ', 'Bon travail.');
  assert.deepEqual(doc.school.bulMod.txt, {});
});
