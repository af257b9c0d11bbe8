// The page "listes": the class list, the blank roll-call sheet, the blank mark sheets and the
// parents' signature sheet, each an official list document printed through the preview dialog,
// and the school's blank composition sheets.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker, cycleClasses } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { previewDialog } from '../core/print/print.js';
import { activeStudentsOfClass, classTeacher, staffName } from './classes_logic.js';
import { studentName } from './students_logic.js';
import {
  LIST_TEXTS as T, LIST_HEADS, classListRows, signatureRows, rollCallPages, subjectLabels, markSheets, classesWithStudents,
  orderedClasses, examSettings, saveExamSettings, EXAM_KEYS,
} from './official_lists_logic.js';
import { listDocument, rollCallDocument } from './official_lists_doc.js';
import { examSheetPages, EXAM_FIELDS } from './official_lists_exam.js';

// Kept while the application stays open.
const marks = { all: false, unticked: new Set() };
// The composition sheet's fields, read from the settings at the first drawing.
let exam = null;

const context = () => ({ user: currentUser(), hooks: { notify: (m) => notify(m, true), logOperation } });

const card = (title, text, ...children) => el('section', { className: 'qv-sh-card ol-card' }, el('h3', null, title),
  text ? el('p', { className: 'qv-hint' }, text) : null, ...children);

function classList(doc, cls) {
  previewDialog(`Liste — ${cls.lib}`, listDocument(doc, {
    title: `LISTE DES ÉLÈVES — ${cls.lib}`,
    subtitle: `Année scolaire ${doc.school?.annee || ''} — Effectif : ${activeStudentsOfClass(doc, cls.id).length}`,
    counts: { classId: cls.id }, heads: LIST_HEADS.classList, rows: classListRows(doc, cls.id), kind: 'liste',
  }), 'liste');
}

function rollCall(doc, cls) {
  previewDialog(`Appel — ${cls.lib}`, rollCallDocument(doc, cls, rollCallPages(doc, cls.id), staffName(classTeacher(doc, cls))), 'appel', true);
}

function signatures(doc, cls) {
  previewDialog('Émargement', listDocument(doc, {
    title: `ÉMARGEMENT — ${cls.lib}`, subtitle: 'Réunion / remise des bulletins du ____ / ____ / ________',
    counts: { classId: cls.id }, heads: LIST_HEADS.signature, rows: signatureRows(doc, cls.id), kind: 'emarg',
  }), 'emarg');
}

function markClasses(cls) {
  return marks.all ? orderedClasses(cycleClasses()) : [cls];
}

function printMarks(doc, cls) {
  const classes = markClasses(cls);
  const ticked = new Set(subjectLabels(doc, classes).filter((l) => !marks.unticked.has(l)));
  const sheets = markSheets(doc, classes, ticked);
  if (!sheets.length) return notify(T.nothingTicked, true);
  const pages = sheets.flatMap((s) => listDocument(doc, { ...s, counts: { classId: s.classId }, kind: 'fnotes' }));
  return previewDialog('Fiches de notes', pages, 'fnotes');
}

function marksCard(doc, cls) {
  const all = orderedClasses(cycleClasses());
  const classes = markClasses(cls);
  const labels = subjectLabels(doc, classes);
  const count = el('p', { className: 'ol-count' });
  const showCount = () => {
    const n = labels.filter((l) => !marks.unticked.has(l)).length;
    count.textContent = `${n} matière(s) cochée(s) — ${classesWithStudents(doc, classes).length} classe(s)`;
  };
  const boxes = labels.map((label) => {
    const box = el('input', { type: 'checkbox', checked: !marks.unticked.has(label), dataset: { label } });
    box.addEventListener('change', () => {
      if (box.checked) marks.unticked.delete(label);
      else marks.unticked.add(label);
      showCount();
    });
    return el('label', { className: 'ol-subject' }, box, ` ${label}`);
  });
  const setAll = (on) => {
    for (const b of boxes) {
      const input = b.querySelector('input');
      input.checked = on;
      if (on) marks.unticked.delete(input.dataset.label);
      else marks.unticked.add(input.dataset.label);
    }
    showCount();
  };
  const scope = el('select', { className: 'qv-input ol-scope' },
    el('option', { value: 'one' }, `Cette classe (${cls.lib})`), el('option', { value: 'all' }, `Toutes les classes (${all.length})`));
  scope.value = marks.all ? 'all' : 'one';
  scope.addEventListener('change', () => { marks.all = scope.value === 'all'; redrawKeepScroll(); });
  showCount();
  return card('Fiche de notes vierge', 'Pour la saisie manuelle par l\'enseignant : cochez les matières à imprimer, pour cette classe '
    + 'ou pour toutes les classes (une fiche par classe et par matière).',
  el('div', { className: 'ol-row' }, scope, button('Tout cocher', () => setAll(true), 'sec'), button('Tout décocher', () => setAll(false), 'sec')),
  el('div', { className: 'ol-subjects' }, boxes), count,
  button('🖨 Afficher / imprimer', () => printMarks(db(), cls), '', { className: 'qv-btn ol-marks-print' }));
}

