// The school's expenses other than salaries: official expenses entered directly, and the request
// circuit (draft, submitted, validated into an official expense, rejected, cancelled, taken over)
// with its purchase lines, supporting documents, suppliers and settings. An official expense is
// never deleted: it is cancelled by a reversal line, so the books keep both. No DOM, no clock.
import { addRights, useRights, requireRight, hasRight } from '../core/accounts/rights.js';
import { fail, list, ensure, text, login, finHistory } from './records.js';
import { formatMoney } from '../core/values.js';

export const CREATE_RIGHT = 'finance.create_expense';
export const CANCEL_RIGHT = 'finance.cancel_expense';
export const VALIDATE_RIGHT = 'expense.validate';
export const SUPPLIERS_RIGHT = 'expense.suppliers';
addRights([
  { key: VALIDATE_RIGHT, label: 'Dépenses : valider, rejeter ou annuler une demande' },
  { key: SUPPLIERS_RIGHT, label: 'Dépenses : gérer les fournisseurs' },
], '');
useRights([CREATE_RIGHT, CANCEL_RIGHT]);

export const CATEGORIES = ['Salaires', 'Fournitures', 'Eau / Électricité', 'Entretien', 'Transport', 'Cantine', 'Équipement', 'Impôts / taxes', 'Autres'];
export const REQUEST_MODES = ['Espèces', 'Mobile money', 'Virement', 'Chèque'];
export const MAX_PIECES = 3;
export const STATES = {
  brouillon: 'Brouillon', attente: 'En attente de validation', validee: 'Validée', rejetee: 'Rejetée', annulee: 'Annulée',
};

export const EXPENSE_TEXTS = {
  required: 'Libellé et montant obligatoires.',
  labelRequired: 'Libellé obligatoire.',
  badAmount: 'Montant invalide.',
  dateRequired: 'Date obligatoire.',
  reason: 'Motif obligatoire.',
  notFound: 'Dépense introuvable.',
  alreadyCancelled: 'Cette dépense est déjà annulée.',
  reversal: 'Une ligne d\'annulation ne s\'annule pas.',
  notDraft: 'Demande non modifiable.',
  submitted: 'Déjà soumise.',
  notPending: 'Cette demande n\'est plus en attente.',
  own: 'Vous ne pouvez pas valider votre propre demande (réglage de la direction).',
  done: 'Déjà traitée.',
  disabled: 'Fonction non activée.',
  pieces: '3 pièces au maximum.',
  supplierName: 'Nom obligatoire.',
  supplierTaken: 'Ce nom existe déjà.',
};

const whole = (v) => Math.round(Number(String(v ?? '').replace(/\s/g, '').replace(',', '.')));

export const expenses = (doc) => list(doc, 'depenses').filter(Boolean);
export const requests = (doc) => list(doc, 'demandesDep').filter(Boolean);
export const suppliers = (doc) => list(doc, 'fournisseurs').filter(Boolean);

export function settings(doc) {
  const c = doc?.cfgDepenses && typeof doc.cfgDepenses === 'object' ? doc.cfgDepenses : {};
  return { actif: !!c.actif, actifLe: c.actifLe || '', seuil: Math.max(0, Math.round(Number(c.seuil) || 0)), propre: !!c.propre, cats: Array.isArray(c.cats) ? c.cats : [] };
}

export const requestCategories = (doc) => [...CATEGORIES, ...settings(doc).cats.filter((c) => !CATEGORIES.includes(c))];

const history = (doc, ctx, type, detail) => finHistory(doc, ctx, 'Dépenses', type, detail);

// ---------------------------------------------------------------- official expenses

// The month's expenses ("YYYY-MM"), newest date first.
export function monthExpenses(doc, month) {
  return expenses(doc).filter((e) => String(e.date || '').startsWith(month)).sort((a, b) => String(b.date).localeCompare(String(a.date)));
}

export const isCancelled = (doc, e) => expenses(doc).some((x) => x.annulDe === e.id);

