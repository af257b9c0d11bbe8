import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DB_VERSION, DEFAULT_PERIODES, defaultDocument, defaultSchool, validateDocument, completeDocument, completeSchool,
  applyEdition, migrateTimetable, prepareDocument, migrationPlan, migrateDocument, nextCounterIn, initialAdministrator,
} from './document.js';

const FORMER = ['08h-09h', '09h-10h', '10h-10h15|R', '10h15-11h15', '11h15-12h15', '12h15-13h15'];
const makeDoc = (members = {}) => ({ school: { nom: 'École Test' }, students: [], ...members });

test('validateDocument: first failing rule wins', () => {
  for (const [candidate, expected] of [
    [null, 'fichier non reconnu'],
    [[], 'fichier non reconnu'],
    ['{}', 'fichier non reconnu'],
    [makeDoc({ students: {} }), 'données invalides (students)'],
    [makeDoc({ journal: 'x' }), 'données invalides (journal)'],
    [makeDoc({ grades: [] }), 'données invalides (grades)'],
    [makeDoc({ seq: null }), 'données invalides (seq)'],
    [{ students: [], school: [] }, 'données invalides (school)'],
    // A bad member is named even when school is missing too.
    [{ users: {} }, 'données invalides (users)'],
    [{ students: [] }, 'fichier non reconnu'],
    [{ school: {} }, 'fichier non reconnu'],
    [makeDoc(), ''],
    [defaultDocument(), ''],
  ]) assert.equal(validateDocument(candidate), expected, JSON.stringify(candidate));
});

test('validateDocument checks every record of every collection and names the first bad one', () => {
  const pay = (fields = {}) => ({ id: 'p1', studentId: 's1', montant: 25000, recu: 1, date: '2026-10-01', ...fields });
  for (const [members, expected] of [
    [{ classes: [null] }, 'données invalides (classes, enregistrement n° 1 : ce n\'est pas un objet)'],
    [{ payments: [{ montant: 'abc', studentId: {} }] },
      'données invalides (payments, enregistrement n° 1 : « id » doit être un identifiant (texte non vide))'],
    [{ payments: [pay(), pay({ id: 'p2', montant: 'abc', studentId: {} })] },
      'données invalides (payments, enregistrement n° 2 « p2 » : « studentId » doit être un texte)'],
    [{ payments: [pay({ montant: '25000' })] }, 'données invalides (payments, enregistrement n° 1 « p1 » : « montant » doit être un nombre)'],
    [{ payments: [pay({ montant: undefined })] }, 'données invalides (payments, enregistrement n° 1 « p1 » : « montant » doit être un nombre)'],
    [{ payments: [pay({ annule: 'oui' })] }, 'données invalides (payments, enregistrement n° 1 « p1 » : « annule » doit être vrai ou faux)'],
    [{ students: [{ id: 7, nom: 'Diarra' }] }, 'données invalides (students, enregistrement n° 1 : « id » doit être un identifiant (texte non vide))'],
    [{ students: [{ id: 's1', nom: ['Diarra'] }] }, 'données invalides (students, enregistrement n° 1 « s1 » : « nom » doit être un texte)'],
    [{ users: [{ id: 'u1', nom: 'Admin' }] }, 'données invalides (users, enregistrement n° 1 « u1 » : « login » doit être un texte)'],
    [{ subjects: [{ id: 'm1', classId: 'c1', coef: '2' }] }, 'données invalides (subjects, enregistrement n° 1 « m1 » : « coef » doit être un nombre)'],
    [{ journal: [{ t: '2026-10-01T08:00:00.000Z', a: 'Connexion' }, 'Connexion'] }, 'données invalides (journal, enregistrement n° 2 : ce n\'est pas un objet)'],
    [{ staff: [{ id: '', nom: 'Keïta' }] }, 'données invalides (staff, enregistrement n° 1 : « id » doit être un identifiant (texte non vide))'],
    [{ liens: {} }, 'données invalides (liens)'],
    [{ alertsP: [{ id: 'a1', sid: 's1', d: '2026-11-03', st: 1 }] }, 'données invalides (alertsP, enregistrement n° 1 « a1 » : « st » doit être un texte)'],
    [{ disciplinesList: ['Français', 3] }, 'données invalides (disciplinesList, enregistrement n° 2 : ce n\'est pas un texte)'],
    [{ school: { nom: { texte: 'École' } } }, 'données invalides (school : « nom » doit être un texte)'],
    // The first collection in the order of the checks is named first.
    [{ classes: [{ id: 'c1', lib: 5 }], payments: [null] }, 'données invalides (classes, enregistrement n° 1 « c1 » : « lib » doit être un texte)'],
    // Absent or null optional members read as empty; members not read are not looked at.
    [{
      classes: [{ id: 'c1', lib: '6e A', niveau: 6, serie: null }],
      students: [{ id: 's1', classId: 'c1', nom: 'Diarra', photo: null, inapte: [], extra: { x: 1 } }],
      payments: [pay({ mois: [1, 2], annule: true, just: { nom: 'ticket.jpg' } })],
      users: [initialAdministrator('u1')],
      journal: [{ t: '2026-10-01T08:00:00.000Z', a: 'Connexion', old: 3, nw: { a: 1 } }],
    }, ''],
  ]) assert.equal(validateDocument(makeDoc(members)), expected, JSON.stringify(members));
});

