// The page "access": the bridge's settings and link, the push, the pull, the snapshot restore,
// the undo of the last pull, and the automatic push after each save.
import { db, admitDocument, readEntry, writeEntry, onStoreEvent } from '../core/store/store.js';
import { deepCopy } from '../core/store/document.js';
import { currentUser } from '../core/accounts/session.js';
import { finishOperation } from '../core/operations.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { readPref, writePref } from '../core/shell/state.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog } from '../core/ui/dialogs.js';
import { reportError } from '../core/ui/errors.js';
import { newId } from '../core/values.js';
import {
  ACCESS_TEXTS, TABLE_NAMES, isLoopbackAddress, pushTables, pullDocument, snapshotDocument, paymentsAtRisk, paymentLabel,
} from './access_logic.js';
import {
  readSettings, saveSettings, openSession, bridgeCall, unlinkBridge, bridgeReady, adoptStoredToken,
} from './access_client.js';

const LAST_PUSH_KEY = 'qv_lastaccess';
const AUTO_PUSH_MS = 120000;
const TEXTS = {
  tokenNew: 'Jeton affiché par le pont au premier lancement',
  tokenLinked: 'Pont relié : laissez vide (saisir un jeton seulement pour relier à nouveau)',
  auto: 'Envoyer automatiquement vers Access 2 minutes après chaque modification',
  unlinked: 'Pont délié : le jeton sera redemandé.',
  confirmPush: 'Envoyer toutes les données vers Access ? Les tables Access seront REMPLACÉES par le contenu de l\'application.',
  confirmPull: 'Récupérer les données depuis Access ? Les données de l\'application seront REMPLACÉES par le contenu des ' +
    'tables Access (comptes utilisateurs conservés). Une copie de sécurité est gardée pour annulation.',
  confirmSnapshot: 'Restaurer l\'instantané complet enregistré dans Access (copie intégrale du dernier envoi) ?',
  confirmUndo: 'Annuler la dernière récupération et revenir à l\'état précédent ?',
  pulled: '✔ Données récupérées depuis Access.',
  restored: '✔ Instantané restauré.',
  noCopy: 'Aucune copie de sécurité.',
  undone: 'État précédent rétabli.',
  note: 'Vous pouvez corriger des valeurs dans Access puis les récupérer ici. Les mots de passe ne sont jamais envoyés ; ' +
    'la colonne DonneesJson conserve les champs non listés (ne la modifiez pas).',
  atRisk: (labels) => `Ces paiements enregistrés ou modifiés depuis le dernier envoi ne sont pas tels quels dans Access : ` +
    `la récupération les effacerait ou les changerait.\n${labels.map((l) => '• ' + l).join('\n')}\n\nRécupérer quand même ?`,
  keptPayments: (n) => `Récupération annulée : ${n} paiement(s) enregistré(s) ou modifié(s) depuis le dernier envoi. ` +
    'Envoyez d\'abord vers Access.',
};

// The last status survives the page's redraws.
let status = { text: '', kind: '' };
let busy = false;

const lastPushText = () => {
  const at = readPref(LAST_PUSH_KEY, '');
  return at ? `Dernier envoi vers Access : ${new Date(at).toLocaleString('fr-FR')}` : 'Aucun envoi effectué.';
};

function showStatus(text, kind = '') {
  status = { text, kind };
  const line = document.getElementById('qv-ac-status');
  if (line) paintStatus(line);
}

function paintStatus(line) {
  line.textContent = status.text;
  line.style.color = status.kind === 'ok' ? 'var(--green)' : status.kind === 'bad' ? 'var(--red)' : '';
}

// Runs one action under its name; a failure shows in the status line and as an error notice.
async function run(name, action) {
  if (busy) return;
  busy = true;
  showStatus(`${name}…`);
  try {
    const done = await action();
    if (done) showStatus(done, 'ok');
  } catch (error) {
    const message = error?.message || String(error);
    showStatus('✖ ' + message, 'bad');
    notify(message, true);
    if (!(error instanceof Error) || !message) reportError(error);
  } finally {
    busy = false;
  }
}

async function link(urlField, tokenField) {
  const url = urlField.value.trim();
  if (!isLoopbackAddress(url)) {
    notify(ACCESS_TEXTS.address, true);
    return;
  }
  const before = readSettings();
  if (url !== before.url) saveSettings({ url, linked: false });
  const typed = tokenField.value.trim();
  await run('Test', async () => {
    if (typed) {
      tokenField.value = '';
      await openSession(typed);
    }
    const info = await bridgeCall('/api/ping');
    const count = Number.isFinite(Number(info?.tables)) && info?.tables !== undefined && info?.tables !== null
      ? ` — ${info.tables} table(s)` : '';
    redrawKeepScroll();
    return `✔ Connecté — moteur : ${info?.backend ?? '?'} — base : ${info?.db ?? '?'}${count}`;
  });
}

async function pushAll() {
  const push = pushTables(db(), new Date().toISOString());
  const answer = await bridgeCall('/api/push', push);
  writePref(LAST_PUSH_KEY, new Date().toISOString());
  return answer || {};
}

function push() {
  return run('Envoi', async () => {
    if (!await confirmDialog(TEXTS.confirmPush, 'Envoyer')) return '';
    const { tables = 0, rows = 0 } = await pushAll();
    const text = `✔ ${tables} table(s), ${rows} ligne(s) envoyée(s) vers Access.`;
    status = { text, kind: 'ok' };
    finishOperation({ ok: true, journal: [{ action: 'Envoi vers Access', detail: `${rows} lignes` }] });
    return text;
  });
}

