// The pages "journal" (the operations, with their filters) and "audit" (the check of the hash
// chain and the CSV export of the whole journal).
import { db } from '../store/store.js';
import { verifyJournal } from './journal.js';
import { el, button } from '../ui/dom.js';
import { dataTable } from '../ui/table.js';
import { searchBox } from '../ui/search.js';
import { downloadFile } from '../ui/files.js';
import { registerPage } from '../shell/registry.js';
import { todayIso } from '../values.js';
import { csvText, CSV_TYPE } from '../formats/csv.js';
import {
  filterJournal, journalRange, journalUsers, journalCsvRows, auditFileName, formatJournalTime, stationSuffix,
} from './journal_chain.js';

export const AUDIT_TEXTS = {
  checking: 'Vérification du journal…',
  intact: '✔ intègre',
  broken: '❌ altération détectée',
  explain: 'Chaque ligne porte une empreinte SHA-256 liée à la précédente : modifier, supprimer ou insérer une ligne ' +
    'casse la chaîne. Le journal est limité aux 5 000 dernières opérations.',
  exportText: 'Date, utilisateur, action, module, objet, ancienne et nouvelle valeur, installation, résultat, empreinte.',
  exportButton: '⬇ Exporter le journal (CSV)',
  empty: 'Aucune opération pour ces critères.',
};

// The filters stay as they were while the tab is open.
const criteria = { search: '', from: '', to: '', user: '' };
const PERIODS = [['today', 'Aujourd\'hui'], ['7', '7 derniers jours'], ['30', '30 derniers jours'], ['all', 'Tout']];

function resultCell(entry) {
  return entry.r === 'OK' || !entry.r ? '✔' : el('span', { style: { color: 'var(--red)', fontWeight: '600' } }, entry.r);
}

function journalTable(rows) {
  return dataTable([
    { t: 'Date', render: (e) => formatJournalTime(e.t) },
    { t: 'Utilisateur', k: 'u' },
    { t: 'Opération', render: (e) => el('strong', null, e.a || '') },
    { t: 'Détail', k: 'd' },
    { t: 'Module', k: 'm' },
    { t: 'Poste', render: (e) => stationSuffix(e.i) },
    { t: 'Résultat', render: resultCell },
  ], rows, { empty: AUDIT_TEXTS.empty });
}

function renderJournal(view) {
  const journal = db().journal || [];
  const count = el('p', { className: 'qv-journal-count', style: { margin: '8px 0' } });
  const results = el('div', { className: 'qv-journal-rows' });
  const from = el('input', { type: 'date', className: 'qv-input', value: criteria.from, attrs: { 'aria-label': 'Du' } });
  const to = el('input', { type: 'date', className: 'qv-input', value: criteria.to, attrs: { 'aria-label': 'Au' } });
  const user = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Utilisateur' } },
    el('option', { value: '' }, 'Tous les utilisateurs'),
    journalUsers(journal).map((u) => el('option', { value: u, selected: u === criteria.user }, u)));
  const search = searchBox(() => { criteria.search = search.value; show(); }, 'Rechercher (action, détail, utilisateur)');
  search.value = criteria.search;

  function show() {
    const found = filterJournal(journal, criteria);
    count.textContent = found.countText;
    results.replaceChildren(found.rows.length ? journalTable(found.rows) : el('p', { className: 'qv-sh-muted' }, AUDIT_TEXTS.empty));
  }
  from.addEventListener('change', () => { criteria.from = from.value; show(); });
  to.addEventListener('change', () => { criteria.to = to.value; show(); });
  user.addEventListener('change', () => { criteria.user = user.value; show(); });
  const period = (kind) => () => {
    const range = journalRange(kind, todayIso());
    criteria.from = range.from;
    criteria.to = range.to;
    from.value = range.from;
    to.value = range.to;
    show();
  };
  view.append(el('section', { className: 'qv-sh-card' },
    el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '8px', alignItems: 'center' } },
      search,
      el('label', null, 'Du ', from),
      el('label', null, 'Au ', to),
      user),
    el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '6px', marginTop: '8px' } },
      PERIODS.map(([kind, label]) => button(label, period(kind), 'sec'))),
    count,
    results));
  show();
}

function renderAudit(view) {
  const state = el('strong', { id: 'qv-audit-state' }, AUDIT_TEXTS.checking);
  const message = el('p', { id: 'qv-audit-message' });
  view.append(
    el('section', { className: 'qv-sh-card' }, el('h2', null, 'Intégrité du journal'),
      el('p', null, state), message, el('p', { className: 'qv-hint' }, AUDIT_TEXTS.explain)),
    el('section', { className: 'qv-sh-card' }, el('h2', null, 'Export'),
      el('p', null, AUDIT_TEXTS.exportText),
      button(AUDIT_TEXTS.exportButton, () => {
        downloadFile(auditFileName(todayIso()), csvText(journalCsvRows(db().journal || [])), `${CSV_TYPE};charset=utf-8`);
      }, 'sec')));
  verifyJournal().then((result) => {
    state.textContent = result.ok ? AUDIT_TEXTS.intact : AUDIT_TEXTS.broken;
    state.style.color = result.ok ? 'var(--green)' : 'var(--red)';
    message.textContent = result.msg;
  }, (error) => {
    state.textContent = AUDIT_TEXTS.broken;
    message.textContent = `Vérification impossible : ${error?.message || error}`;
  });
}

registerPage({ id: 'journal', title: 'Journal des opérations', icon: '📜', group: 'Administration', roles: 'AD', render: renderJournal });
registerPage({ id: 'audit', title: 'Audit du journal', icon: '🔏', group: 'Administration', roles: 'AD', render: renderAudit });
