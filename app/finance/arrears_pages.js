// The arrears pages: "echeances" (who is late against the payment calendar, who falls due within
// two days), "debiteurs" (debtors, letters, follow-up, promises, figures per class) and
// "relances" (the simple list of remainders with a message button).
import { db, changeCount, scheduleSave } from '../core/store/store.js';
import { can, currentUser } from '../core/accounts/session.js';
import { logOperation } from '../core/journal/journal.js';
import { registerPage } from '../core/shell/registry.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { addBellSource, refreshBell } from '../core/shell/bell.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { reportError } from '../core/ui/errors.js';
import { openDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { printDocuments } from '../core/print/print.js';
import { compareFr, todayIso, formatDateFr, SCHOOL_MONTHS } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { limitDay, balanceOf } from './fees_logic.js';
import {
  NOTE_RIGHT, CANCEL_LINE_RIGHT, CHANNELS, NOTE_CHANNELS, PROMISE_STATES, lateSteps, unpaidText, deadlineText, delayText,
  delayWords, longDate, noDeadlineText, lateMessage, alertMessage, balanceMessage, simpleMessage, waLink, target, contacts,
  situ, debtors, filterDebtors, LATE_FILTERS, REST_FILTERS, dueToRemind, lastReminder, latestPromise, engStat, promisesOf,
  remindersOf, logRel, newEng, promiseProblem, cancelLine, recouvRead, classReport, reportTableRows, REPORT_HEADER,
  HISTORY_HEADER, historyRows, simpleList, addDays, requireRecoveryRight, hasLeft, daysBetween,
} from './arrears_logic.js';
import { LETTERS, LETTER_KEYS, letterPage, listDocument } from './arrears_letters.js';
import { finishOperation } from '../core/operations.js';
import { opContext, money, className, paid as paidNow } from './finance_ui.js';

// Kept until the application is reloaded.
const view = { date: '', classId: '', q: '', rest: '', late: '', tab: 'liste', dueOnly: true, relClass: '', engState: '',
  studentId: '', from: '', to: '', simpleClass: '', threshold: 0, letter: 'avis' };

const ctx = () => ({ ...opContext(), nowIso: new Date().toISOString() });
const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
const classes = () => cycleClasses().slice().sort((a, b) => compareFr(a.lib, b.lib));
function classSelect(value, onChange, all = 'Toutes les classes') {
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Classe' } },
    el('option', { value: '' }, all), classes().map((c) => el('option', { value: c.id }, c.lib || '')));
  select.value = classes().some((c) => c.id === value) ? value : '';
  select.addEventListener('change', () => onChange(select.value));
  return select;
}
const phoneOf = (s) => s.tel || '';
const parentCell = (s) => [s.parent || '', s.tel ? ` · ${s.tel}` : ''].join('');
const openLink = (phone, text) => window.open(waLink(phone, text), '_blank', 'noopener');
const waButton = (phone, text, after) => (phone ? button('💬', () => { if (after) after(); openLink(phone, text); }, 'sec', { title: 'WhatsApp' }) : null);
const num = (rows) => rows.map((r, k) => [String(k + 1), ...r]);
const exportCsv = (name, rows) => {
  downloadFile(name, csvText(rows), `${CSV_TYPE};charset=utf-8`);
  logOperation(`Export · ${name}`, `${rows.length - 1} ligne(s)`);
};

// A reminder noted by a user who holds the right; the pages stay usable for the others.
function noteQuietly(s, channel, note) {
  if (!can(NOTE_RIGHT)) return;
  finishOperation(logRel(db(), ctx(), s, channel, note), { redraw: false });
}

function printLetters(students, key, note) {
  const doc = db();
  const today = todayIso();
  if (!students.length) { notify('Aucun élève dans la liste.', true); return; }
  const pages = students.map((s) => letterPage(doc, s, key, today, changeCount()));
  if (students.length > 1) pages[0].dataset.title = `${LETTERS[key].name} — ${students.length} élève(s)`;
  if (note) for (const s of students) noteQuietly(s, key, note);
  printDocuments(pages, false);
}

// ------------------------------------------------------------------ echeances

// The late list of a large school is worked out between the page's tasks: a slice of students at
// a time, for some milliseconds; a school done within the first slice is drawn at once.
const SLICE_STUDENTS = 256;
const SLICE_MS = 12;

/*
 * Runs STEPS (a generator) to its end in slices, then DRAW(result, later): later is false when
 * it ended within the first slice, during the call. A failure is reported like any other.
 */
