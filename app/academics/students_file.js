// The student file ("Dossier de l'élève"): one dialog with a tab per side of the student, and the
// plain enrolment sheet printed from the form and the list.
import { db, changeCount } from '../core/store/store.js';
import { sortedJournal } from '../core/journal/journal.js';
import { hasProfile, can } from '../core/accounts/session.js';
import { navigateTo } from '../core/shell/navigation.js';
import { el, button, clear } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog } from '../core/ui/dialogs.js';
import { formatDateFr, formatMoney, foldText, todayIso } from '../core/values.js';
import { printDocuments, schoolHeader } from '../core/print/print.js';
import { studentMoney, studentDocuments } from './students_hooks.js';
import { classById, subjectsOfClass, subjectMode } from './classes_logic.js';
import {
  TEXTS, ATTENDANCE_LABELS, studentById, studentName, proposalOf, fileMissing, attendanceSummary,
} from './students_logic.js';
import { guardiansOfStudent, guardianName, linkTypeLabel, familyOf } from './families_logic.js';
import { studentMarks, conductAverages } from './students_results.js';
import { openEnrolmentForm, setEnrolmentSheetPrinter } from './enrolment_form.js';

const HISTORY_MAX = 40;

const row = (label, value) => el('div', { className: 'qv-stu-row' },
  el('span', { className: 'qv-stu-label' }, label), el('span', { className: 'qv-stu-value' }, value === '' || value === undefined || value === null ? '—' : String(value)));

const sexText = (s) => (s.sexe === 'F' ? 'Féminin' : s.sexe === 'M' ? 'Masculin' : '');
const fatherText = (s, p) => [p.p_perePren, p.p_pereNom || (p.p_perePren ? String(s.nom || '').toUpperCase() : '')].filter(Boolean).join(' ');
const motherText = (p) => [p.p_merePren, p.p_mereNom].filter(Boolean).join(' ');

function initials(s) {
  return `${String(s.prenoms || '').trim().charAt(0)}${String(s.nom || '').trim().charAt(0)}`.toUpperCase() || '?';
}

function identityTab(doc, s, close) {
  const box = el('div', null,
    row('Nom', String(s.nom || '').toUpperCase()), row('Prénoms', s.prenoms), row('Sexe', sexText(s)),
    row('Date de naissance', formatDateFr(s.naiss)), row('Lieu de naissance', s.lieu));
  const missing = fileMissing(doc, s);
  if (missing.length) box.append(el('p', { className: 'qv-stu-missing' }, `Dossier à compléter : ${missing.join(', ')}.`));
  if (hasProfile('ADS')) {
    box.append(button('✏ Modifier la fiche', () => { close(); void openEnrolmentForm(s.id); }, 'sec'));
  }
  return box;
}

function schoolingTab(doc, s) {
  const cls = classById(doc, s.classId);
  const exempt = new Set(Array.isArray(s.inapte) ? s.inapte : []);
  const subjects = cls ? subjectsOfClass(doc, cls.id).filter((sub) => subjectMode(sub) !== 'Masquée') : [];
  return el('div', null,
    row('Année scolaire', doc.school?.annee), row('Classe', cls ? cls.lib : ''), row('Statut', s.statut), row('Matricule', s.mat),
    el('h4', null, 'Matières'),
    subjects.length
      ? el('ul', { className: 'qv-stu-list' }, subjects.map((sub) => el('li', null,
        sub.lib + (exempt.has(sub.id) && subjectMode(sub) === 'Facultative' ? ' (inapte / non concerné)' : ''))))
      : el('p', { className: 'qv-sh-muted' }, 'Aucune matière.'));
}

function parentsTab(doc, s) {
  const p = proposalOf(doc, s.id);
  const links = guardiansOfStudent(doc, s, todayIso());
  return el('div', null,
    row('Parent / tuteur', s.parent), row('Téléphone', s.tel), row('Père', fatherText(s, p)), row('Mère', motherText(p)),
    row('Résidence', p.p_quartier),
    el('h4', null, 'Responsables enregistrés'),
    links.length
      ? el('ul', { className: 'qv-stu-list qv-stu-guardians' }, links.map(({ link, guardian }) => el('li', null,
        `${guardianName(guardian)} — ${linkTypeLabel(link.type)}${link.principal ? ' (principal)' : ''} · ${guardian.par || ''}`
        + ` · ${familyOf(doc, guardian)?.fam || ''}${guardian.tel ? ' · ' + guardian.tel : ''}`)))
      : el('p', { className: 'qv-sh-muted' }, 'Aucun responsable enregistré.'));
}

