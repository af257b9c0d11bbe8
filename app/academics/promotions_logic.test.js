import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suggest, schooling, proposalText, proposalTable, birthParts, setTeachersProposal, exportProposals, exportFileName, emptyChoiceText,
  countsLine, printedAuthority, PROMOTION_TEXTS as T, yearKey, printGeometry, printSlices, printedCells, PRINT_COLUMNS, classLine, yearLine,
  transferRows, TRANSFER_HEADS, academyLine,
} from './promotions_logic.js';
import { HAS_SOFFICE, sofficeConvert } from '../core/formats/office_check.js';

const none = { p_red1: 'Néant', p_red2: 'Néant', p_red3: '' };

test('suggestions and the warnings of the authority\'s rules', () => {
  const cases = [
    // level, annual average, repetitions, chosen, suggestion, decision, warnings
    [8, 8.5, none, '', 'R', 'R', []],
    [8, 8.5, { p_red1: '7e', p_red2: '8e' }, '', 'E', 'E', [T.cycleRule, T.levelRule]],
    [4, 7, { p_red1: '2e' }, '', 'R', 'R', [T.onceRule]],
    [8, 12, { p_red1: '7e', p_red2: '8e' }, '', 'P', 'P', []],
    [8, 12, { p_red1: '7e' }, 'R', 'P', 'R', [T.onceRule]],
    [9, 9, { p_red1: '3e', p_red2: '5e', p_red3: '8e' }, '', 'E', 'E', [T.totalRule]],
    [8, null, none, '', null, null, []],
  ];
  for (const [level, a, rec, chosen, suggestion, decision, warnings] of cases) {
    assert.deepEqual(suggest(level, a, 10, rec, true, chosen), { suggestion, decision, warnings }, `${level} ${a} ${JSON.stringify(rec)} ${chosen}`);
  }
  // Before any average of the last period, no suggestion.
  assert.equal(suggest(8, 14, 10, none, false).suggestion, null);
});

test('years of schooling per cycle', () => {
  assert.deepEqual(schooling(4, { p_red1: '2e', p_red2: 'Néant' }), { s1: 5, s2: 0, st: 5, r1: 1, r2: 0, n: 1, repeated: [{ text: '2e', level: 2 }] });
  const s = schooling(8, { p_red1: '1ère', p_red2: '7e' });
  assert.deepEqual([s.s1, s.s2, s.st], [7, 3, 10]);
});

test('proposal texts by level and sex', () => {
  const cases = [['P', 9, 'F', 'Admise'], ['P', 9, 'M', 'Admis'], ['P', 7, 'M', 'Pass'], ['P', 7, 'F', 'Pass'], ['R', 9, 'F', 'Red'],
    ['E', 8, 'F', 'Exclue'], ['E', 8, 'M', 'Exclu'], [null, 8, 'M', '']];
  for (const [code, level, sexe, text] of cases) assert.equal(proposalText(code, level, sexe), text, `${code} ${level} ${sexe}`);
});

test('a missing birth date gives three grey cells', () => {
  assert.deepEqual(birthParts('2012-03-09'), { day: '09', month: '03', year: '2012', missing: false });
  for (const v of ['', undefined, '09/03/2012']) assert.equal(birthParts(v).missing, true);
});

function schoolDoc({ profile = 'A' } = {}) {
  const doc = {
    school: { formule: 'moy2', seuilAdmis: 10, trimestres: 3, annee: '2026 - 2027', nom: 'Groupe scolaire Les Baobabs' },
    users: [{ login: 'u', role: profile }],
    perms: {},
    classes: [{ id: 'c9', lib: '9e A', niveau: 9 }, { id: 'c11', lib: '11e S', niveau: 11 }],
    subjects: [{ id: 'm', classId: 'c9', lib: 'Maths', coef: 2, mode: 'Comptée' }],
    students: [
      { id: 'a', classId: 'c9', nom: 'Diarra', prenoms: 'Awa', sexe: 'F', naiss: '2011-05-02', lieu: 'Ségou', mat: '2026-0001' },
      { id: 'b', classId: 'c9', nom: 'Koné', prenoms: 'Bakary', sexe: 'M', naiss: '', lieu: '' },
      { id: 'c', classId: 'c9', nom: 'Cissé', prenoms: 'Chaka', sexe: 'M' },
    ],
    propX: { b: { p_red1: '9e' } },
    grades: {},
    journal: [],
  };
  for (const p of [1, 2, 3]) {
    doc.grades[`${p}|a|m`] = { cl: 12, co: 14 };
    doc.grades[`${p}|b|m`] = { cl: 7, co: 9 };
  }
  return doc;
}

