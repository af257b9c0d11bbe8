import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateKeyPairSync, sign, webcrypto } from 'node:crypto';
import {
  saveUserForm, checkUserForm, removeUser, staffSituationProblem, forcedPasswordChange, ownPasswordChange,
  makeRecoveryKey, checkRecoveryKey, normaliseRecoveryKey, recoverWithKey, recoverWithFile, applyRecovery,
  countRecoveryFailure, workstationCode, idleMinutes, idleDelayMs, idleExpired, idleNotice, isFreshDatabase,
  dataLocationText, profileText, listedAccounts, formatRecoveryKey, canCreateRecoveryKey, RESET_PUBLIC_KEY,
} from './accounts_logic.js';
import { passwordFields, checkPassword } from './passwords.js';

const NOW = new Date(2026, 9, 12, 10, 0, 0).getTime();

async function person(id, role, password = 'Bonjour2026', extra = {}) {
  return { id, nom: id, login: id, role, staffId: '', modele: '', titre: '', must: false, ...(await passwordFields(password)), ...extra };
}

async function school() {
  return { users: [await person('admin', 'A'), await person('sec', 'S')], perms: {}, lock: {}, staff: [], journal: [] };
}

const form = (values) => ({ nom: 'Nouvel agent', login: 'agent', role: 'S', staffId: '', modele: '', password: 'abcdefg1', ...values });
const actions = (journal) => journal.map((e) => e.action);

test('the account form refuses, in order, duplicates, weak passwords, the loss of the last administrator and missing rights', async () => {
  const doc = await school();
  const [admin, sec] = doc.users;
  const cases = [
    ['"ADMIN" duplicates "admin"', admin, null, form({ login: 'ADMIN' }), 'Cet identifiant existe déjà.'],
    ['a duplicate with blanks', admin, null, form({ login: ' Sec ' }), 'Cet identifiant existe déjà.'],
    ['a new account needs a good password', admin, null, form({ password: '' }), 'Mot de passe : 8 caractères minimum.'],
    ['a typed password follows the rules', admin, sec, form({ login: 'sec', password: 'Admin2026' }), 'Mot de passe : Mot de passe trop prévisible.'],
    ['the last administrator stays one', admin, admin, form({ login: 'admin', role: 'D', password: '' }),
      'Impossible : il doit rester au moins un administrateur.'],
    ['nor through a preset', admin, admin, form({ login: 'admin', role: 'A', modele: 'proviseur', password: '' }),
      'Impossible : il doit rester au moins un administrateur.'],
    ['a secretary creates nobody', sec, null, form({}), 'Action non autorisée pour votre profil (users.create).'],
  ];
  for (const [name, actor, existing, values, error] of cases) {
    const r = await checkUserForm(doc, actor, existing, values);
    assert.equal(r.ok, false, name);
    assert.equal(r.error, error, name);
  }
  const same = await checkUserForm(doc, admin, admin, form({ login: 'Admin', role: 'A', password: '' }));
  assert.equal(same.ok, true, 'an account keeps its own identifier in another case');
});

test('an administrator cannot take away his own profile while another one exists', async () => {
  const doc = await school();
  doc.users.push(await person('admin2', 'A'));
  const r = await checkUserForm(doc, doc.users[0], doc.users[0], form({ login: 'admin', role: 'D', password: '' }));
  assert.equal(r.error, 'Vous ne pouvez pas retirer votre propre profil Administrateur.');
  const other = await checkUserForm(doc, doc.users[0], doc.users[2], form({ login: 'admin2', role: 'D', password: '' }));
  assert.equal(other.ok, true);
});

