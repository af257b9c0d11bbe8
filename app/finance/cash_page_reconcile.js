// The tab "Rapprochement" of "caisses": the statements of the bank and mobile-money accounts, one
// statement's lines with their matching, the CSV import, and the suggestion window.
import { db } from '../core/store/store.js';
import { can } from '../core/accounts/session.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { el, append, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { todayIso } from '../core/values.js';
import { CASH_RIGHTS, cashSettings, accounts } from './cash_logic.js';
import {
  statements, linesOf, readStatementFile, analysisText, newStatement, addLine, importLines, candidates, matchLine,
  undoMatch, setLineAside, statementFigures, closeStatement, reopenStatement, movementFromLine, defaultLineReason, saveMatchWindow,
} from './cash_statements_logic.js';
import { money, dateFr, accountName, writable, run, field, input, select, actionDialog, reasonDialog, simpleTable } from './cash_page_ui.js';
import { refuseMoney } from './finance_ui.js';

const view = { statement: '' };
const LISTED = 20;
const LINE_STATES = { non_rapprochee: 'Non rapprochée', rapprochee: 'Rapprochée' };
const lineState = (l) => (l.statut === 'ecartee' ? `Écartée (${l.motif || ''})` : LINE_STATES[l.statut] || l.statut);
const activeMatchOf = (doc, line) => (Array.isArray(doc.rapprochements) ? doc.rapprochements : []).find((r) => r && r.ligne === line.id && r.etat === 'actif');
const bankAccounts = (doc) => accounts(doc).filter((a) => a.type !== 'especes');

// ---------------------------------------------------------------- dialogs

function statementDialog(doc) {
  const list = bankAccounts(doc).filter((a) => a.actif !== false);
  const nodes = {
    compte: select('compte', list.map((a) => [a.id, a.nom])), du: input('du', '', { type: 'date' }), au: input('au', todayIso(), { type: 'date' }),
    soldeDebut: input('soldeDebut', '', { inputMode: 'numeric' }), soldeFin: input('soldeFin', '', { inputMode: 'numeric' }),
  };
  void actionDialog('Nouveau relevé', '', [field('Compte', nodes.compte, true), field('Du', nodes.du), field('Au', nodes.au),
    field('Solde de début du relevé (FCFA)', nodes.soldeDebut), field('Solde de fin du relevé (FCFA)', nodes.soldeFin)], 'Créer le relevé',
  async () => {
    let made = null;
    const ok = await run((d, ctx) => { const r = newStatement(d, ctx, Object.fromEntries(Object.entries(nodes).map(([k, n]) => [k, n.value]))); made = r.statement; return r; });
    if (ok && made) { view.statement = made.id; redrawKeepScroll(); }
    return ok;
  });
}

function lineDialog(s) {
  const nodes = {
    date: input('date', s.au, { type: 'date' }), libelle: input('libelle'), ref: input('ref'),
    sens: select('sens', [['credit', 'Crédit (entrée sur le compte)'], ['debit', 'Débit (sortie du compte)']], 'credit'),
    montant: input('montant', '', { inputMode: 'numeric' }),
  };
  void actionDialog('Ajouter une ligne', '', [field('Date', nodes.date), field('Libellé', nodes.libelle), field('Référence de transaction', nodes.ref),
    field('Sens', nodes.sens), field('Montant (FCFA, positif)', nodes.montant)], 'Ajouter',
  () => run((d, ctx) => addLine(d, ctx, { releve: s.id, ...Object.fromEntries(Object.entries(nodes).map(([k, n]) => [k, n.value])) })));
}

