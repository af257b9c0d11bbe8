// Promotion proposals of the first and second cycles: the repetitions kept in the proposal
// record, the years of schooling, the suggestion with the authority's repetition rules and
// their warnings, the teachers' proposal of the school year, the class table in merit order,
// its counts and the spreadsheet export.
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { notify, logOperation }, today } and
// answer { ok: true, journal, notice, … } or { ok: false, error, journal } (error "" when
// requireRight has already spoken); the page ends them through finishOperation.
import { compareFr } from '../core/values.js';
import { requireRight } from '../core/accounts/rights.js';
import { reportWorkbook } from '../core/formats/xlsx_writer.js';
import { classResult, passMark, periodCount, averageText, classesOf } from './averages.js';
import { levelNumber } from './levels.js';
import { proposalOf, proposalMissing, studentById, schoolShortName } from './students_logic.js';
import { studentName } from './report_cards_logic.js';

export const PROPOSAL_RIGHT = 'eleves.edit';
export const EXPORT_RIGHT = 'eleves.view';
export const CODES = ['P', 'R', 'E'];

export const PROMOTION_TEXTS = {
  noClasses: "Créez d'abord les classes (1re à 9e année).",
  rule: (seuil) => `Moyenne annuelle ≥ ${seuil} → proposition « Pass » ; sinon « Red » (ou « Exclu » si les règles du CAP interdisent le redoublement). Modifiable ligne par ligne.`,
  cycleRule: 'plus de 2 redoublements dans le cycle (règle 2)',
  totalRule: 'plus de 3 redoublements entre les 2 cycles (règle 4)',
  levelRule: "cette année d'études a déjà été doublée (règle 2)",
  onceRule: 'règle 3 : un seul redoublement par cycle (exception 6e / 9e) — à vérifier',
  suggestion: (text) => `Suggestion : ${text}`,
  noMark: '— (pas de note)',
  later: '— (à faire au 3e trimestre)',
  incomplete: (n) => `Dossier incomplet : ${n} information(s) manquante(s)`,
  noExport: 'Aucune classe à exporter.',
  exported: (file) => `Fichier « ${file} » généré.`,
  badChoice: 'Proposition inconnue.',
  notFound: 'Élève introuvable.',
  notProposed: "Cette classe n'a pas de proposition de passage (1re à 9e année).",
  note: (seuil) => `Moyenne annuelle ≥ ${seuil} → proposition « Pass » ; document généré par Orvane.`,
};

const blank = (v) => v === undefined || v === null || String(v).trim() === '' || String(v).trim() === 'Néant';

// The repeated classes of a record ("Néant" and empty are none) with the level each names.
export function repetitionsOf(rec) {
  return ['p_red1', 'p_red2', 'p_red3'].map((k) => rec?.[k]).filter((v) => !blank(v)).map((text) => {
    const digit = /\d/.exec(String(text));
    return { text: String(text).trim(), level: digit ? Number(digit[0]) : 0 };
  });
}

export const isProposalLevel = (level) => level >= 1 && level <= 9;

// { s1, s2, st, r1, r2, n, repeated }: years of schooling and repetitions per cycle.
export function schooling(level, rec) {
  const reps = repetitionsOf(rec);
  const r1 = reps.filter((r) => r.level >= 1 && r.level <= 6).length;
  const r2 = reps.filter((r) => r.level >= 7).length;
  const first = level <= 6;
  const s1 = first ? level + r1 : 6 + r1;
  const s2 = first ? 0 : level - 6 + r2;
  return { s1, s2, st: s1 + s2, r1, r2, n: reps.length, repeated: reps };
}

/*
 * The suggestion ("P", "R", "E" or null) for a class of LEVEL with annual average A20 (on 20,
 * null when none), the pass mark, the record's repetitions and whether the class has averages
 * in its last period; CHOSEN is the teachers' proposal ("" to follow the suggestion). Answers
 * { suggestion, decision, warnings }.
 */
