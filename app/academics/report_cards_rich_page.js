// The Excellence and Prestige models in the report-card viewer: each card drawn from its record,
// the controls of the viewer's bar (colour, subject groups, exam results) and the print check.
// What every card of a class reads (earlier periods, months, the annual rows) is computed once.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { requireRight } from '../core/accounts/session.js';
import { el, button } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { formatDateFr } from '../core/values.js';
import { operationContext } from './classes_page.js';
import { classResult, isAnnualPeriod, isMonthPeriod, periodCount } from './averages.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { isFirstCycleClass } from './levels.js';
import { attendanceCounts } from '../attendance/attendance_logic.js';
import { modelOf, studentName, cardOptions, docxFileName } from './report_cards_logic.js';
import { wordDocument, DOCX_TYPE, HALF_WIDTH } from '../core/formats/docx_writer.js';
import { downloadFile } from '../core/ui/files.js';
import { richWordBlocks } from './report_cards_rich_word.js';
import {
  nationalExam, examState, setExamFailed, validateExam, unlockExam, printRefusal, groupNames, subjectGroup, setSubjectGroup, setEditedText,
} from './report_cards_excellence_logic.js';
import { excellenceCard, prestigeCard } from './report_cards_rich_logic.js';
import { renderExcellenceCard, renderPrestigeCard } from './report_cards_rich_layout.js';
import { renderCard } from './report_cards_layout.js';
import { workAdvice, classComposed } from './work_advice_logic.js';

const PORTRAIT_WIDTH = 11906 - 2 * 567;

export const isRichModel = (school) => modelOf(school) !== 'nouveau';

const byStudent = (result) => new Map(result.rows.map((r) => [r.student.id, r]));

// Per class, the results a card of PERIOD reads besides its own; kept for one drawing.
export function richContext(doc, period) {
  const school = doc.school || {};
  const cache = new Map();
  const of = (cls) => {
    if (cache.has(cls.id)) return cache.get(cls.id);
    const x = { earlier: [], months: [], annual: null };
    if (!isMonthPeriod(period) && !isAnnualPeriod(period)) {
      for (let p = 1; p < Number(period); p += 1) x.earlier.push(byStudent(classResult(doc, cls, p)));
    }
    if (modelOf(school) === 'prestige') for (let m = 0; m < 9; m += 1) x.months.push(byStudent(classResult(doc, cls, `M${m}`)));
    if (isAnnualPeriod(period) || Number(period) === periodCount(school)) x.annual = byStudent(classResult(doc, cls, 'A'));
    if (modelOf(school) === 'prestige' && !isMonthPeriod(period)) {
      x.periods = [];
      for (let p = 1; p <= periodCount(school); p += 1) x.periods.push(Number(period) === p ? null : byStudent(classResult(doc, cls, p)));
    }
    cache.set(cls.id, x);
    return x;
  };
  return (row, result) => {
    const x = result.cls ? of(result.cls) : { earlier: [], months: [], annual: null };
    const id = row.student.id;
    return {
      earlier: x.earlier.map((m) => m.get(id) || null),
      months: x.months.map((m) => m.get(id) || null),
      annualRow: x.annual ? x.annual.get(id) || null : null,
      periods: x.periods ? x.periods.map((m) => (m ? m.get(id) || null : row)) : [],
    };
  };
}

// The advice of a monthly card: counted, shown, non-exempt subjects on 20.
export function monthAdvice(doc, row, result) {
  if (!cardOptions(doc.school || {}).conseil || row.average === null) return '';
  const first = isFirstCycleClass(result.cls);
  const to20 = (v) => (v === null ? null : (first ? v * 2 : v));
  const items = row.items.filter((i) => !i.exempt && i.subject.mode !== 'Facultative');
  return workAdvice(items.map((i) => ({
    label: i.subject.lib, value: to20(i.average),
    composed: classComposed(result.rows.map((r) => r.allItems.find((x) => x.subject.id === i.subject.id)?.average ?? null)),
  })), row.average20);
}

function editText(key, text, fallback) {
  const result = setEditedText(db(), operationContext(), key, text, fallback);
  finishOperation({ ...result, journal: result.ok ? [] : result.journal }, { redraw: false });
}

/*
 * One rich card. CARD: buildCard's record; CONTEXT: what richContext answered, with today and
 * the attendance index. EXTRA: { title, label, note } of a caller that prints its own data.
 */
export function renderRichCard(doc, card, row, result, period, context, extra = {}) {
  const school = doc.school || {};
  const attendance = context.attendance ? attendanceCounts(doc, row.student.id, period, context.attendance) : null;
  const ctx = { ...context, attendance, advice: isMonthPeriod(period) ? monthAdvice(doc, row, result) : '', ...extra };
  if (modelOf(school) === 'prestige') {
    try {
      const record = prestigeCard(doc, card, row, result, period, ctx);
      return { record, node: renderPrestigeCard(record, { school, studentId: row.student.id }) };
    } catch (error) {
      // A card that cannot be drawn in this model is still given, in the official layout.
      console.error(error);
      return { record: null, node: renderCard(card, { school, editable: false, studentId: row.student.id }) };
    }
  }
  const record = excellenceCard(doc, card, row, result, period, ctx);
  return { record, node: renderExcellenceCard(record, { school, studentId: row.student.id, editText: context.editable === false ? null : editText }) };
}

