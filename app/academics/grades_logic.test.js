import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  checkMarkText, writeMark, upgradeGrades, classResults, rankText, copyPreview, applyCopy, clearPlan, clearMarks,
  restoreMarks, defaultMonth, periodLabel, photoWarnings, analysisSize, refusedChar, headingTextColour,
} from './grades_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
const teacher = { id: 'u2', login: 'prof', role: 'E', staffId: 'p1' };
const ctxOf = (user, log = []) => ({ user, hooks: { notify: (m) => log.push(m), logOperation: () => {} } });

function schoolDoc(over = {}) {
  return {
    school: { annee: '2026 - 2027', formule: 'moy2', trimestres: 3, ...over.school },
    classes: [{ id: 'c7', lib: '7e A', niveau: 7 }, { id: 'c1', lib: 'CP1', niveau: 1 }],
    subjects: [
      { id: 'm', classId: 'c7', lib: 'Maths', coef: 3, staffId: 'p1', ordre: 1 },
      { id: 'f', classId: 'c7', lib: 'Français', coef: 2, staffId: 'p2', ordre: 2 },
      { id: 'x', classId: 'c1', lib: 'Calcul', coef: 2, ordre: 1 },
    ],
    staff: [{ id: 'p1', nom: 'Traoré' }, { id: 'p2', nom: 'Keïta' }],
    students: [
      { id: 'e1', classId: 'c7', nom: 'Diarra', prenoms: 'Ali' },
      { id: 'e2', classId: 'c7', nom: 'Koné', prenoms: 'Awa' },
      { id: 'k1', classId: 'c1', nom: 'Sow', prenoms: 'Iba' },
    ],
    grades: {},
    evals: [],
    evalNotes: {},
    ...over,
  };
}

test('the typing guard accepts two decimals within the scale and names each refusal', () => {
  const cases = [
    ['12,5', 20, { ok: true, value: 12.5 }],
    ['12.25', 20, { ok: true, value: 12.25 }],
    [',5', 20, { ok: true, value: 0.5 }],
    ['', 20, { ok: true, value: null }],
    ['12,555', 20, { ok: false, error: 'Format de note invalide (2 décimales maximum).' }],
    ['21', 20, { ok: false, error: 'Note refusée : elle doit être comprise entre 0 et 20.' }],
    ['40', 40, { ok: true, value: 40 }],
    ['1,2,3', 20, { ok: false, error: 'Note invalide.' }],
    ['12a', 20, { ok: false, error: 'Seuls les chiffres et la virgule sont acceptés.' }],
  ];
  for (const [text, max, want] of cases) assert.deepEqual(checkMarkText(text, max), want, text);
  assert.equal(refusedChar('a'), true);
  assert.equal(refusedChar(','), false);
});

test('writing a mark stores the number, checks the scale and removes empty entries', () => {
  const doc = schoolDoc({ school: { formule: 'v55' } });
  const ctx = ctxOf(admin);
  assert.equal(writeMark(doc, ctx, { period: 1, studentId: 'e1', subjectId: 'm', field: 'co', value: 40 }).ok, true);
  assert.deepEqual(doc.grades['1|e1|m'], { co: 40 });
  const over = writeMark(doc, ctx, { period: 1, studentId: 'e1', subjectId: 'm', field: 'cl', value: 21 });
  assert.equal(over.ok, false);
  writeMark(doc, ctx, { period: 1, studentId: 'e1', subjectId: 'm', field: 'co', value: null });
  assert.equal('1|e1|m' in doc.grades, false);
});

test('a teacher writes only in the subjects he teaches, checked by the write itself', () => {
  const doc = schoolDoc();
  const log = [];
  const refused = writeMark(doc, ctxOf(teacher, log), { period: 1, studentId: 'e1', subjectId: 'f', field: 'cl', value: 12 });
  assert.equal(refused.ok, false);
  assert.deepEqual(doc.grades, {});
  assert.equal(log.length, 1);
  assert.equal(writeMark(doc, ctxOf(teacher), { period: 1, studentId: 'e1', subjectId: 'm', field: 'cl', value: 12 }).ok, true);
  const unlinked = writeMark(doc, ctxOf({ ...teacher, staffId: '' }), { period: 1, studentId: 'e1', subjectId: 'm', field: 'cl', value: 9 });
  assert.equal(unlinked.ok, false);
  assert.equal(doc.grades['1|e1|m'].cl, 12);
});

