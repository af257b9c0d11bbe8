// The page "depenses_achats": expense requests with their purchase lines and supporting
// documents, their validation into official expenses, the suppliers, the history and the settings.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { can } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, formDialog, confirmDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { formatDateFr, formatMoney, todayIso } from '../core/values.js';
import {
  STATES, REQUEST_MODES, MAX_PIECES, CREATE_RIGHT, VALIDATE_RIGHT, SUPPLIERS_RIGHT, EXPENSE_TEXTS, requests, suppliers, settings,
  requestCategories, requestAmount, saveRequest, submitRequest, validateRequest, rejectRequest, cancelRequest, takeOver, saveSupplier,
  supplierTotal, saveSettings, setCircuit, requestActions,
} from './expenses_logic.js';
import { reasonDialog } from './expenses_page.js';
import { opContext, refuseMoney } from './finance_ui.js';
import { compressPiece } from './expense_pieces.js';

const TAB_KEY = 'depenses_achats';
const TABS = [['dem', 'Demandes'], ['val', 'À valider'], ['four', 'Fournisseurs'], ['hist', 'Historique'], ['cfg', 'Réglages']];
const view = { statut: '' };
const supplierName = (doc, id) => suppliers(doc).find((s) => s.id === id)?.nom || '—';

const done = (result, after) => Promise.resolve(finishOperation(result, { now: true })).then((ok) => { if (ok && after) after(); return ok; });

async function withReason(title, op) {
  if (refuseMoney()) return;
  const motif = await reasonDialog(title);
  if (motif !== null) await done(op(motif));
}

// ---------------------------------------------------------------- the request form

function linesEditor(lines, onChange) {
  const box = el('div', { className: 'qv-exp-lines' });
  const draw = () => {
    box.replaceChildren(...lines.map((l, i) => {
      const input = (k, type, width) => {
        const x = el('input', { className: 'qv-input', type, value: l[k] ?? '', style: { width }, dataset: { line: String(i), k } });
        x.addEventListener('input', () => { l[k] = type === 'number' ? Number(x.value) || 0 : x.value; onChange(); });
        return x;
      };
      return el('div', { className: 'qv-exp-line' }, input('des', 'text', '16em'), input('q', 'number', '5em'), input('pu', 'number', '8em'),
        button('✕', () => { lines.splice(i, 1); draw(); onChange(); }, 'sec', { attrs: { 'aria-label': 'Retirer la ligne' } }));
    }), button('Ajouter une ligne', () => { lines.push({ des: '', q: 1, pu: 0 }); draw(); onChange(); }, 'sec'));
  };
  draw();
  return box;
}

