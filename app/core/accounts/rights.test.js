import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  can, requireRight, requireGradeRight, hasProfile, pageVisible, isReadOnly, adjustPageAccess,
  profileRights, profileHasRight, addRights, rightsCatalogue, findPreset, applyPreset, removePreset, presetMatrix,
  profileMatrix, exceptionsText, userExceptions, saveUserRights, rightsDialogRows, subjectTeacher, teacherSubjects,
  teacherClassIds, mayEditSubject, buttonRight, refusalText, useRights, offeredRights, rightIsUsed,
} from './rights.js';

const user = (id, role, extra = {}) => ({ id, login: id, nom: id, role, staffId: '', must: false, ...extra });
const hooks = () => {
  const calls = { notices: [], journal: [] };
  return {
    calls,
    notify: (m, kind) => calls.notices.push([m, kind]),
    logOperation: (a, d, extra) => calls.journal.push({ a, d, extra }),
  };
};

test('profile defaults follow the catalogue for A and D and fixed lists for S, C and E', () => {
  const all = rightsCatalogue().map((r) => r.key);
  assert.deepEqual(profileRights('A'), all);
  assert.deepEqual(profileRights('D'), all.filter((k) => !['users.create', 'users.edit', 'users.disable'].includes(k)));
  assert.deepEqual(profileRights('S'), ['eleves.view', 'eleves.create', 'eleves.edit', 'notes.view', 'finance.view',
    'finance.create_payment']);
  assert.deepEqual(profileRights('E'), ['eleves.view', 'notes.view', 'notes.create', 'notes.edit']);
  assert.equal(profileRights('C').length, 17);
  assert.equal(profileHasRight('C', 'caisse.cancel'), false);
  assert.deepEqual(profileRights('P'), []);
  assert.equal(profileHasRight('A', 'not.in.catalogue'), false);
});

test('exceptions: a denial wins, a grant adds, and both survive a change of profile', () => {
  const doc = {
    perms: {
      sec: { grant: ['finance.cancel_payment'], deny: [] },
      dir: { grant: [], deny: ['finance.view'] },
      both: { grant: ['eleves.delete'], deny: ['eleves.delete'] },
    },
  };
  const cases = [
    [user('sec', 'S'), 'finance.cancel_payment', true],
    [user('sec2', 'S'), 'finance.cancel_payment', false],
    [user('dir', 'D'), 'finance.view', false],
    [user('dir', 'D'), 'finance.create_payment', true],
    [user('both', 'A'), 'eleves.delete', false],
    [user('sec', 'C'), 'finance.cancel_payment', true],
    [user('sec', 'E'), 'finance.cancel_payment', true],
    [user('fam', 'P'), 'eleves.view', false],
    [null, 'eleves.view', false],
  ];
  for (const [u, key, expected] of cases) assert.equal(can(doc, u, key), expected, `${u && u.id}/${u && u.role} ${key}`);
  assert.deepEqual(userExceptions({}, user('x', 'A')), { grant: [], deny: [] });
});

test('a refused right is shown and journalled; an allowed one is silent', () => {
  const h = hooks();
  assert.equal(requireRight({}, user('s', 'S'), 'eleves.delete', h), false);
  assert.deepEqual(h.calls.notices, [['Action non autorisée pour votre profil (eleves.delete).', 'error']]);
  assert.deepEqual(h.calls.journal, [{ a: 'Accès refusé', d: 'eleves.delete', extra: { r: 'REFUSÉ', o: 'permission', id: 'eleves.delete' } }]);
  const quiet = hooks();
  assert.equal(requireRight({}, user('a', 'A'), 'eleves.delete', quiet), true);
  assert.deepEqual(quiet.calls, { notices: [], journal: [] });
  assert.equal(refusalText('x'), 'Action non autorisée pour votre profil (x).');
});

test('a grade needs notes.create or notes.edit, and the refusal names notes.edit', () => {
  const doc = { perms: { e1: { grant: [], deny: ['notes.edit'] }, e2: { grant: [], deny: ['notes.edit', 'notes.create'] } } };
  assert.equal(requireGradeRight(doc, user('e1', 'E', { staffId: 'st1' }), hooks()), true);
  const h = hooks();
  assert.equal(requireGradeRight(doc, user('e2', 'E', { staffId: 'st2' }), h), false);
  assert.equal(h.calls.journal[0].d, 'notes.edit');
  assert.equal(requireGradeRight({}, user('c', 'C'), hooks()), false);
});

