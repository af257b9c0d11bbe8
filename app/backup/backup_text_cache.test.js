import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createShadow, diffWalk } from '../core/store/save_diff.js';
import { serialiseDocument } from './backup_document.js';
import { createTextCache, documentChunks, joinChunks, applyTracked } from './backup_text_cache.js';
import { documentBytes } from './backup_bytes.js';
import { sha256Digest, toHex } from '../core/sha256.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const sha256Hex = async (bytes) => toHex(await sha256Digest(bytes));

// Large enough that the students, grades and families are kept in several pieces each; the text
// holds what JSON escapes, secrets the backups leave out, and keys JSON orders in its own way.
function sample() {
  const students = Array.from({ length: 300 }, (_, i) => ({
    id: `s${i}`, nom: i % 7 ? `NOM${i}` : `N'Diaye "${i}" \\ é🎓`, obs: i % 11 ? '' : 'a\nb\u0001\u2028', photo: 'QUJD'.repeat(20 + (i % 5)),
  }));
  const grades = {};
  for (let i = 0; i < 700; i++) grades[`1|s${i % 300}|m${i % 9}|${i}`] = { cl: i % 20, co: i % 3 ? 12.5 : null };
  // Keys that look like numbers come first in JSON's order, whatever order they were added in.
  const codes = {};
  for (let i = 0; i < 100; i++) codes[i % 3 ? `k${i}` : String(i * 7)] = i;
  const flags = {};
  for (let i = 0; i < 200; i++) flags[`s${i}`] = true;
  return {
    school: { nom: 'École « Sud »', remote: { url: 'https://portail.example', key: 'SECRET-REMOTE' } },
    bkseq: 3,
    users: [{ id: 'u1', login: 'admin', role: 'A' }, { id: 'u2', login: 'famille1', role: 'P', code: 'FAM-CODE' }],
    responsables: Array.from({ length: 90 }, (_, i) => ({ id: `r${i}`, gid: `g${i}`, relation: 'Mère', code: `PAR-CODE-${i}` })),
    students, grades, codes, flags, tags: ['a', 'b'], small: [1, 2, 3],
  };
}

const key = (d, n) => Object.keys(d.grades)[n];
// Each round is what a save between two backups may carry; several changes in a round.
const ROUNDS = [
  ['a grade changed, a grade deleted and a grade added', (d) => {
    d.grades[key(d, 10)].cl = 19;
    delete d.grades[key(d, 400)];
    d.grades['2|s1|m1|new'] = { cl: 4 };
  }],
  ['a grade replaced whole, and the last one deleted', (d) => {
    d.grades[key(d, 5)] = { cl: 1, co: 2 };
    delete d.grades[key(d, Object.keys(d.grades).length - 1)];
  }],
  ['a flag removed: the members after it move, with values equal to theirs', (d) => { delete d.flags.s70; }],
  ['a student changed in place, the backup number raised', (d) => { d.students[150].nom = 'CHANGÉ "x"'; d.bkseq += 1; }],
  ['a student removed from the middle', (d) => { d.students.splice(140, 1); }],
  ['a student inserted at the start, another pushed at the end', (d) => {
    d.students.unshift({ id: 'n1', nom: 'Premier' });
    d.students.push({ id: 'n2', nom: 'Dernier', obs: '"' });
  }],
  ['the students reordered', (d) => { d.students.reverse(); }],
  ['a small list grown large, then a large object left small', (d) => {
    d.small = Array.from({ length: 80 }, (_, i) => i);
    d.codes = { one: 1 };
  }],
  ['a portal code given to a family in a large list, the remote key changed', (d) => {
    d.responsables[40].code = 'NOUVEAU-CODE';
    d.school.remote.key = 'AUTRE-SECRET';
  }],
  ['a grade key deleted', (d) => { d.moved = d.grades[key(d, 20)]; delete d.grades[key(d, 20)]; }],
  ['the same key added again, at the end', (d) => { d.grades['1|s20|m2|20'] = d.moved; delete d.moved; }],
  ['nothing changed', () => {}],
];