function examCard(doc, cls) {
  if (!exam) {
    const stored = examSettings(doc.school);
    exam = { count: String(stored.count), named: stored.named, values: Object.fromEntries(EXAM_KEYS.map((k) => [k, stored[k]])) };
  }
  const count = el('input', { type: 'number', min: 1, max: 200, className: 'qv-input ol-exam-count', value: exam.count });
  count.addEventListener('input', () => { exam.count = count.value; });
  const named = el('input', { type: 'checkbox', className: 'ol-exam-named', checked: exam.named });
  named.addEventListener('change', () => { exam.named = named.checked; });
  const fields = EXAM_FIELDS.map(([key, label]) => {
    const input = el('input', { type: 'text', className: `qv-input ol-exam-${key}`, value: exam.values[key] || '' });
    input.addEventListener('input', () => { exam.values[key] = input.value; });
    return el('label', { className: 'ol-field' }, el('span', null, label), input);
  });
  const print = () => {
    const students = activeStudentsOfClass(db(), cls.id);
    if (exam.named && !students.length) return notify('Aucun élève dans cette classe.', true);
    const saved = saveExamSettings(db(), context(), { ...exam.values, count: exam.count, named: exam.named });
    if (!saved.ok || saved.changed) finishOperation(saved, { redraw: false });
    const pages = examSheetPages(db().school || {}, { ...exam.values, classLabel: cls.lib },
      exam.named ? students.map(studentName) : Array.from({ length: Math.min(200, Math.max(1, Number(exam.count) || 1)) }, () => ''));
    return previewDialog("Feuilles d'examen", pages, 'examdef');
  };
  const box = card("Feuilles d'examen et de composition (copie DEF officielle ou feuille de l'école)",
    "Feuille de composition de l'école : vierge en nombre choisi, ou au nom de chaque élève de la classe.",
    el('div', { className: 'ol-row' }, fields),
    el('div', { className: 'ol-row' }, el('label', null, 'Nombre (vierges) : ', count), el('label', null, named, ' Au nom de chaque élève')),
    button('Afficher / imprimer', print));
  box.setAttribute('data-exam-sheet', '');
  return box;
}

function render(view) {
  const doc = db();
  const cls = currentClass();
  if (!cls) return view.append(el('p', { className: 'qv-empty' }, "Créez d'abord une classe."));
  const n = activeStudentsOfClass(doc, cls.id).length;
  view.append(toolbar(classPicker(() => redrawKeepScroll()), el('span', { className: 'ol-n' }, `${n} élève(s)`)),
    examCard(doc, cls),
    el('div', { className: 'ol-cards' },
      card('Liste de la classe', 'Numéro, matricule, nom, sexe, date de naissance, parent et téléphone.',
        button('Afficher / imprimer', () => classList(db(), cls), '', { className: 'qv-btn ol-list-print' })),
      card("Fiche d'appel vierge (mois)", 'Nom + 31 colonnes à remplir à la main, pour les classes sans ordinateur.',
        button('Afficher / imprimer', () => rollCall(db(), cls), '', { className: 'qv-btn ol-roll-print' })),
      marksCard(doc, cls),
      card('Émargement / signature des parents', 'Liste avec colonne de signature (réunions, remise des bulletins).',
        button('Afficher / imprimer', () => signatures(db(), cls), '', { className: 'qv-btn ol-sign-print' }))));
  return null;
}

registerPage({ id: 'listes', title: "Feuilles d'examen, listes et fiches vierges", icon: '🗒️', group: 'Documents', roles: 'ADS', render });