function importDialog(s) {
  const area = el('textarea', { className: 'qv-input qv-cash-csv', rows: 8, dataset: { k: 'csv' }, placeholder: '05/12/2026;Frais de tenue;;-1.500' });
  const file = el('input', { type: 'file', accept: '.csv,.txt,text/csv,text/plain', dataset: { k: 'fichier' } });
  const report = el('div', { className: 'qv-cash-analysis', attrs: { 'aria-live': 'polite' } });
  let analysis = null;
  const forget = () => { analysis = null; report.replaceChildren(); };
  area.addEventListener('input', forget);
  file.addEventListener('change', async () => {
    const chosen = file.files?.[0];
    if (!chosen) return;
    area.value = await chosen.text();
    forget();
  });
  const analyse = () => {
    const statement = statements(db()).find((x) => x.id === s.id) || s;
    analysis = readStatementFile(area.value, statement, linesOf(db(), s.id));
    const listed = (title, items) => (items.length ? el('div', null, el('strong', null, title),
      el('ul', null, items.slice(0, LISTED).map((t) => el('li', null, t)))) : null);
    report.replaceChildren();
    append(report, el('p', { className: analysis.valid.length ? '' : 'qv-bk-bad' }, analysisText(analysis)),
      listed('Lignes invalides', analysis.invalid), listed('Doublons ignorés', analysis.duplicates));
    return false;
  };
  const body = el('div', null,
    el('p', { className: 'qv-hint' }, 'Colonnes : date ; libellé ; référence ; montant (négatif pour un débit), ou bien date ; libellé ; référence ; débit ; crédit. Une ligne d\'en-tête avec les noms des colonnes est reconnue. Guillemets acceptés. Séparateur ; , ou tabulation. Date AAAA-MM-JJ ou JJ/MM/AAAA. Les lignes invalides et les doublons sont listés : rien n\'est ignoré en silence.'),
    field('Fichier', file, true), field('Texte du relevé', area, true), report);
  void openDialog('Importer un relevé (CSV)', body, [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Analyser', cls: 'sec', fn: analyse },
    { t: 'Importer les lignes valides', fn: () => run((d, ctx) => importLines(d, ctx, s.id, analysis)) },
  ], 760);
}

function matchDialog(line) {
  const doc = db();
  const list = candidates(doc, line);
  const chosen = new Set();
  const total = el('p', { className: 'qv-cash-total', dataset: { k: 'total' } });
  const showTotal = () => {
    const sum = list.filter((o) => chosen.has(`${o.t}|${o.id}`)).reduce((a, o) => a + o.m, 0);
    total.textContent = `Total sélectionné : ${money(sum)} · écart avec la ligne : ${money(line.montant - sum)}`;
  };
  const rows = list.map((o) => {
    const key = `${o.t}|${o.id}`;
    const box = el('input', { type: 'checkbox', value: key });
    box.addEventListener('change', () => { if (box.checked) chosen.add(key); else chosen.delete(key); showTotal(); });
    const label = `${o.suggested ? '★ suggérée · ' : ''}${dateFr(o.date)} · ${o.nature} · ${o.lib}${o.ref ? ` · réf ${o.ref}` : ''} · ${money(o.m)}`;
    return el('label', { className: 'qv-f-check qv-cash-cand', dataset: { op: key } }, box, ' ', label);
  });
  const motif = input('motif', '', { placeholder: 'Obligatoire sauf correspondance exacte' });
  showTotal();
  void actionDialog(`Rapprocher · ${dateFr(line.date)} · ${line.libelle || ''} · ${money(line.montant)}`, '',
    [el('div', { className: 'qv-span qv-cash-cands' }, rows.length ? rows : el('p', { className: 'qv-hint' }, 'Aucune opération disponible.')),
      el('div', { className: 'qv-span' }, total), field('Motif', motif, true)], 'Confirmer',
    () => run((d, ctx) => matchLine(d, ctx, { ligne: line.id, chosen: [...chosen], motif: motif.value })), 820);
}

