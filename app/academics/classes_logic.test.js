import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  levelTemplate, saveClass, checkDeleteClass, deleteClass, saveSubject, setSubjectMode, checkDeleteSubject, deleteSubject,
  appendUsualTemplate, checkFirstCycle, assignFirstCycle, copySubjects, moveItem, reorderSubjects, catalogueChoices,
  addFromCatalogue, subjectsOfClass, activeStudentsOfClass, teacherOfSubject, classTeacher, subjectScale, coefTotal,
  handScale, classesByCycle, classFigures, classCycleText, TEXTS, CLASSES_RIGHT,
} from './classes_logic.js';

const admin = { id: 'u1', role: 'A' };

// A context whose ids count up and whose notices and journal entries are kept for inspection.
function context(user = admin) {
  let n = 0;
  const seen = { notices: [], journal: [] };
  return {
    user,
    newId: () => `id${++n}`,
    hooks: {
      notify: (text, kind) => seen.notices.push({ text, kind }),
      logOperation: (action, detail, extra) => seen.journal.push({ action, detail, extra }),
    },
    seen,
  };
}

const emptyDoc = () => ({ classes: [], subjects: [], students: [], staff: [], grades: {}, perms: {} });
const labelsOf = (doc, classId) => subjectsOfClass(doc, classId).map((s) => s.lib);
const coefOf = (doc, classId, lib) => subjectsOfClass(doc, classId).find((s) => s.lib === lib)?.coef;

function create(doc, ctx, lib, niveau, serie = '') {
  const result = saveClass(doc, ctx, null, { lib, niveau, serie });
  assert.ok(result.ok, result.error);
  return result.cls;
}

test('the template of a level and series gives its subjects, coefficients and modes', () => {
  const brief = (rows) => rows.map((r) => `${r.lib} ${r.coef}`);
  assert.deepEqual(levelTemplate(0), []);
  assert.deepEqual(brief(levelTemplate(2)), ['Lecture 2', 'Écriture 1', 'Dictée / Orthographe 2',
    'Expression orale et écrite 1', 'Récitation 1', 'Calcul / Mathématiques 2', 'Éveil scientifique 1',
    'Éducation civique et morale 1', 'Éducation artistique (dessin, chant) 1', 'EPS 1']);
  const four = levelTemplate(4);
  assert.equal(four.length, 13);
  assert.deepEqual(four.find((r) => r.lib === 'Géométrie et système métrique'),
    { lib: 'Géométrie et système métrique', coef: 1, groupe: 'Mathématiques', mode: 'Comptée', libRel: '', langue: 'FR' });
  assert.equal(levelTemplate(6).length, 16);

  const eight = levelTemplate(8);
  assert.equal(eight.length, 15);
  assert.deepEqual(eight.map((r) => r.lib).slice(0, 3), ['Rédaction', 'Dictée - Questions', 'Mathématiques']);
  assert.deepEqual(eight.filter((r) => r.mode === 'Masquée').map((r) => r.lib), ['Musique', 'Ens. Ménager']);
  assert.deepEqual(eight.find((r) => r.lib === 'Anglais'),
    { lib: 'Anglais', coef: 2, groupe: 'Anglais', mode: 'Comptée', libRel: 'Anglais ou arabe', langue: 'EN' });
  assert.equal(eight.find((r) => r.lib === 'Conduite').groupe, '');
  assert.ok(!eight.some((r) => r.lib === 'Philosophie'));

  assert.deepEqual(brief(levelTemplate(11, 'LL')), ['Philosophie 4', '2e langue vivante 3', 'Littérature 3',
    'Français 3', 'Histoire-Géographie 2', 'Anglais 4', 'Éducation civique et morale 1', 'EPS 1']);
  assert.deepEqual(brief(levelTemplate(10, '')), ['Mathématiques 4', 'Physique-Chimie 3', 'SVT 3', 'Français 3',
    'Histoire-Géographie 2', 'Anglais 2', 'Éducation civique et morale 1', 'EPS 1']);
  const cases = [['SE', 'Mathématiques', 7], ['SE', 'Anglais', 2], ['SE', 'Français', 3], ['AL', 'Français', 4],
    ['SS', 'Français', 4], ['SS', 'Philosophie', 3], ['SEXP', 'SVT', 6], ['SECO', 'Comptabilité / Gestion', 3]];
  for (const [serie, lib, coef] of cases) {
    assert.equal(levelTemplate(12, serie).find((r) => r.lib === lib)?.coef, coef, `${serie} ${lib}`);
  }
  assert.equal(levelTemplate(12, 'SECO')[0].groupe, 'Sciences économiques');
});

