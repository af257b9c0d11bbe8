// Feature entry: the page "frais" (what every student owes, has paid and still owes), the finance
// rights, the first payment of the enrolment form, and the other fee and payment pages.
import { db, changeCount } from '../core/store/store.js';
import { writeNow } from '../core/operations.js';
import { addRights } from '../core/accounts/rights.js';
import { can, currentUser } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { registerPage } from '../core/shell/registry.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { setHomeProvider } from '../core/shell/home.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { reportError } from '../core/ui/errors.js';
import { dataTable } from '../core/ui/table.js';
import { compareFr, todayIso, newId, parseNumber } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { addEnrolmentSection } from '../academics/enrolment_hooks.js';
import { setStudentMoney } from '../academics/students_hooks.js';
import { dueOf, paidOf, balanceOf } from './fees_logic.js';
import { homeFinance } from './overview_logic.js';
import { PAY_RIGHT, CANCEL_RIGHT, MODES, paymentReasons, firstPaymentProblem, recordPayment, receiptNo } from './payments_logic.js';
import { openPaymentDialog, openSituationDialog, openReceiptDialog } from './payments_dialog.js';
import { money, className, restTag, sortedStudents, nowTime, mayTakeMoney } from './finance_ui.js';
import './payments_page.js';
import './batch_dialog.js';
import './schedule_page.js';
import './rates_pages.js';
import './arrears_pages.js';
import './family_payments_page.js';

addRights([{ key: PAY_RIGHT, label: 'Enregistrer un paiement' }, { key: CANCEL_RIGHT, label: 'Annuler / restaurer un reçu' },
  { key: 'finance.view', label: 'Voir la finance' }], 'SC');

// The home page's collected-fees tile and finance block, for those who may see the finance.
setHomeProvider('finance', (students) => (can('finance.view') ? homeFinance(db(), students) : null));

setStudentMoney({
  due: (doc, student) => dueOf(doc, student),
  paid: (doc, student, stamp) => paidOf(doc, student.id, stamp),
  balance: (doc, student, stamp) => balanceOf(doc, student, stamp),
});

// Kept until the application is reloaded.
const view = { classId: '', unpaid: false };

function render(page) {
  const doc = db();
  const classes = cycleClasses().sort((a, b) => compareFr(a.lib, b.lib));
  if (!(doc.classes || []).length) {
    page.append(el('div', { className: 'qv-card' }, 'Créez d\'abord les classes (avec leurs frais).'));
    return;
  }
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Classe' } },
    el('option', { value: '' }, 'Toutes les classes'), classes.map((c) => el('option', { value: c.id }, c.lib || '')));
  select.value = classes.some((c) => c.id === view.classId) ? view.classId : '';
  select.addEventListener('change', () => { view.classId = select.value; redrawKeepScroll(); });
  const unpaid = el('input', { type: 'checkbox', checked: view.unpaid, onchange: (e) => { view.unpaid = e.target.checked; redrawKeepScroll(); } });
  // A window that does not write the store takes no money.
  const pays = mayTakeMoney();
  page.append(toolbar(pays ? button('➕ Nouveau paiement', () => openPaymentDialog('')) : null, select,
    el('label', { className: 'qv-f-check' }, unpaid, ' Impayés seulement')));
  const stamp = changeCount();
  const students = view.classId ? (doc.students || []).filter((s) => s && s.classId === view.classId) : (doc.students || []).filter(Boolean);
  const rows = sortedStudents(students).map((s) => {
    const due = dueOf(doc, s);
    const paid = paidOf(doc, s.id, stamp);
    return { s, due, paid, rest: due - paid };
  }).filter((r) => !view.unpaid || r.rest > 0);
  const sum = (k) => rows.reduce((a, r) => a + r[k], 0);
  page.append(el('p', { className: 'qv-fin-summary' },
    `${rows.length} élève(s) — dû ${money(sum('due'))} — versé ${money(sum('paid'))} — reste ${money(sum('due') - sum('paid'))}`));
  page.append(dataTable([
    { t: 'Élève', render: (r) => el('strong', null, studentName(r.s)) },
    { t: 'Classe', render: (r) => className(r.s) },
    { t: 'Statut', render: (r) => r.s.statut || '' },
    { t: 'Dû', cls: 'n', render: (r) => money(r.due) },
    { t: 'Versé', cls: 'n', render: (r) => money(r.paid) },
    { t: 'Reste', cls: 'n', render: (r) => restTag(r.s) },
    { t: '', render: (r) => el('span', { className: 'qv-fin-line-actions', dataset: { student: r.s.id } },
      pays ? button('Payer', () => openPaymentDialog(r.s.id)) : null, button('Détail', () => openSituationDialog(r.s.id), 'sec')) },
  ], rows, { empty: 'Aucun élève.' }));
}

