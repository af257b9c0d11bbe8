// The loan request dialog with its live simulation and checks, the schedule editor it shares with
// the negotiation, and the rules dialog.
import { db } from '../core/store/store.js';
import { can } from '../core/accounts/session.js';
import { el, button } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { finishOperation } from '../core/operations.js';
import { compareFr, formatMoney, todayIso } from '../core/values.js';
import { staffName } from '../core/staff/staff_logic.js';
import { salaryOf } from './salaries_logic.js';
import { opContext } from './finance_ui.js';
import {
  REPAY_MODES, INTEREST_KINDS, RULES, RULE_KIND, MAX_INSTALMENTS, pretCfg, simulate, checks, checkLine, mkSched,
  judgeSchedule, scheduleTag, monthLabel, nextMonthOf, addMonths, referenceNet, isYm,
} from './loans_logic.js';
import { ASK_RIGHT, MANAGE_RIGHT, TEXTS, requestLoan, saveRules } from './loans_ops.js';

export const field = (label, control, wide = false) => el('label', { className: 'qv-f' + (wide ? ' qv-span' : '') },
  el('span', { className: 'qv-f-cap' }, label), control);
export const input = (props) => el('input', { className: 'qv-input', ...props });
export const choice = (values, chosen, props = {}) => el('select', { className: 'qv-input', ...props },
  values.map(([v, t]) => el('option', { value: v, selected: v === chosen }, t)));
const pairs = (list) => list.map((v) => [v, v]);

// The operation context of the logged-in user, with the moment a grant or a cancellation is dated.
export const loanCtx = () => ({ ...opContext(), nowIso: new Date().toISOString() });

/*
 * The schedule editor: one line per instalment (month, whole amount, ✕), "➕ Ajouter une échéance",
 * "Répartir également" and the tag comparing the sum with EXPECTED() (read each time, as the
 * request's total follows its fields).
 */
export function scheduleEditor(initial, expected, onChange = () => {}) {
  let rows = initial.map((r) => ({ ym: r.ym, du: r.du }));
  const body = el('div', { className: 'qv-ln-lines' });
  const tag = el('div', { className: 'qv-ln-sumtag' });
  const refreshTag = () => {
    const sum = rows.reduce((a, r) => a + (Math.round(Number(r.du)) || 0), 0);
    tag.textContent = scheduleTag(sum, expected());
    tag.className = 'qv-ln-sumtag ' + (sum === expected() ? 'ok' : 'bad');
  };
  const draw = () => {
    body.replaceChildren(...rows.map((r, i) => {
      const month = input({ type: 'month', value: r.ym, attrs: { 'aria-label': `Mois de l'échéance ${i + 1}` } });
      const amount = input({ type: 'number', min: 0, step: 1, value: String(r.du), className: 'qv-input qv-ln-amount',
        attrs: { 'aria-label': `Montant de l'échéance ${i + 1}` } });
      month.addEventListener('change', () => { r.ym = month.value; refreshTag(); onChange(); });
      amount.addEventListener('input', () => { r.du = amount.value; refreshTag(); onChange(); });
      return el('div', { className: 'qv-ln-line' }, el('span', { className: 'qv-ln-n' }, String(i + 1)), month, amount,
        rows.length > 1 ? button('✕', () => { rows.splice(i, 1); draw(); onChange(); }, 'sec', { title: 'Retirer' }) : null);
    }));
    refreshTag();
  };
  const add = () => {
    const last = rows.at(-1)?.ym;
    rows.push({ ym: isYm(last) ? addMonths(last, 1) : nextMonthOf(todayIso()), du: 0 });
    draw();
    onChange();
  };
  const spread = () => {
    const first = isYm(rows[0]?.ym) ? rows[0].ym : nextMonthOf(todayIso());
    rows = mkSched(expected(), Math.max(1, rows.length), first);
    draw();
    onChange();
  };
  draw();
  const node = el('div', { className: 'qv-ln-editor qv-span' }, el('h4', null, 'Échéancier négocié (modifiable)'), body,
    el('div', { className: 'qv-toolbar' }, button('➕ Ajouter une échéance', add, 'sec'), button('Répartir également', spread, 'sec')), tag);
  return {
    el: node,
    rows: () => rows.map((r) => ({ ym: r.ym, du: r.du })),
    judged: () => judgeSchedule(rows, expected()),
    reset: (next) => { rows = next.map((r) => ({ ym: r.ym, du: r.du })); draw(); },
    refresh: refreshTag,
  };
}

export function checksList(found, onApply) {
  return el('ul', { className: 'qv-ln-checks' }, found.map((c) => el('li', { className: `qv-ln-check ${c.level}` }, checkLine(c),
    c.months && onApply ? [' ', button('Appliquer', () => onApply(c.months), 'sec')] : null)));
}

const staffLabel = (s) => `${staffName(s)}${s.fonction ? ` — ${s.fonction}` : ''}`;

