import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mention, observation, appreciation, distinctions, thresholds } from './decisions.js';
import { subjectRank } from './ranks.js';

test('mention, observation and appreciation at their limits', () => {
  const cases = [
    [16, 'Très bien', 'Excellent travail, félicitations', 'Bien'],
    [15.99, 'Bien', 'Très bon travail, continuez', 'Bien'],
    [12, 'Assez bien', 'Bon travail', 'Assez bien'],
    [10, 'Passable', 'Résultats passables, peut mieux faire', 'Passable'],
    [9.99, 'Insuffisant', 'Résultats insuffisants, redoublez d\'efforts', 'Insuffisant'],
    [7.5, 'Médiocre', 'Résultats très faibles, un travail sérieux s\'impose', 'Mauvais'],
    [17, 'Très bien', 'Excellent travail, félicitations', 'Très bien'],
  ];
  for (const [avg, m, o, a] of cases) {
    assert.deepEqual([mention(avg), observation(avg), appreciation({ lib: 'Physique' }, avg)], [m, o, a], String(avg));
  }
  assert.deepEqual([5, 9, 11, 13, 16, 18].map((a) => appreciation({ lib: 'ANGLAIS LV1' }, a)),
    ['Poor', 'Insufficient', 'Fair', 'Fairly good', 'Good', 'Very good']);
  assert.equal(mention(null), '');
});

test('distinction boxes follow the thresholds, with defaults for unreadable ones', () => {
  const row = (average20, conduct) => ({ average20, allItems: conduct === undefined ? []
    : [{ subject: { lib: 'Conduite' }, average: conduct }] });
  const school = { seuilFelic: '', seuilEnc: 'abc', seuilAvert: 9, seuilBlame: 8 };
  assert.deepEqual([thresholds(school).felic, thresholds(school).enc, thresholds(school).avert], [14, 12, 9]);
  const ticked = (r) => Object.entries(distinctions(r, school)).filter(([, v]) => v).map(([k]) => k);
  assert.deepEqual(ticked(row(8.99)), ['avertissement']);
  assert.deepEqual(ticked(row(9)), []);
  assert.deepEqual(ticked(row(12)), ['encouragement']);
  assert.deepEqual(ticked(row(14, 7.5)), ['felicitations', 'blame']);
  assert.deepEqual(ticked(row(null, 3)), ['blame']);
  assert.deepEqual(ticked(row(11, null)), []);
});

test('rank in a subject counts the students strictly above', () => {
  const r = (avg) => ({ allItems: [{ subject: { id: 'm' }, average: avg }] });
  const rows = [r(15), r(12), r(12 + 1e-12), r(null), r(9)];
  assert.deepEqual(rows.map((row) => subjectRank(rows, row, 'm')),
    [{ rank: 1, tied: false }, { rank: 2, tied: true }, { rank: 2, tied: true }, null, { rank: 4, tied: false }]);
});
