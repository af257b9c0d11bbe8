import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classResult } from './averages.js';
import { buildCard } from './report_cards_logic.js';
import { excellenceCard, prestigeCard, excellencePeriodLine, schoolTitleLines, monthYear } from './report_cards_rich_logic.js';

function school(level = 8) {
  const doc = {
    school: { annee: '2026 - 2027', formule: 'moy2', seuilAdmis: 10, trimestres: 3, nom: 'Lycée Askia Mohamed', ville: 'Gao', opt: {} },
    classes: [{ id: 'c', lib: `${level}e A`, niveau: level, serie: level >= 10 ? 'SE' : '' }],
    subjects: [{ id: 'm', classId: 'c', lib: 'Mathématiques', coef: 3, mode: 'Comptée', ordre: 1 }, { id: 'f', classId: 'c', lib: 'Français', coef: 2, mode: 'Comptée', ordre: 2 }],
    students: [{ id: 'a', classId: 'c', nom: 'A', prenoms: 'a', naiss: '2012-03-04' }, { id: 'b', classId: 'c', nom: 'B', prenoms: 'b' }],
    grades: {},
  };
  for (const p of [1, 2, 'M0', 'M1', 'M2']) {
    doc.grades[`${p}|a|m`] = { cl: 14, co: 14 };
    doc.grades[`${p}|a|f`] = { cl: 9, co: 9 };
  }
  return doc;
}

const record = (doc, period, make = excellenceCard) => {
  const result = classResult(doc, 'c', period);
  const row = result.rows[0];
  const card = buildCard(doc, row, result, period, { today: '2027-01-10' });
  return make(doc, card, row, result, period, { earlier: period === 2 ? [classResult(doc, 'c', 1).rows[0]] : [], months: ['M0', 'M1', 'M2'].map((m) => classResult(doc, 'c', m).rows[0]) });
};

test('Excellence: groups, totals aligned with their heads, the earlier averages, the class average shown by default', () => {
  const r = record(school(), 2);
  assert.deepEqual(r.table.groups.map((g) => [g.name, g.rows.map((x) => x[0])]), [['Sciences', ['Mathématiques']], ['Lettres et langues', ['Français']]]);
  assert.equal(r.table.total.length, r.table.heads.length);
  assert.equal(r.table.total[r.table.heads.indexOf('Moy. /20')], '12,00');
  assert.ok(r.table.heads.includes('Moy. cl.'));
  assert.deepEqual(r.previous, { title: 'RAPPEL DES MOYENNES PRÉCÉDENTES', items: [['1er trim.', '12,00']] });
  assert.equal(r.decision, null);
  assert.doesNotMatch(JSON.stringify(record(school(), 2)), /NaN|undefined/);
});

test('period lines, school names and the months\' years', () => {
  const s = { libMois: 'Composition du mois', trimestres: 3 };
  assert.equal(excellencePeriodLine(s, { niveau: 11, serie: 'SEXP' }, 3), '3e TRIMESTRE — SÉRIE SCIENCES EXPÉRIMENTALES');
  assert.equal(excellencePeriodLine(s, { niveau: 8 }, 'M4'), 'COMPOSITION DU MOIS DE FÉVRIER');
  assert.equal(excellencePeriodLine(s, { niveau: 8 }, 'A'), 'BILAN ANNUEL');
  assert.deepEqual(schoolTitleLines('Groupe scolaire « Les Baobabs »'), ['Groupe scolaire', 'Les Baobabs']);
  assert.deepEqual([0, 2, 3, 8].map((m) => monthYear({ annee: '2026 - 2027' }, m)), ['2026', '2026', '2027', '2027']);
});

test('Prestige: December shows October to December, the birth date or a dash, never NaN', () => {
  const r = record(school(), 'M2', prestigeCard);
  assert.deepEqual(r.bars.items.map((b) => [b.label, b.value, b.current]), [['Oct.', 12, false], ['Nov.', 12, false], ['Déc.', 12, true]]);
  assert.deepEqual(r.band, ['BULLETIN DU DEVOIR DU MOIS', 'DÉCEMBRE 2026']);
  assert.deepEqual(r.identity[3], ['NÉ(E) LE', '04/03/2012']);
  const doc = school();
  const result = classResult(doc, 'c', 1);
  const row = result.rows[1];
  const blank = prestigeCard(doc, buildCard(doc, row, result, 1, {}), row, result, 1, {});
  assert.equal(blank.identity[3][1], '—');
  assert.equal(blank.averageBox.value, '—');
  assert.doesNotMatch(JSON.stringify(blank), /NaN|undefined/);
});
