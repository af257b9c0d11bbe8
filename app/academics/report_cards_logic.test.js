import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classResult } from './averages.js';
import {
  rowGroups, firstCycleRows, sheetsOf, docxFileName, storeObservation, buildCard, mayIssueCards, firstCycleTitle,
  cardTitle, schoolNameLines, summaryPieces, distinctionLines, cardOptions, qrPlace,
} from './report_cards_logic.js';
import { cardWordBlocks, scaleWordBlocks, wordColumnWidths, blockTwips, WORD_BOX } from './report_cards_word.js';
import { HALF_WIDTH, CARD_HEIGHT } from '../core/formats/docx_writer.js';
import { wordDocument } from '../core/formats/docx_writer.js';

test('subject groups, first-cycle row heights and sheets of each arrangement', () => {
  const sizes = (groups) => Object.values(groups.reduce((m, g) => ({ ...m, [g]: (m[g] || 0) + 1 }), {}));
  assert.deepEqual(sizes(rowGroups(12, 7, 10)), [7, 3, 2]);
  assert.deepEqual(sizes(rowGroups(5, 7, 10)), [5]);
  assert.deepEqual(sizes(rowGroups(12, 0, 0)), [12]);
  const all = { rang: true, premier: true };
  assert.deepEqual(firstCycleRows(1, all, 9), { height: 8.6, font: 11.2 });
  assert.deepEqual(firstCycleRows('A', all, 16), { height: 85.5 / 17, font: 9.2 });
  assert.deepEqual(firstCycleRows(1, { rang: false, premier: false }, 19), { height: 5.55, font: 10.2 });
  assert.deepEqual(firstCycleRows(1, all, 30).height, 4.6);
  const five = ['a', 'b', 'c', 'd', 'e'];
  assert.deepEqual(sheetsOf(five, 'four'), [['a', 'b', 'c', 'd'], ['e', null, null, null]]);
  assert.equal(sheetsOf(five, 'one').length, 5);
  assert.deepEqual(sheetsOf(five, 'two').at(-1), ['e', null]);
});

test('titles, file names, school name lines and code places', () => {
  assert.equal(docxFileName(2, '9e A'), 'Bulletin_Trimestriel_9e-A_T2.docx');
  assert.equal(docxFileName('A', '10e S/Ex.'), 'Bulletin_Annuel_10e-S-Ex-.docx');
  assert.equal(docxFileName(1, null), 'Bulletin_Trimestriel_ecole_T1.docx');
  assert.deepEqual(['M0', 'M6', 'M1', 1, 'A'].map((p) => firstCycleTitle({}, p)),
    ['DEVOIR DU MOIS D\'OCTOBRE', 'DEVOIR DU MOIS D\'AVRIL', 'DEVOIR DU MOIS DE NOVEMBRE', 'COMPOSITION DU 1er TRIMESTRE',
      'RÉCAPITULATIF DE L\'ANNÉE SCOLAIRE']);
  // The ordinal keeps its small letters: "3e", not "3E".
  assert.equal(cardTitle({ trimestres: 2 }, 2), 'BULLETIN DE NOTES DU 2e SEMESTRE');
  assert.equal(cardTitle({}, 3), 'BULLETIN DE NOTES DU 3e TRIMESTRE');
  assert.deepEqual(schoolNameLines('Groupe scolaire « Les Baobabs »'), ['Groupe scolaire', '“Les Baobabs”']);
  assert.deepEqual(schoolNameLines('Lycée du Fleuve'), ['Lycée du Fleuve']);
  assert.deepEqual(qrPlace({}), { x: 86, y: 82 });
  assert.deepEqual(qrPlace({ qrPos: 'manual' }), { x: 78, y: 86 });
  assert.deepEqual(qrPlace({ qrPos: 'manual', qrX: 10, qrY: 200 }), { x: 10, y: 95 });
  assert.deepEqual(cardOptions({ opt: { rang: 0, obs: 1 } }).rang, false);
});

test('first-cycle cards are refused unless allowed or another model is chosen', () => {
  const cp = { niveau: 2 };
  assert.equal(mayIssueCards({}, cp), false);
  assert.equal(mayIssueCards({ bul1er: true }, cp), true);
  assert.equal(mayIssueCards({ bulModele: 'moderne' }, cp), true);
  assert.equal(mayIssueCards({}, { niveau: 0 }), true);
  assert.equal(mayIssueCards({}, { niveau: 7 }), true);
  assert.equal(mayIssueCards({}, null), true);
});

test('a hand-written observation is stored only when it differs from what was shown', () => {
  const doc = {};
  assert.equal(storeObservation(doc, 2, 'e1', 'Bon travail.', 'Bon travail.'), false);
  assert.equal(doc.obsMan, undefined);
  assert.equal(storeObservation(doc, 2, 'e1', ' <b>Élève sérieux</b> ', 'Bon travail.'), true);
  assert.deepEqual(doc.obsMan, { '2|e1': '<b>Élève sérieux</b>' });
  assert.equal(storeObservation(doc, 2, 'e1', '<b>Élève sérieux</b>', ''), false);
  assert.equal(storeObservation(doc, 2, 'e1', '', ''), true);
  assert.deepEqual(doc.obsMan, {});
});