export function suggest(level, a20, threshold, rec, lastPeriodHasAverages, chosen = '') {
  const s = schooling(level, rec);
  const h = level <= 6 ? s.r1 : s.r2;
  const levelRepeated = s.repeated.some((r) => r.level === level);
  let suggestion = null;
  if (a20 !== null && a20 !== undefined && Number.isFinite(a20) && lastPeriodHasAverages) {
    suggestion = a20 >= threshold ? 'P' : 'R';
    if (suggestion === 'R' && (h + 1 > 2 || s.n + 1 > 3 || levelRepeated)) suggestion = 'E';
  }
  const decision = CODES.includes(chosen) ? chosen : suggestion;
  const warnings = [];
  if (decision === 'R' || suggestion === 'E') {
    if (h + 1 > 2) warnings.push(PROMOTION_TEXTS.cycleRule);
    if (s.n + 1 > 3) warnings.push(PROMOTION_TEXTS.totalRule);
    if (levelRepeated) warnings.push(PROMOTION_TEXTS.levelRule);
    if (!warnings.length && h + 1 > 1) warnings.push(PROMOTION_TEXTS.onceRule);
  }
  return { suggestion, decision, warnings };
}

// "Pass" (or "Admis"/"Admise" in a level-9 class), "Red", "Exclu"/"Exclue".
export function proposalText(code, level, sexe) {
  const girl = sexe === 'F';
  if (code === 'P') return level === 9 ? (girl ? 'Admise' : 'Admis') : 'Pass';
  if (code === 'R') return 'Red';
  if (code === 'E') return girl ? 'Exclue' : 'Exclu';
  return '';
}

// The choices of the selector; in level 9 the pass reads "Admis(e)".
export function proposalChoices(level) {
  return [['P', level === 9 ? 'Admis(e)' : 'Pass'], ['R', 'Red'], ['E', 'Exclu(e)']];
}

export const yearKey = (annee) => `d_${annee ?? ''}`;

// The teachers' proposal of the current school year, or "".
export function teachersProposal(doc, studentId) {
  const v = proposalOf(doc, studentId)[yearKey(doc?.school?.annee)];
  return CODES.includes(v) ? v : '';
}

// yyyy-mm-dd → { day, month, year }, all empty and `missing` when there is no valid date.
export function birthParts(naiss) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(naiss ?? ''));
  return m ? { day: m[3], month: m[2], year: m[1], missing: false } : { day: '', month: '', year: '', missing: true };
}

// Classes of levels 1 to 9, by level then label.
export function proposalClasses(doc) {
  return classesOf(doc).filter((c) => isProposalLevel(levelNumber(c.niveau)))
    .sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));
}

/*
 * The proposal table of a class: { cls, level, first (cycle), rows, counts, hasLast } where a
 * row holds the student, the annual average, the schooling, the suggestion, the decision, its
 * text, the warnings and the missing file items.
 */
export function proposalTable(doc, cls) {
  const school = doc?.school || {};
  const level = levelNumber(cls.niveau);
  const annual = classResult(doc, cls, 'A');
  const hasLast = classResult(doc, cls, periodCount(school)).ranked.length > 0;
  const threshold = passMark(school);
  const rows = annual.rows.map((row) => {
    const rec = proposalOf(doc, row.student.id);
    const chosen = teachersProposal(doc, row.student.id);
    const s = suggest(level, row.average20, threshold, rec, hasLast, chosen);
    const missing = proposalMissing(doc, row.student);
    return {
      student: row.student, rec, average: row.average, average20: row.average20, schooling: schooling(level, rec), chosen, ...s,
      text: proposalText(s.decision, level, row.student.sexe), suggestionText: proposalText(s.suggestion, level, row.student.sexe),
      missing, birth: birthParts(row.student.naiss),
    };
  });
  rows.sort((a, b) => (b.average ?? -Infinity) - (a.average ?? -Infinity) || compareFr(a.student.nom, b.student.nom)
    || compareFr(a.student.prenoms, b.student.prenoms));
  const counts = { P: { M: 0, F: 0 }, R: { M: 0, F: 0 }, E: { M: 0, F: 0 } };
  for (const r of rows) if (r.decision && (r.student.sexe === 'M' || r.student.sexe === 'F')) counts[r.decision][r.student.sexe] += 1;
  return { cls, level, first: level <= 6, rows, counts, hasLast, threshold };
}

// The empty choice of the selector.
export function emptyChoiceText(row, hasLast) {
  if (row.suggestion) return PROMOTION_TEXTS.suggestion(row.suggestionText);
  return hasLast ? PROMOTION_TEXTS.noMark : PROMOTION_TEXTS.later;
}