test('promotion to administrator: only by an administrator who confirms with his own password', async () => {
  const doc = await school();
  doc.users.push(await person('dir', 'D'));
  const [admin, sec, dir] = doc.users;
  const byDirector = await checkUserForm(doc, dir, sec, form({ login: 'sec', role: 'A', password: '' }));
  assert.equal(byDirector.error, 'Seul un administrateur peut créer ou promouvoir un administrateur.');
  assert.deepEqual(byDirector.journal, [{ action: 'Promotion administrateur refusée', detail: 'sec', extra: { r: 'REFUSÉ', o: 'utilisateur' } }]);
  const prompts = [];
  const wrong = await checkUserForm(doc, admin, sec, form({ login: 'sec', role: 'A', password: '' }),
    { askPassword: async (p) => { prompts.push(p); return 'pas-le-bon1'; } });
  assert.equal(wrong.error, 'Mot de passe incorrect : promotion refusée.');
  assert.deepEqual(actions(wrong.journal), ['Promotion administrateur refusée']);
  assert.deepEqual(prompts, ['Promotion en administrateur global : saisissez VOTRE mot de passe pour confirmer']);
  const right = await saveUserForm(doc, admin, sec, form({ nom: 'Secrétaire', login: 'sec', role: 'A', password: '' }),
    { askPassword: async () => 'Bonjour2026' });
  assert.equal(right.ok, true);
  assert.deepEqual(right.journal, [
    { action: 'Promotion administrateur', detail: 'sec (par admin)', extra: { o: 'utilisateur', old: 'S', nw: 'A' } },
    { action: 'Utilisateur modifié', detail: 'sec' },
  ]);
  assert.equal(sec.role, 'A');
  assert.equal(sec.must, false, 'no password typed: nothing to change at the next login');
});

test('saving creates the record, hashes a typed password to be changed, and applies or removes a preset', async () => {
  const doc = await school();
  const [admin] = doc.users;
  const created = await saveUserForm(doc, admin, null, form({ login: 'surv', role: 'A', modele: 'surveillant' }), {}, { id: 'u9' });
  assert.equal(created.ok, true);
  const u = doc.users.find((x) => x.id === 'u9');
  assert.deepEqual([u.role, u.modele, u.titre, u.must, u.alg], ['S', 'surveillant', 'Surveillant général', true, 'pbkdf2']);
  assert.equal(await checkPassword(u, 'abcdefg1'), true);
  assert.deepEqual(doc.perms.u9, { grant: [], deny: ['finance.view', 'finance.create_payment', 'eleves.create'] });
  assert.deepEqual(actions(created.journal), ['Profil modèle appliqué', 'Utilisateur créé']);
  assert.equal(created.journal[0].detail, 'surv : Surveillant général');
  assert.equal(profileText(u), 'Secrétariat — Surveillant général');
  const kept = await saveUserForm(doc, admin, u, form({ login: 'surv', role: 'S', modele: 'surveillant', password: '' }));
  assert.deepEqual(actions(kept.journal), ['Utilisateur modifié'], 'the same preset again leaves later exceptions alone');
  const removed = await saveUserForm(doc, admin, u, form({ login: 'surv', role: 'E', modele: '', password: '' }));
  assert.deepEqual(actions(removed.journal), ['Profil modèle retiré', 'Utilisateur modifié']);
  assert.equal(doc.perms.u9, undefined);
  assert.deepEqual([u.role, u.modele, u.titre], ['E', '', '']);
});

test('removing an account: never oneself, never the last administrator', async () => {
  const doc = await school();
  const [admin, sec] = doc.users;
  doc.perms.sec = { grant: ['eleves.delete'], deny: [] };
  assert.equal(removeUser(doc, admin, admin).error, 'Vous ne pouvez pas supprimer votre propre compte.');
  doc.users.push(await person('dir', 'D'), await person('adm2', 'D'));
  const [, , dir, adm2] = doc.users;
  // Without users.edit nothing is said of the accounts, the refusal is journalled and nobody is removed.
  for (const target of [admin, sec]) {
    assert.deepEqual(removeUser(doc, dir, target), {
      ok: false, error: 'Action non autorisée pour votre profil (users.edit).',
      journal: [{ action: 'Accès refusé', detail: 'users.edit', extra: { r: 'REFUSÉ', o: 'permission', id: 'users.edit' } }],
    });
  }
  doc.perms.dir = { grant: ['users.edit'], deny: [] };
  assert.equal(removeUser(doc, dir, admin).error, 'Impossible : il doit rester au moins un administrateur.');
  doc.perms.adm2 = { grant: [], deny: ['users.edit'] };
  adm2.role = 'A';
  assert.equal(removeUser(doc, adm2, sec).error, 'Action non autorisée pour votre profil (users.edit).', 'a denial binds an administrator too');
  adm2.role = 'D';
  delete doc.perms.adm2;
  doc.users.pop();
  assert.equal(doc.users.length, 3);
  const ok = removeUser(doc, admin, sec);
  assert.deepEqual(ok.journal, [{ action: 'Utilisateur supprimé', detail: 'sec' }]);
  assert.deepEqual(doc.users.map((u) => u.login), ['admin', 'dir']);
  assert.equal(doc.perms.sec, undefined);
});

