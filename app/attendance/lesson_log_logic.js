// The lesson log ("cahier de texte"): the lessons a class has on a date (consecutive periods of one
// subject form one lesson), who may write for a subject, the entries and their attached PDFs
// (stored once by content, removed with the last entry that uses them), and the fitting of the
// compact printout. Pure functions on the document; operations answer for finishOperation.
import { sha256, toHex } from '../core/sha256.js';
import { compareFr, newId } from '../core/values.js';
import { classSubjects, subjectTeacher } from '../core/accounts/rights.js';
import { periodList, lessonsOfClassOnWeekday, weekdayOf } from './timetable_logic.js';

export const PDF_MAX = 4 * 1024 * 1024;
export const LOG_TEXTS = {
  noDate: 'Choisissez la date.',
  noTitle: 'Indiquez le titre ou le chapitre.',
  notYours: 'Action non autorisée pour cette matière.',
  pdfTooBig: 'PDF trop volumineux (4 Mo maximum).',
  notPdf: 'Ce fichier n\'est pas un PDF.',
  missing: 'Entrée introuvable.',
  saved: 'Enregistré.',
};

const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const fail = (error, journal = []) => ({ ok: false, error, journal });

// ---------------------------------------------------------------- lessons and their labels

// "07h45-08h45" → ["07h45", "08h45"]; split at the first dash of any kind.
function labelParts(label) {
  const m = /^(.*?)\s*[-–—]\s*(.*)$/.exec(String(label ?? '').trim());
  return m ? [m[1], m[2]] : [String(label ?? '').trim(), ''];
}

// The label of periods start … end: the start's first part and the end's second one.
export function spanLabel(periods, start, end) {
  const first = labelParts(periods[start]?.label)[0];
  const [endFirst, endSecond] = labelParts(periods[end]?.label);
  return `${first} → ${endSecond || endFirst}`;
}

/*
 * The lessons of a class on a date: [{ subjectId, start, end, n, label }] by first period. A slot
 * of the same subject on the period right after the previous lesson's end extends it; a break
 * between two periods keeps them apart (its own index lies between them).
 */
export function lessonsOfDay(doc, classId, isoDate) {
  const periods = periodList(doc);
  const out = [];
  for (const slot of lessonsOfClassOnWeekday(doc, classId, weekdayOf(isoDate))) {
    const last = out[out.length - 1];
    if (last && last.subjectId === slot.subjectId && slot.periode === last.end + 1) {
      last.end += 1;
      last.n += 1;
    } else {
      out.push({ subjectId: slot.subjectId, start: slot.periode, end: slot.periode, n: 1 });
    }
  }
  for (const lesson of out) lesson.label = spanLabel(periods, lesson.start, lesson.end);
  return out;
}

// An entry's lesson: "" without an hour, else its span, with " (n h)" beyond one period.
export function entryLessonLabel(doc, entry) {
  if (!Number.isInteger(entry?.per)) return '';
  const nb = Number.isInteger(entry.nb) && entry.nb > 1 ? entry.nb : 1;
  return spanLabel(periodList(doc), entry.per, entry.per + nb - 1) + (nb > 1 ? ` (${nb} h)` : '');
}

// ---------------------------------------------------------------- who writes

// Administrators and directors for every subject; a teacher for the subjects he teaches.
export function mayWriteFor(doc, user, subject) {
  if (!user || !subject) return false;
  if (user.role === 'A' || user.role === 'D') return true;
  if (user.role !== 'E' || !user.staffId) return false;
  return subjectTeacher(doc, subject)?.id === user.staffId;
}

export const writableSubjects = (doc, user, classId) => classSubjects(doc, classId).filter((s) => mayWriteFor(doc, user, s));

// ---------------------------------------------------------------- attached files