function requestForm(existing) {
  const doc = db();
  const values = existing ? { ...existing, lignes: (existing.lignes || []).map((l) => ({ ...l })), pieces: (existing.pieces || []).slice() }
    : { date: todayIso(), cat: requestCategories(doc)[1], mode: REQUEST_MODES[0], lignes: [], pieces: [] };
  values.newPieces = [];
  values.detached = [];
  const pieceOf = (id) => values.newPieces.find((x) => x.id === id) || (db().pieces || []).find((x) => x.id === id);
  const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
  const input = (k, props = {}) => {
    const x = el('input', { className: 'qv-input', value: values[k] ?? '', dataset: { k }, ...props });
    x.addEventListener('input', () => { values[k] = x.value; });
    return x;
  };
  const select = (k, options) => {
    const x = el('select', { className: 'qv-input', dataset: { k } }, options.map(([v, t]) => el('option', { value: v, selected: v === values[k] }, t)));
    x.addEventListener('change', () => { values[k] = x.value; });
    return x;
  };
  const amount = input('montant', { type: 'number', min: 0 });
  const refreshAmount = () => {
    const computed = values.lignes.length > 0;
    amount.readOnly = computed;
    if (computed) amount.value = String(requestAmount(values));
  };
  const pieces = el('div', { className: 'qv-exp-pieces' });
  const drawPieces = () => pieces.replaceChildren(...values.pieces.map((id) => el('div', null, pieceOf(id)?.nom || id, ' ',
    button('Remplacer par rien', () => {
      values.pieces = values.pieces.filter((x) => x !== id);
      values.detached.push(id);
      drawPieces();
    }, 'sec'))));
  const file = el('input', { type: 'file', accept: 'image/*,application/pdf', dataset: { k: 'piece' } });
  file.addEventListener('change', async () => {
    const chosen = file.files?.[0];
    file.value = '';
    if (!chosen) return;
    if (values.pieces.length >= MAX_PIECES) { notify(EXPENSE_TEXTS.pieces, true); return; }
    const made = await compressPiece(chosen);
    if (made.error) { notify(`Pièce refusée : ${made.error}`, true); return; }
    const ctx = opContext();
    const record = { id: ctx.newId(), nom: chosen.name, type: made.type, data: made.data, creeLe: ctx.today, par: ctx.user?.login || '', remplacee: false };
    values.newPieces.push(record);
    values.pieces.push(record.id);
    drawPieces();
    notify('Pièce ajoutée.');
  });
  const accounts = (Array.isArray(doc.comptes) ? doc.comptes : []).filter((c) => c && c.actif !== false);
  const body = el('div', { className: 'qv-form' },
    field('Date', input('date', { type: 'date' })),
    field('Catégorie', select('cat', requestCategories(doc).map((c) => [c, c]))),
    field('Libellé', input('lib', { placeholder: 'Désignation' })),
    field('Fournisseur', select('four', [['', '— aucun —'], ...suppliers(doc).filter((s) => s.actif !== false).map((s) => [s.id, s.nom])])),
    field('Référence de facture', input('ref', { placeholder: 'N° de facture ou de justificatif' })),
    field('Mode de paiement', select('mode', REQUEST_MODES.map((m) => [m, m]))),
    accounts.length ? field('Compte utilisé', select('cpt', [['', '— selon le mode de paiement —'], ...accounts.map((c) => [c.id, c.nom])])) : null,
    el('div', { className: 'qv-span' }, el('span', { className: 'qv-f-cap' }, 'Lignes d\'achat (facultatives)'), linesEditor(values.lignes, refreshAmount)),
    field('Montant (FCFA)', amount),
    el('div', { className: 'qv-span' }, el('span', { className: 'qv-f-cap' }, 'Pièce justificative (image compressée à environ 200 Ko, ou PDF de 300 Ko maximum ; 3 pièces au maximum)'),
      file, pieces, el('p', { className: 'qv-hint' }, 'Les pièces augmentent la taille des sauvegardes.')));
  refreshAmount();
  drawPieces();
  const save = (submit) => async () => {
    values.montant = amount.value;
    const saved = saveRequest(db(), opContext(), values);
    if (!saved.ok) return finishOperation(saved);
    values.id = saved.request.id;
    if (!submit) return done(saved, redrawKeepScroll);
    finishOperation(saved, { redraw: false });
    return done(submitRequest(db(), opContext(), saved.request.id), redrawKeepScroll);
  };
  void openDialog(existing ? `Modifier ${existing.num}` : 'Nouvelle demande de dépense', body, [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Enregistrer en brouillon', cls: 'sec', fn: save(false) },
    { t: 'Soumettre', fn: save(true) },
  ], 820);
}

function showRequest(r) {
  const doc = db();
  const line = (k, v) => el('tr', null, el('th', null, k), el('td', null, v));
  const piecesOf = (r.pieces || []).map((id) => (doc.pieces || []).find((p) => p.id === id)).filter(Boolean);
  void openDialog(`Demande ${r.num}`, el('div', null,
    el('table', { className: 'qv-table' }, el('tbody', null,
      line('Numéro', r.num), line('Date', formatDateFr(r.date)), line('Catégorie', r.cat), line('Libellé', r.lib),
      line('Fournisseur', supplierName(doc, r.four)), line('Référence', r.ref || '—'), line('Mode', r.mode),
      line('Compte', (doc.comptes || []).find((c) => c.id === r.cpt)?.nom || 'selon le mode'), line('Montant', formatMoney(requestAmount(r))),
      line('Statut', STATES[r.statut] || r.statut), line('Auteur', r.par), line('Soumise le', r.soumisLe ? formatDateFr(r.soumisLe) : '—'),
      line('Validée le', r.valLe ? `${formatDateFr(r.valLe)} par ${r.valPar}` : '—'), line('Motif', r.motif || '—'))),
    (r.lignes || []).length ? el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Désignation', 'Qté', 'PU', 'Total'].map((t) => el('th', null, t)))),
      el('tbody', null, r.lignes.map((l) => el('tr', null, el('td', null, l.des), el('td', { className: 'n' }, String(l.q)),
        el('td', { className: 'n' }, formatMoney(l.pu)), el('td', { className: 'n' }, formatMoney(Math.round(l.q * l.pu))))))) : null,
    ...piecesOf.map((p) => (p.type === 'application/pdf'
      ? button(`Télécharger le PDF : ${p.nom}`, () => downloadFile(p.nom, dataBytes(p.data), 'application/pdf'), 'sec')
      : el('figure', null, el('img', { src: p.data, alt: p.nom, style: { maxWidth: '100%' } }), el('figcaption', null, `${p.nom}${p.remplacee ? ' (remplacée)' : ''}`)))),
  ), [{ t: 'Fermer', cls: 'sec' }], 760);
}

