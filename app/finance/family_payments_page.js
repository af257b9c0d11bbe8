// The page "paiement_famille": payment families, their editor, the family payment dialog and the
// family's receipts. A family payment ends like every money operation: written at once, the
// receipts shown only once it is on disk.
import { db, changeCount } from '../core/store/store.js';
import { requireRight } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { printDocuments } from '../core/print/print.js';
import { foldText, todayIso, formatDateFr } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { PAY_RIGHT, MODES, paymentReasons, createDoubleGuard, receiptNo } from './payments_logic.js';
import {
  STRATEGIES, TEXTS, families, famOf, childrenOf, resteOf, allocate, shareWarning, familyChecks, recordFamilyPayment,
  familyFigures, familyGroups, receiptSpan, saveFamily, dissolveFamily, possibleSiblings, directoryFamilies, importableChildren,
} from './family_payments_logic.js';
import { familyReceipt, individualReceipt } from './receipts.js';
import { openReceiptDialog, paymentActions } from './payments_dialog.js';
import { finishOperation } from '../core/operations.js';
import { opContext, mayTakeMoney, refuseMoney, due, paid, money, className, tag } from './finance_ui.js';

const guard = createDoubleGuard();
const view = { q: '' };
const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
const input = (props) => el('input', { className: 'qv-input', ...props });
const wholeFrancs = (v) => Math.max(0, Math.round(Number(String(v ?? '').replace(/\s/g, '').replace(',', '.')) || 0));

function restTagOf(rest, paidSum, dueSum) {
  const b = dueSum - paidSum;
  if (b < 0) return tag(`Trop-perçu ${money(-b)}`, 'ok');
  if (rest === 0) return tag('Soldé', 'ok');
  return tag(money(rest), paidSum > 0 ? 'warn' : 'bad');
}

// ------------------------------------------------------------------ the family payment

export function openFamilyPaymentDialog(famId) {
  if (refuseMoney() || !requireRight(PAY_RIGHT)) return null;
  const doc = db();
  const family = families(doc).find((f) => f.id === famId);
  const children = family ? childrenOf(doc, family) : [];
  if (!children.length) { notify(TEXTS.noChild, true); return null; }
  const stamp = changeCount();
  const needs = children.map((s) => ({ id: s.id, need: resteOf(doc, s, stamp) }));
  const familyRest = needs.reduce((a, c) => a + c.need, 0);
  const state = { shares: new Map(children.map((s) => [s.id, 0])), surplus: 0 };
  const total = input({ type: 'text', inputMode: 'numeric', placeholder: 'Saisir le montant reçu', dataset: { k: 'total' } });
  const strategy = el('select', { className: 'qv-input', dataset: { k: 'strategie' } },
    STRATEGIES.map(([v, t]) => el('option', { value: v, selected: v === 'egal' }, t)));
  const reasons = paymentReasons(doc);
  const reason = el('select', { className: 'qv-input', dataset: { k: 'motif' } }, reasons.map((r) => el('option', { value: r }, r)));
  reason.value = reasons.find((r) => r.startsWith('Scolarit')) || reasons[0];
  const mode = el('select', { className: 'qv-input', dataset: { k: 'mode' } }, MODES.map((m) => el('option', { value: m }, m)));
  const date = input({ type: 'date', value: todayIso(), dataset: { k: 'date' } });
  const ref = input({ type: 'text', placeholder: 'Ex. OM78452963', dataset: { k: 'ref' } });
  const warning = el('p', { className: 'qv-fin-hint bad qv-fam-warn' });
  const sum = el('strong', { className: 'qv-fam-sum' });
  const cells = new Map();

  const refresh = () => {
    let s = 0;
    for (const [id, v] of state.shares) { s += v; if (cells.get(id) && document.activeElement !== cells.get(id)) cells.get(id).value = v ? String(v) : ''; }
    sum.textContent = money(s);
    warning.textContent = shareWarning(state.surplus, s, familyRest);
  };
  const split = () => {
    const r = allocate(needs, wholeFrancs(total.value), strategy.value === 'manuel' ? 'ordre' : strategy.value);
    state.shares = r.out;
    state.surplus = r.surplus;
    refresh();
  };
  total.addEventListener('input', split);
  strategy.addEventListener('change', () => { if (strategy.value !== 'manuel') split(); });
  const rows = children.map((s, k) => {
    const cell = input({ type: 'text', inputMode: 'numeric', className: 'qv-input qv-fam-share', dataset: { student: s.id }, attrs: { 'aria-label': `Part de ${studentName(s)}` } });
    cell.addEventListener('input', () => {
      state.shares.set(s.id, wholeFrancs(cell.value));
      strategy.value = 'manuel';
      state.surplus = 0;
      total.value = String([...state.shares.values()].reduce((a, v) => a + v, 0));
      refresh();
    });
    cells.set(s.id, cell);
    return el('tr', null, el('td', null, studentName(s)), el('td', null, className(s)), el('td', { className: 'n' }, money(due(s))),
      el('td', { className: 'n' }, money(paid(s))), el('td', { className: 'n' }, money(needs[k].need)), el('td', null, cell));
  });
  refresh();
  const body = el('div', { className: 'qv-form qv-fam-pay' },
    el('p', { className: 'qv-span' }, `${children.length} enfant(s) : chaque enfant aura son reçu, et la famille un reçu groupé de tout le versement.`),
    field('Montant total versé (FCFA)', total), field('Répartition', strategy), field('Motif', reason), field('Mode de paiement', mode),
    field('Date', date), field('Référence de la transaction', ref),
    el('div', { className: 'qv-span qv-table' }, el('table', { className: 'qv-fin-table' },
      el('thead', null, el('tr', null, ['Élève', 'Classe', 'Dû', 'Versé', 'Reste', 'Ce paiement'].map((t) => el('th', null, t)))),
      el('tbody', null, rows),
      el('tfoot', null, el('tr', null, el('td', { colSpan: 5 }, `Total de la famille (reste ${money(familyRest)})`), el('td', null, sum))))),
    el('div', { className: 'qv-span' }, warning));

  const save = async () => {
    const values = { famId, shares: Object.fromEntries(state.shares), motif: reason.value, mode: mode.value, date: date.value, ref: ref.value };
    const check = familyChecks(db(), values, changeCount());
    if (check.error) { notify(check.error, true); return false; }
    for (const question of check.questions) if (!await confirmDialog(question, 'Enregistrer')) return false;
    const result = recordFamilyPayment(db(), opContext(), values, guard, Date.now());
    if (!result.ok) return finishOperation(result, { redraw: false });
    // The receipts are shown only once the payment is on disk.
    if (!await finishOperation(result, { redraw: false, now: true })) {
      guard.mark(`famille:${famId}`, check.total, -Infinity);
      setTimeout(redrawKeepScroll, 30);
      return true;
    }
    setTimeout(() => { redrawKeepScroll(); openFamilyReceipt(result.lines[0].id); }, 50);
    return true;
  };
  return openDialog(`Paiement de la famille — ${family.nom}`, body, [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Enregistrer et afficher le reçu', id: 'qv-fam-save', fn: save },
  ], 860);
}

