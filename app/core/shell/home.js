// The home page "accueil": greeting, first steps, indicators, finance block, quick access, all pages.
import { db } from '../store/store.js';
import { finishOperation } from '../operations.js';
import { el } from '../ui/dom.js';
import { openDialog, confirmDialog } from '../ui/dialogs.js';
import { reportError } from '../ui/errors.js';
import { formatMoney } from '../values.js';
import { currentUser, hasProfile, pageVisible } from '../accounts/session.js';
import { allPages, findPage, registerPage } from './registry.js';
import { navigateTo } from './navigation.js';
import { readPref } from './state.js';
import { existingCyclesNow, cycleClasses, cycleStudents } from './cycle.js';
import { menuListed } from './menu_logic.js';
import { backupStale } from './bell_logic.js';
import { greetingWord, longDateFr, SCHOOL_NAME_DEFAULT } from './shell_logic.js';
import { QUICK_PAGES, CORE_BLOCKS, shareText, groupPages, hiddenBlocks, monthBars } from './home_logic.js';

// Figures that other modules own, given to the home page when those modules are present:
// finance(students) → { expected, collected, expenses, months: [{ label, amount, height }], debtors, cycleCollected,
// cycleExpected } (the year over the whole school, the tuition share over the given students);
// anomalies() → number of failed consistency rules, null while they are being checked; demo() → loads the
// demonstration school.
const providers = {};
const blocks = [];

export function setHomeProvider(name, fn) {
  providers[name] = fn;
}

// A feature's own block: { id, label, place: "alerts" (under the greeting) or "blocks", roles, draw(box) }.
export function addHomeBlock(block) {
  blocks.push(block);
}

const tileLink = (page) => el('a', {
  href: '#/' + page.id, className: 'qv-tile-link',
  onclick: (e) => { e.preventDefault(); navigateTo(page.id); },
}, el('span', { className: 'qv-tile-icon', attrs: { 'aria-hidden': 'true' } }, page.icon || '•'),
el('span', null, page.title));

const card = (cls, ...children) => el('section', { className: 'qv-sh-card ' + cls }, ...children);

function greeting(school, user, now) {
  const logo = school.logo ? el('img', { className: 'qv-home-logo', src: school.logo, alt: '' })
    : el('span', { className: 'qv-home-logo', attrs: { 'aria-hidden': 'true' } }, '🎓');
  return el('div', { className: 'qv-home-hello' }, logo, el('div', null,
    el('div', { className: 'qv-sh-muted' }, longDateFr(now)),
    el('h1', null, `${greetingWord(now.getHours())}, ${user?.nom || ''}`),
    el('div', null, `${school.nom || SCHOOL_NAME_DEFAULT} — année scolaire ${school.annee || ''}`)));
}

async function loadDemo() {
  if (!await confirmDialog('Charger une école de démonstration (données fictives) ?', 'Charger')) return;
  await providers.demo();
  finishOperation({ ok: true, journal: [{ action: 'Démonstration chargée', detail: '' }] }, { redraw: false });
  navigateTo('accueil');
}

function welcome() {
  return card('qv-home-welcome', el('h2', null, 'Bienvenue'),
    el('ol', null, ['Renseignez l\'école dans Paramètres.', 'Créez les classes et leurs matières.',
      'Ajoutez le personnel, puis les élèves.', 'Saisissez les notes et imprimez les bulletins.']
      .map((t) => el('li', null, t))),
    el('div', { className: 'qv-sh-row' },
      el('button', { type: 'button', className: 'qv-btn', onclick: () => navigateTo('parametres') },
        'Commencer par les paramètres'),
      providers.demo ? el('button', {
        type: 'button', className: 'qv-btn sec', onclick: () => { loadDemo().catch(reportError); },
      }, 'Essayer avec des données de démonstration') : null));
}

const tile = (value, label, cls = '') => el('div', { className: 'qv-home-tile ' + cls },
  el('div', { className: 'qv-home-value' }, String(value)), el('div', { className: 'qv-sh-muted' }, label));

function anomalyTile() {
  const found = providers.anomalies();
  const n = Number(found) || 0;
  const shown = found === null ? tile('…', 'contrôles en cours', 'pending') : n > 0 ? tile(n, 'anomalie(s)', 'warn') : tile('OK', 'tout est en ordre', 'ok');
  shown.dataset.tile = 'anomalies';
  return shown;
}

const TILES = { anomalies: anomalyTile };

function indicators(finance) {
  const tiles = [tile(cycleStudents().length, 'élèves'), tile(cycleClasses().length, 'classes')];
  if (finance && hasProfile('ADC')) tiles.push(tile(shareText(finance.cycleCollected ?? finance.collected, finance.cycleExpected ?? finance.expected), 'scolarité recouvrée'));
  if (providers.anomalies && hasProfile('AD')) tiles.push(anomalyTile());
  return el('div', { className: 'qv-home-tiles' }, tiles);
}

// A figure worked out after the home page was drawn (checks in slices) replaces its own tile only.
export function refreshHomeTile(name) {
  if (typeof document === 'undefined') return;
  const shown = document.querySelector(`.qv-home-tile[data-tile="${name}"]`);
  if (shown && TILES[name]) shown.replaceWith(TILES[name]());
}