// OPENED(id) opens the loan dialog of the request once it is on disk.
export function openRequestDialog(opened) {
  const doc = db();
  if (!can(ASK_RIGHT)) { notify(TEXTS.refused(ASK_RIGHT), true); return null; }
  const people = (doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(a.nom, b.nom));
  if (!people.length) { notify('Aucun employé enregistré.', true); return null; }
  const cfg = pretCfg(doc);
  const today = todayIso();
  const who = choice(people.map((s) => [s.id, staffLabel(s)]), people[0].id, { dataset: { k: 'staffId' } });
  const amount = input({ type: 'number', min: 0, step: 1, dataset: { k: 'montant' } });
  const months = input({ type: 'number', min: 1, max: MAX_INSTALMENTS, step: 1, value: '6', dataset: { k: 'nb' } });
  const first = input({ type: 'month', value: nextMonthOf(today), dataset: { k: 'debut' } });
  const rate = input({ type: 'number', min: 0, step: 'any', value: String(cfg.interet), dataset: { k: 'taux' } });
  const kind = choice(Object.entries(INTEREST_KINDS), cfg.modeInt, { dataset: { k: 'modeInt' } });
  const net = input({ type: 'number', min: 0, step: 1, dataset: { k: 'net' } });
  const motif = input({ type: 'text', placeholder: 'Ex. frais de santé, scolarité, loyer…', dataset: { k: 'motif' } });
  const mode = choice(pairs(REPAY_MODES), REPAY_MODES[0], { dataset: { k: 'mode' } });
  const personal = el('input', { type: 'checkbox', dataset: { k: 'pers' } });
  const cond = el('textarea', { className: 'qv-input', rows: 2, dataset: { k: 'cond' } });
  const sim = el('div', { className: 'qv-ln-sim qv-span' });
  const slot = el('div', { className: 'qv-span' });
  const found = el('div', { className: 'qv-span' });
  const staffNow = () => people.find((s) => s.id === who.value) || null;
  const fillNet = () => { net.value = String(referenceNet(db(), staffNow(), salaryOf)); };
  const figures = () => simulate(amount.value, months.value, rate.value, kind.value, net.value);
  let editor = null;

  const refresh = () => {
    const a = Number(amount.value);
    if (!(a > 0)) {
      sim.replaceChildren(el('p', { className: 'qv-hint' }, 'Saisissez le montant pour voir la simulation.'));
      found.replaceChildren();
      editor?.refresh();
      return;
    }
    const f = figures();
    const n = Math.max(1, Math.round(Number(months.value)) || 1);
    const rows = editor ? editor.judged().kept : [];
    const last = editor && rows.length ? rows.at(-1).ym : isYm(first.value) ? addMonths(first.value, n - 1) : '';
    const tile = (label, value) => el('div', { className: 'qv-fin-tile' }, el('span', null, label), el('strong', null, value));
    sim.replaceChildren(el('div', { className: 'qv-fin-tiles' },
      tile('mensualité', formatMoney(f.instalment)),
      tile('total à rembourser', formatMoney(f.total) + (f.interest ? ` (dont ${formatMoney(f.interest)} d'intérêt)` : '')),
      tile('dernière échéance', monthLabel(last)),
      f.share === null ? null : tile('du salaire net', `${f.share} %`)));
    editor?.refresh();
    const list = checks(db(), staffNow(), a, editor && rows.length ? rows.length : n, editor && rows.length ? rows[0].ym : first.value,
      Number(net.value) || 0, { today, last });
    found.replaceChildren(checksList(list, (m) => { months.value = String(m); refresh(); }));
  };
  personal.addEventListener('change', () => {
    if (personal.checked) {
      const n = Math.max(1, Math.round(Number(months.value)) || 1);
      editor = scheduleEditor(mkSched(figures().total, n, isYm(first.value) ? first.value : nextMonthOf(today)), () => figures().total, refresh);
      slot.replaceChildren(editor.el);
    } else {
      editor = null;
      slot.replaceChildren();
    }
    refresh();
  });
  who.addEventListener('change', () => { fillNet(); refresh(); });
  for (const node of [amount, months, first, rate, kind, net]) node.addEventListener('input', refresh);
  kind.addEventListener('change', refresh);
  fillNet();
  refresh();

  const body = el('div', { className: 'qv-form qv-ln-request' },
    field('Employé', who, true), field('Montant demandé (FCFA)', amount), field('Nombre de mensualités', months),
    field('Première mensualité', first), field("Taux d'intérêt (%, 0 = sans intérêt)", rate), field('Type de taux', kind),
    field('Salaire net de référence (FCFA)', net), field('Motif', motif, true), field('Mode de remboursement', mode),
    el('label', { className: 'qv-f qv-ln-tick' }, personal, ' Échéancier personnalisé (montant et mois de chaque échéance)'),
    field("Conditions négociées avec l'école", cond, true), sim, slot, found);
  const save = async () => {
    const values = { staffId: who.value, montant: amount.value, nb: months.value, debut: first.value, taux: rate.value,
      modeInt: kind.value, net: net.value, motif: motif.value, mode: mode.value, cond: cond.value, sched: editor ? editor.rows() : null };
    const result = requestLoan(db(), loanCtx(), values);
    if (!result.ok) { finishOperation(result, { redraw: false }); return false; }
    if (await finishOperation(result, { now: true })) setTimeout(() => opened(result.loan.id), 0);
    return true;
  };
  return openDialog('Nouvelle demande de prêt', body, [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Enregistrer la demande', fn: save },
  ], 760);
}

export function openRulesDialog() {
  if (!can(MANAGE_RIGHT)) { notify(TEXTS.refused(MANAGE_RIGHT), true); return null; }
  const cfg = pretCfg(db());
  const inputs = RULES.map(([key]) => input({ type: 'number', min: 0, step: 'any', value: String(cfg[key]), dataset: { k: key } }));
  const kind = choice([['fixe', 'Forfaitaire (% du montant prêté)'], ['annuel', 'Annuel sur le capital restant dû']], cfg.modeInt,
    { dataset: { k: RULE_KIND[0] } });
  const body = el('div', { className: 'qv-form' }, RULES.map(([, label], i) => field(label, inputs[i])), field(RULE_KIND[1], kind));
  return openDialog("Règles d'octroi des prêts", body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => {
      const values = Object.fromEntries(RULES.map(([key], i) => [key, inputs[i].value]));
      values.modeInt = kind.value;
      return finishOperation(saveRules(db(), loanCtx(), values));
    } },
  ], 620);
}
