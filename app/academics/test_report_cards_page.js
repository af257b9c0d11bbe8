// The page "bulletins_eval": report cards of a month's validated tests or of one validated mock
// exam, one A4 portrait card per student, read from the evaluations register.
import { db } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { dataTable } from '../core/ui/table.js';
import { previewDialog, placeSchoolImages } from '../core/print/print.js';
import { logOperation } from '../core/journal/journal.js';
import { compareFr, formatDateFr, todayIso } from '../core/values.js';
import { averageText, passMark } from './averages.js';
import { rankText } from './ranks.js';
import { levelNumber } from './levels.js';
import { cardOptions, studentName, periodLabel, mayIssueCards, CARD_TEXTS, schoolNameLines, modelOf } from './report_cards_logic.js';
import { isFirstCycleClass } from './levels.js';
import { excellenceCard } from './report_cards_rich_logic.js';
import { renderExcellenceCard } from './report_cards_rich_layout.js';
import { fitCards } from './report_cards_layout.js';
import { workAdvice, classComposed } from './work_advice_logic.js';
import {
  TEST_TEXTS as T, testMonths, mockExams, selectedEvaluations, testResult, testCard, listedRows, asClassResult,
} from './test_report_cards_logic.js';

const state = { kind: 'DEV', key: '', student: '' };

function cardPage(doc, result, row, label) {
  const school = doc.school || {};
  const c = testCard(doc, result, row, state.kind, label, { advice: !!cardOptions(school).conseil });
  const page = el('div', { className: 'tc-page', dataset: { doc: 'bulletin_eval', student: row.student.id } },
    el('div', { className: 'tc-head' },
      el('div', null, school.ministere || '', ...schoolNameLines(school.nom).map((t) => el('div', { className: 'tc-school' }, t))),
      el('div', { className: 'tc-head-r' }, 'RÉPUBLIQUE DU MALI', el('br'), 'Un Peuple - Un But - Une Foi')),
    el('div', { className: 'tc-title' }, c.title),
    el('div', { className: 'tc-identity' }, c.identity.map(([l, v]) => el('span', null, `${l} : `, el('b', null, v)))),
    c.empty ? el('p', { className: 'tc-empty' }, c.empty) : null,
    el('table', { className: 'tc-table' }, el('thead', null, el('tr', null, c.heads.map((h) => el('th', null, h)))),
      el('tbody', null, c.lines.map((l) => el('tr', null, l.map((v) => el('td', null, v)))))),
    el('table', { className: 'tc-summary' }, el('tbody', null, c.summary.map(([l, v]) => el('tr', null, el('th', null, l), el('td', null, v))))),
    el('div', { className: 'tc-box' }, 'Appréciation : '),
    c.advice ? el('div', { className: 'tc-box tc-advice' }, `Conseil : ${c.advice}`) : null,
    el('div', { className: 'tc-signs' }, el('div', null, 'Signature du parent'),
      el('div', null, `${school.ville || 'Bamako'}, le ${formatDateFr(todayIso())}`, el('br'), el('b', null, 'La Direction'))),
    el('div', { className: 'tc-foot' }, c.footnote));
  return placeSchoolImages(page, 'bulletin_eval');
}

// With the Excellence model: an Excellence card of the selection, scaled by √2 onto A4 portrait.
function excellencePage(doc, result, shaped, row, label) {
  const school = doc.school || {};
  const cls = result.cls;
  const at = result.rows.indexOf(row);
  const shapedRow = shaped.rows[at];
  const options = cardOptions(school);
  const advice = options.conseil && row.average !== null ? workAdvice(result.subjects
    .map((s, i) => ({ s, i })).filter(({ s }) => s.subject.mode !== 'Facultative')
    .map(({ s, i }) => ({ label: s.subject.lib, value: row.values[i], composed: classComposed(result.rows.map((r) => r.values[i])) })), row.average) : '';
  const card = { options, firstCycle: isFirstCycleClass(cls), observation: { automatic: '' }, teacher: '' };
  const record = excellenceCard(doc, card, shapedRow, shaped, 'M0', {
    title: state.kind === 'DEFB' ? 'BULLETIN DU DEF BLANC' : 'BULLETIN DES DEVOIRS', label,
    note: 'Document informatif : il ne remplace pas le bulletin trimestriel.', advice, today: todayIso(),
  });
  const node = renderExcellenceCard(record, { school, studentId: row.student.id });
  return el('div', { className: 'tc-excellence', dataset: { doc: 'bulletin_eval', student: row.student.id } }, el('div', { className: 'rc-scale' }, node));
}

