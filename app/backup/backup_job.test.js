import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultDocument } from '../core/store/document.js';
import { buildBackupText, unwrapBackup } from './backup_document.js';
import { encryptEnvelopeText, decryptEnvelopeText } from './envelope.js';
import { runBackup, prepareBackup } from './backup_job.js';
import { createTextCache, applyTracked } from './backup_text_cache.js';

const encoder = new TextEncoder();
const KEY = 'cd'.repeat(32);
const CONTEXT = { now: new Date(2027, 1, 15, 9, 30, 5), by: 'admin', install: 'INS-7', seq: 12 };
const fixedRandom = (n) => new Uint8Array(n).map((_, i) => (i * 37 + 11) & 255);

// Text that JSON escapes in every way it can: quotes and backslashes (twice escaped on their way to
// the host), control characters, a line separator, letters of two and four UTF-8 bytes, secrets.
function awkwardDocument() {
  const doc = defaultDocument();
  doc.school.nom = 'École « Le Baobab » "Sud"';
  doc.school.remote = { url: 'https://portail.example', key: 'SECRET-REMOTE' };
  doc.students = [
    { id: 's1', nom: 'TRAORÉ', prenoms: 'Awa \\ "la grande"', obs: 'ligne 1\nligne 2\t\u0001\u2028fin' },
    { id: 's2', nom: 'N\'Diaye 🎓', prenoms: 'Ousmane', photo: 'data:image/jpeg;base64,' + 'QUJD'.repeat(300) },
  ];
  doc.users = [{ id: 'u1', login: 'admin', role: 'A' }, { id: 'u2', login: 'famille1', role: 'P', code: 'FAM-CODE' }];
  doc.responsables = [{ id: 'r1', gid: 'g1', relation: 'Mère', code: 'PAR-CODE' }];
  doc.bkseq = 11;
  return doc;
}

const bytesOf = async (blob) => new Uint8Array(await blob.arrayBuffer());

test('the backup file made of the bytes is the backup text, and the document may change as soon as it is asked', async () => {
  const doc = awkwardDocument();
  const expected = encoder.encode(await buildBackupText(awkwardDocument(), CONTEXT));
  const pending = runBackup(doc, { context: CONTEXT, target: 'file' });
  doc.bkseq = 12;
  doc.students.push({ id: 's3', nom: 'Ajouté après' });
  const { blob } = await pending;
  assert.equal(blob.type, 'application/json');
  assert.deepEqual(await bytesOf(blob), expected);
  const opened = await unwrapBackup(JSON.parse(await blob.text()));
  assert.equal(opened.integrity, 'OK');
  assert.equal(opened.doc.students.length, 2);
  assert.equal(opened.doc.students[0].obs, 'ligne 1\nligne 2\t\u0001\u2028fin');
  for (const secret of ['FAM-CODE', 'PAR-CODE', 'SECRET-REMOTE']) assert.ok(!(await blob.text()).includes(secret), secret);
});

test('the host receives the body hostCall would send, under its key, and its answer comes back', async () => {
  const text = await buildBackupText(awkwardDocument(), CONTEXT);
  const seen = [];
  const fetch = async (url, init) => {
    seen.push({ url, init });
    return { ok: true, status: 200, json: async () => ({ ok: true, name: 'QV_manuel_20270215-093005.qvb' }) };
  };
  const request = { context: CONTEXT, target: 'host', label: 'manuel', host: { key: KEY, base: 'http://127.0.0.1:47831' } };
  const { answer } = await runBackup(awkwardDocument(), request, { fetch });
  assert.equal(answer.name, 'QV_manuel_20270215-093005.qvb');
  assert.equal(seen.length, 1);
  assert.equal(seen[0].url, 'http://127.0.0.1:47831/__qv/bk/save');
  assert.equal(seen[0].init.method, 'POST');
  assert.equal(seen[0].init.headers['X-QV-Key'], KEY);
  assert.deepEqual(await bytesOf(seen[0].init.body), encoder.encode(JSON.stringify({ data: text, label: 'manuel' })));
});

test('a refusal of the host is the failure of the backup, with its message', async () => {
  const fetch = async () => ({ ok: false, status: 500, json: async () => ({ ok: false, error: 'disque plein' }) });
  const request = { context: CONTEXT, target: 'host', label: 'auto', host: { key: KEY } };
  await assert.rejects(runBackup(awkwardDocument(), request, { fetch }), /^Error: disque plein$/);
});

test('the encrypted file is the envelope of the backup text, and opens with its password only', async () => {
  const text = await buildBackupText(awkwardDocument(), CONTEXT);
  const expected = encoder.encode(await encryptEnvelopeText(text, 'mot de passe sûr', { random: fixedRandom }));
  const request = { context: CONTEXT, target: 'envelope', password: 'mot de passe sûr' };
  const { blob } = await runBackup(awkwardDocument(), request, { random: fixedRandom });
  assert.equal(blob.type, 'application/octet-stream');
  assert.deepEqual(await bytesOf(blob), expected);
  const envelope = JSON.parse(await blob.text());
  assert.equal(await decryptEnvelopeText(envelope, 'mot de passe sûr'), text);
  await assert.rejects(decryptEnvelopeText(envelope, 'autre mot de passe'), /Mot de passe incorrect/);
});