function workedOut(steps, draw) {
  const slice = () => {
    const start = performance.now();
    for (;;) {
      const step = steps.next();
      if (step.done) return step;
      if (performance.now() - start > SLICE_MS) return null;
    }
  };
  const first = slice();
  if (first) {
    draw(first.value, false);
    return;
  }
  const next = () => {
    try {
      const step = slice();
      if (step) draw(step.value, true);
      else setTimeout(next, 0);
    } catch (error) {
      reportError(error);
    }
  };
  setTimeout(next, 0);
}

function renderEcheances(page) {
  const doc = db();
  if (!view.date) view.date = todayIso();
  const date = el('input', { type: 'date', className: 'qv-input', value: view.date, attrs: { 'aria-label': 'Date de référence' } });
  date.addEventListener('change', () => { view.date = date.value || todayIso(); redrawKeepScroll(); });
  const day = el('input', { type: 'number', className: 'qv-input qv-ar-day', min: 1, max: 28, value: limitDay(doc), attrs: { 'aria-label': 'Date limite' } });
  day.addEventListener('change', () => {
    const n = Math.round(Number(day.value));
    if (!doc.school) doc.school = {};
    doc.school.jourLimite = day.value === '' || !Number.isFinite(n) ? 5 : Math.min(28, Math.max(1, n));
    scheduleSave();
    redrawKeepScroll();
  });
  page.append(toolbar(el('label', null, 'Date de référence : ', date), el('label', null, 'Date limite : le ', day, ' de chaque mois'),
    classSelect(view.classId, (v) => { view.classId = v; redrawKeepScroll(); })));
  const n = limitDay(doc);
  page.append(el('p', { className: 'qv-hint' }, `Chaque mensualité (scolarité ÷ 9 mois, d'octobre à juin) doit être payée au plus tard à la date limite du mois (le ${n}). Un élève est EN RETARD si ce qu'il a versé est inférieur à ce qui était exigible à la date de référence. Il est À ALERTER si la prochaine date limite tombe dans 2 jours ou moins.`));
  const students = (doc.students || []).filter((s) => s && (!view.classId || s.classId === view.classId));
  const late = el('div', { className: 'qv-card qv-ar-late' }, el('p', { className: 'qv-hint' }, 'Calcul des retards…'));
  const soon = el('div', { className: 'qv-card qv-ar-soon' });
  page.append(late, soon);
  const at = view.date;
  workedOut(lateSteps(doc, at, changeCount(), students, SLICE_STUDENTS), (r, later) => {
    // A page drawn again meanwhile has its own cards.
    if (later && !late.isConnected) return;
    late.replaceWith(lateCard(doc, r, at, n));
    soon.replaceWith(soonCard(doc, r, at));
  });
}

function lateCard(doc, r, date, n) {
  const total = (rows) => rows.reduce((a, x) => a + x.amount, 0);
  const printLate = () => printDocuments([listDocument(doc, {
    title: 'Élèves n\'ayant pas payé la scolarité dans le délai'.toUpperCase(), kind: 'liste', landscape: true,
    subtitle: `Situation au ${formatDateFr(date)} — date limite : le ${n} de chaque mois`,
    header: ['N°', 'Prénoms et nom', 'Classe', 'Téléphone', 'Mois impayé(s)', 'Date limite dépassée', 'Retard', 'Montant en retard'],
    rows: num(r.late.map((x) => [studentName(x.student), className(x.student), phoneOf(x.student), unpaidText(x), deadlineText(x), delayText(x), x.amount])),
  })], true);
  return el('div', { className: 'qv-card qv-ar-late' },
    el('div', { className: 'qv-ar-head' }, el('h3', null, `🔴 En retard au ${formatDateFr(date)} (${r.late.length})`), button('🖨 Imprimer', printLate, 'sec')),
    r.late.length ? el('p', { className: 'qv-fin-hint bad' }, `🔴 ${r.late.length} élève(s) n'ont pas payé la scolarité dans le délai : la date limite était le ${n} de chaque mois ; situation au ${longDate(date)}. Total : ${money(total(r.late))}`) : null,
    dataTable([
      { t: 'N°', render: (x, i) => String(i + 1) },
      { t: 'Élève', render: (x) => el('strong', null, studentName(x.student)) },
      { t: 'Classe', render: (x) => className(x.student) },
      { t: 'Parent / Tél.', render: (x) => parentCell(x.student) },
      { t: 'Mois impayé(s)', render: (x) => unpaidText(x) },
      { t: 'Date limite dépassée', render: (x) => deadlineText(x) },
      { t: 'Retard', render: (x) => delayText(x) },
      { t: 'Versé', cls: 'n', render: (x) => money(x.paid) },
      { t: 'Montant en retard', cls: 'n', render: (x) => money(x.amount) },
      { t: '', render: (x) => waButton(x.student.tel, lateMessage(doc, x)) },
    ], r.late, { empty: 'Aucun élève en retard à cette date.' }));
}

