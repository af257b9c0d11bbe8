// The cards of the chart page: counts with their shares for the whole school or one class, by
// section (overview, subjects, teachers, classes), and the geometry of a pie chart.
import { classResult, passMark, averageText } from './averages.js';
import { mention } from './decisions.js';
import { subjectTeacher, classSubjects } from '../core/accounts/rights.js';
import { subjectMode } from './classes_logic.js';
import { isFirstCycleClass } from './levels.js';
import { compareFr } from '../core/values.js';

export const CARDS_PER_PAGE = 8;
export const DIAGRAM_KINDS = [['pie', '🥧 Circulaire'], ['hbar', '▬ En bandes (horizontal)'], ['vbar', '▮ En bâtons (vertical)']];
export const SECTIONS = [['general', 'Vue générale'], ['subjects', 'Par matière (taux de réussite)'], ['teachers', 'Par enseignant'],
  ['classes', 'Par classe (admis / non admis)']];
export const DIAGRAM_TEXTS = { empty: 'Aucune donnée pour cette partie.', all: 'Toutes les classes' };

const to20 = (cls, v) => (v === null || v === undefined ? null : (isFirstCycleClass(cls) ? v * 2 : v));

// "12 (40 %)": each item's share of the card's total, a whole percentage.
export function withShares(items) {
  const total = items.reduce((s, i) => s + i.value, 0);
  return items.map((i) => ({ ...i, share: total > 0 ? Math.round((i.value / total) * 100) : 0 }));
}

const card = (title, subtitle, items) => ({ title, subtitle, items: withShares(items.filter((i) => i.value > 0)) });
const teacherName = (t) => `${t.prenoms || ''} ${t.nom || ''}`.trim() || t.id;

/*
 * The sections of the chart page for CLASSES (one or all of the cycle) and PERIOD: each
 * { id, title, cards [{ title, subtitle, items [{ label, value, share }] }] }, cards without
 * any count left out.
 */