const upgradeCtx = { year: '2026 - 2027', newId: (() => { let n = 0; return () => `g${++n}`; })(), now: '2026-11-02T08:00:00Z' };
const test7 = (id, max, valid = 'Validée', over = {}) => ({ id, annee: '2026 - 2027', classId: 'c1', subjectId: 'x', type: 'DEV',
  no: 1, lib: 'Dictée', coef: 1, max, periode: 1, valid, publi: 'Non publiée', ...over });

test('first-cycle term marks come from the validated tests and go when the only test is reopened', () => {
  const doc = schoolDoc({ mig223: 1, evals: [test7('t1', 10), test7('t2', 20)], evalNotes: { 't1|k1': 7, 't2|k1': 12 } });
  assert.equal(upgradeGrades(doc, upgradeCtx), true);
  assert.equal(doc.grades['1|k1|x'].co, 12.667);
  assert.equal(doc.g1c['1|k1|x'], 1);
  assert.equal(upgradeGrades(doc, upgradeCtx), false, 'a second reading changes nothing');
  doc.evals = [test7('t1', 10, 'Brouillon')];
  assert.equal(upgradeGrades(doc, upgradeCtx), true);
  assert.equal(doc.grades['1|k1|x'], undefined);
  assert.equal(doc.g1c['1|k1|x'], undefined);
});

test('the lazy upgrade turns hand-typed first-cycle marks into a test once and reads text marks', () => {
  const doc = schoolDoc({ grades: { '2|k1|x': { co: 15, cl: 8 }, '1|e1|m': { cl: '12,5' }, '1|e2|m': {} } });
  assert.equal(upgradeGrades(doc, upgradeCtx), true);
  assert.equal(doc.mig223, 1);
  const ev = doc.evals.find((e) => e.by === 'V223');
  assert.equal(ev.periode, 2);
  assert.equal(ev.valid, 'Validée');
  assert.equal(doc.evalNotes[`${ev.id}|k1`], 7.5);
  assert.deepEqual(doc.grades['2|k1|x'], { co: 15 });
  assert.equal(doc.clOld223['2|k1|x'], 8);
  assert.deepEqual(doc.grades['1|e1|m'], { cl: 12.5 });
  assert.equal('1|e2|m' in doc.grades, false);
  assert.equal(upgradeGrades(doc, upgradeCtx), false);
});

test('a failure during the upgrade leaves the marks as they were', () => {
  const doc = schoolDoc({ grades: { '2|k1|x': { co: 15 } } });
  const before = JSON.stringify(doc);
  assert.equal(upgradeGrades(doc, { ...upgradeCtx, newId: () => { throw new Error('panne'); } }), false);
  assert.equal(JSON.stringify(doc), before);
});

test('class results rank ties alike and leave students without marks unranked', () => {
  const doc = schoolDoc({ students: ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, classId: 'c7', nom: id, prenoms: '' })) });
  const marks = { a: 14.5, b: 12, c: 12, d: 9 };
  for (const [id, v] of Object.entries(marks)) doc.grades[`1|${id}|m`] = { cl: v };
  const { rows } = classResults(doc, doc.classes[0], 1);
  assert.deepEqual(rows.map((r) => rankText(r.rank, r.tied)), ['1er', '2e ex', '2e ex', '4e', '']);
});