function movementDialog(line) {
  const motif = input('motif', defaultLineReason(line));
  const what = line.montant < 0 ? `Frais bancaires de ${money(-line.montant)} sortis du compte` : `Intérêt de ${money(line.montant)} entré sur le compte`;
  void actionDialog('Créer le mouvement', `${what}, daté du ${dateFr(line.date)} ; la ligne lui est rapprochée aussitôt.`,
    [field('Motif', motif, true)], 'Créer le mouvement', () => run((d, ctx) => movementFromLine(d, ctx, { ligne: line.id, motif: motif.value })));
}

function closeDialog(doc, s) {
  const f = statementFigures(doc, s);
  const motif = input('motif', '', { placeholder: 'Obligatoire s\'il reste un écart ou une ligne' });
  void actionDialog('Clôturer le relevé', `Solde de fin du relevé : ${money(s.soldeFin)} · solde calculé : ${money(f.calc)} · écart : ${money(f.ecart)}\n`
    + `${f.nl} ligne(s) non rapprochée(s) · ${f.no} opération(s) non rapprochée(s) sur la période`,
  [field('Motif', motif, true)], 'Clôturer', () => run((d, ctx) => closeStatement(d, ctx, { id: s.id, motif: motif.value })));
}

// ---------------------------------------------------------------- one statement

function lineActions(doc, s, line, write) {
  if (!write || s.statut !== 'ouvert') return '';
  const reconcile = can(CASH_RIGHTS.reconcile);
  if (line.statut === 'non_rapprochee') {
    return el('span', { className: 'qv-cash-acts' },
      reconcile ? button('Rapprocher', () => matchDialog(line), 'sec') : null,
      reconcile && can(CASH_RIGHTS.movement) ? button('Créer le mouvement', () => movementDialog(line), 'sec') : null,
      reconcile ? button('Écarter', () => reasonDialog('Écarter la ligne', 'Écarter une ligne la laisse dans le relevé avec votre motif, sans la rapprocher.',
        (d, ctx, m) => setLineAside(d, ctx, { ligne: line.id, motif: m }), 'Écarter'), 'sec') : null);
  }
  return can(CASH_RIGHTS.cancel) ? button('Défaire', () => reasonDialog('Défaire', '', (d, ctx, m) => undoMatch(d, ctx, { ligne: line.id, motif: m }), 'Défaire'), 'sec') : '';
}

function statementView(box, doc, s) {
  const write = writable();
  const f = statementFigures(doc, s);
  const open = s.statut === 'ouvert';
  const reopen = () => reasonDialog('Rouvrir le relevé', '', (d, ctx, m) => reopenStatement(d, ctx, { id: s.id, motif: m }), 'Rouvrir');
  append(box, el('h3', null, `Relevé · ${accountName(doc, s.compte)} · ${dateFr(s.du)} → ${dateFr(s.au)}`),
    toolbar(button('Retour', () => { view.statement = ''; redrawKeepScroll(); }, 'sec'),
      open && write && can(CASH_RIGHTS.reconcile) ? button('Ajouter une ligne', () => lineDialog(s), 'sec') : null,
      open && write && can(CASH_RIGHTS.reconcile) ? button('Importer un fichier CSV', () => importDialog(s), 'sec') : null,
      open && write && can(CASH_RIGHTS.reconcile) ? button('Clôturer le relevé', () => closeDialog(doc, s)) : null,
      !open && write && can(CASH_RIGHTS.cancel) ? button('Rouvrir le relevé', reopen, 'sec') : null),
    el('p', { className: 'qv-cash-state' }, `État : ${open ? 'ouvert' : 'clôturé'} · solde de début du relevé ${money(s.soldeDebut)} · solde de fin du relevé ${money(s.soldeFin)}`
      + ` · solde calculé du compte au ${dateFr(s.au)} : ${money(f.calc)} · écart : ${money(f.ecart)}`),
    !open && s.snap ? el('p', { className: 'qv-cash-frozen' }, `Figé à la clôture le ${dateFr(s.clotLe)} par ${s.clotPar} : écart ${money(s.snap.ecart)}, `
      + `${s.snap.nl} ligne(s) et ${s.snap.no} opération(s) non rapprochée(s)${s.snap.motif ? ` · ${s.snap.motif}` : ''}`) : null);
  const label = (l) => {
    const m = l.statut === 'rapprochee' ? activeMatchOf(doc, l) : null;
    return m ? `${l.libelle || ''} → ${(m.ops || []).map((o) => o.lib).join(' + ')}${m.motif ? ` [${m.motif}]` : ''}` : l.libelle || '';
  };
  append(box, simpleTable([['Date', (l) => dateFr(l.date)], ['Libellé', label], ['Référence', (l) => l.ref || ''], ['Montant', (l) => money(l.montant), true],
    ['État', lineState], ['', (l) => lineActions(doc, s, l, write)]], linesOf(doc, s.id), 'Aucune ligne. Ajoutez-en ou importez un fichier CSV.',
  (l) => ({ dataset: { line: l.id } }), 'qv-cash-lines'));
  append(box, el('h3', null, 'Opérations du logiciel non rapprochées sur la période'),
    simpleTable([['Date', (o) => dateFr(o.date)], ['Nature', (o) => o.nature], ['Libellé', (o) => o.lib], ['Référence', (o) => o.ref || ''],
      ['Montant', (o) => money(o.m), true]], f.opsLeft, 'Aucune.', () => null, 'qv-cash-opsleft'));
}

