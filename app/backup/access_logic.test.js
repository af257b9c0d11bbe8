import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultDocument, deepCopy } from '../core/store/document.js';
import {
  pushTables, pullDocument, snapshotDocument, isLoopbackAddress, columnValue, paymentsAtRisk, rowCount, TABLE_NAMES,
  ACCESS_TEXTS,
} from './access_logic.js';

function school() {
  const doc = defaultDocument();
  doc.school.nom = 'Lycée Test';
  doc.school.remote = { url: 'https://portail', key: 'SECRET-REMOTE' };
  doc.users = [{ id: 'u1', login: 'admin', nom: 'Admin', role: 'A', alg: 'pbkdf2', salt: 'SALT-X', hash: 'HASH-X', it: 1000 }];
  doc.lock = { admin: { n: 3, until: '2030-01-01' } };
  doc.recov = { salt: 'RECOV-SALT', hash: 'RECOV-HASH' };
  doc.journal = [{ t: '2026-10-01T08:00:00.000Z', u: 'admin', a: 'Connexion', d: '', h: 'abc' }];
  doc.classes = [{ id: 'c1', lib: '6e A', niveau: 7, scolarite: 90000 }];
  doc.subjects = [{ id: 'm1', classId: 'c1', lib: 'Français', coef: 3, ordre: 1 }];
  doc.students = [
    { id: 's1', mat: 'M001', nom: 'Kouassi', prenoms: 'Awa', sexe: 'F', classId: 'c1', statut: 'N', photo: 'data:x', sorti: true },
    { id: 's2', mat: 'M002', nom: 'Traoré', prenoms: 'Issa', sexe: 'M', classId: 'c1', statut: 'A' },
  ];
  doc.responsables = [{ id: 'r1', gid: 'g', relation: 'mère', code: 'PORTAL-CODE' }];
  doc.payments = [{ id: 'p1', studentId: 's1', montant: 15000, recu: 1, date: '2026-10-02', mode: 'Espèces', annule: false }];
  doc.grades = { '1|s1|m1': { cl: 12.5, co: 14, nb: 3 }, '1|s2|m1': { co: 9 } };
  doc.attS = { '2026-10-05|s2': 'A' };
  doc.attT = { '2026-10-05|st1': 'P' };
  doc.edt.slots = [{ classId: 'c1', jour: 1, periode: 0, subjectId: 'm1', salle: 'B2' }];
  return doc;
}

// What the bridge answers after storing PUSH: column names only.
const asPulled = (push) => ({ tables: push.tables.map((t) => ({ name: t.name, cols: t.cols.map((c) => c.n), rows: deepCopy(t.rows) })) });
const table = (pulled, name) => pulled.tables.find((t) => t.name === name);
const setCell = (pulled, name, rowIndex, column, value) => {
  const t = table(pulled, name);
  t.rows[rowIndex][t.cols.indexOf(column)] = value;
};
let counter = 0;
const makeId = () => `new${++counter}`;

test('a push carries every table and no secret of accounts, portal or remote server', () => {
  const push = pushTables(school(), '2026-10-06T10:00:00.000Z');
  assert.deepEqual(push.tables.map((t) => t.name), TABLE_NAMES);
  assert.deepEqual(table(push, 'Utilisateurs').rows, [['u1', 'Admin', 'admin', 'Administrateur']]);
  const text = JSON.stringify(push);
  for (const secret of ['SALT-X', 'HASH-X', 'RECOV', 'SECRET-REMOTE', 'PORTAL-CODE', 'until']) assert.ok(!text.includes(secret), secret);
  assert.ok(text.includes('Kouassi'));
  const eleves = table(push, 'Eleves');
  assert.deepEqual(eleves.cols.at(-2), { n: 'Sorti', t: 'N' });
  assert.equal(eleves.rows[0][eleves.cols.length - 2], 1);
  assert.equal(eleves.rows[1][eleves.cols.length - 2], 0);
  assert.equal(rowCount(push), push.tables.reduce((n, t) => n + t.rows.length, 0));
});

test('column values follow their type', () => {
  for (const [value, type, expected] of [
    [undefined, 'N', null], ['', 'N', null], ['abc', 'N', null], [Infinity, 'N', null], ['12', 'N', 12], [0, 'N', 0],
    [undefined, 'B', 0], ['', 'B', 0], [true, 'B', 1], [false, 'B', 0],
    ['', 'T', ''], [undefined, 'T', null], [null, 'T', null], [7, 'T', '7'], [['a'], 'T', '["a"]'],
  ]) assert.equal(columnValue(value, type), expected, `${value} ${type}`);
});

test('a pull of what was pushed gives back the document, journal and accounts untouched', () => {
  const doc = school();
  const before = deepCopy(doc);
  const { doc: next, error } = pullDocument(doc, asPulled(pushTables(doc, 'now')), makeId);
  assert.equal(error, undefined);
  assert.deepEqual(doc, before);
  assert.deepEqual(next, before);
});