// The page's walk makes the operations; the worker's copy receives them as a message would.
function save(shadow, live, mirror, cache) {
  const ops = [];
  const steps = diffWalk(shadow, live, ops, () => false, { fullKeys: true });
  while (!steps.next().done);
  return applyTracked(cache, mirror, structuredClone(ops));
}

// The worker's copy is the page's document, though its keys may come in another order (the walk
// does not send a member moved within its object): its backup is the fresh text of that copy.
function assertSame(cache, mirror, live, what) {
  assert.deepEqual(mirror, live, what);
  const fresh = serialiseDocument(structuredClone(mirror));
  const made = documentChunks(cache, mirror);
  assert.equal(made.length, fresh.length, what);
  const bytes = joinChunks(made.chunks, cache);
  const text = decoder.decode(bytes);
  if (text !== fresh) {
    let at = 0;
    while (text[at] === fresh[at]) at++;
    assert.fail(`${what}: at ${at}, ${JSON.stringify(text.slice(at - 40, at + 40))} instead of ${JSON.stringify(fresh.slice(at - 40, at + 40))}`);
  }
  assert.deepEqual(bytes, encoder.encode(fresh), what);
}

test('after each save, the text made of the kept parts is the fresh serialisation of the document', () => {
  const live = sample();
  const shadow = createShadow(live);
  let mirror = structuredClone(live);
  const cache = createTextCache();
  assertSame(cache, mirror, live, 'first');
  assert.ok(!serialiseDocument(live).includes('SECRET-REMOTE') && !serialiseDocument(live).includes('PAR-CODE'));
  for (const [what, change] of ROUNDS) {
    change(live);
    mirror = save(shadow, live, mirror, cache);
    assertSame(cache, mirror, live, what);
  }
});

test('unchanged parts are not serialised again', () => {
  const live = sample();
  const shadow = createShadow(live);
  let mirror = structuredClone(live);
  const cache = createTextCache();
  const first = documentChunks(cache, mirror).chunks;
  live.grades[key(live, 3)].cl = 7;
  live.students[2].nom = 'AUTRE';
  mirror = save(shadow, live, mirror, cache);
  const second = documentChunks(cache, mirror).chunks;
  const kept = second.filter((c) => first.includes(c));
  const made = second.filter((c) => c.length > 1 && !first.includes(c));
  // The piece of the grades and the piece of the students that hold the changes.
  assert.equal(made.length, 2);
  assert.ok(kept.length > 10);
  assertSame(cache, mirror, live, 'after the change');
});

test('a whole document replaced, or one that is not an object, is serialised as it is', () => {
  const cache = createTextCache();
  const parsed = JSON.parse(`{"big":{${Array.from({ length: 100 }, (_, i) => `"k${i}":${i}`).join(',')},"__proto__":{"x":1}}}`);
  assertSame(cache, parsed, parsed, 'a member named __proto__');
  let mirror = applyTracked(cache, sample(), [{ p: [], v: { students: [{ nom: 'seul' }] } }]);
  assertSame(cache, mirror, { students: [{ nom: 'seul' }] }, 'replaced');
  mirror = applyTracked(cache, mirror, [{ p: [], v: [1, 'deux'] }]);
  assertSame(cache, mirror, [1, 'deux'], 'an array');
});

test('bytes made ahead serve a backup only while the copy is unchanged', async () => {
  const cache = createTextCache();
  let doc = sample();
  const ahead = documentBytes(doc, cache);
  assert.equal(documentBytes(doc, cache), ahead);
  doc = applyTracked(cache, doc, [{ p: ['grades', key(doc, 0), 'cl'], v: 1 }]);
  const after = documentBytes(doc, cache);
  assert.notEqual(after, ahead);
  const fresh = encoder.encode(serialiseDocument(doc));
  assert.deepEqual(after.data, fresh);
  assert.equal(await after.fingerprint, await sha256Hex(fresh));
  // Another copy (a restore, a reset) is never served the bytes of the last.
  assert.notEqual(documentBytes(structuredClone(doc), cache), after);
});