function soonCard(doc, r, date) {
  const total = (rows) => rows.reduce((a, x) => a + x.amount, 0);
  const soonTitle = `🟠 À alerter — date limite dans 2 jours ou moins (${r.soon.length})`;
  const month = r.nextMonth === null ? '' : SCHOOL_MONTHS[r.nextMonth];
  const printSoon = () => {
    if (!r.within2) { notify('Aucune échéance dans les 2 prochains jours.', true); return; }
    printDocuments([listDocument(doc, {
      title: 'Rappel : date limite de scolarité proche'.toUpperCase(), kind: 'liste', landscape: true,
      subtitle: `Date limite : ${month} — le ${longDate(r.next)}`,
      header: ['N°', 'Prénoms et nom', 'Classe', 'Téléphone', 'Échéance', 'Délai', 'Déjà versé', 'À avoir réglé au plus tard'],
      rows: num(r.soon.map((x) => [studentName(x.student), className(x.student), phoneOf(x.student), `${month} — ${formatDateFr(x.date)}`, delayWords(x.days), x.paid, x.amount])),
    })], true);
  };
  return el('div', { className: 'qv-card qv-ar-soon' },
    el('div', { className: 'qv-ar-head' }, el('h3', null, soonTitle), button('🖨 Imprimer', printSoon, 'sec')),
    r.within2 ? [
      el('p', { className: 'qv-fin-hint warn' }, `🟠 La date limite de ${month} est le ${longDate(r.next)} (${delayWords(daysBetween(date, r.next))}). ${r.soon.length} élève(s) n'ont pas encore réglé ce qui sera exigible à cette date (montant individuel ci-dessous). Total : ${money(total(r.soon))}`),
      dataTable([
        { t: 'N°', render: (x, i) => String(i + 1) },
        { t: 'Élève', render: (x) => el('strong', null, studentName(x.student)) },
        { t: 'Classe', render: (x) => className(x.student) },
        { t: 'Parent / Tél.', render: (x) => parentCell(x.student) },
        { t: 'Échéance', render: (x) => `${month} — ${formatDateFr(x.date)}` },
        { t: 'Délai', render: (x) => delayWords(x.days) },
        { t: 'Versé', cls: 'n', render: (x) => money(x.paid) },
        { t: 'À avoir réglé au plus tard', cls: 'n', render: (x) => money(x.amount) },
        { t: '', render: (x) => waButton(x.student.tel, alertMessage(doc, x, date)) },
      ], r.soon, { empty: 'Aucun élève à alerter.' })]
      : el('p', null, noDeadlineText(r, date)));
}

registerPage({ id: 'echeances', title: 'Échéances et alertes', icon: '⏰', group: 'Finance', roles: 'ADC', ro: 'D', render: renderEcheances });

// ------------------------------------------------------------------ dialogs of the follow-up

export function openNoteDialog(s) {
  if (!requireRecoveryRight(db(), ctx(), NOTE_RIGHT)) return null;
  const channel = el('select', { className: 'qv-input', dataset: { k: 'canal' } }, NOTE_CHANNELS.map((k) => el('option', { value: k }, CHANNELS[k])));
  const note = el('input', { type: 'text', className: 'qv-input', placeholder: 'Ce qui a été dit ou décidé', dataset: { k: 'note' } });
  return openDialog('Noter une relance', el('div', { className: 'qv-form' }, el('p', { className: 'qv-span' }, studentName(s)),
    field('Moyen', channel), field('Note', note)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => { const done = finishOperation(logRel(db(), ctx(), s, channel.value, note.value), { redraw: false }); if (done) redrawKeepScroll(); return done; } },
  ], 520);
}

