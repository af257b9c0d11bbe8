// The page "archives": read-only pictures of past years (taken at the roll-over, by hand, or from
// an old backup file) and their viewer with results, payments and totals.
import { db } from '../core/store/store.js';
import { finishOperation, operationContext } from '../core/operations.js';
import { currentUser, hasProfile } from '../core/accounts/session.js';
import { requireRight } from '../core/accounts/rights.js';
import { registerPage } from '../core/shell/registry.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { csvText, CSV_TYPE } from '../core/formats/csv.js';
import { printDocuments } from '../core/print/print.js';
import { compareFr, foldText, formatDateFr, formatMoney, newId } from '../core/values.js';
import { listDocument } from '../academics/proclamations_doc.js';
import { YEAR_RIGHT, archiveOf, addArchive } from './new_year_logic.js';
import { readArchiveBackup } from './backup_files.js';

const MAX_ROWS = 400;
const ORIGINS = { auto: 'Passage d\'année', import: 'Sauvegarde importée', manuel: 'Instantané manuel' };
const ORIGIN_WORDS = { auto: 'prise automatiquement au passage d\'année', import: 'importée depuis une sauvegarde', manuel: 'instantané manuel' };
const archives = () => (Array.isArray(db()?.archives) ? db().archives.filter(Boolean) : []);
const opContext = () => operationContext();
const comma = (v) => (v === null || v === undefined ? '—' : String(v).replace('.', ','));
const viewer = { tab: 'res', cls: '', q: '', pq: '' };

function mayArchive() {
  return requireRight(db(), currentUser(), YEAR_RIGHT, opContext().hooks);
}

// Archives change nothing else: adding one is an operation of its own, journalled.
function storeArchive(archive, action) {
  if (!mayArchive()) return false;
  addArchive(db(), archive);
  return finishOperation({ ok: true, journal: [{ action, detail: archive.annee }] });
}

async function snapshot() {
  const year = db().school?.annee || '?';
  if (!await confirmDialog(`Prendre un instantané de l'année ${year} (lecture seule) ? Vos données ne sont pas modifiées.`, 'Archiver')) return;
  if (storeArchive(archiveOf(db(), 'manuel', { makeId: newId }), 'Instantané archivé')) notify('Instantané enregistré.');
}

async function importFile(file) {
  try {
    const old = await readArchiveBackup(await file.text());
    if (!old) return;
    if (!old.school || !Array.isArray(old.students) || !Array.isArray(old.classes)) throw new Error('ce fichier n\'est pas une sauvegarde de l\'application');
    const archive = archiveOf(old, 'import', { makeId: newId });
    if (!archive.eleves.length) throw new Error('aucun élève dans cette sauvegarde');
    const same = archives().some((a) => a.source === 'import' && a.annee === archive.annee && a.eleves.length === archive.eleves.length
      && a.bilan?.ve === archive.bilan.ve);
    if (same && !await confirmDialog(`Une archive identique de l'année ${archive.annee} existe déjà. Importer quand même ?`, 'Importer')) return;
    if (storeArchive(archive, 'Archive importée')) {
      notify(`Année ${archive.annee} archivée (${archive.eleves.length} élèves). Vos données actuelles n'ont pas été modifiées.`);
    }
  } catch (error) {
    notify('Import impossible : ' + (error?.message || error), true);
  }
}

async function removeArchive(a) {
  if (!await confirmDialog(`Supprimer définitivement l'archive ${a.annee} (${ORIGINS[a.source] || a.source}) ?`, 'Supprimer')) return;
  if (!hasProfile('A') || !mayArchive()) return;
  db().archives = archives().filter((x) => x.id !== a.id);
  finishOperation({ ok: true, journal: [{ action: 'Archive supprimée', detail: a.annee }] });
}

// ---------------------------------------------------------------- the viewer

function resultRows(a) {
  const q = foldText(viewer.q).trim();
  return a.eleves.filter((e) => (!viewer.cls || e.classe === viewer.cls)
    && (!q || foldText(`${e.nom} ${e.prenoms} ${e.mat}`).includes(q)))
    .sort((x, y) => compareFr(x.classe, y.classe) || (x.rang ?? Infinity) - (y.rang ?? Infinity));
}