export function addExpense(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, CREATE_RIGHT, ctx.hooks || {})) return fail('');
  const lib = text(values.lib);
  const montant = whole(values.montant);
  if (!lib || !(montant > 0)) return fail(EXPENSE_TEXTS.required);
  const date = text(values.date) || ctx.today;
  const expense = { id: ctx.newId(), date, cat: text(values.cat) || 'Autres', lib, montant, mode: text(values.mode), ref: text(values.ref), par: login(ctx) };
  ensure(doc, 'depenses').push(expense);
  return { ok: true, expense, journal: [{ action: 'Dépense', detail: `${lib} ${montant}` }], notice: 'Dépense enregistrée.' };
}

function reversalOf(ctx, e, lib) {
  return {
    id: ctx.newId(), date: ctx.today, cat: e.cat, lib, montant: -Math.abs(Number(e.montant) || 0), mode: e.mode, ref: e.ref || '',
    par: login(ctx), ...(e.four ? { four: e.four } : {}), ...(e.dem ? { dem: e.dem } : {}), annulDe: e.id,
  };
}

// Carries an expense's account, if one was chosen for it, over to its reversal.
function sameAccount(doc, from, to) {
  const aff = doc.cfgCaisses?.aff;
  if (aff && typeof aff === 'object' && aff[from]) aff[to] = aff[from];
}

/*
 * "🗑" on an official expense: cancelled with a reason by a reversal line dated today; both stay in
 * the books. An expense created by a request is cancelled through its request.
 */
export function cancelExpense(doc, ctx, { id, motif }) {
  if (!requireRight(doc, ctx.user, CANCEL_RIGHT, ctx.hooks || {})) return fail('');
  const e = expenses(doc).find((x) => x.id === id);
  if (!e) return fail(EXPENSE_TEXTS.notFound);
  if (e.annulDe) return fail(EXPENSE_TEXTS.reversal);
  if (isCancelled(doc, e)) return fail(EXPENSE_TEXTS.alreadyCancelled);
  const reason = text(motif);
  if (reason.length < 3) return fail(EXPENSE_TEXTS.reason);
  const back = reversalOf(ctx, e, `Annulation : ${e.lib}`);
  ensure(doc, 'depenses').push(back);
  sameAccount(doc, e.id, back.id);
  return {
    ok: true,
    journal: [{ action: 'Dépense annulée', detail: `${e.lib} ${formatMoney(e.montant)} · ${reason}`, extra: { id: e.id } }],
    notice: 'Dépense annulée : une ligne inverse est enregistrée.',
  };
}

// ---------------------------------------------------------------- requests

// "D" + year + "-" + one more than the highest number of that year.
export function nextRequestNumber(doc, year) {
  const prefix = `D${year}-`;
  const highest = requests(doc).reduce((n, r) => (String(r.num).startsWith(prefix) ? Math.max(n, Number(String(r.num).slice(prefix.length)) || 0) : n), 0);
  return `${prefix}${String(highest + 1).padStart(4, '0')}`;
}

// With purchase lines, the sum of round(quantity × unit price); otherwise the typed amount.
export function requestAmount(r) {
  const lines = Array.isArray(r.lignes) ? r.lignes : [];
  if (lines.length) return lines.reduce((s, l) => s + Math.round((Number(l.q) || 0) * (Number(l.pu) || 0)), 0);
  return Math.round(Number(r.montant) || 0);
}

const isValidator = (doc, ctx) => hasRight(doc, ctx.user, VALIDATE_RIGHT);

function requireCircuit(doc) {
  return settings(doc).actif ? '' : EXPENSE_TEXTS.disabled;
}

