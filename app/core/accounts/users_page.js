// The page "utilisateurs": the recovery key card, the accounts and their form, and the summary of
// what each profile does. The checks of the form are saveUserForm's (accounts_logic.js).
import { db, flushSave } from '../store/store.js';
import { currentUser, workstation } from './session.js';
import { el, button, toolbar } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { openDialog, confirmDialog, formDialog } from '../ui/dialogs.js';
import { dataTable } from '../ui/table.js';
import { registerPage } from '../shell/registry.js';
import { navigateTo } from '../shell/navigation.js';
import { addHomeBlock } from '../shell/home.js';
import { compareFr, formatDateFr, isoDate } from '../values.js';
import { checkPassword } from './passwords.js';
import { PROFILE_LETTERS, PROFILE_NAMES, PRESETS } from './rights.js';
import {
  ACCOUNT_TEXTS, saveUserForm, removeUser, removeUserQuestion, listedAccounts, profileText, keyCardText,
  workstationLine, canCreateRecoveryKey, makeRecoveryKey,
} from './accounts_logic.js';
import { askOwnPassword } from './password_fields.js';
import { finishOperation } from '../operations.js';

export const USERS_TEXTS = {
  recoveryTitle: '🔑 Récupération des mots de passe',
  createKey: 'Créer ma clé de récupération',
  replaceKey: 'Créer une nouvelle clé (remplace l\'ancienne)',
  deleteKey: 'Supprimer la clé',
  keyDialog: 'Clé de récupération — à noter MAINTENANT',
  keyWarning: 'Cette clé n\'est affichée qu\'une seule fois : notez-la maintenant et rangez-la en lieu sûr. ' +
    'Elle permet de réinitialiser le mot de passe de n\'importe quel compte, et ne sert qu\'une fois.',
  print: '🖨 Imprimer',
  copy: 'Copier',
  noted: 'J\'ai noté la clé',
  copied: 'Clé copiée.',
  copyFailed: 'Copie impossible : recopiez-la à la main.',
  newUser: '➕ Nouvel utilisateur',
  newTitle: 'Nouvel utilisateur',
  editTitle: 'Modifier l\'utilisateur',
  hint: 'Profils : Administrateur (tout), Direction (tout sauf utilisateurs), Secrétariat (inscriptions, notes, ' +
    'documents, paiements), Comptable (finance, salaires, présence du personnel), Enseignant (saisie des notes et ' +
    'présences de ses classes).',
  homeReminder: '🔑 Pensez à créer la clé de récupération des mots de passe. ' +
    'Sans elle, un mot de passe administrateur oublié bloque l\'accès. ',
};

const NONE = '— aucun —';
const dateOfIso = (t) => {
  const date = new Date(t);
  return Number.isNaN(date.getTime()) ? String(t ?? '') : formatDateFr(isoDate(date));
};
const staffName = (s) => [s.civ, s.nom].filter(Boolean).join(' ');
const card = (...children) => el('section', { className: 'qv-sh-card' }, ...children);

// A sheet printed from a frame of its own, so that only the sheet goes to the printer.
function printSheet(lines) {
  const frame = el('iframe', { attrs: { 'aria-hidden': 'true' }, style: { position: 'fixed', width: '0', height: '0', border: '0' } });
  document.body.append(frame);
  const sheet = frame.contentDocument;
  sheet.body.style.cssText = 'font: 15px sans-serif; padding: 24px;';
  for (const [tag, text, style] of lines) {
    const node = sheet.createElement(tag);
    node.textContent = text;
    if (style) node.style.cssText = style;
    sheet.body.append(node);
  }
  frame.contentWindow.focus();
  frame.contentWindow.print();
  setTimeout(() => frame.remove(), 1000);
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    notify(USERS_TEXTS.copied);
  } catch {
    notify(USERS_TEXTS.copyFailed, true);
  }
}

