// The page "propositions": the proposal table of a class with the teachers' choices, the
// printing of the chosen documents and the spreadsheet exports.
import { db } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, setCurrentClass } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { reportError } from '../core/ui/errors.js';
import { downloadFile } from '../core/ui/files.js';
import { finishOperation } from '../core/operations.js';
import { previewDialog } from '../core/print/print.js';
import { XLSX_TYPE } from '../core/formats/xlsx_writer.js';
import { todayIso } from '../core/values.js';
import { averageText } from './averages.js';
import { studentName } from './report_cards_logic.js';
import { operationContext } from './classes_page.js';
import { proposalDialog } from './students_page.js';
import {
  PROMOTION_TEXTS as T, proposalClasses, proposalTable, proposalChoices, emptyChoiceText, countsLine, setTeachersProposal,
  exportProposals, setPrintedName, printedAuthority, printedSchool, transferRows,
} from './promotions_logic.js';
import { classTablePages, blankPages, cycleRecapPage, transfersPage } from './promotions_doc.js';

const ticked = new Set();
let tickedFor = '';
const OTHER_DOCS = [['recap1', 'Tableau récapitulatif — 1er cycle'], ['recap2', 'Tableau récapitulatif — 2è cycle'],
  ['transf', 'Les transferts arrivés en 9e année d\'études'],
  ['blank1', 'Maquette vierge — 1er cycle (20 lignes)'], ['blank2', 'Maquette vierge — 2è cycle (20 lignes)']];

const context = () => ({ ...operationContext(), today: todayIso() });

function choiceSelect(table, row) {
  const select = el('select', { className: 'qv-input pp-choice', attrs: { 'aria-label': `Proposition — ${studentName(row.student)}` } },
    el('option', { value: '' }, emptyChoiceText(row, table.hasLast)),
    proposalChoices(table.level).map(([v, t]) => el('option', { value: v }, t)));
  select.value = row.chosen;
  select.addEventListener('change', () => finishOperation(setTeachersProposal(db(), context(), row.student.id, select.value)));
  return select;
}

function classCard(table) {
  const scol = (r) => (table.first ? String(r.schooling.s1) : `${r.schooling.s1} / ${r.schooling.s2}`);
  const rows = table.rows.map((r, i) => el('tr', { className: r.student.sexe === 'F' ? 'pp-girl-row' : null },
    el('td', null, String(i + 1)), el('td', { className: 'pp-name' }, studentName(r.student)), el('td', null, r.student.sexe || ''),
    el('td', { className: 'pp-avg' }, averageText(r.average)), el('td', null, scol(r)),
    el('td', null, r.schooling.repeated.map((x) => x.text).join(', ') || 'Néant'), el('td', null, choiceSelect(table, r)),
    el('td', { className: 'pp-warn' }, r.warnings.length ? `⚠ ${r.warnings.join(' ; ')}` : ''),
    el('td', null, r.missing.length ? String(r.missing.length) : 'complet'),
    el('td', null, button('✏️', () => proposalDialog(r.student.id).then(() => redrawKeepScroll()).catch(reportError), 'sec',
      { attrs: { 'aria-label': `Renseignements — ${studentName(r.student)}` } }))));
  const heads = ['N° ord', 'Élève', 'Sexe', 'Moy. annuelle', 'Scol. (1er/2è cycle)', 'Classes doublées', 'Proposition des maîtres', 'À vérifier', 'Dossier', '✏️'];
  return el('div', { className: 'qv-card pp-card' },
    el('h3', null, `Classe de ${table.cls.lib} — ${table.first ? 'premier' : 'deuxième'} cycle — par ordre de mérite`),
    el('div', { className: 'qv-table' }, el('table', null, el('thead', null, el('tr', null, heads.map((h) => el('th', null, h)))), el('tbody', null, rows))),
    el('p', { className: 'pp-counts' }, countsLine(table.counts)));
}

function exportClasses(ids) {
  const out = exportProposals(db(), context(), ids);
  if (out.ok) downloadFile(out.file, out.bytes, XLSX_TYPE);
  // The export changes nothing on the page: journalled and announced, not redrawn.
  finishOperation(out, { redraw: false });
}

