// The page "personnel": the staff register, the employee form, the school's discipline list,
// deletion and the printed list. The decisions are in staff_logic.js.
import { db } from '../store/store.js';
import { finishOperation } from '../operations.js';
import { currentUser } from '../accounts/session.js';
import { registerPage } from '../shell/registry.js';
import { el, button, toolbar } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { confirmDialog, formDialog, openDialog } from '../ui/dialogs.js';
import { dataTable } from '../ui/table.js';
import { compareFr, newId, todayIso } from '../values.js';
import { printStaffList } from './staff_print.js';
import { staffActions } from './staff_hooks.js';
import {
  PAGE_ROLES, CIVILITIES, FUNCTIONS, SITUATIONS, PAY_MODES, STAFF_TEXTS, mayEdit, registerRows, staffRecord,
  staffClasses, displayName, withdrawnTag, payText, formValues, saveStaff, checkDeleteStaff, deleteStaff,
  addDiscipline, disciplinesOf,
} from './staff_logic.js';

const FORM_WIDTH = 820;

const context = () => ({ user: currentUser(), today: todayIso(), newId: () => newId() });

const classOptions = (doc) => (doc.classes || []).filter(Boolean).slice()
  .sort((a, b) => (Number(a.niveau) || 0) - (Number(b.niveau) || 0) || compareFr(a.lib, b.lib))
  .map((c) => [c.id, String(c.lib ?? '')]);

function staffFields(doc) {
  return [
    { k: 'civ', label: 'Civilité', type: 'select', opts: CIVILITIES },
    { k: 'nom', label: 'Nom et prénoms', req: true },
    { k: 'fonction', label: 'Fonction', type: 'select', opts: FUNCTIONS },
    { k: 'tel', label: 'Téléphone', type: 'tel' },
    { k: 'embauche', label: "Date d'embauche", type: 'date' },
    { k: 'situation', label: 'Situation (mis à pied ou licencié : plus aucun accès au logiciel ni au portail)',
      type: 'select', opts: SITUATIONS },
    { k: 'sitDate', label: "Date d'effet de la situation", type: 'date' },
    { k: 'sitMotif', label: 'Motif du changement de situation' },
    { k: 'disciplines', label: 'Disciplines enseignées (le nom est écrit une seule fois, on attribue les disciplines)',
      type: 'multi', opts: disciplinesOf(doc) },
    { k: 'classesEns', label: 'Classes où il intervient (cochez : ses disciplines lui sont attribuées dans ces classes, ' +
      'y compris celles créées plus tard)', type: 'multi', opts: classOptions(doc) },
    { k: 'mode', label: 'Mode de paiement', type: 'select', opts: PAY_MODES },
    { k: 'base', label: 'Salaire de base mensuel (FCFA)', type: 'number', min: 0 },
    { k: 'taux', label: 'Taux horaire (FCFA / h)', type: 'number', min: 0 },
    { k: 'hJour', label: 'Heures par jour de présence (mode horaire)', type: 'number', min: 0, step: 0.5 },
    { k: 'indem', label: 'Indemnités fixes (FCFA)', type: 'number', min: 0 },
    { k: 'retenue', label: 'Retenues fixes (FCFA)', type: 'number', min: 0 },
    { k: 'obs', label: 'Observations', type: 'textarea', span: true },
  ];
}

export function openStaffForm(id) {
  const doc = db();
  const staff = id ? staffRecord(doc, id) : null;
  const title = staff ? `Modifier — ${displayName(staff)}` : 'Nouvel employé';
  return formDialog(title, staffFields(doc), formValues(staff), (read) => {
    const result = saveStaff(db(), context(), staff ? staff.id : null, read);
    finishOperation(result);
    return result.ok;
  }, FORM_WIDTH).closed;
}

async function removeStaff(id) {
  const check = checkDeleteStaff(db(), context(), id);
  if (!check.ok) return finishOperation(check);
  if (!await confirmDialog(check.question, 'Supprimer')) return false;
  return finishOperation(deleteStaff(db(), context(), id));
}

function openDisciplines() {
  const shown = el('p', { className: 'qv-st-disc' });
  const refresh = () => { shown.textContent = disciplinesOf(db()).join(' · '); };
  refresh();
  const input = el('input', { type: 'text', className: 'qv-input', placeholder: 'Nouvelle discipline',
    attrs: { 'aria-label': 'Nouvelle discipline' } });
  const add = () => {
    const result = addDiscipline(db(), context(), input.value);
    if (finishOperation(result)) input.value = '';
    refresh();
    input.focus();
  };
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    // The dialog's own Enter would close it; here Enter adds.
    e.preventDefault();
    e.stopPropagation();
    add();
  });
  const body = el('div', { className: 'qv-st-discbox' }, shown,
    el('div', { className: 'qv-st-discadd' }, input, button('Ajouter', add)));
  return openDialog("Disciplines de l'école", body, [{ t: 'Fermer' }], 560).closed;
}

function classTags(doc, staff) {
  const classes = staffClasses(doc, staff);
  if (!classes.length) return '—';
  return el('span', { className: 'qv-st-tags' }, classes.map((c) => el('span', {
    className: 'qv-st-tag' + (c.ticked ? ' qv-st-ticked' : ''),
    title: c.ticked ? STAFF_TEXTS.tickedTip : STAFF_TEXTS.subjectTip,
  }, c.lib)));
}

function columns(doc, edit, today) {
  const cols = [
    { t: 'N°', cls: 'n', render: (s, i) => String(i + 1) },
    { t: 'Nom', render: (s) => el('strong', null, displayName(s)) },
    {
      t: 'Fonction', render: (s) => {
        const tag = withdrawnTag(s, today);
        return el('span', null, String(s.fonction ?? ''), tag ? el('span', { className: 'qv-st-out' }, tag) : null);
      },
    },
    { t: 'Disciplines', render: (s) => (Array.isArray(s.disciplines) && s.disciplines.length ? s.disciplines.join(', ') : '—') },
    { t: 'Classes', render: (s) => classTags(doc, s) },
    { t: 'Téléphone', render: (s) => String(s.tel ?? '') },
    { t: 'Paiement', cls: 'n', render: (s) => payText(s) },
  ];
  cols.push({ t: '', render: (s) => el('span', { className: 'qv-st-actions' }, staffActions(s)) });
  if (edit) {
    cols.push({
      t: '', render: (s) => el('span', { className: 'qv-st-actions' },
        button('Modifier', () => { void openStaffForm(s.id); }, 'sec'),
        button('✕', () => { void removeStaff(s.id); }, 'bad', { title: 'Supprimer', attrs: { 'aria-label': 'Supprimer' } })),
    });
  }
  return cols;
}

function render(view) {
  const doc = db();
  const edit = mayEdit(doc, currentUser());
  const print = button('🖨 Imprimer la liste', () => {
    printStaffList().catch((error) => notify(`Impression impossible : ${error?.message || error}`, true));
  }, 'sec');
  view.append(edit
    ? toolbar(button('➕ Nouvel employé', () => { void openStaffForm(null); }),
      button("📚 Disciplines de l'école", () => { void openDisciplines(); }, 'sec'), print)
    : toolbar(print));
  view.append(dataTable(columns(doc, edit, todayIso()), registerRows(doc), { empty: STAFF_TEXTS.none }));
}

registerPage({ id: 'personnel', title: 'Personnel et enseignants', icon: '👥', group: 'Personnel', roles: PAGE_ROLES, render });