// Creates or modifies a draft: VALUES { id?, date, cat, lib, four, ref, mode, cpt, montant, lignes, pieces }.
export function saveRequest(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, CREATE_RIGHT, ctx.hooks || {})) return fail('');
  const off = requireCircuit(doc);
  if (off) return fail(off);
  const existing = values.id ? requests(doc).find((r) => r.id === values.id) : null;
  if (values.id && !existing) return fail(EXPENSE_TEXTS.notFound);
  if (existing && existing.statut !== 'brouillon') return fail(EXPENSE_TEXTS.notDraft);
  const lib = text(values.lib);
  if (!lib) return fail(EXPENSE_TEXTS.labelRequired);
  const date = text(values.date);
  if (!date) return fail(EXPENSE_TEXTS.dateRequired);
  const lignes = (Array.isArray(values.lignes) ? values.lignes : [])
    .filter((l) => text(l.des) || Number(l.pu))
    .map((l) => ({ des: text(l.des), q: Number(l.q) || 0, pu: Number(l.pu) || 0 }));
  const pieces = Array.isArray(values.pieces) ? values.pieces.slice() : [];
  if (pieces.length > MAX_PIECES) return fail(EXPENSE_TEXTS.pieces);
  // Documents attached in the form are stored with the request, detached ones are marked.
  for (const record of Array.isArray(values.newPieces) ? values.newPieces : []) {
    if (pieces.includes(record.id) && !list(doc, 'pieces').some((p) => p.id === record.id)) ensure(doc, 'pieces').push(record);
  }
  for (const id of Array.isArray(values.detached) ? values.detached : []) {
    const p = list(doc, 'pieces').find((x) => x && x.id === id);
    if (p) p.remplacee = true;
  }
  const fields = {
    date, cat: text(values.cat) || 'Autres', lib, four: text(values.four), ref: text(values.ref), mode: text(values.mode) || REQUEST_MODES[0],
    cpt: text(values.cpt), lignes, pieces, montant: whole(values.montant) || 0,
  };
  fields.montant = requestAmount(fields);
  if (!(fields.montant > 0)) return fail(EXPENSE_TEXTS.badAmount);
  const request = existing || { id: ctx.newId(), num: nextRequestNumber(doc, ctx.today.slice(0, 4)), par: login(ctx), creeLe: ctx.today, statut: 'brouillon' };
  Object.assign(request, fields);
  if (!existing) ensure(doc, 'demandesDep').push(request);
  return { ok: true, request, journal: [history(doc, ctx, existing ? 'Demande modifiée' : 'Demande créée', `${request.num} · ${lib} · ${formatMoney(request.montant)}`)] };
}

function makeOfficial(doc, ctx, r, validator) {
  const expense = {
    id: ctx.newId(), date: r.date, cat: r.cat, lib: r.lib, montant: requestAmount(r), mode: r.mode, ref: r.ref || '', par: r.par,
    four: r.four || '', dem: r.num, valPar: validator,
  };
  ensure(doc, 'depenses').push(expense);
  if (r.cpt) {
    doc.cfgCaisses = doc.cfgCaisses && typeof doc.cfgCaisses === 'object' ? doc.cfgCaisses : {};
    doc.cfgCaisses.aff = doc.cfgCaisses.aff && typeof doc.cfgCaisses.aff === 'object' ? doc.cfgCaisses.aff : {};
    doc.cfgCaisses.aff[expense.id] = r.cpt;
  }
  Object.assign(r, { statut: 'validee', depId: expense.id, valLe: ctx.today, valPar: validator });
  return history(doc, ctx, 'Demande validée', `${r.num} · ${r.lib} · ${formatMoney(expense.montant)} · par ${validator} → dépense officielle créée`);
}

export function submitRequest(doc, ctx, id) {
  if (!requireRight(doc, ctx.user, CREATE_RIGHT, ctx.hooks || {})) return fail('');
  const off = requireCircuit(doc);
  if (off) return fail(off);
  const r = requests(doc).find((x) => x.id === id);
  if (!r) return fail(EXPENSE_TEXTS.notFound);
  if (r.statut !== 'brouillon') return fail(EXPENSE_TEXTS.submitted);
  Object.assign(r, { statut: 'attente', soumisLe: ctx.today, soumisPar: login(ctx) });
  const journal = [history(doc, ctx, 'Demande soumise', `${r.num} · ${formatMoney(requestAmount(r))}`)];
  const { seuil } = settings(doc);
  if (seuil > 0 && requestAmount(r) < seuil) journal.push(makeOfficial(doc, ctx, r, `automatique (sous le seuil de ${formatMoney(seuil)})`));
  return { ok: true, journal, notice: r.statut === 'validee' ? 'Demande validée automatiquement (sous le seuil).' : 'Demande soumise.' };
}