registerPage({ id: 'frais', title: 'Frais de scolarité', icon: '💵', group: 'Finance', roles: 'ADSC', ro: 'D', render });

// ---------------------------------------------------------------- first payment at enrolment

function firstPaymentValues(container) {
  const v = (k) => container.querySelector(`[data-k="fp-${k}"]`)?.value ?? '';
  return { montant: v('montant'), motif: v('motif'), mode: v('mode'), date: v('date'), ref: v('ref') };
}

addEnrolmentSection({
  id: 'premier_versement',
  render(container, ctx = {}) {
    if (!ctx.isNew || !can(PAY_RIGHT) || !mayTakeMoney()) return;
    ctx.container = container;
    const doc = db();
    const line = el('p', { className: 'qv-fin-hint' });
    const input = (k, props) => el('input', { className: 'qv-input', dataset: { k: `fp-${k}` }, ...props });
    const amount = input('montant', { type: 'text', inputMode: 'decimal', placeholder: 'Laisser vide : aucun versement maintenant' });
    // The due follows the class, status and discount being typed in the form around this part.
    const formValue = (k) => container.closest('.qv-form')?.querySelector(`[data-k="${k}"]`)?.value ?? '';
    const refresh = () => {
      const draft = { id: '', classId: ctx.classId ? ctx.classId() : formValue('classId'), statut: formValue('statut') || 'Nouveau',
        remise: formValue('remise'), arriere: formValue('arriere'), svc: {} };
      const due = dueOf(db(), draft);
      const n = parseNumber(amount.value);
      line.textContent = `Montant dû pour cette inscription : ${money(due)}`
        + (amount.value.trim() && Number.isFinite(n) ? ` - reste après ce versement : ${money(Math.max(0, due - n))}` : '');
    };
    amount.addEventListener('input', refresh);
    setTimeout(() => {
      const form = container.closest('.qv-form');
      form?.addEventListener('change', refresh);
      form?.addEventListener('input', refresh);
      refresh();
    }, 0);
    const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
    container.append(el('div', { className: 'qv-fin-sep' }, 'PREMIER VERSEMENT (facultatif)'),
      line,
      el('div', { className: 'qv-fin-grid' },
        field('Montant versé (FCFA)', amount),
        field('Motif', el('select', { className: 'qv-input', dataset: { k: 'fp-motif' } }, paymentReasons(doc).map((r) => el('option', { value: r }, r)))),
        field('Mode de paiement', el('select', { className: 'qv-input', dataset: { k: 'fp-mode' } }, MODES.map((m) => el('option', { value: m }, m)))),
        field('Date', input('date', { type: 'date', value: todayIso() })),
        field('Référence', input('ref', { type: 'text', placeholder: 'Référence (mobile money, virement...)' }))));
    refresh();
  },
  check(ctx = {}) {
    if (!ctx.container) return '';
    return firstPaymentProblem(firstPaymentValues(ctx.container));
  },
  apply(doc, student, ctx = {}) {
    if (!ctx.container) return [];
    const values = firstPaymentValues(ctx.container);
    if (!String(values.montant).trim()) return [];
    const op = { user: ctx.user || currentUser(), today: todayIso(), time: nowTime(), newId: () => newId(),
      hooks: { notify: (m) => notify(m, true), logOperation } };
    const result = recordPayment(doc, op, { ...values, studentId: student.id, withTime: false, atEnrolment: true }, null, 0);
    if (!result.ok) {
      if (result.error) notify(result.error, true);
      return result.journal;
    }
    const no = receiptNo(result.payment);
    // The form saves the student with its payment right after this; the receipt (or the notice that
    // stands for it) follows only once both are on disk.
    setTimeout(() => {
      writeNow().then((written) => {
        if (!written) return;
        if (ctx.mode === 'print') notify(`Versement enregistré : reçu ${no} (Finances > Journal des paiements).`);
        else setTimeout(() => openReceiptDialog(result.payment.id), 250);
      }, reportError);
    }, 0);
    return result.journal;
  },
});
