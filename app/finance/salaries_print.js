// The pay slip (document "paie", A4) and the pay receipts (cards of 148 × 104 mm, four to a
// landscape A4 sheet, document "recu4"), filled from salaryOf.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { formatDateFr, formatMoney, schoolMonthCalendar, SCHOOL_MONTHS } from '../core/values.js';
import { staffLabel } from '../attendance/staff_presence_logic.js';
import { salaryOf } from './salaries_logic.js';

const RECEIPTS_PER_SHEET = 4;

// "OCTOBRE 2026" for school month MONTH.
export function monthCaps(doc, month) {
  const { year } = schoolMonthCalendar(doc?.school?.annee, month);
  return `${SCHOOL_MONTHS[month].toUpperCase()} ${year}`;
}

const row = (label, value, strong = false) => el('tr', { className: strong ? 'strong' : null },
  el('th', null, label), el('td', null, value));
const minus = (n) => `- ${formatMoney(n)}`;
const hourly = (s) => s.mode === 'Horaire';

function signatures(doc, today) {
  return el('div', { className: 'qv-pay-sign' },
    el('div', null, 'Signature de l\'employé'),
    el('div', null, el('div', null, `${doc.school?.ville || ''}, le ${formatDateFr(today)}`), el('div', null, 'La Direction')));
}

export function paySlip(doc, staff, month, today) {
  const pay = salaryOf(doc, staff, month);
  const amounts = hourly(staff)
    ? [row('Jours de présence', String(pay.jours)), row('Heures effectuées', `${pay.heures} h`),
      row('Taux horaire', formatMoney(staff.taux)), row('Salaire horaire', formatMoney(pay.brut))]
    : [row('Salaire de base', formatMoney(pay.brut))];
  const page = el('div', { className: 'qv-pay-slip', dataset: { doc: 'paie' } },
    schoolHeader(doc.school || {}),
    el('h2', null, `FICHE DE PAIE — ${monthCaps(doc, month)}`),
    el('table', { className: 'qv-pay-t' },
      el('thead', null, el('tr', null, ['Nom', 'Fonction', 'Mode de paiement'].map((t) => el('th', null, t)))),
      el('tbody', null, el('tr', null, el('td', null, staffLabel(staff)), el('td', null, staff.fonction || ''), el('td', null, staff.mode || 'Mensuel')))),
    el('table', { className: 'qv-pay-t qv-pay-amounts' }, el('tbody', null,
      amounts,
      row('Indemnités fixes', formatMoney(pay.ind)),
      row('Primes du mois', formatMoney(pay.prime)),
      row('Retenues fixes', minus(pay.ret)),
      row('Autres retenues', minus(pay.rete)),
      row('NET À PAYER', formatMoney(pay.net), true),
      row('Déjà versé', formatMoney(pay.verse)),
      row('Reste à verser', formatMoney(Math.max(0, pay.reste)), true))),
    signatures(doc, today));
  return placeSchoolImages(page, 'paie');
}

function receiptCard(doc, staff, month, today) {
  const pay = salaryOf(doc, staff, month);
  const school = doc.school || {};
  return el('div', { className: 'qv-pay-cell' }, el('div', { className: 'qv-pay-card' },
    el('div', { className: 'qv-pay-school' }, school.nom || ''),
    el('div', { className: 'qv-pay-adr' }, [school.adresse, school.tel ? `Tél : ${school.tel}` : ''].filter(Boolean).join(' — ')),
    el('div', { className: 'qv-pay-band' }, `REÇU DE PAIE — ${monthCaps(doc, month)}`),
    el('table', { className: 'qv-pay-t' }, el('tbody', null,
      row('Prénoms et nom', staffLabel(staff)),
      row('Fonction', staff.fonction || ''),
      hourly(staff) ? row('Heures effectuées', `${pay.heures} h × ${formatMoney(staff.taux)}`) : row('Salaire de base', formatMoney(pay.brut)),
      row('Net à payer', formatMoney(pay.net)),
      row('Montant reçu', formatMoney(pay.verse), true),
      row('Reste à payer', formatMoney(Math.max(0, pay.reste))))),
    signatures(doc, today)));
}

// Sheets of four receipts; a single person's receipt is a sheet of its own.
export function receiptSheets(doc, staffList, month, today) {
  const sheets = [];
  for (let i = 0; i < staffList.length; i += RECEIPTS_PER_SHEET) {
    const sheet = el('div', { className: 'qv-pay-sheet A4L', dataset: { doc: 'recu4' } },
      staffList.slice(i, i + RECEIPTS_PER_SHEET).map((s) => receiptCard(doc, s, month, today)));
    sheets.push(placeSchoolImages(sheet, 'recu4', { logo: false, cachet: false }));
  }
  return sheets;
}
