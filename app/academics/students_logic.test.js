import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  saveStudent, newMatricule, liveNotes, duplicateOf, siblingsOf, fileMissing, proposalMissing, filterStudents,
  moveStudents, setStatus, checkDeleteStudent, deleteStudent, exportRows, safeCell, schoolShortName, chipsFrom,
  attendanceSummary,
} from './students_logic.js';

const admin = { id: 'u1', role: 'A', login: 'admin' };
const secretary = { id: 'u2', role: 'S', login: 'sec' };
const teacher = { id: 'u3', role: 'E', login: 'ens' };

function ctxFor(user = admin) {
  let n = 0;
  const journal = [];
  return { user, newId: () => `id${++n}`, today: '2026-10-01', now: '2026-10-01T08:00:00.000Z',
    hooks: { notify: () => {}, logOperation: (action) => journal.push(action) }, journal };
}

function baseDoc() {
  return {
    school: { nom: 'Complexe scolaire privé "Les Baobabs"', annee: '2026 - 2027' },
    seq: { recu: 1, mat: 7 },
    classes: [{ id: 'c7', lib: '7e A', niveau: 7 }, { id: 'c3', lib: '3e A', niveau: 3 }],
    subjects: [
      { id: 'mus', classId: 'c7', lib: 'Musique', mode: 'Facultative', ordre: 1 },
      { id: 'fr', classId: 'c7', lib: 'Français', mode: 'Comptée', ordre: 0 },
    ],
    students: [
      { id: 'e1', nom: 'Koné', prenoms: 'Awa', naiss: '2012-03-04', classId: 'c7', mat: '2025-0001', tel: '+223 76 12 34 56', parent: 'Mme Fatou KONE', statut: 'Ancien', sexe: 'F' },
      { id: 'e2', nom: 'Diarra', prenoms: 'Ibrahim', naiss: '', classId: 'c3', mat: '2025-0002', tel: '', sexe: 'M', statut: 'Nouveau', sorti: true },
    ],
    grades: { '1|e1|fr': { cl: 12 }, '2|e1|mus': { cl: 10 }, '1|e2|fr': { cl: 9 } },
    attS: { '2026-10-01|e1': 'A', '2026-10-02|e2': 'R' },
    propX: { e1: { p_actNum: '12' } },
    payments: [],
  };
}

test('an empty matricule takes the year and seq.mat; an edit keeps the old one; a typed one is kept', () => {
  const doc = baseDoc();
  const ctx = ctxFor();
  const made = saveStudent(doc, ctx, null, { nom: 'Traoré', prenoms: 'Moussa', classId: 'c7', mat: '', inapte: ['mus', 'fr'], p_quartier: 'Hamdallaye' });
  assert.ok(made.ok);
  assert.equal(made.student.mat, '2026-0007');
  assert.equal(doc.seq.mat, 8);
  assert.deepEqual(made.student.inapte, ['mus'], 'only optional subjects can be exempted');
  assert.equal(doc.propX[made.student.id].p_quartier, 'Hamdallaye');
  assert.equal('p_quartier' in made.student, false);
  assert.deepEqual(made.journal, [{ action: 'Inscription', detail: 'Traoré Moussa' }]);
  const edited = saveStudent(doc, ctx, made.student.id, { nom: 'Traoré', prenoms: 'Moussa Ali', classId: 'c7', mat: '' });
  assert.equal(edited.student.mat, '2026-0007');
  assert.equal(doc.seq.mat, 8);
  const typed = saveStudent(doc, ctx, null, { nom: 'Sow', prenoms: 'Aïssata', classId: 'c7', mat: 'X-12' });
  assert.equal(typed.student.mat, 'X-12');
  assert.equal(doc.seq.mat, 8);
  assert.equal(newMatricule({ school: { annee: '2027 - 2028' }, seq: {} }), '2027-0001');
});

test('saving checks the right inside the operation and refuses missing names', () => {
  const doc = baseDoc();
  const teacherCtx = ctxFor(teacher);
  const before = JSON.stringify(doc);
  assert.deepEqual(saveStudent(doc, teacherCtx, null, { nom: 'A', prenoms: 'B', classId: 'c7' }), { ok: false, error: '' });
  assert.deepEqual(teacherCtx.journal, ['Accès refusé']);
  assert.equal(saveStudent(doc, ctxFor(), null, { nom: '  ', prenoms: 'B', classId: 'c7' }).error, 'Champ obligatoire : Nom');
  assert.equal(saveStudent(doc, ctxFor(), null, { nom: 'A', prenoms: 'B', classId: 'zz' }).error, 'Classe introuvable.');
  assert.equal(JSON.stringify(doc), before);
});