test('a new class receives the template of its level; level 0 none; the LL change stays in LL', () => {
  const doc = emptyDoc();
  const ctx = context();
  const maternelle = create(doc, ctx, 'Petite section', 0);
  const huit = create(doc, ctx, '8e A', 8);
  const ll = create(doc, ctx, '11e LL', 11, 'LL');
  const se = create(doc, ctx, '11e SE', 11, 'SE');
  assert.equal(subjectsOfClass(doc, maternelle.id).length, 0);
  const subjects = subjectsOfClass(doc, huit.id);
  assert.equal(subjects.length, 15);
  assert.deepEqual(subjects.map((s) => s.ordre), [...Array(15).keys()]);
  assert.ok(subjects.every((s) => s.bareme === undefined && s.classId === huit.id));
  assert.deepEqual(subjects.filter((s) => s.mode === 'Masquée').map((s) => s.lib), ['Musique', 'Ens. Ménager']);
  assert.equal(coefOf(doc, ll.id, 'Anglais'), 4);
  assert.equal(coefOf(doc, se.id, 'Anglais'), 2);
  assert.equal(maternelle.niveau, 0);
  assert.equal(saveClass(doc, ctx, null, { lib: '7e B' }).cls.niveau, 7);
});

test('a label used by another class, up to case and accents, is refused and nothing changes', () => {
  const doc = emptyDoc();
  const ctx = context();
  create(doc, ctx, '9e A', 9);
  const other = create(doc, ctx, 'Élite 1', 10);
  const before = JSON.stringify(doc);
  for (const [id, lib] of [[null, '9E a'], [null, ' elite 1 '], [other.id, '9e a']]) {
    assert.deepEqual(saveClass(doc, ctx, id, { lib, niveau: 9 }), { ok: false, error: TEXTS.labelTaken }, lib);
  }
  assert.equal(JSON.stringify(doc), before);
  // A class may keep its own label with another case.
  assert.ok(saveClass(doc, ctx, other.id, { lib: 'ÉLITE 1', niveau: 10 }).ok);
});

test('changing a lycée series adds only the missing series subjects and keeps coefficients and marks', () => {
  const doc = emptyDoc();
  const ctx = context();
  const cls = create(doc, ctx, '10e A', 10);
  const math = subjectsOfClass(doc, cls.id).find((s) => s.lib === 'Mathématiques');
  doc.grades[`1|st1|${math.id}`] = { cl: 14 };
  const result = saveClass(doc, ctx, cls.id, { lib: '10e A', niveau: 10, serie: 'SE' });
  assert.deepEqual(result.added.map((s) => s.lib), ['Philosophie']);
  assert.equal(result.notice, '1 matière(s) de la série ajoutée(s) (les existantes sont conservées). ' +
    'Ajustez les coefficients dans « Matières » si besoin.');
  assert.equal(coefOf(doc, cls.id, 'Mathématiques'), 4);
  assert.equal(subjectsOfClass(doc, cls.id).at(-1).lib, 'Philosophie');
  assert.deepEqual(doc.grades[`1|st1|${math.id}`], { cl: 14 });
  assert.deepEqual(result.journal.map((j) => [j.action, j.detail]), [['Classe modifiée', '10e A']]);

  // A subject of that label typed otherwise counts as present: here the first subject, renamed.
  const other = create(doc, ctx, '10e B', 10);
  subjectsOfClass(doc, other.id)[0].lib = 'PHILOSOPHIE';
  const count = subjectsOfClass(doc, other.id).length;
  const toSe = saveClass(doc, ctx, other.id, { lib: '10e B', niveau: 10, serie: 'SE' });
  assert.deepEqual(toSe.added.map((s) => s.lib), ['Mathématiques']);
  const again = saveClass(doc, ctx, other.id, { lib: '10e B', niveau: 10, serie: 'SE' });
  assert.equal(again.added.length, 0);
  assert.equal(again.notice, '');
  assert.equal(subjectsOfClass(doc, other.id).length, count + 1);
});

