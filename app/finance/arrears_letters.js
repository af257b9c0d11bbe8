// The printed papers of arrears: the four reminder letters (one A4 page per student, kind
// "relancedoc") and the printed lists of the arrears pages.
import { el } from '../core/ui/dom.js';
import { formatMoney, formatDateFr } from '../core/values.js';
import { placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { studentName } from '../core/shell/search_logic.js';
import { classOf, dueDetail } from './fees_logic.js';
import { receiptNo } from './payments_logic.js';
import { situ, balanceMessage, addDays } from './arrears_logic.js';

export const LETTERS = {
  avis: { icon: '📄', name: "Avis d'impayé", title: "AVIS D'IMPAYÉ" },
  releve: { icon: '📑', name: 'Relevé de situation', title: 'RELEVÉ DE SITUATION FINANCIÈRE' },
  mise: { icon: '⚖️', name: 'Mise en demeure', title: 'MISE EN DEMEURE DE PAYER' },
  notif: { icon: '📱', name: 'Notification aux parents', title: 'NOTIFICATION AUX PARENTS' },
};
export const LETTER_KEYS = Object.keys(LETTERS);

const money = (v) => formatMoney(v);
const addressee = (s) => s.parent || 'Parent / Tuteur';
const p = (text, cls) => el('p', { className: cls || null }, text);

function situationTable(doc, s, sit) {
  const rows = [
    ['Élève', `${studentName(s)}${s.mat ? ` (${s.mat})` : ''}`], ['Classe', classOf(doc, s)?.lib || ''],
    ['Total dû', money(sit.due)], ['Total payé', money(sit.paid)], ['Reste à payer', money(sit.reste), true],
    ['Retard', sit.late > 0 ? `${sit.late} jour(s)` : '—'],
  ];
  return el('table', { className: 'qv-ar-sit' }, el('tbody', null, rows.map(([k, v, strong]) =>
    el('tr', { className: strong ? 'qv-ar-strong' : null }, el('th', null, k), el('td', null, v)))));
}

function grid(header, rows) {
  return el('table', { className: 'qv-ar-grid' },
    el('thead', null, el('tr', null, header.map((h) => el('th', null, h)))),
    el('tbody', null, rows.map((r) => el('tr', null, r.map((v) => el('td', { className: typeof v === 'number' ? 'n' : null }, typeof v === 'number' ? money(v) : v))))));
}

function releveBody(doc, s, sit) {
  const detail = dueDetail(doc, s).map(([lib, v]) => [lib === 'Autres frais de la classe' ? 'Autres frais' : lib, v]);
  const paid = (doc.payments || []).filter((q) => q && q.studentId === s.id && !q.annule)
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0))
    .map((q) => [formatDateFr(q.date), receiptNo(q), q.mode || '', q.ref || '', Number(q.montant) || 0]);
  return [
    situationTable(doc, s, sit),
    el('h4', null, 'Détail du dû'), grid(['Libellé', 'Montant'], detail),
    el('h4', null, 'Paiements reçus'), grid(['Date', 'Reçu', 'Mode', 'Référence', 'Montant'], paid.length ? paid : [['—', '—', '—', '—', '—']]),
    el('h4', null, 'Échéancier'), grid(['Échéance', 'Date limite', 'Montant', 'Situation'],
      sit.rows.map((r) => [r.lib || '', r.d ? formatDateFr(r.d) : '—', r.m, r.status])),
  ];
}

// One letter for one student, at TODAY.
export function letterPage(doc, s, key, today, stamp) {
  const school = doc.school || {};
  const sit = situ(doc, s, today, stamp);
  const l = LETTERS[key] || LETTERS.avis;
  const to = p(`À l'attention de : ${addressee(s)}`);
  const bodies = {
    avis: () => [to, p('Madame, Monsieur,'),
      p('Sauf erreur ou omission de notre part, la situation financière de votre enfant fait apparaître un solde impayé. Nous vous remercions de bien vouloir le régulariser dans les meilleurs délais, auprès de la comptabilité de l\'établissement.'),
      situationTable(doc, s, sit),
      p('Si vous avez déjà réglé ce montant, veuillez présenter votre reçu à la comptabilité. Nous vous prions d\'agréer l\'expression de nos salutations distinguées.')],
    releve: () => releveBody(doc, s, sit),
    mise: () => [to, p('Madame, Monsieur,'),
      p('Malgré nos précédents rappels, la situation financière de votre enfant n\'est pas régularisée :'),
      situationTable(doc, s, sit),
      p(`Nous vous mettons en demeure de régler la totalité du solde avant le ${formatDateFr(addDays(today, 8))} (délai de 8 jours). À défaut, l'établissement se réserve le droit d'appliquer les dispositions de son règlement intérieur et d'engager toute démarche utile au recouvrement.`),
      p('Nous restons à votre disposition pour convenir d\'un échéancier si nécessaire.')],
    notif: () => [el('p', null, el('strong', null, addressee(s))), p(balanceMessage(doc, s, sit)), situationTable(doc, s, sit)],
  };
  const page = el('div', { className: 'qv-ar-letter' + (key === 'releve' ? ' compact' : ''), dataset: { doc: 'relancedoc', student: s.id } },
    schoolHeader(school),
    el('p', { className: 'qv-ar-place' }, `${school.ville || ''}, le ${formatDateFr(today)}`),
    el('h3', { className: 'qv-ar-title' }, l.title),
    el('div', { className: 'qv-ar-body' }, bodies[key in bodies ? key : 'avis']()),
    el('div', { className: 'qv-ar-sign' }, school.directeur ? [p('La Direction'), el('strong', null, school.directeur)] : p('Le Directeur')));
  page.dataset.title = `${l.name} — ${studentName(s)}`;
  placeSchoolImages(page, 'relancedoc');
  return page;
}

// A printed list: title, subtitle, a numbered table (kind "relance" or "liste").
export function listDocument(doc, { title, subtitle, header, rows, landscape = false, kind = 'liste', foot = '' }) {
  const page = el('div', { className: 'qv-ar-list' + (landscape ? ' A4L' : ''), dataset: { doc: kind } },
    schoolHeader(doc.school || {}),
    el('h3', { className: 'qv-ar-title' }, title), el('p', { className: 'qv-ar-sub' }, subtitle),
    grid(header, rows), foot ? el('p', { className: 'qv-ar-foot' }, foot) : null);
  page.dataset.title = title;
  placeSchoolImages(page, kind);
  return page;
}