// The Word file of the rich cards shown: RECORDS as drawn, one or two to a page.
export function exportRichWord(records, period, classLabel, arrangement) {
  try {
    const school = db().school || {};
    const one = arrangement === 'one';
    const images = { logo: !!school.logo, cachet: !!school.cachet };
    const items = records.filter(Boolean).map((r) => richWordBlocks(r, one ? PORTRAIT_WIDTH : HALF_WIDTH, images));
    const bytes = wordDocument(items, one ? 'one' : 'two', { font: 'Cambria', logo: school.logo || null, cachet: school.cachet || null });
    downloadFile(docxFileName(period, classLabel), bytes, DOCX_TYPE);
    notify('Fichier Word (.docx) téléchargé.');
  } catch (error) {
    notify(`Export Word impossible : ${error.message}`, true);
  }
}

export function richPrintRefusal(school, cls, period) {
  return modelOf(school) === 'moderne' && cls ? printRefusal(school, cls, period) : null;
}

// ---------------------------------------------------------------- viewer controls

function saveSettings(change, detail) {
  if (!requireRight('settings.edit')) return false;
  change(db().school || (db().school = {}));
  return finishOperation({ ok: true, journal: [{ action: 'Options du bulletin', detail }] }, { redraw: false });
}

function groupsDialog(cls, reopen) {
  const doc = db();
  const subjects = classResult(doc, cls, 1).shown;
  const names = groupNames(cls);
  const rows = subjects.map((s) => {
    const select = el('select', { className: 'qv-input ex-groupsel', dataset: { subject: s.id } }, names.map((n, i) => el('option', { value: String(i) }, n)));
    select.value = String(subjectGroup(doc.school, cls, s));
    select.addEventListener('change', () => finishOperation(setSubjectGroup(db(), operationContext(), cls, s.id, Number(select.value)), { redraw: false }));
    return el('tr', null, el('td', null, s.lib), el('td', null, select));
  });
  const body = el('div', null, el('p', { className: 'qv-hint' }, 'Le groupe ne change que la présentation du bulletin Excellence : les coefficients ne changent pas.'),
    el('table', { className: 'an-table' }, el('tbody', null, rows)));
  const h = openDialog(`Groupes des matières — ${cls.lib}`, body, [
    { t: 'Rétablir les groupes par défaut', cls: 'sec', fn: () => { finishOperation(setSubjectGroup(db(), operationContext(), cls, null, null), { redraw: false }); } },
    { t: 'Fermer' }], 560);
  h.closed.then(reopen);
}

export function examDialog(cls, onClose = () => {}) {
  const exam = nationalExam(cls);
  const students = activeStudentsOfClass(db(), cls.id);
  const body = el('div', { className: 'ex-exam' });
  const draw = () => {
    const state = examState(db().school, cls);
    const failedCount = students.filter((s) => state.failed[s.id]).length;
    const confirmBox = el('span');
    body.replaceChildren(
      el('p', null, `Cochez uniquement les élèves ajournés au ${exam.name}. Tous les autres auront automatiquement la mention « ${exam.pass} » sur leur bulletin.`),
      el('p', { className: 'ex-state' }, state.valid
        ? `Résultats validés le ${formatDateFr(String(state.valid.d).slice(0, 10))} par ${state.valid.u}. Les cases sont verrouillées.`
        : 'Résultats non validés : les bulletins de fin d\'année de cette classe ne peuvent pas être imprimés.'),
      el('table', { className: 'an-table' }, el('thead', null, el('tr', null, el('th', null, 'Élève'), el('th', null, 'Ajourné(e)'))),
        el('tbody', null, students.map((s) => {
          const box = el('input', { type: 'checkbox', checked: !!state.failed[s.id], disabled: !!state.valid, dataset: { student: s.id } });
          box.addEventListener('change', () => {
            finishOperation(setExamFailed(db(), operationContext(), cls, s.id, box.checked), { redraw: false });
            draw();
          });
          return el('tr', null, el('td', null, studentName(s)), el('td', null, box));
        }))),
      el('p', null, `Ajournés : ${failedCount} sur ${students.length}. Admis : ${students.length - failedCount}.`),
      state.valid
        ? el('div', null, button('Déverrouiller', () => {
          confirmBox.replaceChildren(button('Confirmer le déverrouillage', () => {
            finishOperation(unlockExam(db(), operationContext(), cls), { redraw: false });
            draw();
          }, 'bad'));
        }, 'sec'), confirmBox)
        : button('Valider les résultats', () => {
          finishOperation(validateExam(db(), operationContext(), cls, students, new Date().toISOString()), { redraw: false });
          draw();
        }));
  };
  draw();
  const h = openDialog(`Résultats du ${exam.name} — ${cls.lib}`, body, [{ t: 'Fermer' }], 640);
  h.closed.then(onClose);
  return h;
}

