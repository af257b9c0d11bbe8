// Page "pointage_heures": the clocked days of a month to examine, validate, reject or correct, the
// month's recap and its exports, the pay tab (hour source, adjustments, lock) and the history.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, can, isReadOnly } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { printDocuments, placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { compareFr, formatDateFr, newId, todayIso, SCHOOL_MONTHS, schoolMonthCalendar } from '../core/values.js';
import { schoolMonthOf } from './attendance_logic.js';
import { staffLabel, gridHours, exceptionStaff } from './staff_presence_logic.js';
import { monthPicker } from './staff_presence_page.js';
import {
  STATES, calc, clockDays, decide, correct, validateReady, hhmm, tolerance, pointedH, adjustedH, clockOf,
} from './time_clock_logic.js';
import { hoursOf, sourceOf, lockOf, CLOCK_SOURCE } from '../finance/salaries_logic.js';
import { renderPayTab } from '../finance/salaries_pay_tab.js';

const PAGE_ID = 'pointage_heures';
const TABS = [['jours', 'Jours pointés'], ['recap', 'Récapitulatif et exports'], ['paie', 'Paie'], ['hist', 'Historique']];
const STATE_FILTERS = [['', 'Tous les états'], ['a_examiner', 'À examiner'], ['pret', 'Prêt à valider'], ['valide', 'Validés'], ['rejete', 'Rejetés']];
const HIST_LABELS = {
  validation: 'Jour validé', rejet: 'Jour rejeté', decision_annulee: 'Décision annulée', correction: 'Heures corrigées',
  ajustement: 'Ajustement', ajustement_annule: 'Ajustement annulé', verrouillage: 'Paie verrouillée',
  deverrouillage: 'Paie déverrouillée', source_heures: 'Source des heures',
};
const HISTORY_SHOWN = 300;
const page = { month: schoolMonthOf(todayIso()), state: '', teacher: '' };

const nowMin = (d = new Date()) => d.getHours() * 60 + d.getMinutes();
export const clockContext = () => ({
  user: currentUser(), today: todayIso(), now: new Date().toISOString(), nowMin: nowMin(), newId: () => newId(), hooks: { logOperation },
});
const evalOpts = () => ({ today: todayIso(), nowMin: nowMin() });
const writable = () => !isReadOnly(findPage(PAGE_ID));
export const monthLabel = (doc, i) => `${SCHOOL_MONTHS[i]} ${schoolMonthCalendar(doc?.school?.annee, i).year}`;
const staffById = (doc) => new Map((doc.staff || []).filter(Boolean).map((s) => [s.id, s]));
const teachers = (doc) => exceptionStaff(doc).sort((a, b) => compareFr(a.nom, b.nom));
const hoursText = (day) => (day.hours !== null ? `${day.hours} h` : day.proposed !== null ? `${day.proposed} h (proposé)` : '—');

function tabBar(current) {
  return el('div', { className: 'qv-sh-tabs qv-tc-tabs', role: 'tablist' }, TABS.map(([id, label]) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === current ? ' on' : ''), attrs: { 'aria-selected': String(id === current) },
    onclick: () => { uiState.tabs[PAGE_ID] = id; redrawKeepScroll(); },
  }, label)));
}

// ---------------------------------------------------------------- "Examen du pointage"

const STATUS_TEXT = {
  compte: 'Comptée', non_commencee: 'Non commencée à l\'heure du départ : non comptée',
  retard: 'Arrivée au-delà de la tolérance : à décider', nc: 'Non calculée',
};

