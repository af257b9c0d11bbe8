// The page "caisses" (Caisses et comptes): the cash desks and their sessions, the accounts with
// their detail, the movements and the history; the statements and the settings have files of their own.
import { db } from '../core/store/store.js';
import { can } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { el, append, button, toolbar } from '../core/ui/dom.js';
import { formDialog } from '../core/ui/dialogs.js';
import { todayIso } from '../core/values.js';
import {
  CASH_RIGHTS, ACCOUNT_TYPES, MOVEMENT_TYPES, cashSettings, accounts, accountOf, sessions, movements, moneyRecords, ops, solde, theo,
  unassigned, openSessionOf, lastClosing, saveAccount, openDesk, closeDesk, reopenSession, addMovement, cancelMovement, movementMark,
} from './cash_logic.js';
import { reconcileTab } from './cash_page_reconcile.js';
import { settingsTab } from './cash_page_settings.js';
import {
  PAGE_ID, money, dateFr, accountName, writable, run, field, input, select, accountOptions, actionDialog, reasonDialog, simpleTable,
} from './cash_page_ui.js';

const TABS = [['caisses', 'Caisses'], ['comptes', 'Comptes'], ['mouvements', 'Mouvements'], ['rappro', 'Rapprochement'],
  ['historique', 'Historique'], ['reglages', 'Réglages']];
const view = { detail: '', filter: '' };

// ---------------------------------------------------------------- desks and sessions

function openDialogFor(desk) {
  const last = lastClosing(db(), desk.id);
  const fond = input('fond', last ? String(last.compte_ ?? '') : '', { inputMode: 'numeric', placeholder: '0' });
  void actionDialog(`Ouvrir la caisse · ${desk.nom}`, last ? `Dernière fermeture : compté ${money(last.compte_)}.` : '',
    [field('Fond de caisse compté (FCFA)', fond, true)], 'Ouvrir la caisse',
    () => run((doc, ctx) => openDesk(doc, ctx, { compte: desk.id, fond: fond.value })));
}

function closeDialogFor(desk) {
  const session = openSessionOf(db(), desk.id);
  if (!session) return;
  const theoretical = theo(db(), session);
  const counted = input('compte_', '', { inputMode: 'numeric', placeholder: 'Montant compté' });
  const gap = el('p', { className: 'qv-cash-gap', dataset: { k: 'ecart' } }, '');
  const motif = input('motif', '', { placeholder: 'Obligatoire s\'il y a un écart' });
  const { seuil } = cashSettings(db());
  const showGap = () => {
    const raw = counted.value.replace(/\s/g, '');
    const d = Number(raw) - theoretical;
    const above = seuil && Math.abs(d) > seuil ? ` · au-dessus du seuil d'alerte (${money(seuil)})` : '';
    gap.textContent = /^\d+$/.test(raw) ? `Écart : ${money(d)}${above}` : '';
  };
  counted.addEventListener('input', showGap);
  void actionDialog(`Fermer la caisse · ${desk.nom}`, `Montant théorique : ${money(theoretical)}`,
    [field('Montant compté (FCFA)', counted, true), gap, field('Motif de l\'écart', motif, true)], 'Fermer la caisse',
    () => run((doc, ctx) => closeDesk(doc, ctx, { compte: desk.id, compte_: counted.value, motif: motif.value })));
}

function deskBox(doc, desk, records, enabled, write) {
  const session = openSessionOf(doc, desk.id);
  const last = lastClosing(doc, desk.id);
  const line = session
    ? `Session ouverte le ${dateFr(session.ouvertLe)} à ${session.heure || ''} par ${session.ouvertPar} · fond compté ${money(session.fond)} · théorique actuel ${money(theo(doc, session, records))}`
    : 'Aucune session ouverte.';
  const act = session ? [CASH_RIGHTS.close, 'Fermer la caisse', () => closeDialogFor(desk)] : [CASH_RIGHTS.open, 'Ouvrir la caisse', () => openDialogFor(desk)];
  return el('div', { className: 'qv-card qv-cash-desk', dataset: { desk: desk.id } },
    el('h3', null, desk.nom),
    el('p', { className: 'qv-cash-balance' }, `Solde calculé : ${money(solde(doc, desk, '', records))}`),
    el('p', { className: 'qv-cash-session' }, line),
    enabled && write && can(act[0]) ? button(act[1], act[2]) : null,
    last ? el('p', { className: 'qv-hint' }, `Dernière fermeture : ${dateFr(last.fermeLe)} · compté ${money(last.compte_)} · écart ${money(last.ecart)}`) : null);
}