export function openPromiseDialog(s) {
  const c = ctx();
  if (!requireRecoveryRight(db(), c, NOTE_RIGHT)) return null;
  const problem = promiseProblem(db(), s, c.today, c.stamp);
  if (problem) { notify(problem, true); return null; }
  const rest = situ(db(), s, c.today, c.stamp).reste;
  const amount = el('input', { type: 'text', inputMode: 'numeric', className: 'qv-input', value: String(rest), dataset: { k: 'montant' } });
  const limit = el('input', { type: 'date', className: 'qv-input', value: addDays(c.today, 14), dataset: { k: 'limite' } });
  const note = el('input', { type: 'text', className: 'qv-input', placeholder: 'Note (qui a promis, comment…)', dataset: { k: 'note' } });
  return openDialog('Engagement de paiement', el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span' }, `${studentName(s)} · reste à payer ${money(rest)}`),
    field('Montant promis (FCFA)', amount), field('Date limite', limit), field('Note', note)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => {
      const done = finishOperation(newEng(db(), ctx(), s, { montant: amount.value, limite: limit.value, note: note.value }), { redraw: false });
      if (done) redrawKeepScroll();
      return done;
    } },
  ], 520);
}

function openCancelLineDialog(kind, id) {
  if (!requireRecoveryRight(db(), ctx(), CANCEL_LINE_RIGHT)) return null;
  const motif = el('input', { type: 'text', className: 'qv-input', placeholder: 'Motif obligatoire', dataset: { k: 'motif' } });
  return openDialog('Annuler cette ligne', el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span qv-hint' }, 'La ligne reste dans l\'historique, marquée « annulée ».'), field('Motif', motif)), [
    { t: 'Retour', cls: 'sec' },
    { t: 'Annuler la ligne', cls: 'bad', fn: () => { const done = finishOperation(cancelLine(db(), ctx(), kind, id, motif.value), { redraw: false }); if (done) redrawKeepScroll(); return done; } },
  ], 520);
}

// ------------------------------------------------------------------ debiteurs

const lateCell = (n) => (n > 0 ? el('span', { className: 'qv-ar-red' }, `${n} j`) : '—');
const letterButtons = (doc, s, sit, note) => el('span', { className: 'qv-fin-actions' },
  LETTER_KEYS.map((k) => button(LETTERS[k].icon, () => printLetters([s], k, note), 'sec', { title: LETTERS[k].name, dataset: { letter: k } })),
  waButton(s.tel, balanceMessage(doc, s, sit), () => noteQuietly(s, 'whatsapp', 'Message préparé et ouvert dans WhatsApp (liste)')));

function tabList(box, doc, today, all) {
  const search = el('input', { type: 'search', className: 'qv-input', placeholder: 'Nom ou matricule…', value: view.q });
  search.addEventListener('change', () => { view.q = search.value; redrawKeepScroll(); });
  const pick = (options, key) => {
    const s = el('select', { className: 'qv-input' }, options.map(([v, t]) => el('option', { value: v }, t)));
    s.value = view[key];
    s.addEventListener('change', () => { view[key] = s.value; redrawKeepScroll(); });
    return s;
  };
  const rows = filterDebtors(all, { q: view.q, classId: view.classId, rest: view.rest, late: view.late });
  const letter = pick(LETTER_KEYS.map((k) => [k, LETTERS[k].name]), 'letter');
  box.append(toolbar(search, classSelect(view.classId, (v) => { view.classId = v; redrawKeepScroll(); }), pick(REST_FILTERS, 'rest'), pick(LATE_FILTERS, 'late')));
  box.append(el('p', { className: 'qv-fin-summary' }, `${rows.length} débiteur(s) — reste total ${money(rows.reduce((a, r) => a + r.reste, 0))}`));
  box.append(toolbar('Générer pour toute la liste : ', letter,
    button('🖨 Générer', () => printLetters(rows.map((r) => r.student), letter.value, 'Document généré depuis la liste'), '', { dataset: { act: 'generate' } }),
    button('🖨 Liste', () => printDocuments([listDocument(doc, {
      title: 'ÉLÈVES DÉBITEURS', subtitle: `Situation au ${formatDateFr(today)}`, kind: 'liste',
      header: ['N°', 'Prénoms et nom', 'Classe', 'Dû', 'Payé', 'Reste', 'Retard'],
      rows: num(rows.map((r) => [studentName(r.student), className(r.student), r.due, r.paid, r.reste, r.late > 0 ? `${r.late} j` : '—'])),
    })], false), 'sec')));
  box.append(dataTable([
    { t: 'Élève', render: (r) => el('strong', null, studentName(r.student)) },
    { t: 'Classe', render: (r) => className(r.student) },
    { t: 'Dû', cls: 'n', render: (r) => money(r.due) },
    { t: 'Payé', cls: 'n', render: (r) => money(r.paid) },
    { t: 'Reste', cls: 'n', render: (r) => money(r.reste) },
    { t: 'Retard', render: (r) => lateCell(r.late) },
    { t: 'Relances', render: (r) => letterButtons(doc, r.student, r, 'Document généré depuis la liste') },
  ], rows, { empty: 'Aucun élève débiteur avec ces critères.' }));
  box.append(el('p', { className: 'qv-hint' }, 'Le retard se compte en jours depuis la plus ancienne échéance impayée (échéancier de l\'élève). Boutons : 📄 avis d\'impayé · 📑 relevé de situation · ⚖️ mise en demeure · 📱 notification aux parents · 💬 WhatsApp.'));
}