function printSelection(classes) {
  const doc = db();
  const school = doc.school || {};
  const pages = [];
  for (const cls of classes) if (ticked.has(cls.id)) pages.push(...classTablePages(school, proposalTable(doc, cls)));
  const tables = () => classes.map((c) => proposalTable(doc, c));
  if (ticked.has('recap1')) pages.push(cycleRecapPage(school, true, tables().filter((t) => t.first)));
  if (ticked.has('recap2')) pages.push(cycleRecapPage(school, false, tables().filter((t) => !t.first)));
  if (ticked.has('transf')) pages.push(transfersPage(school, transferRows(doc)));
  if (ticked.has('blank1')) pages.push(...blankPages(school, true));
  if (ticked.has('blank2')) pages.push(...blankPages(school, false));
  if (!pages.length) return notify('Cochez au moins un document.', true);
  return previewDialog('Propositions de passage', pages, 'prop', true);
}

function printCard(classes) {
  if (tickedFor !== classes.map((c) => c.id).join('|')) {
    ticked.clear();
    for (const c of classes) ticked.add(c.id);
    tickedFor = classes.map((c) => c.id).join('|');
  }
  const box = (id, label) => {
    const input = el('input', { type: 'checkbox', checked: ticked.has(id) });
    input.addEventListener('change', () => { if (input.checked) ticked.add(id); else ticked.delete(id); });
    return el('label', { className: 'pp-tick' }, input, ' ', label);
  };
  const doc = db();
  const school = doc.school || {};
  const nameField = (key, label, value, placeholder) => {
    const input = el('input', { className: 'qv-input', value, placeholder });
    input.addEventListener('change', () => finishOperation(setPrintedName(db(), context(), key, input.value)));
    return el('label', null, label, ' ', input);
  };
  const setAll = (on) => { for (const id of [...classes.map((c) => c.id), ...OTHER_DOCS.map(([k]) => k)]) (on ? ticked.add(id) : ticked.delete(id)); redrawKeepScroll(); };
  return el('div', { className: 'qv-card pp-print' },
    el('h3', null, '🖨 Imprimer par choix'),
    el('div', { className: 'pp-ticks' }, classes.map((c) => {
      const n = proposalTable(doc, c).rows.length;
      return box(c.id, `${c.lib} (${n} élèves — ${Number(c.niveau) <= 6 ? '1er' : '2è'} cycle)`);
    }), OTHER_DOCS.map(([k, label]) => box(k, label))),
    toolbar(button('Toutes les classes', () => setAll(true), 'sec'), button('Aucune', () => setAll(false), 'sec'),
      button('🖨 Aperçu et impression de la sélection', () => printSelection(classes)),
      button('📊 Excel — classes cochées', () => exportClasses(classes.filter((c) => ticked.has(c.id)).map((c) => c.id)), 'sec')),
    toolbar(nameField('propCap', 'CAP imprimé :', school.propCap || '', printedAuthority({ ...school, propCap: '' })),
      nameField('propEcole', "Nom de l'école imprimé :", school.propEcole || '', printedSchool({ ...school, propEcole: '' }))));
}

function renderProposals(view) {
  const doc = db();
  const classes = proposalClasses(doc);
  if (!classes.length) return view.append(el('p', { className: 'qv-empty' }, T.noClasses));
  let cls = currentClass();
  if (!cls || !classes.some((c) => c.id === cls.id)) {
    setCurrentClass(classes[0].id);
    cls = classes.find((c) => c.id === currentClass()?.id) || classes[0];
  }
  const picker = el('select', { className: 'qv-input pp-class' }, classes.map((c) => el('option', { value: c.id }, c.lib)));
  picker.value = cls.id;
  picker.addEventListener('change', () => { setCurrentClass(picker.value); redrawKeepScroll(); });
  const table = proposalTable(doc, cls);
  view.append(
    toolbar(el('label', null, 'Classe : ', picker),
      button('🖨 Cette classe', () => previewDialog(`Proposition de passage — ${cls.lib}`, classTablePages(doc.school || {}, table), 'prop', true)),
      button('📊 Excel — cette classe', () => exportClasses([cls.id]), 'sec')),
    el('p', { className: 'qv-hint' }, T.rule(table.threshold)),
    el('p', { className: 'qv-hint' }, 'Les renseignements du tableau (naissance, parents, redoublements, écoles) se saisissent avec ✏️ ou dans la fiche de l\'élève.'),
    classCard(table), printCard(classes));
  return null;
}

registerPage({ id: 'propositions', title: 'Propositions de passage', icon: '🎓', group: 'Notes et résultats', roles: 'ADS', render: renderProposals });
