// What comes before an irreversible step (the new year, erasing data): the administrator's password
// typed again, then a restore point and an encrypted copy — the host's automatic backup when it
// answers, else an encrypted download. Nothing is changed unless all of it succeeded.
import { currentUser } from '../core/accounts/session.js';
import { checkPassword } from '../core/accounts/passwords.js';
import { logOperation } from '../core/journal/journal.js';
import { takeRestorePoint } from '../core/store/restore_points.js';
import { askPassword } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { engine } from './auto_backup_page.js';
import { downloadEncryptedWithMemoryPassword } from './backup_files.js';

export const SAFETY_TEXTS = {
  password: 'Mot de passe de votre compte (confirmation)',
  wrong: 'Mot de passe incorrect : rien n\'a été modifié.',
  noCopy: 'La copie de sécurité n\'a pas pu être faite : rien n\'a été modifié.',
};

// True once the password is right; a refusal is journalled.
export async function passwordAgain(action) {
  const typed = await askPassword(SAFETY_TEXTS.password);
  if (typed === null) return false;
  if (await checkPassword(currentUser(), typed)) return true;
  notify(SAFETY_TEXTS.wrong, true);
  logOperation('Accès refusé', `${action} : mot de passe incorrect`, { r: 'REFUSÉ', o: 'permission' });
  return false;
}

export async function safetyCopy(reason) {
  await takeRestorePoint(reason);
  try {
    const ready = await engine.readiness();
    if (ready.host && ready.target && ready.password) {
      await engine.runAutomaticBackup(reason, { wait: true });
      return true;
    }
  } catch {
    // The host did not answer: the copy is downloaded instead.
  }
  if (await downloadEncryptedWithMemoryPassword(reason)) return true;
  notify(SAFETY_TEXTS.noCopy, true);
  return false;
}
