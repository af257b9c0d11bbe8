import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultDocument } from '../core/store/document.js';
import {
  checkRestore, accountsDecision, keepAccounts, changesAccounts, verificationRow, reminderPlan, memoryPasswordProblem,
  confirmText, sizeText,
} from './restore_logic.js';

const DAY = 86400000;
const NOW = Date.UTC(2026, 11, 18, 10);

function schoolDoc(name, students = 1) {
  const doc = defaultDocument();
  doc.school.nom = name;
  doc.students = Array.from({ length: students }, (_, i) => ({ id: 's' + i, nom: 'Élève ' + i }));
  doc.users = [{ id: 'u-admin', login: 'admin', role: 'A', hash: 'h-admin' }];
  return doc;
}

test('a restore from a profile other than administrator keeps the current accounts, rights and recovery key', () => {
  const current = schoolDoc('École A');
  current.users.push({ id: 'u-dir', login: 'dir', role: 'D', hash: 'h-dir' });
  current.perms = { 'u-dir': { deny: ['users.view'] } };
  current.recov = { salt: 's', hash: 'r' };
  // A hand-made file that would make the direction an administrator.
  const file = schoolDoc('École A', 3);
  file.users = [{ id: 'u-dir', login: 'dir', role: 'A', hash: 'h-new' }];
  file.perms = {};
  const director = current.users[1];
  assert.equal(accountsDecision(current, file, director), 'keep');
  keepAccounts(file, current);
  assert.deepEqual(file.users, current.users);
  assert.notEqual(file.users, current.users);
  assert.deepEqual(file.perms, current.perms);
  assert.deepEqual(file.recov, current.recov);
  assert.equal(file.students.length, 3);
  assert.equal(changesAccounts(current, file), false);
  // Without a recovery key now, the file's key does not come in either.
  const other = schoolDoc('École A');
  other.recov = { salt: 'x' };
  keepAccounts(other, schoolDoc('École A'));
  assert.equal('recov' in other, false);
});

test('an administrator must confirm a change of accounts; identical accounts need nothing', () => {
  const current = schoolDoc('École A');
  const admin = current.users[0];
  const same = schoolDoc('École A', 5);
  assert.equal(accountsDecision(current, same, admin), 'same');
  const changed = schoolDoc('École A');
  changed.perms = { 'u-admin': { grant: ['x'] } };
  assert.equal(accountsDecision(current, changed, admin), 'confirm');
  assert.equal(accountsDecision(current, changed, { id: 'u-s', role: 'S' }), 'keep');
});

test('the checks refuse what must not replace the data and report the rest', () => {
  const current = schoolDoc('École Les Baobabs', 2);
  const cases = [
    ['newer base', { doc: { ...schoolDoc('x'), dbv: 93 }, meta: null, integrity: 'ABSENT' }, /version plus récente du logiciel \(base 93\)/],
    ['not a document', { doc: { students: [] }, meta: null, integrity: 'ABSENT' }, /fichier non reconnu/],
    ['bad member', { doc: { school: {}, students: {} }, meta: null, integrity: 'ABSENT' }, /données invalides \(students\)/],
  ];
  for (const [what, opened, pattern] of cases) assert.match(checkRestore(current, opened).error || '', pattern, what);

  const legacy = schoolDoc('ECOLE LES BAOBABS');
  delete legacy.dbv;
  const plan = checkRestore(current, { doc: legacy, meta: null, integrity: 'ABSENT' });
  assert.equal(plan.error, undefined);
  assert.deepEqual(plan.rows.map((r) => [r.label, r.ok]), [['1. Format', true], ['2. Intégrité', false],
    ['3. Version', true], ['4. Établissement', true], ['5. Compatibilité', true]]);
  assert.match(plan.rows[2].text, /^Base 84 → migrée en 92/);
  assert.equal(plan.otherSchool, false);

  const other = checkRestore(current, { doc: schoolDoc('Autre école'), meta: { id: 'BK-1', ver: 'V335', created: '' }, integrity: 'OK' });
  assert.equal(other.otherSchool, true);
  assert.equal(other.rows[3].text, 'DIFFÉRENT : « Autre école » ≠ « École Les Baobabs »');
  assert.match(confirmText(other, 'f.json', '18/12/2026'), /AUTRE établissement/);
  // With no student yet, another school's name is no warning.
  assert.equal(checkRestore(schoolDoc('Vide', 0), { doc: schoolDoc('Autre'), meta: null, integrity: 'ABSENT' }).otherSchool, false);
});

test('the verification compares the counts of the file with the restored data', () => {
  const restored = schoolDoc('A', 2);
  const meta = { counts: { students: 2, classes: 0, payments: 0, users: 1 } };
  assert.deepEqual(verificationRow(meta, restored), { label: '8. Vérification', ok: true, text: 'Comptes conformes à la sauvegarde' });
  assert.equal(verificationRow({ counts: { ...meta.counts, students: 3, users: 4 } }, restored).text, 'Écart sur : students, users');
  assert.match(verificationRow(null, restored).text, /non vérifiable : ancien format/);
});

test('the reminder: who sees it, when, and when "Plus tard" is offered', () => {
  const doc = schoolDoc('A');
  const admin = { role: 'A', must: false };
  const at = (days) => new Date(NOW - days * DAY).toISOString();
  const plan = (over) => reminderPlan({ user: admin, doc, lastBackup: '', asked: false, now: NOW, ...over });
  assert.equal(plan({ lastBackup: at(0.5) }), null);
  assert.equal(plan({ user: { role: 'S' } }), null);
  assert.equal(plan({ user: { role: 'A', must: true } }), null);
  assert.equal(plan({ asked: true }), null);
  assert.equal(plan({ doc: schoolDoc('A', 0) }), null);
  const never = plan({});
  assert.equal(never.title, '💾 Sauvegarde nécessaire');
  assert.match(never.text, /^Aucune sauvegarde n'a jamais été faite\./);
  assert.equal(never.later, false);
  assert.equal(plan({ lastBackup: at(3) }).title, '💾 Sauvegarde du jour');
  const ten = plan({ lastBackup: at(10) });
  assert.match(ten.text, /^Dernière sauvegarde il y a 10 jours\./);
  assert.equal(ten.later, true);
  assert.equal(plan({ lastBackup: at(15) }).later, false);
});

test('the in-memory password rules', () => {
  for (const [password, expected] of [
    ['court1', '8 caractères minimum.'],
    ['seulementdeslettres', 'Le mot de passe doit contenir au moins une lettre et un chiffre.'],
    ['AdMiN2026ecole', 'Mot de passe trop prévisible.'],
    ['MotDePasse99', 'Mot de passe trop prévisible.'],
    ['12345678a', 'Mot de passe trop prévisible.'],
    ['Baobab2026', ''],
  ]) assert.equal(memoryPasswordProblem(password), expected, password);
});

test('sizes of the host copies', () => {
  assert.deepEqual([100, 1536, 1048576, 1572864].map(sizeText), ['1 Ko', '2 Ko', '1024 Ko', '1,5 Mo']);
});
