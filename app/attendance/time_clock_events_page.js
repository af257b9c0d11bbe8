// Page "pointage": the clock events of today and of a period, the events typed by hand, and the
// tolerance and closing time. No portal server is joined to this installation, so nothing arrives
// by itself: "Actualiser" says so, and the office types the arrivals and departures.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { can, isReadOnly } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { uiState } from '../core/shell/state.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog } from '../core/ui/dialogs.js';
import { compareFr, formatDateFr, todayIso, isoDate } from '../core/values.js';
import { staffLabel, exceptionStaff } from './staff_presence_logic.js';
import { CLOCK_TEXTS, FLAGS, clockOf, minutesOf, hhmm, addClockEvent, saveClockSettings, tolerance, scansToWatch } from './time_clock_logic.js';
import { clockContext } from './time_clock_page.js';

const PAGE_ID = 'pointage';
const SHOWN_MAX = 300;
const TABS = [['jour', 'Aujourd\'hui'], ['recus', 'Pointages reçus'], ['signal', 'Signalements'], ['reglages', 'Réglages']];
const sixDaysAgo = () => { const d = new Date(); d.setDate(d.getDate() - 6); return isoDate(d); };
const range = { from: '', to: '', teacher: '' };
const flagText = (e) => (Array.isArray(e.flags) ? e.flags.map((f) => FLAGS[f]?.[0]).filter(Boolean).join(', ') : '');
const writable = () => !isReadOnly(findPage(PAGE_ID));
const events = (doc) => (Array.isArray(clockOf(doc).events) ? clockOf(doc).events.filter(Boolean) : []);

const signals = (doc) => (Array.isArray(clockOf(doc).signals) ? clockOf(doc).signals.filter(Boolean) : []);

function tabBar(current, doc) {
  const n = signals(doc).length;
  return el('div', { className: 'qv-sh-tabs qv-tc-tabs', role: 'tablist' }, TABS.map(([id, text]) => [id, id === 'signal' && n ? `${text} (${n})` : text]).map(([id, label]) => el('button', {
    type: 'button', role: 'tab', className: 'qv-sh-tab' + (id === current ? ' on' : ''), attrs: { 'aria-selected': String(id === current) },
    onclick: () => { uiState.tabs[PAGE_ID] = id; redrawKeepScroll(); },
  }, label)));
}

function entryDialog() {
  const doc = db();
  const people = exceptionStaff(doc).sort((a, b) => compareFr(a.nom, b.nom));
  const who = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Enseignant' } }, people.map((s) => el('option', { value: s.id }, staffLabel(s))));
  const date = el('input', { type: 'date', className: 'qv-input', value: todayIso(), attrs: { 'aria-label': 'Jour' } });
  const typ = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Type' } }, el('option', { value: 'in' }, 'Arrivée'), el('option', { value: 'out' }, 'Départ'));
  const time = el('input', { className: 'qv-input', placeholder: '07:45', attrs: { 'aria-label': 'Heure' } });
  const f = (label, input) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), input);
  void openDialog('Saisir un pointage', el('div', { className: 'qv-form' }, f('Enseignant', who), f('Jour', date), f('Type', typ), f('Heure', time),
    el('p', { className: 'qv-span qv-hint' }, 'Le pointage saisi est jugé comme un pointage reçu : il reste dans l\'historique, puis le jour est examiné et validé dans « Heures pointées et paie ».')), [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Enregistrer', fn: () => {
      const r = addClockEvent(db(), clockContext(), { staffId: who.value, date: date.value, typ: typ.value, time: time.value });
      if (!r.ok) { finishOperation(r, { redraw: false }); return false; }
      finishOperation(r);
      return true;
    } },
  ], 520);
}

