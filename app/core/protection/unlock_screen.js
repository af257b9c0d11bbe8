// The full-screen prompt that opens a protected store at start-up, over everything else.
import { el } from '../ui/dom.js';
import { unlockRecord, retryDelay, wrongPasswordMessage } from './sealing.js';

export const UNLOCK_SCREEN_TEXTS = {
  title: 'Base de données protégée',
  intro: 'Saisissez le mot de passe de protection pour ouvrir les données de l\'école. ' +
    'Ce n\'est pas le mot de passe de votre compte.',
  button: 'Déverrouiller',
  checking: 'Vérification…',
};

const OVERLAY_STYLE = {
  position: 'fixed', inset: '0', zIndex: '2147483600', display: 'flex', alignItems: 'center',
  justifyContent: 'center', background: '#13213d', font: '16px sans-serif',
};
const BOX_STYLE = {
  background: '#fff', color: '#1b2338', borderRadius: '10px', padding: '28px 30px', width: 'min(440px, 92vw)',
  boxShadow: '0 10px 40px rgba(0,0,0,.35)',
};

// Resolves with the key once the right password is typed. After the n-th failure the next try is
// accepted only once the growing delay has passed, which makes guessing slow.
export function unlockPrompt(record) {
  return new Promise((resolve, reject) => {
    const field = el('input', {
      type: 'password', id: 'qv-unlock-password', autocomplete: 'off',
      attrs: { 'aria-label': 'Mot de passe de protection' },
      style: { width: '100%', boxSizing: 'border-box', padding: '9px 10px', fontSize: '16px', margin: '6px 0 12px' },
    });
    const submit = el('button', { type: 'submit', className: 'qv-btn', id: 'qv-unlock-button' },
      UNLOCK_SCREEN_TEXTS.button);
    const message = el('p', { id: 'qv-unlock-message', attrs: { 'aria-live': 'polite' }, style: { minHeight: '1.4em' } });
    const form = el('form', { onsubmit: (event) => { event.preventDefault(); attempt(); } }, field, submit);
    const overlay = el('div', {
      id: 'qv-unlock', role: 'dialog', attrs: { 'aria-modal': 'true', 'aria-labelledby': 'qv-unlock-title' },
      style: OVERLAY_STYLE,
    }, el('div', { style: BOX_STYLE },
      el('h1', { id: 'qv-unlock-title', style: { fontSize: '22px', margin: '0 0 10px' } }, UNLOCK_SCREEN_TEXTS.title),
      el('p', { style: { margin: '0 0 12px', lineHeight: '1.4' } }, UNLOCK_SCREEN_TEXTS.intro),
      form,
      message));
    document.body.append(overlay);
    field.focus();

    let failures = 0;
    let notBefore = 0;
    let busy = false;

    async function check() {
      busy = true;
      submit.disabled = true;
      message.textContent = UNLOCK_SCREEN_TEXTS.checking;
      try {
        const key = await unlockRecord(record, field.value);
        if (key) {
          overlay.remove();
          resolve(key);
          return;
        }
        failures += 1;
        const wait = retryDelay(failures);
        message.textContent = wrongPasswordMessage(failures);
        notBefore = Date.now() + wait;
        field.value = '';
        setTimeout(() => {
          submit.disabled = false;
          field.focus();
        }, wait);
      } catch (error) {
        overlay.remove();
        reject(error);
      } finally {
        busy = false;
      }
    }

    function attempt() {
      if (busy || Date.now() < notBefore) return;
      check().catch(reject);
    }
  });
}
