import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  TYPES, pillLabel, sentenceCase, nextNumbers, issueNumbers, blankNumberText, schoolDisplayName, attestationBody,
  issuePlan, certificateStudents, lastPaymentDate,
} from './attestations_logic.js';

const ADMIN = { id: 'u1', login: 'admin', role: 'A' };
const ctx = (user = ADMIN) => ({ user, hooks: { notify: () => {}, logOperation: () => {} } });

function school(extra = {}) {
  const students = [
    { id: 'e1', classId: 'c1', nom: 'Diallo', prenoms: 'Awa', sexe: 'F', mat: 'M-001', naiss: '2016-03-04', lieu: 'Kayes' },
    { id: 'e2', classId: 'c1', nom: 'Keita', prenoms: 'Moussa', sexe: 'M', mat: 'M-002' },
    { id: 'e3', classId: 'c1', nom: 'Traoré', prenoms: 'Issa', sexe: 'M', mat: '' },
    { id: 'e4', classId: 'c1', nom: 'Sow', prenoms: 'Binta', sexe: 'F', sorti: true },
  ];
  // First cycle: marks out of 10; Awa 5.5 (11 on 20), Moussa 4 (8 on 20), Issa none.
  const grades = {};
  for (const p of [1, 2, 3]) {
    grades[`${p}|e1|s1`] = { cl: 5.5, co: 5.5 };
    grades[`${p}|e2|s1`] = { cl: 4, co: 4 };
  }
  return {
    school: { annee: '2026 - 2027', seuilAdmis: 10, trimestres: 3, formule: 'moy2', nom: 'Groupe scolaire "Les Baobabs"', ...extra },
    classes: [{ id: 'c1', lib: '3e année', niveau: 3 }],
    subjects: [{ id: 's1', classId: 'c1', lib: 'Calcul', coef: 1, mode: 'Comptée', bareme: 10 }],
    students, grades, users: [ADMIN], perms: {},
    payments: [
      { id: 'p1', studentId: 'e1', date: '2026-10-02', montant: 5000 },
      { id: 'p2', studentId: 'e1', date: '2026-12-01', montant: 5000, annule: true },
      { id: 'p3', studentId: 'e1', date: '2026-11-15', montant: 5000 },
    ],
  };
}

test('numbers run per type and year, and are taken only when a batch is issued', () => {
  const doc = school();
  const [awa, moussa] = doc.students;
  assert.deepEqual(nextNumbers(doc, 'sco', 2), ['0001 / ATS / 2026-2027', '0002 / ATS / 2026-2027']);
  // Looking at the next numbers (what a preview does) takes none.
  assert.deepEqual(nextNumbers(doc, 'sco', 1), ['0001 / ATS / 2026-2027']);
  const first = issueNumbers(doc, ctx(), 'sco', [awa, moussa]);
  assert.deepEqual(first.numbers, ['0001 / ATS / 2026-2027', '0002 / ATS / 2026-2027']);
  assert.deepEqual(first.journal[0], { action: 'Attestation délivrée',
    detail: 'attestation de scolarité — 0001 / ATS / 2026-2027 — Awa DIALLO (M-001)' });
  assert.deepEqual(issueNumbers(doc, ctx(), 'pay', [awa]).numbers, ['0001 / ATP / 2026-2027']);
  assert.deepEqual(doc.attNum, { 'sco|2026-2027': 2, 'pay|2026-2027': 1 });
  assert.equal(blankNumberText('ATS', doc.school.annee), '……… / ATS / 2026-2027');
  doc.school.annee = '2027 - 2028';
  assert.deepEqual(nextNumbers(doc, 'sco', 1), ['0001 / ATS / 2027-2028']);
});

test('a user without the right takes no number', () => {
  const doc = school();
  const teacher = { id: 'u2', login: 'prof', role: 'E' };
  const result = issueNumbers(doc, ctx(teacher), 'sco', [doc.students[0]]);
  assert.equal(result.ok, false);
  assert.equal(doc.attNum, undefined);
});

test('titles, pills and the school name as printed', () => {
  assert.deepEqual(Object.values(TYPES).map((t) => pillLabel(t.title)), ['Scolarité', 'Inscription', 'Réussite', 'Paiement', 'Honneur']);
  assert.equal(sentenceCase(TYPES.ins.title), "Attestation d'inscription");
  for (const [nom, shown] of [
    ['Groupe scolaire "Les Baobabs"', 'Groupe scolaire « Les Baobabs »'],
    ['Complexe “Kalanso”', 'Complexe « Kalanso »'],
    ['École «Le Fleuve»', 'École « Le Fleuve »'],
    ['École du Centre', 'École du Centre'],
  ]) assert.equal(schoolDisplayName(nom), shown);
});

