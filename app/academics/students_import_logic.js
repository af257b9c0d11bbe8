// The student spreadsheet: its template, the tolerant reading of its column titles, and the
// rows turned into new students. Reading is split from adding, so that a preview can be shown
// and cancelled without any change, and so that a large file can be read in slices.
import { foldText, compareFr } from '../core/values.js';
import { excelSerialDate, looksLikeExcelSerial } from '../core/formats/dates.js';
import { newMatricule, proposalDefaults, REPETITIONS } from './students_logic.js';
import { levelNumber } from './levels.js';

export const TEMPLATE_NAME = 'modele_import_eleves.xlsx';
export const TEMPLATE_HEADERS = ['NOM', 'PRÉNOMS', 'SEXE (M ou F)', 'NAISSANCE (JJ/MM/AAAA)', 'LIEU DE NAISSANCE',
  'PARENT / TUTEUR', 'TÉLÉPHONE', 'N° DE DÉLIVRANCE (EXTRAIT)', 'ANNÉE DE DÉLIVRANCE', 'PRÉNOMS DU PÈRE', 'NOM DU PÈRE',
  'PRÉNOMS DE LA MÈRE', 'NOM DE LA MÈRE', 'RÉSIDENCE (QUARTIER)', 'ANNÉE DE RECRUTEMENT', 'ÉCOLE DE RECRUTEMENT',
  "ÉCOLE DE L'ANNÉE DERNIÈRE", '1ER REDOUBLEMENT (CLASSE)', '2E REDOUBLEMENT (CLASSE)', '3E REDOUBLEMENT (CLASSE)',
  "ANNÉE D'ENTRÉE EN 7E", 'ÉCOLE DE FIN DU 1ER CYCLE', 'TRANSFÉRÉ EN 9E (OUI/NON)'];

export const TEXTS = {
  empty: 'Fichier vide.',
  titles: 'Titres de colonnes non reconnus : il faut NOM et PRÉNOMS (et SEXE). Utilisez le « Modèle Excel à remplir ».',
  titlesTitle: 'Import impossible',
  noFile: 'Choisissez le fichier.',
  doneTitle: 'Import terminé',
  missingName: (n) => `ligne ${n} : nom ou prénoms manquant`,
  unknownClass: (n, label) => `ligne ${n} : classe « ${label} » inconnue`,
  emptyClass: (n) => `ligne ${n} : classe non renseignée`,
};

const INSTRUCTIONS = [
  '1. Une ligne par élève, à partir de la ligne 2.',
  '2. Ne modifiez pas la ligne de titres (ligne 1).',
  '3. Colonne A : NOM de famille de l\'élève.',
  '4. Colonne B : PRÉNOMS.',
  '5. Colonne C : SEXE, M ou F.',
  '6. Les autres colonnes sont facultatives (date de naissance au format JJ/MM/AAAA).',
  '7. Enregistrez le fichier au format Excel (.xlsx).',
  '8. Dans le logiciel, « Importer (Excel) » : choisissez la classe où inscrire les élèves du fichier.',
  '9. Un fichier par classe.',
];

// The three sheets of the template; CLASSES are those of the cycle.
export function templateSheets(classes) {
  const sorted = classes.slice().sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));
  return [
    { name: 'ELEVES', head: true, rows: [TEMPLATE_HEADERS], textCols: TEMPLATE_HEADERS.map((_, i) => i),
      widths: TEMPLATE_HEADERS.map((h, i) => (i < 2 ? 24 : Math.max(14, Math.min(30, h.length + 2)))) },
    { name: 'CLASSES', head: true, rows: [['CLASSES'], ...(sorted.length ? sorted.map((c) => [c.lib]) : [['(créez d\'abord les classes)']])],
      widths: [30] },
    { name: "MODE D'EMPLOI", note: true, rows: [['MODE D\'EMPLOI'], ...INSTRUCTIONS.map((t) => [t])], widths: [90] },
  ];
}

// ---------------------------------------------------------------- large worksheets

const SHEET_DATA_OPEN = /<(?:\w+:)?sheetData\b[^>]*>/;
const ROW_END = /<\/(?:\w+:)?row>/g;

/*
 * The rows of a worksheet's XML cut into pieces of about COUNT rows, each a <sheetData> element of
 * its own, so that the rows can be read a piece at a time between two paints of the page.
 */
export function sheetDataSlices(xml, count = 2000) {
  const open = SHEET_DATA_OPEN.exec(xml);
  if (!open) return [];
  const start = open.index + open[0].length;
  const close = xml.slice(start).search(/<\/(?:\w+:)?sheetData>/);
  const end = close < 0 ? xml.length : start + close;
  const slices = [];
  let from = start;
  let rows = 0;
  ROW_END.lastIndex = start;
  for (let m = ROW_END.exec(xml); m && m.index < end; m = ROW_END.exec(xml)) {
    rows += 1;
    if (rows === count) {
      slices.push('<sheetData>' + xml.slice(from, m.index + m[0].length) + '</sheetData>');
      from = m.index + m[0].length;
      rows = 0;
    }
  }
  if (from < end) slices.push('<sheetData>' + xml.slice(from, end) + '</sheetData>');
  return slices;
}