function showKeyOnce(key, record) {
  const school = db()?.school || {};
  const created = `Créée le ${dateOfIso(record.created)} par ${record.by}`;
  const body = el('div', null,
    el('p', { id: 'qv-recov-shown', style: { font: '600 22px monospace', textAlign: 'center', letterSpacing: '1px', margin: '8px 0 14px' } }, key),
    el('p', { className: 'qv-pre' }, USERS_TEXTS.keyWarning));
  return openDialog(USERS_TEXTS.keyDialog, body, [
    {
      t: USERS_TEXTS.print, cls: 'sec',
      fn: () => {
        printSheet([
          ['h2', school.nom || ''], ['h1', 'Clé de récupération des mots de passe', 'font-size:20px'], ['p', created],
          ['p', key, 'font: 600 24px monospace; margin: 24px 0'],
          ['p', 'Document confidentiel : à conserver sous clé, à ne jamais communiquer.'],
        ]);
        return false;
      },
    },
    { t: USERS_TEXTS.copy, cls: 'sec', fn: async () => { await copyText(key); return false; } },
    { t: USERS_TEXTS.noted },
  ], 520).closed;
}

async function createRecoveryKey() {
  const doc = db();
  const actor = currentUser();
  const refusal = canCreateRecoveryKey(actor);
  if (refusal) {
    notify(refusal, true);
    return;
  }
  const typed = await askOwnPassword(ACCOUNT_TEXTS.recoveryPrompt);
  if (typed === null) return;
  if (!(await checkPassword(actor, typed))) {
    finishOperation({
      ok: false, error: ACCOUNT_TEXTS.wrongPassword,
      journal: [{ action: 'Clé de récupération refusée', detail: actor.login, extra: { r: 'REFUSÉ', o: 'compte', id: actor.login } }],
    });
    return;
  }
  const { key, record } = await makeRecoveryKey(actor.login, new Date().toISOString());
  doc.recov = record;
  // The key is shown once only after its record is on disk.
  await flushSave();
  finishOperation({ ok: true, journal: [{ action: 'Clé de récupération créée', detail: actor.login }] });
  await showKeyOnce(key, record);
}

async function deleteRecoveryKey() {
  const refusal = canCreateRecoveryKey(currentUser());
  if (refusal) {
    notify(refusal, true);
    return;
  }
  if (!(await confirmDialog(ACCOUNT_TEXTS.recoveryDeleteQuestion, 'Supprimer'))) return;
  delete db().recov;
  finishOperation({ ok: true, journal: [{ action: 'Clé de récupération supprimée', detail: currentUser()?.login || '' }] });
}

const run = (fn) => () => { fn().catch((error) => notify(`Échec : ${error?.message || error}`, true)); };

function recoveryCard(doc) {
  const recov = doc.recov;
  return card(
    el('h2', null, USERS_TEXTS.recoveryTitle),
    el('p', { id: 'qv-recov-state' }, recov ? keyCardText(recov, dateOfIso) : ACCOUNT_TEXTS.noKey),
    el('div', { className: 'qv-sh-row' },
      button(recov ? USERS_TEXTS.replaceKey : USERS_TEXTS.createKey, run(createRecoveryKey)),
      recov ? button(USERS_TEXTS.deleteKey, run(deleteRecoveryKey), 'bad') : null),
    el('p', { className: 'qv-hint' }, workstationLine(workstation())));
}

function userFields(doc) {
  const staff = (doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(staffName(a), staffName(b)));
  return [
    { k: 'nom', label: 'Nom affiché', req: true },
    { k: 'login', label: 'Identifiant', req: true },
    { k: 'role', label: 'Profil', type: 'select', opts: [...PROFILE_LETTERS].map((l) => [l, PROFILE_NAMES[l]]) },
    {
      k: 'modele', label: 'Profil modèle (fonction) — remplace le profil ci-dessus et applique ses droits', type: 'select',
      opts: [['', NONE], ...PRESETS.map((p) => [p.key, p.label])],
    },
    {
      k: 'staffId', label: 'Enseignant lié (pour limiter la saisie aux matières enseignées)', type: 'select',
      opts: [['', NONE], ...staff.map((s) => [s.id, staffName(s)])],
    },
    { k: 'password', label: 'Mot de passe (laisser vide pour ne pas changer)', type: 'password' },
  ];
}