test('a pull takes edited columns and keeps what has no column', () => {
  const doc = school();
  const pulled = asPulled(pushTables(doc, 'now'));
  setCell(pulled, 'Eleves', 0, 'Nom', 'Koffi');
  setCell(pulled, 'Eleves', 0, 'DonneesJson', '{not json');
  setCell(pulled, 'Eleves', 1, 'Sorti', 0);
  setCell(pulled, 'Classes', 0, 'Scolarite', null);
  table(pulled, 'Notes').rows.push(['2', 's2', 'm1', null, null], ['2', '', 'm1', 10, 10]);
  setCell(pulled, 'Notes', 0, 'NoteClasse', 15);
  setCell(pulled, 'Notes', 1, 'Composition', '');
  table(pulled, 'Utilisateurs').rows = [];
  table(pulled, 'Journal').rows = [];
  const { doc: next, error } = pullDocument(doc, pulled, makeId);
  assert.equal(error, undefined);
  // The record comes from its columns alone when its JSON is unreadable.
  assert.equal(next.students[0].nom, 'Koffi');
  assert.equal(next.students[0].photo, undefined);
  assert.equal(next.students[0].sorti, true);
  assert.ok(!('sorti' in next.students[1]));
  assert.ok(!('scolarite' in next.classes[0]));
  assert.deepEqual(next.grades, { '1|s1|m1': { cl: 15, co: 14, nb: 3 } });
  assert.deepEqual(next.users, doc.users);
  assert.deepEqual(next.lock, doc.lock);
  assert.deepEqual(next.recov, doc.recov);
  assert.deepEqual(next.journal, doc.journal);
  assert.equal(next.school.remote.key, 'SECRET-REMOTE');
  assert.equal(next.responsables[0].code, 'PORTAL-CODE');
  assert.equal(next.edt.slots[0].salle, 'B2');
});

test('a pull refuses missing tables and columns of the wrong type', () => {
  const doc = school();
  const cases = [
    [(p) => { p.tables = p.tables.filter((t) => t.name !== 'Paiements'); }, ACCESS_TEXTS.missingRecordTable('Paiements')],
    [(p) => { p.tables = p.tables.filter((t) => t.name !== 'Notes'); }, ACCESS_TEXTS.missingTable('Notes')],
    [(p) => setCell(p, 'Classes', 0, 'Niveau', 'sixième'), ACCESS_TEXTS.invalid(ACCESS_TEXTS.wrongType('Classes', 'Niveau', 'sixième'))],
    [(p) => setCell(p, 'Paiements', 0, 'Montant', null), /Données Access invalides : /],
  ];
  for (const [spoil, message] of cases) {
    const pulled = asPulled(pushTables(doc, 'now'));
    spoil(pulled);
    const result = pullDocument(doc, pulled, makeId);
    if (message instanceof RegExp) assert.match(result.error, message);
    else assert.equal(result.error, message);
    assert.equal(result.doc, undefined);
  }
});

test('tables and columns are matched without regard to case; a record without id gets one', () => {
  const doc = school();
  const pulled = asPulled(pushTables(doc, 'now'));
  const eleves = table(pulled, 'Eleves');
  eleves.name = 'ELEVES';
  eleves.cols = eleves.cols.map((c) => c.toLowerCase());
  eleves.rows[1][0] = null;
  eleves.rows[1][eleves.cols.length - 1] = '{}';
  const { doc: next } = pullDocument(doc, pulled, () => 'fresh');
  assert.equal(next.students[1].id, 'fresh');
  assert.equal(next.students[1].nom, 'Traoré');
});

test('payments the pull would lose or rewrite are named', () => {
  const doc = school();
  const pulled = asPulled(pushTables(doc, 'now'));
  assert.deepEqual(paymentsAtRisk(doc, pullDocument(doc, pulled, makeId).doc), []);
  doc.payments.push({ id: 'p2', studentId: 's2', montant: 5000, recu: 2, date: '2026-10-07' });
  doc.payments.push({ id: 'p3', studentId: 's2', montant: 2000, recu: 3, date: '2026-10-07', annule: false });
  table(pulled, 'Paiements').rows.push(['p3', '2026-10-07', 's2', 2000, null, null, 3, null, 0, '{}']);
  assert.deepEqual(paymentsAtRisk(doc, pullDocument(doc, pulled, makeId).doc).map((p) => p.id), ['p2']);
  // A cancellation made since the push would be undone by the pull.
  doc.payments[0].annule = true;
  setCell(pulled, 'Paiements', 1, 'Montant', 2500);
  assert.deepEqual(paymentsAtRisk(doc, pullDocument(doc, pulled, makeId).doc).map((p) => p.id), ['p1', 'p2', 'p3']);
});

test('a snapshot restores the school data only', () => {
  const doc = school();
  const pulled = asPulled(pushTables(doc, 'now'));
  const changed = deepCopy(doc);
  changed.students = [];
  changed.users.push({ id: 'u2', login: 'intrus', role: 'A' });
  changed.lock = {};
  changed.journal.push({ t: 'x', a: 'Autre' });
  const { doc: next, error } = snapshotDocument(changed, pulled);
  assert.equal(error, undefined);
  assert.deepEqual(next.students, doc.students);
  assert.deepEqual(next.users, changed.users);
  assert.deepEqual(next.lock, {});
  assert.deepEqual(next.journal, changed.journal);
  assert.equal(next.school.remote.key, 'SECRET-REMOTE');
  table(pulled, 'Instantane').rows = [];
  assert.equal(snapshotDocument(doc, pulled).error, ACCESS_TEXTS.noSnapshot);
  table(pulled, 'Instantane').rows = [['now', '{"students": 3, "school": {}}']];
  assert.match(snapshotDocument(doc, pulled).error, /^Instantané invalide : /);
});

test('only a loopback address is accepted', () => {
  for (const [url, ok] of [
    ['http://127.0.0.1:8765', true], ['http://localhost', true], ['http://127.0.0.1:8765/', true],
    ['http://192.168.1.5:8765', false], ['https://127.0.0.1:8765', false], ['http://127.0.0.1.evil:80', false],
    ['http://localhost:8765/api', false], ['http://127.0.0.1:8765@evil', false], ['', false],
  ]) assert.equal(isLoopbackAddress(url), ok, url);
});