function pendingRequest(doc, ctx, id) {
  if (!requireRight(doc, ctx.user, VALIDATE_RIGHT, ctx.hooks || {})) return { error: '' };
  const r = requests(doc).find((x) => x.id === id);
  if (!r) return { error: EXPENSE_TEXTS.notFound };
  if (r.statut !== 'attente') return { error: EXPENSE_TEXTS.notPending };
  return { r };
}

export function validateRequest(doc, ctx, id) {
  const { r, error } = pendingRequest(doc, ctx, id);
  if (!r) return fail(error);
  if (r.depId) return fail(EXPENSE_TEXTS.done);
  if (!settings(doc).propre && r.par === login(ctx)) return fail(EXPENSE_TEXTS.own);
  return { ok: true, journal: [makeOfficial(doc, ctx, r, login(ctx))], notice: 'Demande validée : dépense officielle créée.' };
}

export function rejectRequest(doc, ctx, { id, motif }) {
  const { r, error } = pendingRequest(doc, ctx, id);
  if (!r) return fail(error);
  const reason = text(motif);
  if (!reason) return fail(EXPENSE_TEXTS.reason);
  Object.assign(r, { statut: 'rejetee', motif: reason, rejLe: ctx.today, rejPar: login(ctx) });
  return { ok: true, journal: [history(doc, ctx, 'Demande rejetée', `${r.num} · ${reason}`)], notice: 'Demande rejetée.' };
}

/*
 * Cancelling: a draft or a pending request by a validator or its author; a validated one by a
 * validator only, with a reversal of its official expense dated today.
 */
export function cancelRequest(doc, ctx, { id, motif }) {
  const r = requests(doc).find((x) => x.id === id);
  if (!r) return fail(EXPENSE_TEXTS.notFound);
  const reason = text(motif);
  if (r.statut === 'validee') {
    if (!requireRight(doc, ctx.user, VALIDATE_RIGHT, ctx.hooks || {})) return fail('');
    const off = requireCircuit(doc);
    if (off) return fail(off);
    if (!reason) return fail(EXPENSE_TEXTS.reason);
    const e = expenses(doc).find((x) => x.id === r.depId);
    if (!e) return fail(EXPENSE_TEXTS.notFound);
    const back = reversalOf(ctx, e, `Annulation : ${e.lib}`);
    ensure(doc, 'depenses').push(back);
    sameAccount(doc, e.id, back.id);
    Object.assign(r, { statut: 'annulee', annDepId: back.id, annLe: ctx.today, annPar: login(ctx), motif: reason });
    return { ok: true, journal: [history(doc, ctx, 'Dépense annulée', `${r.num} · ${formatMoney(e.montant)} · dépense inverse créée · ${reason}`)], notice: 'Dépense annulée.' };
  }
  if (r.statut !== 'brouillon' && r.statut !== 'attente') return fail(EXPENSE_TEXTS.notPending);
  if (r.par !== login(ctx) && !requireRight(doc, ctx.user, VALIDATE_RIGHT, ctx.hooks || {})) return fail('');
  const off = requireCircuit(doc);
  if (off) return fail(off);
  if (!reason) return fail(EXPENSE_TEXTS.reason);
  Object.assign(r, { statut: 'annulee', motif: reason, annLe: ctx.today, annPar: login(ctx) });
  return { ok: true, journal: [history(doc, ctx, 'Demande annulée', `${r.num} · ${reason}`)], notice: 'Demande annulée.' };
}

