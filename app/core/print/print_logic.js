// What every printed document shares, without the page: document kinds, where the logo and the
// stamp go, the size limits of their boxes, and the title proposed for the PDF file.
import { foldText } from '../values.js';

export const DOC_KINDS = {
  bulletin: 'Bulletins', defblanc: 'Bulletin vierge', liste: 'Liste', releve: 'Relevé de notes',
  attestation: 'Attestation', edt: 'Emploi du temps', edt360: 'Emploi du temps', appel: "Feuille d'appel",
  fverif: 'Fiche de vérification', prop: 'Proposition de passage', paie: 'Fiche de paie',
  certtr: 'Certificat de transfert', certmed: 'Certificat médical', dispo: 'Plan de salle', recu: 'Reçu',
  recu4: 'Reçus', carte: 'Cartes scolaires', dossier: 'Dossier élève', fiche: "Fiche d'inscription",
  stats: 'Statistiques', atthon: 'Attestation', relancedoc: 'Lettre de relance', relance: 'Liste de relance',
  pret: 'Prêt au personnel',
  attadm: 'Attestation', fnotes: 'Fiche de notes', emarg: 'Émargement',
};

export const kindLabel = (kind) => (Object.hasOwn(DOC_KINDS, kind) ? DOC_KINDS[kind] : '');

export const IMAGES = ['logo', 'cachet'];

export const GLOBAL_PLACEMENT = { logo: { x: 8, y: 6, w: 24 }, cachet: { x: 132, y: 198, w: 36 } };
export const KIND_PLACEMENTS = {
  bulletin: { logo: { x: 64, y: 3, w: 18 }, cachet: { x: 96, y: 166, w: 26 } },
  carte: { logo: { x: 43, y: 2, w: 10 }, cachet: { x: 62, y: 38, w: 14 } },
  attestation: { logo: { x: 12, y: 10, w: 30 }, cachet: { x: 200, y: 150, w: 42 } },
  recu: { logo: { x: 6, y: 5, w: 18 }, cachet: { x: 110, y: 100, w: 30 } },
  paie: { logo: { x: 6, y: 5, w: 18 }, cachet: { x: 120, y: 120, w: 32 } },
  relancedoc: { logo: { x: 8, y: 6, w: 22 }, cachet: { x: 140, y: 250, w: 34 } },
  pret: { logo: { x: 8, y: 6, w: 22 }, cachet: { x: 140, y: 245, w: 34 } },
  attadm: { logo: { x: 95, y: 24, w: 20 }, cachet: { x: 120, y: 222, w: 36 } },
  atthon: { logo: { x: 138, y: 16, w: 22 }, cachet: { x: 210, y: 150, w: 38 } },
  appel: { logo: { x: 8, y: 5, w: 17 }, cachet: { x: 240, y: 150, w: 36 } },
};

// The size settings of each image in `school`.
export const SCALE_KEYS = { logo: 'logoScale', cachet: 'cachetScale' };

export const STEP_UP = 1.15;
export const STEP_DOWN = 1 / 1.15;
export const STEP_MIN_MM = 4;
export const STEP_MAX_MM = 120;
export const WHEEL_MIN_MM = 5;
export const DRAG_MIN_MM = 8;
export const FACTOR_MIN = 0.2;
export const TITLE_MAX = 120;

export const round1 = (n) => Math.round(n * 10) / 10;
export const mm = (n) => `${round1(n).toFixed(1)}mm`;

function validNumbers(record) {
  const out = {};
  if (!record || typeof record !== 'object') return out;
  for (const key of ['x', 'y', 'w']) if (Number.isFinite(record[key])) out[key] = record[key];
  return out;
}

// Global default, then the kind's default, then the override stored in `pos`; a stored member that
// is not a number leaves the level beneath it in force.
export function resolvePlacement(pos, kind, image) {
  const own = Object.hasOwn(KIND_PLACEMENTS, kind) ? KIND_PLACEMENTS[kind][image] : null;
  const stored = pos && typeof pos === 'object' && Object.hasOwn(pos, kind) ? pos[kind]?.[image] : null;
  return { ...GLOBAL_PLACEMENT[image], ...own, ...validNumbers(stored) };
}