function dataBytes(dataUrl) {
  const b64 = String(dataUrl).split(',')[1] || '';
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i += 1) out[i] = bin.charCodeAt(i);
  return out;
}

// ---------------------------------------------------------------- tabs

function rowActions(r) {
  const doc = db();
  const a = requestActions(doc, opContext(), r);
  return [
    button('Voir', () => showRequest(r), 'sec'),
    a.edit ? button('Modifier', () => requestForm(r), 'sec') : null,
    a.submit ? button('Soumettre', () => { if (!refuseMoney()) void done(submitRequest(db(), opContext(), r.id)); }, 'sec') : null,
    a.validate ? button('Valider', async () => {
      if (refuseMoney()) return;
      if (!await confirmDialog(`${r.num} · ${r.lib} · ${formatMoney(requestAmount(r))} · auteur : ${r.par}\nLa validation crée la dépense officielle. Elle ne se refait pas deux fois.`, 'Valider')) return;
      await done(validateRequest(db(), opContext(), r.id));
    }) : null,
    a.reject ? button('Rejeter', () => withReason(`Rejeter ${r.num}`, (motif) => rejectRequest(db(), opContext(), { id: r.id, motif })), 'sec') : null,
    a.cancel ? button('Annuler', () => withReason(`Annuler la demande ${r.num}`, (motif) => cancelRequest(db(), opContext(), { id: r.id, motif })), 'sec') : null,
    a.cancelExpense ? button('Annuler la dépense', () => withReason(`Annuler la dépense validée ${r.num}`, (motif) => cancelRequest(db(), opContext(), { id: r.id, motif })), 'sec') : null,
    a.takeOver ? button('Reprendre', () => { void done(takeOver(db(), opContext(), r.id)); }, 'sec') : null,
  ];
}

function requestsTable(doc, rows, empty) {
  if (!rows.length) return el('p', { className: 'qv-hint' }, empty);
  return el('table', { className: 'qv-table qv-exp-req' },
    el('thead', null, el('tr', null, ['N°', 'Date', 'Catégorie', 'Libellé', 'Fournisseur', 'Montant', 'Statut', 'Auteur', ''].map((t) => el('th', null, t)))),
    el('tbody', null, rows.map((r) => el('tr', { dataset: { request: r.num } }, el('td', null, r.num), el('td', null, formatDateFr(r.date)),
      el('td', null, r.cat), el('td', null, r.lib), el('td', null, supplierName(doc, r.four)), el('td', { className: 'n' }, formatMoney(requestAmount(r))),
      el('td', null, STATES[r.statut] || r.statut), el('td', null, r.par), el('td', { className: 'qv-exp-acts' }, rowActions(r))))));
}

function requestsTab(view_, doc) {
  const filter = el('select', { className: 'qv-input', dataset: { k: 'statut' } }, el('option', { value: '' }, 'Tous les statuts'),
    Object.entries(STATES).map(([k, t]) => el('option', { value: k, selected: k === view.statut }, t)));
  filter.addEventListener('change', () => { view.statut = filter.value; redrawKeepScroll(); });
  const rows = requests(doc).filter((r) => !view.statut || r.statut === view.statut).slice(-300).reverse();
  view_.append(toolbar(settings(doc).actif && can(CREATE_RIGHT) ? button('Nouvelle demande', () => requestForm(null)) : null, filter),
    requestsTable(doc, rows, 'Aucune demande.'));
}

function suppliersTab(view_, doc) {
  const edit = (s) => {
    void formDialog(s ? 'Modifier le fournisseur' : 'Nouveau fournisseur', [
      { k: 'nom', label: 'Nom', req: true }, { k: 'tel', label: 'Téléphone' }, { k: 'adresse', label: 'Adresse' },
      { k: 'notes', label: 'Remarques', type: 'textarea' }, { k: 'etat', label: 'État', type: 'select', opts: ['Actif', 'Désactivé'] },
    ], s ? { ...s, etat: s.actif === false ? 'Désactivé' : 'Actif' } : { etat: 'Actif' },
    (read) => finishOperation(saveSupplier(db(), opContext(), { ...read, id: s?.id, actif: read.etat !== 'Désactivé' })), 560);
  };
  const list = suppliers(doc);
  view_.append(toolbar(can(SUPPLIERS_RIGHT) ? button('Ajouter un fournisseur', () => edit(null)) : null),
    el('p', { className: 'qv-hint' }, 'Un fournisseur n\'est jamais supprimé : il peut être désactivé.'),
    list.length ? el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Nom', 'Téléphone', 'Adresse', 'Dépenses validées', 'État', ''].map((t) => el('th', null, t)))),
      el('tbody', null, list.map((s) => el('tr', null, el('td', null, s.nom), el('td', null, s.tel || ''), el('td', null, s.adresse || ''),
        el('td', { className: 'n' }, formatMoney(supplierTotal(doc, s.id))), el('td', null, s.actif === false ? 'désactivé' : 'actif'),
        el('td', null, can(SUPPLIERS_RIGHT) ? button('Modifier', () => edit(s), 'sec') : null)))))
      : el('p', { className: 'qv-hint' }, 'Aucun fournisseur.'));
}

