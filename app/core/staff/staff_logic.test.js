import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  staffClasses, saveStaff, checkDeleteStaff, deleteStaff, addDiscipline, printedList, payText, withdrawnTag, formValues,
  STAFF_TEXTS,
} from './staff_logic.js';

const TODAY = '2026-10-12';
const admin = { id: 'u-admin', login: 'admin', nom: 'Administrateur', role: 'A', staffId: '' };
const direction = { id: 'u-dir', login: 'dir', nom: 'Directeur', role: 'D', staffId: 'p-dir' };
const accountant = { id: 'u-compta', login: 'compta', nom: 'Comptable', role: 'C', staffId: '' };

let ids = 0;
const ctx = (user = admin) => ({ user, today: TODAY, newId: () => `n${++ids}` });

function school() {
  return {
    school: { annee: '2026 - 2027' },
    disciplinesList: ['Français', 'Mathématiques', 'Sciences', 'Éducation civique'],
    users: [admin, direction, accountant],
    classes: [
      { id: 'c9', lib: '9e A', niveau: 9 },
      { id: 'c8', lib: '8e A', niveau: 8 },
      { id: 'c7', lib: '7e A', niveau: 7 },
      { id: 'cp', lib: 'CP1', niveau: 1, titulaire: 'p-tit' },
    ],
    subjects: [
      { id: 's1', classId: 'c9', lib: 'Maths', groupe: 'Mathématiques' },
      { id: 's2', classId: 'c8', lib: 'Maths', groupe: 'Mathématiques' },
      { id: 's3', classId: 'c7', lib: 'SVT', groupe: 'Sciences', staffId: 'p-maths' },
      { id: 's4', classId: 'cp', lib: 'Calcul', groupe: 'Mathématiques' },
    ],
    staff: [
      { id: 'p-maths', civ: 'M.', nom: 'Traoré Issa', fonction: 'Enseignant', disciplines: ['Mathématiques'], classesEns: ['c9'] },
      { id: 'p-free', civ: 'Mme', nom: 'Bamba Awa', fonction: 'Enseignant', disciplines: ['Mathématiques'], classesEns: [] },
      { id: 'p-tit', civ: 'Mlle', nom: 'Coulibaly Fanta', fonction: 'Enseignant', disciplines: [] },
      { id: 'p-dir', civ: 'M.', nom: 'Diallo Ousmane', fonction: 'Directeur', disciplines: [], avances: [{ id: 'a1', montant: 5000 }] },
    ],
  };
}

test('the classes of an employee: through his subjects in register order, then those ticked, each once', () => {
  const doc = school();
  const of = (id) => staffClasses(doc, doc.staff.find((s) => s.id === id)).map((c) => `${c.lib}${c.ticked ? '*' : ''}`);
  // Two teach mathematics: the one who ticked 9e A has it, the unrestricted one every other class.
  assert.deepEqual(of('p-maths'), ['9e A*', '7e A']);
  assert.deepEqual(of('p-free'), ['8e A']);
  // The first-cycle class teacher teaches every subject of the class, whatever the discipline.
  assert.deepEqual(of('p-tit'), ['CP1']);
  assert.deepEqual(of('p-dir'), []);
  // A class created after the ticking, then ticked: every subject of his discipline there is his.
  doc.classes.push({ id: 'c6', lib: '6e B', niveau: 10 });
  doc.subjects.push({ id: 's5', classId: 'c6', lib: 'Algèbre', groupe: 'Mathématiques' });
  doc.staff[0].classesEns.push('c6', 'deleted-class');
  assert.deepEqual(of('p-maths'), ['9e A*', '7e A', '6e B*']);
});

test('saving a record keeps what the form does not show and journals a change of situation', () => {
  const doc = school();
  const base = formValues(doc.staff[3]);
  const future = saveStaff(doc, ctx(), 'p-dir', { ...base, situation: 'Licencié(e)', sitDate: '2026-10-13', sitMotif: 'Abandon de poste', base: '150 000' });
  assert.equal(future.ok, true);
  assert.deepEqual(future.journal.map((e) => [e.action, e.detail]), [
    ['Employé modifié', 'M. Diallo Ousmane'],
    ['Situation du personnel : En poste → Licencié(e)', 'M. Diallo Ousmane - Abandon de poste (effet 13/10/2026)'],
  ]);
  assert.equal(future.journal[1].extra.id, 'p-dir');
  assert.equal(future.notice, '', 'dated tomorrow: not withdrawn yet');
  assert.equal(doc.staff[3].base, 150000);
  assert.deepEqual(doc.staff[3].avances, [{ id: 'a1', montant: 5000 }]);
  assert.equal(withdrawnTag(doc.staff[3], TODAY), '');
  assert.equal(withdrawnTag(doc.staff[3], '2026-10-13'), 'Licencié(e)');

  const now = saveStaff(doc, ctx(), 'p-free', { ...formValues(doc.staff[1]), situation: 'Mis(e) à pied', sitDate: '' });
  assert.equal(now.notice, STAFF_TEXTS.withdrawn('Mme Bamba Awa'));
  assert.equal(now.journal[1].detail, 'Mme Bamba Awa');
  const back = saveStaff(doc, ctx(), 'p-free', { ...formValues(doc.staff[1]), situation: 'En poste' });
  assert.equal(back.notice, 'Situation enregistrée : Mme Bamba Awa retrouve ses droits.');
  const plain = saveStaff(doc, ctx(), 'p-free', { ...formValues(doc.staff[1]), tel: '07 00 00 00' });
  assert.deepEqual(plain.journal.map((e) => e.action), ['Employé modifié']);
});