test('nobody withdraws himself; withdrawing the only administrator\'s record is allowed, he keeps his access', async () => {
  const doc = await school();
  doc.staff = [{ id: 'st1', nom: 'admin', situation: 'En poste' }, { id: 'st2', nom: 'sec', situation: 'En poste' }];
  const [admin, sec] = doc.users;
  admin.staffId = 'st1';
  sec.staffId = 'st2';
  const suspend = (id, extra = {}) => ({ ...doc.staff.find((s) => s.id === id), situation: 'Mis(e) à pied', sitDate: '', ...extra });
  assert.equal(staffSituationProblem(doc, sec, suspend('st1'), '2026-10-12'), '');
  assert.equal(staffSituationProblem(doc, sec, suspend('st2'), '2026-10-12'), 'Vous ne pouvez pas vous mettre à pied vous-même.');
  assert.equal(staffSituationProblem(doc, admin, suspend('st2'), '2026-10-12'), '');
  assert.equal(staffSituationProblem(doc, admin, { ...doc.staff[0], situation: 'En poste' }, '2026-10-12'), '');
  // A record with the same name as the account is not its record.
  sec.staffId = '';
  assert.equal(staffSituationProblem(doc, sec, suspend('st2'), '2026-10-12'), '');
});

test('forced and own password changes', async () => {
  const u = await person('sec', 'S', 'Bonjour2026', { must: true });
  assert.equal((await forcedPasswordChange(u, 'abcdefg1', 'abcdefg2')).error, 'Les deux saisies diffèrent.');
  assert.equal((await forcedPasswordChange(u, 'abcdefgh', 'abcdefgh')).error,
    'Le mot de passe doit contenir au moins une lettre et un chiffre.');
  const forced = await forcedPasswordChange(u, 'Nouveau2026', 'Nouveau2026');
  assert.deepEqual([forced.ok, u.must, forced.journal[0].action], [true, false, 'Mot de passe changé']);
  let failures = 0;
  for (let i = 1; i <= 5; i++) {
    const r = await ownPasswordChange(u, i === 1 ? '' : 'faux', 'Autre2026x', failures);
    failures = r.failures;
    assert.equal(r.error, i < 5 ? 'Mot de passe actuel incorrect.' : "Trop d'essais : fermez cette fenêtre et recommencez.");
    assert.equal(r.closeAll, i === 5);
    assert.deepEqual(r.journal[0], { action: 'Changement de mot de passe refusé', detail: 'sec', extra: { r: 'REFUSÉ', o: 'compte', id: 'sec' } });
  }
  assert.equal((await ownPasswordChange(u, 'Nouveau2026', '1234567', 0)).error, '8 caractères minimum.');
  const ok = await ownPasswordChange(u, 'Nouveau2026', 'Autre2026x', 0);
  assert.equal(ok.notice, 'Mot de passe modifié.');
  assert.equal(await checkPassword(u, 'Autre2026x'), true);
});

test('a recovery key is four groups of five unambiguous characters and is accepted however it is typed', async () => {
  assert.equal(formatRecoveryKey(Uint8Array.from({ length: 20 }, (_, i) => i * 13)), 'AP4HW-BQ5JX-CR6KY-DS7LZ');
  const { key, record } = await makeRecoveryKey('admin', '2026-10-12T08:00:00.000Z');
  assert.match(key, /^[A-HJ-NP-Z2-9]{5}(-[A-HJ-NP-Z2-9]{5}){3}$/);
  assert.deepEqual([record.it, record.by, record.created], [150000, 'admin', '2026-10-12T08:00:00.000Z']);
  assert.equal(JSON.stringify(record).includes(key), false, 'only the derived hash is stored');
  assert.equal(await checkRecoveryKey(record, key.toLowerCase().replace(/-/g, '')), true);
  assert.equal(await checkRecoveryKey(record, ` ${key.replace(/-/g, ' ')} `), true);
  assert.equal(await checkRecoveryKey(record, key.replace(/^./, (c) => (c === 'A' ? 'B' : 'A'))), false);
  assert.equal(await checkRecoveryKey(undefined, key), false);
  assert.equal(normaliseRecoveryKey('ab-c d_9'), 'ABCD9');
  assert.equal(canCreateRecoveryKey({ role: 'D' }), 'Réservé aux administrateurs.');
});

