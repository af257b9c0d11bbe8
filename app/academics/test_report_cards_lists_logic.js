// Printed lists of evaluations ("Imprimer les évaluations"): the current year's evaluations of a
// class that the user may see, filtered, one list per subject (every student's marks) or one per
// student (every evaluation). Drafts are printed too, marked "Brouillon".
import { classSubjects, mayEditSubject, subjectTeacher } from '../core/accounts/rights.js';
import { compareFr, formatDateFr } from '../core/values.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { shortText } from './averages.js';
import { studentName } from './report_cards_logic.js';

export const LIST_TEXTS = {
  none: 'Aucune évaluation pour ces choix.',
  chooseStudent: 'Choisissez un élève.',
  count: (n) => `${n} évaluation(s) correspondent aux choix.`,
  note: 'Les évaluations non validées sont imprimées avec la mention « Brouillon ».',
};

const has = (v) => typeof v === 'number' && Number.isFinite(v);
// By date, undated last, then by number.
const byDate = (a, b) => (a.date ? 0 : 1) - (b.date ? 0 : 1) || String(a.date || '').localeCompare(String(b.date || '')) || (Number(a.no) || 0) - (Number(b.no) || 0);
const shortName = (ev) => `${ev.type === 'DEFB' ? 'DEF blanc' : 'Dev.'} ${Number(ev.no) || 0}`;

/*
 * FILTERS: { subjectId, periode, type ("DEV", "DEFB" or ""), from, to (yyyy-mm-dd or "") }.
 * Ordered by date (undated last) then number.
 */
export function listedEvaluations(doc, user, cls, filters = {}) {
  const year = doc?.school?.annee || '';
  const subjects = new Map(classSubjects(doc, cls.id).map((s) => [s.id, s]));
  return (Array.isArray(doc?.evals) ? doc.evals : []).filter((ev) => ev && ev.classId === cls.id && (!ev.annee || ev.annee === year)
    && subjects.has(ev.subjectId) && mayEditSubject(doc, user, subjects.get(ev.subjectId))
    && (!filters.subjectId || ev.subjectId === filters.subjectId)
    && (!filters.periode || Number(ev.periode) === Number(filters.periode))
    && (!filters.type || ev.type === filters.type)
    && (!filters.from || (ev.date && ev.date >= filters.from))
    && (!filters.to || (ev.date && ev.date <= filters.to)))
    .sort(byDate);
}

const markOf = (doc, ev, studentId) => {
  const m = doc?.evalNotes?.[`${ev.id}|${studentId}`];
  return has(m) ? shortText(m) : '-';
};

// One list per subject having evaluations: { title, subtitle, heads, rows, landscape }.
export function subjectLists(doc, cls, evals, periodText = '') {
  const year = doc?.school?.annee || '';
  const students = activeStudentsOfClass(doc, cls.id);
  return classSubjects(doc, cls.id).map((subject) => {
    const own = evals.filter((ev) => ev.subjectId === subject.id);
    if (!own.length) return null;
    const teacher = subjectTeacher(doc, subject);
    const teacherName = teacher ? `${teacher.prenoms || ''} ${teacher.nom || ''}`.trim() : '';
    return {
      title: `ÉVALUATIONS — ${String(subject.lib || '').toUpperCase()}`,
      subtitle: `${cls.lib} — ${year}${periodText ? ` — ${periodText}` : ''} — Enseignant : ${teacherName || '—'}`,
      heads: ['N°', 'Nom et prénom', ...own.map((ev) => `${shortName(ev)} (${ev.date ? formatDateFr(ev.date) : 'sans date'}) /${shortText(Number(ev.max) || 0)}`)],
      rows: students.map((s, i) => [String(i + 1), studentName(s), ...own.map((ev) => markOf(doc, ev, s.id))]),
      landscape: own.length > 5,
    };
  }).filter(Boolean);
}

// One list per student: every evaluation by subject order, date and number.
export function studentLists(doc, cls, evals, students) {
  const order = new Map(classSubjects(doc, cls.id).map((s, i) => [s.id, i]));
  const libs = new Map(classSubjects(doc, cls.id).map((s) => [s.id, s.lib]));
  const sorted = evals.slice().sort((a, b) => (order.get(a.subjectId) ?? 0) - (order.get(b.subjectId) ?? 0) || byDate(a, b));
  return students.map((s) => ({
    title: `ÉVALUATIONS DE ${studentName(s).toUpperCase()}`,
    subtitle: `${cls.lib} — ${doc?.school?.annee || ''}`,
    heads: ['N°', 'Matière', 'Évaluation', 'Date', 'Note', 'Barème', 'Coef.', 'État'],
    rows: sorted.map((ev, i) => [String(i + 1), libs.get(ev.subjectId) || '', `${shortName(ev)}${ev.lib ? ` - ${ev.lib}` : ''}`,
      ev.date ? formatDateFr(ev.date) : '', markOf(doc, ev, s.id), `/${shortText(Number(ev.max) || 0)}`, shortText(Number(ev.coef) || 0),
      ev.valid === 'Validée' || ev.valid === 'Publiée' ? 'Validée' : 'Brouillon']),
    landscape: false,
  }));
}

export const byName = (students) => students.slice().sort((a, b) => compareFr(studentName(a), studentName(b)));