// ---------------------------------------------------------------- the list

function windowSetting(doc) {
  if (!can(CASH_RIGHTS.manage) || !writable()) return null;
  const days = input('fen', String(cashSettings(doc).fen), { inputMode: 'numeric', style: { width: '6em' } });
  return el('div', { className: 'qv-cash-window' }, field('Fenêtre de suggestion de date (jours, plus ou moins)', days),
    button('Enregistrer la fenêtre', () => { void run((d, ctx) => saveMatchWindow(d, ctx, days.value)); }, 'sec'));
}

export function reconcileTab(box, doc = db()) {
  if (!cashSettings(doc).actif) { append(box, el('p', null, 'Activez d\'abord la fonction dans l\'onglet Réglages.')); return; }
  const s = view.statement && statements(doc).find((x) => x.id === view.statement);
  if (s) { statementView(box, doc, s); return; }
  view.statement = '';
  append(box, el('p', { className: 'qv-hint' }, 'Comparez le relevé de la banque ou du mobile money avec les opérations du logiciel. Rien n\'est jamais rapproché automatiquement : le logiciel suggère, vous confirmez. Les comptes en espèces se contrôlent par la clôture de caisse.'));
  if (!bankAccounts(doc).length) { append(box, el('p', null, 'Aucun compte de type Banque ou Mobile money. Créez-en un dans l\'onglet Comptes.')); return; }
  const write = writable();
  append(box, toolbar(write && can(CASH_RIGHTS.reconcile) ? button('Nouveau relevé', () => { if (!refuseMoney()) statementDialog(doc); }) : null));
  const rows = statements(doc).slice().sort((a, b) => b.au.localeCompare(a.au) || b.du.localeCompare(a.du));
  append(box, simpleTable([
    ['Compte', (x) => accountName(doc, x.compte)], ['Période', (x) => `${dateFr(x.du)} → ${dateFr(x.au)}`],
    ['Solde début', (x) => money(x.soldeDebut), true], ['Solde fin', (x) => money(x.soldeFin), true],
    ['Lignes', (x) => { const l = linesOf(doc, x.id); return `${l.length} ligne(s), ${l.filter((y) => y.statut === 'non_rapprochee').length} non rapprochée(s)`; }],
    ['État', (x) => (x.statut === 'cloture' ? 'clôturé' : 'ouvert')],
    ['Ouvrir', (x) => button('Ouvrir', () => { view.statement = x.id; redrawKeepScroll(); }, 'sec')],
  ], rows, 'Aucun relevé.', (x) => ({ dataset: { statement: x.id } })), windowSetting(doc));
}
