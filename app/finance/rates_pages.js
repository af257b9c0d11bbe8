// The pages "tarifs" (rate grid per year and class, fee categories), "modalites" (payment terms)
// and "tickets" (canteen and transport tickets, printing only).
import { db } from '../core/store/store.js';
import { requireRight, hasProfile } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { cycleClasses, currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { printDocuments } from '../core/print/print.js';
import { compareFr, newId, SCHOOL_MONTHS } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import {
  finx, rateOf, setRate, syncSystemRates, rateYears, currentYear, obligatoryTotal, allTerms, termsTotal, deleteTerms,
  DEFAULT_CATEGORY_IDS, DEFAULT_TERM_IDS, TUITION_MONTHS, termsOf, amount,
} from './fees_logic.js';
import { finishOperation } from '../core/operations.js';
import { studentPicker } from './finance_ui.js';

const EDIT_RIGHT = 'finance.view';
const state = { year: '', ticketCat: '', ticketMonth: 1, modalStudent: '' };
const byLevel = (list) => list.slice().sort((a, b) => (Number(a.niveau) || 0) - (Number(b.niveau) || 0) || compareFr(a.lib, b.lib));
const grouped = (n) => (n ? new Intl.NumberFormat('fr-FR').format(n) : '');

function write(fn, journal = null, notice = '') {
  if (!requireRight(EDIT_RIGHT)) return false;
  fn();
  return finishOperation({ ok: true, journal: journal ? [journal] : [], notice }, { redraw: false });
}

function categoriesDialog() {
  const doc = db();
  const f = finx(doc);
  const box = el('div', { className: 'qv-fin-cats' });
  const draw = () => {
    box.replaceChildren(
      el('p', { className: 'qv-hint' }, '« Obligatoire » : facturé à tous les élèves de la classe (si le tarif est renseigné). Sinon : facturé seulement aux élèves inscrits au service (fiche Échéancier de l\'élève).'),
      ...f.cats.map((c) => (c.sys ? el('div', null, `${c.lib} (système)`) : el('div', { className: 'qv-fin-cat' },
        el('input', { className: 'qv-input', value: c.lib, onchange: (e) => { const v = e.target.value.trim(); if (v) write(() => { c.lib = v; }); draw(); } }),
        el('label', { title: 'Facturé automatiquement à tous les élèves de la classe' },
          el('input', { type: 'checkbox', checked: !!c.auto, onchange: (e) => write(() => { c.auto = e.target.checked ? 1 : 0; }) }), ' obligatoire'),
        el('label', { title: 'Tickets imprimables, 28 par page' },
          el('input', { type: 'checkbox', checked: !!c.ticket, onchange: (e) => write(() => { c.ticket = e.target.checked ? 1 : 0; }) }), ' tickets'),
        DEFAULT_CATEGORY_IDS.has(c.id) ? null : button('🗑', () => { write(() => { f.cats = f.cats.filter((x) => x !== c); }); draw(); }, 'bad')))));
    const name = el('input', { className: 'qv-input', placeholder: 'Nouvelle catégorie (ex. Sortie pédagogique)' });
    box.append(el('div', { className: 'qv-fin-cat' }, name, button('➕ Ajouter', () => {
      const lib = name.value.trim();
      if (!lib) return;
      write(() => { f.cats.push({ id: 'c' + newId().slice(0, 6), lib, auto: 0, ticket: 0, sys: 0 }); });
      draw();
    })));
  };
  draw();
  void openDialog('Catégories de frais', box, [{ t: 'Fermer', cls: 'sec' }], 720).closed.then(() => redrawKeepScroll());
}

function copyDialog(year) {
  const doc = db();
  const others = rateYears(doc).filter((y) => y !== year);
  const select = el('select', { className: 'qv-input' }, others.map((y) => el('option', { value: y }, y)));
  void openDialog('Copier les tarifs', el('div', null, el('p', null, `Copier tous les tarifs de l'année choisie vers ${year} ?`), select), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Copier', fn: () => {
      const src = finx(doc).tarifs[select.value] || {};
      write(() => {
        for (const cls of cycleClasses()) for (const [cat, v] of Object.entries(src[cls.id] || {})) setRate(doc, cls, cat, v, year);
      }, { action: 'Finance', detail: `Tarifs ${select.value} → ${year}` }, 'Tarifs copiés.');
      redrawKeepScroll();
    } },
  ], 480);
}

