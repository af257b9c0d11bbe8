import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  integrityFindings, consistencyFindings, repairOrphanGrades, findingPage, findingsSummary, markLimits,
  compositionScale, orphanGradeKeys, findingTitle, repairQuestion,
} from './integrity_checks.js';
import { putKey } from '../store/added_keys.js';

const NOW = new Date(2026, 9, 12, 10, 0, 0).getTime();
const NB = '\u202F';

// A small school with one anomaly of each kind; `clean` removes them.
function school() {
  return {
    school: { formule: 'v55', maxEleves: 2 },
    classes: [
      { id: 'c9', lib: '9e A', niveau: 9, titulaire: 'st1' },
      { id: 'c3', lib: '3e A', niveau: 3, titulaire: '', titulaireNom: 'Mme Diarra' },
      { id: 'c7', lib: '7e A', niveau: 7, titulaire: 'parti' },
    ],
    subjects: [
      { id: 'ma9', classId: 'c9', lib: 'Mathématiques', coef: 4, groupe: 'Mathématiques' },
      { id: 'fr9', classId: 'c9', lib: 'Français', coef: 3, groupe: 'Français' },
      { id: 'ca3', classId: 'c3', lib: 'Calcul', coef: 2, groupe: 'Mathématiques' },
    ],
    staff: [
      { id: 'st1', civ: 'M.', nom: 'Koné Ali', disciplines: ['Mathématiques'], mode: 'Mensuel', base: 150000 },
      { id: 'st2', civ: 'Mme', nom: 'Sow Aïcha', disciplines: [], mode: 'Horaire', taux: 0 },
    ],
    students: [
      { id: 'e1', nom: 'Traoré', prenoms: 'Awa', sexe: 'F', naiss: '2012-05-01', classId: 'c9', mat: '2026-0001' },
      { id: 'e2', nom: 'TRAORE', prenoms: 'awa', sexe: 'F', naiss: '2012-05-01', classId: 'c9', mat: '2026-0002' },
      { id: 'e3', nom: 'Diallo', prenoms: 'Moussa', sexe: '', naiss: '', classId: 'c9', mat: '2026-0003' },
      { id: 'e4', nom: 'Keita', prenoms: 'Sira', sexe: 'F', naiss: '2025-01-10', classId: 'gone', mat: '2026-0004' },
    ],
    grades: {
      '1|e1|ma9': { cl: 14, co: 38 },
      '1|e2|ma9': { cl: 21, co: 41 },
      'M2|e1|fr9': { cl: 12 },
      '2|e3|ca3': { co: 19.5 },
      '1|zz|ma9': { cl: 10 },
      '2|yy|fr9': { co: 5 },
    },
    payments: [
      { id: 'p1', studentId: 'e1', montant: 50000, recu: 7, ref: 'OM-55' },
      { id: 'p2', studentId: 'e2', montant: 30000, recu: 7, ref: 'om-55 ' },
      { id: 'p3', studentId: 'e3', montant: 10000, recu: 8, famPay: 'g1' },
      { id: 'p4', studentId: 'e1', montant: 10000, recu: 8, famPay: 'g1' },
      { id: 'p5', studentId: 'ghost', montant: 5000, recu: 9 },
      { id: 'p6', studentId: 'e3', montant: 0, recu: 10 },
      { id: 'p7', studentId: 'e3', montant: -2000, recu: 11, remb: true, rembOf: 'p3' },
      { id: 'p8', studentId: 'e1', montant: 900000, recu: 12, annule: true },
    ],
    users: [
      { login: 'admin', role: 'A' }, { login: 'Admin', role: 'D' }, { login: 'x', role: 'Z' }, { login: 'fam', role: 'P' },
    ],
    depenses: [
      { id: 'd1', date: '2026-10-02', lib: 'Craies', montant: 12000, ref: '' },
      { id: 'd2', date: '2026-10-03', lib: 'Eau', montant: 8000, ref: 'F-12' },
      { id: 'd3', date: '2026-10-04', lib: 'Chaises', montant: 40000, ref: '' },
      { id: 'd4', date: '2026-10-05', lib: 'Annulation : Chaises', montant: -40000, ref: '', annulDe: 'd3' },
    ],
    salPays: [{ date: '2026-10-05', montant: 0 }, { date: '2026-10-05', montant: 150000 },
      { date: '2026-10-06', montant: 0, prime: 5000 }, { date: '2026-10-06', montant: 0, retenue: 18330, pret: 'l1' },
      { date: '2026-10-06', montant: 0, annule: { par: 'a', date: 'x', motif: 'doublon' } },
      { date: '2026-10-07', montant: -500, prime: 500 }],
  };
}

