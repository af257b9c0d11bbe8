// The tab "Réglages" of "caisses": the start-up checklist, the start date, the mode → account map,
// the salary account and the variance threshold, the preview of the balances, the operations
// without an account with their assignment, and the activation.
import { db } from '../core/store/store.js';
import { can } from '../core/accounts/session.js';
import { el, append, button } from '../core/ui/dom.js';
import { MODES } from './payments_logic.js';
import {
  CASH_RIGHTS, ACCOUNT_TYPES, MAP_MODES, cashSettings, accounts, mapModes, moneyRecords, solde, unassigned, saveCashSettings, assign,
  setCashModule,
} from './cash_logic.js';
import { money, dateFr, writable, run, field, input, select, accountOptions, simpleTable } from './cash_page_ui.js';

const SHOWN = 100;

function checklist(doc, s) {
  const item = (done, label) => el('li', null, `${done ? '✔ ' : '☐ '}${label}`);
  return el('ul', { className: 'qv-cash-check' },
    item(accounts(doc).length > 0, 'Créer au moins un compte (onglet Comptes)'),
    item(MAP_MODES.every((m) => s.map[m]), 'Associer chaque mode de paiement à un compte'),
    item(!!s.debut, 'Choisir la date de départ'));
}

function settingsForm(doc, s, write) {
  const list = accounts(doc).filter((a) => a.actif !== false);
  const debut = input('debut', s.debut, { type: 'date' });
  const modes = mapModes(MODES).map((mode) => [mode, select(`map:${mode}`, accountOptions(list), s.map[mode] || '')]);
  const salary = select('cptSal', accountOptions(list), s.cptSal);
  const seuil = input('seuil', s.seuil ? String(s.seuil) : '', { inputMode: 'numeric', placeholder: '0 = aucun' });
  const save = () => run((d, ctx) => saveCashSettings(d, ctx, {
    debut: debut.value, map: Object.fromEntries(modes.map(([m, node]) => [m, node.value])), cptSal: salary.value, seuil: seuil.value,
  }));
  return el('div', null, el('div', { className: 'qv-form' },
    field('Date de départ du suivi (les opérations antérieures ne sont pas comptées)', debut, true),
    modes.map(([mode, node]) => field(`Mode « ${mode} » → compte`, node)),
    field('Compte payeur des salaires (laisser vide : les salaires restent « non affectés » jusqu\'à votre choix)', salary, true),
    field('Seuil d\'alerte d\'écart de caisse (FCFA, facultatif)', seuil)),
  write ? button('Enregistrer les réglages', () => { void save(); }) : null);
}

function preview(doc, records) {
  const left = unassigned(doc, records);
  const count = (t) => left.filter((r) => r.t === t).length;
  return el('div', null, el('h3', null, 'Aperçu des soldes (avant activation)'),
    simpleTable([['Compte', (a) => a.nom], ['Type', (a) => ACCOUNT_TYPES[a.type] || a.type], ['Solde initial', (a) => money(a.soldeInit), true],
      ['Solde calculé', (a) => money(solde(doc, a, '', records)), true]], accounts(doc), 'Aucun compte.', (a) => ({ dataset: { account: a.id } })),
    el('p', { className: 'qv-cash-left' }, `Sans compte : ${count('payments')} paiement(s), ${count('depenses')} dépense(s), ${count('salPays')} salaire(s) depuis la date de départ.`));
}

function withoutAccount(doc, records, write) {
  const left = unassigned(doc, records);
  const list = accounts(doc).filter((a) => a.actif !== false);
  const picker = (r) => {
    if (!write) return '';
    const node = select('aff', accountOptions(list, 'Affecter à…'));
    node.setAttribute('aria-label', 'Affecter à…');
    node.addEventListener('change', () => {
      if (!node.value) return;
      void run((d, ctx) => assign(d, ctx, r, node.value));
    });
    return node;
  };
  return el('div', null, el('h3', null, 'Opérations sans compte'),
    simpleTable([['Date', (r) => dateFr(r.date)], ['Nature', (r) => r.nature], ['Détail', (r) => `${r.lib} · ${money(r.m)}`], ['Compte', picker]],
      left.slice(0, SHOWN), 'Aucune.', (r) => ({ dataset: { record: `${r.t}|${r.id}` } }), 'qv-cash-unassigned'),
    left.length > SHOWN ? el('p', { className: 'qv-hint' }, `${SHOWN} premières lignes affichées sur ${left.length}.`) : null);
}

function activation(s, write) {
  return el('div', { className: 'qv-cash-activation' }, el('h3', null, 'Activation'),
    el('p', null, s.actif ? `La fonction est ACTIVE depuis le ${dateFr(s.actifLe)}.` : 'La fonction est désactivée.'),
    el('p', { className: 'qv-hint' }, 'Activer ouvre l\'ouverture et la fermeture des caisses. L\'encaissement n\'est jamais bloqué. Désactiver revient à l\'état précédent sans rien effacer : comptes, sessions et mouvements sont conservés.'),
    write ? button(s.actif ? 'Désactiver' : 'Activer', () => { void run((d, ctx) => setCashModule(d, ctx, !s.actif)); }, s.actif ? 'sec' : '') : null);
}

export function settingsTab(box, doc = db()) {
  if (!can(CASH_RIGHTS.manage)) { append(box, el('p', null, 'Seule la Direction peut modifier les réglages.')); return; }
  const s = cashSettings(doc);
  const records = moneyRecords(doc);
  const write = writable();
  append(box, checklist(doc, s), settingsForm(doc, s, write), preview(doc, records), withoutAccount(doc, records, write), activation(s, write));
}
