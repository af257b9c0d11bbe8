import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  resolvePlacement, sizeFactor, boxStyle, steppedWidth, wheelWidth, dragWidth, placementRecord, storePlacement,
  pageWidthMm, cleanText, documentTitle, findStudent, studentPart,
} from './print_logic.js';

test('placement: global default, then the kind, then the stored override, member by member', () => {
  const pos = { bulletin: { logo: { x: 70, y: 'abc' } }, liste: { cachet: { x: 1, y: 2, w: 3 } } };
  assert.deepEqual(resolvePlacement({}, 'liste', 'logo'), { x: 8, y: 6, w: 24 });
  assert.deepEqual(resolvePlacement(pos, 'liste', 'cachet'), { x: 1, y: 2, w: 3 });
  assert.deepEqual(resolvePlacement(pos, 'bulletin', 'logo'), { x: 70, y: 3, w: 18 }, 'a stored text is not a position');
  assert.deepEqual(resolvePlacement(pos, 'bulletin', 'cachet'), { x: 96, y: 166, w: 26 });
  assert.deepEqual(resolvePlacement(undefined, 'carte', 'cachet'), { x: 62, y: 38, w: 14 });
  assert.deepEqual(resolvePlacement({ toString: 1 }, 'toString', 'logo'), { x: 8, y: 6, w: 24 });
});

test('the size factor is the percentage over 100, never below 0.2, and scales the box width only', () => {
  for (const [percent, factor] of [[100, 1], [10, 0.2], [5, 0.2], [250, 2.5], [undefined, 1], ['', 1], ['85', 0.85]]) {
    assert.equal(sizeFactor(percent), factor, String(percent));
  }
  assert.deepEqual(boxStyle({ x: 8, y: 6.04, w: 24 }, 1.15), { left: '8.0mm', top: '6.0mm', width: '27.6mm' });
});

test('➖ stops at 4 mm and ➕ at 120 mm; the wheel never goes below 5 mm, a Shift drag below 8', () => {
  let w = 24;
  for (let i = 0; i < 30; i += 1) w = steppedWidth(w, false);
  assert.equal(w, 4);
  assert.equal(steppedWidth(24, false), 24 * 0.8695652173913044);
  for (let i = 0; i < 30; i += 1) w = steppedWidth(w, true);
  assert.equal(w, 120);
  assert.deepEqual([wheelWidth(20, -100), wheelWidth(20, 100), wheelWidth(5.4, 100)], [21, 19, 5]);
  assert.deepEqual([dragWidth(20, 12.5), dragWidth(20, -30)], [32.5, 8]);
});

test('a placement is stored before the size factor, one decimal, under pos[kind][image]', () => {
  assert.deepEqual(placementRecord(12.345, 40.06, 30, 1.5), { x: 12.3, y: 40.1, w: 20 });
  const doc = { pos: { recu: { logo: { x: 1, y: 1, w: 10 } } } };
  storePlacement(doc, 'recu', 'cachet', { x: 2, y: 3, w: 4 });
  storePlacement(doc, 'paie', 'logo', { x: 5, y: 6, w: 7 });
  assert.deepEqual(doc.pos, {
    recu: { logo: { x: 1, y: 1, w: 10 }, cachet: { x: 2, y: 3, w: 4 } },
    paie: { logo: { x: 5, y: 6, w: 7 } },
  });
  const bare = {};
  storePlacement(bare, 'carte', 'logo', { x: 1, y: 2, w: 3 });
  assert.deepEqual(bare.pos, { carte: { logo: { x: 1, y: 2, w: 3 } } });
});

test('page widths: portrait, landscape, or the width given in millimetres', () => {
  assert.deepEqual([pageWidthMm(), pageWidthMm({ landscape: true }), pageWidthMm({ wmm: '85.6' }), pageWidthMm({ wmm: 'x' })],
    [210, 297, 85.6, 210]);
});

test('text cleaning for file names', () => {
  for (const [raw, clean] of [
    ['Bulletins — 7e A / 2026', 'Bulletins - 7e A 2026'],
    ['  a:b*c?"d"<e>|f\\g  ', 'a b c d e f g'],
    ['Liste\r\n\tdes élèves – CM2', 'Liste des élèves - CM2'],
  ]) assert.equal(cleanText(raw), clean);
});

const STUDENTS = [
  { id: 'e1', nom: 'Koné', prenoms: 'Élodie Awa', classId: 'c1' },
  { id: 'e2', nom: 'Diarra', prenoms: 'Ibrahim', classId: 'c1' },
  { id: 'e3', nom: 'Diarra', prenoms: 'Ibrahima Sory', classId: 'c2' },
  { id: 'e4', nom: 'Ba', prenoms: 'Ali' },
  { id: 'e5', nom: 'Traoré', prenoms: '' },
  { id: 'e6', nom: 'Traore', prenoms: '' },
];
const CLASSES = [{ id: 'c1', lib: '7e A' }, { id: 'c2', lib: 'CM2/B' }];
const TODAY = '2026-12-19';
const title = (facts) => documentTitle({ students: STUDENTS, classes: CLASSES, today: TODAY, count: 1, text: '', ...facts });