test('a teacher writes only the grades of the subjects he teaches; an unlinked one none, and each refusal is journalled', () => {
  const doc = {
    staff: [{ id: 'm1', nom: 'Maths', disciplines: [] }],
    classes: [{ id: 'c9', lib: '9e A', niveau: 9 }],
    subjects: [{ id: 'ma', classId: 'c9', lib: 'Maths', staffId: 'm1' }, { id: 'fr', classId: 'c9', lib: 'Français', staffId: 'x' }],
  };
  const [maths, french] = doc.subjects;
  const refusal = (d) => [{ a: 'Accès refusé', d, extra: { r: 'REFUSÉ', o: 'permission', id: 'notes.edit' } }];
  const cases = [
    ['unlinked teacher, no subject named', user('e', 'E'), null, false, 'Compte enseignant non relié au personnel.', refusal('notes.edit')],
    ['unlinked teacher, a subject', user('e', 'E'), maths, false, 'Compte enseignant non relié au personnel.', refusal('notes.edit : Maths')],
    ['linked teacher, his subject', user('e', 'E', { staffId: 'm1' }), maths, true, null, []],
    ['linked teacher, another subject', user('e', 'E', { staffId: 'm1' }), french, false, 'Action non autorisée pour cette matière.',
      refusal('notes.edit : Français')],
    ['secretariat, any subject', user('s', 'S', { staffId: '' }), french, false, 'Action non autorisée pour votre profil (notes.edit).',
      refusal('notes.edit')],
    ['director, any subject', user('d', 'D'), french, true, null, []],
  ];
  for (const [why, u, subject, expected, notice, journal] of cases) {
    const h = hooks();
    assert.equal(requireGradeRight(doc, u, h, subject), expected, why);
    assert.equal(h.calls.notices[0]?.[0].split(' Vous')[0] ?? null, notice, why);
    assert.deepEqual(h.calls.journal, journal, why);
  }
});

test('pages: profile letters, the right of the page-to-right map, and spaces through their members', () => {
  const pages = {
    paiements: adjustPageAccess({ id: 'paiements' }),
    utilisateurs: adjustPageAccess({ id: 'utilisateurs', roles: 'ADSCE' }),
    notes: { id: 'notes', roles: 'ADSE' },
    accueil: { id: 'accueil' },
    sp_fin: { id: 'sp_fin', sub: ['paiements', 'absent'] },
    modalites: { id: 'modalites', roles: 'ADC', ro: 'D' },
    caisses: { id: 'caisses', roles: 'ADC' },
    sp_money: { id: 'sp_money', sub: ['paiements', 'modalites', 'caisses'], subRight: 'finance.view' },
  };
  const find = (id) => pages[id] || null;
  const doc = { perms: { dir: { grant: [], deny: ['finance.view', 'caisse.view'] }, acc: { grant: [], deny: ['finance.view'] } } };
  const cases = [
    // Denied the money right (and the cash desks), a director keeps only the terms page, which is no
    // reason for the space; an accountant keeps the cash desks, guarded by a right of their own.
    [user('dir', 'D'), 'modalites', true],
    [user('dir', 'D'), 'sp_money', false],
    [user('d', 'D'), 'sp_money', true],
    [user('acc', 'C'), 'sp_money', true],
    [user('a', 'A'), 'paiements', true],
    [user('d', 'D'), 'paiements', true],
    [user('dir', 'D'), 'paiements', false],
    [user('dir', 'D'), 'sp_fin', false],
    [user('d', 'D'), 'sp_fin', true],
    [user('e', 'E'), 'paiements', false],
    [user('d', 'D'), 'utilisateurs', false],
    [user('c', 'C'), 'notes', false],
    [user('e', 'E'), 'accueil', true],
    [null, 'accueil', false],
  ];
  for (const [u, id, expected] of cases) assert.equal(pageVisible(doc, u, find(id), find), expected, `${u && u.id} ${id}`);
  assert.equal(pages.paiements.roles, 'ADSC', 'a letter given twice counts once');
  assert.equal(isReadOnly(doc, user('d', 'D'), pages.paiements), true);
  assert.equal(isReadOnly(doc, user('d', 'D', { must: true }), pages.paiements), false);
  assert.equal(isReadOnly(doc, user('s', 'S'), pages.paiements), false);
  assert.equal(hasProfile(doc, user('c', 'C'), 'ADC'), true);
  assert.equal(hasProfile(doc, null, ''), true);
});

