import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  saveEvaluation, setEvalMark, validateEvaluation, reopenEvaluation, publishEvaluation, deleteEvaluation, deleteQuestion,
  evalSheetFile, readEvalSheet, evalPreview, saveEvalImport, evaluationsOf, evalName, evalStats,
} from './evaluations_logic.js';

const YEAR = '2026 - 2027';
const admin = { id: 'u1', login: 'admin', role: 'A' };
const teacher = { id: 'u2', login: 'prof', role: 'E', staffId: 'p1' };
let n = 0;
const ctxOf = (user) => ({ user, hooks: {}, newId: () => `ev${++n}`, now: '2026-11-02T08:00:00Z', year: YEAR });

function doc() {
  return {
    school: { annee: YEAR },
    classes: [{ id: 'c7', lib: '7e A', niveau: 7 }, { id: 'c9', lib: '9e A', niveau: 9 }, { id: 'c1', lib: 'CP1', niveau: 1 }],
    subjects: [
      { id: 'm', classId: 'c7', lib: 'Maths', coef: 3, staffId: 'p1' },
      { id: 'f', classId: 'c7', lib: 'Français', coef: 2, staffId: 'p2' },
      { id: 'x', classId: 'c1', lib: 'Calcul', coef: 2 },
    ],
    staff: [{ id: 'p1', nom: 'Traoré' }, { id: 'p2', nom: 'Keïta' }],
    students: [
      { id: 'e1', classId: 'c7', nom: 'Diarra', prenoms: 'Ali', mat: 'M1' },
      { id: 'e2', classId: 'c7', nom: 'Koné', prenoms: 'Awa', mat: 'M2' },
    ],
    evals: [], evalNotes: {}, grades: {},
  };
}

const base = { type: 'DEV', no: '', subjectId: 'm', periode: 1, date: '2026-11-02', coef: 1, max: 20, lib: '', comment: '' };
const create = (d, cls, over = {}, user = admin) => saveEvaluation(d, ctxOf(user), d.classes.find((c) => c.id === cls), null, { ...base, ...over });

test('an empty number takes the next one after the highest of the same test series', () => {
  const d = doc();
  assert.equal(create(d, 'c7', { no: 1 }).ev.no, 1);
  assert.equal(create(d, 'c7', { no: 3 }).ev.no, 3);
  assert.equal(create(d, 'c7', { periode: 2 }).ev.no, 1);
  const fourth = create(d, 'c7');
  assert.equal(fourth.ev.no, 4);
  assert.equal(fourth.ev.valid, 'Brouillon');
  assert.equal(fourth.ev.publi, 'Non publiée');
  assert.equal(fourth.ev.staffId, 'p1');
  assert.equal(fourth.journal[0].action, 'Évaluation créée');
});

test('the form refuses what the register cannot hold', () => {
  const d = doc();
  create(d, 'c7', { no: 2 });
  const cases = [
    ['c7', { no: 2 }, 'Cette évaluation existe déjà (Devoir 2 pour cette matière et cette période).'],
    ['c7', { no: 0 }, 'Numéro invalide.'],
    ['c7', { max: 0 }, 'Note maximale invalide.'],
    ['c7', { coef: -1 }, 'Coefficient invalide.'],
    ['c7', { coef: '' }, 'Coefficient invalide.'],
    ['c7', { type: 'DEFB' }, 'Le DEF blanc est réservé à la 9e année.'],
    ['c1', { subjectId: 'x', lib: 'ab' }, 'Donnez un nom au devoir (par exemple : Devoirs du mois de novembre).'],
  ];
  for (const [cls, over, error] of cases) assert.equal(create(d, cls, over).error, error, JSON.stringify(over));
  const first = create(d, 'c1', { subjectId: 'x', lib: 'Dictée', type: 'DEFB', coef: 4 });
  assert.deepEqual([first.ev.type, first.ev.coef], ['DEV', 1]);
  assert.equal(create(d, 'c7', { subjectId: 'f' }, teacher).ok, false, 'a teacher creates only for his subjects');
});