const dueOf = (s) => ({ e1: 55000, e2: 40000, e3: 20000, e4: 0 })[s.id];
const ctx = { now: NOW, dueOf };
const items = (found, code) => (found.find((f) => f.code === code) || { items: [] }).items;

test('integrity rules report each doubtful record once, with its text', () => {
  const found = integrityFindings(school(), ctx);
  const cases = [
    ['INT-01', ['Reçu n° 7 × 2']],
    ['INT-02', ['Sira KEITA (2026-0004)']],
    ['INT-03', [`Reçu R00009 · 5${NB}000 FCFA`]],
    ['INT-04', ['Reçu R00010']],
    ['INT-05', [`Awa TRAORÉ : versé 60${NB}000 FCFA > dû 55${NB}000 FCFA`]],
    ['INT-06', ['Référence « om-55 » × 2']],
    ['INT-07', ['1 · e2 · ma9']],
    ['INT-08', ['1 · zz · ma9', '2 · yy · fr9']],
    ['INT-09', ['x']],
    ['INT-10', ['admin']],
    ['INT-11', [`02/10/2026 · Craies · 12${NB}000 FCFA`]],
    ['INT-12', ['05/10/2026 · 0 FCFA', '07/10/2026 · -500 FCFA']],
  ];
  for (const [code, expected] of cases) assert.deepEqual(items(found, code), expected, code);
  const int07 = found.find((f) => f.code === 'INT-07');
  assert.deepEqual([int07.sev, int07.titre, int07.cause], ['ERR', 'Note hors échelle', 'Valeur importée ou modifiée en dehors de 0–20 / 0–40.']);
  assert.equal(found.some((f) => f.code === 'INT-14' || f.code === 'INT-15'), false, 'no portal, no family records: no such rule');
  assert.equal(findingTitle(int07), '❌ Note hors échelle (1)');
});

test('a rule with nothing to report gives no finding, and a clean school none at all', () => {
  const doc = {
    school: { formule: 'moy2', maxEleves: 140 },
    classes: [{ id: 'c', lib: '8e A', niveau: 8, titulaire: 't' }],
    subjects: [{ id: 's', classId: 'c', lib: 'Anglais', staffId: 't' }],
    staff: [{ id: 't', nom: 'Ba Oumar', mode: 'Mensuel', base: 100 }],
    students: [{ id: 'e', nom: 'Ba', prenoms: 'Ali', sexe: 'M', naiss: '2013-01-01', classId: 'c' }],
    grades: { '1|e|s': { cl: 20, co: 0 } },
    payments: [{ id: 'p', studentId: 'e', montant: 1000, recu: 1 }],
    users: [{ login: 'admin', role: 'A' }],
  };
  assert.deepEqual(integrityFindings(doc, { now: NOW, dueOf: () => 1000 }), []);
  assert.deepEqual(consistencyFindings(doc, { now: NOW, dueOf: () => 1000 }).map((c) => c.count), Array(12).fill(0));
  doc.grades['1|e|s'].co = 20.5;
  assert.deepEqual(integrityFindings(doc, { now: NOW }).map((f) => f.code), ['INT-07', 'CTL']);
});

test('two lines of one family payment share a receipt number without being reported', () => {
  const doc = { payments: [
    { id: 'a', studentId: 'e1', montant: 5000, recu: 3, famPay: 'g', ref: 'CHQ-1' },
    { id: 'b', studentId: 'e2', montant: 5000, recu: 3, famPay: 'g', ref: 'CHQ-1' },
  ], students: [{ id: 'e1', classId: 'c' }, { id: 'e2', classId: 'c' }], classes: [{ id: 'c' }] };
  const codes = integrityFindings(doc, { now: NOW }).map((f) => f.code);
  assert.equal(codes.includes('INT-01'), false);
  assert.equal(codes.includes('INT-06'), false);
});

test('mark limits follow the class, the period and the average formula', () => {
  const doc = school();
  const cases = [
    ['1|e1|ma9', {}, { cl: 20, co: 40 }],
    ['2|e3|ca3', {}, { cl: 20, co: 20 }],
    ['M3|e3|ca3', { nb: 30 }, { cl: 30, co: 40 }],
    ['M3|e3|ca3', {}, { cl: 20, co: 40 }],
  ];
  for (const [key, entry, limits] of cases) assert.deepEqual(markLimits(doc, key, entry), limits, key);
  const scales = [[{ formule: 'v55' }, 40], [{ formule: 'moy2' }, 20], [{ formule: 'perso', fp: { cmax: 60 } }, 60],
    [{ formule: 'perso', fp: { cmax: 500 } }, 20], [{}, 20]];
  for (const [s, scale] of scales) assert.equal(compositionScale(s), scale, JSON.stringify(s));
});