function desksTab(box, doc) {
  const s = cashSettings(doc);
  const records = moneyRecords(doc);
  const write = writable();
  const desks = accounts(doc).filter((a) => a.type === 'especes' && a.actif !== false);
  if (s.actif) {
    const n = unassigned(doc, records).length;
    if (n) append(box, el('p', { className: 'qv-bk-bad' }, `${n} opération(s) depuis la date de départ n'ont pas de compte (mode de paiement non associé). Voir Réglages.`));
  }
  append(box, desks.length ? el('div', { className: 'qv-cash-desks' }, desks.map((d) => deskBox(doc, d, records, s.actif, write)))
    : el('p', { className: 'qv-hint' }, 'Aucune caisse. Créez un compte de type « Espèces » dans l\'onglet Comptes.'));
  const stamp = (x) => `${x.ouvertLe} ${x.heure || ''}`;
  const rows = sessions(doc).slice().sort((a, b) => stamp(b).localeCompare(stamp(a))).slice(0, 60);
  const reopen = (x) => reasonDialog('Rouvrir la session', 'La réouverture annule l\'écart enregistré à la fermeture par un mouvement inverse. Rien n\'est supprimé.',
    (d, ctx, motif) => reopenSession(d, ctx, { id: x.id, motif }), 'Rouvrir');
  append(box, el('h3', null, 'Sessions'), simpleTable([
    ['Caisse', (x) => accountName(doc, x.compte)],
    ['Ouverture', (x) => `${dateFr(x.ouvertLe)} ${x.heure || ''}`],
    ['Par', (x) => x.ouvertPar || ''],
    ['Fond', (x) => money(x.fond), true],
    ['Fermeture', (x) => (x.statut === 'ouverte' ? 'ouverte' : `${dateFr(x.fermeLe)} ${x.heureF || ''}`)],
    ['Théorique', (x) => (x.statut === 'ouverte' ? money(theo(doc, x, records)) : money(x.theorique)), true],
    ['Compté', (x) => (x.statut === 'ouverte' ? '' : money(x.compte_)), true],
    ['Écart', (x) => (x.statut === 'ouverte' ? '' : money(x.ecart)), true],
    ['Motif', (x) => x.motifEcart || ''],
    ['Rouvrir', (x) => (x.statut === 'fermee' && write && can(CASH_RIGHTS.cancel) ? button('Rouvrir', () => reopen(x), 'sec') : '')],
  ], rows, 'Aucune session.', (x) => ({ dataset: { session: x.id } }), 'qv-cash-sessions'));
}

// ---------------------------------------------------------------- accounts

function accountDialog(existing) {
  const fields = [
    { k: 'nom', label: 'Nom', ph: 'Ex. Caisse principale', req: true },
    { k: 'type', label: 'Type', type: 'select', opts: Object.entries(ACCOUNT_TYPES) },
    { k: 'soldeInit', label: 'Solde initial (FCFA) — saisi par la Direction' },
    { k: 'dateInit', label: 'Date du solde initial', type: 'date' },
    { k: 'etat', label: 'État', type: 'select', opts: [['actif', 'Actif'], ['inactif', 'Inactif']] },
  ];
  const values = existing ? { ...existing, soldeInit: String(existing.soldeInit ?? ''), etat: existing.actif === false ? 'inactif' : 'actif' }
    : { type: 'especes', soldeInit: '0', dateInit: todayIso(), etat: 'actif' };
  const d = formDialog(existing ? `Modifier le compte ${existing.nom}` : 'Créer un compte', fields, values,
    (read) => run((doc, ctx) => saveAccount(doc, ctx, { ...read, id: existing?.id, actif: read.etat !== 'inactif' })), 560);
  if (existing) {
    d.el.querySelector('.qv-dlg-body').append(el('p', { className: 'qv-hint' },
      'Un compte n\'est jamais supprimé : il peut être désactivé. Modifier le solde initial change le solde calculé ; la modification est notée dans l\'historique.'));
  }
}