function resultsTab(a, box, redraw) {
  const rows = resultRows(a);
  const periods = Array.from({ length: a.trimestres }, (_, i) => `T${i + 1}`);
  const classes = el('select', { className: 'qv-input', dataset: { k: 'classe' } }, el('option', { value: '' }, 'Toutes les classes'),
    a.classes.map((c) => el('option', { value: c.lib, selected: c.lib === viewer.cls }, c.lib)));
  classes.addEventListener('change', () => { viewer.cls = classes.value; redraw(); });
  const search = el('input', { type: 'search', className: 'qv-input', placeholder: 'Rechercher un élève…', value: viewer.q });
  search.addEventListener('change', () => { viewer.q = search.value; redraw(); });
  const csv = () => downloadFile(`archive_${a.annee.replace(/\s+/g, '')}_resultats.csv`, csvText([
    ['Matricule', 'Nom', 'Prénoms', 'Classe', ...periods.map((p) => `Moy. ${p}`), 'Moy. annuelle', 'Rang', 'Décision', 'Absences', 'Retards', 'Justifiées'],
    ...rows.map((e) => [e.mat, e.nom, e.prenoms, e.classe, ...e.mt.map(comma), comma(e.moy), e.rang ?? '', e.dec, e.abs.A, e.abs.R, e.abs.J]),
  ]), CSV_TYPE);
  const print = () => printDocuments(listDocument(db().school || {}, {
    title: `ARCHIVE ${a.annee} — RÉSULTATS${viewer.cls ? ` — ${viewer.cls}` : ''}`, subtitle: a.ecole, composition: `${rows.length} élève(s)`,
    band: null, heads: ['Rang', 'Matricule', 'Nom et prénoms', 'Classe', 'Moy.', 'Décision'], kind: 'liste',
    rows: rows.map((e) => ({ cells: [e.rang ?? '—', e.mat, `${e.nom} ${e.prenoms}`.trim(), e.classe, comma(e.moy), e.dec] })),
  }));
  const decision = (d) => el('span', { className: d === 'Admis' ? 'qv-ok' : d === 'Ajourné' ? 'qv-warn' : '' }, d);
  box.append(toolbar(classes, search, button('Exporter (CSV)', csv, 'sec'), button('🖨 Imprimer', print, 'sec')),
    el('p', null, `${rows.length} élève(s)`),
    el('table', { className: 'qv-table qv-arch-res' },
      el('thead', null, el('tr', null, ['Rang', 'Matricule', 'Nom', 'Classe', ...periods, 'Annuelle', 'Décision', 'Abs.'].map((t) => el('th', null, t)))),
      el('tbody', null, rows.slice(0, MAX_ROWS).map((e) => el('tr', null, el('td', null, String(e.rang ?? '—')), el('td', null, e.mat),
        el('td', null, `${e.nom} ${e.prenoms}`.trim()), el('td', null, e.classe), ...e.mt.map((m) => el('td', { className: 'n' }, comma(m))),
        el('td', { className: 'n' }, comma(e.moy)), el('td', null, decision(e.dec)), el('td', { className: 'n' }, String(e.abs.A)))))),
    rows.length > MAX_ROWS ? el('p', { className: 'qv-hint' }, 'Affichage limité à 400 lignes : filtrez par classe.') : null);
}

function paymentsTab(a, box, redraw) {
  const q = foldText(viewer.pq).trim();
  const rows = a.paiements.filter((p) => !q || foldText(`${p.recu} ${p.eleve} ${p.mat}`).includes(q));
  const search = el('input', { type: 'search', className: 'qv-input', placeholder: 'Rechercher (reçu, élève)…', value: viewer.pq });
  search.addEventListener('change', () => { viewer.pq = search.value; redraw(); });
  const total = rows.filter((p) => !p.annule).reduce((s, p) => s + p.montant, 0);
  const csv = () => downloadFile(`archive_${a.annee.replace(/\s+/g, '')}_paiements.csv`, csvText([
    ['Reçu', 'Date', 'Matricule', 'Élève', 'Classe', 'Motif', 'Mode', 'Montant', 'Annulé'],
    ...a.paiements.map((p) => [p.recu, p.date, p.mat, p.eleve, p.classe, p.motif, p.mode, p.montant, p.annule ? 'oui' : '']),
  ]), CSV_TYPE);
  box.append(toolbar(search, button('Exporter (CSV)', csv, 'sec')),
    el('p', null, `${rows.length} paiement(s) — total encaissé (hors annulés) : ${formatMoney(total)}`),
    el('table', { className: 'qv-table qv-arch-pay' },
      el('thead', null, el('tr', null, ['Reçu', 'Date', 'Élève', 'Classe', 'Motif', 'Mode', 'Montant'].map((t) => el('th', null, t)))),
      el('tbody', null, rows.slice(0, MAX_ROWS).map((p) => el('tr', null, el('td', null, p.recu), el('td', null, formatDateFr(p.date)),
        el('td', null, p.eleve), el('td', null, p.classe), el('td', null, p.motif), el('td', null, p.mode),
        el('td', { className: 'n' }, p.annule ? 'ANNULÉ' : formatMoney(p.montant)))))));
}