test('lowering the maximum below an existing mark is refused', () => {
  const d = doc();
  const { ev } = create(d, 'c7');
  setEvalMark(d, ctxOf(admin), ev.id, 'e1', 12);
  const lowered = saveEvaluation(d, ctxOf(admin), d.classes[0], ev.id, { ...base, no: ev.no, max: 10 });
  assert.equal(lowered.error, 'Des notes dépassent la nouvelle note maximale.');
  assert.equal(ev.max, 20);
  assert.equal(setEvalMark(d, ctxOf(admin), ev.id, 'e2', 21).error, 'Note refusée : 0 à 20.');
});

test('validation needs a mark, locks the marks until reopened, and reopening withdraws publication', () => {
  const d = doc();
  const { ev } = create(d, 'c7');
  assert.equal(validateEvaluation(d, ctxOf(admin), ev.id).error, 'Aucune note à valider.');
  setEvalMark(d, ctxOf(admin), ev.id, 'e1', 15);
  assert.equal(validateEvaluation(d, ctxOf(admin), ev.id).ok, true);
  assert.equal(setEvalMark(d, ctxOf(admin), ev.id, 'e1', 3).error, "Évaluation validée : rouvrez-la d'abord.");
  assert.equal(d.evalNotes[`${ev.id}|e1`], 15);
  assert.equal(validateEvaluation(d, ctxOf(teacher), ev.id).ok, false, 'teachers do not validate by default');
  publishEvaluation(d, ctxOf(admin), ev.id);
  assert.equal(ev.publi, 'Publiée');
  reopenEvaluation(d, ctxOf(admin), ev.id);
  assert.deepEqual([ev.valid, ev.publi], ['Brouillon', 'Non publiée']);
  assert.equal(deleteQuestion(d, ev), 'Supprimer « Devoir 1 » et ses 1 note(s) ? Cette action est définitive.');
  assert.equal(deleteEvaluation(d, ctxOf(admin), ev.id).ok, true);
  assert.deepEqual([d.evals, d.evalNotes], [[], {}]);
});

test('a teacher lists only the tests of his subjects', () => {
  const d = doc();
  create(d, 'c7', { lib: 'Géométrie' });
  create(d, 'c7', { subjectId: 'f' });
  assert.deepEqual(evaluationsOf(d, teacher, 'c7', YEAR).map(evalName), ['Devoir 1 — Géométrie']);
  assert.equal(evaluationsOf(d, admin, 'c7', YEAR).length, 2);
});

test('an evaluation sheet reads back, refuses another evaluation, and a validated one refuses imports', () => {
  const d = doc();
  const { ev } = create(d, 'c7');
  const other = create(d, 'c7', { no: 7 }).ev;
  const file = evalSheetFile(d, ev, d.classes[0], d.subjects[0]);
  assert.equal(file.name, 'evaluation_Devoir1_7eA.xlsx');
  const rows = file.sheets[0].rows.map((r) => r.slice());
  assert.equal(rows[1][5], `QVE1|${ev.id}|7e A|Maths|1|${YEAR}|DEV1`);
  rows[1][3] = '14,5';
  rows[2][3] = '25';
  const bad = readEvalSheet(d, rows, ev, d.classes[0], d.subjects[0]);
  assert.deepEqual(bad.errors, ['ligne 3 « Awa KONÉ » : note « 25 » invalide (0 à 20)']);
  rows[2][3] = '';
  const p = evalPreview(d, ev, readEvalSheet(d, rows, ev, d.classes[0], d.subjects[0]));
  assert.equal(p.fresh, 1);
  const wrong = readEvalSheet(d, rows, other, d.classes[0], d.subjects[0]);
  assert.deepEqual(wrong.errors, ["ce fichier est celui d'une autre évaluation (DEV1, 7e A, Maths)"]);
  assert.equal(saveEvalImport(d, ctxOf(admin), ev.id, p, false).ok, true);
  assert.equal(d.evalNotes[`${ev.id}|e1`], 14.5);
  assert.equal(evalStats(d, ev).count, 1);
  validateEvaluation(d, ctxOf(admin), ev.id);
  assert.equal(saveEvalImport(d, ctxOf(admin), ev.id, p, false).error,
    "Évaluation validée : rouvrez-la d'abord (droit « Valider les notes »).");
  assert.equal(readEvalSheet(d, [['MATRICULE', 'NOM']], ev, d.classes[0], d.subjects[0]).error, 'colonne NOTE manquante');
});
