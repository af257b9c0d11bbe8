import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  lessonsOfDay, entryLessonLabel, spanLabel, mayWriteFor, writableSubjects, saveEntry, deleteEntry, togglePublished, classEntries,
  compactEntries, compactFit, courseText, homeworkText, pdfFid, safeFileName, storedPdfBytes, LOG_TEXTS, PDF_MAX,
} from './lesson_log_logic.js';
import { makeSchool } from './timetable_fixture.js';

const MONDAY = '2027-02-15';
const admin = { id: 'u1', role: 'A', login: 'admin' };
const diarra = { id: 'u3', role: 'E', login: 'diarra', staffId: 't1' };
const ctx = (user = admin) => ({ user, annee: '2026 - 2027', now: '2027-02-15T10:00:00.000Z' });
const slot = (jour, periode, subjectId, classId = 'c1') => ({ classId, jour, periode, subjectId });
const pdf = (text = 'exercices') => ({ bytes: new TextEncoder().encode(`%PDF-1.4 ${text}`), name: 'fiche: 1/2.pdf' });

function school() {
  const doc = makeSchool();
  // Maths on periods 0 and 1, French on 3; maths again on both sides of the second break (4 and 6).
  doc.edt.slots = [slot(1, 1, 'm1'), slot(1, 0, 'm1'), slot(1, 3, 'f1'), slot(1, 4, 'm1'), slot(1, 6, 'm1'), slot(2, 0, 'f1')];
  doc.cahier = [];
  return doc;
}

test('consecutive periods of one subject form one lesson; a break keeps two lessons apart', () => {
  const doc = school();
  assert.deepEqual(lessonsOfDay(doc, 'c1', MONDAY).map((l) => [l.subjectId, l.start, l.n, l.label]), [
    ['m1', 0, 2, '07h45 → 09h45'], ['f1', 3, 1, '10h00 → 11h00'], ['m1', 4, 1, '11h00 → 12h00'], ['m1', 6, 1, '12h15 → 13h15'],
  ]);
  assert.deepEqual(lessonsOfDay(doc, 'c1', '2027-02-14'), []);
  assert.equal(entryLessonLabel(doc, { per: 0, nb: 2 }), '07h45 → 09h45 (2 h)');
  assert.equal(entryLessonLabel(doc, { per: '', nb: 1 }), '');
});

test('a span\'s label joins its first period\'s start and its last period\'s end, whatever the dash', () => {
  const periods = ['07h45-08h45', '08h45 – 09h45', '10h00 — 11h00', 'Étude'].map((label) => ({ label }));
  const cases = [[0, 0, '07h45 → 08h45'], [0, 1, '07h45 → 09h45'], [1, 2, '08h45 → 11h00'], [2, 3, '10h00 → Étude']];
  for (const [start, end, want] of cases) assert.equal(spanLabel(periods, start, end), want);
});

test('a teacher writes only for the subjects he teaches, and saving checks it again', () => {
  const doc = school();
  assert.deepEqual(writableSubjects(doc, diarra, 'c1').map((s) => s.id), ['m1']);
  assert.deepEqual(writableSubjects(doc, admin, 'c1').map((s) => s.id), ['f1', 'm1']);
  assert.equal(mayWriteFor(doc, { role: 'S' }, doc.subjects[0]), false);
  const refused = saveEntry(doc, ctx(diarra), { classId: 'c1', subjectId: 'f1', date: MONDAY, per: 3, titre: 'Dictée' });
  assert.equal(refused.error, LOG_TEXTS.notYours);
  assert.equal(refused.journal[0].extra.r, 'REFUSÉ');
  assert.equal(doc.cahier.length, 0);
  const cases = [[{ date: '' }, LOG_TEXTS.noDate], [{ titre: '   ' }, LOG_TEXTS.noTitle],
    [{ pdf: { bytes: new Uint8Array(10), name: 'x.pdf' } }, LOG_TEXTS.notPdf],
    [{ pdf: { bytes: new Uint8Array(PDF_MAX + 1), name: 'x.pdf' } }, LOG_TEXTS.pdfTooBig]];
  for (const [change, error] of cases) {
    assert.equal(saveEntry(doc, ctx(), { classId: 'c1', subjectId: 'm1', date: MONDAY, titre: 'Fractions', ...change }).error, error);
  }
  assert.equal(doc.cahier.length, 0);
});

test('a two-hour lesson is one entry of two periods, or two entries of one when split', () => {
  const doc = school();
  const one = saveEntry(doc, ctx(diarra), { classId: 'c1', subjectId: 'm1', date: MONDAY, per: 0, nb: 2, titre: ' Les fractions ' });
  assert.equal(one.journal[0].detail, '7e A — Les fractions');
  assert.deepEqual(doc.cahier.map((e) => [e.per, e.nb, e.titre, e.staffId, e.publi, e.by, e.annee]),
    [[0, 2, 'Les fractions', 't1', 'Non publiée', 'diarra', '2026 - 2027']]);
  saveEntry(doc, ctx(), { classId: 'c1', subjectId: 'm1', date: MONDAY, per: 0, nb: 2, split: true, titre: 'Exercices' });
  assert.deepEqual(doc.cahier.slice(1).map((e) => [e.per, e.nb]), [[0, 1], [1, 1]]);
  saveEntry(doc, ctx(), { classId: 'c1', subjectId: 'f1', date: MONDAY, per: '', nb: 3, titre: 'Hors séance' });
  assert.deepEqual([doc.cahier[3].per, doc.cahier[3].nb], ['', 1]);
});

