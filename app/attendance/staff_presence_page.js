// Page "presence_ens": the monthly presence grid of the staff, the hours it gives for the month,
// the hour exceptions and the printed month sheet.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, hasProfile } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { isReadOnly } from '../core/accounts/session.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { readJsonPref, writePref } from '../core/shell/state.js';
import { printDocuments, placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { SCHOOL_MONTHS, WEEKDAYS, todayIso, formatDateFr, compareFr } from '../core/values.js';
import { schoolMonthOf } from './attendance_logic.js';
import {
  PRESENCE_TEXTS, STAFF_SHOWN, MARK_ROLES, staffMonthDays, staffMonthTitle, staffMark, staffTotals, cycleStaffMark,
  allPresentStaff, clearStaffDay, gridHours, presentDays, plannedHours, exceptionCount, exceptionStaff, exceptionRows,
  saveHourExceptions, staffLabel,
} from './staff_presence_logic.js';
import { hoursOf } from '../finance/salaries_logic.js';

const PAGE_ID = 'presence_ens';
const COLUMNS_KEY = 'qv_prtcols';
const state = { month: schoolMonthOf(todayIso()), day: '' };

export const opContext = () => ({ user: currentUser(), today: todayIso(), now: new Date().toISOString(), hooks: { logOperation } });
const staffSorted = (doc) => (doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(a.nom, b.nom));
const mayMark = () => hasProfile(MARK_ROLES) && !isReadOnly(findPage(PAGE_ID));

export function monthPicker(doc, current, onChange, title = staffMonthTitle) {
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Mois' } },
    SCHOOL_MONTHS.map((_, i) => el('option', { value: String(i) }, title(doc, i))));
  select.value = String(current);
  select.addEventListener('change', () => onChange(Number(select.value)));
  return el('label', { className: 'qv-att-month' }, 'Mois : ', select);
}

// key, heading, printed heading, value
const TOTALS = [['p', 'Présent', 'Prés.', (t) => t.present], ['r', 'Retards', 'Ret.', (t) => t.late], ['a', 'Absences', 'Abs.', (t) => t.absent],
  ['j', 'Justifiées', 'Just.', (t) => t.justified], ['t', 'Taux', 'Taux', (t) => t.rate]];

function gridTable(doc, days, staff, editable) {
  const head = el('tr', null, el('th', { className: 'qv-att-name' }, 'Enseignant / personnel'),
    days.map((d) => el('th', {
      className: `qv-att-day${d.school ? '' : ' off'}${state.day === d.iso ? ' sel' : ''}`,
      title: `${WEEKDAYS[d.weekday]} ${d.day}`, dataset: { date: d.iso },
      onclick: () => { state.day = d.iso; redrawKeepScroll(); },
    }, el('div', null, String(d.day)), el('div', { className: 'qv-att-wd' }, WEEKDAYS[d.weekday].slice(0, 1)))),
    TOTALS.map(([, t]) => el('th', { className: 'qv-att-tot' }, t)));
  const rows = staff.map((s) => el('tr', { dataset: { sid: s.id } },
    el('td', { className: 'qv-att-name' }, staffLabel(s)),
    days.map((d) => {
      const mark = d.school ? staffMark(doc, d.iso, s.id) : '';
      return el('td', {
        className: `qv-att-cell qv-sp-cell${d.school ? ' on' : ' off'}${mark ? ` m${mark}` : ''}${state.day === d.iso ? ' sel' : ''}`,
        dataset: { sid: s.id, date: d.iso }, title: `${staffLabel(s)} — ${WEEKDAYS[d.weekday]} ${d.day}`,
      }, mark ? STAFF_SHOWN[mark] : '');
    }),
    TOTALS.map(([, , , v]) => el('td', { className: 'n qv-att-tot' }, String(v(staffTotals(doc, s.id, days)))))));
  const table = el('table', { className: 'qv-table qv-att-grid qv-sp-grid' }, el('thead', null, head), el('tbody', null, rows));
  if (editable) {
    table.addEventListener('click', (e) => {
      const cell = e.target.closest?.('td.qv-att-cell.on');
      if (!cell) return;
      const r = cycleStaffMark(db(), opContext(), { staffId: cell.dataset.sid, date: cell.dataset.date });
      if (finishOperation(r, { redraw: false })) refresh(table, cell.closest('tr'), days);
    });
  }
  return table;
}

