// The page "prets" (Prêts au personnel): figures, the instalments falling due, the table of loans,
// the request and rules dialogs; and what falls due shown on the home page and in the bell.
import { db } from '../core/store/store.js';
import { can, hasProfile, pageVisible } from '../core/accounts/session.js';
import { addRights, hasRight } from '../core/accounts/rights.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { addBellSource } from '../core/shell/bell.js';
import { addHomeBlock } from '../core/shell/home.js';
import { navigateTo } from '../core/shell/navigation.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { dataTable } from '../core/ui/table.js';
import { formatMoney, formatDateFr, todayIso } from '../core/values.js';
import {
  STATUSES, pretCfg, figures, upcoming, upcomingText, delayWords, rest, nextInstalment, lateInstalments, monthLabel,
  loansOf, borrowerName,
} from './loans_logic.js';
import { LOAN_RIGHTS, ASK_RIGHT, MANAGE_RIGHT } from './loans_ops.js';
import { openRequestDialog, openRulesDialog } from './loans_request.js';
import { openLoanDialog, openReminderDialog, statusTag, writable } from './loans_dialogs.js';

// Requests and repayments are the accountant's too; the rest stays with the direction.
addRights(LOAN_RIGHTS.filter((r) => r.key !== MANAGE_RIGHT), 'C');
addRights(LOAN_RIGHTS.filter((r) => r.key === MANAGE_RIGHT));

const money = (v) => formatMoney(v);
const byNewest = (a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0);
const shows = (p) => p.statut === STATUSES.granted || p.statut === STATUSES.settled;

function nextCell(loan, today) {
  if (loan.statut !== STATUSES.granted) return '—';
  const next = nextInstalment(loan);
  if (!next) return '—';
  return monthLabel(next.ym) + (lateInstalments(loan, today).length ? ' ⛔' : '');
}

function dueCard(doc, today) {
  const soon = upcoming(doc, today);
  if (!soon.length) return null;
  return el('div', { className: 'qv-card qv-ln-due' }, el('h3', null, '🔔 Échéances proches'),
    el('ul', null, soon.map((u) => el('li', { dataset: { loan: u.loan.id } },
      `${u.name} — ${money(u.amount)} ${delayWords(u.days)} (${formatDateFr(u.date)}) `,
      button('Message de rappel', () => openReminderDialog(u.loan), 'sec'),
      button('Ouvrir', () => openLoanDialog(u.loan.id), 'sec')))));
}

function render(page) {
  const doc = db();
  const today = todayIso();
  const f = figures(doc, today);
  const cfg = pretCfg(doc);
  const tile = (value, label, tone = '') => el('div', { className: `qv-fin-tile ${tone}` }, el('strong', null, value), el('span', null, label));
  page.append(el('div', { className: 'qv-fin-tiles qv-ln-figures' },
    tile(String(f.running), 'prêt(s) en cours'), tile(money(f.toRecover), 'reste à recouvrer'),
    tile(String(f.late), 'en retard', f.late ? 'bad' : ''), tile(String(f.asked), 'demande(s) à traiter')));
  const due = dueCard(doc, today);
  if (due) page.append(due);
  const write = writable();
  page.append(toolbar(
    write && can(ASK_RIGHT) ? button('➕ Nouvelle demande de prêt', () => openRequestDialog(openLoanDialog)) : null,
    write && hasProfile('AD') && can(MANAGE_RIGHT) ? button('⚙ Règles', () => openRulesDialog(), 'sec') : null));
  page.append(dataTable([
    { t: 'Date', render: (p) => formatDateFr(p.date) },
    { t: 'Employé', render: (p) => borrowerName(doc, p) },
    { t: 'Montant', cls: 'n', render: (p) => money(p.montant) },
    { t: 'Reste dû', cls: 'n', render: (p) => (shows(p) ? money(rest(p)) : '—') },
    { t: 'Prochaine échéance', render: (p) => nextCell(p, today) },
    { t: 'Statut', render: (p) => statusTag(p) },
    { t: 'Ouvrir', render: (p) => button('Ouvrir', () => openLoanDialog(p.id), 'sec', { dataset: { loan: p.id } }) },
  ], loansOf(doc).slice().sort(byNewest), { empty: 'Aucun prêt. Cliquez sur « Nouvelle demande de prêt ».' }));
  page.append(el('p', { className: 'qv-hint' }, `Règles actuelles : mensualité ≤ ${cfg.tauxMax} % du net, durée ≤ ${cfg.maxMois} mois, montant ≤ ${cfg.multiple} × le net. Les alertes guident la décision ; seule la Direction peut accorder malgré une alerte. Le versement de l'argent n'est pas enregistré dans les dépenses de l'école.`));
}

registerPage({ id: 'prets', title: 'Prêts au personnel', icon: '🤝', group: 'Personnel', roles: 'ADC', render });

// The people who see the loans page see what falls due, on the home page and in the bell.
const mayWatch = () => {
  const page = findPage('prets');
  return !!page && pageVisible(page);
};

addHomeBlock({
  id: 'prets_echeances', place: 'alerts', roles: 'ADC',
  draw(box) {
    if (!mayWatch()) return;
    const text = upcomingText(upcoming(db(), todayIso()));
    if (!text) return;
    box.append(el('a', { className: 'qv-home-alert qv-ln-home', href: '#/prets', onclick: (e) => { e.preventDefault(); navigateTo('prets'); } }, text));
  },
});

addBellSource(({ user, profile, doc }) => {
  if (!doc || !'ADC'.includes(profile || '-') || !hasRight(doc, user, 'payroll.view')) return null;
  const soon = upcoming(doc, todayIso());
  return { id: 'prets', icon: '🔔', title: `${soon.length} remboursement(s) de prêt à échéance`, count: soon.length,
    desc: soon.map((u) => u.name).join(', '), page: 'prets', btn: 'Voir les prêts' };
});