// A percentage of the settings; a missing one is 100 %, and none shrinks an image below a fifth.
export function sizeFactor(percent) {
  const n = typeof percent === 'number' ? percent : Number(String(percent ?? '').replace(',', '.'));
  const value = percent === undefined || percent === null || percent === '' || !Number.isFinite(n) ? 100 : n;
  return Math.max(FACTOR_MIN, value / 100);
}

export const imageFactor = (school, image) => sizeFactor(school?.[SCALE_KEYS[image]]);

// The box of an image: left, top and width on the page, in millimetres with one decimal.
export function boxStyle(placement, factor) {
  return { left: mm(placement.x), top: mm(placement.y), width: mm(placement.w * factor) };
}

// ➖ and ➕ act on the width shown on the page.
export function steppedWidth(shown, up) {
  const next = shown * (up ? STEP_UP : STEP_DOWN);
  return Math.min(STEP_MAX_MM, Math.max(STEP_MIN_MM, next));
}

// Scrolling up widens by one millimetre.
export function wheelWidth(shown, deltaY) {
  return Math.max(WHEEL_MIN_MM, shown + (deltaY < 0 ? 1 : -1));
}

export function dragWidth(startWidth, travelMm) {
  return Math.max(DRAG_MIN_MM, startWidth + travelMm);
}

// What is stored for a box shown at LEFT, TOP with the width SHOWN: the width before the size factor.
export function placementRecord(left, top, shown, factor) {
  return { x: round1(left), y: round1(top), w: round1(shown / factor) };
}

// Stores RECORD as the override of KIND and IMAGE in the document's `pos`.
export function storePlacement(doc, kind, image, record) {
  if (!doc.pos || typeof doc.pos !== 'object' || Array.isArray(doc.pos)) doc.pos = {};
  const own = doc.pos[kind] && typeof doc.pos[kind] === 'object' ? doc.pos[kind] : {};
  doc.pos[kind] = { ...own, [image]: { ...record } };
  return doc.pos[kind][image];
}

// A page is 210 mm wide, 297 mm in landscape, or the width its "data-wmm" gives.
export function pageWidthMm({ landscape = false, wmm = '' } = {}) {
  const n = Number(String(wmm ?? '').replace(',', '.'));
  if (wmm !== '' && wmm !== null && Number.isFinite(n) && n > 0) return n;
  return landscape ? 297 : 210;
}

