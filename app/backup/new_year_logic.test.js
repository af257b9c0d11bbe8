import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nextYearLabel, rollOverPlan, planCounts, archiveOf, addArchive, applyRollOver, KINDS } from './new_year_logic.js';
import { balanceOf } from '../finance/fees_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
let seq = 0;
const ctx = (user = admin) => ({ user, hooks: {}, now: '2027-07-10T09:00:00.000Z', newId: () => `id${(seq += 1)}` });

// One mark for the three terms of each student: the annual average is that mark.
function school() {
  const classes = [
    { id: 'c8a', lib: '8e A', niveau: 8, scolarite: 50000 }, { id: 'c9b', lib: '9e B', niveau: 9, scolarite: 60000 },
    { id: 'c9a', lib: '9e A', niveau: 9, scolarite: 60000 }, { id: 'c12', lib: 'Terminale A', niveau: 12, scolarite: 80000 },
  ];
  const subjects = classes.map((c) => ({ id: `m-${c.id}`, classId: c.id, lib: 'Français', coef: 2, mode: 'Comptée' }));
  const students = [
    { id: 'pass', classId: 'c8a', nom: 'Koné', prenoms: 'Awa', mark: 12 },
    { id: 'fail', classId: 'c8a', nom: 'Diarra', prenoms: 'Ali', mark: 9.5 },
    { id: 'none', classId: 'c8a', nom: 'Traoré', prenoms: 'Issa' },
    { id: 'last', classId: 'c12', nom: 'Sangaré', prenoms: 'Mariam', mark: 14 },
    { id: 'gone', classId: 'c8a', nom: 'Cissé', prenoms: 'Omar', sorti: true, mark: 15 },
    { id: 'lost', classId: 'nowhere', nom: 'Bah', prenoms: 'Fanta' },
  ];
  const grades = {};
  for (const s of students) {
    if (s.mark === undefined) continue;
    for (const p of [1, 2, 3]) grades[`${p}|${s.id}|m-${s.classId}`] = { cl: s.mark, co: s.mark };
  }
  return {
    school: { nom: 'École Les Baobabs', annee: 'Année 2026/2027', seuilAdmis: 10, trimestres: 3 },
    users: [admin], classes, subjects, grades, staff: [{ id: 't1', nom: 'Keïta', fonction: 'Enseignant' }],
    students: students.map(({ mark, ...s }) => ({ ...s, statut: 'Nouveau', mat: `M-${s.id}` })),
    payments: [
      { id: 'p1', studentId: 'pass', montant: 25000, recu: 7, date: '2026-10-01', motif: 'Scolarité', mode: 'Espèces' },
      { id: 'p2', studentId: 'fail', montant: 70000, recu: 8, date: '2026-10-02', motif: 'Scolarité', mode: 'Espèces' },
      { id: 'p3', studentId: 'fail', montant: 5000, recu: 9, date: '2026-10-03', motif: 'Scolarité', mode: 'Espèces', annule: true },
    ],
    attS: { '2026-10-05|pass': 'A', '2026-10-06|pass': 'R' }, obsMan: { x: 'Bon trimestre' }, propX: { pass: { p: 'P' } },
    evals: [{ id: 'e1' }], seq: { recu: 10, mat: 7 },
  };
}

test('the next year\'s label', () => {
  for (const [label, next] of [['2026 - 2027', '2027 - 2028'], ['Année 2026/2027', '2027 - 2028'], ['2026', ''], ['', '']]) {
    assert.equal(nextYearLabel(label), next, label);
  }
});

test('the plan: up with the same letter or the first class of the level, repeat, no marks, leaving, unknown', () => {
  const doc = school();
  const plan = new Map(rollOverPlan(doc).map((e) => [e.student.id, e]));
  assert.deepEqual([...plan.keys()], ['pass', 'fail', 'none', 'last', 'lost'], 'a student who left is not in it');
  assert.deepEqual([plan.get('pass').kind, plan.get('pass').target.lib], [KINDS.up, '9e A']);
  assert.deepEqual([plan.get('fail').kind, plan.get('fail').target.lib], [KINDS.repeat, '8e A']);
  assert.deepEqual([plan.get('none').kind, plan.get('none').target.lib], [KINDS.noMarks, '8e A']);
  assert.deepEqual([plan.get('last').kind, plan.get('last').target], [KINDS.leaving, null]);
  assert.deepEqual([plan.get('lost').kind, plan.get('lost').target], [KINDS.unknown, null]);
  doc.classes = doc.classes.filter((c) => c.id !== 'c9a');
  assert.equal(rollOverPlan(doc).find((e) => e.student.id === 'pass').target.lib, '9e B', 'no "A": the first of level 9');
  assert.deepEqual(planCounts(rollOverPlan(doc)), { up: 1, repeat: 2, noMarks: 1, leaving: 1 });
});