test('copying replaces the subjects of each target with copies; the marks of the removed ones stay', () => {
  const doc = emptyDoc();
  const ctx = context();
  const source = create(doc, ctx, '7e A', 7);
  const target = create(doc, ctx, '7e B', 7);
  const third = create(doc, ctx, '8e A', 8);
  const untouched = create(doc, ctx, '9e A', 9);
  const first = subjectsOfClass(doc, source.id)[0];
  Object.assign(first, { coef: 5, bareme: 30, mode: 'Facultative', staffId: 'p1', hSem: 4 });
  const removed = subjectsOfClass(doc, target.id)[0];
  doc.grades[`2|st1|${removed.id}`] = { cl: 11 };
  const before = subjectsOfClass(doc, source.id).map((s) => ({ ...s }));

  const result = copySubjects(doc, ctx, source.id, [target.id, third.id, source.id]);
  assert.equal(result.notice, 'Matières copiées.');
  assert.deepEqual(result.journal.map((j) => [j.action, j.detail]), [['Matières copiées', '7e A']]);
  assert.deepEqual(subjectsOfClass(doc, source.id), before);
  for (const cls of [target, third]) {
    const copies = subjectsOfClass(doc, cls.id);
    assert.equal(copies.length, before.length);
    copies.forEach((copy, i) => {
      const { id, classId, ...fields } = copy;
      const { id: originalId, classId: originalClass, ...originalFields } = before[i];
      assert.notEqual(id, originalId);
      assert.equal(classId, cls.id);
      assert.deepEqual(fields, originalFields);
    });
  }
  assert.equal(subjectsOfClass(doc, untouched.id).length, 15);
  assert.ok(!doc.subjects.some((s) => s.id === removed.id));
  assert.deepEqual(doc.grades[`2|st1|${removed.id}`], { cl: 11 });
  assert.deepEqual(copySubjects(doc, ctx, source.id, [source.id]), { ok: false, error: TEXTS.noTarget });
});

test('reordering renumbers every subject of the class and journals the new order', () => {
  const doc = emptyDoc();
  const ctx = context();
  const cls = create(doc, ctx, '1ère A', 1);
  // A gap left by a deleted subject and a tie: the order read is by ordre, then label.
  doc.subjects.find((s) => s.lib === 'Écriture').ordre = 7;
  const ids = subjectsOfClass(doc, cls.id).map((s) => s.id);
  const moved = moveItem(ids, ids.length - 1, 0);
  const result = reorderSubjects(doc, ctx, cls.id, moved);
  assert.ok(result.ok);
  assert.deepEqual(subjectsOfClass(doc, cls.id).map((s) => s.id), moved);
  assert.deepEqual(subjectsOfClass(doc, cls.id).map((s) => s.ordre), [...moved.keys()]);
  const [entry] = result.journal;
  assert.equal(entry.action, 'Ordre des matières modifié');
  assert.ok(entry.detail.startsWith('1ère A : EPS > Lecture > Dictée / Orthographe > '));

  const long = create(doc, ctx, '8e B', 8);
  for (const s of subjectsOfClass(doc, long.id)) s.lib = s.lib.padEnd(30, '.');
  const longIds = subjectsOfClass(doc, long.id).map((s) => s.id);
  assert.equal(reorderSubjects(doc, ctx, long.id, longIds).journal[0].detail.length, 300);
  for (const wrong of [longIds.slice(1), [...longIds.slice(1), longIds[1]], [...longIds.slice(1), ids[0]]]) {
    assert.equal(reorderSubjects(doc, ctx, long.id, wrong).ok, false);
  }
  assert.deepEqual(moveItem(['a', 'b', 'c', 'd'], 0, 2), ['b', 'c', 'a', 'd']);
  assert.deepEqual(moveItem(['a', 'b', 'c', 'd'], 3, 1), ['a', 'd', 'b', 'c']);
});