// A click redraws its row and the hours table, not the whole grid.
function refresh(table, tr, days) {
  const doc = db();
  const sid = tr.dataset.sid;
  for (const td of tr.querySelectorAll('td.qv-att-cell.on')) {
    const mark = staffMark(doc, td.dataset.date, sid);
    td.classList.remove('mP', 'mR', 'mA', 'mJ');
    if (mark) td.classList.add(`m${mark}`);
    td.textContent = mark ? STAFF_SHOWN[mark] : '';
  }
  const t = staffTotals(doc, sid, days);
  tr.querySelectorAll('td.qv-att-tot').forEach((td, i) => { td.textContent = String(TOTALS[i][3](t)); });
  const holder = table.closest('.qv-view, body')?.querySelector('.qv-sp-hours');
  if (holder) holder.replaceWith(hoursTable(doc));
}

function hoursTable(doc) {
  const rows = staffSorted(doc).map((s) => el('tr', null,
    el('td', null, staffLabel(s)), el('td', null, s.mode || 'Mensuel'),
    el('td', { className: 'n' }, String(presentDays(doc, s.id, state.month))),
    el('td', { className: 'n' }, String(plannedHours(doc, s, state.month))),
    el('td', { className: 'n' }, String(s.mode === 'Horaire' ? hoursOf(doc, s, state.month) : gridHours(doc, s, state.month))),
    el('td', { className: 'n' }, String(exceptionCount(doc, s.id, state.month)))));
  return el('div', { className: 'qv-card qv-sp-hours' }, el('h3', null, 'Heures du mois (calculées)'),
    el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Enseignant', 'Mode', 'Jours présents', 'Heures prévues (EDT)', 'Heures effectuées', 'Heures retirées']
        .map((t) => el('th', null, t)))),
      el('tbody', null, rows)));
}

async function dayAction(kind) {
  if (!state.day) {
    notify(kind === 'all' ? PRESENCE_TEXTS.noDay : PRESENCE_TEXTS.noDayClear, true);
    return;
  }
  if (kind === 'clear') {
    const d = state.day;
    if (!await confirmDialog(`Effacer toutes les marques du ${Number(d.slice(8, 10))} ${SCHOOL_MONTHS[schoolMonthOf(d)].toLowerCase()} ?`, 'Effacer')) return;
  }
  finishOperation((kind === 'all' ? allPresentStaff : clearStaffDay)(db(), opContext(), { date: state.day }));
}

function exceptionDialog() {
  const doc = db();
  const people = exceptionStaff(doc).sort((a, b) => compareFr(a.nom, b.nom));
  if (!people.length) { notify(PRESENCE_TEXTS.noTeacher, true); return; }
  const who = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Enseignant' } },
    people.map((s) => el('option', { value: s.id }, staffLabel(s))));
  const date = el('input', { type: 'date', className: 'qv-input', value: state.day || todayIso(), attrs: { 'aria-label': 'Date' } });
  const list = el('div', { className: 'qv-sp-periods' });
  let boxes = [];
  const draw = () => {
    const rows = exceptionRows(db(), who.value, date.value);
    boxes = rows.map((r) => ({ r, input: el('input', { type: 'checkbox', checked: !r.excepted }) }));
    list.replaceChildren(...(rows.length
      ? [el('p', { className: 'qv-hint' }, PRESENCE_TEXTS.exceptionHint),
        ...boxes.map(({ r, input }) => el('label', { className: 'qv-att-check' }, input, ` ${r.label} — ${r.subject}${r.className ? ` (${r.className})` : ''}`))]
      : [el('p', { className: 'qv-hint' }, PRESENCE_TEXTS.noLesson)]));
  };
  who.addEventListener('change', draw);
  date.addEventListener('change', draw);
  draw();
  void openDialog('Exception horaire (absence d\'une heure)', el('div', { className: 'qv-form' },
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Enseignant'), who),
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Date'), date),
    el('div', { className: 'qv-span' }, list)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => {
      const r = saveHourExceptions(db(), opContext(), { staffId: who.value, date: date.value, ticked: boxes.filter((b) => b.input.checked).map((b) => b.r.period) });
      return finishOperation(r) ? true : false;
    } },
  ], 560);
}

// ---------------------------------------------------------------- printing