// The year's money and the recovery ring, as the financial dashboard counts them.
function financeBlock(f) {
  const remaining = Math.max(0, f.expected - f.collected);
  const balance = f.collected - (f.expenses || 0);
  const pct = f.expected > 0 ? Math.round((f.collected / f.expected) * 100) : 0;
  const figure = (label, amount, cls = '') => el('div', { className: 'qv-fin-fig ' + cls },
    el('div', { className: 'qv-sh-muted' }, label), el('strong', null, formatMoney(amount)));
  const months = f.months.every((m) => Number.isFinite(m.height)) ? f.months : monthBars(f.months);
  return el('div', { className: 'qv-home-fin-row' },
    card('qv-home-fin', el('h2', null, "Finances de l'année"),
      el('div', { className: 'qv-fin-figs' },
        figure('Montant attendu', f.expected), figure('Montant encaissé', f.collected), figure('Reste à recouvrer', remaining),
        figure('Dépenses', f.expenses || 0),
        figure('Solde (encaissé − dépenses)', balance, balance < 0 ? 'neg' : 'pos')),
      el('h3', null, 'Évolution mensuelle'),
      months.length ? el('div', { className: 'qv-fin-bars', attrs: { 'aria-label': 'Encaissements par mois' } },
        months.map((m) => el('div', { className: 'qv-fin-bar', title: formatMoney(m.amount) },
          el('span', { style: { height: m.height + '%' } }), el('small', null, m.label))))
        : el('p', { className: 'qv-sh-muted' }, 'Aucun encaissement')),
    card('qv-home-rec', el('h2', null, 'Recouvrement'),
      el('div', { className: 'qv-fin-ring', style: { '--pct': String(Math.max(0, Math.min(100, pct))) } },
        el('strong', null, `${pct} %`), el('small', null, 'recouvré')),
      el('p', null, `${f.debtors || 0} élève(s) avec un solde à payer`),
      el('div', { className: 'qv-sh-row' },
        el('button', { type: 'button', className: 'qv-btn sec', onclick: () => navigateTo('debiteurs') }, 'Débiteurs'),
        el('button', { type: 'button', className: 'qv-btn sec', onclick: () => navigateTo('finance') }, 'Tableau financier'))));
}

function featureBlocks(place, hidden) {
  const out = [];
  for (const b of blocks) {
    if ((b.place || 'blocks') !== place || hidden.has(b.id) || !hasProfile(b.roles)) continue;
    const box = el('div', { className: 'qv-home-block' });
    try {
      b.draw(box);
      out.push(box);
    } catch (error) {
      reportError(error);
    }
  }
  return out;
}

export function drawHome(view) {
  const doc = db();
  const school = doc.school || {};
  const user = currentUser();
  const hidden = hiddenBlocks(school);
  const students = cycleStudents();
  view.append(greeting(school, user, new Date()), ...featureBlocks('alerts', hidden));
  if (!(doc.classes || []).length && !(doc.students || []).length) view.append(welcome());
  const finance = providers.finance && hasProfile('ADC') ? providers.finance(students) : null;
  if (!hidden.has('indicateurs')) view.append(indicators(finance));
  if (finance && students.length > 0 && !hidden.has('finance')) view.append(financeBlock(finance));
  view.append(...featureBlocks('blocks', hidden));
  const quick = QUICK_PAGES.map(findPage).filter((p) => p && pageVisible(p));
  if (quick.length && !hidden.has('acces')) {
    view.append(card('qv-home-quick', el('h2', null, 'Accès rapide'), el('div', { className: 'qv-tiles' }, quick.map(tileLink))));
  }
  if (hasProfile('A') && (doc.students || []).length > 0 && backupStale(readPref('qv_lastbackup', ''), Date.now())) {
    view.append(el('div', { className: 'qv-home-alert' }, '⚠ Pas de sauvegarde depuis plus de 7 jours. ',
      el('a', { href: '#/sauvegarde', onclick: (e) => { e.preventDefault(); navigateTo('sauvegarde'); } },
        'Sauvegarder maintenant')));
  }
  if (!hidden.has('rubriques')) {
    const cycles = existingCyclesNow();
    const listed = allPages().filter((p) => menuListed(p, pageVisible, cycles));
    view.append(el('details', { className: 'qv-sh-card qv-home-all' }, el('summary', null, 'Toutes les rubriques'),
      groupPages(listed).map((g) => el('div', { className: 'qv-home-group' }, el('h3', null, g.group),
        el('div', { className: 'qv-tiles' }, g.pages.map(tileLink))))));
  }
}

// "Disposition de l'accueil" (profiles A and D): which blocks the home page shows.
export function homeLayoutDialog() {
  const school = db().school;
  const hidden = hiddenBlocks(school);
  const all = [...CORE_BLOCKS, ...blocks.filter((b) => b.label).map((b) => ({ id: b.id, label: b.label }))];
  const boxes = all.map((b) => ({ b, input: el('input', { type: 'checkbox', checked: !hidden.has(b.id) }) }));
  const body = el('div', { className: 'qv-home-layout' },
    el('p', null, "Blocs affichés sur la page d'accueil :"),
    boxes.map(({ b, input }) => el('label', { className: 'qv-sh-check' }, input, ' ', b.label)));
  return openDialog("Disposition de l'accueil", body, [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Enregistrer',
      fn: () => {
        school.homeHide = boxes.filter(({ input }) => !input.checked).map(({ b }) => b.id);
        finishOperation({ ok: true, notice: "Disposition de l'accueil enregistrée." }, { redraw: false });
        navigateTo('accueil');
      },
    },
  ], 420).closed;
}

// Registered on load, so that the home page comes first in registration order.
registerPage({ id: 'accueil', title: 'Accueil', icon: '🏠', group: 'Général', render: drawHome });