test('the teacher of a subject follows the first-cycle titular, then the subject, then the discipline', () => {
  const doc = {
    classes: [{ id: 'cp', lib: 'CP', niveau: 1, titulaire: 'tit' }, { id: 'cpx', lib: 'CP B', niveau: 2, titulaire: 'gone' },
      { id: 'c7', lib: '7e A', niveau: 7, titulaire: 'tit' }, { id: 'c8', lib: '8e A', niveau: 8 },
      { id: 'c9', lib: '9e A', niveau: 9 }],
    staff: [
      { id: 'other', nom: 'Ailleurs', disciplines: ['Mathématiques'], classesEns: ['c9'] },
      { id: 'free', nom: 'Libre', disciplines: ['Mathématiques', 'Sciences'], classesEns: [] },
      { id: 'ticked', nom: 'Cochée', disciplines: ['Mathématiques'], classesEns: ['c7'] },
      { id: 'tit', nom: 'Titulaire', disciplines: [] },
      { id: 'own', nom: 'Choisi', disciplines: [] },
      { id: 'fr', nom: 'Lettres', disciplines: ['Français'], classesEns: ['c9'] },
    ],
  };
  const cases = [
    ['first cycle: the titular, even over an explicit teacher', { classId: 'cp', groupe: 'Mathématiques', staffId: 'own' }, 'tit'],
    ['first cycle, titular gone: the explicit teacher', { classId: 'cpx', groupe: 'Mathématiques', staffId: 'own' }, 'own'],
    ['not first cycle: the titular does not count', { classId: 'c7', groupe: 'Sciences' }, 'free'],
    ['explicit teacher', { classId: 'c7', groupe: 'Mathématiques', staffId: 'own' }, 'own'],
    ['explicit teacher whose record is gone: nobody', { classId: 'c7', groupe: 'Mathématiques', staffId: 'gone' }, null],
    ['the candidate who ticked the class before the unrestricted one', { classId: 'c7', groupe: 'Mathématiques' }, 'ticked'],
    ['the first one restricted to this class, among two', { classId: 'c9', groupe: 'Mathématiques' }, 'other'],
    ['no ticked candidate: the first without restriction', { classId: 'c8', groupe: 'Mathématiques' }, 'free'],
    ['only candidates restricted to other classes: nobody', { classId: 'c8', groupe: 'Français' }, null],
    ['no discipline: nobody', { classId: 'c8', groupe: '' }, null],
  ];
  for (const [what, subject, expected] of cases) {
    assert.equal(teacherOfSubject(doc, { id: 's', ...subject })?.id ?? null, expected, what);
  }
});

test('a class with active students, evaluations or withdrawn students cannot be deleted, in that order', () => {
  const doc = emptyDoc();
  const ctx = context();
  const cls = create(doc, ctx, '9e A', 9);
  const kept = create(doc, ctx, '9e B', 9);
  doc.students = [{ id: 'a', classId: cls.id }, { id: 'w1', classId: cls.id, sorti: true },
    { id: 'w2', classId: cls.id, sorti: true }];
  doc.evals = [{ id: 'e1', classId: cls.id, subjectId: 'x' }];
  const before = JSON.stringify(doc);
  const refusals = [];
  for (const step of [() => {}, () => { doc.students.shift(); }, () => { doc.evals = []; }]) {
    step();
    const result = deleteClass(doc, ctx, cls.id);
    assert.equal(result.ok, false);
    refusals.push(result.error);
  }
  assert.deepEqual(refusals, [TEXTS.hasStudents, TEXTS.classHasEvals,
    'Cette classe est encore le dernier rattachement de 2 élève(s) sorti(s) : ils seraient sans classe. Suppression refusée.']);
  assert.equal(JSON.stringify({ ...doc, students: [], evals: [] }),
    JSON.stringify({ ...JSON.parse(before), students: [], evals: [] }));

  doc.students = [];
  assert.equal(checkDeleteClass(doc, ctx, cls.id).question, 'Supprimer la classe « 9e A » et ses matières ?');
  const result = deleteClass(doc, ctx, cls.id);
  assert.deepEqual(result.journal.map((j) => [j.action, j.detail]), [['Classe supprimée', '9e A']]);
  assert.deepEqual(doc.classes.map((c) => c.id), [kept.id]);
  assert.ok(doc.subjects.every((s) => s.classId === kept.id));
  assert.equal(doc.subjects.length, 15);
});

