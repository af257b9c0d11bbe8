// The page "notifnotes": the messages prepared for families by marks and absences, sent one by one
// through the messaging application (a link with the text ready) or marked as communicated.
import { db } from '../core/store/store.js';
import { finishOperation, operationContext } from '../core/operations.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { navigateTo } from '../core/shell/navigation.js';
import { addHomeBlock } from '../core/shell/home.js';
import { addBellSource } from '../core/shell/bell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog } from '../core/ui/dialogs.js';
import { formatDateFr } from '../core/values.js';
import {
  TABS, CHANNELS, MESSAGE_TEXTS, listMessages, itemsText, phoneOf, sendLink, markSent, deleteMessages, waitingCount,
  setPreparing, studentDisplay,
} from './parent_messages_logic.js';

const PAGE_ID = 'notifnotes';
const state = { tab: 'todo', search: '', from: '', to: '' };

const opContext = () => operationContext();

function sendBy(message, via) {
  finishOperation(markSent(db(), opContext(), { id: message.id, via }));
}

// The link opens in a new window; the list is redrawn a moment later, so the click lands first.
function openLink(message) {
  const link = sendLink(db(), message);
  if (!link) return;
  window.open(link, '_blank', 'noopener');
  if (finishOperation(markSent(db(), opContext(), { id: message.id, via: CHANNELS.whatsapp }), { redraw: false })) {
    setTimeout(redrawKeepScroll, 300);
  }
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    notify(MESSAGE_TEXTS.copied);
  } catch {
    notify(MESSAGE_TEXTS.copyFailed, true);
  }
}

function settingBox(kind, checked, label) {
  const box = el('input', { type: 'checkbox', checked, dataset: { notif: kind } });
  box.addEventListener('change', () => {
    if (!finishOperation(setPreparing(db(), opContext(), kind, box.checked))) box.checked = !box.checked;
  });
  return el('label', { className: 'qv-check' }, box, ' ', label);
}

function settingsCard(school) {
  return el('section', { className: 'qv-card' },
    el('h3', null, 'Notes de devoirs et absences communiquées aux parents'),
    el('p', { className: 'qv-hint' }, MESSAGE_TEXTS.explain),
    el('div', null, settingBox('dev', school.notifDev !== false, MESSAGE_TEXTS.devBox)),
    el('div', null, settingBox('abs', school.notifAbs !== false, MESSAGE_TEXTS.absBox)));
}

function tabRow() {
  return el('div', { className: 'qv-sh-tabs', role: 'tablist' }, TABS.map(([id, label]) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === state.tab ? ' on' : ''),
    attrs: { 'aria-selected': String(id === state.tab) },
    onclick: () => { state.tab = id; redrawKeepScroll(); },
  }, label)));
}

function filterBar(rows) {
  const search = el('input', { type: 'search', className: 'qv-input', value: state.search, placeholder: 'Rechercher…', attrs: { 'aria-label': 'Rechercher' } });
  search.addEventListener('change', () => { state.search = search.value; redrawKeepScroll(); });
  const date = (key, label) => {
    const input = el('input', { type: 'date', className: 'qv-input', value: state[key], attrs: { 'aria-label': label } });
    input.addEventListener('change', () => { state[key] = input.value; redrawKeepScroll(); });
    return el('label', null, `${label} `, input);
  };
  const next = () => {
    const first = rows.find((r) => !r.message.sent && sendLink(db(), r.message));
    if (!first) notify(MESSAGE_TEXTS.noneToSend, true);
    else openLink(first.message);
  };
  const removeAll = async () => {
    if (!rows.length) { notify(MESSAGE_TEXTS.noneToDelete, true); return; }
    if (!await confirmDialog(MESSAGE_TEXTS.confirmAll(rows.length), 'Tout supprimer')) return;
    finishOperation(deleteMessages(db(), opContext(), rows.map((r) => r.message.id)));
  };
  const count = `${rows.length} message(s)${state.tab === 'todo' ? ' à envoyer' : ''}`;
  return toolbar(search, date('from', 'Du'), date('to', 'Au'),
    button('💬 Envoyer le suivant', next),
    button('🗑 Tout supprimer', () => { void removeAll(); }, 'sec'),
    el('span', { className: 'qv-sh-muted', dataset: { count: '' } }, count));
}