test('the roll-over: moves, arrears, a clean year, receipt 1, and the closing year archived with its results', () => {
  const doc = school();
  const owed = balanceOf(doc, doc.students[0]);
  assert.equal(owed, 25000);
  const result = applyRollOver(doc, ctx(), '2027 - 2028');
  assert.equal(result.ok, true, result.error);
  const s = new Map(doc.students.map((x) => [x.id, x]));
  assert.deepEqual([s.get('pass').classId, s.get('pass').arriere, s.get('pass').statut], ['c9a', 25000, 'Ancien']);
  assert.deepEqual([s.get('fail').classId, s.get('fail').arriere], ['c8a', 0], 'an overpayment carries nothing');
  assert.deepEqual([s.get('last').sorti, s.get('last').sortiAnnee], [true, 'Année 2026/2027']);
  assert.equal(s.get('lost').sorti, true);
  assert.deepEqual([doc.grades, doc.attS, doc.payments, doc.obsMan, doc.propX, doc.evals], [{}, {}, [], {}, {}, []]);
  assert.deepEqual([doc.school.annee, doc.seq.recu, doc.seq.mat], ['2027 - 2028', 1, 7]);
  const [archive] = doc.archives;
  assert.deepEqual([archive.annee, archive.source, archive.bilan], ['Année 2026/2027', 'auto', { du: archive.bilan.du, ve: 95000, nbRecus: 2 }]);
  const awa = archive.eleves.find((e) => e.mat === 'M-pass');
  assert.deepEqual([awa.classe, awa.mt, awa.moy, awa.rang, awa.dec, awa.abs, awa.ve, awa.re], ['8e A', [12, 12, 12], 12, 1, 'Admis', { A: 1, R: 1, J: 0 }, 25000, 25000]);
  assert.deepEqual(archive.paiements.map((p) => [p.recu, p.annule]), [['R00007', false], ['R00008', false], ['R00009', true]]);
  assert.deepEqual(archive.reste.obsMan, { x: 'Bon trimestre' }, 'last year\'s remarks go with the archive');
  assert.equal(archive.classes.find((c) => c.lib === '8e A').admis, 1);
  assert.match(result.journal[0].detail, /Année 2026\/2027 → 2027 - 2028/);
});

test('a first-cycle 6e A with 12 on 20 moves to 7e A, else to the first class of level 7', () => {
  const classes = [{ id: 'c6', lib: '6e A', niveau: 6 }, { id: 'c7b', lib: '7e B', niveau: 7 }, { id: 'c7a', lib: '7e A', niveau: 7 }];
  // First-cycle marks are out of 10: 6 is 12 out of 20.
  const grades = Object.fromEntries([1, 2, 3].map((p) => [`${p}|s6|m6`, { co: 6 }]));
  const doc = {
    school: { annee: '2026 - 2027', seuilAdmis: 10, trimestres: 3 }, classes, grades,
    subjects: [{ id: 'm6', classId: 'c6', lib: 'Calcul', coef: 1, mode: 'Comptée' }],
    students: [{ id: 's6', classId: 'c6', nom: 'Koné', prenoms: 'Awa' }],
  };
  assert.deepEqual(rollOverPlan(doc).map((e) => [e.kind, e.target?.lib]), [[KINDS.up, '7e A']]);
  doc.classes = doc.classes.filter((c) => c.id !== 'c7a');
  assert.deepEqual(rollOverPlan(doc).map((e) => e.target?.lib), ['7e B']);
});

test('refused with nothing changed: same or empty label, a passing class with no next level, no right', () => {
  for (const label of ['', '  ', 'Année 2026/2027']) {
    const doc = school();
    const before = JSON.stringify(doc);
    assert.equal(applyRollOver(doc, ctx(), label).error, 'Saisissez la nouvelle année (différente de l\'actuelle).');
    assert.equal(JSON.stringify(doc), before);
  }
  const doc = school();
  doc.classes = doc.classes.filter((c) => c.niveau !== 9);
  const before = JSON.stringify(doc);
  assert.match(applyRollOver(doc, ctx(), '2027 - 2028').error, /« 8e A » n'a pas de classe de niveau 9/);
  assert.equal(JSON.stringify(doc), before);
  assert.equal(applyRollOver(school(), ctx({ id: 'u2', login: 'sec', role: 'S' }), '2027 - 2028').ok, false);
});

test('archives: an automatic one replaces the same year\'s, manual snapshots add up, newest year first', () => {
  const doc = { archives: [] };
  const a = (annee, source, date) => ({ id: `${annee}${source}${date}`, annee, source, date });
  addArchive(doc, a('2025 - 2026', 'auto', '1'));
  addArchive(doc, a('2026 - 2027', 'auto', '1'));
  addArchive(doc, a('2026 - 2027', 'auto', '2'));
  addArchive(doc, a('2026 - 2027', 'manuel', '3'));
  addArchive(doc, a('2026 - 2027', 'manuel', '4'));
  assert.deepEqual(doc.archives.map((x) => x.id), ['2026 - 2027manuel4', '2026 - 2027manuel3', '2026 - 2027auto2', '2025 - 2026auto1']);
  assert.equal(archiveOf({ school: {}, students: [], classes: [] }, 'import').annee, '?');
});