test('the default document holds the documented defaults and no account', () => {
  const doc = defaultDocument();
  assert.equal(doc.v, 1);
  assert.equal(doc.dbv, DB_VERSION);
  assert.deepEqual(doc.users, []);
  assert.deepEqual(doc.seq, { recu: 1, mat: 1 });
  assert.deepEqual(doc.edt, { slots: [], periodes: DEFAULT_PERIODES, jours: [1, 2, 3, 4, 5, 6] });
  assert.equal(doc.disciplinesList.length, 8);
  assert.equal(doc.school.annee, '2026 - 2027');
  // Every call gives a fresh object graph.
  doc.edt.periodes.push('x');
  assert.equal(defaultDocument().edt.periodes.length, 8);
});

test('completeDocument adds missing members, keeps present ones, and leaves dbv absent', () => {
  const doc = completeDocument({ students: [{ id: 's1' }], seq: { recu: 40 }, school: 'cassé' });
  assert.deepEqual(doc.students, [{ id: 's1' }]);
  assert.deepEqual(doc.seq, { recu: 40 });
  assert.deepEqual(doc.payments, []);
  assert.deepEqual(doc.perms, {});
  assert.equal(doc.school.nom, defaultSchool().nom);
  assert.equal('dbv' in doc, false);
});

test('edition adjustments and school defaults', () => {
  for (const [bulModele, expected] of [[undefined, 'nouveau'], ['ancien', 'nouveau'], ['moderne', 'moderne'],
    ['prestige', 'prestige'], ['', 'nouveau']]) {
    const doc = applyEdition({ school: { bulModele, maxEleves: 60 } });
    assert.equal(doc.school.bulModele, expected, String(bulModele));
    assert.equal(doc.school.maxEleves, 140);
  }
  const doc = completeSchool({ school: { nom: 'Lycée du Fleuve', verrou: 0 } });
  assert.equal(doc.school.nom, 'Lycée du Fleuve');
  assert.equal(doc.school.verrou, 0);
  assert.equal(doc.school.ville, 'Bamako');
  assert.equal(doc.school.formule, 'v55');
});

test('the former six-period day is replaced and lessons and hour exceptions follow', () => {
  const doc = {
    edt: {
      periodes: [...FORMER],
      slots: [{ classId: 'c', jour: 1, periode: 5 }, { classId: 'c', jour: 1, periode: 2 }, { classId: 'c', jour: 2, periode: 7 }],
    },
    attHx: { '2026-10-05|st1|5': 'A', '2026-10-05|st1|4': 'A', '2026-10-06|st2|9': 'A', odd: 'A' },
  };
  assert.equal(migrateTimetable(doc), true);
  assert.deepEqual(doc.edt.periodes, DEFAULT_PERIODES);
  assert.deepEqual(doc.edt.slots.map((s) => s.periode), [6, 2, 7]);
  assert.deepEqual(doc.attHx, { '2026-10-05|st1|6': 'A', '2026-10-05|st1|4': 'A', '2026-10-06|st2|9': 'A', odd: 'A' });
});