const countText = (c) => `${c.M + c.F} (G ${c.M} / F ${c.F})`;
export const countsLine = (counts) => `Promus : ${countText(counts.P)} · Redoublants : ${countText(counts.R)} · Exclus : ${countText(counts.E)}`;

// ---------------------------------------------------------------- operations

export function setTeachersProposal(doc, ctx, studentId, value) {
  if (!requireRight(doc, ctx.user, PROPOSAL_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  const code = String(value ?? '');
  if (code && !CODES.includes(code)) return { ok: false, error: PROMOTION_TEXTS.badChoice };
  const student = studentById(doc, studentId);
  if (!student) return { ok: false, error: PROMOTION_TEXTS.notFound };
  const cls = classesOf(doc).find((c) => c.id === student.classId);
  const level = cls ? levelNumber(cls.niveau) : 0;
  if (!isProposalLevel(level)) return { ok: false, error: PROMOTION_TEXTS.notProposed };
  if (!doc.propX || typeof doc.propX !== 'object' || Array.isArray(doc.propX)) doc.propX = {};
  const rec = { ...proposalOf(doc, studentId) };
  const key = yearKey(doc.school?.annee);
  if (code) rec[key] = code;
  else delete rec[key];
  doc.propX[studentId] = rec;
  const what = code ? proposalText(code, level, student.sexe) : 'suggestion';
  return { ok: true, journal: [{ action: 'Proposition de passage', detail: `${studentName(student)} (${cls.lib}) : ${what}` }] };
}

// File name: the class label reduced to letters and digits (or "Classes"), the year without blanks.
export function exportFileName(classes, annee) {
  const label = classes.length === 1 ? String(classes[0].lib ?? '').replace(/[^\p{L}\p{N}]/gu, '') || 'Classes' : 'Classes';
  return `Proposition_Passage_${label}_${String(annee ?? '').replace(/\s+/g, '')}.xlsx`;
}

const EXPORT_COLUMNS = [
  { h: 'N°', w: 5, a: 'c' }, { h: 'Matricule', w: 12, a: 'c' }, { h: 'Prénoms et nom', w: 30 }, { h: 'Sexe', w: 6, a: 'c' },
  { h: 'Date de naissance', w: 13, a: 'c' }, { h: 'Lieu de naissance', w: 16 }, { h: 'Moyenne annuelle', w: 11, num: true },
  { h: 'Proposition', w: 11, a: 'c' }, { h: 'Classes doublées', w: 16 }, { h: 'Observations', w: 44 },
];

// One sheet's rows: the figures of the page's table.
export function exportRows(table) {
  return table.rows.map((r, i) => {
    const notes = [...r.warnings];
    if (r.missing.length) notes.push(PROMOTION_TEXTS.incomplete(r.missing.length));
    const b = r.birth;
    return [i + 1, r.student.mat || '', studentName(r.student), r.student.sexe || '', b.missing ? '' : `${b.day}/${b.month}/${b.year}`,
      r.student.lieu || '', r.average === null ? '' : Math.round(r.average * 100) / 100, r.text,
      r.schooling.repeated.map((x) => x.text).join(', ') || 'Néant', notes.join(' ; ')];
  });
}

export function exportProposals(doc, ctx, classIds) {
  if (!requireRight(doc, ctx.user, EXPORT_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  const school = doc?.school || {};
  const classes = proposalClasses(doc).filter((c) => classIds.includes(c.id));
  if (!classes.length) return { ok: false, error: PROMOTION_TEXTS.noExport };
  const date = String(ctx.today ?? '').split('-').reverse().join('/');
  const name = String(school.nom ?? '').trim();
  const sheets = classes.map((cls) => {
    const table = proposalTable(doc, cls);
    const c = table.counts;
    return {
      name: String(cls.lib ?? '').replace(/[\\/?*[\]:]/g, '').slice(0, 31),
      logo: school.logo || null,
      landscape: true,
      footL: name || 'Orvane',
      lines: [
        { t: name ? name.toUpperCase() : 'ÉTABLISSEMENT', s: 5, h: 26 },
        { t: `PROPOSITION DE PASSAGE — Classe ${cls.lib} — Année scolaire ${school.annee || ''}`, s: 6 },
        { t: `Établi le ${date} · Effectif : ${table.rows.length} · Promus : ${c.P.M + c.P.F} · Redoublants : ${c.R.M + c.R.F} · Exclus : ${c.E.M + c.E.F}`, s: 7 },
      ],
      cols: EXPORT_COLUMNS,
      rows: exportRows(table),
      note: PROMOTION_TEXTS.note(table.threshold),
    };
  });
  const file = exportFileName(classes, school.annee);
  return {
    ok: true,
    file,
    bytes: reportWorkbook(sheets),
    journal: [{ action: 'Export Excel proposition de passage', detail: classes.map((c) => c.lib).join(', ') }],
    notice: PROMOTION_TEXTS.exported(file),
  };
}

// The authority and school names printed on the proposal table.
export function printedAuthority(school) {
  if (String(school?.propCap ?? '').trim()) return String(school.propCap).trim();
  const cap = String(school?.cap ?? '');
  const m = /CAP d(?:e |')(.*)$/i.exec(cap);
  return m ? `CAP ${m[1].trim()}` : cap.trim();
}

export const printedSchool = (school) => String(school?.propEcole ?? '').trim() || schoolShortName(school);

export const averageCell = (r) => averageText(r.average);

// ---------------------------------------------------------------- the printed proposal table

// Headings and widths in spreadsheet character units (7 pixels a unit plus 5 per column).
export const PRINT_COLUMNS = {
  first: [['N°', 2.56], ['PRENOMS', 9.28], ['NOM', 8.56], ['Sexe', 2.56], ['Jour de Naissance', 4.56], ['Mois de Naissance', 4.56],
    ['Année Naiss.', 4.85], ['Lieu de Naiss.', 6.99], ['N° de Délivrance', 4.85], ['Date de Délivrance', 4.85], ['Prénoms du Père', 9.99],
    ['Nom du Père', 9.99], ['Prénoms de la Mère', 10.13], ['Nom de la Mère', 8.99], ['Résid élève Quartier/Village', 8.99],
    ['Scol.1er C', 1.99], ['1er Red', 2.13], ['2è Red', 2.13], ['3è Red', 2.13], ['Année de Recrut.', 4.7], ['Ecole Recrut.', 8.28],
    ['Ecole An_dernier', 7.7], ['Moy_Ann', 4.41], ['Prop_Cons Maîtres', 4.56], ['Déc. D/CAP', 4.28]],
  second: [['N° ORD', 2], ['PRENOMS', 9.43], ['NOM', 9.14], ['Sexe', 2.86], ['Jour de Naissance', 4.14], ['Mois de Naissance', 4.29],
    ['Année Naiss.', 5], ['Lieu de Naiss.', 5.71], ['N° de Délivrance', 4.14], ['Date de Délivrance', 4.57], ['Prénoms du Père', 8.86],
    ['Nom du Père', 7.71], ['Prénoms de la Mère', 8.86], ['Nom de la Mère', 8], ['Résid élève Quartier/Village', 7.86],
    ['Scol.1er C', 2.43], ['Scol.2è C', 2.43], ['Scol_Tot', 2.43], ['1er Red', 2.14], ['2è Red', 2.29], ['3è Red', 2.29],
    ['Année de Recrut.', 4.86], ['Ecole Recrut.', 8], ["Année d'entrée en 7° A", 5.57], ['Ecole An_dernier', 6], ['Moy_Ann', 4.86],
    ['Prop_Cons Maîtres', 4.86], ['Déc. D/CAP', 4.57]],
};

const PT_MM = 25.4 / 72;
const PX_MM = 25.4 / 96;
export const PRINT_WIDTH_MM = 283;
export const PRINT_HEIGHT_MM = 198;
const GEOMETRY = { first: { title: 141, head: 78, row: 31.5 }, second: { title: 140, head: 66.75, row: 34.5 } };

export const columnPx = (units) => units * 7 + 5;

// The scale that fits the table into 283 mm, and the rows of the first and following pages.
export function printGeometry(first) {
  const cols = PRINT_COLUMNS[first ? 'first' : 'second'];
  const widthMm = cols.reduce((s, [, w]) => s + columnPx(w), 0) * PX_MM;
  const scale = Math.min(1, PRINT_WIDTH_MM / widthMm);
  const g = GEOMETRY[first ? 'first' : 'second'];
  const room = PRINT_HEIGHT_MM / scale;
  const rows = (head) => Math.max(3, Math.floor((room - head * PT_MM) / (g.row * PT_MM)));
  return { scale, widthMm, firstRows: rows((g.title + g.head)), otherRows: rows(g.head), rowMm: g.row * PT_MM, headMm: g.head * PT_MM, titleMm: g.title * PT_MM };
}

const upper = (v) => String(v ?? '').trim().toUpperCase();

// The cells of one student's printed row, with `grey` naming the birth cells without a date.
export function printedCells(row, i, first) {
  const r = row.rec || {};
  const s = row.student;
  const reps = row.schooling.repeated.map((x) => x.text);
  const repCells = [0, 1, 2].map((k) => reps[k] || 'Néant');
  const b = row.birth;
  const cells = [String(i + 1), String(s.prenoms ?? '').trim(), upper(s.nom), s.sexe || '', b.day, b.month, b.year, s.lieu || '',
    r.p_actNum || '', r.p_actAn || '', r.p_perePren || '', String(r.p_pereNom || s.nom || '').trim(), r.p_merePren || '', upper(r.p_mereNom),
    r.p_quartier || ''];
  if (first) cells.push(String(row.schooling.s1), ...repCells, String(r.p_anRec ?? ''), r.p_ecoleRec || '', r.p_ecoleN1 || '');
  else {
    cells.push(String(row.schooling.s1), String(row.schooling.s2), String(row.schooling.st), ...repCells, String(r.p_anRec ?? ''),
      r.p_ecoleRec || '', String(r.p_an7 ?? ''), r.p_ecoleN1 || '');
  }
  cells.push(averageText(row.average), row.text, '');
  return { cells, grey: b.missing ? [4, 5, 6] : [], girl: s.sexe === 'F' };
}

// Slices of the rows for the printed pages: [[start, end], …], at least one page.
export function printSlices(count, geometry) {
  const slices = [];
  let start = 0;
  let cap = geometry.firstRows;
  do {
    slices.push([start, Math.min(count, start + cap)]);
    start += cap;
    cap = geometry.otherRows;
  } while (start < count);
  return slices;
}

// Counts summed over the tables of one cycle.
export function cycleCounts(tables) {
  const sum = { P: { M: 0, F: 0 }, R: { M: 0, F: 0 }, E: { M: 0, F: 0 } };
  for (const t of tables) for (const k of CODES) for (const x of ['M', 'F']) sum[k][x] += t.counts[k][x];
  return sum;
}

export const RULES = {
  first: [
    "NB: 1_ Sont exclus les élèves qui n'ont pas d'enregistrements complets c-à-d sans DOSSIER SCOLAIRE(sans renseignements complets ),et ceux qui sont en limite de scolarité ou d'âge.",
    "2_ On rappelle qu'un élève n'a droit qu'à deux(2) redoublements sur des années d'études différentes  dans son cycle d'études.",
    "3_L' élève ne peut doubler qu'une seule fois son année d'études au 1er Cycle; exceptée la 6ème Année d'études s'il n'a jamais doublé avant la 6 année.",
    '4_Les Données du tableau doivent être conformes à celles des dossiers scolaires en état civil et en scolarité.',
  ],
  second: [
    "NB: 1_ Sont exclus les élèves qui n'ont pas d'enregistrements complets c-à-d sans DOSSIER SCOLAIRE(sans renseignements complets ),et ceux qui sont en limite de scolarité ou d'âge.",
    "2_ On rappelle qu'un élève n'a droit qu'à deux(2) redoublements sur des années d'études différentes  dans son cycle d'études.",
    "3_L'élève ne peut doubler qu'une seule fois son année d'études au 2è Cycle; exceptée la 9ème Année d'études s'il n'a jamais doublé avant la 9 année.",
    '4_L\'élève ne peut doubler que 3 années d\'études différentes entre le 1er Cycle le 2è Cycle; soit deux Redoublements au cycle 1 et un au Cycle 2 ou inversement',
    '5_Les Données du tableau doivent être conformes à celles des dossiers scolaires en état civil et en scolarité.',
  ],
};

// "CLASSE DE : 1ère Année" / "CLASSE DE : 8ème Année".
export const classLine = (level) => `CLASSE DE : ${level === 1 ? '1ère' : `${level}ème`} Année`;
export const yearLine = (annee) => `Année Scolaire ${String(annee ?? '').replace(/\s*-\s*/, '_')}`;

// "CAP imprimé :" and "Nom de l'école imprimé :" of the proposal page; empty returns to the default.
export function setPrintedName(doc, ctx, key, value) {
  if (!['propCap', 'propEcole'].includes(key)) return { ok: false, error: PROMOTION_TEXTS.badChoice };
  if (!requireRight(doc, ctx.user, PROPOSAL_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  if (!doc.school || typeof doc.school !== 'object') doc.school = {};
  const text = String(value ?? '').trim();
  if (text) doc.school[key] = text;
  else delete doc.school[key];
  return { ok: true, journal: [{ action: 'Propositions de passage', detail: `${key === 'propCap' ? 'CAP imprimé' : "Nom de l'école imprimé"} : ${text || '(par défaut)'}` }] };
}

// ---------------------------------------------------------------- transfers to the 9th year

export const TRANSFER_HEADS = ['N° ORD', 'PRENOMS', 'NOM', 'Sexe', 'Jour de Naissance', 'Mois de Naissance', 'Année Naiss.', 'Lieu de Naiss.',
  'N° de Délivrance', 'Date de Délivrance', 'Prénoms et Nom du Père', 'Prénoms et Nom de la Mère', 'Scol.1er C', 'Scol 2è C', 'Scol_Tot',
  '1er Red', '2è Red', '3è Red', 'Année de Recrut.', 'Ecole Recrut.', 'Ecole FIN_1° CYCLE', "Année d'entrée en 7° A", 'Ecole An_dernier'];
export const TRANSFER_MIN_ROWS = 10;

// The academy line: the `propAcad` setting, else what `cap` names before its CAP.
export function academyLine(school) {
  if (String(school?.propAcad ?? '').trim()) return String(school.propAcad).trim();
  const cap = String(school?.cap ?? '');
  const before = cap.split(/\s+[—-]\s+/)[0];
  return before && /acad/i.test(before) ? before.trim() : "ACADEMIE D'ENSEIGNEMENT DE : …………";
}

// The transferred students of the level-9 classes, in each class's merit order, then empty rows
// up to ten; each row { cells, grey, girl }.
export function transferRows(doc) {
  const rows = [];
  for (const cls of proposalClasses(doc).filter((c) => levelNumber(c.niveau) === 9)) {
    for (const r of proposalTable(doc, cls).rows) {
      if (!r.rec.p_transf) continue;
      const s = r.student;
      const rec = r.rec;
      const reps = r.schooling.repeated.map((x) => x.text);
      const father = `${rec.p_perePren || ''} ${String(rec.p_pereNom || s.nom || '').trim().toUpperCase()}`.trim();
      const mother = `${rec.p_merePren || ''} ${String(rec.p_mereNom || '').trim().toUpperCase()}`.trim();
      rows.push({
        cells: [String(rows.length + 1), String(s.prenoms ?? '').trim(), String(s.nom ?? '').trim().toUpperCase(), s.sexe || '',
          r.birth.day, r.birth.month, r.birth.year, s.lieu || '', rec.p_actNum || '', rec.p_actAn || '', father, mother,
          String(r.schooling.s1), String(r.schooling.s2), String(r.schooling.st), ...[0, 1, 2].map((k) => reps[k] || 'Néant'),
          String(rec.p_anRec ?? ''), rec.p_ecoleRec || '', rec.p_ecoleFin1 || '', String(rec.p_an7 ?? ''), rec.p_ecoleN1 || ''],
        grey: r.birth.missing ? [4, 5, 6] : [],
        girl: s.sexe === 'F',
      });
    }
  }
  while (rows.length < TRANSFER_MIN_ROWS) rows.push({ cells: [String(rows.length + 1), ...Array(TRANSFER_HEADS.length - 1).fill('')], grey: [], girl: false });
  return rows;
}
