// The page "echeancier": one student's due in detail, his schedule (standard or his own, edited
// here and applied to siblings or the class), and the services he is billed for.
import { db } from '../core/store/store.js';
import { requireRight } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog } from '../core/ui/dialogs.js';
import { todayIso, formatDateFr } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import {
  finx, dueOf, paidOf, scheduleOf, standardSchedule, situationRows, spreadTotal, splitDue, dueDetail, serviceCategories,
  rateOf, classOf, siblingsOf, limitDay, amount,
} from './fees_logic.js';
import { PAY_RIGHT } from './payments_logic.js';
import { openPaymentDialog } from './payments_dialog.js';
import { finishOperation } from '../core/operations.js';
import { money, studentPicker, tag, opContext, mayTakeMoney } from './finance_ui.js';

let shownId = '';
let editing = null;
const SCHEDULE_RIGHT = 'finance.view';

const statusTag = (status) => tag(status, status === 'Payé' ? 'ok' : status === 'En retard' ? 'bad' : 'warn');
const positive = (rows) => rows.filter((r) => amount(r.m) > 0).map((r) => ({ d: r.d || '', m: amount(r.m) }));

function change(detail, fn, notice = '') {
  if (!requireRight(SCHEDULE_RIGHT)) return false;
  fn();
  return finishOperation({ ok: true, journal: detail ? [{ action: detail[0], detail: detail[1] }] : [], notice }, { redraw: false });
}

function figures(s, due, paid, situation) {
  const next = situation.next;
  const nextText = next ? `${next.d ? formatDateFr(next.d) : 'À l\'inscription'} — ${money(next.m)}` : due - paid > 0 ? 'Non planifiée' : 'Soldé';
  return el('div', { className: 'qv-fin-tiles' },
    [['Total dû', money(due)], ['Payé', money(paid)], ['Reste', money(Math.max(0, due - paid))], ['Prochaine échéance', nextText]]
      .map(([l, v]) => el('div', { className: 'qv-fin-tile' }, el('span', null, l), el('strong', null, v))));
}

function scheduleTable(rows) {
  return el('table', { className: 'qv-fin-table' },
    el('thead', null, el('tr', null, ['Échéance', 'Date limite', 'Montant', 'Situation'].map((t) => el('th', null, t)))),
    el('tbody', null, rows.map((r) => el('tr', null, el('td', null, r.lib), el('td', null, r.d ? formatDateFr(r.d) : '—'),
      el('td', { className: 'n' }, money(r.m)), el('td', null, statusTag(r.status))))));
}