test('the writer worker makes the same file of its copy, and answers after the operations that follow', async () => {
  const posted = [];
  globalThis.self = { postMessage: (message) => posted.push(message) };
  await import('../save_worker_main.js');
  const send = (data) => globalThis.self.onmessage({ data: structuredClone(data) });
  const expected = encoder.encode(await buildBackupText(awkwardDocument(), CONTEXT));
  send({ id: 1, type: 'reset', doc: awkwardDocument() });
  send({ id: 2, type: 'backup', request: { context: CONTEXT, target: 'file' } });
  // A save that follows at once changes the copy, not the backup already asked for.
  send({ id: 3, type: 'ops', ops: [{ p: ['bkseq'], v: 13 }, { p: ['students', 0, 'nom'], v: 'Changé' }] });
  for (let i = 0; i < 200 && !posted.some((m) => m.id === 2); i++) await new Promise((r) => setTimeout(r, 5));
  const answer = posted.find((m) => m.id === 2);
  assert.equal(answer?.ok, true, JSON.stringify(answer));
  assert.deepEqual(await bytesOf(answer.blob), expected);
  send({ id: 4, type: 'backup', request: { context: CONTEXT, target: 'file' } });
  for (let i = 0; i < 200 && !posted.some((m) => m.id === 4); i++) await new Promise((r) => setTimeout(r, 5));
  const later = JSON.parse(await posted.find((m) => m.id === 4).blob.text());
  assert.equal(JSON.parse(later.data).students[0].nom, 'Changé');
});

test('a backup after a save is made again of the changed parts only, and equals a fresh one', async () => {
  const posted = [];
  // The worker's module is loaded once for the file: its handler stays on the same `self`.
  globalThis.self ??= {};
  globalThis.self.postMessage = (message) => posted.push(message);
  await import('../save_worker_main.js');
  const send = (data) => globalThis.self.onmessage({ data: structuredClone(data) });
  const answered = async (id) => {
    for (let i = 0; i < 400 && !posted.some((m) => m.id === id); i++) await new Promise((r) => setTimeout(r, 5));
    const answer = posted.find((m) => m.id === id);
    assert.equal(answer?.ok, true, JSON.stringify(answer));
    return answer;
  };
  const bodies = [];
  const realFetch = globalThis.fetch;
  globalThis.fetch = async (url, init) => {
    bodies.push(await bytesOf(init.body));
    return { ok: true, status: 200, json: async () => ({ ok: true, name: 'QV_auto.qvb' }) };
  };
  try {
    const doc = awkwardDocument();
    for (let i = 0; i < 300; i++) doc.grades[`1|s${i % 2 + 1}|m${i}`] = { cl: i % 20, co: i % 3 ? 12.5 : null, obs: i % 50 ? '' : '"bien"' };
    const host = { context: CONTEXT, target: 'host', label: 'auto', host: { key: KEY, base: '' } };
    send({ id: 10, type: 'reset', doc });
    send({ id: 11, type: 'backup', request: host });
    await answered(11);
    // A grade changed, a grade deleted and a new one, as the page's save sends them.
    send({ id: 12, type: 'ops', ops: [{ p: ['grades', '1|s1|m100', 'cl'], v: 3 }, { p: ['grades', '1|s2|m151'], d: 1 },
      { p: ['grades', '2|s1|m0'], v: { cl: 9 } }, { p: ['students', 1, 'nom'], v: 'N\'Diaye "2"' }] });
    doc.grades['1|s1|m100'].cl = 3;
    delete doc.grades['1|s2|m151'];
    doc.grades['2|s1|m0'] = { cl: 9 };
    doc.students[1].nom = 'N\'Diaye "2"';
    const text = await buildBackupText(structuredClone(doc), CONTEXT);
    send({ id: 13, type: 'backup', request: host });
    await answered(13);
    assert.deepEqual(bodies[1], encoder.encode(JSON.stringify({ data: text, label: 'auto' })));
    send({ id: 14, type: 'backup', request: { context: CONTEXT, target: 'file' } });
    assert.deepEqual(await bytesOf((await answered(14)).blob), encoder.encode(text));
    // The same request's body, handed back for the page to send.
    send({ id: 15, type: 'backup', request: { ...host, target: 'hostBody', host: undefined } });
    const { body } = await answered(15);
    assert.equal(body.type, 'application/json');
    assert.deepEqual(await bytesOf(body), bodies[1]);
    assert.equal(bodies.length, 2);
  } finally {
    globalThis.fetch = realFetch;
  }
});

test('a copy to the host whose bytes were made ahead is that of the document as it is when asked', async () => {
  const cache = createTextCache();
  let doc = awkwardDocument();
  for (let i = 0; i < 200; i++) doc.grades[`1|s1|m${i}`] = { cl: i % 20 };
  const bodies = [];
  const fetch = async (url, init) => {
    bodies.push(await bytesOf(init.body));
    return { ok: true, status: 200, json: async () => ({ ok: true, name: 'QV_auto.qvb' }) };
  };
  const request = { context: CONTEXT, target: 'host', label: 'auto', host: { key: KEY } };
  const expected = async (d) => encoder.encode(JSON.stringify({ data: await buildBackupText(structuredClone(d), CONTEXT), label: 'auto' }));
  prepareBackup(doc, cache);
  await runBackup(doc, request, { cache, fetch });
  assert.deepEqual(bodies.at(-1), await expected(doc));
  // Made ahead, then the document changed before the copy was asked for.
  prepareBackup(doc, cache);
  doc = applyTracked(cache, doc, [{ p: ['grades', '1|s1|m7', 'cl'], v: 3 }, { p: ['bkseq'], v: 12 }]);
  await runBackup(doc, request, { cache, fetch });
  assert.deepEqual(bodies.at(-1), await expected(doc));
});
