import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  lateList, lateSteps, unpaidText, deadlineText, delayText, delayWords, noDeadlineText, engStat, dueToRemind, logRel, newEng,
  cancelLine, waPhone, waLink, debtors, classReport, historyRows, reportTableRows, lateMessage, contacts, TEXTS,
} from './arrears_logic.js';
import { csvText } from '../core/formats/csv.js';

const ADMIN = { id: 'u1', login: 'admin', role: 'A' };
const SECRETARY = { id: 'u2', login: 'secr', role: 'S' };

// Monthly share 10 000 (tuition 90 000) on a base of 30 000 (registration 25 000 + other fees 5 000).
function school(paid = 0, more = {}) {
  let n = 0;
  const doc = {
    school: { nom: 'École des Baobabs', annee: '2026 - 2027', jourLimite: 5 }, seq: { recu: 1 }, perms: {}, journal: [],
    classes: [{ id: 'c1', lib: '6e A', niveau: 6, insN: 25000, insA: 25000, autres: 5000, scolarite: 90000 }],
    students: [{ id: 's1', classId: 'c1', nom: 'Diarra', prenoms: 'Awa', statut: 'Nouveau', mat: 'M1', parent: 'Moussa Diarra', tel: '76 12 34 56' }],
    payments: paid ? [{ id: 'p1', studentId: 's1', montant: paid, date: '2026-09-10', recu: 1 }] : [],
    ...more,
  };
  const ctx = (today, user = ADMIN) => ({
    user, today, time: '10:00', stamp: ++n, newId: () => `x${++n}`, hooks: { notify: () => {}, logOperation: () => {} },
  });
  return { doc, ctx };
}
const pay = (doc, montant, date) => doc.payments.push({ id: `p${doc.payments.length + 1}`, studentId: 's1', montant, date, recu: 9 });

test('the late list: amounts, unpaid months, deadline passed and days late', () => {
  const cases = [
    // [paid, date, late?, amount, unpaid text, deadline, delay]
    [45000, '2026-11-20', true, 5000, 'Novembre', '05/11/2026', '15 j'],
    [0, '2026-09-20', true, 30000, 'Inscription / frais annexes', "Exigible dès l'inscription", '—'],
    [20000, '2026-10-06', true, 20000, 'Octobre + inscription / frais', '05/10/2026', '1 j'],
    [30000, '2026-12-05', true, 30000, 'Octobre, Novembre, Décembre', '05/10/2026', '61 j'],
    [50000, '2026-11-20', false],
  ];
  for (const [paid, date, isLate, amount, unpaid, deadline, delay] of cases) {
    const { doc } = school(paid);
    const r = lateList(doc, date, paid + date);
    assert.equal(r.late.length, isLate ? 1 : 0, `${paid} ${date}`);
    if (!isLate) continue;
    const row = r.late[0];
    assert.deepEqual([row.amount, unpaidText(row), deadlineText(row), delayText(row)], [amount, unpaid, deadline, delay], `${paid} ${date}`);
  }
  const { doc } = school(45000);
  const row = lateList(doc, '2026-11-20', 1).late[0];
  assert.deepEqual([row.covered, row.reached, row.unpaid], [1, 2, [2]]);
  assert.equal(lateMessage(doc, row), 'Bonjour, École des Baobabs : la scolarité de Awa DIARRA (6e A) est en retard. '
    + 'Mois impayé(s) : Novembre. Date limite dépassée : le 05/11/2026 (15 jour(s) de retard). Montant à régler : 5\u202f000 FCFA. '
    + 'Merci de passer à la comptabilité.');
});

test('the soon list: on 3 December with 50 000 paid the student is to alert for 10 000, two days before', () => {
  const { doc } = school(50000);
  const r = lateList(doc, '2026-12-03', 1);
  assert.deepEqual([r.late.length, r.within2, r.next, r.nextMonth], [0, true, '2026-12-05', 3]);
  assert.deepEqual([r.soon.length, r.soon[0].amount, r.soon[0].days, delayWords(r.soon[0].days)], [1, 10000, 2, 'dans 2 jours']);
  assert.equal(lateList(doc, '2026-12-02', 1).within2, false);
  assert.equal(noDeadlineText(lateList(doc, '2027-06-10', 1), '2027-06-10'),
    'Aucune date limite dans les 2 prochains jours (toutes les échéances de l\'année sont passées).');
  assert.equal(noDeadlineText(lateList(doc, '2026-11-20', 1), '2026-11-20'),
    'Aucune date limite dans les 2 prochains jours — la prochaine est le samedi 5 décembre 2026 (Décembre, dans 15 jours).');
});

