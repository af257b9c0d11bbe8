// At-rest protection of the store ("Protection de la base"): enabling, changing, removing, and its page.
import { registerPage } from '../shell/registry.js';
import { redrawKeepScroll } from '../shell/shell.js';
import { el, button } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { openDialog, confirmDialog } from '../ui/dialogs.js';
import { logOperation } from '../journal/journal.js';
import { protectionKey, readRawEntry, rekeyStore, storeKind } from '../store/store.js';
import {
  cryptoAvailable, makeProtectionRecord, unlockRecord, protectionPasswordProblem, PROTECTION_ITERATIONS,
} from './sealing.js';

export { unlockPrompt } from './unlock_screen.js';

export const PROTECTION_TEXTS = {
  unavailable: 'Non disponible dans ce mode d\'ouverture (adresse non sécurisée ou stockage du navigateur indisponible).',
  stateOn: 'État : protection ACTIVE.',
  stateOff: 'État : protection désactivée.',
  explain: 'Quand la protection est active, les données de l\'école sont enregistrées chiffrées dans ce navigateur ' +
    'et le mot de passe de protection est demandé à chaque ouverture du logiciel.',
  warning: 'Attention : si ce mot de passe est perdu, les données de ce poste deviennent définitivement illisibles. ' +
    'Un fichier de sauvegarde chiffré a son propre mot de passe, indépendant de celui-ci.',
  enable: 'Activer la protection',
  change: 'Changer le mot de passe',
  disable: 'Retirer la protection',
  currentLabel: 'Mot de passe actuel de protection',
  newLabel: 'Nouveau mot de passe de protection (10 caractères min.)',
  confirmLabel: 'Confirmer le mot de passe',
  wrong: 'Mot de passe incorrect.',
  confirmRemove: 'Retirer la protection ? La base sera de nouveau enregistrée sans chiffrement.',
  removeButton: 'Retirer',
  enabled: 'Protection activée. Le mot de passe sera demandé à la prochaine ouverture.',
  changed: 'Mot de passe de protection changé.',
  removed: 'Protection retirée.',
  failed: 'Échec : ',
};

const KEY_DETAIL = `chiffrement AES-256-GCM, clé PBKDF2 ${PROTECTION_ITERATIONS} itérations`;

export function protectionAvailable() {
  return storeKind() === 'idb' && cryptoAvailable();
}

export function protectionState() {
  return protectionKey() ? 'on' : 'off';
}

const errorText = (error) => (error && error.message) || String(error || 'erreur inconnue');

// Seals the store under a new password; with protection already on, this changes its password.
export async function enableProtection(password) {
  const changing = !!protectionKey();
  try {
    const { record, key } = await makeProtectionRecord(password);
    await rekeyStore(key, record);
  } catch (error) {
    notify(PROTECTION_TEXTS.failed + errorText(error), true);
    return false;
  }
  logOperation(changing ? 'Mot de passe de protection de la base changé' : 'Protection de la base activée', KEY_DETAIL);
  notify(changing ? PROTECTION_TEXTS.changed : PROTECTION_TEXTS.enabled);
  return true;
}

export async function disableProtection() {
  try {
    await rekeyStore(null, null);
  } catch (error) {
    notify(PROTECTION_TEXTS.failed + errorText(error), true);
    return false;
  }
  logOperation('Protection de la base retirée', 'la base est de nouveau enregistrée sans chiffrement');
  notify(PROTECTION_TEXTS.removed);
  return true;
}

async function currentPasswordIsRight(password) {
  const record = await readRawEntry('dbenc');
  return !!record && !!(await unlockRecord(record, password));
}

function passwordField(label, id) {
  const input = el('input', { type: 'password', id, autocomplete: 'new-password', className: 'qv-input' });
  return { input, row: el('label', { className: 'qv-field', style: { display: 'block', margin: '0 0 10px' } },
    el('span', { style: { display: 'block', marginBottom: '4px' } }, label), input) };
}

// A dialog of password fields; ACT(values) answers true to close it, false to keep it open.
function passwordDialog(title, fields, act) {
  const built = fields.map(([label, id]) => passwordField(label, id));
  const body = el('div', null, ...built.map((f) => f.row));
  openDialog(title, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Valider', fn: async () => act(built.map((f) => f.input.value)) },
  ], 460);
}

function askCurrentPassword(then) {
  passwordDialog(PROTECTION_TEXTS.currentLabel, [[PROTECTION_TEXTS.currentLabel, 'qv-prot-current']],
    async ([password]) => {
      if (!(await currentPasswordIsRight(password))) {
        notify(PROTECTION_TEXTS.wrong, true);
        return false;
      }
      // The next dialog opens once this one has closed.
      setTimeout(then, 0);
      return true;
    });
}

function askNewPassword(title) {
  passwordDialog(title, [[PROTECTION_TEXTS.newLabel, 'qv-prot-new'], [PROTECTION_TEXTS.confirmLabel, 'qv-prot-confirm']],
    async ([password, confirmation]) => {
      const problem = protectionPasswordProblem(password, confirmation);
      if (problem) {
        notify(problem, true);
        return false;
      }
      if (await enableProtection(password)) redrawKeepScroll();
      return true;
    });
}

function askRemoval() {
  askCurrentPassword(() => {
    confirmDialog(PROTECTION_TEXTS.confirmRemove, PROTECTION_TEXTS.removeButton).then(async (yes) => {
      if (yes && (await disableProtection())) redrawKeepScroll();
    }).catch((error) => notify(PROTECTION_TEXTS.failed + errorText(error), true));
  });
}

function render(view) {
  const card = el('div', { className: 'qv-card qv-protection' });
  view.append(card);
  if (!protectionAvailable()) {
    card.append(el('p', { className: 'qv-protection-state' }, PROTECTION_TEXTS.unavailable));
    return;
  }
  const on = protectionState() === 'on';
  card.append(
    el('p', { className: 'qv-protection-state', style: { fontWeight: '600' } },
      on ? PROTECTION_TEXTS.stateOn : PROTECTION_TEXTS.stateOff),
    el('p', null, PROTECTION_TEXTS.explain),
    el('p', { className: 'qv-warning' }, PROTECTION_TEXTS.warning),
    el('div', { className: 'qv-toolbar' }, on
      ? [
        button(PROTECTION_TEXTS.change, () => askCurrentPassword(() => askNewPassword(PROTECTION_TEXTS.change))),
        button(PROTECTION_TEXTS.disable, askRemoval, 'bad'),
      ]
      : button(PROTECTION_TEXTS.enable, () => askNewPassword(PROTECTION_TEXTS.enable))),
  );
}

registerPage({
  id: 'protection_base',
  title: 'Protection de la base',
  icon: '🔐',
  group: 'Administration',
  roles: 'A',
  render,
});