test('a new record takes the defaults, keeps only known disciplines and existing classes', () => {
  const doc = school();
  const result = saveStaff(doc, ctx(), null, { ...formValues(null), nom: '  Koné Mariam ', disciplines: ['Sciences', 'Latin'],
    classesEns: ['c7', 'zz'], hJour: '3,7' });
  assert.equal(result.ok, true);
  const made = doc.staff.at(-1);
  assert.deepEqual([made.civ, made.nom, made.fonction, made.mode, made.situation], ['M.', 'Koné Mariam', 'Enseignant', 'Mensuel', 'En poste']);
  assert.deepEqual([made.disciplines, made.classesEns, made.hJour], [['Sciences'], ['c7'], 3.5]);
  assert.deepEqual(result.journal.map((e) => e.action), ['Employé créé']);
});

test('refusals change nothing', () => {
  const cases = [
    ['the accountant only reads', accountant, 'p-free', { situation: 'En poste', tel: '1' }, 'Action non autorisée pour votre profil (personnel).'],
    ['no name', admin, null, { nom: ' ' }, STAFF_TEXTS.nameRequired],
    ['a date that is no date', admin, 'p-free', { embauche: '2026-02-30' }, "Date invalide : Date d'embauche"],
    ['a negative amount', admin, 'p-free', { taux: '-5' }, 'Nombre invalide : Taux horaire (FCFA / h)'],
    ['withdrawing oneself', direction, 'p-dir', { situation: 'Mis(e) à pied', sitDate: '2027-01-01' }, STAFF_TEXTS.selfWithdrawal],
    ['an unknown record', admin, 'nobody', {}, STAFF_TEXTS.missing],
  ];
  for (const [what, user, id, change, error] of cases) {
    const doc = school();
    const before = JSON.stringify(doc);
    const record = doc.staff.find((s) => s.id === id);
    const result = saveStaff(doc, ctx(user), id, { ...formValues(record), ...change });
    assert.equal(result.ok, false, what);
    assert.equal(result.error, error, what);
    assert.equal(JSON.stringify(doc), before, what);
  }
  const refused = saveStaff(school(), ctx(accountant), 'p-free', formValues(null));
  assert.deepEqual(refused.journal[0].extra, { r: 'REFUSÉ', o: 'permission', id: 'personnel' });
  // The direction edits its own record freely as long as it does not withdraw itself.
  const doc = school();
  assert.equal(saveStaff(doc, ctx(direction), 'p-dir', { ...formValues(doc.staff[3]), tel: '01 02' }).ok, true);
});

test('an employee with linked data stays; one without goes and his accounts lose the link', () => {
  const linked = [
    ['named on a subject', (d) => { d.subjects[0].staffId = 'p-free'; }],
    ['form teacher', (d) => { d.classes[0].titulaire = 'p-free'; }],
    ['presence marks', (d) => { d.attT = { '2026-10-01|p-free': 'P' }; }],
    ['hour exceptions', (d) => { d.attHx = { '2026-10-01|p-free|2': 'A' }; }],
    ['salary lines', (d) => { d.salPays = [{ id: 'sp', staffId: 'p-free', mois: 1, montant: 1 }]; }],
  ];
  for (const [what, link] of linked) {
    const doc = school();
    link(doc);
    assert.equal(deleteStaff(doc, ctx(), 'p-free').error, STAFF_TEXTS.linkedData, what);
    assert.equal(doc.staff.length, 4, what);
  }
  const doc = school();
  doc.attT = { '2026-10-01|p-free-2': 'P' };
  doc.users.push({ id: 'u-awa', login: 'awa', role: 'E', staffId: 'p-free' });
  assert.equal(checkDeleteStaff(doc, ctx(), 'p-free').question, 'Supprimer Mme Bamba Awa ?');
  assert.equal(deleteStaff(doc, ctx(accountant), 'p-free').ok, false);
  const done = deleteStaff(doc, ctx(), 'p-free');
  assert.deepEqual(done.journal.map((e) => [e.action, e.detail]), [['Employé supprimé', 'Mme Bamba Awa']]);
  assert.deepEqual(doc.staff.map((s) => s.id), ['p-maths', 'p-tit', 'p-dir']);
  assert.equal(doc.users.at(-1).staffId, '');
});

test('the discipline list only grows, by names not yet present', () => {
  const doc = school();
  assert.equal(addDiscipline(doc, ctx(), '  ').error, STAFF_TEXTS.disciplineEmpty);
  assert.equal(addDiscipline(doc, ctx(), 'education CIVIQUE').error, STAFF_TEXTS.disciplineTaken);
  assert.equal(addDiscipline(doc, ctx(accountant), 'Philosophie').ok, false);
  assert.equal(addDiscipline(doc, ctx(), ' Philosophie ').ok, true);
  assert.deepEqual(doc.disciplinesList.slice(-2), ['Éducation civique', 'Philosophie']);
});

test('the printed list and the pay column', () => {
  const doc = school();
  const printed = printedList(doc);
  assert.equal(printed.subtitle, '2026 - 2027 — 4 personne(s)');
  assert.deepEqual(printed.rows.map((r) => r[1]), ['Mme Bamba Awa', 'Mlle Coulibaly Fanta', 'M. Diallo Ousmane', 'M. Traoré Issa']);
  assert.deepEqual(printed.rows[3], ['4', 'M. Traoré Issa', 'Enseignant', 'Mathématiques', '9e A, 7e A', '']);
  const cases = [
    [{ mode: 'Horaire', taux: 2500, base: 90000 }, '2 500 FCFA / h'],
    [{ mode: 'Mensuel', taux: 2500, base: 90000 }, '90 000 FCFA / mois'],
    [{}, '0 FCFA / mois'],
  ];
  for (const [staff, shown] of cases) assert.equal(payText(staff).replace(/\u202f/g, ' '), shown);
});
