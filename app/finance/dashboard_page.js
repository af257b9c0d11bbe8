// Page "finance", "Tableau de bord financier": read-only cards of the school's money, from
// dashboard_logic.js. The filters are kept until the application is reloaded.
import { db, changeCount } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button } from '../core/ui/dom.js';
import { formatMoney, formatDateFr, todayIso } from '../core/values.js';
import {
  filteredCard, todayCard, monthCard, yearFigures, modeShares, classCard, monthColumns,
} from './dashboard_logic.js';
import { classOrder } from './reports_logic.js';
import { monthYearFr } from './reports_dates.js';
import { monthChart, recoveryBar } from './dashboard_charts.js';

const filters = { from: '', to: '', classId: '' };

const card = (title, ...children) => el('section', { className: 'qv-sh-card qv-db-card' }, el('h2', null, title), ...children);
const figure = (label, value, cls = '') => el('div', { className: 'qv-db-fig ' + cls, dataset: { label } },
  el('strong', null, value), el('span', { className: 'qv-sh-muted' }, label));
const tone = (n, zeroGood = true) => (n < 0 || (!zeroGood && n === 0) ? 'neg' : 'pos');
const money = (n) => formatMoney(n);
const pct = (n) => `${String(n).replace('.', ',')} %`;

function dateInput(label, key) {
  const input = el('input', { type: 'date', className: 'qv-input', value: filters[key], attrs: { 'aria-label': label } });
  input.addEventListener('change', () => { filters[key] = input.value; redrawKeepScroll(); });
  return el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), input);
}

function classSelect() {
  const classes = cycleClasses().slice().sort(classOrder);
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Classe' } },
    el('option', { value: '' }, 'Toutes les classes'), classes.map((c) => el('option', { value: c.id }, c.lib || '')));
  select.value = classes.some((c) => c.id === filters.classId) ? filters.classId : '';
  select.addEventListener('change', () => { filters.classId = select.value; redrawKeepScroll(); });
  return el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Classe'), select);
}

const setFilters = (values) => { Object.assign(filters, values); redrawKeepScroll(); };

function groupList(groups) {
  if (!groups.length) return el('p', { className: 'qv-sh-muted' }, 'Aucune donnée.');
  return el('table', { className: 'qv-db-list' }, el('tbody', null, groups.map((g) => el('tr', null,
    el('td', null, g.label), el('td', { className: 'n' }, money(g.value))))));
}

function filteredBlock(doc, today) {
  const f = filteredCard(doc, filters);
  return [
    card('Encaissements filtrés',
      el('div', { className: 'qv-db-filters' }, dateInput('Du', 'from'), dateInput('Au', 'to'), classSelect(),
        button("Aujourd'hui", () => setFilters({ from: today, to: today }), 'sec'),
        button('Ce mois', () => setFilters({ from: `${today.slice(0, 7)}-01`, to: today }), 'sec'),
        button('Tout', () => setFilters({ from: '', to: '' }), 'sec'),
        button('Réinitialiser', () => setFilters({ from: '', to: '', classId: '' }), 'sec')),
      el('div', { className: 'qv-db-figs' },
        figure(`encaissé (${f.grossN} reçu(s))`, money(f.gross)),
        figure(`remboursé (${f.refundedN})`, money(f.refunded)),
        figure('net encaissé', money(f.net), tone(f.net)),
        figure('reçus annulés', `${f.cancelledN} (${money(f.cancelled)})`),
        figure(`dépenses + salaires${f.outsideClass ? ' (hors filtre classe)' : ''}`, money(f.expenses)),
        figure('solde de caisse (net − dépenses − salaires)', money(f.balance), f.balance < 0 ? 'neg' : ''))),
    el('div', { className: 'qv-db-row3' },
      card('Par utilisateur (net)', groupList(f.byUser)),
      card('Par mode de paiement (net)', groupList(f.byMode)),
      card('À vérifier',
        el('p', null, f.missingProofs ? `${f.missingProofs} paiement(s) sans justificatif ni référence.` : 'Aucun justificatif manquant.'),
        el('p', { className: 'qv-sh-muted' }, 'Voir le détail dans « Journal des paiements » (bouton d\'alertes).'))),
  ];
}

function modesCard(doc) {
  const shares = modeShares(doc);
  return card('Encaissements par mode de paiement', shares.length
    ? el('table', { className: 'qv-db-table' },
      el('thead', null, el('tr', null, ['Mode', 'Montant', 'Part'].map((h, k) => el('th', { className: k ? 'n' : null }, h)))),
      el('tbody', null, shares.map((m) => el('tr', null, el('td', null, m.label), el('td', { className: 'n' }, money(m.value)),
        el('td', { className: 'n' }, `${m.share} %`)))))
    : el('p', { className: 'qv-sh-muted' }, 'Aucun paiement.'));
}

function classesCard(doc, stamp) {
  const rows = classCard(doc, cycleClasses(), stamp);
  return card('Par classe', el('table', { className: 'qv-db-table' },
    el('thead', null, el('tr', null, ['Classe', 'Élèves', 'Dû', 'Encaissé', 'Reste', 'Recouvrement'].map((h, k) => el('th', { className: k && k < 5 ? 'n' : null }, h)))),
    el('tbody', null, rows.map((r) => el('tr', null, el('td', null, r.label), el('td', { className: 'n' }, String(r.students)),
      el('td', { className: 'n' }, money(r.due)), el('td', { className: 'n' }, money(r.paid)), el('td', { className: 'n' }, money(r.rest)),
      el('td', null, recoveryBar(r.pct, r.tone)))))));
}

export function drawDashboard(view) {
  const doc = db();
  const stamp = changeCount();
  const today = todayIso();
  const day = todayCard(doc, today);
  const month = monthCard(doc, today, stamp);
  const year = yearFigures(doc);
  view.append(el('div', { className: 'qv-db' },
    ...filteredBlock(doc, today),
    el('div', { className: 'qv-db-row3' },
      card(`Aujourd'hui — ${formatDateFr(today)}`, el('div', { className: 'qv-db-figs' },
        figure('encaissements du jour', money(day.collected)), figure('nombre de paiements', String(day.count)),
        figure('annulations', String(day.cancellations)), figure('dépenses du jour', money(day.expenses)),
        figure('solde du jour', money(day.balance), tone(day.balance)))),
      card(`Ce mois — ${monthYearFr(today)}`, el('div', { className: 'qv-db-figs' },
        figure('recettes', money(month.recettes)), figure('dépenses', money(month.expenses)),
        figure('bénéfice / solde', money(month.balance), tone(month.balance)),
        figure('impayés (échus à ce jour)', money(month.overdue)), figure('taux de recouvrement', pct(month.rate)))),
      card(`Année scolaire ${doc.school?.annee || ''}`, el('div', { className: 'qv-db-figs' },
        figure('total facturé', money(year.expected)), figure('total encaissé', money(year.collected)),
        figure('total restant', money(year.remaining)), figure('taux de recouvrement', pct(year.rate)),
        figure('total des dépenses', money(year.expenses)), figure('solde', money(year.balance), tone(year.balance))))),
    modesCard(doc),
    classesCard(doc, stamp),
    card('Encaissements par mois', el('div', { className: 'qv-db-chart' }, monthChart(monthColumns(doc))))));
}

registerPage({ id: 'finance', title: 'Tableau de bord financier', icon: '📊', group: 'Finance', roles: 'ADC', ro: 'D', render: drawDashboard });