function schoolDoc() {
  const subjects = ['Français', 'Mathématiques', 'Anglais', 'Histoire', 'Physique', 'SVT', 'EPS', 'Dessin', 'Musique', 'Arabe',
    'Informatique', 'Conduite'].map((lib, i) => ({ id: `s${i}`, classId: 'c', lib, coef: 2, mode: 'Comptée', ordre: i }));
  const grades = {};
  for (const p of [1, 2, 3]) for (const s of subjects) grades[`${p}|e1|${s.id}`] = { cl: 12.5, co: 25 };
  return {
    school: { nom: 'École « Les Baobabs »', annee: '2026 - 2027', formule: 'v55', seuilAdmis: 10, trimestres: 3, ville: 'Ségou' },
    classes: [{ id: 'c', lib: '9e A', niveau: 9 }],
    subjects,
    students: [{ id: 'e1', classId: 'c', nom: 'Diarra', prenoms: 'Awa' }, { id: 'e2', classId: 'c', nom: 'Koné', prenoms: 'Ali' }],
    grades,
    obsMan: { '2|e1': 'Travail régulier' },
  };
}

test('the card of the last trimester carries the annual average and the decision', () => {
  const doc = schoolDoc();
  const third = classResult(doc, 'c', 3);
  const annual = classResult(doc, 'c', 'A');
  const card = buildCard(doc, third.rows[0], third, 3, { today: '2027-06-30', annualRow: annual.rows[0] });
  const { second } = summaryPieces(card);
  assert.deepEqual(second.filter(([l]) => /annuelle|Décision/.test(l)),
    [['Moyenne annuelle : ', '12,5'], ['Décision : ', 'Admis(e) en classe supérieure']]);
  assert.deepEqual(card.table.groups.reduce((m, g) => ({ ...m, [g]: (m[g] || 0) + 1 }), {}), { g1: 7, g2: 3, g3: 2 });
  assert.deepEqual(card.table.head[0], ['Matières', 'Coef.', 'Classe /20', 'Compo. /40', 'Moy. géné.', 'Moy. coef', 'Observations']);
  assert.deepEqual(card.table.rows[0], ['Français', '2', '12,5', '25', '12,50', '25,00', 'Assez bien']);
  assert.equal(card.date, 'Ségou, le 30/06/2027');
  // The hand-written text belongs to its period only.
  assert.equal(card.observation.text, '');
  const second2 = classResult(doc, 'c', 2);
  assert.equal(buildCard(doc, second2.rows[0], second2, 2, {}).observation.text, 'Travail régulier');
  assert.equal(buildCard(doc, second2.rows[0], second2, 2, {}).decision, '');
});

test('a student without marks prints "—" and no ticked box; the Word card holds every subject', () => {
  const doc = schoolDoc();
  const result = classResult(doc, 'c', 1);
  const card = buildCard(doc, result.rows[1], result, 1, { today: '2026-12-20' });
  assert.deepEqual([card.summary.average, card.summary.rank, card.summary.mention], ['—', '—', '—']);
  assert.ok(distinctionLines(card.distinctions).every((l) => l.startsWith('☐')));
  assert.deepEqual(card.table.total.filter(Boolean), ['TOTAL']);
  const full = buildCard(doc, result.rows[0], result, 1, { today: '2026-12-20' });
  const bytes = wordDocument([cardWordBlocks(full, 7859), cardWordBlocks(card, 7859)], 'two', { font: 'Cambria' });
  const text = Buffer.from(bytes).toString('utf8');
  for (const s of doc.subjects) assert.ok(text.includes(`>${s.lib}<`), s.lib);
  assert.ok(text.includes('OBSERVATION ET DÉCISION DU CONSEIL DES PROFESSEURS'));
});

test('a first-cycle card without an average prints the dash alone', () => {
  const doc = schoolDoc();
  doc.classes[0].niveau = 3;
  for (const key of Object.keys(doc.grades)) doc.grades[key] = { co: 13 };
  const result = classResult(doc, 'c', 1);
  const [marked, blank] = result.rows.map((row) => buildCard(doc, row, result, 1, { today: '2026-12-20' }).summary);
  assert.deepEqual([marked.outOf10, marked.rankOfRanked], ['6,50 / 10', '1er Sur 1 Elèves classés']);
  assert.deepEqual([blank.outOf10, blank.rankOfRanked], ['—', '—']);
  doc.school.opt = { moy: 0 };
  assert.equal(buildCard(doc, result.rows[1], result, 1, {}).summary.outOf10, '');
});