const promiseText = (doc, e, today) => (e ? `${PROMISE_STATES[engStat(doc, e, today, changeCount())]} · ${money(e.montant)} avant le ${formatDateFr(e.limite)}` : '—');
function contactText(c) {
  if (c.nom && c.tel) return `${c.nom} · ${c.tel}`;
  if (c.nom) return `${c.nom} · sans téléphone`;
  return c.tel || 'aucun contact';
}

function tabRemind(box, doc, today, all) {
  const only = el('input', { type: 'checkbox', checked: view.dueOnly, onchange: (e) => { view.dueOnly = e.target.checked; redrawKeepScroll(); } });
  const inClass = all.filter((r) => !view.relClass || r.student.classId === view.relClass);
  const rows = view.dueOnly ? inClass.filter((r) => dueToRemind(doc, r.student, today, changeCount())) : inClass;
  box.append(toolbar(classSelect(view.relClass, (v) => { view.relClass = v; redrawKeepScroll(); }), el('label', { className: 'qv-f-check' }, only, ' Seulement ceux à relancer aujourd\'hui')));
  box.append(el('p', { className: 'qv-fin-summary' }, `${rows.length} élève(s) affiché(s) sur ${inClass.length} débiteur(s) · reste total ${money(rows.reduce((a, r) => a + r.reste, 0))} · une relance n'est proposée de nouveau qu'après ${recouvRead(doc).delai} jour(s).`));
  box.append(dataTable([
    { t: 'Élève', render: (r) => el('strong', null, studentName(r.student)) },
    { t: 'Classe', render: (r) => className(r.student) },
    { t: 'Reste', cls: 'n', render: (r) => money(r.reste) },
    { t: 'Retard', render: (r) => lateCell(r.late) },
    { t: 'Dernière relance', render: (r) => { const l = lastReminder(doc, r.student.id); return l ? `${formatDateFr(l.jour)} · ${CHANNELS[l.canal] || l.canal}` : 'jamais'; } },
    { t: 'Engagement', render: (r) => promiseText(doc, latestPromise(doc, r.student.id), today) },
    { t: 'Contact', render: (r) => contactText(target(doc, r.student, today)) },
    { t: '', render: (r) => {
      const t = target(doc, r.student, today);
      return el('span', { className: 'qv-fin-actions' },
        t.tel ? button('WhatsApp', () => { noteQuietly(r.student, 'whatsapp', 'Message préparé et ouvert dans WhatsApp'); openLink(t.tel, balanceMessage(doc, r.student, r)); }, 'sec') : null,
        button('Avis', () => printLetters([r.student], 'avis', ' '), 'sec'),
        button('Noter', () => openNoteDialog(r.student), 'sec'),
        button('Engagement', () => openPromiseDialog(r.student), 'sec'),
        button('Fiche', () => { view.studentId = r.student.id; view.tab = 'fiche'; redrawKeepScroll(); }, 'sec'));
    } },
  ], rows, { empty: 'Personne à relancer pour ce filtre.' }));
  box.append(el('p', { className: 'qv-hint' }, 'Le logiciel ne peut pas savoir si un message WhatsApp ou un document a réellement été remis : l\'historique note que vous l\'avez préparé ou imprimé.'));
}