test('a subject typed by hand goes last with a scale read only in the first cycle', () => {
  const doc = emptyDoc();
  const ctx = context();
  const primary = create(doc, ctx, 'CE1', 3);
  const college = create(doc, ctx, '7e A', 7);
  const values = { lib: 'Anglais oral', libRel: '', coef: '1,5', bareme: '', mode: 'Facultative', langue: 'EN', hSem: '2', groupe: 'Anglais', staffId: 'nobody' };
  const made = saveSubject(doc, ctx, primary.id, null, values);
  assert.deepEqual({ ...made.subject, id: 'x' }, { id: 'x', classId: primary.id, lib: 'Anglais oral', libRel: '', coef: 1.5,
    mode: 'Facultative', langue: 'EN', hSem: 2, groupe: 'Anglais', staffId: '', bareme: 20, ordre: 13 });
  assert.deepEqual(made.journal.map((j) => [j.action, j.detail]), [['Matière enregistrée', 'CE1 / Anglais oral']]);
  for (const [typed, scale] of [['', 20], ['0,5', 20], ['7,3', 7.5], ['12,74', 12.5], ['250', 100], ['1', 1]]) {
    assert.equal(handScale(typed), scale, typed);
    assert.equal(saveSubject(doc, ctx, primary.id, made.subject.id, { ...values, bareme: typed }).subject.bareme, scale);
  }
  const other = saveSubject(doc, ctx, college.id, null, { ...values, bareme: '35' }).subject;
  assert.equal(other.bareme, 20);
  other.bareme = 30;
  assert.equal(saveSubject(doc, ctx, college.id, other.id, { ...values, bareme: '35' }).subject.bareme, 30);
  for (const [coef, error] of [['', TEXTS.coefRequired], ['-1', TEXTS.coefNegative]]) {
    assert.deepEqual(saveSubject(doc, ctx, college.id, null, { ...values, coef }), { ok: false, error });
  }
  assert.deepEqual(saveSubject(doc, ctx, college.id, null, { ...values, lib: ' ' }), { ok: false, error: TEXTS.subjectLabelRequired });
  assert.equal(setSubjectMode(doc, ctx, other.id, 'Masquée').subject.mode, 'Masquée');
});

test('deleting a subject is refused while evaluations use it, else takes its marks of every period', () => {
  const doc = emptyDoc();
  const ctx = context();
  const cls = create(doc, ctx, '8e A', 8);
  const [subject, neighbour] = subjectsOfClass(doc, cls.id);
  doc.grades = { [`1|a|${subject.id}`]: { cl: 12 }, [`M3|b|${subject.id}`]: { cl: 9 }, [`1|a|${neighbour.id}`]: { cl: 15 } };
  doc.evals = [{ id: 'e', classId: cls.id, subjectId: subject.id }];
  assert.deepEqual(deleteSubject(doc, ctx, subject.id), { ok: false, error: TEXTS.subjectHasEvals });
  doc.evals = [];
  assert.equal(checkDeleteSubject(doc, ctx, subject.id).question,
    'Supprimer la matière « Rédaction » de la classe 8e A ? 2 note(s) saisie(s) seront perdues. Cette action est définitive.');
  assert.equal(checkDeleteSubject(doc, ctx, subjectsOfClass(doc, cls.id)[2].id).question,
    'Supprimer la matière « Mathématiques » de la classe 8e A ? Cette action est définitive.');
  assert.ok(deleteSubject(doc, ctx, subject.id).ok);
  assert.deepEqual(doc.grades, { [`1|a|${neighbour.id}`]: { cl: 15 } });
  assert.equal(subjectsOfClass(doc, cls.id).length, 14);
});