function renderTestCards(view) {
  const doc = db();
  const cls = currentClass();
  const school = doc.school || {};
  view.append(el('div', { className: 'qv-card tc-intro' }, el('h3', null, 'Bulletins des devoirs et du DEF blanc'), el('p', null, T.intro)));
  if (!cls) { view.append(el('p', { className: 'qv-empty' }, 'Créez d\'abord une classe.')); return; }
  if (!mayIssueCards(school, cls)) { view.append(toolbar(classPicker(() => redrawKeepScroll())), el('p', { className: 'qv-empty' }, CARD_TEXTS.firstCycleRefused)); return; }
  if (state.kind === 'DEFB' && levelNumber(cls.niveau) !== 9) state.kind = 'DEV';
  const choices = state.kind === 'DEFB' ? mockExams(doc, cls, (p) => periodLabel(school, p)) : testMonths(doc, cls);
  if (!choices.some(([k]) => k === state.key)) state.key = choices[0]?.[0] || '';
  const label = choices.find(([k]) => k === state.key)?.[1] || '';
  const evals = state.key ? selectedEvaluations(doc, cls, state.kind, state.key) : [];
  const result = testResult(doc, cls, evals);
  if (!result.rows.some((r) => r.student.id === state.student)) state.student = '';
  const select = (className, options, value, onChange) => {
    const node = el('select', { className: `qv-input ${className}` }, options.map(([v, t]) => el('option', { value: v }, t)));
    node.value = value;
    node.addEventListener('change', () => { onChange(node.value); redrawKeepScroll(); });
    return node;
  };
  const kinds = [['DEV', 'Devoirs mensuels'], ...(levelNumber(cls.niveau) === 9 ? [['DEFB', 'DEF blanc']] : [])];
  const preview = () => {
    const rows = state.student ? result.rows.filter((r) => r.student.id === state.student) : result.rows;
    logOperation(T.journal(state.kind), `${cls.lib} — ${label} — ${rows.length} fiche(s)`);
    const shaped = modelOf(school) === 'moderne' ? asClassResult(result, isFirstCycleClass(cls), passMark(school)) : null;
    const pages = rows.map((r) => (shaped ? excellencePage(doc, result, shaped, r, label) : cardPage(doc, result, r, label)));
    previewDialog(`${T.journal(state.kind)} — ${cls.lib}`, pages, 'bulletin_eval');
    if (shaped) fitCards(pages.map((p) => p.querySelector('.rc-card')));
  };
  const go = button('Aperçu avant impression', preview);
  go.disabled = !evals.length;
  view.append(toolbar(
    el('label', null, 'Bulletin : ', select('tc-kind', kinds, state.kind, (v) => { state.kind = v; state.key = ''; })),
    classPicker(() => redrawKeepScroll()),
    el('label', null, state.kind === 'DEFB' ? 'DEF blanc : ' : 'Mois : ', select('tc-key',
      choices.length ? choices : [['', state.kind === 'DEFB' ? T.noMock : T.noTest]], state.key, (v) => { state.key = v; })),
    el('label', null, 'Élève : ', select('tc-student', [['', `— Toute la classe (${result.rows.length}) —`],
      ...result.rows.map((r) => [r.student.id, studentName(r.student)])], state.student, (v) => { state.student = v; })),
    go));
  if (!evals.length) { view.append(el('p', { className: 'qv-empty' }, state.kind === 'DEFB' ? T.emptyMock : T.emptyTests)); return; }
  view.append(el('h3', null, `${label} — ${cls.lib}`),
    el('p', { className: 'qv-hint' }, `${evals.length} évaluation(s) validée(s) · ${result.stats.ranked} élève(s) classé(s) sur ${result.stats.size} · moyenne de la classe : ${averageText(result.stats.mean, '—')}`),
    dataTable([
      { t: 'Rang', render: (r) => (r.average === null ? '—' : rankText(r.rank, r.tied)) },
      { t: 'Élève', render: (r) => studentName(r.student) },
      { t: 'Moyenne / 20', cls: 'n', render: (r) => averageText(r.average, '—') },
    ], listedRows(result, compareFr), {}));
}

registerPage({ id: 'bulletins_eval', title: 'Bulletins devoirs et DEF blanc', icon: '🧾', group: 'Notes et résultats', roles: 'ADS', render: renderTestCards });