function tabReport(box, doc, today) {
  const start = `${String(doc.school?.annee || '').slice(0, 4) || today.slice(0, 4)}-09-01`;
  if (!view.from) view.from = start;
  if (!view.to) view.to = today;
  const from = el('input', { type: 'date', className: 'qv-input', value: view.from, onchange: (e) => { view.from = e.target.value || start; redrawKeepScroll(); } });
  const to = el('input', { type: 'date', className: 'qv-input', value: view.to, onchange: (e) => { view.to = e.target.value || today; redrawKeepScroll(); } });
  const report = classReport(doc, view.from, view.to, today, changeCount());
  const table = reportTableRows(report);
  const printable = () => table.map((r) => r.map((v, k) => ([4, 5, 6, 8].includes(k) ? v : String(v))));
  const print = () => {
    try {
      printDocuments([listDocument(doc, { title: 'Recouvrement par classe', subtitle: `${doc.school?.nom || ''} · du ${formatDateFr(view.from)} au ${formatDateFr(view.to)}`,
        header: REPORT_HEADER, rows: printable(), landscape: true, foot: `Édité le ${formatDateFr(today)} par ${currentUser()?.login || ''}` })], true);
    } catch (error) { notify(`Impression impossible : ${error.message}`, true); }
  };
  box.append(toolbar(el('label', null, 'Du ', from), el('label', null, 'Au ', to),
    button('Imprimer / PDF', print, 'sec'),
    button('Excel (par classe)', () => exportCsv('recouvrement_par_classe.csv', [REPORT_HEADER, ...table]), 'sec'),
    button('Excel (historique des relances)', () => exportCsv('recouvrement_historique.csv', [HISTORY_HEADER, ...historyRows(db(), view.from, view.to)]), 'sec')));
  box.append(el('div', { className: 'qv-table' }, el('table', { className: 'qv-fin-table' },
    el('thead', null, el('tr', null, REPORT_HEADER.map((h) => el('th', null, h)))),
    el('tbody', null, table.map((r, k) => el('tr', { className: k === table.length - 1 ? 'qv-ar-strong' : null },
      r.map((v, i) => el('td', { className: typeof v === 'number' ? 'n' : null }, [4, 5, 6, 8].includes(i) ? money(v) : String(v)))))))));
  box.append(el('p', { className: 'qv-hint' }, '« Payé (cumulé) » et « Reste » sont la situation à ce jour. « Encaissé sur la période » compte les paiements non annulés datés entre les deux dates.'));
}

function tabFile(box, doc, today) {
  const r = recouvRead(doc);
  const followed = new Set([...r.rel, ...r.eng].map((x) => x.sid));
  const candidates = (doc.students || []).filter((s) => s && !hasLeft(s) && (situ(doc, s, today, changeCount()).reste > 0 || followed.has(s.id)))
    .sort((a, b) => compareFr(studentName(a), studentName(b)));
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Élève' } }, el('option', { value: '' }, 'Choisir un élève'),
    candidates.map((s) => el('option', { value: s.id }, `${studentName(s)} — ${className(s)}`)));
  select.value = candidates.some((s) => s.id === view.studentId) ? view.studentId : '';
  select.addEventListener('change', () => { view.studentId = select.value; redrawKeepScroll(); });
  box.append(toolbar(select));
  const s = candidates.find((x) => x.id === select.value);
  if (!s) return;
  const sit = situ(doc, s, today, changeCount());
  const c = contacts(doc, s, today).find((x) => x.tel) || contacts(doc, s, today)[0];
  const writer = can(NOTE_RIGHT) && sit.reste > 0;
  const t = target(doc, s, today);
  box.append(el('div', { className: 'qv-card' }, el('h3', null, `${studentName(s)} · ${className(s)}`),
    el('p', null, `Dû ${money(sit.due)} · payé ${money(sit.paid)} · reste ${money(sit.reste)}` + (sit.late > 0 ? ` · retard ${sit.late} j` : '')
      + (sit.next?.d ? ` · prochaine échéance ${formatDateFr(sit.next.d)} (${money(sit.next.m)})` : '')),
    el('p', null, c ? `Contact : ${c.nom}${c.relation ? ` (${c.relation})` : ''} · ${c.tel || 'aucun téléphone'}` : 'Contact : aucun téléphone'),
    writer ? toolbar(t.tel ? button('WhatsApp', () => { noteQuietly(s, 'whatsapp', 'Message préparé et ouvert dans WhatsApp'); openLink(t.tel, balanceMessage(doc, s, sit)); }, 'sec') : null,
      ...LETTER_KEYS.map((k) => button(`${LETTERS[k].icon} ${LETTERS[k].name}`, () => printLetters([s], k, ' '), 'sec')),
      button('Noter une relance', () => openNoteDialog(s), 'sec'), button('Engagement de paiement', () => openPromiseDialog(s), 'sec')) : null));
  const canCancel = can(CANCEL_LINE_RIGHT);
  box.append(el('div', { className: 'qv-card' }, el('h3', null, 'Engagements'), dataTable([
    { t: 'Date', render: (e) => formatDateFr(e.jour) }, { t: 'Montant', cls: 'n', render: (e) => money(e.montant) },
    { t: 'Avant le', render: (e) => formatDateFr(e.limite) },
    { t: 'État', render: (e) => PROMISE_STATES[engStat(doc, e, today, changeCount())] + (e.annule ? ` (${e.annule.motif})` : '') },
    { t: 'Note', k: 'note' }, { t: 'Par', k: 'u' },
    { t: 'Annuler', render: (e) => (canCancel && !e.annule ? button('Annuler', () => openCancelLineDialog('eng', e.id), 'bad') : '') },
  ], promisesOf(doc, s.id), { empty: 'Aucun engagement.' })));
  box.append(el('div', { className: 'qv-card' }, el('h3', null, 'Historique des relances'), dataTable([
    { t: 'Date', render: (x) => formatDateFr(x.jour) }, { t: 'Moyen', render: (x) => CHANNELS[x.canal] || x.canal },
    { t: 'Reste à ce moment', cls: 'n', render: (x) => money(x.reste) }, { t: 'Contact', k: 'contact' },
    { t: 'Note', render: (x) => (x.note || '') + (x.annule ? ` [annulée : ${x.annule.motif}]` : '') }, { t: 'Par', k: 'u' },
    { t: 'Annuler', render: (x) => (canCancel && !x.annule ? button('Annuler', () => openCancelLineDialog('rel', x.id), 'bad') : '') },
  ], remindersOf(doc, s.id).slice().reverse(), { empty: 'Aucune relance enregistrée.' })));
}