function examineDialog(date, staffId) {
  const doc = db();
  const staff = staffById(doc).get(staffId);
  const day = calc(doc, date, staffId, evalOpts());
  const locked = !!lockOf(doc, schoolMonthOf(date));
  const deciding = !locked && can('pointage.valider') && writable();
  const decided = !!day.decision?.etat;
  const boxes = new Map();
  const arrivalText = `Arrivée : ${hhmm(day.arrival)}${day.decision?.corr && day.clockedIn !== day.arrival ? ` (pointée ${hhmm(day.clockedIn)})` : ''}`;
  const departureText = ` · Départ : ${hhmm(day.departure)}${day.decision?.corr && day.clockedOut !== day.departure ? ` (pointé ${hhmm(day.clockedOut)})` : ''}`;
  const lessons = day.lessons.length ? el('table', { className: 'qv-table' },
    el('thead', null, el('tr', null, ['Séance', 'Classe', 'Matière', 'Durée', 'Décision'].map((t) => el('th', null, t)))),
    el('tbody', null, day.lessons.map((l) => {
      let decisionCell = STATUS_TEXT[l.status];
      if (l.status === 'retard' && decided && day.decision.retenues?.includes(l.key)) decisionCell = 'Retenue par la direction';
      else if (l.status === 'retard' && deciding && !decided) {
        const box = el('input', { type: 'checkbox' });
        boxes.set(l.key, box);
        decisionCell = el('span', null, STATUS_TEXT.retard, el('label', null, box, ' Retenir cette séance'));
      }
      return el('tr', null, el('td', null, `${hhmm(l.start)}–${hhmm(l.end)}`), el('td', null, l.classLib), el('td', null, l.subjectLib),
        el('td', null, `${l.hours} h`), el('td', null, decisionCell));
    }))) : el('p', null, 'Aucune séance prévue ce jour pour cet enseignant dans l\'emploi du temps.');
  const correcting = !decided && !locked && can('pointage.corriger') && writable();
  const inField = el('input', { className: 'qv-input', placeholder: 'HH:MM', attrs: { 'aria-label': 'Arrivée (HH:MM)' } });
  const outField = el('input', { className: 'qv-input', placeholder: 'HH:MM', attrs: { 'aria-label': 'Départ (HH:MM)' } });
  const reason = el('input', { className: 'qv-input', placeholder: 'Motif (obligatoire pour une correction, un rejet ou une anomalie)', attrs: { 'aria-label': 'Motif' } });
  const body = el('div', { className: 'qv-tc-exam' },
    el('p', null, el('strong', null, `${staffLabel(staff)} · ${formatDateFr(date)}`)),
    el('p', null, `${arrivalText}${departureText} · Tolérance : ${tolerance(doc)} min`),
    locked ? el('p', { className: 'qv-hint' }, 'Période de paie verrouillée : lecture seule.') : null,
    day.anomalies.length ? el('p', { className: 'qv-tc-bad' }, `À examiner : ${day.anomalies.join(' ; ')}`) : null,
    day.notes.length ? el('p', { className: 'qv-hint' }, `Pour information : ${day.notes.join(' ; ')}`) : null,
    day.stale ? el('p', { className: 'qv-tc-bad' }, 'Attention : les pointages ont changé depuis la validation. Les heures validées restent celles de la décision ; annulez la décision pour recalculer.') : null,
    lessons,
    el('p', null, `Heures proposées : ${day.proposed !== null ? `${day.proposed} h` : 'non calculées'}` +
      (decided ? ` · Décision : ${STATES[day.decision.etat]}, ${day.hours} h` : '')),
    day.decision?.motif ? el('p', null, `Motif enregistré : ${day.decision.motif} (${day.decision.par})`) : null,
    correcting ? el('div', { className: 'qv-form' }, el('p', { className: 'qv-span' }, 'Corriger les heures d\'arrivée ou de départ'),
      el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Arrivée (HH:MM)'), inField),
      el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Départ (HH:MM)'), outField)) : null,
    deciding || correcting ? reason : null);
  const act = (fn) => async () => {
    const r = fn();
    if (!r.ok) { finishOperation(r, { redraw: false }); return false; }
    finishOperation(r);
    return true;
  };
  const args = () => ({ date, staffId, motif: reason.value });
  const buttons = [{ t: 'Fermer', cls: 'sec' }];
  if (!decided && correcting) buttons.push({ t: 'Enregistrer la correction', cls: 'sec', fn: act(() => correct(db(), clockContext(), { ...args(), arrival: inField.value, departure: outField.value })) });
  if (!decided && deciding) {
    buttons.push({ t: 'Rejeter', cls: 'bad', fn: act(() => decide(db(), clockContext(), { ...args(), state: 'rejete' })) });
    buttons.push({ t: 'Valider', fn: act(() => decide(db(), clockContext(), { ...args(), state: 'valide', retained: [...boxes].filter(([, b]) => b.checked).map(([k]) => k) })) });
  }
  if (decided && deciding) buttons.push({ t: 'Annuler la décision', cls: 'bad', fn: act(() => decide(db(), clockContext(), { ...args(), state: null })) });
  void openDialog('Examen du pointage', body, buttons, 760);
}

// ---------------------------------------------------------------- tabs

function daysTab(view, doc) {
  const names = staffById(doc);
  const all = clockDays(doc, page.month).map((d) => ({ ...d, day: calc(doc, d.date, d.staffId, evalOpts()) }));
  const count = (s) => all.filter((d) => d.day.state === s).length;
  const locked = !!lockOf(doc, page.month);
  const stateSel = el('select', { className: 'qv-input', attrs: { 'aria-label': 'État' } }, STATE_FILTERS.map(([v, t]) => el('option', { value: v }, t)));
  stateSel.value = page.state;
  stateSel.addEventListener('change', () => { page.state = stateSel.value; redrawKeepScroll(); });
  const who = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Enseignant' } },
    el('option', { value: '' }, 'Tous les enseignants'), teachers(doc).map((s) => el('option', { value: s.id }, staffLabel(s))));
  who.value = page.teacher;
  who.addEventListener('change', () => { page.teacher = who.value; redrawKeepScroll(); });
  const ready = count('pret');
  view.append(toolbar(monthPicker(doc, page.month, (m) => { page.month = m; redrawKeepScroll(); }, monthLabel), stateSel, who,
    ready && !locked && can('pointage.valider') && writable()
      ? button(`Valider les ${ready} jour(s) sans anomalie`, () => batchDialog(), '') : null));
  view.append(el('p', { className: 'qv-hint' }, `Mois : ${monthLabel(doc, page.month)} · à examiner : ${count('a_examiner')} · prêts à valider : ${ready}` +
    ` · validés : ${count('valide')} · rejetés : ${count('rejete')}${locked ? ' · période de paie verrouillée' : ''}`));
  const shown = all.filter((d) => (!page.state || d.day.state === page.state) && (!page.teacher || d.staffId === page.teacher));
  if (!shown.length) { view.append(el('div', { className: 'qv-card' }, 'Aucun pointage pour ce filtre.')); return; }
  view.append(el('table', { className: 'qv-table qv-tc-days' },
    el('thead', null, el('tr', null, ['Date', 'Enseignant', 'Arrivée', 'Départ', 'Heures', 'État', 'À savoir', ''].map((t) => el('th', null, t)))),
    el('tbody', null, shown.map(({ date, staffId, day }) => el('tr', { dataset: { date, sid: staffId } },
      el('td', null, formatDateFr(date)), el('td', null, staffLabel(names.get(staffId)) || staffId),
      el('td', null, hhmm(day.arrival)), el('td', null, hhmm(day.departure)), el('td', null, hoursText(day)),
      el('td', null, el('span', { className: `qv-tc-state st-${day.state}` }, STATES[day.state])),
      el('td', null, [...day.anomalies, ...(day.stale ? ['modifié depuis la validation'] : [])].join(' ; ')),
      el('td', null, button('Examiner', () => examineDialog(date, staffId), 'sec')))))));
}

