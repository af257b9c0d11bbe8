// What a receipt prints besides the payment itself: running totals at print time, and the batch
// formats with their fallback when a receipt does not fit its card.
import { amount, dueOf } from './fees_logic.js';

export const BATCH_FORMATS = {
  eco: { key: 'eco', name: 'Économique', per: 4, landscape: true, cols: 2, rows: 2, w: 148.5, h: 105, font: 9.5, pad: 1.2,
    desc: '4 reçus par feuille A4 (paysage, 2 × 2)' },
  compact: { key: 'compact', name: 'Compact', per: 6, landscape: false, cols: 2, rows: 3, w: 105, h: 99, font: 9, pad: 1.3,
    desc: '6 reçus par feuille A4 (portrait, 2 × 3)' },
  lisible: { key: 'lisible', name: 'Lisible', per: 2, landscape: true, cols: 2, rows: 1, w: 148.5, h: 210, font: 11.5, pad: 2.6,
    desc: '2 reçus par feuille A4 (paysage, 2 × 1)' },
  indiv: { key: 'indiv', name: 'Individuel', per: 1, landscape: false, desc: '1 reçu par feuille (présentation actuelle)' },
};
export const FORMAT_ORDER = ['compact', 'eco', 'lisible', 'indiv'];
export const FORMAT_KEY = 'qv_recfmt';
export const DEFAULT_FORMAT = 'eco';
export const ADAPTED_TEXT = ' (adapté : le format demandé coupait un reçu)';

export const knownFormat = (key) => (Object.hasOwn(BATCH_FORMATS, key) ? key : DEFAULT_FORMAT);

// fits(formatKey) tells whether every selected receipt fits that format's card.
export function resolveFormat(chosen, fits) {
  const start = FORMAT_ORDER.indexOf(knownFormat(chosen));
  for (const key of FORMAT_ORDER.slice(start)) {
    if (key === 'indiv' || fits(key)) return { key, changed: key !== knownFormat(chosen) };
  }
  return { key: 'indiv', changed: knownFormat(chosen) !== 'indiv' };
}

export const sheetCount = (count, key) => Math.ceil(count / BATCH_FORMATS[knownFormat(key)].per);

// Receipts in sheets of `per` cells; the last sheet keeps its empty cells (null).
export function sheetsOf(items, key) {
  const per = BATCH_FORMATS[knownFormat(key)].per;
  const sheets = [];
  for (let k = 0; k < items.length; k += per) {
    const cells = items.slice(k, k + per);
    while (cells.length < per) cells.push(null);
    sheets.push(cells);
  }
  return sheets;
}

// before counts only lower receipt numbers, so a reprint says the same "already paid"; the
// remainder follows the due of the moment.
export function runningTotals(doc, p, student) {
  const before = (doc.payments || []).filter((q) => q && q !== p && q.id !== p.id && !q.annule
    && q.studentId === p.studentId && amount(q.recu) < amount(p.recu)).reduce((a, q) => a + amount(q.montant), 0);
  const after = before + amount(p.montant);
  const due = student ? dueOf(doc, student) : 0;
  return { before, after, due, rest: Math.max(0, due - after) };
}

// The rows under the amount, for a compact card or the individual receipt.
export function totalRows(doc, p, student, compact, money) {
  const t = runningTotals(doc, p, student);
  const rows = [];
  if (p.payeur) rows.push(['Versé par', p.payeur]);
  if (p.remb) rows.push(['Motif du remboursement', p.motifRemb || '']);
  const beforeLabel = p.remb ? 'Payé avant ce remboursement' : compact ? 'Payé avant ce versement' : 'Déjà payé avant ce versement';
  rows.push([beforeLabel, money(t.before)]);
  if (compact) rows.push(['Total payé / Reste', `${money(t.after)}  /  ${money(t.rest)}`, true]);
  else rows.push(['Nouveau total payé', money(t.after)], ['Nouveau reste à payer', money(t.rest), true]);
  return rows;
}

// The PDF of a batch is named after the batch, not after the student of its first receipt: the
// class when all its receipts are of one class, else the range of their dates.
export function batchTitle(items, classLabel, today) {
  const labels = new Set(items.map((p) => classLabel(p) || ''));
  const [only] = labels;
  if (labels.size === 1 && only) return `Reçus_${only}_${today}`;
  const dates = items.map((p) => String(p.date || '')).filter(Boolean).sort();
  if (!dates.length) return `Reçus_${today}`;
  const [from, to] = [dates[0], dates[dates.length - 1]];
  return from === to ? `Reçus_${from}` : `Reçus_${from}_au_${to}`;
}

// Batch dialog: the lines matching its filters, in the chosen order.
export function batchMatches(doc, f, label) {
  const q = String(f.q || '').toLowerCase();
  const items = (doc.payments || []).filter((p) => p && (f.cancelled || !p.annule) && (!f.unprinted || !p.imprime)
    && (!f.from || p.date >= f.from) && (!f.to || p.date <= f.to)
    && (!f.classId || label(p).classId === f.classId)
    && (!q || label(p).search.includes(q)));
  return items;
}
