// Page "cahier": a class's lesson log, the entry dialog (lessons offered from the timetable of the
// chosen date, an optional PDF), and the two printouts.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { classSubjects } from '../core/accounts/rights.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { printDocuments } from '../core/print/print.js';
import { todayIso, formatDateFr } from '../core/values.js';
import { fileBytes } from '../core/formats/zip.js';
import { lessonPeriods } from './timetable_logic.js';
import {
  lessonsOfDay, entryLessonLabel, mayWriteFor, writableSubjects, saveEntry, deleteEntry, togglePublished, classEntries,
  compactEntries, pdfProblem, pdfKilobytes, storedPdfBytes, LOG_TEXTS,
} from './lesson_log_logic.js';
import { plainSheet, measuredCompactPages, rangeTitle } from './lesson_log_print.js';

const PAGE_ID = 'cahier';
export const CAHIER_TEXTS = {
  noClass: 'Créez d\'abord une classe.',
  intro: 'Chaque enseignant renseigne le cours fait et le travail à donner pour ses matières. Les séances viennent de l\'emploi ' +
    'du temps ; deux heures collées forment une seule séance. « Publier » rend l\'entrée visible aux parents (portail des familles, ' +
    'si la rubrique est activée).',
  empty: 'Aucune entrée. Cliquez sur « Nouvelle entrée ».',
  noSubject: 'Aucune matière disponible pour vous dans cette classe.',
  other: 'Autre séance (hors emploi du temps)',
  noLesson: 'Aucune séance ce jour dans l\'emploi du temps : saisie manuelle',
  pdfHint: 'Les parents de la classe pourront le télécharger si l\'entrée est publiée (portail des familles, cahier de texte activé). 4 Mo maximum.',
  pdfAway: 'Ce PDF est sur le serveur du portail ; il sera récupéré à la prochaine relève.',
  noEntries: 'Aucune entrée du cahier de texte pour cette période.',
  compactNote: 'Le document tient sur une seule page tant que le nombre d\'entrées le permet ; au-delà, il continue sur la page suivante.',
};

// Kept while the tab is open.
const filters = { subjectId: '', month: '' };
const opCtx = () => ({ user: currentUser(), annee: db().school?.annee || '', now: new Date().toISOString() });
const subjectLib = (doc, id) => (doc.subjects || []).find((s) => s && s.id === id)?.lib || '';
const cut = (text, n) => (String(text ?? '').length > n ? String(text).slice(0, n) + '…' : String(text ?? ''));
const lessonText = (doc, l) => `${l.label} — ${subjectLib(doc, l.subjectId)}` + (l.n > 1 ? ` (${l.n} h)` : '');

function field(label, control, wide = false) {
  return el('label', { className: wide ? 'wide' : '' }, label, control);
}

/*
 * The entry dialog. preset: { date, start, subjectId } from the teacher's space; entry: the entry
 * being edited.
 */