function tabPromises(box, doc, today) {
  const states = [['', 'Tous'], ['en_cours', 'En cours'], ['non_tenu', 'Non tenus'], ['tenu', 'Tenus'], ['annule', 'Annulés']];
  const select = el('select', { className: 'qv-input' }, states.map(([v, t]) => el('option', { value: v }, t)));
  select.value = view.engState;
  select.addEventListener('change', () => { view.engState = select.value; redrawKeepScroll(); });
  const students = new Map((doc.students || []).filter(Boolean).map((s) => [s.id, s]));
  const rows = recouvRead(doc).eng.filter((e) => !view.engState || engStat(doc, e, today, changeCount()) === view.engState)
    .sort((a, b) => (a.limite < b.limite ? -1 : a.limite > b.limite ? 1 : 0));
  box.append(toolbar(select));
  box.append(dataTable([
    { t: 'Élève', render: (e) => (students.get(e.sid) ? studentName(students.get(e.sid)) : '') },
    { t: 'Classe', render: (e) => (students.get(e.sid) ? className(students.get(e.sid)) : '') },
    { t: 'Montant promis', cls: 'n', render: (e) => money(e.montant) }, { t: 'Avant le', render: (e) => formatDateFr(e.limite) },
    { t: 'État', render: (e) => PROMISE_STATES[engStat(doc, e, today, changeCount())] },
    { t: 'Payé depuis', cls: 'n', render: (e) => (students.get(e.sid) ? money(Math.max(0, paidNow(students.get(e.sid)) - e.paye0)) : '') },
    { t: 'Note', k: 'note' },
    { t: 'Fiche', render: (e) => button('Fiche', () => { view.studentId = e.sid; view.tab = 'fiche'; redrawKeepScroll(); }, 'sec') },
  ], rows, { empty: 'Aucun engagement.' }));
}

const TABS = [['liste', 'Liste actuelle'], ['relancer', 'À relancer'], ['classes', 'Par classe et période'], ['fiche', 'Fiche d\'un élève'], ['engagements', 'Engagements']];

function renderDebiteurs(page) {
  const doc = db();
  const today = todayIso();
  const all = debtors(doc, today, changeCount());
  const box = el('div', { className: 'qv-ar-tab' });
  const tabs = el('div', { className: 'qv-ar-tabs', attrs: { role: 'tablist' } }, TABS.map(([id, t]) => el('button', {
    type: 'button', className: 'qv-btn ' + (view.tab === id ? '' : 'sec'), attrs: { role: 'tab', 'aria-selected': String(view.tab === id) },
    onclick: () => { view.tab = id; redrawKeepScroll(); },
  }, t)));
  page.append(el('div', { className: 'qv-card' }, el('h3', null, 'Élèves débiteurs et recouvrement'), tabs, box));
  if (view.tab === 'relancer') tabRemind(box, doc, today, all);
  else if (view.tab === 'classes') tabReport(box, doc, today);
  else if (view.tab === 'fiche') tabFile(box, doc, today);
  else if (view.tab === 'engagements') tabPromises(box, doc, today);
  else tabList(box, doc, today, all);
}

