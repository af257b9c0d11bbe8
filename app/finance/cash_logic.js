// Where the money is: cash desks, bank and mobile-money accounts. Balances are never stored; they
// come from one function, `ops`, which reads every money record of the school (payments and
// refunds, family payments, expenses and their reversals, salary payments, loan payouts and cash
// repayments) and the explicit movements between accounts, so the desks, the dashboard and the
// reports cannot disagree. Nothing here is deleted: a movement is cancelled by its reverse.
import { addRights, requireRight } from '../core/accounts/rights.js';
import { fail, list, ensure, text, login, finHistory } from './records.js';
import { formatMoney } from '../core/values.js';

export const CASH_RIGHTS = {
  view: 'caisse.view', open: 'caisse.open', close: 'caisse.close', movement: 'caisse.movement', reconcile: 'caisse.reconcile',
  cancel: 'caisse.cancel', manage: 'caisse.manage',
};
addRights([
  { key: 'caisse.view', label: 'Caisses et comptes : consulter' },
  { key: 'caisse.open', label: 'Caisses : ouvrir une caisse' },
  { key: 'caisse.close', label: 'Caisses : fermer une caisse' },
  { key: 'caisse.movement', label: 'Caisses : enregistrer un mouvement' },
  { key: 'caisse.reconcile', label: 'Caisses : rapprocher les relevés' },
  { key: 'caisse.cancel', label: 'Caisses : annuler un mouvement, rouvrir une session' },
  { key: 'caisse.manage', label: 'Caisses : gérer comptes et réglages' },
], '');

export const ACCOUNT_TYPES = { especes: 'Espèces (caisse)', banque: 'Banque', mobile: 'Mobile money' };
export const MAP_MODES = ['Espèces', 'Mobile money', 'Virement', 'Chèque'];
export const MOVEMENT_TYPES = {
  transfert: 'Transfert entre comptes', apport: 'Apport', retrait: 'Retrait', frais: 'Frais bancaires', interet: 'Intérêt',
  ecart: 'Écart de caisse', ajustement: 'Ajustement',
};
const SALARY_DEDUCTION = 'Retenue sur salaire';

export const CASH_TEXTS = {
  badAmount: 'Montant invalide.',
  badCount: 'Montant compté invalide.',
  reason: 'Motif obligatoire.',
  varianceReason: 'Un motif est obligatoire quand il y a un écart.',
  date: 'Date obligatoire.',
  open: 'Une session est déjà ouverte.',
  otherOpen: 'Une autre session est ouverte pour cette caisse.',
  notOpen: 'Aucune session ouverte.',
  disabled: 'Fonction non activée.',
  name: 'Nom obligatoire.',
  nameTaken: 'Ce nom existe déjà.',
  initial: 'Solde initial invalide.',
  transfer: 'Transfert : deux comptes différents.',
  toOnly: 'Choisir seulement le compte « vers ».',
  fromOnly: 'Choisir seulement le compte « du compte ».',
  oneAccount: 'Ajustement : un seul compte.',
  notCancellable: 'Ce mouvement ne peut pas être annulé.',
  matched: 'Ce mouvement est rapproché d\'une ligne de relevé : défaites d\'abord le rapprochement.',
  enable: 'Créez un compte et enregistrez une date de départ d\'abord.',
};

const amountOf = (v) => Number(v) || 0;
const day = (v) => String(v ?? '').slice(0, 10);

export function cashSettings(doc) {
  const c = doc?.cfgCaisses && typeof doc.cfgCaisses === 'object' ? doc.cfgCaisses : {};
  return {
    actif: !!c.actif, actifLe: c.actifLe || '', debut: c.debut || '', map: c.map && typeof c.map === 'object' ? c.map : {},
    cptSal: c.cptSal || '', aff: c.aff && typeof c.aff === 'object' ? c.aff : {}, seuil: Math.max(0, Number(c.seuil) || 0),
    fen: Number.isFinite(Number(c.fen)) && c.fen !== '' && c.fen !== undefined ? Math.max(0, Math.round(Number(c.fen))) : 5,
  };
}

function cfg(doc) {
  if (!doc.cfgCaisses || typeof doc.cfgCaisses !== 'object') doc.cfgCaisses = {};
  return doc.cfgCaisses;
}