const ctxOf = (doc) => {
  const log = [];
  return { log, ctx: { user: doc.users[0], today: '2027-06-20', hooks: { notify: () => {}, logOperation: (...a) => log.push(a) } } };
};

test('the class table: merit order, texts, counts, and the teachers\' proposal of this year only', () => {
  const doc = schoolDoc();
  let t = proposalTable(doc, doc.classes[0]);
  assert.deepEqual(t.rows.map((r) => [r.student.id, r.text, r.warnings]), [['a', 'Admise', []], ['b', 'Exclu', [T.levelRule]], ['c', '', []]]);
  assert.equal(emptyChoiceText(t.rows[2], t.hasLast), '— (pas de note)');
  assert.equal(emptyChoiceText(t.rows[0], t.hasLast), 'Suggestion : Admise');
  assert.equal(countsLine(t.counts), 'Promus : 1 (G 0 / F 1) · Redoublants : 0 (G 0 / F 0) · Exclus : 1 (G 1 / F 0)');
  assert.deepEqual(t.rows[1].birth, { day: '', month: '', year: '', missing: true });
  const { ctx, log } = ctxOf(doc);
  const done = setTeachersProposal(doc, ctx, 'b', 'R');
  assert.equal(done.ok, true);
  assert.deepEqual(done.journal, [{ action: 'Proposition de passage', detail: 'Bakary KONÉ (9e A) : Red' }]);
  assert.equal(doc.propX.b[yearKey('2026 - 2027')], 'R');
  t = proposalTable(doc, doc.classes[0]);
  assert.deepEqual([t.rows[1].decision, t.rows[1].suggestion, t.rows[1].warnings], ['R', 'E', [T.levelRule]]);
  // Another school year has another key: the choice is not used.
  doc.school.annee = '2027 - 2028';
  assert.equal(proposalTable(doc, doc.classes[0]).rows[1].decision, 'E');
  doc.school.annee = '2026 - 2027';
  assert.equal(setTeachersProposal(doc, ctx, 'b', '').ok, true);
  assert.equal(doc.propX.b[yearKey('2026 - 2027')], undefined);
  assert.equal(doc.propX.b.p_red1, '9e', 'the rest of the record stays');
  assert.equal(setTeachersProposal(doc, ctx, 'b', 'X').error, 'Proposition inconnue.');
  assert.equal(log.length, 0);
  // Before the third trimester: no suggestion, and the selector says so.
  for (const k of Object.keys(doc.grades)) if (k.startsWith('3|')) delete doc.grades[k];
  t = proposalTable(doc, doc.classes[0]);
  assert.deepEqual(t.rows.map((r) => r.suggestion), [null, null, null]);
  assert.equal(emptyChoiceText(t.rows[0], t.hasLast), '— (à faire au 3e trimestre)');
});

test('the proposal is refused and journalled without the right; a lycée class has none', () => {
  const doc = schoolDoc({ profile: 'C' });
  const { ctx, log } = ctxOf(doc);
  assert.deepEqual(setTeachersProposal(doc, ctx, 'a', 'P'), { ok: false, error: '' });
  assert.equal(doc.propX.a, undefined);
  assert.equal(log[0][0], 'Accès refusé');
  const admin = schoolDoc();
  admin.students.push({ id: 'l', classId: 'c11', nom: 'L', prenoms: 'L' });
  assert.equal(setTeachersProposal(admin, ctxOf(admin).ctx, 'l', 'P').error, T.notProposed);
});

test('names printed and exported', () => {
  assert.equal(printedAuthority({ cap: 'Académie de Ségou — CAP de Ségou' }), 'CAP Ségou');
  assert.equal(printedAuthority({ cap: "CAP d'Ansongo" }), 'CAP Ansongo');
  assert.equal(printedAuthority({ cap: 'Kati', propCap: 'CAP Kati Nord' }), 'CAP Kati Nord');
  assert.equal(exportFileName([{ lib: '9e A (bis)' }], '2026 - 2027'), 'Proposition_Passage_9eAbis_2026-2027.xlsx');
  assert.equal(exportFileName([{}, {}], '2026 - 2027'), 'Proposition_Passage_Classes_2026-2027.xlsx');
});