test('Word cards: the ticked box is a character without an emoji form; one to a page grows to the page', () => {
  const doc = schoolDoc();
  const result = classResult(doc, 'c', 1);
  // 12,5 on 20 gives the encouragement box.
  const card = buildCard(doc, result.rows[0], result, 1, { today: '2026-12-20' });
  const xml = Buffer.from(wordDocument([cardWordBlocks(card, HALF_WIDTH)], 'two', { font: 'Cambria' })).toString('utf8');
  assert.equal(xml.includes('☑'), false);
  assert.match(xml, new RegExp(`w:ascii="${WORD_BOX.font}"[^]*?${WORD_BOX.on}</w:t>[^]*? Encouragement`));
  assert.equal((xml.match(new RegExp(WORD_BOX.off, 'g')) || []).length, 3);

  const blocks = [{ p: [{ t: 'a', size: 18 }, { pic: 'logo', mm: 18, float: { x: 2, y: -4 } }], before: 60 },
    { table: [{ h: 1300, cells: [{ w: 100, blocks: [{ p: 'b' }] }] }, [{ w: 100, p: 'c', size: 14 }]], widths: [100] }];
  assert.deepEqual(scaleWordBlocks(blocks, 2), [
    { p: [{ t: 'a', size: 36 }, { pic: 'logo', mm: 36, float: { x: 4, y: -8 } }], before: 120, size: 30 },
    { table: [{ h: 2600, cells: [{ w: 100, size: 30, blocks: [{ p: 'b', size: 30 }] }] }, [{ w: 100, p: 'c', size: 28 }]],
      widths: [100] }]);
  const one = cardWordBlocks(card, 10772);
  assert.equal(one[1].table[0][0].p[0].size, Math.round(18 * (10772 / HALF_WIDTH)), 'the title grows with the page');
});

test('Word columns: each at least as wide as its longest word, the total kept', () => {
  const doc = schoolDoc();
  const result = classResult(doc, 'c', 'A');
  const t = buildCard(doc, result.rows[0], result, 'A', {}).table;
  for (const width of [HALF_WIDTH, 10772]) {
    const widths = wordColumnWidths(t, width, 15 * (width / HALF_WIDTH));
    assert.equal(widths.reduce((a, b) => a + b, 0), width);
    // "Coef." on 15 half-points takes about 5 × 93 twips, plus the cell margins.
    assert.ok(widths[1] >= 5 * 150 * 0.62 * (width / HALF_WIDTH) + 114, `${widths[1]} at ${width}`);
    assert.ok(widths[0] > widths[1] * 2, 'the labels keep most of their room');
  }
});

test('Word cards grow their rows to take about their page, never past a row of 9 mm', () => {
  const doc = schoolDoc();
  const result = classResult(doc, 'c', 1);
  const card = buildCard(doc, result.rows[0], result, 1, { today: '2026-12-20' });
  const reckoned = (blocks, width) => blocks.reduce((h, b) => h + blockTwips(b, width), 0);
  for (const [width, height] of [[HALF_WIDTH, CARD_HEIGHT.two], [10772, CARD_HEIGHT.one]]) {
    const total = reckoned(cardWordBlocks(card, width), width);
    assert.ok(total > height * 0.9 && total <= height * 0.94, `${total} of ${height}`);
  }
  // Four subjects: rows stop at 9 mm and the card stays shorter than its page.
  card.table = { ...card.table, rows: card.table.rows.slice(0, 4), groups: card.table.groups.slice(0, 4) };
  const blocks = cardWordBlocks(card, HALF_WIDTH);
  const body = blocks.find((b) => b.table?.length >= 6).table.filter((row) => row.h && !row.header);
  assert.deepEqual(body.map((row) => row.h), [510, 510, 510, 510]);
  assert.ok(reckoned(blocks, HALF_WIDTH) < CARD_HEIGHT.two * 0.8);
});

test('the card counts the absences of its period from the day grid and the roll calls', () => {
  const doc = schoolDoc();
  doc.school.opt = { absences: 1 };
  doc.attS = { '2026-09-21|e1': 'A', '2026-11-03|e1': 'R', '2027-05-04|e1': 'A' };
  // Two lesson absences of 12 November, one of them justified: the day counts as an absence.
  doc.attSeance = {
    '2026-11-12|c|0': { subjectId: 's0', marks: { e1: 'A' }, just: { e1: { statut: 'Justifiée' } } },
    '2026-11-12|c|1': { subjectId: 's1', marks: { e1: 'A' }, just: {} },
  };
  const line = (period) => buildCard(doc, classResult(doc, 'c', period).rows[0], classResult(doc, 'c', period), period, {}).attendance;
  assert.equal(line(1), 'Assiduité (trimestre) : 2 absence(s), 1 retard(s)', 'September belongs to the first term');
  assert.equal(line(3), 'Assiduité (trimestre) : 1 absence(s), 0 retard(s)');
  assert.equal(line('A'), 'Assiduité (année) : 3 absence(s), 1 retard(s)');
});
