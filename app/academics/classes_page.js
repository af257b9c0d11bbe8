// The page "classes": one table per cycle, the class form, deletion and the first-cycle subjects.
// The cycle pages of the shell select a cycle and open this page.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, hasProfile } from '../core/accounts/session.js';
import { hasRight } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog, infoDialog, formDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { compareFr, formatMoney, newId } from '../core/values.js';
import { LEVELS, SERIES, DEFAULT_LEVEL, levelLabel } from './levels.js';
import {
  CLASSES_RIGHT, classById, classesByCycle, classFigures, classCycleText, staffName, saveClass, checkDeleteClass,
  deleteClass, checkFirstCycle, assignFirstCycle,
} from './classes_logic.js';

const FIRST_CYCLE_NOTE = '1er cycle (1re à 6e année) : le titulaire est l\'enseignant unique de la classe. Il enseigne ' +
  'toutes les matières, les retrouve sur son téléphone et saisit des devoirs qu\'il nomme lui-même, avec le barème de ' +
  'son choix (note du trimestre = total des points / total des barèmes).';
const ASSIGN_TIP = 'Ajoute les matières du programme du 1er cycle aux classes de 1re à 6e année qui n\'en ont pas';

export const PAGE_ROLES = 'ADSE';

// Only the administration and the direction see the buttons that change classes and subjects.
export const mayManage = () => hasProfile('AD') && hasRight(db(), currentUser(), CLASSES_RIGHT);

export function operationContext() {
  return { user: currentUser(), newId: () => newId(), hooks: { notify, logOperation } };
}

// The operation has validated and changed the document; what is left is the save, the journal,
// the notice and the redraw. A refusal changes nothing and is shown (the right's refusal already was).
export const finish = finishOperation;

const staffOptions = (doc) => [['', '— aucun —'],
  ...(doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(a.nom, b.nom)).map((s) => [s.id, staffName(s)])];

function classFields(doc) {
  return [
    { k: 'lib', label: 'Libellé de la classe (ex. 9e A)', req: true },
    { k: 'niveau', label: 'Niveau', type: 'select', opts: LEVELS.map((n) => [String(n), levelLabel(n)]) },
    { k: 'serie', label: 'Série (lycée : 10e à 12e année seulement)', type: 'select', opts: SERIES.map((s) => [s.value, s.text]) },
    { k: 'titulaire', label: 'Titulaire — choisir dans le personnel (si déjà enregistré)', type: 'select', opts: staffOptions(doc) },
    { k: 'titulaireNom', label: 'ou écrire le nom du titulaire (ex. M. Coulibaly Adama)',
      ph: 'Utilisé si aucun titulaire n\'est choisi ci-dessus' },
    { k: 'insN', label: 'Inscription — nouveaux élèves (FCFA)', type: 'number', min: 0 },
    { k: 'insA', label: 'Réinscription — anciens élèves (FCFA)', type: 'number', min: 0 },
    { k: 'scolarite', label: 'Scolarité annuelle (FCFA)', type: 'number', min: 0 },
    { k: 'autres', label: 'Autres frais annuels (FCFA)', type: 'number', min: 0 },
  ];
}

export function openClassForm(id) {
  const doc = db();
  const cls = id ? classById(doc, id) : null;
  const values = cls
    ? { ...cls, niveau: String(cls.niveau ?? DEFAULT_LEVEL), serie: cls.serie || '', titulaire: cls.titulaire || '' }
    : { niveau: String(DEFAULT_LEVEL), serie: '', titulaire: '' };
  return formDialog(cls ? 'Modifier la classe' : 'Nouvelle classe', classFields(doc), values, (read) => {
    const result = saveClass(db(), operationContext(), cls ? cls.id : null, read);
    finish(result);
    // A refused value keeps the form open for correction; a refused right closes it.
    return result.ok || !result.error;
  }, 640).closed;
}

async function removeClass(id) {
  const check = checkDeleteClass(db(), operationContext(), id);
  if (!check.ok) return finish(check);
  if (!await confirmDialog(check.question, 'Supprimer')) return false;
  return finish(deleteClass(db(), operationContext(), id));
}

async function assignFirstCycleSubjects() {
  const check = checkFirstCycle(db(), operationContext());
  if (!check.ok) return finish(check);
  if (!await confirmDialog(check.question, 'Attribuer')) return false;
  const result = assignFirstCycle(db(), operationContext());
  if (!finish(result)) return false;
  await infoDialog(result.report.map((r) => `${r.lib} : ${r.count} matière(s)`).join('\n'), 'Matières du 1er cycle attribuées');
  return true;
}

function columns(doc, manage) {
  const max = doc.school?.maxEleves;
  const figures = new Map();
  const of = (cls) => {
    if (!figures.has(cls.id)) figures.set(cls.id, classFigures(doc, cls));
    return figures.get(cls.id);
  };
  const cols = [
    { t: 'Classe', render: (c) => el('strong', null, c.lib || '') },
    { t: 'Cycle', render: (c) => classCycleText(c) },
    { t: 'Effectif', cls: 'n', render: (c) => `${of(c).effectif} / ${max ?? '—'}` },
    { t: 'Filles / Garçons', cls: 'n', render: (c) => `${of(c).girls} / ${of(c).boys}` },
    { t: 'Titulaire', render: (c) => staffName(of(c).teacher) || '—' },
    { t: 'Matières', cls: 'n', render: (c) => String(of(c).subjects) },
    { t: 'Scolarité', cls: 'n', render: (c) => formatMoney(c.scolarite) },
  ];
  if (manage) {
    cols.push({
      t: '', render: (c) => el('span', { className: 'qv-cl-actions' },
        button('Modifier', () => { void openClassForm(c.id); }, 'sec'),
        button('Supprimer', () => { void removeClass(c.id); }, 'bad')),
    });
  }
  return cols;
}

function render(view) {
  const doc = db();
  const manage = mayManage();
  if (manage) {
    view.append(toolbar(
      button('➕ Nouvelle classe', () => { void openClassForm(null); }),
      button('Attribuer les matières du 1er cycle', () => { void assignFirstCycleSubjects(); }, 'sec', { title: ASSIGN_TIP })));
  }
  view.append(el('div', { className: 'qv-sh-note qv-cl-note' }, FIRST_CYCLE_NOTE));
  const groups = classesByCycle(cycleClasses());
  const cols = columns(doc, manage);
  if (!groups.length) {
    view.append(dataTable(cols, [], { empty: 'Aucune classe. Cliquez sur « Nouvelle classe ».' }));
    return;
  }
  for (const { cycle, classes } of groups) {
    view.append(el('section', { className: 'qv-cl-cycle', dataset: { cycle: cycle.id } },
      el('h2', null, `${cycle.label} (${classes.length} classe(s))`),
      dataTable(cols, classes)));
  }
}

registerPage({ id: 'classes', title: 'Classes', icon: '🏫', group: 'Élèves', roles: PAGE_ROLES, render });