test('without the right every operation is refused, shown, journalled, and changes nothing', () => {
  const doc = emptyDoc();
  const cls = create(doc, context(), '9e A', 9);
  const target = create(doc, context(), '9e B', 9);
  const subject = subjectsOfClass(doc, cls.id)[0];
  const before = JSON.stringify(doc);
  const operations = [
    (ctx) => saveClass(doc, ctx, null, { lib: '9e C', niveau: 9 }),
    (ctx) => saveClass(doc, ctx, cls.id, { lib: '9e Z', niveau: 9 }),
    (ctx) => deleteClass(doc, ctx, target.id),
    (ctx) => saveSubject(doc, ctx, cls.id, null, { lib: 'Latin', coef: 1 }),
    (ctx) => setSubjectMode(doc, ctx, subject.id, 'Masquée'),
    (ctx) => deleteSubject(doc, ctx, subject.id),
    (ctx) => appendUsualTemplate(doc, ctx, cls.id),
    (ctx) => assignFirstCycle(doc, ctx),
    (ctx) => copySubjects(doc, ctx, cls.id, [target.id]),
    (ctx) => reorderSubjects(doc, ctx, cls.id, subjectsOfClass(doc, cls.id).map((s) => s.id).reverse()),
    (ctx) => addFromCatalogue(doc, ctx, cls.id, [{ code: 'INFO', coef: 1 }]),
  ];
  for (const [i, run] of operations.entries()) {
    for (const role of ['S', 'E', 'C']) {
      const ctx = context({ id: 'u2', role });
      assert.deepEqual(run(ctx), { ok: false, error: '' }, `operation ${i} as ${role}`);
      assert.deepEqual(ctx.seen.notices, [{ text: `Action non autorisée pour votre profil (${CLASSES_RIGHT}).`, kind: 'error' }]);
      assert.deepEqual(ctx.seen.journal.map((j) => [j.action, j.detail, j.extra.r]), [['Accès refusé', CLASSES_RIGHT, 'REFUSÉ']]);
    }
  }
  assert.equal(JSON.stringify(doc), before);
  // The direction holds the right; a denial on the user's record takes it away.
  assert.ok(saveClass(doc, context({ id: 'd', role: 'D' }), cls.id, { lib: '9e A', niveau: 9 }).ok);
  doc.perms = { d: { grant: [], deny: [CLASSES_RIGHT] } };
  assert.equal(saveClass(doc, context({ id: 'd', role: 'D' }), cls.id, { lib: '9e A', niveau: 9 }).ok, false);
});

test('the first-cycle assignment fills only the first-cycle classes without subjects', () => {
  const doc = emptyDoc();
  const ctx = context();
  assert.deepEqual(checkFirstCycle(doc, ctx), { ok: false, error: TEXTS.noFirstCycle, kind: 'info' });
  create(doc, ctx, '8e A', 8);
  const full = create(doc, ctx, 'CP A', 1);
  const b = create(doc, ctx, 'CM B', 5);
  const a = create(doc, ctx, 'CM A', 5);
  const c = create(doc, ctx, 'CE1', 3);
  for (const cls of [a, b, c]) doc.subjects = doc.subjects.filter((s) => s.classId !== cls.id);
  assert.equal(checkFirstCycle(doc, ctx).question, 'Attribuer les matières du 1er cycle à 3 classe(s) sans matière : ' +
    'CE1, CM A, CM B ?\nLes classes qui ont déjà des matières ne sont pas modifiées.');
  const result = assignFirstCycle(doc, ctx);
  assert.deepEqual(result.report, [{ lib: 'CE1', count: 13 }, { lib: 'CM A', count: 16 }, { lib: 'CM B', count: 16 }]);
  assert.deepEqual(result.journal.map((j) => [j.action, j.detail]), [['Matières du 1er cycle attribuées', 'CE1, CM A, CM B']]);
  assert.equal(subjectsOfClass(doc, full.id).length, 10);
  assert.deepEqual(checkFirstCycle(doc, ctx), { ok: false, error: TEXTS.firstCycleDone, kind: 'info' });
});

test('the usual template is appended after the existing subjects, duplicates included', () => {
  const doc = emptyDoc();
  const ctx = context();
  const cls = create(doc, ctx, 'CP A', 1);
  const result = appendUsualTemplate(doc, ctx, cls.id);
  assert.equal(result.notice, '10 matière(s) ajoutée(s).');
  const subjects = subjectsOfClass(doc, cls.id);
  assert.equal(subjects.length, 20);
  assert.deepEqual(subjects.slice(10).map((s) => s.ordre), [10, 11, 12, 13, 14, 15, 16, 17, 18, 19]);
  assert.equal(subjects[10].lib, 'Lecture');
  const baby = create(doc, ctx, 'PS', 0);
  assert.deepEqual(appendUsualTemplate(doc, ctx, baby.id), { ok: false, error: TEXTS.emptyTemplate });
});