test('a feature adds its rights once and gives them to the profiles it names', () => {
  const before = rightsCatalogue().length;
  addRights([{ key: 'test.feature', label: 'Essai : fonction' }, { key: 'eleves.view', label: 'autre libellé' }], 'CE');
  addRights([{ key: 'test.feature', label: 'Essai : fonction' }], 'S');
  const after = rightsCatalogue();
  assert.equal(after.length, before + 1);
  assert.deepEqual(after.at(-1), { key: 'test.feature', label: 'Essai : fonction' });
  assert.equal(after.find((r) => r.key === 'eleves.view').label, 'Voir les élèves');
  assert.deepEqual(['A', 'D', 'S', 'C', 'E'].map((l) => profileHasRight(l, 'test.feature')), [true, true, true, true, true]);
});

test('presets set the base profile and the exceptions, and removing one clears them', () => {
  const doc = { perms: {} };
  const u = user('u1', 'A', { modele: '', titre: '' });
  applyPreset(doc, u, findPreset('censeur'));
  assert.deepEqual([u.role, u.modele, u.titre], ['D', 'censeur', 'Censeur']);
  assert.equal(can(doc, u, 'finance.view'), false);
  assert.equal(can(doc, u, 'notes.validate'), true);
  assert.equal(exceptionsText(userExceptions(doc, u)).startsWith('−finance.view −finance.create_payment'), true);
  removePreset(doc, u);
  assert.equal(u.modele, '');
  assert.equal(doc.perms.u1, undefined);
  assert.equal(can(doc, u, 'finance.view'), true);
  const row = (key) => presetMatrix().find((r) => r.key === key).cells;
  assert.deepEqual(row('finance.view'), ['✔', '—', '—']);
  assert.deepEqual(row('eleves.create'), ['✔', '✔', '—']);
  assert.deepEqual(row('users.edit'), ['—', '—', '—']);
  assert.deepEqual(profileMatrix().find((r) => r.key === 'users.create').cells, ['✔', '—', '—', '—', '—']);
  assert.equal(exceptionsText({ grant: ['a.b'], deny: ['c.d'] }), '+a.b −c.d');
  assert.equal(exceptionsText({ grant: [], deny: [] }), '—');
});

test('the rights dialog saves grants and denials, never the self-denial of account management', () => {
  const admin = user('adm', 'A');
  const target = user('sec', 'S');
  const doc = { perms: {} };
  const rows = rightsDialogRows(doc, target);
  assert.equal(rows.find((r) => r.key === 'eleves.view').inheritLabel, 'Hérité (oui)');
  assert.equal(rows.find((r) => r.key === 'eleves.delete').inheritLabel, 'Hérité (non)');
  const saved = saveUserRights(doc, admin, target, { 'finance.cancel_payment': 'grant', 'eleves.edit': 'deny', 'notes.view': 'inherit' });
  assert.equal(saved.ok, true);
  assert.deepEqual(doc.perms.sec, { grant: ['finance.cancel_payment'], deny: ['eleves.edit'] });
  assert.deepEqual(saved.journal[0], {
    action: 'Droits modifiés', detail: 'sec',
    extra: { o: 'utilisateur', id: 'sec', old: '{"grant":[],"deny":[]}', nw: '{"grant":["finance.cancel_payment"],"deny":["eleves.edit"]}' },
  });
  assert.equal(saveUserRights(doc, admin, target, { 'finance.cancel_payment': 'inherit' }).ok, true);
  assert.deepEqual(doc.perms.sec, { grant: [], deny: ['eleves.edit'] }, 'a right the dialog did not offer keeps its exception');
  assert.equal(saveUserRights(doc, admin, target, { 'eleves.edit': 'inherit' }).ok, true);
  assert.equal('sec' in doc.perms, false, 'no exception left: no entry');
  assert.deepEqual(saveUserRights(doc, admin, admin, { 'users.edit': 'deny' }),
    { ok: false, error: 'Vous ne pouvez pas vous retirer le droit de gérer les comptes.' });
  const h = hooks();
  assert.deepEqual(saveUserRights(doc, user('d', 'D'), target, {}, h), { ok: false, error: '' });
  assert.equal(h.calls.journal[0].d, 'users.edit');
});