test('recovery with the key: checks, counted failures, the block and the reset', async () => {
  const doc = await school();
  const { key, record } = await makeRecoveryKey('admin', '2026-10-12T08:00:00.000Z');
  doc.recov = record;
  doc.lock.sec = { n: 3, until: 0 };
  const ask = (values) => recoverWithKey(doc, { login: 'sec', key, password: 'Neuf2026a', confirmation: 'Neuf2026a', ...values }, NOW);
  const cases = [
    [{ confirmation: 'Neuf2026b' }, 'Les deux saisies diffèrent.', false],
    [{ password: 'admin2026', confirmation: 'admin2026' }, 'Mot de passe trop prévisible.', false],
    [{ login: ' ' }, "Saisissez l'identifiant et la clé.", false],
    [{ key: 'ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ' }, 'Identifiant ou clé de récupération incorrect.', true],
    [{ login: 'personne' }, 'Identifiant ou clé de récupération incorrect.', true],
  ];
  for (const [values, error, failure] of cases) {
    const r = await ask(values);
    assert.deepEqual([r.ok, r.error, r.failure], [false, error, failure], error);
  }
  const ok = await ask({ login: 'SEC' });
  assert.equal(ok.ok, true);
  const journal = await applyRecovery(doc, ok, 'Neuf2026a');
  assert.deepEqual(journal, [{ action: 'Mot de passe réinitialisé', detail: 'via clé de récupération', extra: { o: 'utilisateur', u: 'sec' } }]);
  assert.equal(doc.recov, undefined, 'the key serves once');
  assert.equal(doc.lock.sec, undefined);
  assert.equal(await checkPassword(doc.users[1], 'Neuf2026a'), true);
  const blocked = { lock: {}, users: [] };
  const written = [];
  for (let i = 0; i < 5; i++) written.push(...countRecoveryFailure(blocked, NOW));
  assert.deepEqual(written, [{ action: 'Récupération bloquée', detail: '5 échecs' }]);
  const r = await recoverWithKey(blocked, { login: 'x', key: 'y', password: 'Neuf2026a', confirmation: 'Neuf2026a' }, NOW + 60000);
  assert.equal(r.error, "Trop d'essais : récupération bloquée encore 4 min.");
});