// Texts that go into a file name: no character a file system refuses, no line breaks.
export function cleanText(text) {
  return String(text ?? '')
    .replace(/[\u2013\u2014]/g, '-')
    .replace(/[\\/:*?"<>|\r\n\t]/g, ' ')
    .replace(/ {2,}/g, ' ')
    .trim();
}

// Dialogs that only ask how to print do not name what is printed.
const IGNORED_TITLES = ["format d'impression", 'confirmation', 'impression', 'options'];
export function namesDocument(title) {
  const start = String(title ?? '').trim().toLowerCase().replace(/[\u2019\u02bc]/g, "'");
  return !IGNORED_TITLES.some((p) => start.startsWith(p));
}

// Upper-case letters and digits only, without accents: the form in which names are looked for.
export const reduceText = (text) => foldText(text).toUpperCase().replace(/[^A-Z0-9]/g, '');

const firstWord = (text) => String(text ?? '').trim().split(/\s+/)[0] || '';

// The registered student whose name the text holds; the longest name wins, then the register order.
export function findStudent(text, students) {
  const reduced = reduceText(text);
  let best = null;
  let bestLength = -1;
  for (const s of students || []) {
    if (!s) continue;
    const surname = reduceText(s.nom);
    if (surname.length < 3 || !reduced.includes(surname)) continue;
    const given = reduceText(firstWord(s.prenoms));
    if (given && !reduced.includes(given)) continue;
    const length = surname.length + given.length;
    if (length > bestLength) {
      best = s;
      bestLength = length;
    }
  }
  return best;
}

export function studentPart(student) {
  return cleanText(`${student.nom ?? ''} ${student.prenoms ?? ''}`)
    .replace(/ /g, '-')
    .replace(/[^\p{L}\p{N}_.-]/gu, '')
    .replace(/-{2,}/g, '-')
    .replace(/^-+|-+$/g, '');
}

const SCHOOL_MONTHS_UPPER = ['OCTOBRE', 'NOVEMBRE', 'DECEMBRE', 'JANVIER', 'FEVRIER', 'MARS', 'AVRIL', 'MAI', 'JUIN'];
const TERM = /(1ER|2EME|3EME|2E|3E)(TRIMESTRE|SEMESTRE)/;

// The words of a text, folded and upper-cased, one space apart and at both ends.
const wordsOf = (text) => ` ${foldText(text).toUpperCase().replace(/[^A-Z0-9]+/g, ' ').trim()} `;

// The period a report card names: { term } such as "1ERTRIMESTRE", { month }, { annual }, or {}.
// A month counts only as a word of its own, so "PRIMAIRE" does not name May nor "MARSEILLE" March.
export function reportPeriod(reducedText, reducedTitle, words = '') {
  const term = reducedText.match(TERM);
  if (term) return { term: term[0] };
  const month = SCHOOL_MONTHS_UPPER.find((m) => (words ? words.includes(` ${m} `) : reducedText.includes(m)));
  if (month) return { month };
  if (reducedTitle.includes('ANNUEL') || reducedTitle.includes('ANNEE')) return { annual: true };
  return {};
}

function reportBase(period) {
  if (period.month) return `Bulletin_${cleanText(period.month[0] + period.month.slice(1).toLowerCase())}`;
  if (period.annual) return 'Bulletin_Annuel';
  return 'Bulletin_Trimestriel' + (period.term ? `_${cleanText(period.term).toLowerCase()}` : '');
}

const REPORT_KINDS = new Set(['bulletin', 'bulletin_eval']);
const RECEIPT_KINDS = new Set(['recu', 'recu4']);
const ATTESTATION_KINDS = new Set(['attestation', 'atthon']);
const CERTIFICATES = {
  certfreq: 'Certificat_Fréquentation_', certtr: 'Certificat_Transfert_', certmed: 'Fiche_Visite_Médicale_',
};

// The title of the dialogs and the document alone, before any student's name.
export function generalTitle({ dialogTitles = [], kind = '', heading = '' }) {
  const named = dialogTitles.filter(namesDocument);
  const candidate = named.length ? cleanText(named[named.length - 1]) : '';
  const label = kindLabel(kind);
  if (candidate) return candidate.length < 4 && label ? `${label} - ${candidate}` : candidate;
  return cleanText(heading) || label || 'Document';
}

function studentTitle({ kind, text, count, students, classes, today }, general) {
  const perStudent = REPORT_KINDS.has(kind) || RECEIPT_KINDS.has(kind) || ATTESTATION_KINDS.has(kind)
    || Object.hasOwn(CERTIFICATES, kind);
  if (!perStudent) return '';
  const student = findStudent(text, students);
  if (!student) return '';
  const who = studentPart(student);
  if (RECEIPT_KINDS.has(kind)) return `Reçu_${who}_${today}`;
  if (ATTESTATION_KINDS.has(kind)) return `Attestation_${who}_${today}`;
  if (Object.hasOwn(CERTIFICATES, kind)) return CERTIFICATES[kind] + who;
  const base = reportBase(reportPeriod(reduceText(text), reduceText(general), wordsOf(text)));
  if (count <= 1) return `${base}_${who}`;
  const cls = (classes || []).find((c) => c && c.id === student.classId);
  const label = cls ? cleanText(cls.lib) : '';
  return label ? `${base}_${label}` : '';
}

/*
 * The title proposed for the PDF. FACTS: dialogTitles (open dialogs, the newest last), kind (the
 * "data-doc" of the first document), heading (its first heading), text (its text), count (number
 * of documents), students and classes of the register, today (yyyy-mm-dd), and own: the title
 * that a set of documents gives itself (a batch that no single student names), which wins.
 */
export function documentTitle(facts) {
  const own = cleanText(facts.own);
  if (own) return own.slice(0, TITLE_MAX);
  const general = generalTitle(facts);
  return studentTitle(facts, general) || general.slice(0, TITLE_MAX);
}
