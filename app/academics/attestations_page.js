// The pages "attestation" (honour certificates for the best of a class) and "attestations_adm"
// (schooling, registration, success, payment and honour attestations). A numbered batch takes its
// numbers when it is printed: the preview shows the numbers it would get, and printing issues them.
import { db, changeCount } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, pageVisible } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { navigateTo } from '../core/shell/navigation.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker, setCurrentClass } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { previewDialog } from '../core/print/print.js';
import { studentMoney, addStudentDocument } from './students_hooks.js';
import { activeStudentsOfClass, classTeacher, staffName } from './classes_logic.js';
import { studentName, proposalOf } from './students_logic.js';
import { periodLabel } from './report_cards_logic.js';
import { resultPeriods, chosenPeriod, periodValue } from './proclamations_page.js';
import {
  TEXTS as T, TYPES, TYPE_KEYS, CERTIFICATE_MODELS, pillLabel, sentenceCase, nextNumbers, issueNumbers, issuePlan,
  citedPeriods, certificateStudents,
} from './attestations_logic.js';
import { administrativePage, honourPage, certificatePage } from './attestations_doc.js';

// Kept while the application stays open.
const state = { type: 'sco', student: '', numbered: true, date: '', motive: '', cited: '1' };
const certificate = { model: 'honneur', student: '', n: '3', text: '' };

const context = () => ({ user: currentUser(), hooks: { notify: (m) => notify(m, true), logOperation } });
const teacherOf = (doc, cls) => staffName(classTeacher(doc, cls));
const noClass = (view) => view.append(el('p', { className: 'qv-empty' }, T.noClass));

function studentSelect(doc, cls, value, first, onChange) {
  const students = activeStudentsOfClass(doc, cls.id);
  const select = el('select', { className: 'qv-input att-student' },
    el('option', { value: '' }, first(students.length)),
    students.map((s) => el('option', { value: s.id }, studentName(s))));
  select.value = students.some((s) => s.id === value) ? value : '';
  select.addEventListener('change', () => onChange(select.value));
  return select;
}

// Printing a numbered batch issues it once: the numbers taken replace the ones shown.
function issueOnPrint(doc, type, students) {
  let issued = false;
  return (pages) => {
    if (issued) return true;
    const result = issueNumbers(doc, context(), type, students);
    if (!finishOperation(result, { redraw: false })) return false;
    issued = true;
    pages.forEach((page, i) => {
      for (const n of page.querySelectorAll('.att-num')) n.textContent = result.numbers[i];
    });
    return true;
  };
}

function preview(doc, cls) {
  const school = doc.school || {};
  const plan = issuePlan(doc, {
    type: state.type, cls, studentId: state.student, cited: state.cited,
    money: (s) => {
      const m = studentMoney();
      const stamp = changeCount();
      return { due: m.due(doc, s), paid: m.paid(doc, s, stamp), balance: m.balance(doc, s, stamp) };
    },
    periodLabel: (p) => periodLabel(school, p),
  });
  if (plan.error) return notify(plan.error, true);
  const numbers = state.numbered ? nextNumbers(doc, state.type, plan.items.length) : [];
  const teacher = teacherOf(doc, cls);
  const pages = plan.items.map((item, i) => {
    const facts = { ...item, type: state.type, classLabel: cls.lib, number: numbers[i] || '' };
    if (state.type === 'hon') return honourPage(school, { ...facts, motive: state.motive.trim(), teacher });
    return administrativePage(school, {
      ...facts, date: state.date, firstYear: proposalOf(doc, item.student.id).p_anRec || '',
    });
  });
  const landscape = state.type === 'hon';
  previewDialog(`${sentenceCase(TYPES[state.type].title)} — ${cls.lib}`, pages, landscape ? 'atthon' : 'attadm', landscape, '',
    state.numbered ? { beforePrint: issueOnPrint(doc, state.type, plan.items.map((x) => x.student)) } : {});
  if (plan.warning) notify(plan.warning, true);
  return null;
}

function field(label, control) {
  return el('label', { className: 'att-field' }, el('span', null, label), control);
}

