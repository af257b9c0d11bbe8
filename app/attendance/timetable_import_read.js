// Reading a timetable file chosen in the page: its kind, its bounds, the PDF reader's worker (made
// only when a PDF is read, ended when it answers or takes too long), and the table chosen for
// the class. No DOM: the card hands in the file and shows what comes back.
import { fileBytes } from '../core/formats/zip.js';
import { readDocxTables } from './timetable_import_docx.js';
import { tableOf, pdfTable, chooseTable, IMPORT_TEXTS } from './timetable_import_logic.js';

export const FILE_MAX = 10 * 1024 * 1024;
export const PDF_TIMEOUT_MS = 15000;
export const READ_TEXTS = {
  tooBig: 'fichier trop volumineux (10 Mo au plus)',
  oldWord: 'ce fichier est un ancien document Word (.doc) : ouvrez-le dans Word, « Enregistrer sous » → Document Word (.docx), puis recommencez',
  encrypted: 'ce PDF est protégé par un mot de passe : enregistrez-en une copie sans protection, puis recommencez',
  unreadable: 'PDF illisible ou endommagé',
  noText: 'ce PDF ne contient aucun texte (document scanné ?) : seul un PDF produit par un traitement de texte ou un logiciel d\'emploi du temps peut être lu',
  slow: 'la lecture du PDF a pris plus de 15 secondes : elle a été arrêtée',
  noReader: 'la lecture des PDF n\'est pas disponible dans ce navigateur',
};

// The reader's text, left raw-deflated and in Base64 on the window by the page's loader.
const packedReader = () => (typeof globalThis.QV_PDF_READER === 'string' ? globalThis.QV_PDF_READER : '');

export async function browserPdfWorker(packed = packedReader()) {
  if (!packed || typeof Worker === 'undefined' || typeof DecompressionStream === 'undefined') throw new Error(READ_TEXTS.noReader);
  const binary = atob(packed);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const source = await new Response(stream).blob();
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    return new Worker(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/*
 * The text items of each page of a PDF: [[{x, y, s, size}]]. The worker is given the bytes and
 * ended in every case; after timeoutMs it is ended without an answer.
 */
export function readPdfPages(bytes, { makeWorker = browserPdfWorker, timeoutMs = PDF_TIMEOUT_MS, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  return Promise.resolve().then(makeWorker).then((worker) => new Promise((resolve, reject) => {
    let done = false;
    const end = (fn, value) => {
      if (done) return;
      done = true;
      clearTimer(timer);
      worker.terminate();
      fn(value);
    };
    const timer = setTimer(() => end(reject, new Error(READ_TEXTS.slow)), timeoutMs);
    worker.onmessage = (event) => {
      const answer = event.data || {};
      if (answer.qvPdf !== 1) return;
      if (answer.failure) end(reject, new Error(answer.failure === 'encrypted' ? READ_TEXTS.encrypted : READ_TEXTS.unreadable));
      else end(resolve, Array.isArray(answer.pages) ? answer.pages : []);
    };
    worker.onerror = (event) => {
      event?.preventDefault?.();
      end(reject, new Error(READ_TEXTS.unreadable));
    };
    const copy = bytes.slice();
    worker.postMessage({ qvPdf: 1, bytes: copy }, [copy.buffer]);
  }));
}

const startsWithPdf = (bytes) => bytes.length >= 5 && String.fromCharCode(...bytes.subarray(0, 5)) === '%PDF-';

/*
 * readTimetableFile(file, cls): { table, count, byName } or throws an Error whose message the card
 * shows after "Import impossible : ". options.readPdf replaces the worker (tests).
 */
export async function readTimetableFile(file, cls, { readPdf = readPdfPages } = {}) {
  const name = String(file?.name || '');
  if (Number(file?.size) > FILE_MAX) throw new Error(READ_TEXTS.tooBig);
  if (/\.doc$/i.test(name)) throw new Error(READ_TEXTS.oldWord);
  const bytes = await fileBytes(file);
  if (bytes.length > FILE_MAX) throw new Error(READ_TEXTS.tooBig);
  let candidates;
  if (/\.docx$/i.test(name)) {
    candidates = (await readDocxTables(bytes)).map((t) => ({ rows: tableOf(t.grid), context: t.context }));
  } else if (/\.pdf$/i.test(name) || startsWithPdf(bytes)) {
    const pages = await readPdf(bytes);
    if (!pages.some((items) => items.length)) throw new Error(READ_TEXTS.noText);
    candidates = pages.map((items) => {
      const found = pdfTable(items);
      return found ? { rows: found.rows, context: found.heading } : null;
    });
  } else {
    throw new Error(IMPORT_TEXTS.wrongKind);
  }
  const chosen = chooseTable(candidates, cls);
  if (chosen.error) throw new Error(chosen.error);
  return chosen;
}
