import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withImplied, resetData, categorySize, erasedDocument, PRESETS } from './data_reset_logic.js';
import { integrityFindings } from '../core/journal/integrity_checks.js';

const admin = { id: 'u1', login: 'admin', role: 'A', staffId: 't1' };
const ctx = (user = admin) => ({ user, hooks: {}, now: '2027-01-10T09:00:00.000Z' });

function school() {
  return {
    school: { nom: 'École', annee: '2026 - 2027', bulMod: { exam: { x: 1 }, valid: true, keep: 1 } },
    users: [admin], perms: { u1: { grant: ['x'] } }, recov: { k: 1 }, resetUsed: ['n1'], journal: [{ a: 'x' }],
    classes: [{ id: 'c1', lib: '6e A', niveau: 7, titulaire: 't1', titulaireNom: 'Keïta' }],
    subjects: [{ id: 'm1', classId: 'c1', lib: 'Français', staffId: 't1' }],
    staff: [{ id: 't1', nom: 'Keïta', mode: 'Mensuel', base: 100000 }], salPays: [{ id: 'sp', date: '2026-10-30', staffId: 't1', mois: 1, montant: 1000, prime: 0, retenue: 0 }], prets: [{ id: 'l1' }],
    students: [{ id: 's1', classId: 'c1', nom: 'Koné', tel: '70', telPere: '71', ech: [] }, { id: 's2', classId: 'c1', nom: 'Bah' }],
    responsables: [{ id: 'g1', nom: 'Koné', tel: '72', tel2: '73', whatsapp: '74' }],
    grades: { '1|s1|m1': { cl: 12 } }, g1c: { '1|s1|m1': true }, obsMan: { a: 1 }, lock: { 1: true }, propX: { s1: {} },
    attS: { '2026-10-05|s1': 'A' }, attSeance: { k: {} }, payments: [{ id: 'p1', studentId: 's1', montant: 5 }],
    notifs: [{ id: 'n1', sid: 's1' }], alertsP: [{ id: 'a1' }], famPay: [{ id: 'f1', eleves: ['s1', 's2'] }],
    recouv: { rel: [{ sid: 's1' }], eng: [] }, cahier: [{ classId: 'c1' }],
    edt: { slots: [{ classId: 'c1' }], periodes: ['07h45-08h45'], jours: [1, 2, 3] },
    finx: { tarifs: { c1: {} }, mod: { cls: { c1: 'mensuel' }, defs: [] }, cats: [] }, seq: { recu: 4, mat: 9 },
  };
}

test('ticking a category ticks and locks what it implies; unticking it unlocks them', () => {
  assert.deepEqual(withImplied(['eleves']), { keys: ['notes', 'pres', 'pay', 'msg', 'tel', 'eleves'], locked: new Set(['notes', 'pres', 'pay', 'msg', 'tel']) });
  assert.deepEqual(withImplied(['notes', 'tel']).locked, new Set());
  assert.deepEqual(withImplied(['struct']).keys, ['notes', 'pres', 'pay', 'msg', 'tel', 'eleves', 'struct']);
  assert.deepEqual(PRESETS.map((p) => withImplied(p.keys).keys.length), [6, 3, 8]);
});

test('the telephone numbers alone: every member starting with tel, of students and family contacts, nothing else', () => {
  const doc = school();
  assert.equal(categorySize(doc, 'tel'), 1);
  const result = resetData(doc, ctx(), ['tel'], '  reinitialiser ');
  assert.equal(result.ok, true, result.error);
  assert.deepEqual([doc.students[0].tel, doc.students[0].telPere, doc.responsables[0].tel, doc.responsables[0].tel2, doc.responsables[0].whatsapp],
    ['', '', '', '', '74']);
  assert.equal(doc.students.length, 2);
  assert.deepEqual(result.journal[0], { action: 'Réinitialisation des données', detail: 'tel' });
});

test('erasing the students leaves nothing pointing at them; erasing the structure clears what hangs on classes', () => {
  const doc = school();
  assert.equal(resetData(doc, ctx(), ['eleves'], 'REINITIALISER').ok, true);
  assert.deepEqual([doc.students, doc.grades, doc.g1c, doc.attS, doc.payments, doc.notifs, doc.famPay, doc.recouv, doc.lock, doc.seq.mat],
    [[], {}, {}, {}, [], [], [], {}, {}, 1]);
  assert.deepEqual(doc.school.bulMod, { keep: 1 });
  assert.equal(doc.classes.length, 1, 'the classes stay');
  assert.deepEqual(integrityFindings(doc, { now: Date.parse('2027-01-10T09:00:00Z') }).map((f) => f.titre), [], 'the integrity centre finds nothing');
  const all = school();
  resetData(all, ctx(), ['struct', 'pers'], 'REINITIALISER');
  assert.deepEqual([all.classes, all.subjects, all.staff, all.salPays, all.prets, all.cahier, all.edt.slots, all.finx.tarifs, all.finx.mod.cls],
    [[], [], [], [], [], [], [], {}, {}]);
  assert.deepEqual([all.users[0].staffId, all.perms, all.journal.length, all.school.nom], ['', { u1: { grant: ['x'] } }, 1, 'École']);
});

test('refused with nothing changed: nothing ticked, a wrong word, no right', () => {
  for (const [keys, word, user, error] of [
    [[], 'REINITIALISER', admin, 'Cochez au moins une rubrique.'],
    [['notes'], 'REINITIALISE', admin, 'Tapez REINITIALISER pour confirmer.'],
    [['notes'], 'REINITIALISER', { id: 'u2', login: 'dir', role: 'D' }, ''],
  ]) {
    const doc = school();
    const before = JSON.stringify(doc);
    assert.deepEqual(resetData(doc, ctx(user), keys, word), { ok: false, error });
    assert.equal(JSON.stringify(doc), before);
  }
});

test('erase-all keeps the accounts, their rights, the recovery data and the used reset files', () => {
  const fresh = erasedDocument(school());
  assert.deepEqual([fresh.users, fresh.perms, fresh.recov, fresh.resetUsed], [[admin], { u1: { grant: ['x'] } }, { k: 1 }, ['n1']]);
  assert.deepEqual([fresh.students, fresh.journal, fresh.payments], [[], [], []]);
});