function renderAdministrative(view) {
  const doc = db();
  const school = doc.school || {};
  view.append(el('h2', null, T.heading), el('p', { className: 'qv-hint' }, T.intro));
  const cls = currentClass();
  if (!cls) return noClass(view);
  const pills = el('div', { className: 'att-pills', role: 'group' }, TYPE_KEYS.map((k) => button(pillLabel(TYPES[k].title), () => {
    state.type = k;
    redrawKeepScroll();
  }, k === state.type ? 'att-pill on' : 'sec att-pill', { attrs: { 'aria-pressed': String(k === state.type) } })));
  const students = studentSelect(doc, cls, state.student, (n) => `— Toute la classe (${n}) —`, (v) => { state.student = v; });
  const extra = [];
  if (state.type === 'ins') {
    const date = el('input', { type: 'date', className: 'qv-input att-date', value: state.date });
    date.addEventListener('change', () => { state.date = date.value; });
    extra.push(field("Date d'inscription (facultatif)", date));
  }
  if (state.type === 'hon') {
    const motive = el('input', { type: 'text', className: 'qv-input att-motive', value: state.motive, placeholder: T.defaultMotive });
    motive.addEventListener('input', () => { state.motive = motive.value; });
    const cited = el('select', { className: 'qv-input att-cited' },
      citedPeriods(school, (p) => periodLabel(school, p)).map(([v, t]) => el('option', { value: v }, t)));
    cited.value = state.cited;
    cited.addEventListener('change', () => { state.cited = cited.value; });
    extra.push(field('Motif', motive), field('Résultats cités', cited));
  }
  const numbered = el('input', { type: 'checkbox', className: 'att-numbered', checked: state.numbered });
  numbered.addEventListener('change', () => { state.numbered = numbered.checked; });
  view.append(pills, el('p', { className: 'att-about' }, TYPES[state.type].about),
    el('div', { className: 'att-form' }, classPicker(() => redrawKeepScroll()), field('Élève', students), extra,
      el('label', { className: 'att-check' }, numbered, ` ${T.numbering}`),
      el('div', null, button(T.preview, () => preview(db(), cls)))));
  return null;
}

function showCertificates(doc, cls, period) {
  const school = doc.school || {};
  const found = certificateStudents(doc, cls, { studentId: certificate.student, period: periodValue(period), n: certificate.n });
  if (found.error) return notify(found.error, true);
  const teacher = teacherOf(doc, cls);
  const pages = found.students.map((student) => certificatePage(school, {
    model: certificate.model, student, classLabel: cls.lib, text: certificate.text, teacher,
  }));
  previewDialog(`Attestations — ${cls.lib}`, pages, 'attestation', true);
  return null;
}

function renderCertificates(view) {
  const doc = db();
  const school = doc.school || {};
  const cls = currentClass();
  if (!cls) return noClass(view);
  const period = el('select', { className: 'qv-input atc-period' }, resultPeriods(school).map(([v, t]) => el('option', { value: v }, t)));
  period.value = chosenPeriod(school);
  const model = el('select', { className: 'qv-input atc-model' },
    Object.entries(CERTIFICATE_MODELS).map(([k, m]) => el('option', { value: k }, m.title)));
  model.value = certificate.model;
  model.addEventListener('change', () => { certificate.model = model.value; });
  const students = studentSelect(doc, cls, certificate.student, () => '— les N premiers de la classe —', (v) => { certificate.student = v; });
  const n = el('input', { type: 'number', min: 1, max: 30, className: 'qv-input atc-n', value: certificate.n });
  n.addEventListener('input', () => { certificate.n = n.value; });
  const text = el('input', { type: 'text', className: 'qv-input atc-text-in', value: certificate.text, placeholder: 'Texte personnalisé (facultatif)' });
  text.addEventListener('input', () => { certificate.text = text.value; });
  view.append(toolbar(classPicker(() => redrawKeepScroll()), el('label', null, 'Période : ', period)),
    el('div', { className: 'att-form' }, field('Type :', model), field('Élève :', students), field('N =', n),
      field('Texte personnalisé (facultatif)', text),
      el('div', null, button('Afficher / imprimer', () => showCertificates(db(), cls, period.value)))),
    el('p', { className: 'qv-hint' }, T.certificateHint));
  return null;
}

registerPage({ id: 'attestation', title: 'Attestation (honneur, mérite, félicitations)', icon: '🎖', group: 'Documents', roles: 'ADS', render: renderCertificates });
registerPage({ id: 'attestations_adm', title: 'Attestations administratives', icon: '📄', group: 'Documents', roles: 'ADS', render: renderAdministrative });

addStudentDocument({
  label: '🎓 Attestation de scolarité',
  visible: () => !!findPage('attestations_adm') && pageVisible(findPage('attestations_adm')),
  open(student) {
    Object.assign(state, { type: 'sco', student: student.id });
    setCurrentClass(student.classId);
    navigateTo('attestations_adm');
  },
});