function enrolmentTab(doc, s) {
  const p = proposalOf(doc, s.id);
  return el('div', null,
    row('Remise accordée', formatMoney(s.remise)), row('Observations', s.obs), row('Année de recrutement', p.p_anRec),
    row('École de recrutement', p.p_ecoleRec), row('École de l\'année dernière', p.p_ecoleN1));
}

function financeTab(doc, s, close) {
  const stamp = changeCount();
  const money = studentMoney();
  const payments = (doc.payments || []).filter((x) => x && x.studentId === s.id);
  return el('div', null,
    row('Dû', formatMoney(money.due(doc, s))), row('Payé', formatMoney(money.paid(doc, s, stamp))),
    row('Reste', formatMoney(money.balance(doc, s, stamp))),
    el('h4', null, 'Paiements'),
    payments.length
      ? el('ul', { className: 'qv-stu-list' }, payments.map((x) => el('li', { className: x.annule ? 'qv-stu-cancelled' : null },
        `${formatDateFr(x.date)} · reçu ${x.recu ?? ''} · ${formatMoney(x.montant)} · ${x.motif || ''}${x.annule ? ' (annulé)' : ''}`)))
      : el('p', { className: 'qv-sh-muted' }, 'Aucun paiement.'),
    hasProfile('ADSC') ? button('➕ Paiement', () => { close(); navigateTo('paiements'); }, 'sec') : null);
}

function documentsTab(doc, s, close) {
  return el('div', null,
    el('p', { className: 'qv-sh-muted' }, 'Documents imprimables de l\'élève.'),
    button('📄 Fiche d\'inscription', () => { void printEnrolmentSheet(s); }, 'sec'),
    studentDocuments().map((d) => [' ', button(d.label, () => { close(); d.open(s); }, 'sec')]));
}

function historyTab(doc, s) {
  const name = foldText(studentName(s));
  const mat = foldText(s.mat || '');
  const full = foldText(`${s.nom || ''} ${s.prenoms || ''}`);
  const entries = sortedJournal().filter((e) => {
    const t = foldText(`${e.a} ${e.d}`);
    return (name && t.includes(name)) || (full.trim() && t.includes(full)) || (mat && t.includes(mat));
  }).slice(-HISTORY_MAX).reverse();
  return entries.length
    ? el('ul', { className: 'qv-stu-list' }, entries.map((e) => el('li', null,
      `${String(e.t || '').slice(0, 16).replace('T', ' ')} · ${e.u || ''} · ${e.a}${e.d ? ' — ' + e.d : ''}`)))
    : el('p', { className: 'qv-sh-muted' }, 'Aucune opération.');
}

function attendanceTab(doc, s) {
  const { counts, events } = attendanceSummary(doc, s.id);
  return el('div', null,
    row('Absences', counts.A), row('Retards', counts.R), row('Absences justifiées', counts.J),
    events.length
      ? el('ul', { className: 'qv-stu-list' }, events.map((e) => el('li', null, `${formatDateFr(e.date)} · ${ATTENDANCE_LABELS[e.code]}`)))
      : el('p', { className: 'qv-sh-muted' }, 'Aucune absence ni retard.'));
}

const noClass = () => el('p', { className: 'qv-sh-muted' }, 'L\'élève n\'est inscrit dans aucune classe.');

function marksTab(doc, s) {
  const marks = studentMarks(doc, s);
  if (!marks) return noClass();
  const cells = (tag, values) => values.map((v) => el(tag, { className: 'n' }, v));
  return el('table', { className: 'qv-stu-marks' },
    el('caption', null, `Moyennes sur ${marks.scale}`),
    el('thead', null, el('tr', null, el('th', null, 'Matière'), cells('th', marks.labels))),
    el('tbody', null, marks.subjects.length
      ? marks.subjects.map((sub) => el('tr', null, el('td', null, sub.lib), cells('td', sub.averages)))
      : el('tr', null, el('td', { colSpan: marks.labels.length + 1, className: 'qv-sh-muted' }, 'Aucune matière.'))),
    el('tfoot', null,
      el('tr', null, el('th', null, 'Moyenne'), cells('td', marks.averages)),
      el('tr', null, el('th', null, 'Rang'), cells('td', marks.ranks))));
}

