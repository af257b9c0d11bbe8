import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeMark } from './grades_logic.js';
import { setDayMark, clearDay } from '../attendance/attendance_logic.js';
import { listMessages, messageText, itemsText, sendLink, markSent, deleteMessages, waitingCount, setPreparing } from './parent_messages_logic.js';

const admin = { id: 'u1', login: 'admin', role: 'A' };
const sec = { id: 'u2', login: 'sec', role: 'S' };
const family = { id: 'u9', login: 'famille', role: 'P' };

function school() {
  return {
    school: { nom: 'École Les Baobabs', annee: '2026 - 2027' },
    edt: { jours: [1, 2, 3, 4, 5], periodes: [], slots: [] },
    classes: [{ id: 'c1', lib: '6e A', niveau: 7 }],
    subjects: [{ id: 'm1', classId: 'c1', lib: 'Mathématiques', coef: 2 }, { id: 'm2', classId: 'c1', lib: 'Français', coef: 2 }],
    students: [
      { id: 's1', nom: 'Sawadogo', prenoms: 'Awa', classId: 'c1', tel: '+226 70 12 34 56' },
      { id: 's2', nom: 'Zongo', prenoms: 'Ali', classId: 'c1', tel: '' },
    ],
    users: [admin, sec],
    grades: {},
    attS: {},
  };
}

let seq = 0;
const ctx = (user = admin, now = '2026-11-03T10:00:00.000Z') => ({ user, hooks: {}, now, newId: () => `n${(seq += 1)}` });
const mark = (doc, value, { field = 'cl', subjectId = 'm1', period = '1', studentId = 's1', at } = {}) =>
  writeMark(doc, ctx(admin, at), { period, studentId, subjectId, field, value });

test('marks of one student typed the same day make one message; a retyped mark replaces its item', () => {
  const doc = school();
  mark(doc, 12);
  mark(doc, 14);
  mark(doc, 11, { field: 'co', subjectId: 'm2' });
  const rows = listMessages(doc);
  assert.equal(rows.length, 1);
  assert.deepEqual(rows[0].message.items.map((it) => [it.lb, it.f, it.v, it.mx]), [['Mathématiques', 'cl', 14, 20], ['Français', 'co', 11, 20]]);
  assert.equal(rows[0].text, 'Bonjour, École Les Baobabs : notes du 03/11/2026 de Awa SAWADOGO (6e A) — '
    + 'Mathématiques (note de classe) : 14/20 ; Français (composition) : 11/20. Cordialement, la Direction.');
  assert.equal(itemsText(rows[0].message), 'Mathématiques : 14/20 · Français : 11/20');
  // Removing a mark takes its item out; the last one out deletes the message.
  mark(doc, null, { field: 'co', subjectId: 'm2' });
  mark(doc, null);
  assert.equal(listMessages(doc, { tab: 'all' }).length, 0);
});

