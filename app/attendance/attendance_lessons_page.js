// Page "presences_seance": the roll call of one lesson of the timetable (present, absent, late), the
// office's justifications and the month's recap of the class's roll calls.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { currentUser } from '../core/accounts/session.js';
import { teacherSubjects } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { formDialog } from '../core/ui/dialogs.js';
import { todayIso, formatDateFr, WEEKDAYS } from '../core/values.js';
import { activeStudentsOfClass, subjectsOfClass } from '../academics/classes_logic.js';
import { lessonPeriods, slotAt, weekdayOf } from './timetable_logic.js';
import {
  ATT_TEXTS, JUSTIFICATION_STATES, lessonRecord, markLesson, allPresentLesson, setLessonSubject, justifyLesson,
  justificationText, lessonRecap, mayMarkLesson, mayJustify, displayName, validIsoDate, rollCallsDue,
} from './attendance_logic.js';
import { opContext } from './attendance_page.js';

// Kept until the application is reloaded.
const state = { date: todayIso(), period: null, subjectId: '', month: todayIso().slice(0, 7) };

// The teacher's space opens this page on one of his lessons of the day.
export function presetRollCall(date, period) {
  Object.assign(state, { date, period, subjectId: '' });
}

const MARK_BUTTONS = [['P', 'Présent'], ['A', 'Absent'], ['R', 'Retard']];

// The subject of the lesson: the roll call's, the one chosen by hand, the timetable's, else the
// teacher's first subject in the class or the class's first.
function lessonSubject(doc, cls, rec, user) {
  const subjects = subjectsOfClass(doc, cls.id);
  const find = (id) => subjects.find((s) => s.id === id) || null;
  const slot = slotAt(doc, cls.id, weekdayOf(state.date), state.period);
  return find(rec?.subjectId) || find(state.subjectId) || find(slot?.subjectId)
    || (user?.role === 'E' ? teacherSubjects(doc, user, cls)[0] : null) || subjects[0] || null;
}

function justifyForm(cls, student, rec) {
  const j = rec?.just?.[student.id] || {};
  const fields = [
    { k: 'statut', label: 'Statut', type: 'select', opts: JUSTIFICATION_STATES, req: true },
    { k: 'motif', label: 'Motif (maladie, décès, autre…)' },
  ];
  void formDialog(`Justification — ${displayName(student)}`, fields, { statut: j.statut || 'En attente', motif: j.motif || '' }, (values) =>
    finishOperation(justifyLesson(db(), opContext(), { classId: cls.id, date: state.date, period: state.period, studentId: student.id, ...values })), 480);
}

function bar(doc, cls, periods, subjects, subject) {
  const date = el('input', { type: 'date', className: 'qv-input', value: state.date, attrs: { 'aria-label': 'Date' } });
  date.addEventListener('change', () => {
    if (!validIsoDate(date.value)) return;
    state.date = date.value;
    state.subjectId = '';
    redrawKeepScroll();
  });
  const period = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Séance' } },
    periods.map((p) => el('option', { value: String(p.index) }, p.label)));
  period.value = String(state.period);
  period.addEventListener('change', () => {
    state.period = Number(period.value);
    state.subjectId = '';
    redrawKeepScroll();
  });
  const pick = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Matière' } },
    subjects.map((s) => el('option', { value: s.id }, s.lib || '')));
  pick.value = subject ? subject.id : '';
  pick.addEventListener('change', () => {
    state.subjectId = pick.value;
    if (lessonRecord(db(), state.date, cls.id, state.period)) {
      finishOperation(setLessonSubject(db(), opContext(), { classId: cls.id, date: state.date, period: state.period, subjectId: pick.value }));
    } else redrawKeepScroll();
  });
  return toolbar(classPicker(() => { state.subjectId = ''; redrawKeepScroll(); }), date, period, pick);
}