function editor(doc, s, due, paid) {
  if (!editing || editing.id !== s.id) editing = { id: s.id, rows: (s.ech || []).map((r) => ({ d: r.d, m: amount(r.m) })) };
  const rows = editing.rows;
  const count = el('input', { className: 'qv-input', type: 'number', min: 1, max: 12, value: 4 });
  const start = el('input', { className: 'qv-input', type: 'date', value: todayIso() });
  const first = el('input', { className: 'qv-input', type: 'number', min: 0, step: 500 });
  const situation = situationRows(rows.map((r, k) => ({ ...r, m: amount(r.m), lib: String(k + 1) })), paid, todayIso());
  const sum = rows.reduce((a, r) => a + amount(r.m), 0);
  const gap = sum - due;
  const save = () => {
    const kept = positive(rows).sort((a, b) => (a.d < b.d ? -1 : a.d > b.d ? 1 : 0));
    if (kept.some((r) => !r.d)) { notify('Chaque versement doit avoir une date limite.', true); return; }
    change(['Échéancier', studentName(s)], () => { if (kept.length) s.ech = kept; else delete s.ech; editing = null; }, 'Échéancier enregistré.');
    redrawKeepScroll();
  };
  const toSiblings = () => {
    const sibs = siblingsOf(doc, s);
    if (!sibs.length) { notify('Aucun frère ou sœur trouvé (même parent ou même téléphone).', true); return; }
    change(['Échéancier famille', `${studentName(s)} → ${sibs.length}`], () => {
      for (const b of sibs) b.ech = spreadTotal(positive(rows), dueOf(doc, b)).filter((r) => r.m > 0);
    }, `Appliqué à ${sibs.length} frère(s) / sœur(s), en proportion de leur dû.`);
    redrawKeepScroll();
  };
  const toClass = async () => {
    const cls = classOf(doc, s);
    const mates = (doc.students || []).filter((x) => x && x.classId === s.classId && !x.sorti);
    if (!cls || !await confirmDialog(`Appliquer ces dates (montants proportionnels au dû de chacun) aux ${mates.length} élèves de la classe ${cls.lib} ?`, 'Appliquer')) return;
    change(['Échéancier classe', cls.lib], () => {
      for (const b of mates) b.ech = spreadTotal(positive(rows), dueOf(doc, b)).filter((r) => r.m > 0);
    }, 'Appliqué à la classe.');
    redrawKeepScroll();
  };
  const back = async () => {
    if (!await confirmDialog('Supprimer l\'échéancier personnalisé et revenir à l\'échéancier standard ?', 'Supprimer')) return;
    change(['Échéancier', `${studentName(s)} : standard`], () => { delete s.ech; editing = null; });
    redrawKeepScroll();
  };
  return el('div', { className: 'qv-card' }, el('h3', null, 'Échéancier personnalisé'),
    el('div', { className: 'qv-fin-filters' },
      el('label', null, 'Nombre de versements ', count), el('label', null, 'à partir du ', start), el('label', null, '1er versement (facultatif) ', first),
      button('Répartir le total dû', () => { editing.rows = splitDue(due, count.value, start.value || todayIso(), first.value); redrawKeepScroll(); }, 'sec'),
      button('➕ Versement', () => { rows.push({ d: todayIso(), m: Math.max(0, due - sum) }); redrawKeepScroll(); }, 'sec')),
    el('table', { className: 'qv-fin-table' },
      el('thead', null, el('tr', null, ['N°', 'Date limite', 'Montant', 'Situation', ''].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((r, k) => el('tr', null, el('td', null, String(k + 1)),
        el('td', null, el('input', { className: 'qv-input', type: 'date', value: r.d || '', onchange: (e) => { r.d = e.target.value; } })),
        el('td', null, el('input', { className: 'qv-input', type: 'number', step: 500, value: r.m, onchange: (e) => { r.m = amount(e.target.value); redrawKeepScroll(); } })),
        el('td', null, statusTag(situation.rows[k].status)),
        el('td', null, button('🗑', () => { rows.splice(k, 1); redrawKeepScroll(); }, 'bad')))))),
    el('p', null, `Total des versements : ${money(sum)}` + (Math.abs(gap) > 0.5 ? ` — écart avec le total dû : ${money(gap)}` : ' — égal au total dû ✔')),
    toolbar(button('💾 Enregistrer', save), button('👨👩👧 Appliquer aux frères et sœurs', toSiblings, 'sec'),
      button('🏫 Appliquer à la classe', () => { void toClass(); }, 'sec'), button('Revenir au standard', () => { void back(); }, 'sec')));
}

function services(doc, s) {
  const cls = classOf(doc, s);
  if (!s.svc || typeof s.svc !== 'object') s.svc = {};
  const svc = s.svc;
  const set = (fn) => { change(null, fn); redrawKeepScroll(); };
  return el('div', { className: 'qv-card' }, el('h3', null, 'Services et frais de l\'élève'),
    el('p', { className: 'qv-hint' }, 'Cochez les services choisis (cantine, transport…). Les catégories obligatoires sont facturées automatiquement ; décochez pour en dispenser cet élève.'),
    el('table', { className: 'qv-fin-table' },
      el('thead', null, el('tr', null, ['Catégorie', 'Tarif de la classe', 'Facturé', 'Montant pour cet élève'].map((t) => el('th', null, t)))),
      el('tbody', null, serviceCategories(doc).map((c) => {
        const billed = c.auto ? !svc['-' + c.id] : !!svc[c.id];
        return el('tr', { dataset: { cat: c.id } }, el('td', null, c.lib + (c.auto ? ' (obligatoire)' : '')),
          el('td', { className: 'n' }, money(rateOf(doc, cls, c.id))),
          el('td', null, el('input', { type: 'checkbox', checked: billed, onchange: (e) => set(() => {
            if (c.auto) { if (e.target.checked) delete svc['-' + c.id]; else svc['-' + c.id] = 1; }
            else if (e.target.checked) svc[c.id] = true; else delete svc[c.id];
          }) })),
          el('td', null, el('input', { className: 'qv-input', type: 'number', min: 0, placeholder: String(rateOf(doc, cls, c.id)),
            value: typeof svc[c.id] === 'number' ? svc[c.id] : '', onchange: (e) => set(() => {
              const v = amount(e.target.value);
              if (v > 0) svc[c.id] = v; else if (c.id in svc) svc[c.id] = true;
            }) })));
      }))));
}

function render(view) {
  const doc = db();
  finx(doc);
  const picker = studentPicker(doc.students || [], shownId, (id) => { shownId = id; editing = null; redrawKeepScroll(); });
  view.append(toolbar(picker.el,
    mayTakeMoney() ? button('➕ Paiement', () => { if (shownId) openPaymentDialog(shownId); else openPaymentDialog(''); }) : null));
  const s = (doc.students || []).find((x) => x && x.id === shownId);
  if (!s) { view.append(el('p', { className: 'qv-hint' }, 'Choisissez un élève pour voir et modifier son échéancier.')); return; }
  const stamp = opContext().stamp;
  const due = dueOf(doc, s);
  const paid = paidOf(doc, s.id, stamp);
  const situation = situationRows(scheduleOf(doc, s), paid, todayIso());
  view.append(figures(s, due, paid, situation));
  view.append(el('div', { className: 'qv-card' }, el('h3', null, 'Détail du total dû'),
    el('table', { className: 'qv-fin-table' }, el('tbody', null,
      dueDetail(doc, s).map(([l, v]) => el('tr', null, el('td', null, l), el('td', { className: 'n' }, money(v)))),
      el('tr', { className: 'qv-rc-strong' }, el('td', null, 'TOTAL'), el('td', { className: 'n' }, money(due)))))));
  if (Array.isArray(s.ech) && s.ech.length) view.append(editor(doc, s, due, paid));
  else {
    view.append(el('div', { className: 'qv-card' },
      el('p', null, `Échéancier standard (inscription et frais à l'inscription, puis 9 mensualités d'octobre à juin, date limite le ${limitDay(doc)} de chaque mois).`),
      scheduleTable(situation.rows),
      button('✏ Personnaliser l\'échéancier de cet élève', () => {
        const rows = spreadTotal(standardSchedule(doc, s).filter((r) => r.m > 0), due).map((r, k) => ({ d: k === 0 && !r.d ? todayIso() : r.d, m: r.m }))
          .filter((r) => r.m > 0);
        change(['Échéancier', studentName(s)], () => { s.ech = rows; editing = null; });
        redrawKeepScroll();
      }, 'sec')));
  }
  view.append(services(doc, s));
}

registerPage({ id: 'echeancier', title: 'Échéancier individuel', icon: '📅', group: 'Finance', roles: 'ADC', ro: 'D', render });
export { PAY_RIGHT };