test('the heading and items name the real kind of mark, and a month mark its month', () => {
  const doc = school();
  doc.school.formule = 'v55';
  mark(doc, 30, { field: 'co' });
  assert.match(listMessages(doc)[0].text, /: note de composition du 03\/11\/2026 .* Mathématiques \(composition\) : 30\/40\./);
  const other = school();
  mark(other, 15.5, { period: 'M0' });
  mark(other, 9.125, { period: 'M1', subjectId: 'm2' });
  assert.match(listMessages(other)[0].text,
    /: notes de devoir du mois du 03\/11\/2026 .* Mathématiques \(devoir du mois d'Octobre\) : 15,5\/20 ; Français \(devoir du mois de Novembre\) : 9,13\/20\./);
});

test('a mark changed after its message was sent is queued again as a correction', () => {
  const doc = school();
  mark(doc, 12);
  const first = listMessages(doc)[0].message;
  assert.equal(markSent(doc, ctx(sec), { id: first.id, via: 'WhatsApp' }).ok, true);
  assert.equal(first.via, 'WhatsApp');
  assert.equal(first.sby, 'sec');
  mark(doc, 15, { at: '2026-11-04T08:00:00.000Z' });
  const again = listMessages(doc)[0];
  assert.equal(again.message.d, '2026-11-04');
  assert.match(again.text, /— \(correction\) Mathématiques \(note de classe\) : 15\/20\./);
  assert.equal(itemsText(again.message), '(corr.) Mathématiques : 15/20');
});

test('nothing is queued when marks messages are off, for a family account, or for an unchanged value', () => {
  const doc = school();
  doc.school.notifDev = false;
  mark(doc, 12);
  assert.equal(waitingCount(doc), 0);
  doc.school.notifDev = true;
  writeMark(doc, ctx(family), { period: '1', studentId: 's1', subjectId: 'm1', field: 'cl', value: 12 });
  assert.equal(waitingCount(doc), 0);
  mark(doc, null);
  assert.equal(waitingCount(doc), 0);
});

test('absent then present before sending leaves nothing; lateness updates the same day\'s message', () => {
  const doc = school();
  const day = (studentId, value) => setDayMark(doc, ctx(sec), { classId: 'c1', date: '2026-11-03', studentId, value });
  day('s1', 'A');
  day('s1', '');
  assert.equal(listMessages(doc, { tab: 'all' }).length, 0);
  day('s1', 'A');
  day('s1', 'R');
  const rows = listMessages(doc);
  assert.equal(rows.length, 1);
  assert.equal(rows[0].text, 'Bonjour, École Les Baobabs : Awa SAWADOGO (6e A) a été arrivé(e) en retard le 03/11/2026. '
    + 'Merci de veiller à la ponctualité de votre enfant. Cordialement, la Direction.');
  markSent(doc, ctx(sec), { id: rows[0].message.id, via: 'autre moyen' });
  day('s1', 'J');
  day('s1', 'R');
  assert.equal(listMessages(doc, { tab: 'all' }).length, 1, 'the same value already sent is not queued twice');
  day('s2', 'A');
  assert.match(listMessages(doc)[0].text, /Ali ZONGO \(6e A\) a été absent\(e\) le 03\/11\/2026\. Si cette absence est justifiée/);
  clearDay(doc, ctx(sec), { classId: 'c1', date: '2026-11-03' });
  assert.equal(waitingCount(doc), 0, '"Tout présent" withdraws the unsent messages');
});

test('the link carries the number and the encoded text; a family without a number gets none', () => {
  const doc = school();
  mark(doc, 12);
  mark(doc, 13, { studentId: 's2' });
  const [ali, awa] = ['s2', 's1'].map((sid) => listMessages(doc).find((r) => r.message.sid === sid).message);
  const link = sendLink(doc, awa);
  assert.ok(link.startsWith('whatsapp://send?phone=22670123456&text='), link);
  assert.equal(decodeURIComponent(link.split('&text=')[1]), messageText(doc, awa));
  assert.equal(sendLink(doc, ali), '');
});

test('the page lists by tab, search without accents and dates; deleting and the settings are journalled', () => {
  const doc = school();
  mark(doc, 12);
  mark(doc, 13, { studentId: 's2', at: '2026-11-05T09:00:00.000Z' });
  assert.deepEqual(listMessages(doc).map((r) => r.message.sid), ['s2', 's1'], 'newest first');
  assert.deepEqual(listMessages(doc, { search: 'ZONGO' }).map((r) => r.message.sid), ['s2']);
  assert.deepEqual(listMessages(doc, { search: 'mathematiques', to: '2026-11-04' }).map((r) => r.message.sid), ['s1']);
  assert.equal(listMessages(doc, { tab: 'sent' }).length, 0);
  const ids = listMessages(doc).map((r) => r.message.id);
  const gone = deleteMessages(doc, ctx(sec), ids);
  assert.deepEqual([gone.ok, gone.notice, gone.journal[0].action], [true, '2 message(s) supprimé(s).', 'Messages aux parents supprimés']);
  assert.equal(deleteMessages(doc, ctx(sec), []).error, 'Aucun message à supprimer.');
  const off = setPreparing(doc, ctx(sec), 'abs', false);
  assert.deepEqual([doc.school.notifAbs, off.notice, off.journal[0].detail], [false, "Messages d'absence désactivés.", 'désactivé']);
  assert.equal(setPreparing(doc, ctx({ id: 'u3', login: 'prof', role: 'E' }), 'dev', false).ok, false, 'a teacher may not');
});