// ---------------------------------------------------------------- column titles

const PARENT_OF = /(du pere|de la mere)/;

// Each rule reads a folded title; the first title that passes wins its column.
const RULES = [
  ['nom', (h) => (h === 'nom' || h.startsWith('nom ')) && !PARENT_OF.test(h)],
  ['prenoms', (h) => h.includes('prenom') && !PARENT_OF.test(h)],
  ['sexe', (h) => h.startsWith('sexe')],
  ['naiss', (h) => h.startsWith('date') || h.startsWith('naissance')],
  ['lieu', (h) => h.startsWith('lieu')],
  ['classe', (h) => h.startsWith('classe')],
  ['statut', (h) => h.startsWith('statut')],
  ['parent', (h) => h.startsWith('parent')],
  ['tel', (h) => h.startsWith('tel')],
  ['p_actNum', (h) => h.includes('delivrance') && !h.includes('annee')],
  ['p_actAn', (h) => /annee.*delivrance/.test(h)],
  ['p_perePren', (h) => /prenoms? du pere/.test(h)],
  ['p_pereNom', (h) => h.startsWith('nom du pere')],
  ['p_merePren', (h) => /prenoms? de la mere/.test(h)],
  ['p_mereNom', (h) => h.startsWith('nom de la mere')],
  ['p_quartier', (h) => h.includes('residence')],
  ['p_anRec', (h) => /annee.*recrutement/.test(h)],
  ['p_ecoleRec', (h) => /ecole.*recrutement/.test(h)],
  ['p_ecoleN1', (h) => /ecole.*derni/.test(h)],
  ['p_red1', (h) => /^1.{0,2} redoub/.test(h)],
  ['p_red2', (h) => /^2.{0,2} redoub/.test(h)],
  ['p_red3', (h) => /^3.{0,2} redoub/.test(h)],
  ['p_an7', (h) => /annee.*7/.test(h)],
  ['p_ecoleFin1', (h) => /ecole.*fin/.test(h)],
  ['p_transf', (h) => h.includes('transf')],
];

const foldTitle = (v) => foldText(String(v ?? '')).replace(/\s+/g, ' ').trim();

// { key: column index } for the titles found.
export function findColumns(header) {
  const titles = (header || []).map(foldTitle);
  const cols = {};
  for (const [key, rule] of RULES) {
    const at = titles.findIndex((h, i) => rule(h) && !Object.values(cols).includes(i));
    if (at >= 0) cols[key] = at;
  }
  return cols;
}

export function columnsProblem(cols, classChosen) {
  if (cols.nom === undefined || cols.prenoms === undefined) return TEXTS.titles;
  if (cols.classe === undefined && !classChosen) return TEXTS.titles;
  return '';
}

// ---------------------------------------------------------------- cells

export function cellDate(value) {
  const t = String(value ?? '').trim();
  if (!t) return '';
  if (looksLikeExcelSerial(t)) return excelSerialDate(t);
  if (/^\d{4}-\d{2}-\d{2}$/.test(t)) return t;
  const m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/.exec(t);
  return m ? `${m[3]}-${m[2].padStart(2, '0')}-${m[1].padStart(2, '0')}` : '';
}

export function repetitionCell(value) {
  const t = String(value ?? '').trim();
  if (/n[ée]ant/i.test(t)) return 'Néant';
  const d = /\d/.exec(t);
  return d ? REPETITIONS[Number(d[0])] : t;
}

const yearCell = (t) => (/^\d{4}$/.test(t) ? Number(t) : t);

function proposalCell(key, t) {
  if (key === 'p_transf') return /^[o1xv]/i.test(t);
  if (key === 'p_red1' || key === 'p_red2' || key === 'p_red3') return repetitionCell(t);
  if (key === 'p_anRec' || key === 'p_an7') return yearCell(t);
  return t;
}

// ---------------------------------------------------------------- rows

/*
 * The reading of the whole file, before anything changes: { ok: false, error } for a file that
 * cannot be imported, else a plan { cols, classId, next: 1, drafts: [], ignored: [] } that
 * readSlice fills.
 */
export function startImport(rows, classId) {
  if (!Array.isArray(rows) || rows.length < 2) return { ok: false, error: TEXTS.empty };
  const cols = findColumns(rows[0]);
  const problem = columnsProblem(cols, !!classId);
  if (problem) return { ok: false, error: problem };
  return { ok: true, cols, classId: classId || '', rows, next: 1, drafts: [], ignored: [] };
}

