// The printed papers of a staff loan (kind "pret", A4): the agreement and the repayment schedule.
import { el } from '../core/ui/dom.js';
import { formatMoney, formatDateFr, formatDecimal2 } from '../core/values.js';
import { placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { staffName } from '../core/staff/staff_logic.js';
import { montantLettres } from './loans_words.js';
import { total, lines, monthLabel, staffOf, borrowerName } from './loans_logic.js';

const p = (...children) => el('p', null, ...children);
const article = (title, ...text) => el('p', null, el('strong', null, title), ' ', ...text);
const rateText = (v) => formatDecimal2(v).replace(/,?0+$/, '');
const grantDay = (loan, today) => (loan.accord?.date ? String(loan.accord.date).slice(0, 10) : today);

function grid(header, rows, foot) {
  return el('table', { className: 'qv-ln-grid' },
    el('thead', null, el('tr', null, header.map((h, i) => el('th', { className: i >= 2 ? 'n' : null }, h)))),
    el('tbody', null, rows.map((r) => el('tr', null, r.map((v, i) => el('td', { className: i >= 2 ? 'n' : null }, v))))),
    foot ? el('tfoot', null, el('tr', null, foot.map((v, i) => el('td', { className: i >= 2 ? 'n' : null }, v)))) : null);
}

function page(doc, loan, title, body) {
  const node = el('div', { className: 'qv-ln-doc', dataset: { doc: 'pret', loan: loan.id } },
    schoolHeader(doc.school || {}), el('h3', { className: 'qv-ln-title' }, title), el('div', { className: 'qv-ln-body' }, body));
  node.dataset.title = `${title} — ${borrowerName(doc, loan)}`;
  placeSchoolImages(node, 'pret');
  return node;
}

export function interestClause(loan) {
  const interest = total(loan) - Number(loan.montant || 0);
  if (!(Number(loan.tauxSaisi) > 0) || interest <= 0) return ', sans intérêt';
  const kind = loan.modeInt === 'annuel' ? " l'an sur le capital restant dû" : ' du montant prêté';
  return `, avec un intérêt au taux de ${rateText(loan.tauxSaisi)} %${kind} (${formatMoney(interest)}), soit un total à rembourser de ${formatMoney(total(loan))}`;
}

export function agreementPage(doc, loan, today) {
  const school = doc.school || {};
  const staff = staffOf(doc, loan);
  const sched = loan.sched || [];
  const n = sched.length;
  const first = sched[0]?.ym || loan.debut;
  const last = sched.at(-1)?.ym || loan.debut;
  const mode = loan.modal?.mode || '';
  const cond = String(loan.modal?.cond || '').trim();
  const name = staffName(staff) || '(supprimé)';
  const body = [
    p('Entre les soussignés :'),
    p(el('strong', null, school.nom || "L'établissement"), ', représentée par sa Direction, ci-après « l\'École »,'),
    p('et ', el('strong', null, name), staff?.fonction ? `, ${staff.fonction}` : '', ', ci-après « l\'Emprunteur »,'),
    p('il a été convenu ce qui suit :'),
    article('Article 1 — Objet.', `L'École consent à l'Emprunteur un prêt de ${formatMoney(loan.montant)} (${montantLettres(loan.montant)} francs CFA)`
      + interestClause(loan) + (loan.motif ? `, destiné à : ${loan.motif}` : '') + '.'),
    article('Article 2 — Remboursement.', `Le prêt est remboursé en ${n} mensualité(s) d'environ ${formatMoney(Math.ceil(total(loan) / Math.max(1, n)))}, de ${monthLabel(first)} à ${monthLabel(last)}, selon le mode convenu : ${mode}.`),
    loan.modal?.pers ? grid(['N°', 'Mois', 'Montant'], sched.map((s, i) => [String(i + 1), monthLabel(s.ym), formatMoney(s.du)])) : null,
    cond ? article('Conditions convenues.', cond) : null,
    article('Article 3 — Départ.', "En cas de départ de l'Emprunteur avant le remboursement complet, le solde restant dû est retenu sur les sommes qui lui sont dues et le surplus est payable immédiatement."),
    article('Article 4 — Retard.', 'Toute mensualité non réglée à son échéance reste exigible et sera reportée sur le salaire suivant.'),
    el('p', { className: 'qv-ln-place' }, `${school.ville || ''}, le ${formatDateFr(grantDay(loan, today))}.`),
    el('div', { className: 'qv-ln-signs' },
      el('div', null, el('strong', null, "L'Emprunteur"), el('small', null, '(« Lu et approuvé »)')),
      el('div', null, el('strong', null, 'La Direction'), school.directeur ? el('small', null, school.directeur) : null)),
  ];
  return page(doc, loan, 'CONVENTION DE PRÊT AU PERSONNEL', body);
}

export function schedulePage(doc, loan, today) {
  const rows = lines(loan);
  const sum = (k) => rows.reduce((a, l) => a + l[k], 0);
  const granted = loan.accord?.date ? ` accordé le ${formatDateFr(grantDay(loan, today))}` : '';
  const body = [
    el('p', { className: 'qv-ln-sub' }, `Prêt de ${formatMoney(loan.montant)} (total ${formatMoney(total(loan))})${granted}.`),
    grid(['N°', 'Mois', 'Mensualité', 'Payé', 'Reste'],
      rows.map((l) => [String(l.n), monthLabel(l.ym), formatMoney(l.du), formatMoney(l.paid), formatMoney(l.du - l.paid)]),
      ['', 'Total', formatMoney(sum('du')), formatMoney(sum('paid')), formatMoney(sum('du') - sum('paid'))]),
  ];
  return page(doc, loan, `ÉCHÉANCIER DE REMBOURSEMENT — ${borrowerName(doc, loan)}`, body);
}