export function diagramSections(doc, classes, period) {
  const threshold = passMark(doc?.school);
  const results = classes.map((cls) => classResult(doc, cls, period));
  const rows = results.flatMap((r) => r.rows);
  const ranked = results.flatMap((r) => r.ranked).sort((a, b) => b.average20 - a.average20);
  const general = [
    card('Effectif par classe', '', results.map((r) => ({ label: r.cls.lib, value: r.rows.length }))),
    card('Garçons / filles', '', [{ label: 'Garçons', value: rows.filter((r) => r.student.sexe === 'M').length },
      { label: 'Filles', value: rows.filter((r) => r.student.sexe === 'F').length }]),
    card('Admis / non admis', `Seuil : moyenne ≥ ${threshold}`, [
      { label: 'Admis', value: ranked.filter((r) => r.average20 >= threshold).length },
      { label: 'Non admis', value: ranked.filter((r) => r.average20 < threshold).length },
      { label: 'Sans note', value: rows.length - ranked.length }]),
    card('Mentions', '', (() => {
      const order = [];
      const counts = new Map();
      for (const r of ranked) {
        const m = mention(r.average20);
        if (!counts.has(m)) order.push(m);
        counts.set(m, (counts.get(m) || 0) + 1);
      }
      return order.map((m) => ({ label: m, value: counts.get(m) }));
    })()),
  ];
  const subjects = [];
  if (classes.length === 1) {
    const counted = classSubjects(doc, classes[0].id).filter((s) => subjectMode(s) === 'Comptée' && Number(s.coef) > 0);
    const sum = counted.reduce((s, x) => s + Number(x.coef), 0);
    subjects.push(card('Poids des matières (coefficients)', `${classes[0].lib} — total ${sum}`, counted.map((s) => ({ label: s.lib, value: Number(s.coef) }))));
  }
  const bySubject = new Map();
  const byTeacher = new Map();
  results.forEach((r) => r.shown.forEach((subject) => {
    const values = r.rows.map((row) => row.allItems.find((i) => i.subject === subject)?.average).filter((v) => v !== null && v !== undefined)
      .map((v) => to20(r.cls, v));
    const label = subject.lib || '';
    if (!bySubject.has(label)) bySubject.set(label, []);
    bySubject.get(label).push(...values);
    const teacher = subjectTeacher(doc, subject);
    if (teacher) {
      if (!byTeacher.has(teacher.id)) byTeacher.set(teacher.id, { teacher, subjects: new Set(), above: 0, below: 0 });
      const t = byTeacher.get(teacher.id);
      t.subjects.add(label);
      for (const v of values) t[v >= threshold ? 'above' : 'below'] += 1;
    }
  }));
  for (const [label, values] of [...bySubject.entries()].sort((a, b) => compareFr(a[0], b[0]))) {
    if (!values.length) continue;
    const mean = values.reduce((s, v) => s + v, 0) / values.length;
    subjects.push(card(label, `Moyenne ${averageText(mean)} • ${values.length} notes`, [
      { label: `Moyenne ≥ ${threshold}`, value: values.filter((v) => v >= threshold).length },
      { label: `Moyenne < ${threshold}`, value: values.filter((v) => v < threshold).length }]));
  }
  const ids = new Set(classes.map((c) => c.id));
  const slots = Array.isArray(doc?.edt?.slots) ? doc.edt.slots.filter((s) => s && ids.has(s.classId)) : [];
  const hours = new Map();
  for (const slot of slots) {
    const subject = (doc.subjects || []).find((s) => s && s.id === slot.subjectId);
    const teacher = subjectTeacher(doc, subject);
    if (teacher) hours.set(teacherName(teacher), (hours.get(teacherName(teacher)) || 0) + 1);
  }
  const teachers = [card('Volume horaire par enseignant', '', [...hours.entries()].map(([label, value]) => ({ label, value })))];
  for (const t of [...byTeacher.values()].sort((a, b) => compareFr(teacherName(a.teacher), teacherName(b.teacher)))) {
    teachers.push(card(teacherName(t.teacher), [...t.subjects].join(', '), [
      { label: `Moyenne ≥ ${threshold}`, value: t.above }, { label: `Moyenne < ${threshold}`, value: t.below }]));
  }
  const perClass = results.map((r) => card(r.cls.lib, `Moyenne ${averageText(r.stats.classAverage, '—')} • effectif ${r.stats.size}`, [
    { label: 'Admis', value: r.ranked.filter((x) => x.average20 >= threshold).length },
    { label: 'Non admis', value: r.ranked.filter((x) => x.average20 < threshold).length },
    { label: 'Sans note', value: r.rows.length - r.ranked.length }]));
  const keep = (cards) => cards.filter((c) => c.items.length);
  return [
    { id: 'general', title: SECTIONS[0][1], cards: keep(general) },
    { id: 'subjects', title: SECTIONS[1][1], cards: keep(subjects) },
    { id: 'teachers', title: SECTIONS[2][1], cards: keep(teachers) },
    { id: 'classes', title: SECTIONS[3][1], cards: keep(perClass) },
  ];
}

// Pie slices as SVG paths on a circle of radius R centred on (CX, CY); a lone item is a circle.
export function pieSlices(values, cx = 60, cy = 60, r = 55) {
  const total = values.reduce((s, v) => s + v, 0);
  if (!(total > 0)) return [];
  let angle = -Math.PI / 2;
  return values.map((v) => {
    const sweep = (v / total) * 2 * Math.PI;
    const start = angle;
    angle += sweep;
    if (sweep >= 2 * Math.PI - 1e-9) return { full: true, start, end: angle };
    const p = (a) => `${(cx + r * Math.cos(a)).toFixed(3)} ${(cy + r * Math.sin(a)).toFixed(3)}`;
    return { full: false, start, end: angle, d: `M ${cx} ${cy} L ${p(start)} A ${r} ${r} 0 ${sweep > Math.PI ? 1 : 0} 1 ${p(angle)} Z` };
  });
}

// Cards in pages of eight.
export function cardPages(cards) {
  const pages = [];
  for (let i = 0; i < cards.length; i += CARDS_PER_PAGE) pages.push(cards.slice(i, i + CARDS_PER_PAGE));
  return pages;
}