function todayTab(view, doc) {
  const today = todayIso();
  const mine = events(doc).filter((e) => e.jour === today).sort((a, b) => a.t - b.t);
  const staff = (doc.staff || []).filter(Boolean);
  const people = [...staff.filter((s) => s.fonction === 'Enseignant'), ...staff.filter((s) => s.fonction !== 'Enseignant' && mine.some((e) => e.tid === s.id))]
    .sort((a, b) => compareFr(a.nom, b.nom));
  view.append(el('table', { className: 'qv-table' },
    el('thead', null, el('tr', null, ['Enseignant', 'Arrivée', 'Départ', 'À vérifier'].map((t) => el('th', null, t)))),
    el('tbody', null, people.map((s) => {
      const own = mine.filter((e) => e.tid === s.id);
      const first = own.find((e) => e.typ === 'in');
      const last = [...own].reverse().find((e) => e.typ === 'out');
      return el('tr', null, el('td', null, staffLabel(s)), el('td', null, first ? hhmm(minutesOf(first.t)) : '—'),
        el('td', null, last ? hhmm(minutesOf(last.t)) : '—'), el('td', null, own.map(flagText).filter(Boolean).join(', ')));
    }))));
}

function receivedTab(view, doc) {
  const from = el('input', { type: 'date', className: 'qv-input', value: range.from || sixDaysAgo(), attrs: { 'aria-label': 'Du' } });
  const to = el('input', { type: 'date', className: 'qv-input', value: range.to || todayIso(), attrs: { 'aria-label': 'Au' } });
  const who = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Enseignant' } }, el('option', { value: '' }, 'Tous'),
    exceptionStaff(doc).sort((a, b) => compareFr(a.nom, b.nom)).map((s) => el('option', { value: s.id }, staffLabel(s))));
  who.value = range.teacher;
  view.append(toolbar(el('label', null, 'Du ', from), el('label', null, 'Au ', to), el('label', null, 'Enseignant ', who),
    button('Afficher', () => { range.from = from.value; range.to = to.value; range.teacher = who.value; redrawKeepScroll(); }, 'sec')));
  const names = new Map((doc.staff || []).filter(Boolean).map((s) => [s.id, staffLabel(s)]));
  const list = events(doc).filter((e) => e.jour >= from.value && e.jour <= to.value && (!who.value || e.tid === who.value))
    .sort((a, b) => b.t - a.t);
  view.append(el('p', { className: 'qv-hint' }, `${list.length} pointage(s)${list.length > SHOWN_MAX ? ' : les 300 plus récents sont affichés' : ''}`));
  view.append(el('table', { className: 'qv-table qv-tc-events' },
    el('thead', null, el('tr', null, ['Jour', 'Heure', 'Enseignant', 'Type', 'À vérifier'].map((t) => el('th', null, t)))),
    el('tbody', null, list.slice(0, SHOWN_MAX).map((e) => el('tr', null, el('td', null, formatDateFr(e.jour)), el('td', null, hhmm(minutesOf(e.t))),
      el('td', null, names.get(e.tid) || e.nom || e.tid), el('td', null, e.typ === 'in' ? 'Arrivée' : 'Départ'),
      el('td', null, [flagText(e), e.main ? `saisi par ${e.main}` : ''].filter(Boolean).join(', ')))))));
}

function signalsTab(view, doc) {
  const list = signals(doc);
  const names = new Map((doc.staff || []).filter(Boolean).map((s) => [s.id, staffLabel(s)]));
  if (!list.length) view.append(el('div', { className: 'qv-card' }, 'Aucun signalement.'));
  else {
    view.append(el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Jour concerné', 'Enseignant', 'Message', 'Reçu le'].map((t) => el('th', null, t)))),
      el('tbody', null, list.map((m) => el('tr', null, el('td', null, formatDateFr(m.jour)), el('td', null, names.get(m.tid) || m.nom || ''),
        el('td', null, m.texte || ''), el('td', null, formatDateFr(String(m.created || '').slice(0, 10))))))));
  }
  view.append(el('p', { className: 'qv-hint' }, 'Un signalement ne modifie aucun pointage.'));
}