export const safeFileName = (name) => String(name ?? '').replace(/[\\/:*?"<>|]/g, '_');
export const pdfKilobytes = (size) => Math.max(1, Math.round(Number(size) / 1024));
export const pdfFid = (bytes) => toHex(sha256(bytes)).slice(0, 24);

// The refusal of a chosen file, or '' when it may be attached.
export function pdfProblem(bytes) {
  if (bytes.length > PDF_MAX) return LOG_TEXTS.pdfTooBig;
  const head = String.fromCharCode(...bytes.subarray(0, 5));
  return head === '%PDF-' ? '' : LOG_TEXTS.notPdf;
}

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

export function storedPdfBytes(doc, fid) {
  const file = isObject(doc.pdfs) ? doc.pdfs[fid] : null;
  if (!file || typeof file.data !== 'string') return null;
  const text = atob(file.data);
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

// The file stored under its content's hash (once, however many entries use it): its reference.
function storePdf(doc, { bytes, name }) {
  const fid = pdfFid(bytes);
  if (!isObject(doc.pdfs)) doc.pdfs = {};
  const clean = safeFileName(name) || 'exercices.pdf';
  if (!doc.pdfs[fid]) doc.pdfs[fid] = { name: clean, size: bytes.length, data: base64(bytes) };
  return { fid, name: clean, size: bytes.length };
}

// Files no entry of any year refers to any more leave the document, and so its backups.
export function prunePdfs(doc) {
  if (!isObject(doc.pdfs)) return 0;
  const used = new Set(list(doc.cahier).map((e) => e.pdf?.fid).filter(Boolean));
  let removed = 0;
  for (const fid of Object.keys(doc.pdfs)) {
    if (!used.has(fid)) {
      delete doc.pdfs[fid];
      removed++;
    }
  }
  return removed;
}

// ---------------------------------------------------------------- the entries

const subjectById = (doc, id) => list(doc.subjects).find((s) => s.id === id) || null;
const classById = (doc, id) => list(doc.classes).find((c) => c.id === id) || null;
const cahierOf = (doc) => (Array.isArray(doc.cahier) ? doc.cahier : (doc.cahier = []));

function refusal(subject) {
  return fail(LOG_TEXTS.notYours, [{ action: 'Accès refusé', detail: `cahier : ${subject?.lib || ''}`,
    extra: { r: 'REFUSÉ', o: 'permission', id: 'cahier' } }]);
}

/*
 * Saves the entry dialog. input: { id (editing), classId, subjectId, date, per ('' or an index),
 * nb, split (one entry per period), titre, contenu, travail, pourLe, pdf ({bytes, name} chosen),
 * removePdf }. ctx: { user, now (ISO time), annee }.
 */
export function saveEntry(doc, ctx, input) {
  const date = String(input.date || '');
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return fail(LOG_TEXTS.noDate);
  const titre = String(input.titre ?? '').trim();
  if (!titre) return fail(LOG_TEXTS.noTitle);
  const subject = subjectById(doc, input.subjectId);
  const cls = classById(doc, input.classId);
  if (!cls || !subject || subject.classId !== cls.id || !mayWriteFor(doc, ctx.user, subject)) return refusal(subject);
  if (input.pdf) {
    const problem = pdfProblem(input.pdf.bytes);
    if (problem) return fail(problem);
  }
  const per = Number.isInteger(input.per) ? input.per : '';
  const nb = per !== '' && Number.isInteger(input.nb) && input.nb > 1 ? input.nb : 1;
  const fields = {
    titre, contenu: String(input.contenu ?? ''), travail: String(input.travail ?? ''),
    pourLe: /^\d{4}-\d{2}-\d{2}$/.test(String(input.pourLe || '')) ? input.pourLe : '',
  };
  const entries = cahierOf(doc);
  if (input.id) {
    const entry = entries.find((e) => e.id === input.id);
    if (!entry) return fail(LOG_TEXTS.missing);
    const before = subjectById(doc, entry.subjectId);
    if (!mayWriteFor(doc, ctx.user, before)) return refusal(before);
    Object.assign(entry, fields, { date, subjectId: subject.id, per, nb });
    if (input.pdf) entry.pdf = storePdf(doc, input.pdf);
    else if (input.removePdf) entry.pdf = null;
    prunePdfs(doc);
    return { ok: true, notice: LOG_TEXTS.saved, ids: [entry.id], journal: [{ action: 'Cahier de texte modifié', detail: titre }] };
  }
  const pdf = input.pdf ? storePdf(doc, input.pdf) : null;
  const teacher = subjectTeacher(doc, subject);
  const spans = input.split && nb > 1 ? Array.from({ length: nb }, (_, i) => [per + i, 1]) : [[per, nb]];
  const made = spans.map(([p, n]) => ({
    id: newId(), annee: ctx.annee, classId: cls.id, subjectId: subject.id, staffId: teacher ? teacher.id : '', date, per: p, nb: n,
    ...fields, pdf: pdf ? { ...pdf } : null, publi: 'Non publiée', by: ctx.user?.login || '', t: ctx.now,
  }));
  entries.push(...made);
  return { ok: true, notice: LOG_TEXTS.saved, ids: made.map((e) => e.id), journal: [{ action: 'Cahier de texte', detail: `${cls.lib} — ${titre}` }] };
}

function writableEntry(doc, ctx, id) {
  const entry = list(doc.cahier).find((e) => e.id === id);
  if (!entry) return { stop: fail(LOG_TEXTS.missing) };
  const subject = subjectById(doc, entry.subjectId);
  return mayWriteFor(doc, ctx.user, subject) ? { entry } : { stop: refusal(subject) };
}

export function deleteEntry(doc, ctx, id) {
  const { entry, stop } = writableEntry(doc, ctx, id);
  if (stop) return stop;
  doc.cahier = doc.cahier.filter((e) => e !== entry);
  prunePdfs(doc);
  return { ok: true, notice: '', journal: [{ action: 'Cahier de texte supprimé', detail: entry.titre }] };
}

export function togglePublished(doc, ctx, id) {
  const { entry, stop } = writableEntry(doc, ctx, id);
  if (stop) return stop;
  const publish = entry.publi !== 'Publiée';
  entry.publi = publish ? 'Publiée' : 'Non publiée';
  return { ok: true, notice: '', journal: [{ action: `Cahier de texte ${publish ? 'publié' : 'dépublié'}`, detail: entry.titre }] };
}

// The page's table: the class's entries of the year matching the filters, newest date first.
export function classEntries(doc, classId, annee, { subjectId = '', month = '' } = {}) {
  return list(doc.cahier).filter((e) => e.classId === classId && e.annee === annee && (!subjectId || e.subjectId === subjectId) &&
    (!month || String(e.date).startsWith(month)))
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : (Number(a.per) || 0) - (Number(b.per) || 0)));
}

// ---------------------------------------------------------------- the compact printout

const TEXT_MAX_MM = 229;

// The entries of a range: the year's, of one class or all, of one teacher or all; by class name,
// date and first period.
export function compactEntries(doc, annee, { from, to, classId = '', staffId = '' }) {
  const classes = new Map(list(doc.classes).map((c) => [c.id, c.lib || '']));
  return list(doc.cahier).filter((e) => e.annee === annee && e.date >= from && e.date <= to &&
    (!classId || e.classId === classId) && (!staffId || e.staffId === staffId))
    .sort((a, b) => compareFr(classes.get(a.classId) || '', classes.get(b.classId) || '') ||
      (a.date < b.date ? -1 : a.date > b.date ? 1 : 0) || (Number(a.per) || 0) - (Number(b.per) || 0));
}

export function courseText(entry) {
  const titre = String(entry.titre ?? '');
  const contenu = String(entry.contenu ?? '');
  return titre && contenu ? `${titre} : ${contenu}` : titre || contenu;
}

export function homeworkText(entry, dateFr) {
  return String(entry.travail ?? '') + (entry.pourLe ? ` (pour le ${dateFr(entry.pourLe)})` : '') + (entry.pdf?.fid ? ' [PDF joint]' : '');
}

/*
 * The font size (points) and the entries per page of the compact printout: the size goes down by
 * half points from 9.5 while the rows' estimated height passes 229 mm, not below 6.5; when they still
 * do not fit, each page holds at least 8 entries.
 */
export function compactFit(texts) {
  const height = (c) => texts.reduce((sum, { course, homework }) => {
    const lines = Math.max(1, Math.ceil(course.length / (78 / (c * 0.176))), Math.ceil(homework.length / (48 / (c * 0.176))));
    return sum + lines * c * 0.3528 * 1.22 + 1.4;
  }, 0);
  let size = 9.5;
  while (height(size) > TEXT_MAX_MM && size > 6.5) size -= 0.5;
  const total = height(size);
  if (!texts.length || total <= TEXT_MAX_MM) return { size, perPage: Math.max(1, texts.length) };
  return { size, perPage: Math.max(8, Math.floor(TEXT_MAX_MM / (total / texts.length))) };
}
