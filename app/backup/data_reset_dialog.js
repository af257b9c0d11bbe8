// The card "Zone sensible" of the backup page: erasing everything but the accounts, or chosen
// categories with what depends on them; both after the password is typed again and a restore
// point and an encrypted copy are made.
import { db, admitDocument } from '../core/store/store.js';
import { finishOperation, operationContext } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, hasProfile } from '../core/accounts/session.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { formatDateFr, todayIso } from '../core/values.js';
import {
  CATEGORIES, PRESETS, RESET_TEXTS, RESET_WORD, categorySize, withImplied, resetData, resetProblem, erasedDocument, mayErase,
} from './data_reset_logic.js';
import { passwordAgain, safetyCopy } from './safety_copy.js';
import { downloadPlain } from './backup_files.js';

const opContext = () => operationContext();

async function eraseAll() {
  if (!await confirmDialog('Effacer TOUTES les données (élèves, notes, finances…) et repartir à zéro ? Cette action est irréversible : '
    + 'une sauvegarde chiffrée et un point de restauration sont faits d\'abord.', 'Tout effacer')) return;
  if (!mayErase(db(), opContext())) return;
  if (!await passwordAgain('Effacement des données')) return;
  if (!await safetyCopy('avant_effacement')) return;
  const user = currentUser();
  const { error } = await admitDocument(erasedDocument(db()));
  if (error) { notify(error, true); return; }
  // The journal starts again here: its first entry says who erased and when.
  logOperation('Données effacées', `par ${user?.login || ''} le ${formatDateFr(todayIso())}`);
  notify(RESET_TEXTS.erased);
  redrawKeepScroll();
}

function resetDialog() {
  const doc = db();
  const boxes = new Map();
  const word = el('input', { className: 'qv-input', placeholder: RESET_WORD, dataset: { k: 'mot' } });
  const sync = () => {
    const ticked = CATEGORIES.map((c) => c.key).filter((k) => boxes.get(k).checked && !boxes.get(k).dataset.implied);
    const { locked } = withImplied(ticked);
    for (const [key, box] of boxes) {
      const lockedNow = locked.has(key);
      if (lockedNow) box.checked = true;
      box.disabled = lockedNow;
      if (lockedNow) box.dataset.implied = '1';
      else delete box.dataset.implied;
    }
  };
  const rows = CATEGORIES.map((c) => {
    const box = el('input', { type: 'checkbox', dataset: { cat: c.key } });
    box.addEventListener('change', sync);
    boxes.set(c.key, box);
    return el('label', { className: 'qv-check qv-reset-cat' }, box, ' ', el('strong', null, c.name), ` (${categorySize(doc, c.key)}) — ${c.desc}`);
  });
  const preset = (keys) => () => {
    for (const [key, box] of boxes) { box.checked = keys.includes(key); delete box.dataset.implied; }
    sync();
  };
  const body = el('div', { className: 'qv-reset' },
    el('p', null, 'Choisissez ce qui doit être effacé. Les dépendances sont gérées automatiquement : par exemple, effacer les élèves '
      + 'efface aussi leurs notes, présences, paiements et messages.'),
    el('div', { className: 'qv-bk-btns' }, PRESETS.map((p) => button(p.label, preset(p.keys), 'sec'))),
    ...rows,
    el('p', { className: 'qv-hint' }, 'Les réglages de l\'école (nom, logo, cachet, année), les comptes des utilisateurs et leurs droits et '
      + 'le journal des opérations sont toujours conservés.'),
    button('⬇ Télécharger d\'abord une sauvegarde', () => { void downloadPlain(); }, 'sec'),
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Pour confirmer, tapez REINITIALISER : '), word));
  void openDialog('Réinitialiser les données', body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Réinitialiser', cls: 'danger', fn: async () => {
      const keys = CATEGORIES.map((c) => c.key).filter((k) => boxes.get(k).checked);
      const problem = resetProblem(keys, word.value);
      if (problem) { notify(problem, true); return false; }
      if (!mayErase(db(), opContext())) return false;
      if (!await passwordAgain('Réinitialisation des données')) return false;
      if (!await safetyCopy('avant_reinitialisation')) return false;
      return finishOperation(resetData(db(), opContext(), keys, word.value), { now: true });
    } },
  ], 640);
}

// The card, for the administrator only.
export function dangerZone() {
  if (!hasProfile('A')) return null;
  return el('section', { className: 'qv-sh-card qv-bk-card qv-bk-danger' }, el('h3', null, 'Zone sensible'),
    el('p', null, 'Ces opérations ne gardent que les comptes des utilisateurs. Elles demandent votre mot de passe et font d\'abord '
      + 'une sauvegarde chiffrée et un point de restauration.'),
    el('div', { className: 'qv-bk-btns' },
      button('Effacer toutes les données', () => { void eraseAll(); }, 'danger', { dataset: { go: 'effacer' } }),
      button('🧹 Réinitialiser (choisir ce qui est effacé)', resetDialog, 'sec', { dataset: { go: 'reinitialiser' } })));
}
