// The page "droits": the rights of each profile, the exceptions of each user and their dialog,
// and what the preset profiles give.
import { db } from '../store/store.js';
import { currentUser } from './session.js';
import { logOperation } from '../journal/journal.js';
import { el, button } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { openDialog } from '../ui/dialogs.js';
import { registerPage, findPage } from '../shell/registry.js';
import { compareFr } from '../values.js';
import {
  PROFILE_LETTERS, PRESETS, profileMatrix, presetMatrix, rightsDialogRows, saveUserRights, userExceptions, exceptionsText,
  RIGHT_CHOICES, offeredRights,
} from './rights.js';
import { listedAccounts, profileText } from './accounts_logic.js';
import { finishOperation } from '../operations.js';

export const RIGHTS_TEXTS = {
  matrix: 'Chaque permission est vérifiée dans la logique métier (annuler un reçu, supprimer un élève, restaurer une ' +
    'sauvegarde, gérer les comptes…), pas seulement masquée dans les menus. Des exceptions individuelles se règlent ci-dessous.',
  presets: 'Choisissez un profil modèle dans « Utilisateurs et profils » : le profil de base et les exceptions de droits ' +
    'ci-dessous sont appliqués d\'un coup, puis modifiables utilisateur par utilisateur.',
};

// Only the rights that an operation or a registered page of this build checks are offered.
const offered = () => offeredRights((id) => !!findPage(id));

const card = (title, ...children) => el('section', { className: 'qv-sh-card' }, el('h2', null, title), ...children);

function rightCell(row) {
  return el('th', { scope: 'row', style: { textAlign: 'left', fontWeight: 'normal' } },
    row.label, el('br'), el('small', { className: 'qv-sh-muted' }, row.key));
}

function matrixTable(heads, rows) {
  return el('div', { className: 'qv-tscroll' }, el('table', { className: 'qv-dt' },
    el('thead', null, el('tr', null, el('th', { scope: 'col' }, 'Droit'), heads.map((h) => el('th', { scope: 'col' }, h)))),
    el('tbody', null, rows.map((row) => el('tr', { dataset: { right: row.key } }, rightCell(row),
      row.cells.map((c) => el('td', { style: { textAlign: 'center' } }, c)))))));
}

function openRightsDialog(target) {
  const doc = db();
  const selects = rightsDialogRows(doc, target, offered()).map((row) => ({
    key: row.key,
    row,
    select: el('select', { className: 'qv-input', dataset: { right: row.key }, attrs: { 'aria-label': row.label } },
      [['inherit', row.inheritLabel], ['grant', RIGHT_CHOICES.grant], ['deny', RIGHT_CHOICES.deny]]
        .map(([value, label]) => el('option', { value, selected: value === row.choice }, label))),
  }));
  const body = el('div', { className: 'qv-tscroll', style: { maxHeight: '60vh' } }, el('table', { className: 'qv-dt' },
    el('tbody', null, selects.map(({ row, select }) => el('tr', null, rightCell(row), el('td', null, select))))));
  return openDialog(`Droits de ${target.nom || target.login}`, body, [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Enregistrer',
      fn: () => {
        const choices = Object.fromEntries(selects.map(({ key, select }) => [key, select.value]));
        return finishOperation(saveUserRights(db(), currentUser(), target, choices,
          { notify: (message) => notify(message, true), logOperation }));
      },
    },
  ], 640).closed;
}

function exceptionsCard(doc) {
  const users = listedAccounts(doc).slice().sort((a, b) => compareFr(a.nom, b.nom));
  if (!users.length) return card('Exceptions par utilisateur', el('p', null, 'Aucun utilisateur.'));
  return card('Exceptions par utilisateur', el('div', { className: 'qv-tscroll' }, el('table', { className: 'qv-dt' },
    el('thead', null, el('tr', null, ['Utilisateur', 'Profil', 'Exceptions', ''].map((h) => el('th', { scope: 'col' }, h)))),
    el('tbody', null, users.map((u) => el('tr', { dataset: { login: u.login } },
      el('td', null, el('strong', null, u.nom || ''), ' ', el('span', { className: 'qv-sh-muted' }, u.login)),
      el('td', null, profileText(u)),
      el('td', { className: 'qv-rights-exceptions' }, exceptionsText(userExceptions(doc, u))),
      el('td', null, button('Modifier', () => { void openRightsDialog(u); }, 'sec'))))))));
}

function presetsCard() {
  return card('Profils modèles (fonctions)',
    el('p', null, RIGHTS_TEXTS.presets),
    matrixTable(PRESETS.map((p) => p.label), presetMatrix(offered())),
    el('ul', null, PRESETS.map((p) => el('li', null, el('strong', null, p.label), ' : ', p.summary))));
}

function render(view) {
  const doc = db();
  view.append(
    card('Matrice par profil', el('p', null, RIGHTS_TEXTS.matrix), matrixTable([...PROFILE_LETTERS], profileMatrix(offered()))),
    exceptionsCard(doc),
    presetsCard());
}

registerPage({ id: 'droits', title: 'Droits et permissions', icon: '🔑', group: 'Administration', roles: 'A', render });