function recapCard(doc, cls) {
  const month = el('input', { type: 'month', className: 'qv-input', value: state.month, attrs: { 'aria-label': 'Mois du récapitulatif' } });
  month.addEventListener('change', () => { if (/^\d{4}-\d{2}$/.test(month.value)) { state.month = month.value; redrawKeepScroll(); } });
  const rows = lessonRecap(doc, cls.id, state.month);
  return el('div', { className: 'qv-card' }, el('h3', null, 'Récapitulatif du mois'), month,
    rows.length ? el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['N°', 'Élève', "Séances d'absence", 'Retards', 'Absences justifiées'].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((r, i) => el('tr', null, el('td', { className: 'n' }, String(i + 1)), el('td', null, displayName(r.student)),
        [r.A, r.R, r.J].map((n) => el('td', { className: 'n' }, String(n)))))))
      : el('p', null, 'Aucun élève.'));
}

function render(view) {
  const doc = db();
  const cls = currentClass();
  if (!cls) {
    view.append(el('div', { className: 'qv-card' }, ATT_TEXTS.noClass));
    return;
  }
  const periods = lessonPeriods(doc);
  if (!periods.some((p) => p.index === state.period)) state.period = periods[0]?.index ?? null;
  const user = currentUser();
  const subjects = subjectsOfClass(doc, cls.id);
  let rec = state.period === null ? null : lessonRecord(doc, state.date, cls.id, state.period);
  const subject = lessonSubject(doc, cls, rec, user);
  view.append(bar(doc, cls, periods, subjects, subject));
  if (state.period === null) {
    view.append(el('div', { className: 'qv-card' }, "L'emploi du temps n'a aucune séance."));
    return;
  }
  if (!subject) {
    view.append(el('div', { className: 'qv-card' }, ATT_TEXTS.noSubject));
    return;
  }
  const editable = mayMarkLesson(doc, user, subject);
  const label = periods.find((p) => p.index === state.period)?.label || '';
  view.append(el('p', { className: 'qv-att-info' },
    `${subject.lib || ''} — ${cls.lib || ''} — ${WEEKDAYS[weekdayOf(state.date)] || ''} ${formatDateFr(state.date)} — ${label}`,
    rec && rec.by ? ` — saisi par ${rec.by}` : ' — non saisi', editable ? '' : ' — lecture seule pour cette matière'));
  const at = { classId: cls.id, date: state.date, period: state.period, subjectId: subject.id };
  const isLesson = (p) => periods.some((x) => x.index === p);
  if (editable) {
    view.append(toolbar(button('Tous présents (non marqués)', () => finishOperation(allPresentLesson(db(), opContext(), at, isLesson)), 'sec')));
  }
  rec = lessonRecord(doc, state.date, cls.id, state.period);
  const justify = mayJustify(doc, user);
  const students = activeStudentsOfClass(doc, cls.id);
  view.append(el('table', { className: 'qv-table qv-att-lesson' },
    el('thead', null, el('tr', null, ['N°', 'Élève', 'Présence', 'Justification'].map((t) => el('th', null, t)))),
    el('tbody', null, students.map((s, i) => {
      const mark = rec?.marks?.[s.id] || '';
      return el('tr', { dataset: { sid: s.id } }, el('td', { className: 'n' }, String(i + 1)), el('td', null, displayName(s)),
        el('td', null, MARK_BUTTONS.map(([m, text]) => button(text,
          () => finishOperation(markLesson(db(), opContext(), { ...at, studentId: s.id, mark: m }, isLesson)),
          mark === m ? 'on' : 'sec', { disabled: !editable, attrs: { 'aria-pressed': mark === m ? 'true' : 'false' } }))),
        el('td', null, mark === 'A' || mark === 'R' ? [justificationText(rec, s.id),
          justify ? button('Justifier', () => justifyForm(cls, s, rec), 'sec') : null] : ''));
    }))));
  view.append(recapCard(doc, cls));
}

// Today's lessons still waiting for their roll call, for the teachers and the office.
function dueBadge() {
  const doc = db();
  if (!doc || !'ADSE'.includes(currentUser()?.role || '-')) return 0;
  const now = new Date();
  return rollCallsDue(doc, todayIso(now), now.getHours() * 60 + now.getMinutes());
}

registerPage({ id: 'presences_seance', title: 'Présences par séance', icon: '🧾', group: 'Élèves', roles: 'ADSE', render, badge: dueBadge });