test('live notes: same name (red), same name and birth (red), same telephone digits; withdrawn and self left out', () => {
  const doc = baseDoc();
  const notes = liveNotes(doc, { nom: ' KONE ', prenoms: 'awa', naiss: '2012-03-04', tel: '76-12-34-56 ' });
  assert.equal(notes.red, true);
  assert.match(notes.lines[0], /^Déjà inscrit\(e\) \? Awa KONÉ - 7e A \(2025-0001\)\./);
  assert.match(notes.lines[1], /^Même nom et même date de naissance : Awa KONÉ/);
  assert.equal(notes.lines.length, 2, 'telephone digits 76123456 differ from 22376123456');
  const tel = liveNotes(doc, { nom: 'Sidibé', prenoms: 'Oumar', tel: '(+223) 76 12 34 56' });
  assert.equal(tel.red, false);
  assert.match(tel.lines[0], /^Même téléphone \(frère ou soeur \?\) : Awa KONÉ/);
  assert.deepEqual(liveNotes(doc, { nom: 'Koné', prenoms: 'Awa' }, 'e1').lines, []);
  assert.deepEqual(liveNotes(doc, { nom: 'Diarra', prenoms: 'Ibrahim' }).lines, [], 'withdrawn student');
  assert.equal(liveNotes(doc, { nom: 'X', prenoms: 'Y', tel: '1234567' }).lines.length, 0);
  assert.equal(duplicateOf(doc, { nom: 'kone', prenoms: 'AWA', naiss: '2012-03-04' })?.id, 'e1');
  assert.equal(duplicateOf(doc, { nom: 'kone', prenoms: 'AWA', naiss: '' }), null);
});

test('siblings share telephone digits or a parent text longer than four characters', () => {
  const doc = baseDoc();
  doc.students.push({ id: 'e3', nom: 'Koné', prenoms: 'Issa', tel: '+22376123456', parent: '' },
    { id: 'e4', nom: 'Koné', prenoms: 'Bintou', tel: '', parent: 'mme fatou koné' },
    { id: 'e5', nom: 'X', prenoms: 'Y', parent: 'Papa' }, { id: 'e6', nom: 'Z', prenoms: 'W', parent: 'papa' });
  assert.deepEqual(siblingsOf(doc, doc.students[0]).map((s) => s.id), ['e3', 'e4']);
  assert.deepEqual(siblingsOf(doc, doc.students.find((s) => s.id === 'e5')), []);
});

test('incomplete file: identity items, proposal items, and the 7th-year entry only from level 7', () => {
  const doc = baseDoc();
  const young = { id: 'k', classId: 'c3', sexe: 'M', naiss: '2019-01-01', lieu: 'Kati', parent: 'P', tel: '1' };
  doc.propX.k = { p_actNum: '1', p_actAn: '2019', p_perePren: 'A', p_merePren: 'B', p_mereNom: 'C', p_quartier: 'D', p_anRec: 2024, p_ecoleRec: 'E', p_ecoleN1: 'F' };
  assert.deepEqual(fileMissing(doc, young), []);
  assert.deepEqual(proposalMissing(doc, { ...young, classId: 'c7' }), ["année d'entrée en 7e"]);
  assert.deepEqual(fileMissing(doc, { ...young, tel: '', lieu: '' }), ['lieu de naissance', 'téléphone']);
});

test('filters: search folds accents over name, matricule, parent and class; both sexes mean no filter', () => {
  const doc = baseDoc();
  const all = doc.students;
  const ids = (opts, balance) => filterStudents(doc, all, opts, balance).map((s) => s.id);
  assert.deepEqual(ids({ search: 'kone' }), ['e1']);
  assert.deepEqual(ids({ search: '7E A' }), ['e1']);
  assert.deepEqual(ids({ search: '0002' }), ['e2']);
  assert.deepEqual(ids({ chips: chipsFrom({ filles: true, garcons: true }) }), ['e1', 'e2'], 'sorted by display name');
  assert.deepEqual(ids({ chips: chipsFrom({ garcons: true }) }), ['e2']);
  assert.deepEqual(ids({ chips: chipsFrom({ nouveaux: true }) }), ['e2']);
  assert.deepEqual(ids({ chips: chipsFrom({ debiteurs: true }) }, (s) => (s.id === 'e1' ? 5000 : 0)), ['e1']);
  assert.deepEqual(chipsFrom({ filles: 'yes', nouveaux: true }).filles, false);
});

