// The page "annee": the plan of the move to the next school year and the move itself, made only
// after the password is typed again and a restore point and an encrypted copy exist.
import { db } from '../core/store/store.js';
import { finishOperation, operationContext } from '../core/operations.js';
import { registerPage } from '../core/shell/registry.js';
import { navigateTo } from '../core/shell/navigation.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog } from '../core/ui/dialogs.js';
import { newId } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { YEAR_TEXTS, nextYearLabel, rollOverPlan, planCounts, planProblem, applyRollOver } from './new_year_logic.js';
import { passwordAgain, safetyCopy } from './safety_copy.js';

const PLAN_ROWS = 200;
const opContext = () => operationContext({ newId: () => newId() });

const figure = (n, text) => el('div', { className: 'qv-sh-card qv-year-fig' }, el('strong', null, String(n)), el('div', null, text));

let running = false;

async function rollOver(labelInput) {
  if (running) return;
  const label = labelInput.value.trim();
  const doc = db();
  if (!label || label === String(doc.school?.annee ?? '').trim()) { notify(YEAR_TEXTS.badLabel, true); return; }
  const problem = planProblem(rollOverPlan(doc));
  if (problem) { notify(problem, true); return; }
  if (!await confirmDialog(`Lancer le passage à l'année ${label} ? Une sauvegarde sera faite avant.`, 'Lancer')) return;
  running = true;
  try {
    if (!await passwordAgain('Nouvelle année scolaire')) return;
    if (!await safetyCopy('avant_nouvelle_annee')) return;
    if (await finishOperation(applyRollOver(db(), opContext(), label), { now: true, redraw: false })) navigateTo('accueil');
  } finally {
    running = false;
  }
}

function render(view) {
  const doc = db();
  const plan = rollOverPlan(doc);
  const counts = planCounts(plan);
  const problem = planProblem(plan);
  const label = el('input', { className: 'qv-input', value: nextYearLabel(doc.school?.annee), dataset: { k: 'annee' } });
  view.append(
    el('section', { className: 'qv-sh-card' }, el('h3', null, 'Passage à l\'année suivante'),
      el('p', null, 'Les élèves admis passent dans la classe supérieure (même lettre si elle existe), les ajournés redoublent, '
        + 'les élèves de dernière classe (sans classe supérieure) sont archivés. Les notes, présences et paiements de l\'année '
        + 'sont effacés ; les soldes impayés sont reportés en arriérés. Une sauvegarde chiffrée et un point de restauration sont '
        + 'faits avant l\'opération, et l\'année qui se termine reste lisible dans les archives.'),
      el('div', { className: 'qv-year-figs' },
        figure(counts.up, 'admis en classe supérieure'),
        figure(counts.repeat, `redoublent (dont sans notes : ${counts.noMarks})`),
        figure(counts.leaving, 'sortants (archivés)')),
      problem ? el('p', { className: 'qv-bk-bad' }, problem) : null,
      el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Nouvelle année scolaire :'), label),
      button('Lancer le passage', () => { void rollOver(label); }, 'danger', { dataset: { go: 'annee' } })),
    el('table', { className: 'qv-table qv-year-plan' },
      el('thead', null, el('tr', null, ['Élève', 'Classe actuelle', 'Décision', 'Classe suivante'].map((t) => el('th', null, t)))),
      el('tbody', null, plan.slice(0, PLAN_ROWS).map((e) => el('tr', { dataset: { sid: e.student.id } },
        el('td', null, studentName(e.student)), el('td', null, e.cls?.lib || '—'), el('td', null, e.kind),
        el('td', null, e.target?.lib || '—'))))));
}

registerPage({ id: 'annee', title: 'Nouvelle année scolaire', icon: '🔄', group: 'Administration', roles: 'AD', render });
