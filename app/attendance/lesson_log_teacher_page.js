// Page "espace_ens": a teacher's home — his lessons of the day with the roll call and the lesson
// log at hand, his classes and subjects, and his last entries of the log.
import { db } from '../core/store/store.js';
import { currentUser } from '../core/accounts/session.js';
import { subjectTeacher } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { navigateTo } from '../core/shell/navigation.js';
import { setCurrentClass } from '../core/shell/cycle.js';
import { el, button } from '../core/ui/dom.js';
import { todayIso, formatDateFr, compareFr, WEEKDAYS } from '../core/values.js';
import { activeStudentsOfClass } from '../academics/classes_logic.js';
import { isDraft } from '../academics/evaluations_logic.js';
import { lessonRecord } from './attendance_logic.js';
import { presetRollCall } from './attendance_lessons_page.js';
import { weekdayOf } from './timetable_logic.js';
import { lessonsOfDay } from './lesson_log_logic.js';
import { openEntryDialog } from './lesson_log_page.js';

const state = { staffId: '' };
const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
const staffName = (s) => [s?.civ, s?.nom].map((p) => String(p ?? '').trim()).filter(Boolean).join(' ');

// The subjects this staff member teaches in existing classes, by class level, class and subject.
function taughtSubjects(doc, staffId) {
  const classes = new Map(list(doc.classes).map((c) => [c.id, c]));
  return list(doc.subjects).filter((s) => classes.has(s.classId) && subjectTeacher(doc, s)?.id === staffId)
    .map((s) => ({ subject: s, cls: classes.get(s.classId) }))
    .sort((a, b) => (Number(a.cls.niveau) || 0) - (Number(b.cls.niveau) || 0) || compareFr(a.cls.lib, b.cls.lib) ||
      compareFr(a.subject.lib, b.subject.lib));
}

const card = (title, ...body) => el('div', { className: 'qv-card' }, el('h3', null, title), ...body);
const table = (heads, rows) => el('table', { className: 'qv-table' }, el('thead', null, el('tr', null, heads.map((h) => el('th', null, h)))),
  el('tbody', null, rows));

function openClassPage(page, classId) {
  setCurrentClass(classId);
  navigateTo(page);
}

function render(view) {
  const doc = db();
  const user = currentUser();
  const staff = list(doc.staff);
  let member = null;
  if (user?.role === 'E') {
    member = staff.find((s) => s.id === user.staffId) || null;
  } else {
    member = staff.find((s) => s.id === state.staffId) || staff[0] || null;
    const pick = el('select', { className: 'qv-input' }, staff.map((s) => el('option', { value: s.id }, staffName(s))));
    pick.value = member?.id || '';
    pick.addEventListener('change', () => { state.staffId = pick.value; redrawKeepScroll(); });
    view.append(el('div', { className: 'qv-toolbar' }, el('label', null, 'Vue enseignant de : ', pick)));
  }
  if (!member) {
    view.append(el('div', { className: 'qv-card' }, el('strong', null, 'Votre compte n\'est relié à aucune fiche du personnel. '),
      'Demandez à l\'administration de relier votre compte à votre fiche dans « Utilisateurs » : vos classes et matières apparaîtront ici.'));
    return;
  }
  const today = todayIso();
  const taught = taughtSubjects(doc, member.id);
  const classIds = [...new Set(taught.map((t) => t.cls.id))];
  view.append(card(`Bonjour, ${staffName(member)}`, el('p', null, `${taught.length} matière(s) dans ${classIds.length} classe(s). ` +
    `Aujourd'hui : ${WEEKDAYS[weekdayOf(today)] || ''} ${formatDateFr(today)}.`)));

  const mine = new Set(taught.map((t) => t.subject.id));
  const lessons = taught.length ? classIds.flatMap((classId) => lessonsOfDay(doc, classId, today)
    .filter((l) => mine.has(l.subjectId)).map((l) => ({ ...l, cls: taught.find((t) => t.cls.id === classId).cls })))
    .sort((a, b) => a.start - b.start) : [];
  const subjectLib = (id) => taught.find((t) => t.subject.id === id)?.subject.lib || '';
  view.append(card('Mes séances du jour', lessons.length ? table(['Séance', 'Classe', 'Matière', 'Appel', 'Cahier'], lessons.map((l) => {
    const roll = lessonRecord(doc, today, l.cls.id, l.start);
    return el('tr', null, el('td', null, l.label + (l.n > 1 ? ` (${l.n} h)` : '')), el('td', null, l.cls.lib || ''), el('td', null, subjectLib(l.subjectId)),
      el('td', null, roll ? `fait par ${roll.by || ''}` : button('Faire l\'appel', () => {
        presetRollCall(today, l.start);
        openClassPage('presences_seance', l.cls.id);
      }, 'sec')),
      el('td', null, button('Cahier de texte', () => { void openEntryDialog(l.cls, null, { date: today, start: l.start, subjectId: l.subjectId }); }, 'sec')));
  })) : el('p', null, 'Aucune séance dans l\'emploi du temps aujourd\'hui.')));

  const annee = doc.school?.annee || '';
  view.append(card('Mes classes et matières', taught.length ? table(['Classe', 'Matière', 'Élèves', 'Évaluations (brouillons)', ''], taught.map(({ subject, cls }) => {
    const evaluations = list(doc.evals).filter((e) => e.subjectId === subject.id && e.annee === annee);
    const drafts = evaluations.filter(isDraft).length;
    return el('tr', null, el('td', null, cls.lib || ''), el('td', null, subject.lib || ''), el('td', null, String(activeStudentsOfClass(doc, cls.id).length)),
      el('td', null, `${evaluations.length} (${drafts})`),
      el('td', null, [['Notes', 'notes'], ['Devoirs / DEF', 'evaluations'], ['Appel', 'presences_seance'], ['Cahier', 'cahier']]
        .map(([label, page]) => button(label, () => openClassPage(page, cls.id), 'sec'))));
  })) : el('p', null, 'Aucune matière ne vous est affectée.')));

  const classLib = (id) => list(doc.classes).find((c) => c.id === id)?.lib || '';
  const latest = list(doc.cahier).filter((e) => e.staffId === member.id)
    .sort((a, b) => (String(b.t || b.date) > String(a.t || a.date) ? 1 : -1)).slice(0, 5);
  view.append(card('Dernières entrées du cahier de texte', latest.length ? table(['Date', 'Classe', 'Matière', 'Titre'], latest.map((e) =>
    el('tr', null, el('td', null, formatDateFr(e.date)), el('td', null, classLib(e.classId)),
      el('td', null, list(doc.subjects).find((s) => s.id === e.subjectId)?.lib || ''), el('td', null, e.titre || ''))))
    : el('p', null, 'Aucune entrée.')));
}

registerPage({ id: 'espace_ens', title: 'Espace enseignant', icon: '🧑‍🏫', group: 'Général', roles: 'ADE', render });