test('students who have left are not in the late list nor among the debtors', () => {
  const { doc } = school(0);
  doc.students.push({ id: 's2', classId: 'c1', nom: 'Bah', prenoms: 'Ali', statut: 'Nouveau', sorti: true });
  assert.deepEqual(lateList(doc, '2026-11-20', 1).late.map((r) => r.student.id), ['s1']);
  assert.deepEqual(debtors(doc, '2026-11-20', 1).map((r) => r.student.id), ['s1']);
});

test('a promise of 20 000 made at 50 000 paid: 19 000 since keeps it in progress, then not kept; 19 999.5 keeps it', () => {
  const cases = [
    [19000, '2026-12-20', 'en_cours'],
    [19000, '2026-12-21', 'non_tenu'],
    [19999.5, '2026-12-21', 'tenu'],
    [19999.4, '2026-12-10', 'en_cours'],
    [25000, '2026-12-01', 'tenu'],
  ];
  for (const [since, today, state] of cases) {
    const { doc } = school(50000);
    pay(doc, since, '2026-12-02');
    const eng = { id: 'e1', sid: 's1', montant: 20000, limite: '2026-12-20', paye0: 50000 };
    assert.equal(engStat(doc, eng, today, since + today), state, `${since} ${today}`);
  }
  const { doc } = school(50000);
  assert.equal(engStat(doc, { sid: 's1', montant: 1, limite: '2026-01-01', paye0: 0, annule: { motif: 'erreur' } }, '2026-12-01', 1), 'annule');
  assert.equal(engStat(doc, { sid: 'gone', montant: 1, limite: '2026-01-01', paye0: 0 }, '2026-12-01', 1), 'en_cours');
});

test('a reminder is offered again after the delay: not on day 6, on day 7', () => {
  const { doc, ctx } = school(0);
  assert.equal(dueToRemind(doc, doc.students[0], '2026-11-20', 1), true);
  assert.equal(logRel(doc, ctx('2026-11-20'), doc.students[0], 'appel', ' a promis ').ok, true);
  assert.deepEqual(doc.recouv.rel.map((r) => [r.canal, r.note, r.reste, r.contact]), [['appel', 'a promis', 120000, 'Moussa Diarra']]);
  const cases = [['2026-11-20', false], ['2026-11-26', false], ['2026-11-27', true]];
  for (const [today, want] of cases) assert.equal(dueToRemind(doc, doc.students[0], today, 2), want, today);
  // A cancelled reminder no longer counts as the last one.
  assert.equal(cancelLine(doc, ctx('2026-11-21'), 'rel', doc.recouv.rel[0].id, 'saisie en double').ok, true);
  assert.equal(dueToRemind(doc, doc.students[0], '2026-11-22', 3), true);
});

test('a promise in progress holds the reminders; once failed, the student is proposed at once', () => {
  const { doc, ctx } = school(50000);
  const s = doc.students[0];
  assert.equal(newEng(doc, ctx('2026-12-10'), s, { montant: '20000', limite: '2026-12-20' }).ok, true);
  assert.equal(dueToRemind(doc, s, '2026-12-15', 1), false);
  assert.equal(dueToRemind(doc, s, '2026-12-21', 1), true);
  // Reminded on or after the limit date: the usual delay again.
  assert.equal(logRel(doc, ctx('2026-12-21'), s, 'sms').ok, true);
  assert.equal(dueToRemind(doc, s, '2026-12-22', 2), false);
});

test('a new promise: its checks, and the right checked inside the operation', () => {
  const cases = [
    [{ montant: '0', limite: '2026-12-20' }, 'Montant invalide (maximum 70\u202f000 FCFA).'],
    [{ montant: '70001', limite: '2026-12-20' }, 'Montant invalide (maximum 70\u202f000 FCFA).'],
    [{ montant: '20000', limite: '2026-12-09' }, TEXTS.badLimit],
    [{ montant: '20000', limite: '' }, TEXTS.badLimit],
  ];
  for (const [values, error] of cases) {
    const { doc, ctx } = school(50000);
    assert.equal(newEng(doc, ctx('2026-12-10'), doc.students[0], values).error, error);
    assert.equal(doc.recouv, undefined);
  }
  const { doc, ctx } = school(50000);
  const r = newEng(doc, ctx('2026-12-10'), doc.students[0], { montant: '20000,4', limite: '2026-12-10' });
  assert.deepEqual([r.ok, r.promise.montant, r.promise.paye0], [true, 20000, 50000]);
  assert.equal(newEng(doc, ctx('2026-12-10'), doc.students[0], { montant: '1', limite: '2026-12-10' }).error, TEXTS.promiseOpen);
  const said = [];
  const secretary = { ...ctx('2026-12-10', SECRETARY), hooks: { notify: (m) => said.push(m), logOperation: (a, d, x) => said.push(`${a} ${d} ${x.r}`) } };
  assert.equal(logRel(doc, secretary, doc.students[0], 'sms').ok, false);
  assert.deepEqual(said, ['Accès refusé : droit « recouvrement.noter » manquant.', 'Accès refusé recouvrement.noter REFUSÉ']);
  assert.equal(cancelLine(doc, ctx('2026-12-10'), 'eng', r.promise.id, 'non').error, TEXTS.shortReason);
});

