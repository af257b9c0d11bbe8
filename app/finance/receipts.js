// The printed receipts: the individual receipt (one per page), the family receipt and the compact
// card of the batch sheets, and the measuring that decides whether a batch format holds them.
import { el } from '../core/ui/dom.js';
import { formatMoney, formatDateFr, todayIso } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { classOf, balanceOf } from './fees_logic.js';
import { receiptNo, studentOf, groupOf, receiptLines } from './payments_logic.js';
import { BATCH_FORMATS, totalRows, sheetsOf, resolveFormat, batchTitle } from './receipts_logic.js';

const money = (v) => formatMoney(v);
const dateText = (p) => 'Date : ' + formatDateFr(p.date) + (p.heure ? ` à ${p.heure}` : '');
const who = (s) => (s ? `${studentName(s)}${s.mat ? ` (${s.mat})` : ''}` : '');
const modeText = (p) => (p.mode || '') + (p.ref ? ` — Réf. ${p.ref}` : '');
const cancelledMark = () => el('div', { className: 'qv-rc-void', attrs: { 'aria-label': 'Reçu annulé' } }, 'ANNULÉ');

function table(rows, cls) {
  return el('table', { className: cls },
    el('tbody', null, rows.map(([label, value, strong]) => el('tr', { className: strong ? 'qv-rc-strong' : null },
      el('th', null, label), el('td', null, value)))));
}

function mainRows(doc, p, s, compact) {
  const months = compact && Array.isArray(p.mois) && p.mois.length
    ? ': ' + p.mois.map((i) => ['', 'Octobre', 'Novembre', 'Décembre', 'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin'][i]).join(', ')
    : '';
  return [
    ['Reçu de', who(s)],
    ['Classe', classOf(doc, s)?.lib || ''],
    ['Motif', (p.motif || '') + months],
    ['Mode de paiement', modeText(p)],
    [p.remb ? 'Montant remboursé' : 'Montant versé', money(Math.abs(p.montant)), true],
    ...totalRows(doc, p, s, compact, money),
  ];
}

function familyBlock(doc, p, lines) {
  const fam = (doc.famPay || []).find((f) => f && f.id === p.fam);
  const total = lines.filter((q) => !q.annule).reduce((a, q) => a + (Number(q.montant) || 0), 0);
  return el('div', { className: 'qv-rc-family' },
    el('p', null, el('strong', null, 'Famille : '), (fam?.nom || '') + (fam?.payeur ? ` — versé par ${fam.payeur}` : '')),
    el('table', { className: 'qv-rc-fam' },
      el('thead', null, el('tr', null, ['Reçu', 'Élève', 'Classe', 'Montant versé', 'Reste à payer'].map((t) => el('th', null, t)))),
      el('tbody', null, lines.map((q) => {
        const s = studentOf(doc, q);
        return el('tr', { className: q.annule ? 'qv-fin-void' : null }, el('td', null, receiptNo(q)), el('td', null, who(s)),
          el('td', null, classOf(doc, s)?.lib || ''),
          el('td', { className: 'n' }, q.annule ? el('s', null, money(q.montant)) : money(q.montant), q.annule ? ' (annulé)' : ''),
          el('td', { className: 'n' }, s ? money(Math.max(0, balanceOf(doc, s))) : ''));
      }), el('tr', { className: 'qv-rc-strong' }, el('td', { colSpan: 3 }, 'TOTAL VERSÉ'), el('td', { className: 'n' }, money(total)),
        el('td', null, '')))),
    el('p', null, el('strong', null, 'Motif : '), (p.motif || '') + ' — ' + modeText(p)));
}

const spanOf = (lines) => {
  const nos = [...new Set(lines.map((q) => q.recu))].sort((a, b) => a - b).map((n) => receiptNo({ recu: n }));
  return nos.length > 1 ? `${nos[0]} à ${nos[nos.length - 1]}` : nos[0] || '';
};

// One receipt on its own page (kind "recu"). A child's line of a family payment has its own
// receipt; lines that share one number (older family payments) print as the family receipt.
export function individualReceipt(doc, payment) {
  const lines = receiptLines(doc, payment);
  return lines.length > 1 ? receiptPage(doc, lines, true) : receiptPage(doc, [payment], false);
}

// The family's grouped receipt: every child's line of the operation, each with its number.
export function familyReceipt(doc, payment) {
  return receiptPage(doc, groupOf(doc, payment).slice().sort((a, b) => (a.recu || 0) - (b.recu || 0)), true);
}

