// Tab "Avances" of an employee: the salary advances kept for follow-up only (they change no salary;
// a deduction is made with the exceptional deduction of a payment).
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { can, currentUser, isReadOnly } from '../core/accounts/session.js';
import { findPage } from '../core/shell/registry.js';
import { addStaffAction } from '../core/staff/staff_hooks.js';
import { el, button } from '../core/ui/dom.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { formatDateFr, formatMoney, newId, todayIso } from '../core/values.js';
import { staffLabel } from '../attendance/staff_presence_logic.js';
import { VIEW_RIGHT, MANAGE_RIGHT } from './salaries_logic.js';
import { advancesOf, openAdvances, addAdvance, toggleAdvance, deleteAdvance } from './salaries_locks_logic.js';
import { mayTakeMoney } from './finance_ui.js';

const context = () => ({ user: currentUser(), today: todayIso(), now: new Date().toISOString(), newId: () => newId(), hooks: {} });
const staffOf = (id) => (db().staff || []).find((s) => s && s.id === id) || null;

function newAdvanceDialog(staff, redraw) {
  const date = el('input', { type: 'date', className: 'qv-input', value: todayIso(), attrs: { 'aria-label': 'Date' } });
  const amount = el('input', { className: 'qv-input', inputMode: 'numeric', attrs: { 'aria-label': 'Montant (FCFA)' } });
  const reason = el('input', { className: 'qv-input', attrs: { 'aria-label': 'Motif' } });
  const f = (label, input) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), input);
  void openDialog(`Nouvelle avance — ${staffLabel(staff)}`, el('div', { className: 'qv-form' }, f('Date', date), f('Montant (FCFA)', amount), f('Motif', reason)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: async () => {
      const r = addAdvance(db(), context(), { staffId: staff.id, date: date.value, montant: amount.value, motif: reason.value });
      if (!r.ok) { finishOperation(r, { redraw: false }); return false; }
      await finishOperation(r, { now: true, redraw: false });
      redraw();
      return true;
    } },
  ], 480);
}

function advancesDialog(staffId) {
  const body = el('div', { className: 'qv-adv' });
  const draw = () => {
    const staff = staffOf(staffId);
    // Nothing is changed from the register's read-only page nor in a window that does not write.
    const manage = can(MANAGE_RIGHT) && mayTakeMoney() && !isReadOnly(findPage('personnel'));
    body.replaceChildren(
      el('p', { className: 'qv-hint' }, 'Les avances sont enregistrées ici pour le suivi. Elles ne modifient pas le calcul des salaires : pour déduire une avance, utilisez la « Retenue exceptionnelle » lors du versement du salaire.'),
      el('p', null, el('strong', null, `Avances en cours : ${formatMoney(openAdvances(staff))}`)),
      manage ? button('➕ Nouvelle avance', () => newAdvanceDialog(staff, draw)) : null,
      el('table', { className: 'qv-table' },
        el('thead', null, el('tr', null, ['Date', 'Montant', 'Motif', 'État', ''].map((t) => el('th', null, t)))),
        el('tbody', null, advancesOf(staff).map((a) => el('tr', null,
          el('td', null, formatDateFr(a.date)), el('td', { className: 'n' }, formatMoney(a.montant)), el('td', null, a.motif || ''),
          el('td', null, a.rembourse ? 'Remboursée' : 'En cours'),
          el('td', null, manage ? [
            button(a.rembourse ? 'Rouvrir' : 'Marquer remboursée', async () => {
              await finishOperation(toggleAdvance(db(), context(), { staffId, id: a.id }), { now: true, redraw: false });
              draw();
            }, 'sec'),
            button('Supprimer', async () => {
              if (!await confirmDialog(`Supprimer cette avance de ${formatMoney(a.montant)} ?`, 'Supprimer')) return;
              await finishOperation(deleteAdvance(db(), context(), { staffId, id: a.id }), { now: true, redraw: false });
              draw();
            }, 'bad'),
          ] : null))))));
  };
  draw();
  void openDialog(`Avances — ${staffLabel(staffOf(staffId))}`, body, [{ t: 'Fermer' }], 720);
}

addStaffAction((staff) => (can(VIEW_RIGHT) ? button('Avances', () => advancesDialog(staff.id), 'sec') : null));