test('consistency rules in order, with counts, items and the page that corrects them', () => {
  const rules = consistencyFindings(school(), ctx);
  assert.deepEqual(rules.map((r) => r.count), [1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1]);
  const byLabel = (start) => rules.find((r) => r.label.startsWith(start));
  assert.deepEqual(byLabel('Élèves en double').items, ['Awa TRAORÉ (9e A) = awa TRAORE (9e A)']);
  assert.deepEqual(byLabel('Élèves sans classe').items, ['Sira KEITA (sans classe)']);
  assert.deepEqual(byLabel('Élèves sans sexe').items, ['Moussa DIALLO (9e A)']);
  assert.deepEqual(byLabel('Âge improbable').items, ['Sira KEITA (sans classe) — né(e) le 10/01/2025']);
  assert.equal(byLabel('Classes dépassant').label, "Classes dépassant l'effectif maximal conseillé (2)");
  assert.deepEqual(byLabel('Classes dépassant').items, ['9e A : 3 élèves']);
  assert.deepEqual(byLabel('Matières sans enseignant').items, ['9e A — Français']);
  assert.deepEqual(byLabel('Classes sans titulaire').items, ['7e A']);
  assert.deepEqual(byLabel('Notes hors barème').items, [
    'awa TRAORE (9e A) — Mathématiques — note de classe 21 (max 20) — trimestre 1',
    'awa TRAORE (9e A) — Mathématiques — composition 41 (max 40) — trimestre 1',
  ]);
  assert.equal(byLabel('Notes hors barème').remedy, 'Corrigez la note indiquée (0 à 20 pour la classe, 0 à 40 pour la composition).');
  assert.deepEqual(byLabel('Élèves en trop-perçu').items, [`Awa TRAORÉ (9e A) — trop-perçu 5${NB}000 FCFA`]);
  assert.deepEqual(byLabel('Personnel').items, ['Mme Sow Aïcha (taux horaire manquant)']);
  assert.deepEqual([byLabel('Notes hors barème').page, byLabel('Notes hors barème').pageId], ['Saisie des notes', 'notes']);
  const ctl = integrityFindings(school(), ctx).filter((f) => f.code === 'CTL');
  assert.equal(ctl.length, 12);
  assert.deepEqual(ctl[0], {
    code: 'CTL', sev: 'WARN', titre: 'Élèves en double (même nom, prénoms et date de naissance)', cause: 'Voir « Contrôles de cohérence ».',
    impact: 'Bulletins ou listes incomplets.', fix: 'Inscriptions — Supprimez ou fusionnez le doublon.',
    items: ['Awa TRAORÉ (9e A) = awa TRAORE (9e A)'], pageId: 'eleves',
  });
  assert.throws(() => consistencyFindings(school(), {}), TypeError, 'the checks never read the clock themselves');
});

test('monthly marks name their month', () => {
  const doc = school();
  doc.grades = { 'M0|e1|ma9': { cl: 25 }, 'M8|e1|ma9': { cl: -1 } };
  const marks = consistencyFindings(doc, ctx).find((r) => r.label === 'Notes hors barème').items;
  assert.deepEqual(marks.map((m) => m.split(' — ').at(-1)), ['devoir du mois de Octobre', 'devoir du mois de Juin']);
});

