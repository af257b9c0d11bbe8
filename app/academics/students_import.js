// The student import dialog and the template download: the file is read and checked in slices
// (a progress line keeps a large file from freezing the page), a preview shows what would be
// added and what is refused, and only "Importer" there changes the document.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { requireRight } from '../core/accounts/rights.js';
import { cycleClasses, currentClass } from '../core/shell/cycle.js';
import { el } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, infoDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { dataTable } from '../core/ui/table.js';
import { compareFr, formatDateFr, newId } from '../core/values.js';
import { templateWorkbook, XLSX_TYPE } from '../core/formats/xlsx_writer.js';
import { sheetRows, sharedStrings } from '../core/formats/xlsx_reader.js';
import { zipEntries, WORKBOOK_UNREADABLE } from '../core/formats/zip.js';
import { refuseOldXls } from '../core/formats/xls_refusal.js';
import { parseCsv, readCsvFile } from '../core/formats/csv.js';
import { levelNumber } from './levels.js';
import { RIGHTS } from './students_logic.js';
import {
  TEXTS, TEMPLATE_NAME, templateSheets, startImport, readSlice, applyImport, importMessage, sheetDataSlices,
  settleUnclassed, unclassedCount,
} from './students_import_logic.js';

const SLICE_ROWS = 2000;
const PREVIEW_ROWS = 10;

export function downloadTemplate() {
  downloadFile(TEMPLATE_NAME, templateWorkbook(templateSheets(cycleClasses())), XLSX_TYPE);
}

const pause = () => new Promise((resolve) => { setTimeout(resolve, 0); });

const SHEET_PART = /^xl\/worksheets\/sheet(\d+)\.xml$/;
const SHARED_PART = 'xl/sharedStrings.xml';

// The first worksheet's rows, read a slice at a time so that a large file leaves the page alive.
async function workbookRows(file, progress) {
  const parts = await zipEntries(file, (name) => name === SHARED_PART || SHEET_PART.test(name), { unreadable: WORKBOOK_UNREADABLE });
  const sheets = [...parts.keys()].filter((name) => SHEET_PART.test(name))
    .sort((a, b) => Number(SHEET_PART.exec(a)[1]) - Number(SHEET_PART.exec(b)[1]));
  if (!sheets.length) throw new Error('Aucune feuille trouvée dans le classeur.');
  const decoder = new TextDecoder();
  const shared = parts.has(SHARED_PART) ? sharedStrings(decoder.decode(parts.get(SHARED_PART))) : [];
  const slices = sheetDataSlices(decoder.decode(parts.get(sheets[0])), SLICE_ROWS);
  const rows = [];
  for (let i = 0; i < slices.length; i++) {
    rows.push(...sheetRows(slices[i], shared));
    progress.textContent = `Lecture du classeur : ${rows.length} ligne(s)…`;
    await pause();
  }
  return rows;
}

// Rows of cell texts of the chosen file; throws with the reader's message.
async function fileRows(file, progress) {
  const rows = /\.xlsx$/i.test(file.name) ? await workbookRows(file, progress) : parseCsv(await readCsvFile(file));
  return rows.map((r) => r.map((c) => (c === null || c === undefined ? '' : String(c))));
}

const sortedClasses = () => cycleClasses().sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));

