import { test } from 'node:test';
import assert from 'node:assert/strict';
import { importSlots, copySlots, IMPORT_OPS_TEXTS } from './timetable_import_ops.js';
import { EDT_RIGHT } from './timetable_ops.js';
import { makeSchool } from './timetable_fixture.js';

const admin = { id: 'u1', role: 'A', login: 'admin' };
const secretary = { id: 'u2', role: 'S', login: 'sec' };
const keita = { id: 'u4', role: 'E', login: 'keita', staffId: 't2' };

function context(user = admin) {
  const seen = { notices: [], journal: [] };
  return { user, seen, hooks: { notify: (text) => seen.notices.push(text), logOperation: (action, detail, extra) => seen.journal.push({ action, extra }) } };
}

function school() {
  const doc = makeSchool();
  doc.perms = { u4: { grant: [EDT_RIGHT] } };
  doc.subjects.push({ id: 'x2', classId: 'c2', lib: ' FRANÇAIS ' });
  doc.edt.slots = [
    { classId: 'c1', jour: 1, periode: 0, subjectId: 'm1', salle: 'a1' }, { classId: 'c1', jour: 2, periode: 1, subjectId: 'f1' },
    { classId: 'c2', jour: 3, periode: 3, subjectId: 'm2' },
  ];
  return doc;
}

test('an import replaces the class\'s lessons only, keeps only its own subjects, and is journalled', () => {
  const doc = school();
  const slots = [{ classId: 'c1', jour: 4, periode: 3, subjectId: 'f1' }, { classId: 'c1', jour: 5, periode: 0, subjectId: 'm2' }];
  const result = importSlots(doc, context(), 'c1', slots, 'edt.pdf');
  assert.equal(result.notice, '1 cours importés dans 7e A.');
  assert.deepEqual(doc.edt.slots.map((s) => [s.classId, s.jour, s.subjectId]), [['c2', 3, 'm2'], ['c1', 4, 'f1']]);
  assert.deepEqual(result.journal[0], { action: 'Emploi du temps importé', detail: '7e A : 1 cours (fichier edt.pdf), 2 remplacé(s)', extra: { o: 'classe', id: 'c1' } });
});

test('without the timetable right, or outside a teacher\'s classes, nothing changes and the refusal is journalled', () => {
  for (const [user, classId] of [[secretary, 'c1'], [keita, 'c2']]) {
    const doc = school();
    const before = JSON.stringify(doc);
    const ctx = context(user);
    const result = importSlots(doc, ctx, classId, [], 'x.docx');
    assert.equal(result.ok, false);
    assert.equal(JSON.stringify(doc), before);
    assert.equal([...ctx.seen.journal, ...result.journal][0].extra.r, 'REFUSÉ');
    assert.equal(copySlots(doc, context(user), 'c1', classId).ok, false);
    assert.equal(JSON.stringify(doc), before);
  }
});

test('a copy matches subjects by trimmed name in any case and counts what it could not take', () => {
  const doc = school();
  assert.equal(copySlots(doc, context(), 'c1', 'c1').error, IMPORT_OPS_TEXTS.sameClass);
  const result = copySlots(doc, context(), 'c1', 'c2');
  assert.deepEqual(doc.edt.slots.filter((s) => s.classId === 'c2'), [
    { classId: 'c2', jour: 1, periode: 0, subjectId: 'm2' }, { classId: 'c2', jour: 2, periode: 1, subjectId: 'x2' }]);
  assert.equal(result.notice, '2 cours copiés.');
  assert.equal(result.journal[0].detail, '7e A vers 7e B : 2 cours, 0 non repris');
  doc.subjects = doc.subjects.filter((s) => s.id !== 'x2');
  assert.equal(copySlots(doc, context(), 'c1', 'c2').notice, '1 cours copiés, 1 non repris (matière absente dans 7e B).');
});
