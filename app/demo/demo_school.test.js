import { test } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { demoDocument } from './demo_school.js';
import { validateDocument } from '../core/store/document.js';
import { integrityFindings } from '../core/journal/integrity_checks.js';
import { verifyJournalEntries } from '../core/journal/journal_chain.js';

const subtle = webcrypto.subtle;
const dueOf = (doc) => {
  const classes = new Map(doc.classes.map((c) => [c.id, c]));
  return (s) => {
    const c = classes.get(s.classId);
    return (s.statut === 'Nouveau' ? c.insN : c.insA) + c.autres + c.scolarite - s.remise + s.arriere;
  };
};

test('the demonstration school is a valid document with no anomaly', async () => {
  const doc = await demoDocument({ students: 300, seed: 7, subtle });
  assert.equal(doc.students.length, 300);
  assert.equal(validateDocument(doc), '');
  const findings = integrityFindings(doc, { now: Date.parse('2027-02-15T10:00:00Z'), today: '2027-02-15', dueOf: dueOf(doc) });
  assert.deepEqual(findings.map((f) => `${f.code} ${f.titre}: ${f.items.slice(0, 2).join(' / ')}`), []);
  const journal = await verifyJournalEntries(doc, { subtle });
  assert.equal(journal.ok, true, journal.msg);
  // Siblings share a telephone, every student has a photo, marks and a receipt.
  const phones = new Set(doc.students.map((s) => s.tel));
  assert.ok(phones.size < doc.students.length);
  assert.ok(doc.students.every((s) => s.photo.startsWith('data:image/png;base64,')));
  assert.ok(Object.keys(doc.grades).length > 300 * 8);
  assert.ok(doc.payments.some((p) => p.annule) && doc.payments.some((p) => p.remb));
  assert.equal(new Set(doc.payments.map((p) => p.recu)).size, doc.payments.length);
});

test('one seed gives one school, another seed another', async () => {
  const a = JSON.stringify(await demoDocument({ students: 60, seed: 3, subtle }));
  const b = JSON.stringify(await demoDocument({ students: 60, seed: 3, subtle }));
  const c = JSON.stringify(await demoDocument({ students: 60, seed: 4, subtle }));
  assert.equal(a, b);
  assert.notEqual(a, c);
});