function receiptPage(doc, lines, family) {
  const p = lines[0];
  const s = studentOf(doc, p);
  const voided = lines.every((q) => q.annule);
  const page = el('div', { className: 'qv-rc-page', dataset: { doc: 'recu', recu: String(p.recu) } },
    schoolHeader(doc.school || {}),
    el('div', { className: 'qv-rc-title' },
      el('strong', null, (p.remb ? 'REÇU DE REMBOURSEMENT N° ' : family && lines.length > 1 ? 'REÇUS DE PAIEMENT N° ' : 'REÇU DE PAIEMENT N° ') + (family ? spanOf(lines) : receiptNo(p))),
      el('span', null, dateText(p))),
    el('div', { className: 'qv-rc-body' },
      family ? familyBlock(doc, p, lines) : table(mainRows(doc, p, s, false), 'qv-rc-table'),
      voided ? cancelledMark() : null),
    el('div', { className: 'qv-rc-foot' },
      el('div', null, 'Le déposant'),
      el('div', null, 'Le/La Comptable et cachet', el('small', null, `Établi par ${p.par || ''}`))));
  placeSchoolImages(page, 'recu');
  return page;
}

// The card of a batch cell: the format's size less 1.5 mm, laid out top to bottom, clipped.
export function compactCard(doc, p, key) {
  const f = BATCH_FORMATS[key];
  const s = studentOf(doc, p);
  const school = doc.school || {};
  const card = el('div', {
    className: 'qv-rc-card',
    style: { width: `${f.w - 1.5}mm`, height: `${f.h - 1.5}mm`, fontSize: `${f.font}pt`, '--qv-rc-pad': `${f.pad}mm` },
    dataset: { recu: String(p.recu) },
  },
  el('div', { className: 'qv-rc-chead' },
    school.logo ? el('img', { className: 'qv-rc-logo', src: school.logo, alt: '' }) : null,
    school.ministere ? el('div', { className: 'qv-rc-min' }, school.ministere) : null,
    el('div', { className: 'qv-rc-school' }, school.nom || ''),
    el('div', { className: 'qv-rc-addr' }, (school.adresse || '') + (school.tel ? ` — Tél : ${school.tel}` : ''))),
  el('div', { className: 'qv-rc-band' },
    el('strong', null, (p.remb ? 'REÇU DE REMBOURSEMENT N° ' : 'REÇU N° ') + receiptNo(p)),
    el('span', null, dateText(p))),
  el('div', { className: 'qv-rc-cbody' }, table(mainRows(doc, p, s, true), 'qv-rc-ctable'), p.annule ? cancelledMark() : null),
  el('div', { className: 'qv-rc-cfoot' },
    el('div', null, 'Le déposant'),
    el('div', null, 'Le/La Comptable et cachet', el('small', null, `Établi par ${p.par || ''}`))));
  return card;
}

// Laid out out of sight at the format's size: a card fits when its content needs no more room.
export function cardsFit(doc, payments, key) {
  const box = el('div', { className: 'qv-rc-measure' });
  document.body.append(box);
  try {
    return payments.every((p) => {
      const card = compactCard(doc, p, key);
      box.replaceChildren(card);
      return card.scrollHeight <= card.clientHeight + 1 && card.scrollWidth <= card.clientWidth + 1;
    });
  } finally {
    box.remove();
  }
}

// The documents of a batch: sheets of cards, or individual receipts, in the format that fits.
// Several receipts carry the batch's own title for the PDF.
export function batchDocuments(doc, payments, chosen) {
  const resolved = resolveFormat(chosen, (key) => cardsFit(doc, payments, key));
  const f = BATCH_FORMATS[resolved.key];
  const named = (documents) => {
    if (payments.length > 1 && documents[0]) {
      documents[0].dataset.title = batchTitle(payments, (p) => classOf(doc, studentOf(doc, p))?.lib || '', todayIso());
    }
    return { ...resolved, format: f, documents };
  };
  if (resolved.key === 'indiv') return named(payments.map((p) => individualReceipt(doc, p)));
  const documents = sheetsOf(payments, resolved.key).map((cells) => {
    const sheet = el('div', {
      className: 'qv-rc-sheet' + (f.landscape ? ' A4L' : ''), dataset: { doc: 'recu4', format: resolved.key },
      style: { gridTemplateColumns: `repeat(${f.cols}, ${f.w}mm)`, gridTemplateRows: `repeat(${f.rows}, ${f.h}mm)` },
    }, cells.map((p, k) => el('div', {
      className: 'qv-rc-cell' + ((k + 1) % f.cols === 0 ? ' last-col' : '') + (k >= f.per - f.cols ? ' last-row' : ''),
    }, p ? compactCard(doc, p, resolved.key) : null)));
    return sheet;
  });
  return named(documents);
}