function batchDialog() {
  void openDialog('Valider en lot', el('p', null, 'Les jours « prêts à valider » (aucune anomalie) seront validés avec les heures proposées. ' +
    'Les jours à examiner ne sont pas touchés. Chaque validation est enregistrée dans l\'historique.'), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Valider', fn: () => { finishOperation(validateReady(db(), clockContext(), { month: page.month })); } },
  ], 520);
}

function recapRows(doc) {
  return teachers(doc).map((s) => {
    const days = clockDays(doc, page.month).filter((d) => d.staffId === s.id).map((d) => calc(doc, d.date, s.id, evalOpts()));
    return {
      s, source: sourceOf(s) === CLOCK_SOURCE ? 'Pointage validé' : 'Grille de présence',
      valid: days.filter((d) => d.state === 'valide').length,
      waiting: days.filter((d) => d.state === 'pret' || d.state === 'a_examiner').length,
      pointed: pointedH(doc, s.id, page.month), adjust: adjustedH(doc, s.id, page.month),
      grid: gridHours(doc, s, page.month), paid: hoursOf(doc, s, page.month),
    };
  });
}
const RECAP_HEAD = ['Enseignant', 'Source des heures', 'Jours validés', 'Jours en attente', 'Heures pointées validées', 'Ajustements', 'Heures de la grille', 'Heures retenues pour la paie'];
const recapCells = (r) => [staffLabel(r.s), r.source, r.valid, r.waiting, r.pointed, r.adjust, r.grid, r.paid].map(String);

function detailRows(doc) {
  const names = staffById(doc);
  return clockDays(doc, page.month).map(({ date, staffId }) => {
    const d = calc(doc, date, staffId, evalOpts());
    return [formatDateFr(date), staffLabel(names.get(staffId)), hhmm(d.arrival), hhmm(d.departure), d.proposed ?? '', d.hours ?? '',
      STATES[d.state], d.anomalies.join(' | '), d.decision?.motif || '', d.decision?.par || ''].map(String);
  });
}
const DETAIL_HEAD = ['Date', 'Enseignant', 'Arrivée', 'Départ', 'Heures proposées', 'Heures validées', 'État', 'Anomalies', 'Motif', 'Décidé par'];