// Answers the class chosen for the rows without a class cell ("" = refuse them), or null when left.
function previewDialog(doc, plan) {
  const total = plan.drafts.length;
  const waiting = unclassedCount(plan);
  const classLabel = (id) => (doc.classes || []).find((c) => c && c.id === id)?.lib || '';
  const choice = el('select', { className: 'qv-input', id: 'qv-stu-import-unclassed' },
    el('option', { value: '' }, '— ne pas importer ces lignes —'),
    sortedClasses().map((c) => el('option', { value: c.id }, c.lib)));
  const count = el('p');
  const rowClass = (d) => (d.unclassed ? (choice.value ? classLabel(choice.value) : '(sans classe : non importé)') : classLabel(d.student.classId));
  const table = el('div');
  const goId = 'qv-stu-import-go';
  const left = () => (choice.value ? 0 : waiting);
  const refresh = () => {
    const n = total - left();
    const ignored = plan.ignored.length + left();
    count.textContent = `${n} élève(s) seront inscrits.` + (ignored ? ` ${ignored} ligne(s) ignorée(s).` : '');
    table.replaceChildren(dataTable([
      { t: 'Ligne', render: (d) => String(d.line) }, { t: 'Nom', render: (d) => d.student.nom },
      { t: 'Prénoms', render: (d) => d.student.prenoms }, { t: 'Sexe', render: (d) => d.student.sexe },
      { t: 'Naissance', render: (d) => formatDateFr(d.student.naiss) }, { t: 'Classe', render: rowClass },
    ], plan.drafts.slice(0, PREVIEW_ROWS), { empty: 'Aucun élève à importer.' }));
    const go = document.getElementById(goId);
    if (go) {
      go.textContent = `Importer ${n} élève(s)`;
      go.disabled = !n;
    }
  };
  choice.addEventListener('change', refresh);
  const body = el('div', { className: 'qv-stu-preview' },
    count,
    waiting ? el('div', { className: 'qv-stu-unclassed' },
      el('p', { className: 'qv-stu-missing' }, `${waiting} ligne(s) du fichier n'ont pas de classe dans la colonne CLASSE. `
        + 'Choisissez leur classe, ou laissez-les de côté :'),
      el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Classe des lignes sans classe'), choice)) : null,
    table,
    total > PREVIEW_ROWS ? el('p', { className: 'qv-sh-muted' }, `… et ${total - PREVIEW_ROWS} autre(s).`) : null,
    plan.ignored.length ? el('pre', { className: 'qv-pre qv-stu-ignored' },
      'Ignorés :\n' + plan.ignored.slice(0, 15).join('\n') + (plan.ignored.length > 15 ? '\n…' : '')) : null);
  let go = false;
  const closed = openDialog('Aperçu de l\'import', body, [
    { t: 'Annuler', cls: 'sec' },
    ...(total ? [{ t: `Importer ${total} élève(s)`, id: goId, fn: () => { go = true; } }] : []),
  ], 720).closed;
  refresh();
  return closed.then(() => (go ? choice.value : null));
}

async function runImport(file, classId, progress) {
  if (await refuseOldXls(file.name)) return false;
  let rows;
  try {
    rows = await fileRows(file, progress);
  } catch (error) {
    progress.textContent = '';
    await infoDialog(error?.message || String(error), TEXTS.titlesTitle);
    return false;
  }
  const plan = startImport(rows, classId);
  if (!plan.ok) {
    progress.textContent = '';
    await infoDialog(plan.error, TEXTS.titlesTitle);
    return false;
  }
  const total = rows.length - 1;
  for (;;) {
    const done = readSlice(db(), plan, SLICE_ROWS);
    progress.textContent = `Lecture : ${Math.min(plan.next - 1, total)} / ${total} ligne(s)…`;
    if (done) break;
    await pause();
  }
  progress.textContent = '';
  const chosen = await previewDialog(db(), plan);
  if (chosen === null) return false;
  const doc = db();
  settleUnclassed(doc, plan, chosen);
  const user = currentUser();
  if (!requireRight(doc, user, RIGHTS.create, { notify: (m) => notify(m, true), logOperation })) return false;
  const result = applyImport(doc, { newId: () => newId() }, plan);
  finishOperation({ ok: true, journal: result.journal });
  await infoDialog(importMessage(result.count, plan.ignored), TEXTS.doneTitle);
  return true;
}

export function openImportDialog() {
  const classes = sortedClasses();
  const chosen = currentClass();
  const select = el('select', { className: 'qv-input', id: 'qv-stu-import-class' },
    el('option', { value: '' }, '— colonne CLASSE du fichier —'),
    classes.map((c) => el('option', { value: c.id }, c.lib)));
  select.value = chosen ? chosen.id : (classes[0]?.id || '');
  const input = el('input', { type: 'file', className: 'qv-input', id: 'qv-stu-import-file', accept: '.xlsx,.csv,.xls' });
  const progress = el('div', { className: 'qv-hint qv-stu-progress', attrs: { 'aria-live': 'polite' } });
  const body = el('div', { className: 'qv-form' },
    el('p', { className: 'qv-span qv-sh-note' }, 'Le fichier contient : NOM, PRÉNOMS, SEXE. Choisissez la classe où inscrire '
      + 'tous les élèves du fichier (si le fichier a une colonne CLASSE, elle est utilisée).'),
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Classe'), select),
    el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, 'Fichier Excel rempli'), input),
    el('div', { className: 'qv-span' }, el('button', {
      type: 'button', className: 'qv-btn sec', onclick: downloadTemplate,
    }, '📄 Modèle Excel à remplir')),
    el('div', { className: 'qv-span' }, progress));
  return openDialog('Importer des élèves (Excel)', body, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Importer', id: 'qv-stu-import-run', fn: async () => {
      const file = input.files?.[0];
      if (!file) {
        notify(TEXTS.noFile, true);
        return false;
      }
      // A refused or cancelled file keeps the dialog open for another try.
      return runImport(file, select.value, progress);
    } },
  ], 620).closed;
}
