import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  alertMessage, smsLink, whatsappLink, phoneDigits, queueAbsents, setAlertState, alertsOfDay, absentsOfDay,
} from './parent_alerts_logic.js';

const users = {
  sec: { id: 'u2', login: 'sec', role: 'S' },
  prof: { id: 'u3', login: 'prof', role: 'E', staffId: 't1' },
  compta: { id: 'u5', login: 'compta', role: 'C' },
};

function school() {
  return {
    school: { nom: 'École Les Baobabs', annee: '2026 - 2027' },
    edt: { jours: [1, 2, 3, 4, 5, 6], periodes: [], slots: [] },
    classes: [{ id: 'c1', lib: '6e A', niveau: 7 }, { id: 'c2', lib: '5e A', niveau: 8 }],
    subjects: [{ id: 'm3', classId: 'c2', lib: 'Maths', staffId: 't1' }],
    staff: [{ id: 't1', nom: 'Kaboré' }],
    students: [
      { id: 's1', nom: 'Sawadogo', prenoms: 'Awa', classId: 'c1', tel: '+226 70 12-34-56' },
      { id: 's2', nom: 'Zongo', prenoms: 'Ali', classId: 'c1', tel: '' },
      { id: 's3', nom: 'Traoré', prenoms: 'Issa', classId: 'c1' },
      { id: 's4', nom: 'Ouédraogo', prenoms: 'Mariam', classId: 'c2' },
    ],
    users: Object.values(users),
    attS: { '2026-11-03|s1': 'A', '2026-11-03|s2': 'A', '2026-11-03|s3': 'R', '2026-11-03|s4': 'A', '2026-11-04|s1': 'A' },
    alertsP: [],
  };
}

const journal = [];
const ctx = (user) => ({ user, hooks: { logOperation: (...a) => journal.push(a) }, now: '2026-11-03T17:00:00.000Z' });
let seq = 0;
const ids = () => `al${(seq += 1)}`;

test('the message names the student, the date and the school, or "complexe scolaire" without a name', () => {
  const doc = school();
  const awa = doc.students[0];
  assert.equal(alertMessage(doc, awa, '2026-11-03'),
    'Bonjour, nous vous informons que Awa SAWADOGO était absent(e) le 03/11/2026 au École Les Baobabs. Merci de nous contacter en cas de besoin.');
  for (const nom of ['', '   ', undefined]) {
    doc.school.nom = nom;
    assert.match(alertMessage(doc, awa, '2026-11-03'), / au complexe scolaire\. Merci/);
  }
});

test('links carry the phone as digits and "+" and the message URL-encoded', () => {
  const text = 'Awa & Ali : absent(e) le 03/11 ?';
  const cases = [
    ['+226 70 12-34-56', 'sms:+22670123456?body=', 'whatsapp://send?phone=22670123456&text='],
    ['(00226) 70.12.34.56', 'sms:0022670123456?body=', 'whatsapp://send?phone=0022670123456&text='],
    ['', 'sms:?body=', 'whatsapp://send?phone=&text='],
  ];
  for (const [phone, sms, wa] of cases) {
    assert.equal(smsLink(phone, text), sms + encodeURIComponent(text), phone);
    assert.equal(whatsappLink(phone, text), wa + encodeURIComponent(text), phone);
  }
  assert.equal(decodeURIComponent(smsLink('1', text).split('body=')[1]), text);
  assert.ok(!/[ &?]/.test(smsLink('1', text).split('body=')[1]), 'nothing of the text breaks the address');
  assert.equal(phoneDigits(null), '');
});

test('queuing adds one waiting alert per absent student of the class, once per date', () => {
  const doc = school();
  assert.deepEqual(absentsOfDay(doc, 'c1', '2026-11-03').map((s) => s.id), ['s1', 's2'], 'late and other classes left out');
  const first = queueAbsents(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-03' }, ids);
  assert.equal(first.notice, '2 alerte(s) mise(s) en file.');
  assert.deepEqual(first.journal.map((j) => [j.action, j.detail]), [['Alertes parents mises en file', '6e A 03/11/2026 : 2']]);
  assert.deepEqual(doc.alertsP[0], { id: 'al1', k: '2026-11-03|s1', sid: 's1', d: '2026-11-03', st: 'w', t: '2026-11-03T17:00:00.000Z', tm: '' });
  doc.attS['2026-11-03|s3'] = 'A';
  const again = queueAbsents(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-03' }, ids);
  assert.equal(again.notice, '1 alerte(s) mise(s) en file.', 'only the student marked since');
  const none = queueAbsents(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-03' }, ids);
  assert.equal(none.notice, '0 alerte(s) mise(s) en file.');
  assert.deepEqual(none.journal, [], 'nothing added, nothing journalled');
  assert.deepEqual(alertsOfDay(doc, 'c1', '2026-11-03').map((r) => r.alert.sid), ['s1', 's3', 's2'], 'in the class order');
  assert.deepEqual(alertsOfDay(doc, 'c1', '2026-11-04'), []);
  assert.equal(alertsOfDay(doc, 'c2', '2026-11-03').length, 0);
});

test('queuing and states need the attendance right, and a teacher his own class', () => {
  const doc = school();
  assert.equal(queueAbsents(doc, ctx(users.compta), { classId: 'c1', date: '2026-11-03' }, ids).ok, false);
  assert.equal(queueAbsents(doc, ctx(users.prof), { classId: 'c1', date: '2026-11-03' }, ids).ok, false);
  assert.ok(queueAbsents(doc, ctx(users.prof), { classId: 'c2', date: '2026-11-03' }, ids).ok);
  assert.equal(queueAbsents(doc, ctx(users.sec), { classId: 'c1', date: '03/11/2026' }, ids).error, 'Date invalide.');
  const id = doc.alertsP[0].id;
  assert.equal(setAlertState(doc, ctx(users.compta), { id, st: 'ok' }).ok, false);
  assert.equal(doc.alertsP[0].st, 'w');
  assert.ok(journal.some((j) => j[0] === 'Accès refusé'), 'refusals are journalled');
});

test('a sent mark notes the time; failure and waiting keep it', () => {
  const doc = school();
  queueAbsents(doc, ctx(users.sec), { classId: 'c1', date: '2026-11-03' }, ids);
  const { id } = doc.alertsP[0];
  const sent = setAlertState(doc, { ...ctx(users.sec), now: '2026-11-03T18:05:00.000Z' }, { id, st: 'ok' });
  assert.deepEqual([doc.alertsP[0].st, doc.alertsP[0].tm], ['ok', '2026-11-03T18:05:00.000Z']);
  assert.deepEqual(sent.journal.map((j) => [j.action, j.detail]), [['Alerte parent', 'Awa SAWADOGO — 03/11/2026 : ✓ envoyée']]);
  for (const st of ['bad', 'w']) {
    assert.ok(setAlertState(doc, ctx(users.sec), { id, st }).ok);
    assert.deepEqual([doc.alertsP[0].st, doc.alertsP[0].tm], [st, '2026-11-03T18:05:00.000Z']);
  }
  assert.equal(setAlertState(doc, ctx(users.sec), { id, st: 'x' }).error, "État d'alerte invalide.");
  assert.equal(setAlertState(doc, ctx(users.sec), { id: 'nope', st: 'ok' }).error, 'Alerte introuvable.');
});
