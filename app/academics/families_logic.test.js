import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseGuardianName, enrolmentGuardian, matchingGuardians, linkActive, planEnrolmentFamily, applyEnrolmentFamily,
  createLink,
} from './families_logic.js';

test('guardian names: the title gives the link type, capitals give the family name', () => {
  const cases = [
    ['Mme Awa KONE', { nom: 'KONE', prenoms: 'Awa', type: 'mere' }],
    ['madame Fatoumata Binta DIALLO', { nom: 'DIALLO', prenoms: 'Fatoumata Binta', type: 'mere' }],
    ['Maman Rokia', { nom: 'ROKIA', prenoms: '', type: 'mere' }],
    ['M. Seydou TRAORÉ', { nom: 'TRAORÉ', prenoms: 'Seydou', type: 'pere' }],
    ['M.Seydou TRAORE', { nom: 'TRAORE', prenoms: 'Seydou', type: 'pere' }],
    ['Monsieur COULIBALY Adama', { nom: 'COULIBALY', prenoms: 'Adama', type: 'pere' }],
    ['Papa Bakary Keita', { nom: 'KEITA', prenoms: 'Bakary', type: 'pere' }],
    ['ABDOULAYE SANGARE', { nom: 'SANGARE', prenoms: 'ABDOULAYE', type: '' }],
    ['Mamadou Sidibé', { nom: 'SIDIBÉ', prenoms: 'Mamadou', type: '' }],
    ['Mariam', { nom: 'MARIAM', prenoms: '', type: '' }],
    ['Mrabet Ali', { nom: 'ALI', prenoms: 'Mrabet', type: '' }],
    ['', { nom: '', prenoms: '', type: '' }],
  ];
  for (const [input, expected] of cases) assert.deepEqual(parseGuardianName(input), expected, input);
});

test('without a parent text the father, then the mother, names the guardian', () => {
  assert.deepEqual(enrolmentGuardian({ nom: 'Koné', parent: '' }, { p_perePren: 'Issa' }), { nom: 'KONÉ', prenoms: 'Issa', type: 'pere' });
  assert.deepEqual(enrolmentGuardian({ nom: 'Koné' }, { p_merePren: 'Awa', p_mereNom: 'Sow' }), { nom: 'SOW', prenoms: 'Awa', type: 'mere' });
  assert.deepEqual(enrolmentGuardian({ nom: 'Koné', parent: 'Oncle Moussa DIARRA' }, {}), { nom: 'DIARRA', prenoms: 'Oncle Moussa', type: 'autre' });
  assert.deepEqual(enrolmentGuardian({ nom: 'Koné' }, {}), { nom: '', prenoms: '', type: 'autre' });
});

const guardian = (over) => ({ id: 'g1', par: 'PAR-2026-00001', famId: 'f1', nom: 'KONE', prenoms: 'Awa', tel: '76 12 34 56', tel2: '', whatsapp: '', email: 'awa@ex.ml', statut: 'actif', ...over });

test('matching on the last 8 telephone digits, the e-mail or a full name longer than 5 characters', () => {
  const doc = { responsables: [guardian(), guardian({ id: 'g2', nom: 'SOW', prenoms: 'A', tel: '', whatsapp: '+223 66 00 00 01', email: '' }),
    guardian({ id: 'g3', statut: 'archive' })] };
  const ids = (who, ex) => matchingGuardians(doc, who, ex).map((m) => m.guardian.id);
  assert.deepEqual(ids({ tel: '+223 76123456' }), ['g1']);
  assert.deepEqual(ids({ tel: '66000001' }), ['g2']);
  assert.deepEqual(ids({ tel: '6600001' }), [], 'fewer than 8 digits never match');
  assert.deepEqual(ids({ email: 'AWA@ex.ml' }), ['g1']);
  assert.deepEqual(ids({ nom: 'Koné', prenoms: 'awa' }), ['g1']);
  assert.deepEqual(ids({ nom: 'sow', prenoms: 'a' }), [], 'short names do not match');
  assert.deepEqual(ids({ tel: '76123456' }, 'g1'), []);
});

test('a link is active unless closed, not yet begun or already ended', () => {
  const today = '2026-10-01';
  assert.equal(linkActive({ statut: 'actif', debut: '', fin: null }, today), true);
  assert.equal(linkActive({ statut: 'restreint', debut: today, fin: today }, today), true);
  assert.equal(linkActive({ statut: 'clos' }, today), false);
  assert.equal(linkActive({ statut: 'actif', debut: '2026-10-02' }, today), false);
  assert.equal(linkActive({ statut: 'actif', fin: '2026-09-30' }, today), false);
});

function ctx() {
  let n = 0;
  return { newId: () => `n${++n}`, today: '2026-10-01', now: '2026-10-01T08:00:00.000Z' };
}

const school = { annee: '2026 - 2027' };