export function openEntryDialog(cls, entry = null, preset = null) {
  const doc = db();
  const user = currentUser();
  const subjects = writableSubjects(doc, user, cls.id);
  if (!subjects.length) { notify(CAHIER_TEXTS.noSubject, true); return null; }
  const allowed = new Set(subjects.map((s) => s.id));
  const date = el('input', { type: 'date', className: 'qv-input', value: entry?.date || preset?.date || todayIso() });
  const lesson = el('select', { className: 'qv-input qv-cahier-lesson' });
  const subject = el('select', { className: 'qv-input' }, subjects.map((s) => el('option', { value: s.id }, s.lib || '')));
  const hour = el('select', { className: 'qv-input' }, el('option', { value: '' }, '— heure —'),
    lessonPeriods(doc).map((p) => el('option', { value: String(p.index) }, p.label)));
  const manual = el('div', { className: 'qv-cahier-grid wide' }, field('Matière', subject), field('Heure', hour));
  const split = el('input', { type: 'checkbox' });
  const hint = el('div', { className: 'wide qv-hint' });
  let lessons = [];
  const chosenLesson = () => (lesson.value === '' || lesson.value === 'x' ? null : lessons[Number(lesson.value)]);
  const showLesson = () => {
    const l = chosenLesson();
    manual.hidden = !!l;
    hint.replaceChildren();
    if (l && l.n > 1) {
      hint.append(el('div', null, `Séance de ${l.n} h détectée : ${l.label}. Elle sera enregistrée en une seule entrée ; cochez la case pour la séparer.`),
        ...(entry ? [] : [el('label', { className: 'qv-cahier-split' }, split, ' Séparer en séances d\'une heure')]));
    }
  };
  const fillLessons = (first) => {
    lessons = lessonsOfDay(db(), cls.id, date.value).filter((l) => allowed.has(l.subjectId));
    const options = lessons.map((l, i) => el('option', { value: String(i) }, lessonText(doc, l)));
    options.push(el('option', { value: 'x' }, lessons.length ? CAHIER_TEXTS.other : CAHIER_TEXTS.noLesson));
    lesson.replaceChildren(...options);
    let pick = -1;
    if (first && entry) pick = lessons.findIndex((l) => l.subjectId === entry.subjectId && l.start === entry.per);
    else if (first && preset && preset.date === date.value) pick = lessons.findIndex((l) => l.subjectId === preset.subjectId && l.start === preset.start);
    else if (!entry) pick = lessons.length ? 0 : -1;
    lesson.value = pick >= 0 ? String(pick) : 'x';
    showLesson();
  };
  if (entry) {
    subject.value = allowed.has(entry.subjectId) ? entry.subjectId : subjects[0].id;
    hour.value = Number.isInteger(entry.per) ? String(entry.per) : '';
  }
  date.addEventListener('change', () => fillLessons(false));
  lesson.addEventListener('change', showLesson);
  fillLessons(true);

  const titre = el('input', { type: 'text', className: 'qv-input', placeholder: 'Ex. Les fractions', value: entry?.titre || '' });
  const contenu = el('textarea', { className: 'qv-input', rows: 4 });
  contenu.value = entry?.contenu || '';
  const travail = el('textarea', { className: 'qv-input', rows: 2 });
  travail.value = entry?.travail || '';
  const pourLe = el('input', { type: 'date', className: 'qv-input', value: entry?.pourLe || '' });

  // The PDF block: a file checked as soon as it is chosen, or the current one marked for removal.
  let chosenPdf = null;
  let removePdf = false;
  const pdfInput = el('input', { type: 'file', accept: 'application/pdf,.pdf', className: 'qv-cahier-pdf' });
  const pdfState = el('div', { className: 'qv-cahier-pdf-state', attrs: { 'aria-live': 'polite' } });
  const current = entry?.pdf?.fid ? entry.pdf : null;
  const showPdf = (message = '') => {
    const remove = current && !removePdf && !chosenPdf
      ? button('Retirer le PDF', () => { removePdf = true; showPdf('Le PDF sera retiré de cette entrée à l\'enregistrement.'); }, 'sec') : null;
    const state = current && !removePdf ? `PDF actuel : ${current.name} (${pdfKilobytes(current.size)} ko)` : 'Aucun PDF joint.';
    pdfState.replaceChildren(el('div', null, message || state), ...(remove ? [remove] : []));
  };
  pdfInput.addEventListener('change', async () => {
    const file = pdfInput.files && pdfInput.files[0];
    chosenPdf = null;
    if (!file) { showPdf(); return; }
    const bytes = await fileBytes(file);
    const problem = pdfProblem(bytes);
    if (problem) {
      pdfInput.value = '';
      notify(problem, true);
      showPdf(problem);
      return;
    }
    chosenPdf = { bytes, name: file.name };
    showPdf(`PDF prêt : ${file.name} (${pdfKilobytes(bytes.length)} ko) - enregistré avec l'entrée.`);
  });
  showPdf();

  const body = el('div', { className: 'qv-cahier-grid' },
    field('Date', date), field('Séance (selon l\'emploi du temps)', lesson), manual, hint,
    field('Titre / chapitre', titre, true), field('Contenu du cours', contenu, true), field('Travail à faire', travail, true),
    field('Pour le', pourLe),
    el('div', { className: 'wide' }, el('strong', null, 'PDF joint (exercices à la maison, de vacances...)'), el('div', null, pdfInput),
      pdfState, el('div', { className: 'qv-hint' }, CAHIER_TEXTS.pdfHint)));
  const save = () => {
    if (!date.value) { notify(LOG_TEXTS.noDate, true); return false; }
    const l = chosenLesson();
    const input = {
      id: entry?.id || '', classId: cls.id, date: date.value,
      subjectId: l ? l.subjectId : subject.value,
      per: l ? l.start : (hour.value === '' ? '' : Number(hour.value)),
      nb: l ? l.n : 1, split: !!(l && l.n > 1 && split.checked),
      titre: titre.value, contenu: contenu.value, travail: travail.value, pourLe: pourLe.value,
      pdf: chosenPdf, removePdf,
    };
    // A refusal keeps the dialog open with what was typed.
    return finishOperation(saveEntry(db(), opCtx(), input));
  };
  const title = entry ? `Modifier — ${entry.titre || ''}` : `Nouvelle entrée — ${cls.lib || ''}`;
  return openDialog(title, body, [{ t: 'Annuler', cls: 'sec' }, { t: 'Enregistrer', fn: save }], 760);
}