// The family's grouped receipt, and each child's own receipt from it.
export function openFamilyReceipt(lineId) {
  const doc = db();
  const line = (doc.payments || []).find((p) => p && p.id === lineId);
  if (!line) return null;
  const lines = (doc.payments || []).filter((p) => p && p.famPay === line.famPay).sort((a, b) => a.recu - b.recu);
  let dialog = null;
  const body = el('div', { className: 'qv-fin-receipt' }, el('div', { className: 'qv-rc-screen' }, familyReceipt(doc, line)),
    el('div', { className: 'qv-fam-lines' }, lines.map((p) => el('div', { className: 'qv-fam-line', dataset: { recu: String(p.recu) } },
      el('span', null, `${receiptNo(p)} — ${studentName((doc.students || []).find((s) => s.id === p.studentId) || {})} — ${money(p.montant)}`),
      p.annule ? tag('ANNULÉ', 'bad') : null,
      button('Reçu', () => openReceiptDialog(p.id, () => { dialog?.close(); openFamilyReceipt(lineId); }), 'sec')))));
  dialog = openDialog(`Reçu ${receiptSpan(lines)} — famille`, body, [
    { t: 'Fermer', cls: 'sec' },
    { t: '🖨 Imprimer', fn: () => { printDocuments([familyReceipt(db(), line)], false); return false; } },
    { t: '🖨 Reçus de chaque enfant', cls: 'sec', fn: () => {
      printDocuments(lines.map((p) => individualReceipt(db(), p)), false);
      return false;
    } },
  ], 860);
  return dialog;
}