export function takeOver(doc, ctx, id) {
  if (!requireRight(doc, ctx.user, CREATE_RIGHT, ctx.hooks || {})) return fail('');
  const off = requireCircuit(doc);
  if (off) return fail(off);
  const old = requests(doc).find((x) => x.id === id);
  if (!old || old.statut !== 'rejetee') return fail(EXPENSE_TEXTS.notFound);
  const copy = {
    id: ctx.newId(), num: nextRequestNumber(doc, ctx.today.slice(0, 4)), par: login(ctx), creeLe: ctx.today, statut: 'brouillon', date: ctx.today,
    cat: old.cat, lib: old.lib, four: old.four, ref: old.ref, mode: old.mode, cpt: old.cpt, montant: old.montant,
    lignes: (old.lignes || []).map((l) => ({ ...l })), pieces: (old.pieces || []).slice(), reprise: old.num,
  };
  ensure(doc, 'demandesDep').push(copy);
  return { ok: true, request: copy, journal: [history(doc, ctx, 'Demande reprise', `${old.num} → ${copy.num}`)] };
}

// ---------------------------------------------------------------- suppliers and settings

export function saveSupplier(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, SUPPLIERS_RIGHT, ctx.hooks || {})) return fail('');
  const nom = text(values.nom);
  if (!nom) return fail(EXPENSE_TEXTS.supplierName);
  if (suppliers(doc).some((s) => s.id !== values.id && s.nom.toLowerCase() === nom.toLowerCase())) return fail(EXPENSE_TEXTS.supplierTaken);
  const existing = values.id ? suppliers(doc).find((s) => s.id === values.id) : null;
  const record = existing || { id: ctx.newId() };
  Object.assign(record, { nom, tel: text(values.tel), adresse: text(values.adresse), notes: text(values.notes), actif: values.actif !== false });
  if (!existing) ensure(doc, 'fournisseurs').push(record);
  return { ok: true, journal: [history(doc, ctx, existing ? 'Fournisseur modifié' : 'Fournisseur créé', nom)] };
}

// The validated requests' total of each supplier.
export const supplierTotal = (doc, id) => requests(doc).filter((r) => r.four === id && r.statut === 'validee').reduce((s, r) => s + requestAmount(r), 0);

export function saveSettings(doc, ctx, { seuil, propre, cat }) {
  if (!requireRight(doc, ctx.user, VALIDATE_RIGHT, ctx.hooks || {})) return fail('');
  const before = settings(doc);
  const next = { ...(doc.cfgDepenses || {}), seuil: Math.max(0, Math.round(Number(seuil) || 0)), propre: !!propre };
  const added = text(cat);
  next.cats = [...before.cats];
  if (added && !requestCategories(doc).some((c) => c.toLowerCase() === added.toLowerCase())) next.cats.push(added);
  doc.cfgDepenses = next;
  const shown = (c) => `seuil ${c.seuil}, auteur ${c.propre ? 'oui' : 'non'}, ${c.cats.length} catégorie(s) ajoutée(s)`;
  return { ok: true, journal: [history(doc, ctx, 'Réglages dépenses', `avant ${shown(before)} → après ${shown(settings(doc))}`)], notice: 'Enregistré.' };
}

export function setCircuit(doc, ctx, on) {
  if (!requireRight(doc, ctx.user, VALIDATE_RIGHT, ctx.hooks || {})) return fail('');
  doc.cfgDepenses = { ...(doc.cfgDepenses || {}), actif: !!on, ...(on ? { actifLe: ctx.today } : {}) };
  return { ok: true, journal: [history(doc, ctx, on ? 'Activation dépenses' : 'Désactivation dépenses', `par ${login(ctx)}`)] };
}

// Requests that may be acted on by the user, for the buttons of a row.
export function requestActions(doc, ctx, r) {
  const on = settings(doc).actif;
  const creator = hasRight(doc, ctx.user, CREATE_RIGHT);
  const validator = isValidator(doc, ctx);
  const author = r.par === login(ctx);
  return {
    edit: on && creator && r.statut === 'brouillon',
    submit: on && creator && r.statut === 'brouillon',
    validate: validator && r.statut === 'attente',
    reject: validator && r.statut === 'attente',
    cancel: on && (validator || author) && (r.statut === 'brouillon' || r.statut === 'attente'),
    cancelExpense: on && validator && r.statut === 'validee',
    takeOver: on && creator && r.statut === 'rejetee',
  };
}