test('a first-cycle 5,5 out of 10 is admitted and printed as 11,00 / 20; the others are named', () => {
  const doc = school();
  const plan = issuePlan(doc, { type: 'reu', cls: doc.classes[0], studentId: '' });
  assert.deepEqual(plan.items.map((i) => [i.student.id, i.average, i.rank]), [['e1', '11,00', '1er / 2']]);
  assert.equal(plan.warning, "2 élève(s) non admis d'après la moyenne annuelle : pas d'attestation de réussite (Moussa KEITA, Issa TRAORÉ).");
  const body = attestationBody({ type: 'reu', school: doc.school, student: plan.items[0].student, classLabel: '3e année', ...plan.items[0] });
  const text = body.parts.map((p) => (typeof p === 'string' ? p : p.b)).join('');
  assert.match(text, /a obtenu une moyenne annuelle de 11,00 \/ 20 \(rang : 1er \/ 2\) et a été déclarée admise en classe supérieure\.$/);
  assert.match(text, /^Je soussigné, Directeur du Groupe scolaire « Les Baobabs », atteste que Awa DIALLO, née le 04\/03\/2016 à Kayes, matricule M-001,/);
  assert.deepEqual(issuePlan(doc, { type: 'reu', cls: doc.classes[0], studentId: 'e2' }),
    { error: "Aucun élève admis d'après la moyenne annuelle : l'attestation de réussite ne peut pas être délivrée." });
});

test('the payment attestation: the sentence by balance, the remainder never below 0, the last live payment', () => {
  const doc = school({ directeur: 'M. Coulibaly' });
  assert.equal(lastPaymentDate(doc, 'e1'), '2026-11-15');
  const student = doc.students[0];
  const body = (money) => attestationBody({ type: 'pay', school: doc.school, student, classLabel: '3e année', money });
  const upToDate = body({ due: 10000, paid: 12000, balance: -2000, last: '2026-11-15' });
  assert.match(upToDate.parts.at(-1), /est à jour du paiement de ses frais de scolarité\.$/);
  assert.equal(upToDate.parts[1], ', M. Coulibaly,');
  assert.deepEqual(upToDate.table.map((r) => r[0]), ["Montant total dû pour l'année", 'Montant payé à ce jour', 'Reste à payer', 'Dernier paiement']);
  assert.match(upToDate.table[2][1], /^0\sFCFA$/);
  const owing = body({ due: 10000, paid: 4000, balance: 6000 });
  assert.match(owing.parts.at(-1), /a effectué les paiements suivants au titre de ses frais de scolarité :$/);
  assert.equal(owing.table.length, 3, 'no last payment line without a payment');
});

test('registration: the date and the first year when known; a missing class prints dots', () => {
  const doc = school();
  const text = (facts) => attestationBody({ type: 'ins', school: doc.school, student: doc.students[1], ...facts })
    .parts.map((p) => (typeof p === 'string' ? p : p.b)).join('');
  assert.match(text({ classLabel: '', date: '2026-09-20', firstYear: 2022 }),
    /a été inscrit dans notre établissement pour l'année scolaire 2026 - 2027 en classe de …… le 20\/09\/2026\. L'élève fréquente l'établissement depuis l'année 2022\.$/);
  assert.match(text({ classLabel: '3e année' }), /en classe de 3e année\.$/);
});

test('honour certificates: the first N ranked, the chosen student, or nobody ranked', () => {
  const doc = school();
  const cls = doc.classes[0];
  assert.deepEqual(certificateStudents(doc, cls, { period: 1, n: 1 }).students.map((s) => s.id), ['e1']);
  assert.deepEqual(certificateStudents(doc, cls, { period: 1, n: '' }).students.map((s) => s.id), ['e1', 'e2']);
  assert.deepEqual(certificateStudents(doc, cls, { studentId: 'e3' }).students.map((s) => s.id), ['e3']);
  doc.grades = {};
  assert.deepEqual(certificateStudents(doc, cls, { period: 1 }), { error: 'Aucune note saisie pour classer les élèves.' });
});