function watchCard(view, doc) {
  const rows = scansToWatch(doc, todayIso());
  const names = new Map((doc.staff || []).filter(Boolean).map((s) => [s.id, staffLabel(s)]));
  view.append(el('div', { className: 'qv-card' }, el('h3', null, 'Scans à surveiller (30 derniers jours)'), rows.length
    ? el('table', { className: 'qv-table' },
      el('thead', null, el('tr', null, ['Enseignant', 'Scans douteux', 'Détail', 'Dernier jour', 'À surveiller'].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((r) => el('tr', null, el('td', null, names.get(r.staffId) || r.nom), el('td', { className: 'n' }, String(r.count)),
        el('td', null, r.detail), el('td', null, formatDateFr(r.last)), el('td', null, r.watch ? 'Oui' : 'Non')))))
    : el('p', null, 'Aucun scan marqué comme douteux sur la période.')));
}

function settingsTab(view, doc) {
  const clock = clockOf(doc);
  const editable = writable() && can('pointage.qr');
  const tol = el('input', { className: 'qv-input', inputMode: 'numeric', value: String(tolerance(doc)), disabled: !editable, attrs: { 'aria-label': 'Tolérance de retard (minutes)' } });
  const closing = el('input', { className: 'qv-input', placeholder: '17:30', value: clock.fermeture || '', disabled: !editable, attrs: { 'aria-label': 'Heure de fermeture' } });
  const f = (label, input) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), input);
  view.append(el('div', { className: 'qv-card qv-form' }, f('Tolérance de retard (minutes)', tol), f('Heure de fermeture (HH:MM)', closing),
    editable ? el('div', { className: 'qv-span' }, button('Enregistrer', () => finishOperation(saveClockSettings(db(), clockContext(), { tol: tol.value, fermeture: closing.value })))) : null,
    el('p', { className: 'qv-span qv-hint' }, 'Le QR de l\'école, la position et le rayon se règlent avec le serveur du portail, qui n\'est pas relié à cette installation.')));
}

function render(view) {
  const doc = db();
  const clock = clockOf(doc);
  view.append(el('p', { className: 'qv-hint' }, 'Les enseignants pointent leur arrivée et leur départ depuis leur téléphone en scannant le QR de l\'école.'));
  if (!clock.actif) view.append(el('p', { className: 'qv-hint' }, 'Pointage non activé : onglet Réglages. Tant qu\'il n\'est pas activé, rien ne change pour les enseignants ni pour la paie.'));
  if (clock.maj) view.append(el('p', { className: 'qv-hint' }, `Dernière lecture du serveur : ${formatDateFr(String(clock.maj).slice(0, 10))} ${String(clock.maj).slice(11, 16)}`));
  const tab = TABS.some(([id]) => id === uiState.tabs[PAGE_ID]) ? uiState.tabs[PAGE_ID] : 'jour';
  view.append(toolbar(tabBar(tab, doc),
    button('Actualiser', () => notify(CLOCK_TEXTS.portal, true), 'sec'),
    writable() && can('pointage.valider') ? button('➕ Saisir un pointage', entryDialog, '') : null));
  view.append(el('p', { className: 'qv-tc-portal' }, 'Aucun serveur de portail n\'est relié à cette installation : « Actualiser » ne reçoit rien. ' +
    'Saisissez les arrivées et départs avec « Saisir un pointage », puis examinez et validez les jours dans « Heures pointées et paie ».'));
  if (tab === 'jour') todayTab(view, doc);
  else if (tab === 'recus') receivedTab(view, doc);
  else if (tab === 'signal') signalsTab(view, doc);
  else settingsTab(view, doc);
  watchCard(view, doc);
}

registerPage({ id: PAGE_ID, title: 'Pointage des enseignants', icon: '📲', group: 'Personnel', roles: 'ADC', render });