test('recovery with a reset file signed by the maker', async () => {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const jwk = publicKey.export({ format: 'jwk' });
  const code = 'INS-0A1B2C3D4E5F';
  const payload = (fields = {}) => JSON.stringify({ t: 'RESET', inst: code, exp: '2026-10-12', login: 'Sec', nonce: 'n0nce-123456789', ...fields });
  const file = (text, dsaEncoding = 'ieee-p1363', key = privateKey) =>
    JSON.stringify({ payload: text, sig: sign('sha256', Buffer.from(text), { key, dsaEncoding }).toString('base64url') });
  const other = generateKeyPairSync('ec', { namedCurve: 'P-256' }).privateKey;
  const doc = await school();
  doc.resetUsed = ['deja-utilise'];
  const tryFile = (fileText, extra = {}, now = NOW) => recoverWithFile(doc, { fileText, password: 'Neuf2026a', confirmation: 'Neuf2026a' },
    now, { workstation: code, publicKey: jwk, ...extra });
  const cases = [
    ['no file', null, {}, NOW, "Choisissez le fichier .qvr reçu de l'éditeur.", false],
    ['no Web Crypto', file(payload()), { subtle: null }, NOW,
      "La vérification de la signature exige une connexion sécurisée (https) ou l'application Windows.", false],
    ['not JSON', '{payload', {}, NOW, 'Fichier de réinitialisation illisible.', true],
    ['signed by someone else', file(payload(), 'ieee-p1363', other), {}, NOW, 'Fichier non valide (signature incorrecte).', true],
    ['payload changed after signing', JSON.stringify({ ...JSON.parse(file(payload())), payload: payload({ login: 'admin' }) }), {}, NOW,
      'Fichier non valide (signature incorrecte).', true],
    ['not a reset', file(payload({ t: 'OTHER' })), {}, NOW, 'Fichier non valide (signature incorrecte).', true],
    ['another workstation', file(payload({ inst: 'INS-FFFFFFFFFFFF' })), {}, NOW,
      'Ce fichier est prévu pour un autre poste (INS-FFFFFFFFFFFF). Code de ce poste : INS-0A1B2C3D4E5F', false],
    ['expired', file(payload({ exp: '2026-10-11' })), {}, NOW, 'Ce fichier a expiré (2026-10-11). Demandez-en un nouveau.', false],
    ['day after the last valid day', file(payload()), {}, new Date(2026, 9, 13, 0, 0, 0).getTime(),
      'Ce fichier a expiré (2026-10-12). Demandez-en un nouveau.', false],
    ['used', file(payload({ nonce: 'deja-utilise' })), {}, NOW, 'Ce fichier a déjà été utilisé.', false],
    ['no such account', file(payload({ login: 'inconnu' })), {}, NOW, 'Le compte « inconnu » n\'existe pas sur ce poste.', false],
  ];
  for (const [name, text, extra, now, error, failure] of cases) {
    const r = await tryFile(text, extra, now);
    assert.deepEqual([r.ok, r.error, r.failure], [false, error, failure], name);
  }
  doc.journal = [{ t: new Date(2026, 9, 14).toISOString(), a: 'x' }];
  assert.equal((await tryFile(file(payload()))).error, 'Ce fichier a expiré (2026-10-12). Demandez-en un nouveau.',
    'a clock set back does not revive an expired file');
  doc.journal = [];
  const ok = await tryFile(file(payload(), 'der'));
  assert.equal(ok.ok, true, 'a DER signature is read too');
  assert.equal(ok.notice, 'Mot de passe de « sec » changé. Connectez-vous.');
  doc.users[1].must = true;
  const journal = await applyRecovery(doc, ok, 'Neuf2026a');
  assert.equal(journal[0].detail, 'via fichier éditeur n0nce-12');
  assert.deepEqual(doc.resetUsed, ['deja-utilise', 'n0nce-123456789']);
  assert.equal(doc.users[1].must, false);
  assert.equal((await tryFile(file(payload()))).error, 'Ce fichier a déjà été utilisé.');
  assert.equal((await tryFile(file(payload()), { publicKey: undefined })).error, 'Fichier non valide (signature incorrecte).',
    'the build key is used when none is given');
  assert.deepEqual(Object.keys(RESET_PUBLIC_KEY).sort(), ['crv', 'kty', 'x', 'y']);
  await webcrypto.subtle.importKey('jwk', { ...RESET_PUBLIC_KEY }, { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
});

test('workstation code, inactivity delay and the first-connection case', () => {
  assert.equal(workstationCode(Uint8Array.from([0, 1, 0xab, 0x10, 0xff, 7])), 'INS-0001AB10FF07');
  const idle = [[undefined, 15], ['', 15], [null, 15], ['abc', 15], [0, 0], ['0', 0], [1, 1], ['30', 30]];
  for (const [verrou, minutes] of idle) assert.equal(idleMinutes({ verrou }), minutes, String(verrou));
  assert.equal(idleDelayMs({ verrou: 1 }), 60000);
  assert.equal(idleDelayMs({ verrou: -3 }), 0);
  assert.equal(idleExpired(0, 59999, { verrou: 1 }), false);
  assert.equal(idleExpired(0, 60000, { verrou: 1 }), true);
  assert.equal(idleExpired(0, 1e12, { verrou: 0 }), false);
  assert.equal(idleNotice(1), "Session verrouillée après 1 min d'inactivité.");
  const fresh = { users: [{ login: 'admin', must: true, role: 'A' }], students: [], payments: [], grades: {} };
  assert.equal(isFreshDatabase(fresh), true);
  assert.equal(isFreshDatabase({ ...fresh, grades: { '1|a|b': { cl: 12 } } }), false);
  assert.equal(isFreshDatabase({ ...fresh, users: [{ login: 'admin', must: false }] }), false);
  assert.deepEqual(listedAccounts({ users: [{ role: 'A' }, { role: 'P' }, null] }), [{ role: 'A' }]);
});

test('the line that says where the data lives', () => {
  assert.match(dataLocationText({ protocol: 'file:', hostname: '' }), /^Données enregistrées dans CE navigateur/);
  assert.match(dataLocationText({ protocol: 'http:', hostname: '127.0.0.1' }), /^Données de l'application Windows/);
  assert.match(dataLocationText({ protocol: 'http:', hostname: 'localhost' }), /^Données de l'application Windows/);
  assert.equal(dataLocationText({ protocol: 'https:', hostname: 'ecole.example' }),
    'Données du serveur ecole.example (partagées par tous les postes connectés à ce serveur).');
});