test('family records: orphan links, two principals, secondary links without agreement, duplicated numbers', () => {
  const doc = school();
  doc.familles = [{ id: 'f1', fam: 'FAM-2026-00001' }, { id: 'f2', fam: 'FAM-2026-00001' }];
  doc.responsables = [{ id: 'r1', par: 'PAR-2026-00001' }, { id: 'r2', par: 'PAR-2026-00002' }, { id: 'r3', par: 'PAR-2026-00002' }];
  doc.liens = [
    { id: 'l1', parId: 'r1', studentId: 'e1', principal: true, statut: 'actif', debut: '2026-09-01', fin: null },
    { id: 'l2', parId: 'r2', studentId: 'e1', principal: true, statut: 'actif', debut: '', fin: null },
    { id: 'l3', parId: 'r3', studentId: 'e2', principal: false, statut: 'actif', accord: null },
    { id: 'l4', parId: 'r1', studentId: 'e2', principal: false, statut: 'restreint', accord: { par: 'r9', date: '2026-09-02' } },
    { id: 'l5', parId: 'gone', studentId: 'e3', principal: false, statut: 'actif', accord: { date: '2026-09-01' } },
    { id: 'l6', parId: 'r1', studentId: 'ghost', principal: true, statut: 'clos' },
    { id: 'l7', parId: 'r2', studentId: 'e2', principal: true, statut: 'actif', debut: '2026-12-01' },
  ];
  const found = integrityFindings(doc, ctx);
  assert.deepEqual(items(found, 'INT-15'), ['gone → e3']);
  assert.deepEqual(items(found, 'INT-16'), ['Awa TRAORÉ (9e A)']);
  assert.deepEqual(items(found, 'INT-17'), ['PAR-2026-00002']);
  assert.deepEqual(items(found, 'INT-18'), ['FAM-2026-00001', 'PAR-2026-00002']);
});

test('the orphan grades repair leaves the given document alone', () => {
  const doc = school();
  const before = JSON.stringify(doc);
  const repaired = repairOrphanGrades(doc);
  assert.equal(JSON.stringify(doc), before);
  assert.equal(repaired.count, 2);
  assert.deepEqual(orphanGradeKeys(repaired.doc), []);
  assert.equal(Object.keys(repaired.doc.grades).length, 4);
  assert.equal(repaired.doc.students, doc.students);
  assert.deepEqual(repaired.journal, [{ action: 'Réparation intégrité', detail: 'INT-08 — Supprimer les notes orphelines : 2 élément(s)' }]);
  assert.equal(repaired.notice, '2 élément(s) réparé(s).');
  assert.equal(repairQuestion(2).startsWith('Supprimer les notes orphelines : 2 élément(s) seront supprimés définitivement.'), true);
});

test('findings lead to their page and add up in the indicator', () => {
  const menu = [{ id: 'familles', title: 'Familles et responsables' }, { id: 'portail_distant', title: 'Portail distant' }];
  const cases = [
    [{ code: 'INT-04' }, 'paiements'], [{ code: 'INT-02' }, 'eleves'], [{ code: 'INT-08' }, 'notes'],
    [{ code: 'INT-10' }, 'utilisateurs'], [{ code: 'INT-11' }, 'depenses'], [{ code: 'INT-12' }, 'salaires'],
    [{ code: 'INT-15', fix: 'Familles et responsables : clôturer le lien.' }, 'familles'],
    [{ code: 'INT-14', fix: 'Portail distant → « Protéger les secrets »' }, 'portail_distant'],
    [{ code: 'INT-18', fix: "Contacter l'assistance." }, 'controles'],
    [{ code: 'CTL', pageId: 'matieres', fix: 'x' }, 'matieres'],
  ];
  for (const [f, page] of cases) assert.equal(findingPage(f, menu), page, f.code);
  const summary = findingsSummary(integrityFindings(school(), ctx));
  assert.deepEqual(summary.indicator, { symbol: '❌', count: summary.errors, text: 'erreur(s) à corriger' });
  assert.equal(summary.journalDetail, `${summary.errors} erreur(s), ${summary.warnings} avertissement(s)`);
  assert.deepEqual(findingsSummary([{ sev: 'WARN' }]).indicator, { symbol: '⚠', count: 1, text: 'point(s) à vérifier' });
  assert.deepEqual(findingsSummary([]).indicator, { symbol: '✔', count: 0, text: 'Données cohérentes' });
});

test('the marks checked after keys were added and deleted are those of the document as it is', () => {
  const doc = school();
  const counts = (d) => consistencyFindings(d, { now: NOW, dueOf: () => 1000 });
  consistencyFindings(doc, { now: NOW, dueOf: () => 1000 });
  // Marks added the way the grade book adds them, one out of scale, and an out-of-scale one deleted.
  putKey(doc.grades, '2|e1|ma9', { cl: 25 });
  putKey(doc.grades, '2|e1|fr9', { co: 12 });
  delete doc.grades['1|e2|ma9'];
  assert.deepEqual(counts(doc), counts(structuredClone(doc)));
  const outside = counts(doc).find((c) => c.label === 'Notes hors barème');
  assert.deepEqual(outside.items.map((t) => t.includes('25 (max 20)')), [true], 'the added mark out of scale is found, the deleted one gone');
});