test('copy preview counts new, conflicting, identical and skipped marks; only ticked conflicts are replaced', () => {
  const doc = schoolDoc({ grades: { '1|e1|m': { cl: 12 }, '1|e2|m': { cl: 25 }, '1|e1|f': { cl: 9 }, '2|e1|f': { co: 9 }, '1|e2|f': { cl: 7 } } });
  doc.grades['2|e1|m'] = { co: 10 };
  const p = copyPreview(doc, admin, doc.classes[0], { source: { period: 1, kind: 'cl' }, dest: { period: 2, kind: 'co' }, subjectId: '' });
  assert.deepEqual(p.counts, { fresh: 1, conflicts: 1, same: 1, noSource: 0, exempt: 0, outside: 1 });
  assert.equal(copyPreview(doc, admin, doc.classes[0], { source: { period: 1, kind: 'cl' }, dest: { period: 1, kind: 'cl' } }).error,
    'La source et la destination sont identiques.');
  assert.equal(copyPreview(doc, admin, doc.classes[0], { source: { months: [] }, dest: { period: 1, kind: 'cl' } }).error,
    'Cochez au moins un mois.');
  const done = applyCopy(doc, ctxOf(admin), p, new Set(['2|e1|m']), 'T1');
  assert.equal(done.notice, '2 note(s) copiée(s), 1 remplacée(s).');
  assert.equal(doc.grades['2|e1|m'].co, 12);
  assert.equal(doc.grades['2|e2|f'].co, 7);
  const again = copyPreview(doc, admin, doc.classes[0], { source: { period: 1, kind: 'cl' }, dest: { period: 2, kind: 'co' } });
  assert.equal(applyCopy(doc, ctxOf(admin), again, new Set(), 'T1').notice, 'Aucune note copiée.');
  assert.equal(applyCopy(doc, ctxOf(admin), null).error, "Faites d'abord l'aperçu.");
});

test('clearing removes the chosen fields of the period and the undo puts them back', () => {
  const doc = schoolDoc({ grades: { '1|e1|m': { cl: 12, co: 14 }, '1|e2|f': { co: 8 }, '2|e1|m': { cl: 5 } } });
  const plan = clearPlan(doc, admin, doc.classes[0], 1, '', 'co');
  assert.equal(plan.removed.length, 2);
  assert.equal(plan.students, 2);
  const result = clearMarks(doc, ctxOf(admin), plan, 'T1');
  assert.equal(result.ok, true);
  assert.deepEqual(doc.grades, { '1|e1|m': { cl: 12 }, '2|e1|m': { cl: 5 } });
  restoreMarks(doc, ctxOf(admin), result.removed, 'T1');
  assert.deepEqual(doc.grades['1|e1|m'], { cl: 12, co: 14 });
  assert.deepEqual(doc.grades['1|e2|f'], { co: 8 });
  assert.equal(clearMarks(doc, ctxOf(admin), { removed: [], students: 0 }).error, 'Aucune note à vider.');
});

test('period labels and the default month', () => {
  assert.equal(periodLabel({ trimestres: 2 }, 2), '2e semestre');
  assert.equal(periodLabel({ libMois: 'Composition du mois' }, 'M3'), 'Composition du mois — Janvier');
  assert.deepEqual([0, 1, 3, 10, 11].map(defaultMonth), ['M0', 'M0', 'M1', 'M8', 'M8']);
});

test('the photo check warns about small, dark and blurred pictures', () => {
  assert.deepEqual(analysisSize(1400, 700), { width: 700, height: 350 });
  assert.deepEqual(analysisSize(2000, 10), { width: 700, height: 8 });
  const w = 20;
  const h = 20;
  const flat = new Uint8ClampedArray(w * h * 4).fill(30);
  assert.deepEqual(photoWarnings(flat, w, h, 800, 600),
    ['image petite (800 × 600) : rapprochez-vous de la feuille', 'éclairage insuffisant', 'photo floue']);
  const checker = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < w * h; i += 1) checker.fill(((i % w) + Math.floor(i / w)) % 2 ? 230 : 40, i * 4, i * 4 + 3);
  assert.deepEqual(photoWarnings(checker, w, h, 1200, 1600), []);
});

test('the verification sheet heading text follows the colour brightness', () => {
  assert.equal(headingTextColour('#ffff00'), '#000000');
  assert.equal(headingTextColour('#1f3864'), '#ffffff');
  assert.equal(headingTextColour(''), '');
});