export const accounts = (doc) => list(doc, 'comptes');
export const accountOf = (doc, id) => accounts(doc).find((a) => a.id === id) || null;
export const sessions = (doc) => list(doc, 'sessionsCaisse');
export const movements = (doc) => list(doc, 'mouvements');

// The modes offered in the map: the four of the accounts, then the other payment modes, so that a
// school may map "Orange Money" too (it reaches no account until it does).
export const mapModes = (paymentModes = []) => [...new Set([...MAP_MODES, ...paymentModes])];

const history = (doc, ctx, type, detail) => finHistory(doc, ctx, 'Caisses', type, detail);

/*
 * Every money record of the school as a signed operation { t, id, date, nature, lib, ref, m, acct }:
 * the account it reaches (per-operation assignment, else the mode map, else the salary account) or
 * "" when it has none. The one place where money becomes movements of accounts.
 */
export function moneyRecords(doc) {
  const s = cashSettings(doc);
  const byMode = (mode) => s.map[text(mode)] || '';
  const out = [];
  const receiptNo = (p) => `R${String(p.recu ?? '').padStart(5, '0')}`;
  for (const p of list(doc, 'payments')) {
    if (p.annule || p.mode === SALARY_DEDUCTION) continue;
    const m = amountOf(p.montant);
    out.push({ t: 'payments', id: p.id, date: day(p.date), nature: 'Paiement', lib: `Reçu ${receiptNo(p)} · ${p.motif || ''}${m < 0 ? ' (remboursement)' : ''}`,
      ref: p.ref || '', m, acct: s.aff[p.id] || byMode(p.mode) });
  }
  for (const e of list(doc, 'depenses')) {
    out.push({ t: 'depenses', id: e.id, date: day(e.date), nature: 'Dépense', lib: `${e.cat || ''} ${e.lib || ''}`.trim(), ref: e.ref || '',
      m: -amountOf(e.montant), acct: s.aff[e.id] || byMode(e.mode) });
  }
  for (const l of list(doc, 'salPays')) {
    if (l.annule || l.pret) continue;
    const m = amountOf(l.montant);
    if (!m) continue;
    out.push({ t: 'salPays', id: l.id, date: day(l.date), nature: 'Salaire', lib: `Salaire (mois ${Number(l.mois) + 1})`, ref: '', m: -m, acct: s.aff[l.id] || s.cptSal });
  }
  // Loans: the money lent leaves on the grant's day, cash repayments come back; deductions from a
  // salary move no money of their own.
  for (const loan of list(doc, 'prets')) {
    if (loan.accord?.date && (loan.statut === 'Accordé' || loan.statut === 'Soldé')) {
      out.push({ t: 'prets', id: loan.id, date: day(loan.accord.date), nature: 'Prêt versé', lib: `Prêt au personnel ${loan.motif || ''}`.trim(),
        ref: '', m: -amountOf(loan.montant), acct: s.aff[loan.id] || byMode(loan.modeVersement || 'Espèces') });
    }
    for (const r of Array.isArray(loan.paiements) ? loan.paiements : []) {
      if (!r || r.annule || r.salPayId || r.mode === SALARY_DEDUCTION) continue;
      out.push({ t: 'pretRemb', id: r.id, date: day(r.date), nature: 'Remboursement de prêt', lib: `Remboursement de prêt ${r.note || ''}`.trim(),
        ref: '', m: amountOf(r.montant), acct: s.aff[r.id] || byMode(r.mode) });
    }
  }
  return out;
}

// The account's start: the later of the module's start date and the account's initial-balance date.
const startOf = (doc, account) => [cashSettings(doc).debut, account.dateInit].filter(Boolean).sort().pop() || '';

// The signed operations of ACCOUNT from its start to UP_TO (inclusive), in date order.
export function ops(doc, account, upTo = '', records = moneyRecords(doc)) {
  const from = startOf(doc, account);
  const within = (d) => (!from || d >= from) && (!upTo || d <= upTo);
  const out = records.filter((r) => r.acct === account.id && within(r.date));
  for (const mv of movements(doc)) {
    if (!within(day(mv.date))) continue;
    const base = { t: 'mouvements', id: mv.id, date: day(mv.date), nature: MOVEMENT_TYPES[mv.type] || mv.type, lib: mv.motif || '', ref: mv.ref || '', sess: mv.sess || '' };
    if (mv.vers === account.id) out.push({ ...base, m: amountOf(mv.montant) });
    if (mv.de === account.id) out.push({ ...base, m: -amountOf(mv.montant) });
  }
  return out.sort((a, b) => a.date.localeCompare(b.date));
}