test('group moves and status changes are for A and D and check the edit right', () => {
  const doc = baseDoc();
  assert.equal(moveStudents(doc, ctxFor(secretary), ['e1'], 'c3').ok, false);
  const moved = moveStudents(doc, ctxFor(), ['e1', 'e2', 'nobody'], 'c3');
  assert.equal(moved.notice, '2 élève(s) déplacé(s) vers 3e A.');
  assert.deepEqual(moved.journal, [{ action: 'Changement de classe groupé', detail: '2 élève(s) → 3e A' }]);
  assert.deepEqual(doc.students.map((s) => s.classId), ['c3', 'c3']);
  assert.equal(setStatus(doc, ctxFor(), ['e1'], 'Ancien ').ok, false);
  assert.equal(setStatus(doc, ctxFor(), ['e2'], 'Ancien').notice, 'Statut modifié.');
  assert.equal(doc.students[1].statut, 'Ancien');
});

test('deletion removes marks and attendance, keeps the proposal record, and is refused with any payment', () => {
  const doc = baseDoc();
  doc.liens = [{ id: 'l1', parId: 'g', studentId: 'e1', statut: 'actif', principal: true }];
  // The question says what goes: no payment is mentioned, since a student with one is refused.
  assert.equal(checkDeleteStudent(doc, ctxFor(), 'e1').question, `Supprimer définitivement ${doc.students[0].prenoms} `
    + `${doc.students[0].nom.toUpperCase()} ? Ses notes (2) et ses présences (1) seront effacées et ses liens avec les responsables clôturés.`);
  const result = deleteStudent(doc, ctxFor(), 'e1');
  assert.ok(result.ok);
  assert.deepEqual(doc.students.map((s) => s.id), ['e2']);
  assert.deepEqual(Object.keys(doc.grades), ['1|e2|fr']);
  assert.deepEqual(Object.keys(doc.attS), ['2026-10-02|e2']);
  assert.ok(doc.propX.e1);
  assert.equal(doc.liens[0].statut, 'clos');

  const paid = baseDoc();
  paid.payments = [{ id: 'p1', studentId: 'e2', montant: 5000, annule: true }];
  const before = JSON.stringify(paid);
  const refused = deleteStudent(paid, ctxFor(), 'e2');
  assert.equal(refused.ok, false);
  assert.match(refused.error, /paiements.*Changez plutôt le statut/s);
  assert.equal(JSON.stringify(paid), before);
  assert.equal(checkDeleteStudent(baseDoc(), ctxFor(secretary), 'e1').ok, false);
});

test('CSV rows: formula-like text gets an apostrophe, numbers stay numbers', () => {
  const doc = baseDoc();
  doc.students[0].nom = '=HYPERLINK("x")';
  const rows = exportRows(doc, doc.students);
  assert.deepEqual(rows[0], ['Matricule', 'Nom', 'Prénoms', 'Sexe', 'Naissance', 'Lieu', 'Classe', 'Statut', 'Parent', 'Téléphone']);
  assert.equal(rows[1][1], '\'=HYPERLINK("x")');
  assert.equal(rows[1][9], "'+223 76 12 34 56");
  assert.equal(rows[1][6], '7e A');
  for (const [input, out] of [['-5', "'-5"], ['@a', "'@a"], ['a=b', 'a=b'], [12, 12], ['', '']]) assert.equal(safeCell(input), out);
});

test('school short name for the proposals', () => {
  assert.equal(schoolShortName({ nom: 'Complexe scolaire privé "Les Baobabs"' }), 'Les Baobabs');
  assert.equal(schoolShortName({ nom: 'Complexe Scolaire Kalanso' }), 'Kalanso');
  assert.equal(schoolShortName({ nom: 'X', propEcole: 'École Y' }), 'École Y');
});

test('attendance of the file: counts by mark and the latest events of this student only', () => {
  const attS = { '2026-10-01|e1': 'A', '2026-10-03|e1': 'R', '2026-10-02|e1': 'J', '2026-10-04|e11': 'A', '2026-10-05|e1': '?' };
  const { counts, events } = attendanceSummary({ attS }, 'e1', 2);
  assert.deepEqual(counts, { A: 1, R: 1, J: 1 });
  assert.deepEqual(events, [{ date: '2026-10-03', code: 'R' }, { date: '2026-10-02', code: 'J' }]);
});
