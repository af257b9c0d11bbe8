// "Mot de passe oublié" on the login screen: a new password with the recovery key, or with a
// reset file signed by the maker for this workstation.
import { db } from '../store/store.js';
import { workstation } from './session.js';
import { logEntries } from '../journal/journal.js';
import { el } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { openDialog } from '../ui/dialogs.js';
import { recoverWithKey, recoverWithFile, applyRecovery, countRecoveryFailure } from './accounts_logic.js';
import { passwordInput, labelled } from './password_fields.js';
import { saveAccountChange } from './auth.js';

export const RECOVERY_TEXTS = {
  title: 'Mot de passe oublié',
  keyMode: '🔑 J\'ai ma clé de récupération',
  fileMode: '📄 J\'ai un fichier de l\'éditeur',
  login: 'Identifiant du compte',
  key: 'Clé de récupération',
  code: 'Code de ce poste, à transmettre à l\'éditeur : ',
  file: 'Fichier de réinitialisation (.qvr)',
  newPassword: 'Nouveau mot de passe (8 car. min., lettres + chiffres)',
  confirm: 'Confirmer le nouveau mot de passe',
  note: 'Vous n\'êtes pas administrateur ? Ne passez pas par ici : demandez à votre administrateur ' +
    'de vous donner un nouveau mot de passe depuis « Utilisateurs ».',
  reset: 'Réinitialiser',
};

function modeButton(label, onclick) {
  return el('button', { type: 'button', className: 'qv-sh-tab', role: 'tab', onclick }, label);
}

export function openRecoveryDialog() {
  let mode = 'key';
  const loginInput = el('input', { type: 'text', id: 'qv-recov-login', className: 'qv-input', autocomplete: 'username',
    attrs: { autocapitalize: 'off', spellcheck: 'false' } });
  const keyInput = el('input', { type: 'text', id: 'qv-recov-key', className: 'qv-input', autocomplete: 'off',
    attrs: { autocapitalize: 'characters', spellcheck: 'false' } });
  const fileInput = el('input', { type: 'file', id: 'qv-recov-file', className: 'qv-input', accept: '.qvr,.json,.txt' });
  const first = passwordInput(RECOVERY_TEXTS.newPassword, { id: 'qv-recov-new' });
  const second = passwordInput(RECOVERY_TEXTS.confirm, { id: 'qv-recov-confirm' });
  const keyBox = el('div', null, labelled(RECOVERY_TEXTS.login, loginInput), labelled(RECOVERY_TEXTS.key, keyInput));
  const fileBox = el('div', { hidden: true },
    el('p', null, RECOVERY_TEXTS.code, el('strong', { id: 'qv-recov-code' }, workstation())),
    labelled(RECOVERY_TEXTS.file, fileInput));
  const tabs = [modeButton(RECOVERY_TEXTS.keyMode, () => choose('key')), modeButton(RECOVERY_TEXTS.fileMode, () => choose('file'))];
  function choose(next) {
    mode = next;
    keyBox.hidden = mode !== 'key';
    fileBox.hidden = mode !== 'file';
    tabs.forEach((t, i) => {
      const on = (i === 0) === (mode === 'key');
      t.classList.toggle('on', on);
      t.setAttribute('aria-selected', String(on));
    });
  }
  choose('key');

  async function reset() {
    const doc = db();
    const now = Date.now();
    const typed = { password: first.value, confirmation: second.value };
    let result;
    if (mode === 'key') {
      result = await recoverWithKey(doc, { login: loginInput.value, key: keyInput.value, ...typed }, now);
    } else {
      const file = fileInput.files?.[0];
      const fileText = file ? await file.text() : null;
      result = await recoverWithFile(doc, { fileText, ...typed }, now, { workstation: workstation() });
    }
    if (!result.ok) {
      if (result.failure) {
        logEntries(countRecoveryFailure(doc, now));
        await saveAccountChange();
      }
      notify(result.error, true);
      return false;
    }
    logEntries(await applyRecovery(doc, result, typed.password));
    await saveAccountChange();
    notify(result.notice);
    return true;
  }

  const body = el('div', { className: 'qv-recovery' },
    el('div', { className: 'qv-sh-tabs', role: 'tablist', style: { marginBottom: '12px' } }, tabs),
    keyBox, fileBox,
    labelled(RECOVERY_TEXTS.newPassword, first),
    labelled(RECOVERY_TEXTS.confirm, second),
    el('p', { className: 'qv-hint' }, RECOVERY_TEXTS.note));
  return openDialog(RECOVERY_TEXTS.title, body, [
    { t: 'Annuler', cls: 'sec' },
    { t: RECOVERY_TEXTS.reset, id: 'qv-recov-reset', fn: reset },
  ], 480).closed;
}