function summaryTab(a, box) {
  const left = a.eleves.reduce((s, e) => s + Math.max(0, e.re), 0);
  box.append(el('div', { className: 'qv-year-figs' },
    el('div', { className: 'qv-sh-card qv-year-fig' }, el('strong', null, String(a.eleves.length)), el('div', null, 'élèves')),
    el('div', { className: 'qv-sh-card qv-year-fig' }, el('strong', null, formatMoney(a.bilan.ve)), el('div', null, `encaissé (${a.bilan.nbRecus} reçus)`)),
    el('div', { className: 'qv-sh-card qv-year-fig' }, el('strong', null, formatMoney(left)), el('div', null, 'restait à payer'))),
  el('table', { className: 'qv-table' },
    el('thead', null, el('tr', null, ['Classe', 'Effectif', 'Moyenne de classe', 'Admis', 'Taux de réussite'].map((t) => el('th', null, t)))),
    el('tbody', null, a.classes.map((c) => el('tr', null, el('td', null, c.lib), el('td', { className: 'n' }, String(c.eff)),
      el('td', { className: 'n' }, comma(c.moyClasse)), el('td', { className: 'n' }, String(c.admis)),
      el('td', { className: 'n' }, c.taux === null ? '—' : `${Math.round(c.taux * 100)} %`))))),
  el('p', { className: 'qv-hint' }, `Archive en lecture seule (${ORIGIN_WORDS[a.source] || a.source}, le ${formatDateFr(String(a.date).slice(0, 10))}). `
    + `Seuil d'admission : ${comma(a.seuil)}/20.`));
}

function openArchive(a) {
  const body = el('div', { className: 'qv-arch-view' });
  const draw = () => {
    const tabs = el('div', { className: 'qv-sh-tabs', role: 'tablist' }, [['res', 'Résultats'], ['pay', 'Paiements et reçus'], ['sum', 'Bilan']]
      .map(([id, label]) => el('button', { type: 'button', role: 'tab', className: 'qv-sh-tab' + (viewer.tab === id ? ' on' : ''),
        attrs: { 'aria-selected': String(viewer.tab === id) }, onclick: () => { viewer.tab = id; draw(); } }, label)));
    const box = el('div');
    body.replaceChildren(tabs, box);
    if (viewer.tab === 'pay') paymentsTab(a, box, draw);
    else if (viewer.tab === 'sum') summaryTab(a, box);
    else resultsTab(a, box, draw);
  };
  draw();
  void openDialog(`Archive — année ${a.annee}`, body, [{ t: 'Fermer', cls: 'sec' }], 1100);
}

// ---------------------------------------------------------------- the page

function render(view) {
  const file = el('input', { type: 'file', accept: '.json,.qvb,application/json', hidden: true, dataset: { k: 'archive-file' } });
  file.addEventListener('change', () => {
    const chosen = file.files?.[0];
    file.value = '';
    if (chosen) void importFile(chosen);
  });
  const list = archives();
  view.append(el('section', { className: 'qv-sh-card' },
    el('p', null, 'Au passage à l\'année suivante, un instantané en lecture seule (résultats, rangs, paiements et reçus, bilan) est '
      + 'conservé automatiquement ici avant l\'effacement des notes et des paiements. Vous pouvez aussi importer une ancienne '
      + 'sauvegarde pour archiver une année déjà passée. Rien de ce qui est archivé ne modifie vos données actuelles.'),
    toolbar(button('📸 Archiver l\'année en cours (instantané)', () => { void snapshot(); }),
      button('📥 Importer une ancienne sauvegarde', () => file.click(), 'sec'), file)),
  list.length ? el('table', { className: 'qv-table qv-arch-list' },
    el('thead', null, el('tr', null, ['Année', 'Origine', 'Créée le', 'Élèves', 'Reçus', 'Encaissé', ''].map((t) => el('th', null, t)))),
    el('tbody', null, list.map((a) => el('tr', { dataset: { archive: a.id } }, el('td', null, el('strong', null, a.annee)),
      el('td', null, ORIGINS[a.source] || a.source), el('td', null, formatDateFr(String(a.date).slice(0, 10))),
      el('td', { className: 'n' }, String(a.eleves?.length ?? 0)), el('td', { className: 'n' }, String(a.bilan?.nbRecus ?? 0)),
      el('td', { className: 'n' }, formatMoney(a.bilan?.ve ?? 0)),
      el('td', null, button('Ouvrir', () => openArchive(a), 'sec'),
        hasProfile('A') ? button('Supprimer', () => { void removeArchive(a); }, 'sec') : null)))))
    : el('p', { className: 'qv-hint' }, 'Aucune archive pour le moment. Elles apparaissent automatiquement au prochain passage d\'année.'));
}

registerPage({ id: 'archives', title: 'Archives des années passées', icon: '🗄', group: 'Administration', roles: 'AD', render });