function historyTab(view_, doc) {
  const rows = (Array.isArray(doc.finHist) ? doc.finHist : []).filter((h) => h && /^(Demande|Dépense|Fournisseur)/.test(h.type)).slice(-300).reverse();
  view_.append(el('p', { className: 'qv-hint' }, 'Extrait de l\'historique financier (commun avec les caisses et comptes), jamais vidé.'),
    rows.length ? el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Date', 'Par', 'Opération', 'Détail'].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((h) => el('tr', null, el('td', null, `${formatDateFr(h.date)} ${h.heure || ''}`), el('td', null, h.par),
        el('td', null, h.type), el('td', null, h.detail))))) : el('p', { className: 'qv-hint' }, 'Aucune entrée.'));
}

function settingsTab(view_, doc) {
  if (!can(VALIDATE_RIGHT)) { view_.append(el('p', null, 'Réservé à la direction.')); return; }
  const c = settings(doc);
  const seuil = el('input', { className: 'qv-input', type: 'number', min: 0, value: String(c.seuil || ''), placeholder: '0 = toute demande passe par validation', dataset: { k: 'seuil' } });
  const own = el('select', { className: 'qv-input', dataset: { k: 'propre' } }, el('option', { value: 'non', selected: !c.propre }, 'Non (recommandé)'), el('option', { value: 'oui', selected: c.propre }, 'Oui'));
  const cat = el('input', { className: 'qv-input', dataset: { k: 'cat' } });
  const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
  view_.append(el('div', { className: 'qv-form' },
    field('Seuil de validation automatique (FCFA) : les demandes en dessous sont validées à la soumission (0 = jamais)', seuil),
    field('Autoriser l\'auteur à valider sa propre demande', own),
    field('Ajouter une catégorie (les neuf existantes sont conservées)', cat)),
  button('Enregistrer', () => finishOperation(saveSettings(db(), opContext(), { seuil: seuil.value, propre: own.value === 'oui', cat: cat.value }))),
  el('p', null, c.actif ? `La fonction est ACTIVE depuis le ${formatDateFr(c.actifLe)}.` : 'La fonction est désactivée.'),
  el('p', { className: 'qv-hint' }, 'Désactiver bloque la création de nouvelles demandes ; rien n\'est effacé et les dépenses validées restent des dépenses normales.'),
  button(c.actif ? 'Désactiver' : 'Activer', () => finishOperation(setCircuit(db(), opContext(), !c.actif)), 'sec', { dataset: { go: 'circuit' } }));
}

function render(page) {
  const doc = db();
  const tab = TABS.some(([id]) => id === uiState.tabs[TAB_KEY]) ? uiState.tabs[TAB_KEY] : 'dem';
  const pending = requests(doc).filter((r) => r.statut === 'attente').length;
  page.append(el('p', { className: 'qv-hint' }, 'Circuit de demande, de justificatifs et de validation. Une dépense n\'est ajoutée aux dépenses officielles '
    + '(tableau de bord, comptes, exports) qu\'au moment de sa validation. La page « Dépenses » existante reste utilisable telle quelle.'),
  settings(doc).actif ? null : el('p', { className: 'qv-bk-bad' }, 'Fonction non activée : aucune demande ne peut être créée. Activation dans l\'onglet Réglages (direction).'),
  el('div', { className: 'qv-sh-tabs', role: 'tablist' }, TABS.map(([id, label]) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === tab ? ' on' : ''), attrs: { 'aria-selected': String(id === tab) },
    onclick: () => { uiState.tabs[TAB_KEY] = id; redrawKeepScroll(); },
  }, id === 'val' && pending ? `${label} (${pending})` : label))));
  const body = el('div');
  page.append(body);
  if (tab === 'val') {
    if (can(VALIDATE_RIGHT)) body.append(requestsTable(doc, requests(doc).filter((r) => r.statut === 'attente'), 'Rien à valider.'));
    else body.append(el('p', null, 'Seuls les profils autorisés à valider voient cette liste.'));
  } else if (tab === 'four') suppliersTab(body, doc);
  else if (tab === 'hist') historyTab(body, doc);
  else if (tab === 'cfg') settingsTab(body, doc);
  else requestsTab(body, doc);
}

registerPage({ id: 'depenses_achats', title: 'Dépenses et achats', icon: '🧾', group: 'Finance', roles: 'ADC', render });