test('the teacher of a subject and what a teacher may grade', () => {
  const doc = {
    staff: [
      { id: 't1', nom: 'Titulaire', disciplines: [] },
      { id: 'm1', nom: 'Maths coché 9A', disciplines: ['Mathématiques'], classesEns: ['c9a'] },
      { id: 'm2', nom: 'Maths libre', disciplines: ['Mathématiques'], classesEns: [] },
      { id: 'f1', nom: 'Français 8A seulement', disciplines: ['Français'], classesEns: ['c8a'] },
    ],
    classes: [
      { id: 'c3', lib: '3e A', niveau: 3, titulaire: 't1' },
      { id: 'c9a', lib: '9e A', niveau: 9 },
      { id: 'c9b', lib: '9e B', niveau: 9 },
      { id: 'c8a', lib: '8e A', niveau: 8 },
    ],
    subjects: [
      { id: 's1', classId: 'c3', lib: 'Calcul', groupe: 'Mathématiques', staffId: 'm1' },
      { id: 's2', classId: 'c9a', lib: 'Maths', groupe: 'Mathématiques', ordre: 2 },
      { id: 's3', classId: 'c9b', lib: 'Maths', groupe: 'Mathématiques' },
      { id: 's4', classId: 'c9a', lib: 'Français', groupe: 'Français', ordre: 1 },
      { id: 's5', classId: 'c9a', lib: 'Anglais', groupe: 'Anglais', staffId: 'gone' },
      { id: 's6', classId: 'c9b', lib: 'Physique', groupe: 'Sciences', staffId: 'm2' },
    ],
  };
  const teacherOf = (id) => (subjectTeacher(doc, doc.subjects.find((s) => s.id === id)) || { id: null }).id;
  assert.deepEqual(['s1', 's2', 's3', 's4', 's5', 's6'].map(teacherOf), ['t1', 'm1', 'm2', null, null, 'm2']);
  const ids = (list) => list.map((s) => s.id);
  assert.deepEqual(ids(teacherSubjects(doc, user('d', 'D'), 'c9a')), ['s5', 's4', 's2'], 'missing order counts as 0');
  assert.deepEqual(ids(teacherSubjects(doc, user('e', 'E'), 'c9a')), [], 'a teacher without a staff record grades nothing');
  assert.deepEqual(ids(teacherSubjects(doc, user('e', 'E', { staffId: 'm2' }), doc.classes[2])), ['s3', 's6']);
  assert.equal(mayEditSubject(doc, user('e', 'E', { staffId: 'm1' }), doc.subjects[0]), false, 'the first-cycle class teacher teaches all');
  assert.deepEqual(teacherClassIds(doc, user('e', 'E', { staffId: 'm1' })), ['c9a']);
  assert.deepEqual(teacherClassIds(doc, user('e', 'E', { staffId: 'f1' })), ['c8a']);
  assert.deepEqual(teacherClassIds(doc, user('e', 'E')), []);
  assert.equal(teacherClassIds(doc, user('s', 'S')).length, 4);
});

test('buttons hidden without the right of the operation behind them', () => {
  const cases = [
    ['➕ Nouvelle inscription', 'eleves.create'],
    ['Nouvelle dépense', 'finance.create_expense'],
    ['Nouvelle avance sur salaire', ''],
    ['Nouveau paiement', ''],
  ];
  for (const [text, right] of cases) assert.equal(buttonRight(text), right, text);
});

test('only the rights that an operation or a registered page checks are offered for denial', () => {
  useRights(['users.edit']);
  const offered = offeredRights((id) => ['utilisateurs', 'parametres'].includes(id));
  for (const key of ['users.edit', 'users.view', 'settings.edit']) assert.ok(offered.includes(key), key);
  for (const key of ['notes.lock', 'finance.cancel_expense', 'users.disable', 'finance.view', 'eleves.delete']) {
    assert.equal(offered.includes(key), false, `${key} guards nothing yet`);
  }
  assert.equal(offeredRights((id) => id === 'paiements').includes('finance.view'), true, 'a finance page makes its right real');
  addRights([{ key: 'test.used', label: 'Essai' }]);
  assert.equal(rightIsUsed('test.used'), true, 'a feature adding a right checks it');
  const dialog = rightsDialogRows({}, user('s', 'S'), ['users.edit', 'eleves.view']).map((r) => r.key);
  assert.deepEqual(dialog, ['eleves.view', 'users.edit'], 'catalogue order');
  assert.deepEqual(profileMatrix(['users.create']).map((r) => r.key), ['users.create']);
});