function printColumns() {
  const stored = readJsonPref(COLUMNS_KEY, null);
  const out = { p: 0, r: 1, a: 1, j: 0, t: 0 };
  if (stored && typeof stored === 'object') for (const k of Object.keys(out)) if (k in stored) out[k] = stored[k] ? 1 : 0;
  return out;
}

function columnsDialog() {
  const chosen = printColumns();
  const boxes = TOTALS.map(([k, label]) => ({ k, input: el('input', { type: 'checkbox', checked: !!chosen[k] }), label }));
  void openDialog('Colonnes à imprimer', el('div', null,
    el('p', { className: 'qv-hint' }, 'Colonnes de totaux ajoutées à droite de la fiche imprimée (la fiche à l\'écran les affiche toujours).'),
    boxes.map((b) => el('label', { className: 'qv-att-check' }, b.input, ' ', b.label))), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => {
      writePref(COLUMNS_KEY, JSON.stringify(Object.fromEntries(boxes.map((b) => [b.k, b.input.checked ? 1 : 0]))));
      notify('Colonnes d\'impression enregistrées.');
    } },
  ], 460);
}

export function staffMonthSheet(doc, month, columns = printColumns()) {
  const days = staffMonthDays(doc, month);
  const shown = TOTALS.filter(([k]) => columns[k]);
  const page = el('div', { className: 'qv-att-print A4L', dataset: { doc: 'liste' } },
    schoolHeader(doc.school || {}),
    el('h2', null, `Présence du personnel — ${staffMonthTitle(doc, month)}`),
    el('table', { className: 'qv-att-ptable' },
      el('thead', null, el('tr', null, el('th', null, 'N°'), el('th', { className: 'nm' }, 'Enseignant / personnel'),
        days.map((d) => el('th', { className: d.school ? '' : 'off' }, String(d.day), el('br'), WEEKDAYS[d.weekday].slice(0, 1))),
        shown.map(([, , short]) => el('th', { className: 'tot' }, short)))),
      el('tbody', null, staffSorted(doc).map((s, i) => {
        const totals = staffTotals(doc, s.id, days);
        return el('tr', null, el('td', null, String(i + 1)), el('td', { className: 'nm' }, staffLabel(s)),
          days.map((d) => {
            const mark = d.school ? staffMark(doc, d.iso, s.id) : '';
            return el('td', { className: d.school ? '' : 'off' }, mark ? STAFF_SHOWN[mark] : '');
          }),
          shown.map(([, , , value]) => el('td', { className: 'tot' }, String(value(totals)))));
      }))),
    el('p', { className: 'qv-att-plegend' }, '✔ : présent · R : retard · X : absent · J : absence justifiée · colonnes grisées : jour non ouvrable'));
  return placeSchoolImages(page, 'liste');
}

function printSheet(doc) {
  if (printDocuments([staffMonthSheet(doc, state.month)], true)) {
    logOperation('Impression', `Présence du personnel — ${staffMonthTitle(doc, state.month)}`, { o: 'presence_ens' });
  }
}

function render(view) {
  const doc = db();
  const staff = staffSorted(doc);
  if (!staff.length) {
    view.append(el('div', { className: 'qv-card' }, PRESENCE_TEXTS.noStaff));
    return;
  }
  const editable = mayMark();
  const days = staffMonthDays(doc, state.month);
  view.append(toolbar(monthPicker(doc, state.month, (m) => { state.month = m; state.day = ''; redrawKeepScroll(); }),
    editable ? button('✔ Tout présent (jour choisi)', () => dayAction('all'), 'sec') : null,
    editable ? button('Effacer le jour', () => dayAction('clear'), 'sec') : null));
  view.append(el('p', { className: 'qv-hint' }, PRESENCE_TEXTS.hint));
  if (state.day) view.append(el('p', { className: 'qv-hint' }, `Jour choisi : ${formatDateFr(state.day)}`));
  view.append(el('div', { className: 'qv-att-wrap' }, gridTable(doc, days, staff, editable)));
  view.append(toolbar(
    editable ? button('⏱ Exception horaire', exceptionDialog, 'sec') : null,
    button('🖨 Imprimer', () => printSheet(doc), 'sec'),
    button('⚙ Colonnes à imprimer', columnsDialog, 'sec')));
  view.append(hoursTable(doc));
}

registerPage({ id: PAGE_ID, title: 'Présence des enseignants', icon: '🧑‍🏫', group: 'Personnel', roles: MARK_ROLES, render });