test('the spreadsheet export holds the figures of the page and opens in LibreOffice', { skip: !HAS_SOFFICE }, () => {
  const doc = schoolDoc();
  const { ctx } = ctxOf(doc);
  assert.equal(exportProposals(doc, ctx, []).error, 'Aucune classe à exporter.');
  const out = exportProposals(doc, ctx, ['c9']);
  assert.equal(out.ok, true);
  assert.equal(out.file, 'Proposition_Passage_9eA_2026-2027.xlsx');
  assert.deepEqual(out.journal, [{ action: 'Export Excel proposition de passage', detail: '9e A' }]);
  // UTF-8, cells as shown: the averages with their two decimals.
  const csv = Buffer.from(sofficeConvert(out.bytes, 'p.xlsx', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true')).toString('utf8');
  const table = proposalTable(doc, doc.classes[0]);
  assert.match(csv, /GROUPE SCOLAIRE LES BAOBABS/);
  assert.match(csv, /Établi le 20\/06\/2027 · Effectif : 3 · Promus : 1 · Redoublants : 0 · Exclus : 1/);
  const lines = csv.split('\n');
  for (const row of table.rows) {
    const line = lines.find((l) => l.includes(`${row.student.prenoms} ${row.student.nom.toUpperCase()}`));
    assert.ok(line, row.student.prenoms);
    if (row.average !== null) assert.ok(line.includes(row.average.toFixed(2)), `${line} has ${row.average.toFixed(2)}`);
    if (row.text) assert.ok(line.includes(row.text), `${line} has ${row.text}`);
  }
  assert.match(lines.find((l) => l.includes('KONÉ')), /cette année d'études a déjà été doublée \(règle 2\) ; Dossier incomplet : \d+ information\(s\) manquante\(s\)/);
});

test('the printed table: fitted to 283 mm, rows per page, grey birth cells and red rows of girls', () => {
  for (const first of [true, false]) {
    const g = printGeometry(first);
    assert.ok(g.scale > 0 && g.scale <= 1);
    assert.ok(Math.abs(g.widthMm * g.scale - 283) < 1e-6 || g.scale === 1);
    // Every page's rows fit into 198 mm once scaled.
    assert.ok((g.titleMm + g.headMm + g.firstRows * g.rowMm) * g.scale <= 198 + 1e-9);
    assert.ok((g.headMm + g.otherRows * g.rowMm) * g.scale <= 198 + 1e-9);
    assert.ok(g.firstRows >= 3 && g.otherRows > g.firstRows);
    const slices = printSlices(40, g);
    assert.equal(slices.at(-1)[1], 40);
  }
  const doc = schoolDoc();
  const t = proposalTable(doc, doc.classes[0]);
  const b = printedCells(t.rows[1], 1, false);
  assert.deepEqual(b.grey, [4, 5, 6]);
  assert.deepEqual(b.cells.slice(4, 7), ['', '', '']);
  assert.equal(b.cells.length, PRINT_COLUMNS.second.length);
  assert.deepEqual(b.cells.slice(18, 21), ['9e', 'Néant', 'Néant']);
  const a = printedCells(t.rows[0], 0, false);
  assert.deepEqual([a.grey, a.girl, a.cells.slice(4, 7), a.cells.at(-2)], [[], true, ['02', '05', '2011'], 'Admise']);
  assert.equal(classLine(1), 'CLASSE DE : 1ère Année');
  assert.equal(yearLine('2026 - 2027'), 'Année Scolaire 2026_2027');
});

test('the transfers to the 9th year: transferred students in merit order, ten rows at least', () => {
  const doc = schoolDoc();
  doc.propX.a = { p_transf: true, p_perePren: 'Moussa', p_mereNom: 'Traoré', p_merePren: 'Aminata', p_ecoleFin1: 'École A' };
  doc.propX.b.p_transf = true;
  const rows = transferRows(doc);
  assert.equal(rows.length, 10);
  assert.deepEqual(rows.slice(0, 2).map((r) => r.cells.slice(0, 3)), [['1', 'Awa', 'DIARRA'], ['2', 'Bakary', 'KONÉ']]);
  assert.equal(rows[0].cells.length, TRANSFER_HEADS.length);
  assert.deepEqual([rows[0].cells[10], rows[0].cells[11], rows[0].cells[20]], ['Moussa DIARRA', 'Aminata TRAORÉ', 'École A']);
  assert.deepEqual(rows[1].grey, [4, 5, 6]);
  assert.deepEqual(rows[9].cells.slice(0, 2), ['10', '']);
  assert.equal(academyLine({ cap: 'Académie de Ségou — CAP de Ségou' }), 'Académie de Ségou');
  assert.equal(academyLine({ cap: 'CAP de Kati', propAcad: 'AE de Koulikoro' }), 'AE de Koulikoro');
  assert.equal(academyLine({ cap: 'CAP de Kati' }), "ACADEMIE D'ENSEIGNEMENT DE : …………");
});