function accountDetail(doc, records) {
  const list = accounts(doc);
  if (!list.length) return null;
  if (!accountOf(doc, view.detail)) view.detail = list[0].id;
  const account = accountOf(doc, view.detail);
  const pick = select('detail', list.map((a) => [a.id, a.nom]), view.detail);
  pick.addEventListener('change', () => { view.detail = pick.value; redrawKeepScroll(); });
  let running = Number(account.soldeInit) || 0;
  const rows = [{ date: account.dateInit, nature: 'Solde initial', lib: '', ref: '', m: null, run: running },
    ...ops(doc, account, '', records).map((o) => ({ ...o, run: (running += o.m) }))];
  return el('div', { className: 'qv-cash-detail' }, el('h3', null, 'Détail d\'un compte'), el('div', { className: 'qv-cash-pick' }, field('Compte', pick)),
    simpleTable([
      ['Date', (o) => dateFr(o.date)], ['Nature', (o) => o.nature], ['Libellé', (o) => o.lib], ['Référence', (o) => o.ref || ''],
      ['Montant', (o) => (o.m === null ? '' : money(o.m)), true], ['Solde', (o) => money(o.run), true],
    ], rows, '', () => null, 'qv-cash-running'));
}

function accountsTab(box, doc) {
  const records = moneyRecords(doc);
  const manage = writable() && can(CASH_RIGHTS.manage);
  append(box, toolbar(manage ? button('Créer un compte', () => accountDialog(null)) : null),
    simpleTable([
      ['Nom', (a) => a.nom], ['Type', (a) => ACCOUNT_TYPES[a.type] || a.type],
      ['Solde initial', (a) => `${dateFr(a.dateInit)} · ${money(a.soldeInit)}`],
      ['Solde calculé', (a) => money(solde(doc, a, '', records)), true],
      ['État', (a) => (a.actif === false ? 'inactif' : 'actif')],
      ['Modifier', (a) => (manage ? button('Modifier', () => accountDialog(a), 'sec') : '')],
    ], accounts(doc), 'Aucun compte.', (a) => ({ dataset: { account: a.id } })),
    accountDetail(doc, records));
}

// ---------------------------------------------------------------- movements

function movementDialog(doc) {
  const list = accounts(doc).filter((a) => a.actif !== false);
  const nodes = {
    type: select('type', Object.entries(MOVEMENT_TYPES).filter(([k]) => k !== 'ecart'), 'transfert'),
    de: select('de', accountOptions(list, '—')),
    vers: select('vers', accountOptions(list, '—')),
    montant: input('montant', '', { inputMode: 'numeric' }),
    date: input('date', todayIso(), { type: 'date' }),
    motif: input('motif'),
    ref: input('ref'),
  };
  void actionDialog('Enregistrer un mouvement',
    'Transfert : les deux comptes. Apport et intérêt : compte « vers ». Retrait et frais : compte « du compte ». Ajustement : un seul des deux comptes.',
    [field('Type', nodes.type), field('Du compte (sortie)', nodes.de), field('Vers le compte (entrée)', nodes.vers),
      field('Montant (FCFA)', nodes.montant), field('Date', nodes.date), field('Motif', nodes.motif),
      field('Référence de transaction (facultatif)', nodes.ref, true)], 'Enregistrer',
    () => run((d, ctx) => addMovement(d, ctx, Object.fromEntries(Object.entries(nodes).map(([k, n]) => [k, n.value])))), 640);
}