// Keeps the document of before under "db_prev", then lets NEXT in through the one door.
async function replaceWith(next, action, text) {
  await writeEntry('db_prev', deepCopy(db()));
  const { error } = await admitDocument(next);
  if (error) throw new Error(ACCESS_TEXTS.invalid(error));
  status = { text, kind: 'ok' };
  await finishOperation({ ok: true, journal: [{ action, detail: `${next.students.length} élèves` }] }, { now: true });
  return text;
}

function pull() {
  return run('Réception', async () => {
    if (!await confirmDialog(TEXTS.confirmPull, 'Récupérer')) return '';
    const pulled = await bridgeCall('/api/pull');
    const current = db();
    const { doc, error } = pullDocument(current, pulled, newId);
    if (error) throw new Error(error);
    const lost = paymentsAtRisk(current, doc);
    if (lost.length && !await confirmDialog(TEXTS.atRisk(lost.map((p) => paymentLabel(current, p))), 'Récupérer quand même')) {
      throw new Error(TEXTS.keptPayments(lost.length));
    }
    return replaceWith(doc, 'Récupération depuis Access', TEXTS.pulled);
  });
}

function restoreSnapshot() {
  return run('Restauration', async () => {
    if (!await confirmDialog(TEXTS.confirmSnapshot, 'Restaurer')) return '';
    const pulled = await bridgeCall('/api/pull');
    const { doc, error } = snapshotDocument(db(), pulled);
    if (error) throw new Error(error);
    return replaceWith(doc, 'Restauration de l\'instantané Access', TEXTS.restored);
  });
}

// The exact document of before the last pull or snapshot: no journal entry is added to it.
async function undoPull() {
  const previous = await readEntry('db_prev');
  if (!previous) {
    notify(TEXTS.noCopy, true);
    return;
  }
  if (!await confirmDialog(TEXTS.confirmUndo, 'Revenir en arrière')) return;
  const { error, saved } = await admitDocument(previous);
  if (error || !saved) {
    notify(error || 'Enregistrement impossible.', true);
    return;
  }
  notify(TEXTS.undone);
  redrawKeepScroll();
}

function render(view) {
  const settings = readSettings();
  const wide = { width: '100%', boxSizing: 'border-box' };
  const urlField = el('input', { className: 'qv-input', id: 'qv-ac-url', value: settings.url, style: wide });
  const tokenField = el('input', {
    className: 'qv-input', id: 'qv-ac-token', type: 'password', autocomplete: 'off',
    placeholder: settings.linked ? TEXTS.tokenLinked : TEXTS.tokenNew, style: wide,
  });
  const auto = el('input', { type: 'checkbox', id: 'qv-ac-auto', checked: settings.auto });
  auto.addEventListener('change', () => saveSettings({ auto: auto.checked }));
  const line = el('p', { id: 'qv-ac-status', className: 'qv-ac-status' });
  paintStatus(line);
  const action = (label, fn, id, cls = '') => button(label, () => { fn().catch(reportError); }, cls, { id });
  view.append(
    el('section', { className: 'qv-sh-card' }, el('h3', null, 'Pont Access'),
      el('div', { style: { display: 'grid', gridTemplateColumns: 'max-content minmax(0, 560px)', gap: '8px 12px', alignItems: 'center' } },
        el('label', { htmlFor: 'qv-ac-url' }, 'Adresse du pont'), urlField,
        el('label', { htmlFor: 'qv-ac-token' }, 'Jeton'), tokenField),
      el('label', { style: { display: 'flex', gap: '8px', alignItems: 'center', margin: '12px 0 4px' } }, auto, TEXTS.auto),
      line,
      el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '6px' } },
        action('Relier et tester', () => link(urlField, tokenField), 'qv-ac-link'),
        action('Délier', async () => {
          await unlinkBridge();
          status = { text: TEXTS.unlinked, kind: '' };
          redrawKeepScroll();
        }, 'qv-ac-unlink', 'sec'))),
    el('section', { className: 'qv-sh-card' }, el('h3', null, 'Synchronisation'),
      el('p', { id: 'qv-ac-last' }, lastPushText()),
      el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '6px' } },
        action('⬆ Envoyer vers Access', push, 'qv-ac-push'),
        action('⬇ Récupérer depuis Access', pull, 'qv-ac-pull'),
        action('Restaurer l\'instantané', restoreSnapshot, 'qv-ac-snapshot', 'sec'),
        action('↩ Annuler la dernière récupération', undoPull, 'qv-ac-undo', 'sec'))),
    el('section', { className: 'qv-sh-card' }, el('h3', null, 'Tables échangées'),
      el('p', { id: 'qv-ac-tables' }, TABLE_NAMES.join(' · ')),
      el('p', { className: 'qv-hint' }, TEXTS.note)));
}

registerPage({ id: 'access', title: 'Base de données Access', icon: '🗄', group: 'Administration', roles: 'A', render });

// Automatic push: 120 s after the last save, silently, while linked and someone is logged in.
let autoTimer = 0;
onStoreEvent('saved', () => {
  if (!readSettings().auto || !bridgeReady() || !currentUser()) return;
  clearTimeout(autoTimer);
  autoTimer = setTimeout(() => {
    if (!currentUser() || !readSettings().auto || busy) return;
    pushAll().catch(() => {});
  }, AUTO_PUSH_MS);
});

void adoptStoredToken();