function sheet(doc, title, head, rows) {
  const p = el('div', { className: 'qv-att-print A4L', dataset: { doc: 'liste' } }, schoolHeader(doc.school || {}),
    el('h2', null, `${title} — ${monthLabel(doc, page.month)}`),
    el('table', { className: 'qv-tc-ptable' }, el('thead', null, el('tr', null, head.map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((r) => el('tr', null, r.map((c) => el('td', null, c)))))),
    el('p', { className: 'qv-att-plegend' }, `Édité le ${formatDateFr(todayIso())} par ${currentUser()?.login || ''} — Signature de la direction : ______________________`));
  return placeSchoolImages(p, 'liste');
}

function exportCsv(doc, kind, head, rows) {
  const { year } = schoolMonthCalendar(doc.school?.annee, page.month);
  const name = `pointage_${kind}_${SCHOOL_MONTHS[page.month].toLowerCase()}_${year}.csv`;
  downloadFile(name, csvText([head, ...rows]), `${CSV_TYPE};charset=utf-8`);
  logOperation(`Export · ${name}`, `${rows.length} ligne(s)`);
}

function recapTab(view, doc) {
  const rows = recapRows(doc);
  view.append(toolbar(monthPicker(doc, page.month, (m) => { page.month = m; redrawKeepScroll(); }, monthLabel),
    button('Imprimer / PDF', () => printDocuments([sheet(db(), 'Récapitulatif des heures pointées', RECAP_HEAD, recapRows(db()).map(recapCells))], true), 'sec'),
    button('Excel (récapitulatif)', () => exportCsv(db(), 'recap', RECAP_HEAD, recapRows(db()).map(recapCells)), 'sec'),
    button('Excel (détail des jours)', () => exportCsv(db(), 'detail', DETAIL_HEAD, detailRows(db())), 'sec'),
    button('Imprimer le détail', () => printDocuments([sheet(db(), 'Détail des jours pointés', DETAIL_HEAD, detailRows(db()))], true), 'sec')));
  view.append(el('table', { className: 'qv-table' }, el('thead', null, el('tr', null, RECAP_HEAD.map((t) => el('th', null, t)))),
    el('tbody', null, rows.map((r) => el('tr', null, recapCells(r).map((c) => el('td', null, c)))))));
  view.append(el('p', { className: 'qv-hint' }, 'Les heures de la grille sont celles de la page « Présence des enseignants ». Les heures retenues pour la paie suivent la source choisie pour chaque personne (onglet Paie). Les salaires fixes ne sont jamais modifiés par le pointage.'));
}

function historyTab(view, doc) {
  const names = staffById(doc);
  const entries = (clockOf(doc).hist || []).filter(Boolean).slice(-HISTORY_SHOWN).reverse();
  if (!entries.length) { view.append(el('div', { className: 'qv-card' }, 'Aucune décision enregistrée.')); return; }
  const detail = (h) => [h.jour ? formatDateFr(h.jour) : Number.isInteger(h.mois) ? SCHOOL_MONTHS[h.mois] : '',
    h.h !== undefined && h.h !== null ? `${h.h} h` : '', h.detail || '', h.src ? (h.src === CLOCK_SOURCE ? 'Pointage validé' : 'Grille de présence') : '',
    h.motif || ''].filter(Boolean).join(' · ');
  view.append(el('table', { className: 'qv-table' },
    el('thead', null, el('tr', null, ['Date', 'Par', 'Action', 'Personne', 'Détail'].map((t) => el('th', null, t)))),
    el('tbody', null, entries.map((h) => el('tr', null, el('td', null, formatDateFr(String(h.t).slice(0, 10))), el('td', null, h.u || ''),
      el('td', null, HIST_LABELS[h.a] || h.a), el('td', null, h.tid ? staffLabel(names.get(h.tid)) : ''), el('td', null, detail(h)))))));
}

function render(view) {
  const doc = db();
  const tab = TABS.some(([id]) => id === uiState.tabs[PAGE_ID]) ? uiState.tabs[PAGE_ID] : 'jours';
  view.append(el('p', { className: 'qv-hint' }, 'Le calcul suit les séances de l\'emploi du temps : une séance commencée avec présence établie compte en entier ; au départ anticipé, les séances commencées comptent, les autres non ; heures entières seulement ; pas de supplément pour une arrivée en avance. Un jour validé complète la grille de présence si la case est vide, sans jamais l\'écraser.'));
  if (!can('pointage.valider')) view.append(el('p', { className: 'qv-hint' }, 'Vous consultez : valider ou corriger demande le droit « Pointage : valider et corriger les heures ».'));
  view.append(tabBar(tab));
  if (tab === 'jours') daysTab(view, doc);
  else if (tab === 'recap') recapTab(view, doc);
  else if (tab === 'paie') renderPayTab(view, doc, page, { monthLabel, writable: writable(), context: clockContext });
  else historyTab(view, doc);
}

registerPage({ id: PAGE_ID, title: 'Heures pointées et paie', icon: '⏱', group: 'Personnel', roles: 'ADC', render });