function openFamilyReceipts(famId) {
  const doc = db();
  const family = families(doc).find((f) => f.id === famId);
  if (!family) return null;
  let dialog = null;
  const groups = familyGroups(doc, family);
  const after = () => { dialog?.close(); openFamilyReceipts(famId); };
  const body = groups.length ? dataTable([
    { t: 'Reçu', render: (g) => receiptSpan(g) },
    { t: 'Date', render: (g) => formatDateFr(g[0].date) },
    { t: 'Enfants', render: (g) => `${g.length} enfant(s)` },
    { t: 'Total', cls: 'n', render: (g) => {
      const sum = (lines) => money(lines.reduce((a, p) => a + (Number(p.montant) || 0), 0));
      return g.every((p) => p.annule) ? el('s', null, sum(g)) : sum(g.filter((p) => !p.annule));
    } },
    { t: '', render: (g) => el('span', { className: 'qv-fin-line-actions' }, button('Reçu', () => openFamilyReceipt(g[0].id), 'sec'), paymentActions(g[0], after)) },
  ], groups) : el('p', null, 'Aucun reçu famille pour le moment.');
  dialog = openDialog(`Reçus de la famille — ${family.nom}`, body, [{ t: 'Fermer', cls: 'sec' }], 680);
  return dialog;
}

// ------------------------------------------------------------------ the family editor

// "Importer les enfants d'une famille du portail des parents…": shown when the parents' directory
// has active families; the chosen family's children join the ones being edited.
function directoryImport(doc, chosen, famId, nom, draw) {
  const found = directoryFamilies(doc, todayIso());
  if (!found.length) return null;
  const select = el('select', { className: 'qv-input', dataset: { k: 'portail' } },
    el('option', { value: '' }, 'Importer les enfants d\'une famille du portail des parents…'),
    found.map((f) => el('option', { value: f.id }, f.label)));
  select.addEventListener('change', () => {
    const family = found.find((f) => f.id === select.value);
    select.value = '';
    if (!family) return;
    chosen.push(...importableChildren(db(), family, chosen, famId));
    if (!nom.value.trim() && family.name) nom.value = `Famille ${family.name}`;
    draw();
  });
  return el('div', { className: 'qv-span' }, select);
}

export function openFamilyEditor(famId = '') {
  if (!requireRight(PAY_RIGHT)) return null;
  const doc = db();
  const existing = famId ? families(doc).find((f) => f.id === famId) : null;
  const chosen = [...(existing?.eleves || [])].filter((id) => (doc.students || []).some((s) => s && s.id === id));
  const nom = input({ type: 'text', maxLength: 80, value: existing?.nom || '', dataset: { k: 'nom' } });
  const payeur = input({ type: 'text', maxLength: 80, value: existing?.payeur || '', placeholder: 'Parent ou tuteur qui paie (facultatif)', dataset: { k: 'payeur' } });
  const tel = input({ type: 'text', maxLength: 30, value: existing?.tel || '', placeholder: 'Téléphone (facultatif)', dataset: { k: 'tel' } });
  const search = input({ type: 'search', placeholder: 'Nom, matricule, parent ou téléphone', dataset: { k: 'cherche' } });
  const hits = el('div', { className: 'qv-fam-hits' });
  const kids = el('div', { className: 'qv-fam-kids' });
  const guesses = el('div', { className: 'qv-fam-guess' });
  const stamp = changeCount();
  const byId = new Map((doc.students || []).filter(Boolean).map((s) => [s.id, s]));
  const add = (s) => {
    if (!chosen.includes(s.id)) chosen.push(s.id);
    if (!nom.value.trim()) nom.value = `Famille ${String(s.nom || '').toUpperCase()}`;
    draw();
  };
  const draw = () => {
    kids.replaceChildren(el('h4', null, `Enfants de la famille (${chosen.length})`), ...(chosen.length ? chosen.map((id) => {
      const s = byId.get(id);
      return el('div', { className: 'qv-fam-kid' }, `${studentName(s)} — ${className(s)} — reste ${money(resteOf(doc, s, stamp))} `,
        button('Retirer', () => { chosen.splice(chosen.indexOf(id), 1); draw(); }, 'sec'));
    }) : [el('p', null, 'Aucun enfant pour le moment.')]));
    const q = foldText(search.value).trim();
    hits.replaceChildren(...(q.length < 2 ? [] : [...byId.values()].filter((s) => s.classId && !chosen.includes(s.id)
      && foldText(`${studentName(s)} ${s.mat || ''} ${s.parent || ''} ${s.tel || ''}`).includes(q)).slice(0, 15).map((s) => {
      const other = famOf(doc, s.id);
      const elsewhere = other && other.id !== famId;
      return el('div', { className: 'qv-fam-hit' }, `${studentName(s)} — ${className(s)}${s.parent ? ` — ${s.parent}` : ''}${elsewhere ? ` — déjà dans « ${other.nom} »` : ''} `,
        elsewhere ? el('em', null, 'indisponible') : button('Ajouter', () => add(s), 'sec'));
    })));
    const guessed = possibleSiblings(doc, chosen).filter((g) => !famOf(doc, g.student.id));
    guesses.replaceChildren(el('h4', null, 'Frères et sœurs possibles (à confirmer)'),
      el('p', { className: 'qv-hint' }, 'Deux élèves qui portent le même nom ne sont pas forcément de la même famille : n\'ajoutez que les vrais frères et sœurs.'),
      ...guessed.map((g) => el('div', { className: 'qv-fam-hit' }, `${studentName(g.student)} — ${className(g.student)} — ${g.reasons} `,
        button('C\'est un frère / une sœur', () => add(g.student), 'sec'))));
  };
  search.addEventListener('input', draw);
  draw();
  const body = el('div', { className: 'qv-form' }, field('Nom de la famille', nom), field('Payeur', payeur), field('Téléphone', tel),
    directoryImport(doc, chosen, famId, nom, draw),
    el('div', { className: 'qv-span' }, field('Ajouter un enfant (de n\'importe quelle classe)', search), hits),
    el('div', { className: 'qv-span' }, kids), el('div', { className: 'qv-span' }, guesses));
  return openDialog(existing ? 'Modifier la famille' : 'Nouvelle famille', body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer la famille', fn: async () => {
      if (!nom.value.trim()) { notify(TEXTS.noName, true); return false; }
      if (chosen.length === 1 && !await confirmDialog(TEXTS.oneChild, 'Enregistrer')) return false;
      const done = finishOperation(saveFamily(db(), opContext(), { id: famId, nom: nom.value, payeur: payeur.value, tel: tel.value, eleves: chosen }), { redraw: false });
      if (done) setTimeout(redrawKeepScroll, 30);
      return done;
    } },
  ], 760);
}

