import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { defaultDocument } from '../core/store/document.js';
import {
  buildBackupText, unwrapBackup, serialiseDocument, backupFileName, downloadName, namesBeyond, BACKUP_TEXTS, restorePoint,
  RESTORE_POINT_MAX_TEXT,
} from './backup_document.js';

function schoolDocument() {
  const doc = defaultDocument();
  doc.school.nom = 'École Les Baobabs';
  doc.school.remote = { url: 'https://portail.example', key: 'SECRET-REMOTE' };
  doc.students = [{ id: 's1', nom: 'TRAORÉ', prenoms: 'Awa' }, { id: 's2', nom: 'Diallo', prenoms: 'Moussa' }];
  doc.classes = [{ id: 'c1', lib: '9e A' }];
  doc.payments = [{ id: 'p1', montant: 25000 }];
  doc.users = [{ id: 'u1', login: 'admin', role: 'A' }, { id: 'u2', login: 'famille1', role: 'P', code: 'FAM-CODE' }];
  doc.responsables = [{ id: 'r1', gid: 'g1', relation: 'Mère', code: 'PAR-CODE' }];
  doc.liens = [{ id: 'l1', code: 'kept: not a portal access' }];
  doc.bkseq = 6;
  return doc;
}

test('the backup text carries its fingerprint, counts and identifier, and unwraps to the document', async () => {
  const doc = schoolDocument();
  const now = new Date(2026, 11, 18, 8, 5, 9);
  const text = await buildBackupText(doc, { now, by: 'admin', install: 'INS-1', seq: 7 });
  const parsed = JSON.parse(text);
  assert.equal(parsed.qvbk, 1);
  assert.equal(parsed.meta.id, 'BK-20261218-007');
  assert.equal(parsed.meta.sha256, createHash('sha256').update(Buffer.from(parsed.data, 'utf8')).digest('hex'));
  assert.equal(parsed.meta.size, parsed.data.length);
  assert.deepEqual(parsed.meta.counts, { students: 2, classes: 1, payments: 1, users: 2, depenses: 0 });
  assert.equal(parsed.meta.dbv, 92);
  const opened = await unwrapBackup(parsed);
  assert.equal(opened.integrity, 'OK');
  assert.deepEqual(opened.doc.students, doc.students);
});

test('portal access codes and the remote-server key stay out of the file, other "code" members stay', () => {
  const out = JSON.parse(serialiseDocument(schoolDocument()));
  assert.equal(out.users[1].code, undefined);
  assert.equal(out.responsables[0].code, undefined);
  assert.equal(out.liens[0].code, 'kept: not a portal access');
  assert.deepEqual(out.school.remote, { url: 'https://portail.example' });
  assert.equal(out.users[1].login, 'famille1');
});

test('a restore point leaves out the same secrets as a backup file, and none is kept of a huge document', () => {
  const doc = schoolDocument();
  const point = restorePoint(doc, 'automatique', '2026-12-19T10:00:00.000Z');
  assert.deepEqual({ ...point, js: undefined }, { t: '2026-12-19T10:00:00.000Z', why: 'automatique', n: 2, js: undefined });
  assert.equal(point.js, serialiseDocument(doc));
  for (const secret of ['FAM-CODE', 'PAR-CODE', 'SECRET-REMOTE']) assert.ok(!point.js.includes(secret), secret);
  assert.equal(doc.users[1].code, 'FAM-CODE', 'the live document keeps its secrets');
  const huge = { ...doc, blob: 'x'.repeat(RESTORE_POINT_MAX_TEXT) };
  assert.equal(restorePoint(huge, 'automatique', '2026-12-19T10:00:00.000Z'), null);
});

test('a hand-edited "data" is refused; a wrapper without text data is not a backup; a bare document passes', async () => {
  const parsed = JSON.parse(await buildBackupText(schoolDocument(), { now: new Date() }));
  const edited = { ...parsed, data: parsed.data.replace('Awa', 'Awa2') };
  await assert.rejects(unwrapBackup(edited), { message: BACKUP_TEXTS.integrity });
  await assert.rejects(unwrapBackup({ qvbk: 1, meta: parsed.meta, data: {} }), { message: BACKUP_TEXTS.badFormat });
  await assert.rejects(unwrapBackup({ qvbk: 1, data: parsed.data }), { message: BACKUP_TEXTS.badFormat });
  const bare = await unwrapBackup({ school: {}, students: [] });
  assert.equal(bare.integrity, 'ABSENT');
  assert.equal(bare.meta, null);
});

test('file names follow the host rule and the download names', () => {
  const at = new Date(2026, 11, 18, 8, 5, 9);
  assert.equal(backupFileName('auto', at), 'QV_auto_20261218-080509.qvb');
  assert.equal(backupFileName('manuel', new Date(2027, 0, 2, 23, 0, 0)), 'QV_manuel_20270102-230000.qvb');
  assert.equal(downloadName(at, false), 'orvane_2026-12-18.json');
  assert.equal(downloadName(at, true), 'orvane_2026-12-18_chiffree.qvb');
});

test('folder rotation drops the oldest by the time in the name, never the copy just written', () => {
  const manual = Array.from({ length: 30 }, (_, i) => `QV_manuel_202612${String(i + 1).padStart(2, '0')}-100000.qvb`);
  const fresh = 'QV_auto_20270105-090000.qvb';
  const names = [...manual, fresh, 'notes.txt', 'QV_auto_x.json'];
  assert.deepEqual(namesBeyond(names, 30, fresh), ['QV_manuel_20261201-100000.qvb']);
  // By name order the new automatic copy would come first and be deleted.
  assert.deepEqual(namesBeyond([...manual.slice(0, 3), fresh], 3, fresh), ['QV_manuel_20261201-100000.qvb']);
  assert.deepEqual(namesBeyond(manual.slice(0, 3), 30), []);
});

test('the size of a restore point is that of its text without the secrets', () => {
  const doc = schoolDocument();
  const room = RESTORE_POINT_MAX_TEXT - serialiseDocument(doc).length;
  // A secret past the limit is left out, so the point is kept; the same length in a name is not.
  const withSecret = schoolDocument();
  withSecret.users[1].code = 'x'.repeat(RESTORE_POINT_MAX_TEXT);
  assert.equal(restorePoint(withSecret, 'automatique', 't').js, serialiseDocument(withSecret));
  const exact = { ...doc, note: 'x'.repeat(room - ',"note":""'.length - 1) };
  assert.equal(restorePoint(exact, 'automatique', 't').js.length, RESTORE_POINT_MAX_TEXT - 1);
  assert.equal(restorePoint({ ...exact, note: `${exact.note}x` }, 'automatique', 't'), null);
});
