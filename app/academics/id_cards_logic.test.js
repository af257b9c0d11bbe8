import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CARD_MODELS, cardModel, modelLabel, setCardStyle, valueSize, surnameSize, cardSheets, directorUnderPhoto, badgeSection, badgeQrText,
  badgePersons, personLine, chunk,
} from './id_cards_logic.js';

test('23 students make sheets of 10, 10, 3, and of 9, 9, 5 with the upright model', () => {
  const list = Array.from({ length: 23 }, (_, i) => i);
  assert.deepEqual(cardSheets(list, false).map((s) => s.length), [10, 10, 3]);
  assert.deepEqual(cardSheets(list, true).map((s) => s.length), [9, 9, 5]);
  assert.deepEqual(chunk(list, 8).map((s) => s.length), [8, 8, 7]);
  assert.deepEqual(cardSheets([], false), []);
});

test('the model: only the upright one stands, an unknown index is the first', () => {
  assert.deepEqual(CARD_MODELS.map((m, i) => (m.upright ? i : -1)).filter((i) => i >= 0), [8]);
  assert.equal(modelLabel(12), 'Modèle 13 — Prestige sombre et or');
  for (const style of [undefined, 13, -1, 'x', 2.5]) assert.equal(cardModel({ cardStyle: style }).index, 0);
  const doc = { school: {} };
  const admin = { id: 'u', role: 'A' };
  assert.equal(setCardStyle(doc, { user: admin, hooks: {} }, 8).ok, true);
  assert.equal(doc.school.cardStyle, 8);
  assert.equal(setCardStyle(doc, { user: { id: 't', role: 'E' }, hooks: {} }, 3).ok, false);
  assert.equal(doc.school.cardStyle, 8);
});

test('long values print smaller by model family', () => {
  const n = (k) => 'x'.repeat(k);
  for (const [index, length, row, size] of [
    [0, 16, false, 9], [3, 17, false, 8], [6, 22, false, 8], [6, 23, false, 6.8],
    [7, 20, false, 7.4], [12, 21, false, 6.2], [10, 19, true, 6.4], [10, 18, true, 7.4], [10, 21, false, 6.2],
    [0, 37, false, 5.4], [12, 56, false, 5.4],
  ]) assert.equal(valueSize(index, n(length), { row }), size, `model ${index}, ${length} characters`);
  assert.deepEqual([14, 15, 25, 37].map((k) => surnameSize(n(k))), [11, 9, 7.4, 6]);
});

test('"Le Directeur" under the photo shortens the box near the bottom edge, not below 18 mm', () => {
  assert.deepEqual(directorUnderPhoto({ top: 14, height: 28, cardHeight: 54 }), { photoHeight: 28, directorTop: 42.6 });
  const near = directorUnderPhoto({ top: 22, height: 28, cardHeight: 54 });
  assert.ok(Math.abs(near.photoHeight - 27.4) < 1e-9 && near.directorTop + 3.4 <= 54 - 0.6 + 1e-9);
  assert.equal(directorUnderPhoto({ top: 40, height: 28, cardHeight: 54 }).photoHeight, 18);
});

test('badge sections by class label, in the order petit, grand, moyen', () => {
  for (const [label, section] of [
    ['Petite section', 'PETITE SECTION'], ['GRANDE Section B', 'GRANDE SECTION'], ['Moyenne section', 'MOYENNE SECTION'],
    ['Jardin d’enfants', 'PRÉSCOLAIRE'], ['Petit et grand', 'PETITE SECTION'],
  ]) assert.equal(badgeSection(label).label, section, label);
  assert.equal(badgeSection('la grande').colour, '#1971C2');
});

test('the QR text holds the matricule, else the id', () => {
  assert.equal(badgeQrText({ id: 'k1', mat: 'M-7' }, '2026 - 2027'), 'ZAMBRELO-BADGE|M-7|2026 - 2027');
  assert.equal(badgeQrText({ id: 'k1', mat: ' ' }, '2026 - 2027'), 'ZAMBRELO-BADGE|k1|2026 - 2027');
});

test('persons allowed: the parent once even when also a guardian, archived guardians left out, three at most', () => {
  const doc = {
    responsables: [
      { id: 'g1', par: 'PAR-1', nom: 'DIARRA', prenoms: 'Moussa', tel: '66 00', statut: 'actif' },
      { id: 'g2', par: 'PAR-2', nom: 'TOURÉ', prenoms: 'Awa', tel: '', whatsapp: '70 11', statut: 'actif' },
      { id: 'g3', par: 'PAR-3', nom: 'SOW', prenoms: 'Ali', statut: 'archivé' },
      { id: 'g4', par: 'PAR-4', nom: 'KANE', prenoms: 'Ba', statut: 'actif' },
      { id: 'g5', par: 'PAR-5', nom: 'CISSÉ', prenoms: 'Oumou', statut: 'actif' },
    ],
    liens: ['g1', 'g2', 'g3', 'g4', 'g5'].map((parId, i) => ({ id: `l${i}`, parId, studentId: 'e1', type: i === 1 ? 'tutrice' : 'pere', statut: 'actif' })),
  };
  const persons = badgePersons(doc, { id: 'e1', parent: 'moussa  Diarra', tel: '76 00' }, '2026-10-01');
  assert.deepEqual(persons.map(personLine), [
    '• moussa  Diarra (Parent / tuteur) — 76 00', '• Awa TOURÉ (Tutrice) — 70 11', '• Ba KANE (Père)',
  ]);
  assert.deepEqual(badgePersons({}, { id: 'e2' }, '2026-10-01'), []);
});