// ------------------------------------------------------------------ the page

function render(page) {
  const doc = db();
  const stamp = changeCount();
  const writes = mayTakeMoney();
  page.append(el('p', { className: 'qv-hint' }, 'Regroupez les vrais frères et sœurs, de toutes les classes. Le logiciel calcule ce que doit la famille, répartit le versement entre les enfants et établit le reçu de chacun et celui de la famille.'));
  const search = input({ type: 'search', placeholder: 'Chercher une famille ou un enfant', value: view.q });
  // Drawn again on change or Enter: a redraw at each key would take the box from under the typing.
  search.addEventListener('change', () => { view.q = search.value; redrawKeepScroll(); });
  search.addEventListener('keydown', (e) => { if (e.key === 'Enter') { view.q = search.value; redrawKeepScroll(); } });
  page.append(toolbar(button('+ Nouvelle famille', () => openFamilyEditor('')), search));
  const q = foldText(view.q).trim();
  const rows = families(doc).map((f) => ({ f, ...familyFigures(doc, f, stamp) }))
    .filter((r) => !q || foldText([r.f.nom, r.f.payeur, r.f.code, ...r.children.map(studentName)].join(' ')).includes(q));
  const total = (k) => rows.reduce((a, r) => a + r[k], 0);
  page.append(el('p', { className: 'qv-fin-summary' }, `${rows.length} famille(s) — dû ${money(total('due'))} — versé ${money(total('paid'))} — reste ${money(total('due') - total('paid'))}`));
  page.append(dataTable([
    { t: 'Famille', render: (r) => el('span', null, el('strong', null, r.f.nom || ''), ` ${r.f.code || ''}`) },
    { t: 'Enfants', render: (r) => r.children.map((s) => `${studentName(s)} (${className(s)})`).join(', ') },
    { t: 'Dû', cls: 'n', render: (r) => money(r.due) },
    { t: 'Versé', cls: 'n', render: (r) => money(r.paid) },
    { t: 'Reste', cls: 'n', render: (r) => restTagOf(r.rest, r.paid, r.due) },
    { t: '', render: (r) => el('span', { className: 'qv-fin-line-actions', dataset: { family: r.f.id } },
      writes ? button('Payer', () => openFamilyPaymentDialog(r.f.id)) : null,
      button('Reçus', () => openFamilyReceipts(r.f.id), 'sec'),
      button('Modifier', () => openFamilyEditor(r.f.id), 'sec'),
      button('Dissoudre', async () => {
        if (!await confirmDialog(`Dissoudre la famille « ${r.f.nom} » ? Les paiements déjà faits et leurs reçus sont conservés.`, 'Dissoudre')) return;
        if (finishOperation(dissolveFamily(db(), opContext(), r.f.id), { redraw: false })) redrawKeepScroll();
      }, 'bad')) },
  ], rows, { empty: 'Aucune famille. Cliquez sur « Nouvelle famille » pour regrouper les enfants d\'une même famille et payer en une seule fois.' }));
}

registerPage({ id: 'paiement_famille', title: 'Paiement par famille', icon: '👪', group: 'Finance', roles: 'ADSC', ro: 'D', render });