test('the title comes from the dialogs that name the document, else the heading, the kind, "Document"', () => {
  const cases = [
    [{ dialogTitles: ['Bulletins 7e A', "Format d'impression des bulletins"], kind: 'bulletin' }, 'Bulletins 7e A'],
    [{ dialogTitles: ['Liste: 7e A', 'CONFIRMATION', 'Options du relevé', 'impression rapide'], kind: 'liste' }, 'Liste 7e A'],
    [{ dialogTitles: ['CP'], kind: 'liste' }, 'Liste - CP'],
    [{ dialogTitles: ['CP'], kind: 'inconnu' }, 'CP'],
    [{ dialogTitles: [], kind: 'liste', heading: ' Liste —  des admis ' }, 'Liste - des admis'],
    [{ dialogTitles: ['Format d’impression'], kind: 'stats', heading: '' }, 'Statistiques'],
    [{ dialogTitles: [' :: '], kind: '', heading: '' }, 'Document'],
    [{ dialogTitles: ['x'.repeat(130)], kind: 'liste' }, 'x'.repeat(120)],
  ];
  for (const [facts, expected] of cases) assert.equal(title(facts), expected, JSON.stringify(facts.dialogTitles));
});

test('the student named in the first document: longest name, register order, three-letter surnames', () => {
  assert.equal(findStudent('Reçu de DIARRA Ibrahima Sory', STUDENTS).id, 'e3');
  assert.equal(findStudent('Reçu de Diarra Ibrahim', STUDENTS).id, 'e2');
  assert.equal(findStudent('Ba Ali', STUDENTS), null, 'a surname under three letters is not looked for');
  assert.equal(findStudent('Diarra Moussa', STUDENTS), null, 'the given name must be there too');
  assert.equal(findStudent('Élève : TRAORE', STUDENTS).id, 'e5', 'equal lengths: the earlier in the register');
  assert.equal(studentPart({ nom: "N'Diaye — Koné", prenoms: ' Marie  Josée ' }), 'NDiaye-Koné-Marie-Josée');
});

test('per-student titles of receipts, attestations and certificates', () => {
  const text = 'REÇU N° 12 — Élève : KONE Elodie — classe 7e A';
  for (const [kind, expected] of [
    ['recu', `Reçu_Koné-Élodie-Awa_${TODAY}`], ['recu4', `Reçu_Koné-Élodie-Awa_${TODAY}`],
    ['attestation', `Attestation_Koné-Élodie-Awa_${TODAY}`], ['atthon', `Attestation_Koné-Élodie-Awa_${TODAY}`],
    ['certfreq', 'Certificat_Fréquentation_Koné-Élodie-Awa'], ['certtr', 'Certificat_Transfert_Koné-Élodie-Awa'],
    ['certmed', 'Fiche_Visite_Médicale_Koné-Élodie-Awa'], ['liste', 'Reçu'],
  ]) assert.equal(title({ dialogTitles: ['Reçu'], kind, text }), expected, kind);
  assert.equal(title({ dialogTitles: ['Reçu de paiement'], kind: 'recu', text: 'Élève : Samaké Moussa' }), 'Reçu de paiement',
    'a receipt naming no registered student keeps the general title');
});

test('a set of documents that names itself keeps its own title, cleaned and cut', () => {
  const text = 'REÇU N° 12 — Élève : KONE Elodie — classe 7e A';
  assert.equal(title({ kind: 'recu4', text, count: 3, own: 'Reçus_7e A_2026-12-19' }), 'Reçus_7e A_2026-12-19');
  assert.equal(title({ kind: 'recu', text, own: ' Reçus : CM2/B ' }), 'Reçus CM2 B');
  assert.equal(title({ kind: 'recu', text, own: 'y'.repeat(130) }), 'y'.repeat(120));
  assert.equal(title({ kind: 'recu', text, own: '' }), `Reçu_Koné-Élodie-Awa_${TODAY}`);
});

test('report-card titles: the period read from the text, one student or the class of several', () => {
  const cases = [
    [{ text: 'Bulletin du 2e trimestre — Koné Élodie' }, 'Bulletin_Trimestriel_2etrimestre_Koné-Élodie-Awa'],
    [{ text: '1er Semestre Koné Élodie' }, 'Bulletin_Trimestriel_1ersemestre_Koné-Élodie-Awa'],
    [{ text: 'Devoir de février : Koné Élodie' }, 'Bulletin_Fevrier_Koné-Élodie-Awa'],
    [{ text: 'Koné Élodie', dialogTitles: ['Bulletins annuels'] }, 'Bulletin_Annuel_Koné-Élodie-Awa'],
    [{ text: 'École primaire de Marseille — Koné Élodie', dialogTitles: ['Bulletins annuels'] }, 'Bulletin_Annuel_Koné-Élodie-Awa'],
    [{ text: 'Koné Élodie', dialogTitles: ['Résultats de l\'année'] }, 'Bulletin_Annuel_Koné-Élodie-Awa'],
    [{ text: 'Koné Élodie', kind: 'bulletin_eval' }, 'Bulletin_Trimestriel_Koné-Élodie-Awa'],
    [{ text: '3ème trimestre Diarra Ibrahima', count: 30 }, 'Bulletin_Trimestriel_3emetrimestre_CM2 B'],
    [{ text: '3ème trimestre Traoré', count: 30, dialogTitles: ['Bulletins'] }, 'Bulletins'],
    [{ text: 'Samaké Moussa', dialogTitles: ['Bulletins 7e A'] }, 'Bulletins 7e A'],
  ];
  for (const [facts, expected] of cases) assert.equal(title({ kind: 'bulletin', ...facts }), expected, facts.text);
});