test('a new parent creates a family, a guardian and a principal link of the parsed type', () => {
  const student = { id: 's1', nom: 'Koné', prenoms: 'Mariam', parent: 'Mme Awa KONE', tel: '76123456' };
  const doc = { school, seq: { mat: 2 }, students: [student] };
  const plan = planEnrolmentFamily(doc, student, '2026-10-01');
  assert.equal(plan.kind, 'create');
  const result = applyEnrolmentFamily(doc, ctx(), student, plan);
  assert.ok(result.ok);
  assert.equal(doc.familles[0].fam, 'FAM-2026-00001');
  assert.deepEqual([doc.responsables[0].par, doc.responsables[0].nom, doc.responsables[0].prenoms, doc.responsables[0].pays],
    ['PAR-2026-00001', 'KONE', 'Awa', 'Mali']);
  const link = doc.liens[0];
  assert.deepEqual([link.type, link.principal, link.accord, link.debut, link.statut, link.droits.finance], ['mere', true, null, '2026-10-01', 'actif', true]);
  assert.deepEqual(result.journal.map((j) => j.action), ['Famille créée', 'Responsable créé', 'Lien responsable ↔ élève', "Famille créée à l'inscription"]);
  assert.equal(result.journal[3].detail, 'Mariam KONÉ → PAR-2026-00001 Awa KONE');
  assert.equal(result.notice, 'Famille FAM-2026-00001 créée : Awa KONE est le responsable de Mariam KONÉ. Vérifiez ou complétez dans Familles et responsables.');
  assert.deepEqual(doc.seq, { mat: 2, fam: 2, par: 2 });
  assert.equal(planEnrolmentFamily(doc, student, '2026-10-01').kind, 'none', 'already linked');
});

test('a known telephone asks; "no" makes a separate family, "yes" joins and names a placeholder', () => {
  const first = { id: 's1', nom: 'Koné', prenoms: 'Mariam', parent: '', tel: '76123456' };
  const doc = { school, students: [first] };
  const made = applyEnrolmentFamily(doc, ctx(), first, planEnrolmentFamily(doc, first, '2026-10-01'));
  assert.match(made.notice, /^Famille FAM-2026-00001 créée \(nom du parent à compléter/);
  assert.equal(doc.responsables[0].nom, 'PARENT DE MARIAM KONÉ');
  assert.equal(doc.responsables[0].prov, true);

  const second = { id: 's2', nom: 'Koné', prenoms: 'Issa', parent: 'M. Bakary KONE', tel: '+223 76 12 34 56' };
  doc.students.push(second);
  const plan = planEnrolmentFamily(doc, second, '2026-10-01');
  assert.equal(plan.kind, 'ask');
  assert.equal(plan.question, 'Même famille que PARENT DE MARIAM KONÉ ? Le téléphone +223 76 12 34 56 est déjà enregistré '
    + '(enfants : Mariam KONÉ). Répondez « Même famille » pour rattacher Issa KONÉ à ce responsable, ou annulez pour créer une famille séparée.');
  const copy = structuredClone(doc);
  const separate = applyEnrolmentFamily(copy, ctx(), copy.students[1], { ...plan, guardian: copy.responsables[0] }, false);
  assert.ok(separate.ok);
  assert.deepEqual(copy.familles.map((f) => f.fam), ['FAM-2026-00001', 'FAM-2026-00002']);
  assert.equal(copy.liens[1].parId, copy.responsables[1].id);

  const joined = applyEnrolmentFamily(doc, ctx(), second, plan, true);
  assert.equal(joined.notice, 'Issa KONÉ a été rattaché(e) à la famille FAM-2026-00001 (responsable Bakary KONE).');
  assert.equal(doc.familles.length, 1);
  assert.deepEqual([doc.responsables[0].nom, doc.responsables[0].prov], ['KONE', false]);
  assert.equal(joined.journal.at(-1).action, 'Élève rattaché à une famille existante');
});

test('matching on telephone and name joins without asking; links refuse duplicates and second principals', () => {
  const doc = { school, students: [], responsables: [guardian()], familles: [{ id: 'f1', fam: 'FAM-2026-00001' }], liens: [] };
  const s = { id: 's9', nom: 'Koné', prenoms: 'Ali', parent: 'Mme Awa Kone', tel: '76123456' };
  doc.students.push(s);
  assert.equal(planEnrolmentFamily(doc, s, '2026-10-01').kind, 'join');
  const c = ctx();
  assert.ok(createLink(doc, c, doc.responsables[0], s, 'mere', true).ok);
  assert.equal(createLink(doc, c, doc.responsables[0], s, 'mere', false).error, 'Ce responsable est déjà lié à cet élève.');
  assert.match(createLink(doc, c, guardian({ id: 'g7' }), s, 'pere', true).error, /^Cet élève a déjà un responsable principal/);
});