export const solde = (doc, account, upTo = '', records) => amountOf(account.soldeInit) + ops(doc, account, upTo, records).reduce((s, o) => s + o.m, 0);

// Payments, expenses and salary lines since the start date that reach no account.
export function unassigned(doc, records = moneyRecords(doc)) {
  const { debut } = cashSettings(doc);
  const known = new Set(accounts(doc).map((a) => a.id));
  return records.filter((r) => (!debut || r.date >= debut) && !known.has(r.acct));
}

// ---------------------------------------------------------------- accounts and settings

export function saveAccount(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.manage, ctx.hooks || {})) return fail('');
  const nom = text(values.nom);
  if (!nom) return fail(CASH_TEXTS.name);
  const init = Number(String(values.soldeInit ?? '').replace(/\s/g, ''));
  if (values.soldeInit === '' || !Number.isFinite(init) || Math.round(init) !== init) return fail(CASH_TEXTS.initial);
  if (!text(values.dateInit)) return fail(CASH_TEXTS.date);
  if (accounts(doc).some((a) => a.id !== values.id && a.nom.toLowerCase() === nom.toLowerCase())) return fail(CASH_TEXTS.nameTaken);
  const type = ACCOUNT_TYPES[values.type] ? values.type : 'especes';
  const existing = values.id ? accountOf(doc, values.id) : null;
  const shown = (a) => `${a.nom} · ${ACCOUNT_TYPES[a.type]} · solde initial ${formatMoney(a.soldeInit)} au ${a.dateInit}${a.actif === false ? ' · inactif' : ''}`;
  const before = existing ? shown(existing) : '';
  const record = existing || { id: ctx.newId(), creeLe: ctx.today, creePar: login(ctx) };
  Object.assign(record, { nom, type, soldeInit: init, dateInit: text(values.dateInit), actif: values.actif !== false });
  if (!existing) ensure(doc, 'comptes').push(record);
  return { ok: true, journal: [history(doc, ctx, existing ? 'Compte modifié' : 'Compte créé', existing ? `avant : ${before} → après : ${shown(record)}` : shown(record))] };
}

export function saveCashSettings(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.manage, ctx.hooks || {})) return fail('');
  const before = JSON.stringify(cashSettings(doc));
  const c = cfg(doc);
  c.debut = text(values.debut);
  c.map = Object.fromEntries(Object.entries(values.map || {}).map(([m, v]) => [text(m), text(v)]).filter(([m, v]) => m && v));
  c.cptSal = text(values.cptSal);
  c.seuil = Math.max(0, Math.round(Number(values.seuil) || 0));
  return { ok: true, journal: [history(doc, ctx, 'Réglages modifiés', `${before} → ${JSON.stringify(cashSettings(doc))}`)], notice: 'Réglages enregistrés.' };
}

export function assign(doc, ctx, record, accountId) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.manage, ctx.hooks || {})) return fail('');
  const account = accountOf(doc, accountId);
  if (!account) return fail('Compte introuvable.');
  const c = cfg(doc);
  c.aff = c.aff && typeof c.aff === 'object' ? c.aff : {};
  c.aff[record.id] = account.id;
  return { ok: true, journal: [history(doc, ctx, 'Affectation', `${record.nature} du ${record.date} ${record.lib} → ${account.nom}`)] };
}

export function setCashModule(doc, ctx, on) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.manage, ctx.hooks || {})) return fail('');
  if (on && (!accounts(doc).length || !cashSettings(doc).debut)) return fail(CASH_TEXTS.enable);
  const c = cfg(doc);
  c.actif = !!on;
  if (on) c.actifLe = ctx.today;
  return { ok: true, journal: [history(doc, ctx, on ? 'Activation' : 'Désactivation', `par ${login(ctx)}`)] };
}

// ---------------------------------------------------------------- sessions

export const openSessionOf = (doc, accountId) => sessions(doc).find((s) => s.compte === accountId && s.statut === 'ouverte') || null;
const lastClosed = (doc, accountId) => sessions(doc).filter((s) => s.compte === accountId && s.statut === 'fermee')
  .sort((a, b) => `${b.fermeLe} ${b.heureF}`.localeCompare(`${a.fermeLe} ${a.heureF}`))[0] || null;