test('the same PDF attached twice is stored once, and leaves the document with the last entry using it', () => {
  const doc = school();
  const base = { classId: 'c1', subjectId: 'm1', date: MONDAY, titre: 'Devoir' };
  const [a] = saveEntry(doc, ctx(), { ...base, pdf: pdf() }).ids;
  const [b] = saveEntry(doc, ctx(), { ...base, date: '2027-02-16', pdf: pdf() }).ids;
  const fid = pdfFid(pdf().bytes);
  assert.deepEqual(Object.keys(doc.pdfs), [fid]);
  assert.equal(fid.length, 24);
  assert.deepEqual(doc.pdfs[fid].name, 'fiche_ 1_2.pdf');
  assert.deepEqual(storedPdfBytes(doc, fid), pdf().bytes);
  // Replaced on one entry, removed from the other: each file goes when nothing uses it.
  saveEntry(doc, ctx(), { ...base, id: a, pdf: pdf('autre') });
  assert.equal(Object.keys(doc.pdfs).length, 2);
  saveEntry(doc, ctx(), { ...base, id: b, removePdf: true });
  assert.deepEqual(Object.keys(doc.pdfs), [pdfFid(pdf('autre').bytes)]);
  assert.ok(deleteEntry(doc, ctx(), a).ok);
  assert.deepEqual(doc.pdfs, {});
  assert.equal(safeFileName('a\\b/c:d*e?f"g<h>i|j'), 'a_b_c_d_e_f_g_h_i_j');
});

test('publishing toggles and is journalled; deleting needs the right on the subject', () => {
  const doc = school();
  const [id] = saveEntry(doc, ctx(), { classId: 'c1', subjectId: 'f1', date: MONDAY, titre: 'Dictée' }).ids;
  assert.equal(togglePublished(doc, ctx(), id).journal[0].action, 'Cahier de texte publié');
  assert.equal(doc.cahier[0].publi, 'Publiée');
  assert.equal(togglePublished(doc, ctx(), id).journal[0].action, 'Cahier de texte dépublié');
  assert.equal(deleteEntry(doc, ctx(diarra), id).error, LOG_TEXTS.notYours);
  assert.equal(doc.cahier.length, 1);
});

test('the page lists the year\'s entries newest first; the compact print sorts by class, date and period', () => {
  const doc = school();
  const add = (classId, subjectId, date, per, annee = '2026 - 2027') => doc.cahier.push({ id: `${classId}${date}${per}`, classId, subjectId, date, per, annee, titre: 't' });
  add('c2', 'm2', '2027-02-01', 0); add('c1', 'm1', '2027-02-03', 1); add('c1', 'm1', '2027-02-03', 0); add('c1', 'f1', '2027-01-20', 0);
  add('c1', 'm1', '2026-02-03', 0, '2025 - 2026');
  assert.deepEqual(classEntries(doc, 'c1', '2026 - 2027', { month: '2027-02' }).map((e) => e.id), ['c12027-02-030', 'c12027-02-031']);
  assert.deepEqual(classEntries(doc, 'c1', '2026 - 2027', { subjectId: 'f1' }).map((e) => e.id), ['c12027-01-200']);
  assert.deepEqual(compactEntries(doc, '2026 - 2027', { from: '2027-02-01', to: '2027-02-31' }).map((e) => e.id),
    ['c12027-02-030', 'c12027-02-031', 'c22027-02-010']);
});

test('the compact print keeps 9.5 points for a few entries, and goes to 6.5 and pages of at least 8 for 40 long ones', () => {
  const entry = { titre: 'Les fractions', contenu: 'Addition', travail: 'Ex. 3', pourLe: '2027-02-20', pdf: { fid: 'x' } };
  assert.equal(courseText(entry), 'Les fractions : Addition');
  assert.equal(courseText({ titre: 'Seul' }), 'Seul');
  assert.equal(homeworkText(entry, (d) => d.split('-').reverse().join('/')), 'Ex. 3 (pour le 20/02/2027) [PDF joint]');
  assert.deepEqual(compactFit([{ course: 'court', homework: '' }]), { size: 9.5, perPage: 1 });
  const long = Array.from({ length: 40 }, () => ({ course: 'x'.repeat(400), homework: 'y'.repeat(200) }));
  const fit = compactFit(long);
  assert.equal(fit.size, 6.5);
  assert.ok(fit.perPage >= 8 && fit.perPage < 40);
});
