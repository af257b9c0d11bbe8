// What the finance pages share: the operation context, the figures bound to the live document and
// its save counter, the student picker and the small tags.
import { db, changeCount } from '../core/store/store.js';
import { isWriter, LOCK_TEXTS } from '../core/store/store_lock.js';
import { currentUser, hasProfile } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { notify } from '../core/ui/notices.js';
import { el } from '../core/ui/dom.js';
import { compareFr, foldText, newId, todayIso, formatMoney } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { dueOf, paidOf, balanceOf, classOf, usePassScheduler } from './fees_logic.js';

// The sums of a long payments list live for one drawing: they are dropped once it has finished.
usePassScheduler((drop) => setTimeout(drop, 0));

const pad2 = (n) => String(n).padStart(2, '0');
export const nowTime = (d = new Date()) => `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;

export function opContext() {
  return {
    user: currentUser(), today: todayIso(), time: nowTime(), stamp: changeCount(), newId: () => newId(),
    hooks: { notify: (m) => notify(m, true), logOperation },
  };
}

// Only the window that writes the store takes or corrects money: another would show receipts and
// balances that are never saved.
export const mayTakeMoney = () => isWriter();

// The refusal of a money operation opened in a window that does not write; true when refused.
export function refuseMoney() {
  if (isWriter()) return false;
  notify(LOCK_TEXTS.refused, true);
  return true;
}

export const due = (s) => dueOf(db(), s);
export const paid = (s) => paidOf(db(), s.id, changeCount());
export const balance = (s) => balanceOf(db(), s, changeCount());
export const className = (s) => classOf(db(), s)?.lib || '';
export const money = (v) => formatMoney(v);
// Buttons "Annuler" and "Rembourser" for administrator and accountant, "Rétablir" for the administrator.
export const mayCorrect = () => hasProfile('AC');
export const mayRestore = () => hasProfile('A');

export const sortedStudents = (list) => list.slice().sort((a, b) => compareFr(a.nom, b.nom) || compareFr(a.prenoms, b.prenoms));

// A field "Élève": a search box narrowing a list of the students, by name, matricule or class.
export function studentPicker(students, chosenId, onChange) {
  const all = sortedStudents(students.filter(Boolean));
  const select = el('select', { className: 'qv-input qv-fin-student', attrs: { 'aria-label': 'Élève' } });
  const search = el('input', { type: 'search', className: 'qv-input', placeholder: 'Rechercher un élève…', attrs: { 'aria-label': 'Rechercher un élève' } });
  const fill = () => {
    const q = foldText(search.value).trim();
    const keep = select.value || chosenId || '';
    const shown = all.filter((s) => !q || foldText(`${studentName(s)} ${s.mat || ''} ${className(s)}`).includes(q) || s.id === keep);
    select.replaceChildren(el('option', { value: '' }, '— choisir un élève —'),
      ...shown.map((s) => el('option', { value: s.id }, `${studentName(s)} — ${className(s)}${s.mat ? ` (${s.mat})` : ''}`)));
    select.value = shown.some((s) => s.id === keep) ? keep : '';
  };
  fill();
  search.addEventListener('input', fill);
  select.addEventListener('change', () => onChange(select.value));
  return { el: el('label', { className: 'qv-f qv-span qv-fin-picker' }, el('span', { className: 'qv-f-cap' }, 'Élève'), search, select), select };
}

export function restTag(s) {
  const b = balance(s);
  const p = paid(s);
  const text = b < 0 ? `Trop-perçu ${money(-b)}` : b === 0 ? 'Soldé' : money(b);
  const tone = b <= 0 ? 'ok' : p > 0 ? 'warn' : 'bad';
  return el('span', { className: `qv-fin-tag ${tone}` }, text);
}

export const tag = (text, tone = '', title = '') => el('span', { className: `qv-fin-tag ${tone}`, title: title || null }, text);