function renderRates(view) {
  const doc = db();
  const f = finx(doc);
  const cur = currentYear(doc);
  if (!state.year) state.year = cur;
  if (state.year === cur && hasProfile('AC')) syncSystemRates(doc);
  const classes = byLevel(cycleClasses());
  const year = state.year;
  const years = el('select', { className: 'qv-input', attrs: { 'aria-label': 'Année scolaire' } },
    rateYears(doc).map((y) => el('option', { value: y, selected: y === year }, y + (y === cur ? ' (en cours)' : ''))));
  years.addEventListener('change', () => { state.year = years.value; redrawKeepScroll(); });
  const cats = f.cats;
  const printGrid = () => {
    const page = el('div', { className: 'qv-fin-list A4L', dataset: { doc: 'liste' } },
      el('h2', null, `GRILLE TARIFAIRE — ${year}`), el('p', null, doc.school?.nom || ''),
      el('table', { className: 'qv-fin-table' }, el('thead', null, el('tr', null, el('th', null, 'Classe'), cats.map((c) => el('th', null, c.lib)))),
        el('tbody', null, classes.map((cls) => el('tr', null, el('td', null, cls.lib), cats.map((c) => el('td', { className: 'n' }, grouped(rateOf(doc, cls, c.id, year)))))))));
    printDocuments([page], true);
  };
  view.append(toolbar(years, button('⚙ Catégories de frais', categoriesDialog, 'sec'),
    button('📋 Copier depuis une autre année', () => copyDialog(year), 'sec'), button('🖨 Imprimer la grille', printGrid, 'sec')));
  view.append(el('p', { className: 'qv-hint' }, 'Définissez le tarif de chaque catégorie, pour chaque classe et chaque année scolaire. Scolarité, inscription et réinscription de l\'année en cours sont aussi ceux utilisés pour les dus des élèves. Un tarif vide = 0 (non facturé).'));
  if (!classes.length) { view.append(el('div', { className: 'qv-card' }, 'Créez d\'abord les classes.')); return; }
  view.append(el('div', { className: 'qv-table' }, el('table', { className: 'qv-fin-table qv-fin-grid-rates' },
    el('thead', null, el('tr', null, el('th', null, 'Classe'), cats.map((c) => el('th', null, c.lib + (!c.sys && c.auto ? ' *' : ''))), el('th', null, 'Total obligatoire'))),
    el('tbody', null, classes.map((cls) => {
      const total = el('td', { className: 'n' }, grouped(obligatoryTotal(doc, cls, year)));
      return el('tr', { dataset: { cls: cls.id } }, el('td', null, cls.lib), cats.map((c) => {
        const v = rateOf(doc, cls, c.id, year);
        return el('td', null, el('input', { className: 'qv-input', type: 'number', min: 0, step: 500, value: v || '', dataset: { cat: c.id },
          onchange: (e) => { write(() => setRate(doc, cls, c.id, Math.max(0, amount(e.target.value)), year)); total.textContent = grouped(obligatoryTotal(doc, cls, year)); } }));
      }), total);
    })))));
  view.append(el('p', { className: 'qv-hint' }, '* catégorie obligatoire (facturée à tous). Total obligatoire = inscription + scolarité + catégories obligatoires.'));
}

const monthSelect = (value, onChange) => el('select', { className: 'qv-input', onchange: (e) => onChange(Number(e.target.value)) },
  TUITION_MONTHS.map((i) => el('option', { value: i, selected: i === Number(value) }, SCHOOL_MONTHS[i])));