function disciplineTab(doc, s) {
  const periods = conductAverages(doc, s);
  if (!periods) return noClass();
  if (!periods.length) return el('p', { className: 'qv-sh-muted' }, 'La classe n\'a pas de matière « Conduite ».');
  return el('div', null, el('h4', null, 'Conduite'), periods.map((p) => row(p.label, p.text)));
}

// The marks are shown only to those who may see them (not to the accountant).
function tabsFor(doc) {
  const marks = can('notes.view');
  const tabs = [
    ['Identité', identityTab], ['Scolarité', schoolingTab], ['Parents', parentsTab], ['Inscription', enrolmentTab],
    ...(marks ? [['Notes', marksTab]] : []),
    ['Présences', attendanceTab],
  ];
  if (hasProfile('ADC')) tabs.push(['Finance', financeTab]);
  tabs.push(['Documents', documentsTab], ...(marks ? [['Discipline', disciplineTab]] : []), ['Historique', historyTab]);
  return tabs;
}

export function openStudentFile(studentId) {
  const doc = db();
  const s = studentById(doc, studentId);
  if (!s) {
    notify(TEXTS.studentMissing, true);
    return Promise.resolve();
  }
  const cls = classById(doc, s.classId);
  const picture = s.photo
    ? el('img', { className: 'qv-stu-photo', src: s.photo, alt: 'Photo' })
    : el('div', { className: 'qv-stu-photo qv-stu-initials' }, initials(s));
  const head = el('div', { className: 'qv-stu-head' }, picture, el('div', null,
    el('div', { className: 'qv-stu-name' }, studentName(s)),
    el('div', { className: 'qv-sh-muted' }, `Matricule ${s.mat || '—'} · ${cls ? cls.lib : '—'} · ${s.statut || ''}`)));
  const content = el('div', { className: 'qv-stu-tab-body' });
  const bar = el('div', { className: 'qv-stu-tabs', role: 'tablist' });
  const body = el('div', { className: 'qv-stu-file' }, head, bar, content);
  let dialog = null;
  const close = () => dialog?.close();
  const show = (index) => {
    [...bar.children].forEach((b, i) => b.setAttribute('aria-selected', String(i === index)));
    clear(content).append(tabs[index][1](db(), studentById(db(), studentId) || s, close));
  };
  const tabs = tabsFor(doc);
  tabs.forEach(([label], i) => bar.append(el('button', {
    type: 'button', className: 'qv-stu-tab', role: 'tab', onclick: () => show(i),
  }, label)));
  show(0);
  dialog = openDialog('Dossier de l\'élève', body, [{ t: 'Fermer', cls: 'sec' }], 760);
  return dialog.closed;
}

// A plain A4 enrolment sheet; the documents feature may give a richer one to the form.
export function enrolmentSheet(doc, s) {
  const cls = classById(doc, s.classId);
  const p = proposalOf(doc, s.id);
  return el('div', { className: 'qv-stu-sheet', dataset: { doc: 'fiche_inscription' } },
    schoolHeader(doc.school || {}),
    el('h2', null, 'FICHE D\'INSCRIPTION'),
    el('p', null, `Année scolaire ${doc.school?.annee || ''}`),
    s.photo ? el('img', { className: 'qv-stu-photo', src: s.photo, alt: 'Photo' }) : null,
    row('Matricule', s.mat), row('Nom', String(s.nom || '').toUpperCase()), row('Prénoms', s.prenoms), row('Sexe', sexText(s)),
    row('Né(e) le', formatDateFr(s.naiss)), row('À', s.lieu), row('Classe', cls ? cls.lib : ''), row('Statut', s.statut),
    row('Parent / tuteur', s.parent), row('Téléphone du parent', s.tel), row('Père', fatherText(s, p)), row('Mère', motherText(p)),
    row('Résidence', p.p_quartier), row('Observations', s.obs));
}

export async function printEnrolmentSheet(s) {
  const doc = db();
  if (!s.tel) notify(`${studentName(s)} : téléphone du parent manquant.`, 'warn');
  try {
    await printDocuments([enrolmentSheet(doc, s)]);
  } catch (error) {
    notify(`Impression impossible : ${error?.message || error}`, true);
  }
}

setEnrolmentSheetPrinter(printEnrolmentSheet);