test('a day that is not exactly the former one is left alone', () => {
  for (const periodes of [[...FORMER, '13h15-14h15'], FORMER.slice(0, 5), [...DEFAULT_PERIODES]]) {
    const doc = { edt: { periodes: [...periodes], slots: [{ periode: 5 }] }, attHx: { 'd|s|5': 'A' } };
    assert.equal(migrateTimetable(doc), false);
    assert.deepEqual(doc.edt.periodes, periodes);
    assert.equal(doc.edt.slots[0].periode, 5);
    assert.deepEqual(doc.attHx, { 'd|s|5': 'A' });
  }
});

test('a document without dbv is migrated from 84 with one journal entry', () => {
  for (const [students, restorePoint] of [[[], ''], [[{ id: 's1' }], 'avant migration 84 → 92']]) {
    const doc = makeDoc({ students });
    assert.equal(migrationPlan(doc).restorePoint, restorePoint);
    const result = migrateDocument(doc);
    assert.equal(result.from, 84);
    assert.equal(result.restorePoint, restorePoint);
    assert.deepEqual(result.journal, {
      action: 'Migration de la base', detail: '84 → 92', extra: { o: 'base', old: 84, nw: 92 },
    });
    assert.equal(doc.dbv, 92);
    assert.deepEqual(doc.perms, {});
    assert.equal(doc.bkseq, 0);
  }
});

test('migration keeps what the document already has', () => {
  const doc = makeDoc({ dbv: 90, perms: { u1: { 'notes.edit': false } }, bkseq: 12 });
  const result = migrateDocument(doc);
  assert.equal(result.journal.detail, '90 → 92');
  assert.deepEqual(doc.perms, { u1: { 'notes.edit': false } });
  assert.equal(doc.bkseq, 12);
});

test('a current or newer document is not migrated; a newer one carries the warning', () => {
  for (const [dbv, warning] of [[92, ''], [95,
    'Ces données ont été créées par une version plus récente (base 95 > 92). Mettez le logiciel à jour avant de les modifier.']]) {
    const doc = makeDoc({ dbv });
    const before = JSON.stringify(doc);
    const result = migrateDocument(doc);
    assert.equal(result.journal, null);
    assert.equal(result.warning, warning);
    assert.equal(result.restorePoint, '');
    assert.equal(JSON.stringify(doc), before);
  }
});

test('prepareDocument completes an old stored document before its schema migration', () => {
  const doc = prepareDocument({ school: { nom: 'X', bulModele: 'ancien' }, students: [], edt: { periodes: [...FORMER], slots: [] } });
  assert.equal(doc.school.bulModele, 'nouveau');
  assert.equal(doc.school.annee, '2026 - 2027');
  assert.deepEqual(doc.edt.periodes, DEFAULT_PERIODES);
  assert.equal(migrationPlan(doc).from, 84);
});

test('nextCounterIn hands out the stored value and keeps the next one', () => {
  const doc = { seq: { recu: 41, mat: 'x' } };
  assert.deepEqual([nextCounterIn(doc, 'recu'), nextCounterIn(doc, 'recu')], [41, 42]);
  assert.equal(nextCounterIn(doc, 'fam'), 1);
  assert.equal(nextCounterIn(doc, 'mat'), 1);
  assert.deepEqual(doc.seq, { recu: 43, mat: 2, fam: 2 });
  assert.equal(nextCounterIn({}, 'fp'), 1);
});

test('the initial administrator has no password and must change it', () => {
  const user = initialAdministrator('abc');
  assert.deepEqual(user, {
    id: 'abc', nom: 'Administrateur', login: 'admin', role: 'A', staffId: '', modele: '', titre: '', must: true,
  });
});