function termsCard(doc, t) {
  const f = finx(doc);
  if (t.sys) return el('div', { className: 'qv-card' }, el('h3', null, `${t.lib} (système)`), el('p', null, 'Scolarité répartie en 9 mensualités (octobre à juin), comme avant.'));
  const total = termsTotal(t);
  const redo = (fn) => { write(fn); redrawKeepScroll(); };
  return el('div', { className: 'qv-card', dataset: { terms: t.id } },
    el('input', { className: 'qv-input', value: t.lib, onchange: (e) => { if (e.target.value.trim()) redo(() => { t.lib = e.target.value.trim(); }); } }),
    el('table', { className: 'qv-fin-table' }, el('thead', null, el('tr', null, ['Tranche', 'À payer en', 'Part de la scolarité', ''].map((h) => el('th', null, h)))),
      el('tbody', null, t.tr.map((r, k) => el('tr', null,
        el('td', null, el('input', { className: 'qv-input', value: r.lib, onchange: (e) => redo(() => { r.lib = e.target.value; }) })),
        el('td', null, monthSelect(r.i, (v) => redo(() => { r.i = v; }))),
        el('td', null, el('input', { className: 'qv-input', type: 'number', min: 0, max: 100, value: r.pct, onchange: (e) => redo(() => { r.pct = Math.min(100, Math.max(0, amount(e.target.value))); }) }), ' %'),
        el('td', null, t.tr.length >= 2 ? button('✕', () => redo(() => { t.tr.splice(k, 1); }), 'sec') : null))))),
    button('+ Ajouter une tranche', () => redo(() => { t.tr.push({ lib: `Tranche ${t.tr.length + 1}`, i: 1, pct: 0 }); }), 'sec'),
    el('span', { className: `qv-fin-tag ${total === 100 ? 'ok' : 'bad'}` }, `Total : ${total} %` + (total === 100 ? ' ✔' : ' (doit faire 100 %)')),
    DEFAULT_TERM_IDS.has(t.id) ? null : button('Supprimer', async () => {
      if (!await confirmDialog(`Supprimer la modalité « ${t.lib} » ? Les classes et élèves qui l'utilisent reviendront à la modalité de l'école.`, 'Supprimer')) return;
      redo(() => deleteTerms(doc, t.id));
    }, 'bad'),
  );
}

function renderTerms(view) {
  const doc = db();
  const f = finx(doc);
  const terms = allTerms(doc);
  const termSelect = (value, first, onChange) => el('select', { className: 'qv-input', onchange: (e) => onChange(e.target.value) },
    first ? el('option', { value: '' }, first) : null, terms.map((t) => el('option', { value: t.id, selected: t.id === value }, t.lib)));
  view.append(el('p', { className: 'qv-hint' }, 'La modalité décide de l\'échéancier standard : quand la scolarité doit être payée. Les frais d\'inscription et les frais obligatoires restent dus à l\'inscription. Un échéancier individuel déjà enregistré pour un élève reste prioritaire.'));
  view.append(el('div', { className: 'qv-card' }, el('h3', null, 'Modalité de l\'école (par défaut)'),
    termSelect(f.mod.defaut, '', (v) => { write(() => { f.mod.defaut = v; }, null, 'Enregistré.'); redrawKeepScroll(); })));
  for (const t of terms) view.append(termsCard(doc, t));
  const name = el('input', { className: 'qv-input', placeholder: 'Nom de la modalité' });
  view.append(el('div', { className: 'qv-card' }, el('h3', null, 'Créer une modalité'), name, button('Créer', () => {
    const lib = name.value.trim();
    if (lib.length < 3) { notify('Donnez un nom à la modalité.', true); return; }
    write(() => { f.mod.defs.push({ id: 'm' + newId(), lib, tr: [{ lib: 'Tranche 1', i: 1, pct: 50 }, { lib: 'Tranche 2', i: 4, pct: 50 }] }); });
    redrawKeepScroll();
  })));
  view.append(el('div', { className: 'qv-card' }, el('h3', null, 'Modalité par classe'),
    el('table', { className: 'qv-fin-table' }, el('tbody', null, byLevel(cycleClasses()).map((c) => el('tr', null, el('td', null, c.lib),
      el('td', null, termSelect(f.mod.cls[c.id] || '', 'Modalité de l\'école', (v) => {
        write(() => { if (v) f.mod.cls[c.id] = v; else delete f.mod.cls[c.id]; }, null, 'Enregistré.');
      }))))))));
  const s = (doc.students || []).find((x) => x && x.id === state.modalStudent);
  const choice = termSelect(s?.modal || '', 'Selon la classe', () => {});
  const picker = studentPicker(doc.students || [], state.modalStudent, (id) => { state.modalStudent = id; redrawKeepScroll(); });
  view.append(el('div', { className: 'qv-card' }, el('h3', null, 'Exception pour un élève'), picker.el, choice,
    s ? el('p', null, `Modalité appliquée : ${termsOf(doc, s).lib}` + (Array.isArray(s.ech) && s.ech.length ? ' — attention : cet élève a un échéancier individuel, qui reste prioritaire.' : '')) : null,
    button('Enregistrer', () => {
      if (!s) { notify('Choisissez un élève.', true); return; }
      const t = terms.find((x) => x.id === choice.value);
      write(() => { if (t) s.modal = t.id; else delete s.modal; },
        { action: 'Finance', detail: `Modalité de paiement ${studentName(s)} : ${t ? t.lib : 'Selon la classe'}` }, 'Enregistré.');
      redrawKeepScroll();
    })));
}