export const lastClosing = lastClosed;

// Counted float + the desk's operations from the opening day to the closing day (or on), without
// this session's own variance movements.
export function theo(doc, session, records) {
  const account = accountOf(doc, session.compte);
  if (!account) return 0;
  const to = session.statut === 'fermee' ? session.fermeLe : '';
  return amountOf(session.fond) + ops(doc, account, to, records)
    .filter((o) => o.date >= session.ouvertLe && !(o.t === 'mouvements' && o.sess === session.id))
    .reduce((s, o) => s + o.m, 0);
}

const wholeAtLeast0 = (v) => {
  const n = Number(String(v ?? '').replace(/\s/g, ''));
  return String(v ?? '').trim() !== '' && Number.isInteger(n) && n >= 0 ? n : null;
};

export function openDesk(doc, ctx, { compte, fond }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.open, ctx.hooks || {})) return fail('');
  if (!cashSettings(doc).actif) return fail(CASH_TEXTS.disabled);
  const account = accountOf(doc, compte);
  if (!account || account.type !== 'especes') return fail('Caisse introuvable.');
  const amount = wholeAtLeast0(fond);
  if (amount === null) return fail(CASH_TEXTS.badAmount);
  if (openSessionOf(doc, compte)) return fail(CASH_TEXTS.open);
  const last = lastClosed(doc, compte);
  ensure(doc, 'sessionsCaisse').push({ id: ctx.newId(), compte, ouvertLe: ctx.today, heure: ctx.time || '', ouvertPar: login(ctx), fond: amount, statut: 'ouverte' });
  const differs = last && amountOf(last.compte_) !== amount ? ` · différent de la dernière fermeture (${formatMoney(last.compte_)})` : '';
  return { ok: true, journal: [history(doc, ctx, 'Ouverture de caisse', `${account.nom} · fond ${formatMoney(amount)}${differs}`)], notice: 'Caisse ouverte.' };
}

// A new movement as every path writes it: dated today unless FIELDS say otherwise.
export function recordMovement(doc, ctx, fields) {
  const mv = { id: ctx.newId(), date: ctx.today, heure: ctx.time || '', par: login(ctx), ref: '', ...fields };
  ensure(doc, 'mouvements').push(mv);
  return mv;
}

export function closeDesk(doc, ctx, { compte, compte_, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.close, ctx.hooks || {})) return fail('');
  const session = openSessionOf(doc, compte);
  if (!session) return fail(CASH_TEXTS.notOpen);
  const counted = wholeAtLeast0(compte_);
  if (counted === null) return fail(CASH_TEXTS.badCount);
  const theoretical = theo(doc, session);
  const ecart = counted - theoretical;
  const reason = text(motif);
  if (ecart !== 0 && !reason) return fail(CASH_TEXTS.varianceReason);
  Object.assign(session, { statut: 'fermee', fermeLe: ctx.today, heureF: ctx.time || '', fermePar: login(ctx), theorique: theoretical, compte_: counted, ecart, motifEcart: reason });
  if (ecart !== 0) {
    recordMovement(doc, ctx, { type: 'ecart', de: ecart < 0 ? compte : '', vers: ecart > 0 ? compte : '', montant: Math.abs(ecart), motif: `Écart de caisse : ${reason}`, sess: session.id });
  }
  const { seuil } = cashSettings(doc);
  const account = accountOf(doc, compte);
  const detail = `${account.nom} · théorique ${formatMoney(theoretical)} · compté ${formatMoney(counted)} · écart ${formatMoney(ecart)}`
    + `${seuil && Math.abs(ecart) > seuil ? ' · AU-DESSUS DU SEUIL' : ''}${reason ? ` · ${reason}` : ''}`;
  return { ok: true, journal: [history(doc, ctx, 'Fermeture de caisse', detail)], notice: 'Caisse fermée.' };
}

const reverseOf = (doc, mv) => movements(doc).find((x) => x.inverseDe === mv.id) || null;

function reverse(doc, ctx, mv, motif) {
  return recordMovement(doc, ctx, { type: mv.type, de: mv.vers || '', vers: mv.de || '', montant: mv.montant, motif, inverseDe: mv.id, ...(mv.sess ? { sess: mv.sess } : {}) });
}