test('the catalogue greys the labels the class has and adds the checked rows with their coefficient', () => {
  const doc = emptyDoc();
  const ctx = context();
  const cls = create(doc, ctx, '10e A', 10);
  doc.subjects.find((s) => s.lib === 'Anglais').lib = 'anglais';
  const choices = catalogueChoices(doc, cls.id);
  assert.equal(choices.length, 23);
  assert.deepEqual(choices.filter((c) => c.present).map((c) => c.code), ['MATH', 'PC', 'ANG', 'HG', 'EPS']);
  assert.deepEqual(choices.find((c) => c.code === 'PHILO'), { code: 'PHILO', lib: 'Philosophie', libRel: 'Philosophie',
    langue: 'FR', groupe: 'Français', coef: 1, mode: 'Comptée', present: false });
  const result = addFromCatalogue(doc, ctx, cls.id, [{ code: 'MUS', coef: '2,5' }, { code: 'INFO', coef: 'abc' },
    { code: 'ANG', coef: 3 }]);
  assert.deepEqual(result.added.map((s) => [s.lib, s.coef, s.mode, s.libRel, s.ordre]),
    [['Musique', 2.5, 'Masquée', 'Musique', 8], ['Informatique', 1, 'Comptée', 'Informatique', 9]]);
  assert.deepEqual(addFromCatalogue(doc, ctx, cls.id, [{ code: 'ANG', coef: 1 }]), { ok: false, error: TEXTS.noPick });
});

test('what other pages read: active students, class teacher, scale, counted coefficients, cycles', () => {
  const doc = {
    classes: [{ id: 'c', lib: '11e SE', niveau: 11, serie: 'SE', titulaire: 'gone', titulaireNom: ' Mme Keïta ' },
      { id: 'd', lib: '7e', niveau: 7, titulaire: 'p' }, { id: 'e', lib: 'CP', niveau: 1 }, { id: 'f', lib: '10e', niveau: 10 }],
    staff: [{ id: 'p', civ: 'M.', nom: 'Traoré Ali' }],
    students: [{ id: '1', classId: 'c', nom: 'Touré', prenoms: 'Awa', sexe: 'F' },
      { id: '2', classId: 'c', nom: 'diarra', prenoms: 'Zé', sexe: 'M' },
      { id: '3', classId: 'c', nom: 'Diarra', prenoms: 'Ali', sexe: 'M', sorti: true },
      { id: '4', classId: 'c', nom: 'Dembélé', prenoms: 'Ina', sexe: 'F' }],
    subjects: [],
  };
  assert.deepEqual(activeStudentsOfClass(doc, 'c').map((s) => s.id), ['4', '2', '1']);
  assert.deepEqual(classFigures(doc, doc.classes[0]), { effectif: 3, girls: 2, boys: 1, subjects: 0,
    teacher: { id: '', civ: '', nom: 'Mme Keïta' } });
  assert.equal(classTeacher(doc, doc.classes[1]).nom, 'Traoré Ali');
  assert.equal(classTeacher(doc, doc.classes[2]), null);
  assert.deepEqual([doc.classes[0], doc.classes[3], doc.classes[1]].map(classCycleText), ['Lycée · série SE', 'Lycée', '2nd cycle']);
  assert.deepEqual(classesByCycle(doc.classes).map((g) => [g.cycle.id, g.classes.map((c) => c.id)]),
    [['c1', ['e']], ['c2', ['d']], ['lyc', ['f', 'c']]]);
  const scales = [[{ bareme: 40, coef: 2 }, 40], [{ coef: 2 }, 20], [{ bareme: 0.5, coef: 1.5 }, 15], [{ coef: 0 }, 10], [{}, 10]];
  for (const [subject, scale] of scales) assert.equal(subjectScale(subject), scale, JSON.stringify(subject));
  assert.equal(coefTotal([{ coef: 2 }, { coef: 1.5, mode: 'Comptée' }, { coef: 4, mode: 'Facultative' }, { coef: 3, mode: 'Masquée' }]), 3.5);
});