function ticketPage(school, cat, who, cls, month) {
  const name = String(school.nom || '').replace(/[«»]/g, '').trim().slice(0, 40);
  return el('div', { className: 'qv-fin-tickets', dataset: { doc: 'tickets' } }, Array.from({ length: 28 }, (_, k) => el('div', { className: 'qv-fin-ticket' },
    el('div', null, name), el('strong', null, `TICKET ${cat.lib.toUpperCase()}`), el('div', null, who), el('div', null, cls),
    el('div', null, month), el('div', null, `N° ${k + 1}/28`))));
}

function renderTickets(view) {
  const doc = db();
  const cats = finx(doc).cats.filter((c) => c.ticket);
  if (!cats.length) { view.append(el('div', { className: 'qv-card' }, 'Aucune catégorie « tickets » : activez-la dans Tarifs > Catégories de frais.')); return; }
  const cat = cats.find((c) => c.id === state.ticketCat) || cats[0];
  const catSelect = el('select', { className: 'qv-input', onchange: (e) => { state.ticketCat = e.target.value; redrawKeepScroll(); } },
    cats.map((c) => el('option', { value: c.id, selected: c === cat }, c.lib)));
  const month = monthSelect(state.ticketMonth, (v) => { state.ticketMonth = v; });
  const cls = currentClass();
  const enrolled = (doc.students || []).filter((s) => s && cls && s.classId === cls.id && s.svc && s.svc[cat.id] !== undefined);
  view.append(toolbar(el('label', null, 'Catégorie : ', catSelect), classPicker(() => redrawKeepScroll()), el('label', null, 'Mois : ', month),
    button('🖨 Tickets de la classe (28 par page)', () => {
      if (!enrolled.length) { notify('Aucun élève inscrit à ce service dans cette classe (cochez-le dans Échéancier individuel).', true); return; }
      printDocuments(enrolled.map((s) => ticketPage(doc.school || {}, cat, studentName(s), cls.lib, SCHOOL_MONTHS[state.ticketMonth])));
    }),
    button('🖨 Planche vierge', () => printDocuments([ticketPage(doc.school || {}, cat, '________________', 'Classe : ______', 'Mois : ____')]), 'sec')));
  view.append(el('div', { className: 'qv-card' }, el('h3', null, `${enrolled.length} élève(s) inscrit(s) — ${cat.lib}`),
    enrolled.length ? el('ul', null, enrolled.map((s) => el('li', null, studentName(s)))) : el('p', null, 'Aucun.')));
  view.append(el('p', { className: 'qv-hint' }, 'Une page par élève inscrit au service : 28 tickets numérotés (4 colonnes × 7 lignes), à découper. Inscrivez les élèves au service dans « Échéancier individuel » (rubrique Services et frais).'));
}

registerPage({ id: 'tarifs', title: 'Tarifs par classe et par année', icon: '🏷', group: 'Finance', roles: 'ADC', ro: 'D', render: renderRates });
registerPage({ id: 'modalites', title: 'Modalités de paiement', icon: '🗓', group: 'Finance', roles: 'ADC', ro: 'D', render: renderTerms });
registerPage({ id: 'tickets', title: 'Tickets cantine / transport', icon: '🎫', group: 'Finance', roles: 'ADC', ro: 'D', render: renderTickets });