function actions(row) {
  const { message, text } = row;
  const copy = button('📋', () => { void copyText(text); }, 'sec', { title: 'Copier le message', attrs: { 'aria-label': 'Copier le message' } });
  if (message.sent) return [copy];
  const link = sendLink(db(), message);
  return [
    link ? button('💬 WhatsApp', () => openLink(message), '', { title: 'Ouvre WhatsApp avec le message prêt' }) : null,
    copy,
    button('✔', () => sendBy(message, CHANNELS.other), 'sec', { title: 'Marquer comme communiqué par un autre moyen', attrs: { 'aria-label': 'Marquer comme communiqué' } }),
    button('🗑', async () => {
      if (await confirmDialog(MESSAGE_TEXTS.confirmOne, 'Supprimer')) finishOperation(deleteMessages(db(), opContext(), [message.id]));
    }, 'sec', { title: 'Supprimer le message', attrs: { 'aria-label': 'Supprimer le message' } }),
  ];
}

function messageRow(row) {
  const { message, student, cls } = row;
  const phone = phoneOf(db(), message);
  const shown = message.sent ? `Envoyé ${formatDateFr(String(message.sent).slice(0, 10))}` : 'À envoyer';
  const note = message.kind === 'abs'
    ? el('span', { className: 'qv-tag' }, itemsText(message))
    : itemsText(message);
  return el('tr', { dataset: { msg: message.id, sid: message.sid } },
    el('td', null, formatDateFr(message.d)),
    el('td', null, studentDisplay(student)),
    el('td', null, cls?.lib || ''),
    el('td', null, note),
    el('td', null, phone || el('span', { title: MESSAGE_TEXTS.noPhoneReason, className: 'qv-sh-muted' }, MESSAGE_TEXTS.noPhone),
      phone || message.sent ? null : el('div', { className: 'qv-hint' }, MESSAGE_TEXTS.noPhoneReason)),
    el('td', null, shown),
    el('td', { className: 'qv-msg-acts' }, actions(row)));
}

function render(view) {
  const doc = db();
  const rows = listMessages(doc, state);
  const table = rows.length
    ? el('table', { className: 'qv-table qv-msg-table' },
      el('thead', null, el('tr', null, ['Date', 'Élève', 'Classe', 'Notes', 'Téléphone', 'État', ''].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((r) => messageRow(r))))
    : el('p', { className: 'qv-hint' }, state.tab === 'todo' ? MESSAGE_TEXTS.emptyTodo : MESSAGE_TEXTS.emptyOther);
  view.append(settingsCard(doc.school || {}), tabRow(), filterBar(rows), el('div', { className: 'qv-tscroll' }, table));
}

registerPage({ id: PAGE_ID, title: 'Messages aux parents', icon: '💬', group: 'Notes et résultats', roles: 'ADS', render, badge: () => waitingCount(db()) });

addHomeBlock({
  id: 'parent_messages', place: 'alerts', roles: 'ADS',
  draw(box) {
    const n = waitingCount(db());
    if (!n) return;
    box.append(el('div', { className: 'qv-home-alert qv-click', onclick: () => navigateTo(PAGE_ID) }, MESSAGE_TEXTS.home(n)));
  },
});

addBellSource(({ profile, doc }) => {
  if (!doc || !'ADS'.includes(profile || '-')) return null;
  const n = waitingCount(doc);
  return { id: PAGE_ID, icon: '💬', title: `${n} message(s) à communiquer aux parents`, count: n, page: PAGE_ID, btn: 'Voir les messages' };
});