test('WhatsApp numbers: 8 digits get 223, a leading + keeps its own code', () => {
  const cases = [['76 12 34 56', '22376123456'], ['+33 6 12 34 56 78', '33612345678'], ['22376123456', '22376123456'], ['', '']];
  for (const [phone, want] of cases) assert.equal(waPhone(phone), want, phone);
  assert.equal(waLink('76123456', 'a & b'), 'https://wa.me/22376123456?text=a%20%26%20b');
});

test('contacts: the record\'s parent, then linked guardians that are not archived, one per name', () => {
  const { doc } = school(0, {
    responsables: [{ id: 'g1', nom: 'Diarra', prenoms: 'Moussa', tel: '1' }, { id: 'g2', nom: 'Traoré', prenoms: 'Fanta', whatsapp: '66' },
      { id: 'g3', nom: 'Keïta', prenoms: 'Ba', tel: '2', statut: 'archive' }],
    liens: [{ parId: 'g1', studentId: 's1' }, { parId: 'g2', studentId: 's1', type: 'mere' }, { parId: 'g3', studentId: 's1' }],
  });
  assert.deepEqual(contacts(doc, doc.students[0], '2026-11-20').map((c) => [c.nom, c.tel, c.relation]),
    [['Moussa Diarra', '76 12 34 56', 'Parent / tuteur'], ['Fanta TRAORÉ', '66', 'mere']]);
});

test('the class report and the history export; their CSV keeps formula-like text as text', () => {
  const { doc, ctx } = school(45000);
  doc.students.push({ id: 's2', classId: 'c1', nom: 'Bah', prenoms: 'Ali', statut: 'Nouveau', sorti: true });
  pay(doc, 5000, '2026-11-10');
  logRel(doc, ctx('2026-11-20'), doc.students[0], 'autre', '=HYPERLINK("x")');
  const report = classReport(doc, '2026-11-01', '2026-11-30', '2026-11-20', 99);
  assert.deepEqual(reportTableRows(report)[0], ['6e A', 1, 1, 0, 120000, 50000, 70000, '41,7 %', 5000, 1, 0, 0]);
  const rows = historyRows(doc, '2026-11-01', '2026-11-30');
  assert.deepEqual(rows[0].slice(0, 4), ['20/11/2026', 'Awa DIARRA', '6e A', 'Autre']);
  assert.ok(csvText(rows).includes(`"'=HYPERLINK(""x"")"`));
  assert.deepEqual(historyRows(doc, '2026-11-21', '2026-11-30'), []);
});

test('the late list worked out in steps pauses every few students and gives the same lists, in the same order', () => {
  const names = ['Traoré', 'Diallo', 'Keïta', 'Coulibaly', 'Sangaré', 'Touré', 'Cissé'];
  const students = names.map((nom, k) => ({ id: `s${k}`, classId: 'c1', nom, prenoms: `P${k % 3}`, statut: 'Nouveau', mat: `M${k}`,
    sorti: k === 4 ? { date: '2026-10-01' } : undefined }));
  const { doc } = school(0, { students, payments: students.map((s, k) => ({ id: `p${k}`, studentId: s.id, montant: 30000 + k * 9000, date: '2026-09-10', recu: k })) });
  for (const date of ['2026-11-20', '2026-12-03']) {
    const whole = lateList(doc, date, 1);
    const steps = lateSteps(doc, date, 1, undefined, 2);
    let pauses = 0;
    let step;
    while (!(step = steps.next()).done) pauses++;
    assert.equal(pauses, 3, date);
    assert.deepEqual(step.value, whole, date);
  }
  const late = lateList(doc, '2026-11-20', 1).late.map((x) => x.student.nom);
  assert.deepEqual(late, ['Diallo', 'Keïta', 'Traoré'], 'those under 50 000 paid, sorted by name');
});