registerPage({ id: 'debiteurs', title: 'Élèves débiteurs', icon: '📒', group: 'Finance', roles: 'ADC', ro: 'D', render: renderDebiteurs });

// ------------------------------------------------------------------ relances (simple list)

function renderRelances(page) {
  const doc = db();
  const threshold = el('input', { type: 'number', className: 'qv-input qv-ar-day', value: view.threshold, min: 0, attrs: { 'aria-label': 'Reste supérieur à' } });
  threshold.addEventListener('change', () => { view.threshold = Number(threshold.value) || 0; redrawKeepScroll(); });
  const rows = simpleList(doc, view.simpleClass, view.threshold, changeCount());
  const sum = rows.reduce((a, r) => a + r.rest, 0);
  page.append(toolbar(classSelect(view.simpleClass, (v) => { view.simpleClass = v; redrawKeepScroll(); }),
    el('label', null, 'Reste supérieur à ', threshold, ' FCFA'),
    button('🖨 Imprimer la liste', () => printDocuments([listDocument(doc, {
      title: 'LISTE DE RELANCE DES IMPAYÉS', subtitle: `Situation au ${formatDateFr(todayIso())}`, kind: 'relance',
      header: ['N°', 'Prénoms et nom', 'Classe', 'Téléphone', 'Reste à payer'],
      rows: num(rows.map((r) => [studentName(r.student), className(r.student), phoneOf(r.student), r.rest])),
    })], false), 'sec')));
  page.append(el('p', { className: 'qv-fin-summary' }, `${rows.length} élève(s) — total à recouvrer ${money(sum)}`));
  page.append(dataTable([
    { t: 'N°', render: (r, i) => String(i + 1) },
    { t: 'Élève', render: (r) => el('strong', null, studentName(r.student)) },
    { t: 'Classe', render: (r) => className(r.student) },
    { t: 'Parent', render: (r) => r.student.parent || '' },
    { t: 'Téléphone', render: (r) => r.student.tel || '' },
    { t: 'Reste à payer', cls: 'n', render: (r) => money(r.rest) },
    { t: '💬 WhatsApp', render: (r) => waButton(r.student.tel, simpleMessage(doc, r.student, r.rest)) },
  ], rows, { empty: 'Aucun impayé.' }));
}

// The bell's two counts as steps: the late list, then the students with a balance to pay.
function* bellSteps(doc, today, stamp) {
  const late = (yield* lateSteps(doc, today, stamp, undefined, SLICE_STUDENTS)).late.length;
  let owing = 0;
  let seen = 0;
  for (const s of doc.students || []) {
    if (++seen % SLICE_STUDENTS === 0) yield;
    if (s && !hasLeft(s) && balanceOf(doc, s, stamp) > 0) owing++;
  }
  return { late, owing };
}

// Kept for the document, its change count and the day. After a change the bell shows the last
// counts while the new ones are worked out in slices, then its badge is updated: a page change
// never waits for the whole school to be counted.
const bellCounts = { doc: null, stamp: -1, today: '', value: null, working: null };

function countsForBell(doc, stamp, today) {
  const c = bellCounts;
  if (c.doc === doc && c.stamp === stamp && c.today === today) return c.value;
  const key = `${stamp}|${today}`;
  const known = () => (c.doc === doc ? c.value : null);
  if (c.working?.doc === doc && c.working.key === key) return known();
  c.working = { doc, key };
  const working = c.working;
  workedOut(bellSteps(doc, today, stamp), (value, later) => {
    if (c.working !== working) return;
    Object.assign(c, { doc, stamp, today, value, working: null });
    if (later) refreshBell();
  });
  return known();
}

// The bell: the students late against the calendar today, and those with a balance to pay.
addBellSource(({ profile, doc }) => {
  if (!doc || !'ADC'.includes(profile || '-')) return null;
  const counts = countsForBell(doc, changeCount(), todayIso());
  if (!counts) return null;
  const { late, owing } = counts;
  return [
    { id: 'echeances', icon: '🔴', title: `${late} élève(s) en retard d'échéance`, count: late, page: 'echeances', btn: 'Voir les échéances' },
    { id: 'debiteurs', icon: '📒', title: `${owing} élève(s) avec un solde à payer`, count: owing, page: 'debiteurs', btn: 'Voir les débiteurs' },
  ];
});

registerPage({ id: 'relances', title: 'Relances (liste simple)', icon: '📣', group: 'Finance', roles: 'ADC', ro: 'D', render: renderRelances });

export { printLetters };