const PLACES = [
  ['lg', 'Logo', [['w', 'Taille', 20, 90, 40], ['dx', 'Décalage horizontal', -120, 120, 0], ['dy', 'Décalage vertical', -20, 40, 0]]],
  ['ch', 'Cachet', [['w', 'Taille', 30, 120, 64], ['dx', 'Décalage horizontal', -120, 40, 0], ['dy', 'Décalage vertical', -60, 40, 0]]],
];

// Six sliders for the logo and the stamp of the Excellence card; "Rétablir" returns to the defaults.
function placementDialog(reopen) {
  const school = db().school || {};
  const body = el('div', { className: 'ex-places' }, PLACES.map(([key, title, fields]) => el('fieldset', null, el('legend', null, title),
    fields.map(([f, label, min, max, fallback]) => {
      const value = Number(school.bulMod?.[key]?.[f]);
      const input = el('input', { type: 'range', min: String(min), max: String(max), step: '1', value: String(Number.isFinite(value) ? value : fallback), dataset: { place: `${key}.${f}` } });
      input.addEventListener('change', () => saveSettings((s) => {
        s.bulMod = s.bulMod && typeof s.bulMod === 'object' ? s.bulMod : {};
        s.bulMod[key] = { ...(s.bulMod[key] || {}), [f]: Math.max(min, Math.min(max, Number(input.value))) };
      }, `${title.toLowerCase()} ${label.toLowerCase()} ${input.value}`));
      return el('label', null, `${label} `, input);
    }))));
  const h = openDialog('Logo et cachet', body, [
    { t: 'Rétablir', cls: 'sec', fn: () => { saveSettings((s) => { if (s.bulMod) { delete s.bulMod.lg; delete s.bulMod.ch; } }, 'logo et cachet rétablis'); } },
    { t: 'Fermer' }], 520);
  h.closed.then(reopen);
}

// The controls the Excellence model adds to the viewer's bar.
export function richViewerControls(cls, reopen) {
  const school = db().school || {};
  const colour = button(school.bulBW ? 'Couleur' : 'Noir et blanc', () => { if (saveSettings((s) => { s.bulBW = !s.bulBW; }, 'noir et blanc')) reopen(); }, 'sec');
  if (modelOf(school) === 'prestige') {
    return [colour, button(school.bulPhoto ? 'Sans photo' : 'Photo de l\'élève', () => {
      if (saveSettings((s) => { s.bulPhoto = !s.bulPhoto; }, 'photo de l\'élève')) reopen();
    }, 'sec')];
  }
  if (modelOf(school) !== 'moderne' || !cls) return [];
  const exam = nationalExam(cls);
  return [
    colour,
    button('Groupes des matières', () => groupsDialog(cls, reopen), 'sec'),
    button('Logo et cachet', () => placementDialog(reopen), 'sec'),
    exam ? button(`Résultats ${exam.name}`, () => examDialog(cls, reopen), 'sec') : null,
  ].filter(Boolean);
}

export function refusePrint(school, cls, period) {
  const why = richPrintRefusal(school, cls, period);
  if (why) notify(why, true);
  return !!why;
}

// ---------------------------------------------------------------- fitting and the print warning

const tooTall = (card, margin = 0) => {
  const inner = card.querySelector('.rc-inner');
  return !!inner && inner.scrollHeight > card.clientHeight - margin + 0.5;
};
// Rows widened on screen must still fit on paper, where text wraps a little differently.
const SPREAD_MARGIN = 24;

/*
 * Excellence cards that fit with room left get wider rows: the gap is searched by halving
 * between 0 and 6 px in seven rounds, every card of a round written before any is measured.
 */
export function spreadCards(cards) {
  const open = cards.filter((c) => c.classList.contains('ex-card') && c.isConnected && !tooTall(c)).map((card) => ({ card, lo: 0, hi: 6 }));
  for (let round = 0; round < 7 && open.length; round += 1) {
    for (const s of open) s.card.style.setProperty('--ex-gap', `${(s.lo + s.hi) / 2}px`);
    const over = open.map((s) => tooTall(s.card, SPREAD_MARGIN));
    open.forEach((s, i) => { if (over[i]) s.hi = (s.lo + s.hi) / 2; else s.lo = (s.lo + s.hi) / 2; });
  }
  for (const s of open) s.card.style.setProperty('--ex-gap', `${s.lo}px`);
}

// The warning of an Excellence print whose cards do not fit half a page; printing goes on.
export function overflowWarning(nodes, arrangement) {
  if (modelOf(db().school || {}) !== 'moderne' || arrangement !== 'two') return;
  const n = nodes.filter((node) => node.isConnected && tooTall(node)).length;
  if (n) notify(`${n} bulletin(s) sont trop longs pour une demi-page : imprimez-les en « 1 bulletin par page A4 portrait ».`, 'warn');
}