export function reopenSession(doc, ctx, { id, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.cancel, ctx.hooks || {})) return fail('');
  const session = sessions(doc).find((s) => s.id === id && s.statut === 'fermee');
  if (!session) return fail('Session introuvable.');
  if (openSessionOf(doc, session.compte)) return fail(CASH_TEXTS.otherOpen);
  const reason = text(motif);
  if (!reason) return fail(CASH_TEXTS.reason);
  const variance = movements(doc).find((m) => m.type === 'ecart' && m.sess === session.id && !m.inverseDe && !reverseOf(doc, m));
  if (variance) reverse(doc, ctx, variance, `Annulation de l'écart (réouverture) : ${reason}`);
  Object.assign(session, { statut: 'ouverte', reouvertLe: ctx.today, reouvertPar: login(ctx) });
  return { ok: true, journal: [history(doc, ctx, 'Réouverture de session', `${accountOf(doc, session.compte)?.nom || ''} · ${reason}`)], notice: 'Session rouverte.' };
}

// ---------------------------------------------------------------- movements

export function addMovement(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.movement, ctx.hooks || {})) return fail('');
  const type = values.type;
  if (!MOVEMENT_TYPES[type] || type === 'ecart') return fail('Type de mouvement invalide.');
  const montant = Math.round(Number(String(values.montant ?? '').replace(/\s/g, '').replace(',', '.')));
  if (!(montant > 0)) return fail(CASH_TEXTS.badAmount);
  const reason = text(values.motif);
  if (!reason) return fail(CASH_TEXTS.reason);
  const date = text(values.date);
  if (!date) return fail(CASH_TEXTS.date);
  const de = text(values.de);
  const vers = text(values.vers);
  if (type === 'transfert' && (!de || !vers || de === vers)) return fail(CASH_TEXTS.transfer);
  if ((type === 'apport' || type === 'interet') && (de || !vers)) return fail(CASH_TEXTS.toOnly);
  if ((type === 'retrait' || type === 'frais') && (!de || vers)) return fail(CASH_TEXTS.fromOnly);
  if (type === 'ajustement' && (!de === !vers)) return fail(CASH_TEXTS.oneAccount);
  if ([de, vers].filter(Boolean).some((id) => !accountOf(doc, id))) return fail('Compte introuvable.');
  const afterClose = sessions(doc).some((s) => s.statut === 'fermee' && s.fermeLe === date && (s.compte === de || s.compte === vers));
  const mv = recordMovement(doc, ctx, { date, type, de, vers, montant, motif: `${reason}${afterClose ? ' [après clôture de la session du jour]' : ''}`, ref: text(values.ref) });
  const name = (id) => accountOf(doc, id)?.nom || '—';
  return {
    ok: true, movement: mv,
    journal: [history(doc, ctx, `Mouvement · ${MOVEMENT_TYPES[type]}`, `${name(de)} → ${name(vers)} · ${formatMoney(montant)} · ${reason}${afterClose ? ' · APRÈS CLÔTURE' : ''}`)],
  };
}

export function cancelMovement(doc, ctx, { id, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.cancel, ctx.hooks || {})) return fail('');
  const mv = movements(doc).find((m) => m.id === id);
  if (!mv || mv.inverseDe || mv.type === 'ecart' || reverseOf(doc, mv)) return fail(CASH_TEXTS.notCancellable);
  // A statement line matched to it would stay matched to money that no longer moved.
  if (list(doc, 'rapprochements').some((r) => r.etat === 'actif' && (r.ops || []).some((o) => o.t === 'mouvements' && o.id === mv.id))) {
    return fail(CASH_TEXTS.matched);
  }
  const reason = text(motif);
  if (!reason) return fail(CASH_TEXTS.reason);
  reverse(doc, ctx, mv, `Annulation : ${reason}`);
  return { ok: true, journal: [history(doc, ctx, 'Mouvement annulé', `${MOVEMENT_TYPES[mv.type]} ${formatMoney(mv.montant)} du ${mv.date} · ${reason}`)] };
}

export const movementMark = (doc, mv) => (mv.inverseDe ? 'inverse' : reverseOf(doc, mv) ? 'annulé' : '');