function movementsTab(box, doc) {
  const write = writable();
  const all = accounts(doc);
  append(box, el('p', { className: 'qv-hint' }, 'Transferts, apports, retraits, frais, intérêts, écarts de caisse et ajustements. Un mouvement n\'est jamais supprimé ni modifié : une erreur s\'annule par un mouvement inverse.'),
    toolbar(write && can(CASH_RIGHTS.movement) && all.length ? button('Enregistrer un mouvement', () => movementDialog(doc)) : null));
  const stamp = (m) => `${m.date} ${m.heure || ''}`;
  const rows = movements(doc).map((m, i) => ({ m, i })).sort((a, b) => stamp(b.m).localeCompare(stamp(a.m)) || b.i - a.i).slice(0, 200).map((x) => x.m);
  const cancellable = (m) => write && can(CASH_RIGHTS.cancel) && m.type !== 'ecart' && !movementMark(doc, m);
  const cancel = (m) => reasonDialog('Annuler le mouvement', 'Un mouvement inverse sera créé ; l\'original reste visible.',
    (d, ctx, motif) => cancelMovement(d, ctx, { id: m.id, motif }), 'Annuler le mouvement');
  append(box, simpleTable([
    ['Date', (m) => dateFr(m.date)], ['Type', (m) => MOVEMENT_TYPES[m.type] || m.type], ['De', (m) => (m.de ? accountName(doc, m.de) : '—')],
    ['Vers', (m) => (m.vers ? accountName(doc, m.vers) : '—')], ['Montant', (m) => money(m.montant), true], ['Motif', (m) => m.motif || ''],
    ['Par', (m) => m.par || ''], ['', (m) => movementMark(doc, m)],
    ['Annuler', (m) => (cancellable(m) ? button('Annuler', () => cancel(m), 'sec') : '')],
  ], rows, 'Aucun mouvement.', (m) => ({ dataset: { movement: m.id } }), 'qv-cash-moves'));
}

// ---------------------------------------------------------------- history

function historyTab(box, doc) {
  const all = (Array.isArray(doc.finHist) ? doc.finHist : []).filter(Boolean);
  const filter = el('input', { type: 'search', className: 'qv-input', placeholder: 'Filtrer…', value: view.filter, attrs: { 'aria-label': 'Filtrer' } });
  const holder = el('div');
  const draw = () => {
    const q = view.filter.trim().toLowerCase();
    const rows = all.filter((h) => !q || `${h.type} ${h.detail} ${h.par}`.toLowerCase().includes(q)).slice(-300).reverse();
    holder.replaceChildren(simpleTable([['Date', (h) => `${dateFr(h.date)} ${h.heure || ''}`], ['Par', (h) => h.par || ''], ['Opération', (h) => h.type],
      ['Détail', (h) => h.detail || '']], rows, 'Aucune entrée.', () => null, 'qv-cash-hist'));
  };
  filter.addEventListener('input', () => { view.filter = filter.value; draw(); });
  draw();
  append(box, el('p', { className: 'qv-hint' }, 'Journal propre aux caisses et comptes : il n\'est jamais vidé ni plafonné. Chaque ligne est aussi résumée dans le journal général.'),
    toolbar(filter), holder);
}

// ---------------------------------------------------------------- the page

function render(page) {
  const doc = db();
  const s = cashSettings(doc);
  const tab = TABS.some(([id]) => id === uiState.tabs[PAGE_ID]) ? uiState.tabs[PAGE_ID] : 'caisses';
  append(page, el('p', { className: 'qv-hint' }, 'Suivi des caisses (sessions d\'ouverture et de fermeture), des comptes (espèces, banque, mobile money) et de leurs mouvements. Les soldes sont toujours calculés à partir des opérations existantes : les paiements, dépenses et salaires, leurs reçus et leurs pages ne sont ni modifiés ni remplacés.'),
    s.actif ? null : el('p', { className: 'qv-bk-bad' }, 'Fonction non activée. Elle n\'a aucun effet sur l\'encaissement tant qu\'elle n\'est pas activée dans l\'onglet Réglages (assistant de mise en route avec aperçu des soldes).'),
    el('div', { className: 'qv-sh-tabs', role: 'tablist' }, TABS.map(([id, label]) => el('button', {
      type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === tab ? ' on' : ''), attrs: { 'aria-selected': String(id === tab) }, dataset: { tab: id },
      onclick: () => { uiState.tabs[PAGE_ID] = id; redrawKeepScroll(); },
    }, label))));
  const box = el('div', { className: 'qv-cash' });
  page.append(box);
  const draw = { caisses: desksTab, comptes: accountsTab, mouvements: movementsTab, rappro: reconcileTab, historique: historyTab, reglages: settingsTab }[tab];
  draw(box, doc);
}

registerPage({ id: PAGE_ID, title: 'Caisses et comptes', icon: '🏦', group: 'Finance', roles: 'ADC', render });