function openUserForm(existing) {
  const doc = db();
  const values = existing
    ? { nom: existing.nom, login: existing.login, role: existing.role, modele: existing.modele || '', staffId: existing.staffId || '' }
    : { role: 'S', modele: '', staffId: '' };
  let dialog = null;
  dialog = formDialog(existing ? USERS_TEXTS.editTitle : USERS_TEXTS.newTitle, userFields(doc), values, async (read) => {
    // A password is taken as typed: the form's reading trims its fields.
    const password = dialog.el.querySelector('input[data-k="password"]').value;
    const result = await saveUserForm(db(), currentUser(), existing, { ...read, password }, { askPassword: askOwnPassword });
    return finishOperation(result);
  }, 560);
  dialog.el.querySelector('input[data-k="password"]').autocomplete = 'new-password';
  // An identifier is typed as it is meant: no capital put in by the typing assistance.
  dialog.el.querySelector('input[data-k="login"]').setAttribute('autocapitalize', 'off');
  return dialog.closed;
}

async function deleteUser(target) {
  if (!(await confirmDialog(removeUserQuestion(target.login), 'Supprimer'))) return;
  finishOperation(removeUser(db(), currentUser(), target));
}

function accountsTable(doc, actor) {
  const staff = new Map((doc.staff || []).filter(Boolean).map((s) => [s.id, s]));
  const rows = listedAccounts(doc).slice().sort((a, b) => compareFr(a.nom, b.nom));
  return dataTable([
    { t: 'Nom', render: (u) => el('strong', null, u.nom || '') },
    { t: 'Identifiant', k: 'login' },
    { t: 'Profil', render: (u) => profileText(u) },
    { t: 'Enseignant lié', render: (u) => (staff.has(u.staffId) ? staffName(staff.get(u.staffId)) : '') },
    {
      t: '', render: (u) => el('span', { className: 'qv-sh-row', dataset: { login: u.login } },
        button('Modifier', () => { void openUserForm(u); }, 'sec'),
        actor && u.id === actor.id ? null : button('✕', run(() => deleteUser(u)), 'bad', { title: 'Supprimer' })),
    },
  ], rows, { empty: 'Aucun utilisateur.' });
}

// Fixed summary of the usual functions ("Droits par profil").
const SUMMARY = [
  ['Élèves', '✅', '✅', '👁', '👁'],
  ['Notes', '✅', '✅', '❌', 'Classes attribuées'],
  ['Paiements', '✅', '👁', '✅', '❌'],
  ['Salaires', '✅', '👁', '✅', '❌'],
  ['Utilisateurs', '✅', '❌', '❌', '❌'],
  ['Sauvegarde', '✅', '❌', '❌', '❌'],
];

function summaryCard() {
  const head = ['Fonction', 'Administrateur', 'Directeur', 'Comptable', 'Enseignant'];
  return card(el('h2', null, 'Droits par profil'),
    el('div', { className: 'qv-tscroll' }, el('table', { className: 'qv-dt' },
      el('thead', null, el('tr', null, head.map((h) => el('th', { scope: 'col' }, h)))),
      el('tbody', null, SUMMARY.map(([name, ...cells]) => el('tr', null, el('th', { scope: 'row' }, name),
        cells.map((c) => el('td', null, c))))))),
    el('p', { className: 'qv-hint' }, '✅ tous les droits · 👁 consultation seule (aucune modification) · ❌ pas d\'accès. ' +
      'Le Secrétariat garde ses droits actuels (inscriptions, notes, documents, paiements). ' +
      'L\'enseignant ne saisit que les notes des classes qui lui sont attribuées.'));
}

function render(view) {
  const doc = db();
  const actor = currentUser();
  view.append(
    recoveryCard(doc),
    toolbar(button(USERS_TEXTS.newUser, () => { void openUserForm(null); })),
    card(accountsTable(doc, actor)),
    el('p', { className: 'qv-hint' }, USERS_TEXTS.hint),
    summaryCard());
}

registerPage({ id: 'utilisateurs', title: 'Utilisateurs et profils', icon: '👥', group: 'Administration', roles: 'A', render });

addHomeBlock({
  id: 'recov_reminder', place: 'alerts', roles: 'A',
  draw(box) {
    if (db()?.recov) return;
    box.append(el('div', { className: 'qv-home-alert' }, USERS_TEXTS.homeReminder,
      el('a', { href: '#/utilisateurs', onclick: (e) => { e.preventDefault(); navigateTo('utilisateurs'); } }, 'Ouvrir')));
  },
});