function downloadPdf(doc, entry) {
  const bytes = storedPdfBytes(doc, entry.pdf.fid);
  if (!bytes) { notify(CAHIER_TEXTS.pdfAway, 'info'); return; }
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/pdf' }));
  const link = el('a', { href: url, download: entry.pdf.name || 'exercices.pdf' });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function entryRow(doc, user, entry) {
  const subject = (doc.subjects || []).find((s) => s && s.id === entry.subjectId);
  const writable = mayWriteFor(doc, user, subject);
  const published = entry.publi === 'Publiée';
  return el('tr', { dataset: { entry: entry.id } },
    el('td', null, formatDateFr(entry.date)),
    el('td', null, entryLessonLabel(doc, entry)),
    el('td', null, subject?.lib || ''),
    el('td', null, el('strong', null, entry.titre || ''), entry.pdf?.fid ? [' ', button('PDF', () => downloadPdf(db(), entry), 'sec')] : null),
    el('td', { className: 'short' }, cut(entry.contenu, 90)),
    el('td', { className: 'short' }, cut(entry.travail, 70) + (entry.pourLe ? ` (pour le ${formatDateFr(entry.pourLe)})` : '')),
    el('td', null, entry.publi || 'Non publiée'),
    writable ? el('td', null,
      button('Modifier', () => { void openEntryDialog(currentClass(), entry); }, 'sec'),
      button(published ? 'Retirer' : 'Publier', () => finishOperation(togglePublished(db(), opCtx(), entry.id)), 'sec'),
      button('Supprimer', async () => {
        if (await confirmDialog('Supprimer cette entrée du cahier de texte ?', 'Supprimer')) finishOperation(deleteEntry(db(), opCtx(), entry.id));
      }, 'bad')) : el('td'));
}

function print(pages, what) {
  if (printDocuments(pages)) logOperation('Impression · Cahier de texte', what);
}

function openCompactDialog(cls) {
  const doc = db();
  const scope = el('select', { className: 'qv-input' }, el('option', { value: cls.id }, `Classe : ${cls.lib || ''}`), el('option', { value: '' }, 'Toutes les classes'));
  const mode = el('select', { className: 'qv-input' }, el('option', { value: 'month' }, 'Un mois'), el('option', { value: 'range' }, 'Du ... au ...'));
  const month = el('input', { type: 'month', className: 'qv-input', value: filters.month || todayIso().slice(0, 7) });
  const from = el('input', { type: 'date', className: 'qv-input' });
  const to = el('input', { type: 'date', className: 'qv-input' });
  const teacher = el('select', { className: 'qv-input' }, el('option', { value: '' }, 'Tous les enseignants'),
    (doc.staff || []).filter(Boolean).map((s) => el('option', { value: s.id }, [s.civ, s.nom].filter(Boolean).join(' '))));
  const body = el('div', { className: 'qv-cahier-grid' }, field('Classes', scope), field('Période', mode), field('Mois', month),
    field('Du', from), field('Au', to), field('Enseignant', teacher, true), el('p', { className: 'qv-hint wide' }, CAHIER_TEXTS.compactNote));
  const go = () => {
    let range;
    if (mode.value === 'month') {
      if (!month.value) { notify('Choisissez le mois.', true); return false; }
      range = { month: month.value, from: `${month.value}-01`, to: `${month.value}-31` };
    } else {
      if (!from.value || !to.value || from.value > to.value) { notify('Choisissez deux dates (début avant fin).', true); return false; }
      range = { from: from.value, to: to.value };
    }
    const now = db();
    const annee = now.school?.annee || '';
    const entries = compactEntries(now, annee, { ...range, classId: scope.value, staffId: teacher.value });
    if (!entries.length) { notify(CAHIER_TEXTS.noEntries, true); return false; }
    const staff = (now.staff || []).find((s) => s && s.id === teacher.value);
    const pages = measuredCompactPages(now, entries, {
      title: rangeTitle(range), annee, classLabel: scope.value ? cls.lib : 'Toutes les classes',
      teacher: staff ? [staff.civ, staff.nom].filter(Boolean).join(' ') : '',
    });
    print(pages, `${scope.value ? cls.lib : 'Toutes les classes'} — ${rangeTitle(range)}`);
    return true;
  };
  return openDialog('Imprimer le cahier de texte', body, [{ t: 'Annuler', cls: 'sec' }, { t: 'Aperçu et impression', fn: go }], 620);
}

function render(view) {
  const doc = db();
  const cls = currentClass();
  if (!cls) { view.append(el('div', { className: 'qv-card' }, CAHIER_TEXTS.noClass)); return; }
  const user = currentUser();
  const subjects = classSubjects(doc, cls.id);
  if (filters.subjectId && !subjects.some((s) => s.id === filters.subjectId)) filters.subjectId = '';
  const subjectFilter = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Matière' } }, el('option', { value: '' }, 'Toutes les matières'),
    subjects.map((s) => el('option', { value: s.id }, s.lib || '')));
  subjectFilter.value = filters.subjectId;
  subjectFilter.addEventListener('change', () => { filters.subjectId = subjectFilter.value; redrawKeepScroll(); });
  const monthFilter = el('input', { type: 'month', className: 'qv-input', value: filters.month, attrs: { 'aria-label': 'Mois' } });
  monthFilter.addEventListener('change', () => { filters.month = monthFilter.value; redrawKeepScroll(); });
  const entries = classEntries(doc, cls.id, doc.school?.annee || '', filters);
  const mayAdd = writableSubjects(doc, user, cls.id).length > 0;
  view.append(toolbar(classPicker(() => redrawKeepScroll()), subjectFilter, monthFilter,
    button('Imprimer le mois (une page)', () => { void openCompactDialog(cls); }, 'sec'),
    button('Imprimer', () => print([plainSheet(db(), cls, entries)], cls.lib), 'sec'),
    mayAdd ? button('Nouvelle entrée', () => { void openEntryDialog(cls); }) : null));
  view.append(el('p', { className: 'qv-hint' }, CAHIER_TEXTS.intro));
  if (!entries.length) { view.append(el('div', { className: 'qv-card' }, CAHIER_TEXTS.empty)); return; }
  view.append(el('div', { className: 'qv-table' }, el('table', { className: 'qv-table qv-cahier-table' },
    el('thead', null, el('tr', null, ['Date', 'Séance', 'Matière', 'Titre', 'Contenu', 'Travail à faire', 'Publication', ''].map((t) => el('th', null, t)))),
    el('tbody', null, entries.map((e) => entryRow(doc, user, e))))));
}

registerPage({ id: PAGE_ID, title: 'Cahier de texte', icon: '📒', group: 'Élèves', roles: 'ADSE', render });