const cellOf = (row, i) => (i === undefined ? '' : String(row[i] ?? '').trim());

// Reads data rows from plan.next, at most COUNT of them; answers true when the file is done.
export function readSlice(doc, plan, count = Infinity) {
  const classes = (doc.classes || []).filter(Boolean);
  const byLabel = new Map(classes.map((c) => [foldTitle(c.lib), c]));
  const { cols, rows } = plan;
  const end = Math.min(rows.length, plan.next + count);
  const proposalKeys = Object.keys(cols).filter((k) => k.startsWith('p_'));
  for (let i = plan.next; i < end; i++) {
    const row = rows[i] || [];
    const n = i + 1;
    const nom = cellOf(row, cols.nom);
    const prenoms = cellOf(row, cols.prenoms);
    if (!nom || !prenoms) { plan.ignored.push(TEXTS.missingName(n)); continue; }
    const label = cellOf(row, cols.classe);
    // A file that names classes but not this row's: the row waits for the user's choice in the
    // preview instead of going silently into the class chosen on the page.
    const unclassed = cols.classe !== undefined && !label;
    const cls = label ? byLabel.get(foldTitle(label)) : unclassed ? null : classes.find((c) => c.id === plan.classId);
    if (!cls && !unclassed) { plan.ignored.push(TEXTS.unknownClass(n, label)); continue; }
    const sexe = cellOf(row, cols.sexe).toLowerCase();
    const proposal = {};
    for (const key of proposalKeys) {
      const t = cellOf(row, cols[key]);
      if (t) proposal[key] = proposalCell(key, t);
    }
    plan.drafts.push({
      line: n,
      ...(unclassed ? { unclassed: true } : {}),
      student: {
        nom, prenoms, sexe: sexe.startsWith('f') ? 'F' : sexe.startsWith('m') ? 'M' : '',
        naiss: cellDate(cellOf(row, cols.naiss)), lieu: cellOf(row, cols.lieu), classId: cls ? cls.id : '',
        statut: /anc/i.test(cellOf(row, cols.statut)) ? 'Ancien' : 'Nouveau',
        parent: cellOf(row, cols.parent), tel: cellOf(row, cols.tel),
      },
      proposal,
    });
  }
  plan.next = end;
  return plan.next >= rows.length;
}

// The whole file at once (tests and small files).
export function planImport(doc, rows, classId) {
  const plan = startImport(rows, classId);
  if (plan.ok) readSlice(doc, plan);
  return plan;
}

export const unclassedCount = (plan) => plan.drafts.filter((d) => d.unclassed).length;

// The rows without a class cell go into the class CLASS_ID chosen in the preview, or are refused
// when none (or an unknown one) is chosen.
export function settleUnclassed(doc, plan, classId) {
  const cls = (doc.classes || []).find((c) => c && c.id === classId);
  const drafts = [];
  for (const draft of plan.drafts) {
    if (!draft.unclassed) drafts.push(draft);
    else if (cls) drafts.push({ line: draft.line, student: { ...draft.student, classId: cls.id }, proposal: draft.proposal });
    else plan.ignored.push(TEXTS.emptyClass(draft.line));
  }
  plan.drafts = drafts;
  return plan;
}

/*
 * Adds the students of a read plan, each with a new id and matricule and the proposal defaults
 * under its proposal cells; rows still waiting for a class (settleUnclassed) are not added.
 * ctx = { newId() }. The right is the caller's to check first.
 */
export function applyImport(doc, ctx, plan) {
  if (!Array.isArray(doc.students)) doc.students = [];
  if (!doc.propX || typeof doc.propX !== 'object' || Array.isArray(doc.propX)) doc.propX = {};
  const defaults = proposalDefaults(doc.school);
  const hasProposal = Object.keys(plan.cols).some((k) => k.startsWith('p_'));
  const ready = plan.drafts.filter((d) => !d.unclassed);
  for (const draft of ready) {
    const student = { id: ctx.newId(), mat: newMatricule(doc), ...draft.student, photo: '', inapte: [], remise: 0,
      obs: '', sorti: false, arriere: 0 };
    doc.students.push(student);
    doc.propX[student.id] = hasProposal ? { ...defaults, ...draft.proposal } : { ...defaults };
  }
  const n = ready.length;
  return { ok: true, count: n, journal: [{ action: 'Import élèves', detail: `${n} élève(s)` }] };
}

export function importMessage(count, ignored) {
  let message = `${count} élève(s) importé(s).`;
  if (ignored.length) {
    message += '\n\nIgnorés :\n' + ignored.slice(0, 15).join('\n') + (ignored.length > 15 ? '\n…' : '');
  }
  return message;
}
