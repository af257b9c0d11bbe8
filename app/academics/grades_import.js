// The grade book's tools around the grid: per-subject sheets and whole-school workbooks with their
// import preview, the class CSV template, the import history, copying and clearing marks, and the
// photo-assisted entry. Every import goes through one preview that shows its errors and saves
// nothing while any remains.
import { db } from '../core/store/store.js';
import { currentUser } from '../core/accounts/session.js';
import { teacherSubjects, classSubjects } from '../core/accounts/rights.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, infoDialog } from '../core/ui/dialogs.js';
import { downloadFile } from '../core/ui/files.js';
import { reportError } from '../core/ui/errors.js';
import { templateWorkbook, XLSX_TYPE } from '../core/formats/xlsx_writer.js';
import { readWorkbook, readWorkbookFirstSheet } from '../core/formats/xlsx_reader.js';
import { refuseOldXls } from '../core/formats/xls_refusal.js';
import { csvText, parseCsv, readCsvFile, CSV_TYPE } from '../core/formats/csv.js';
import { formatDateFr } from '../core/values.js';
import { sortClasses, activeStudentsOfClass } from './classes_logic.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import {
  periodLabel, periodChoices, MONTH_CODES, MONTHS, copyKindLabel, copyPreview, copySummary, copyIgnored, applyCopy,
  clearPlan, clearCountText, clearMarks, restoreMarks, numberText, analysisSize, photoWarnings, photoVerdict, studentName,
  isMonth,
} from './grades_logic.js';
import {
  IMPORT_TEXTS, fileProblem, gradeSheetFile, readGradeSheet, gradePreview, previewSummary, errorLines, replacementLines,
  confirmText, missingText, saveLabel, saveGradeImport, workbookTemplate, readWorkbookSheets, classCsvRows, importHistory,
  sheetScales, notesSheet, readClassCsv,
} from './grades_import_logic.js';
import { finishOperation } from '../core/operations.js';
import { opContext, guardInput, markInput, tellGradeChange } from './grades_grid.js';

const select = (pairs, value) => {
  const node = el('select', { className: 'qv-input' }, pairs.map(([v, t]) => el('option', { value: v }, t)));
  if (value !== undefined) node.value = String(value);
  return node;
};
const field = (label, control) => el('label', { className: 'qv-f' }, el('span', { className: 'qv-f-cap' }, label), control);
const para = (text, className = '') => el('p', { className: className || null }, text);
const fileInput = (accept) => el('input', { type: 'file', className: 'qv-input', accept });

export const importImpossible = (message) => infoDialog(message, IMPORT_TEXTS.title);

// ---------------------------------------------------------------- the preview

/*
 * Shows PREVIEW (gradePreview / evalPreview) under TITLE. SAVE(confirmed) answers the operation's
 * result; the dialog stays open on a refusal. Resolves true once saved.
 */
export async function previewDialog(title, preview, save) {
  let saved = false;
  const body = el('div', { className: 'qv-gr-preview' }, para(previewSummary(preview), 'qv-gr-sum'));
  const errors = errorLines(preview.errors);
  let box = null;
  if (errors.length) {
    body.append(el('div', { className: 'qv-gr-errors', role: 'alert' }, para(errors[0], 'qv-gr-bad'),
      el('ul', null, errors.slice(1).map((e) => el('li', null, e)))));
  } else if (preview.replaced > 0) {
    body.append(el('ul', { className: 'qv-gr-repl' }, replacementLines(preview).map((t) => el('li', null, t))));
    box = el('input', { type: 'checkbox', className: 'qv-gr-confirm' });
    body.append(el('label', { className: 'qv-f-check' }, box, ' ', confirmText(preview)));
  }
  if (preview.missing) body.append(para(missingText(preview), 'qv-sh-muted'));
  if (preview.unused?.length) body.append(para(`Feuilles non utilisées : ${preview.unused.join(' ; ')}`, 'qv-sh-muted'));
  const buttons = [{ t: 'Annuler', cls: 'sec' }];
  if (!errors.length) {
    buttons.push({
      t: saveLabel(preview), id: 'qv-gr-save',
      fn: () => {
        const result = save(!!box?.checked);
        if (!finishOperation(result, { redraw: false })) return false;
        saved = true;
        return true;
      },
    });
  }
  await openDialog(title, body, buttons, 720).closed;
  if (saved) redrawKeepScroll();
  return saved;
}

// A chosen file → rows of its first sheet (or of the CSV), or null once the refusal is shown.
export async function fileRows(file, { csv = false, texts = IMPORT_TEXTS } = {}) {
  if (!file) return null;
  if (await refuseOldXls(file.name)) return null;
  const early = fileProblem(file.size, undefined, texts);
  if (early) { await importImpossible(early); return null; }
  let rows;
  try {
    rows = csv && /\.csv$/i.test(file.name) ? parseCsv(await readCsvFile(file)) : await readWorkbookFirstSheet(file);
  } catch (error) {
    await importImpossible(error?.message || String(error));
    return null;
  }
  const late = fileProblem(file.size, rows.length, texts) || (rows.length ? '' : texts.empty);
  if (late) { await importImpossible(late); return null; }
  return rows;
}

const allowedSubjects = (cls) => teacherSubjects(db(), currentUser(), cls);

function subjectSelect(cls) {
  return select(allowedSubjects(cls).map((s) => [s.id, s.lib]));
}

// Saves the preview's marks and tells the listeners of each changed mark.
function saveMarks(preview, confirmed, label) {
  const result = saveGradeImport(db(), opContext(), preview, confirmed, label);
  if (result.ok) {
    for (const c of preview.changes) {
      const [period, studentId, subjectId] = c.key.split('|');
      tellGradeChange({ period, studentId, subjectId, field: c.field, value: c.value });
    }
  }
  return result;
}

async function previewReading(read, period, label) {
  if (!read.ok) { await importImpossible(read.error); return false; }
  const preview = gradePreview(db(), period, read);
  return previewDialog(`Aperçu de l'import — ${label}`, preview, (confirmed) => saveMarks(preview, confirmed, label));
}

function importSheetRows(cls, subject, period, rows) {
  return previewReading(readGradeSheet(db(), rows, cls, subject, period), period,
    `${cls.lib} / ${subject.lib} / ${periodLabel(db().school, period)}`);
}

// "Importer des notes (CSV)": the class CSV template, filled, for the displayed period.
export function openCsvImport(cls, period) {
  const input = fileInput('.csv');
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    if (!file) return;
    const run = async () => {
      if (!/\.csv$/i.test(file.name)) { await importImpossible('Choisissez le fichier .csv.'); return false; }
      const rows = await fileRows(file, { csv: true });
      if (!rows) return false;
      return previewReading(readClassCsv(db(), currentUser(), rows, cls, period), period,
        `${cls.lib} / CSV / ${periodLabel(db().school, period)}`);
    };
    run().catch(reportError);
  });
  input.click();
}

// ---------------------------------------------------------------- per-subject sheet

export function openSheetDialog(cls, period) {
  const doc = db();
  const subjects = allowedSubjects(cls);
  if (!subjects.length) { notify('Aucune matière que vous pouvez saisir dans cette classe.', true); return null; }
  const pick = subjectSelect(cls);
  const input = fileInput('.xlsx,.xls');
  const subject = () => classSubjects(db(), cls.id).find((s) => s.id === pick.value);
  const body = el('div', { className: 'qv-form' },
    field('Matière', pick),
    el('div', { className: 'qv-span' }, button('📥 Télécharger la fiche', () => {
      const file = gradeSheetFile(db(), cls, subject(), period);
      downloadFile(file.name, templateWorkbook(file.sheets), XLSX_TYPE);
    }, 'sec')),
    field('Fiche remplie (.xlsx)', input));
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    fileRows(file).then((rows) => rows && importSheetRows(cls, subject(), period, rows)).catch(reportError);
  });
  return openDialog(`Notes par fichier Excel — ${cls.lib} — ${periodLabel(doc.school, period)}`, body, [{ t: 'Fermer', cls: 'sec' }], 560);
}

// ---------------------------------------------------------------- whole-school workbook

export function openWorkbookDialog(cls, period, classesOfCycle) {
  const doc = db();
  const scope = select([['one', 'Classe affichée'], ['all', 'Toutes les classes']]);
  const input = fileInput('.xlsx');
  const body = el('div', { className: 'qv-form' },
    field('Modèle pour', scope),
    el('div', { className: 'qv-span' }, button('📥 Télécharger le modèle', () => {
      const all = scope.value === 'all';
      const classes = all ? sortClasses(classesOfCycle) : [cls];
      const file = workbookTemplate(db(), currentUser(), classes, period, all ? 'TOUTES' : cls.lib);
      downloadFile(file.name, templateWorkbook(file.sheets), XLSX_TYPE);
    }, 'sec')),
    field('Classeur rempli (.xlsx)', input));
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    importWorkbook(file, period).catch(reportError);
  });
  return openDialog(`Importer un classeur de notes complet — ${periodLabel(doc.school, period)}`, body, [{ t: 'Fermer', cls: 'sec' }], 560);
}

async function importWorkbook(file, period) {
  if (!file) return false;
  if (await refuseOldXls(file.name)) return false;
  if (!/\.xlsx$/i.test(file.name)) { await importImpossible(IMPORT_TEXTS.xlsxOnly); return false; }
  const early = fileProblem(file.size);
  if (early) { await importImpossible(early); return false; }
  let sheets;
  try {
    sheets = await readWorkbook(file);
  } catch (error) {
    await importImpossible(error?.message || String(error));
    return false;
  }
  const rowCount = sheets.reduce((n, s) => n + s.rows.length, 0);
  const late = fileProblem(file.size, rowCount);
  if (late) { await importImpossible(late); return false; }
  const doc = db();
  const read = readWorkbookSheets(doc, currentUser(), sheets, period);
  if (!read.ok) {
    await importImpossible([read.error, read.unused?.length ? `Feuilles non utilisées : ${read.unused.join(' ; ')}` : '']
      .filter(Boolean).join('\n'));
    return false;
  }
  const preview = gradePreview(doc, period, read);
  const label = `classeur (${periodLabel(doc.school, period)})`;
  return previewDialog(`Aperçu de l'import — ${label}`, preview, (confirmed) => saveMarks(preview, confirmed, label));
}

export function downloadClassCsv(cls, period) {
  const file = classCsvRows(db(), cls, period);
  downloadFile(file.name, csvText(file.rows), CSV_TYPE);
}

export function openHistory() {
  const entries = importHistory(db().journal);
  const body = entries.length
    ? el('table', { className: 'qv-gr-history' }, el('thead', null, el('tr', null, el('th', null, 'Date'), el('th', null, 'Utilisateur'),
      el('th', null, 'Détail'))), el('tbody', null, entries.map((e) => el('tr', null,
      el('td', null, `${formatDateFr(String(e.t).slice(0, 10))} ${String(e.t).slice(11, 16)}`), el('td', null, e.u || ''), el('td', null, e.d || '')))))
    : para('Aucun import de notes enregistré.');
  return openDialog('Historique des imports', body, [{ t: 'Fermer', cls: 'sec' }], 760);
}

// ---------------------------------------------------------------- copy

export function openCopyDialog(cls) {
  const doc = db();
  const periods = periodChoices(doc.school, { months: true });
  const kindsFor = (period) => (isMonth(period) ? [['cl', copyKindLabel(doc.school, period, 'cl')]]
    : [['cl', copyKindLabel(doc.school, period, 'cl')], ['co', copyKindLabel(doc.school, period, 'co')]]);
  const srcPeriod = select(periods, '1');
  const srcKind = select(kindsFor('1'));
  const useMonths = el('input', { type: 'checkbox' });
  const monthBoxes = MONTH_CODES.map((code, i) => el('label', { className: 'qv-f-check' },
    el('input', { type: 'checkbox', value: code }), ' ', MONTHS[i]));
  const destPeriod = select(periods, '2');
  const destKind = select(kindsFor('2'));
  const subject = select([['', 'Toutes les matières'], ...allowedSubjects(cls).map((s) => [s.id, s.lib])]);
  const result = el('div', { className: 'qv-gr-copy-result' });
  const follow = (p, k) => p.addEventListener('change', () => k.replaceChildren(...kindsFor(p.value).map(([v, t]) => el('option', { value: v }, t))));
  follow(srcPeriod, srcKind);
  follow(destPeriod, destKind);
  let preview = null;
  let ticks = new Map();
  const params = () => ({
    source: useMonths.checked ? { months: monthBoxes.map((l) => l.firstChild).filter((b) => b.checked).map((b) => b.value) }
      : { period: srcPeriod.value, kind: srcKind.value },
    dest: { period: destPeriod.value, kind: destKind.value }, subjectId: subject.value,
  });
  const doPreview = () => {
    const answer = copyPreview(db(), currentUser(), cls, params());
    preview = null;
    result.replaceChildren();
    if (!answer.ok) { notify(answer.error, true); return false; }
    preview = answer;
    ticks = new Map();
    const conflicts = answer.items.filter((i) => i.conflict);
    const rows = conflicts.map((item) => {
      const box = el('input', { type: 'checkbox' });
      ticks.set(item.key, box);
      return el('tr', null, el('td', null, box), el('td', null, studentName(item.student)), el('td', null, item.subject.lib),
        el('td', { className: 'n' }, numberText(item.old)), el('td', { className: 'n' }, numberText(item.value)));
    });
    const all = (on) => { for (const b of ticks.values()) b.checked = on; };
    result.append(para(copySummary(answer.counts)), para(copyIgnored(answer.counts), 'qv-sh-muted'));
    if (rows.length) {
      result.append(el('div', null, button('Tout remplacer', () => all(true), 'sec'), ' ', button('Tout conserver', () => all(false), 'sec')),
        el('table', { className: 'qv-gr-conflicts' }, el('thead', null, el('tr', null, ['Remplacer ?', 'Élève', 'Matière', 'Actuelle', 'Nouvelle']
          .map((t) => el('th', null, t)))), el('tbody', null, rows)));
    }
    return false;
  };
  const body = el('div', { className: 'qv-form' },
    field('Source : période', srcPeriod), field('Type de note', srcKind),
    el('label', { className: 'qv-f-check qv-span' }, useMonths, ' Moyenne des devoirs des mois cochés'),
    el('div', { className: 'qv-span qv-f-boxes' }, monthBoxes),
    field('Destination : période', destPeriod), field('Type de note', destKind), field('Matières', subject),
    el('div', { className: 'qv-span' }, result));
  return openDialog(`📋 Copier des notes — ${cls.lib}`, body, [
    { t: 'Fermer', cls: 'sec' },
    { t: '👁 Aperçu de la copie', cls: 'sec', fn: doPreview },
    {
      t: 'Appliquer la copie',
      fn: () => {
        const replace = new Set([...ticks].filter(([, b]) => b.checked).map(([k]) => k));
        const label = `${cls.lib} : ${periodLabel(db().school, params().dest.period)}`;
        if (!finishOperation(applyCopy(db(), opContext(), preview, replace, label), { redraw: false })) return false;
        redrawKeepScroll();
        return true;
      },
    },
  ], 760);
}

// ---------------------------------------------------------------- clearing

let lastClearing = null;

export function openClearDialog(cls, period, subjectId = '') {
  const doc = db();
  const subject = select([['', 'Toutes les matières de la classe'], ...allowedSubjects(cls).map((s) => [s.id, s.lib])], subjectId);
  const what = select([['both', 'Note de classe et composition'], ['cl', 'Note de classe seulement'], ['co', 'Composition seulement']]);
  const count = para('');
  const label = () => `${cls.lib} / ${periodLabel(db().school, period)}`;
  const plan = () => clearPlan(db(), currentUser(), cls, period, subject.value, what.value);
  const recount = () => { count.textContent = clearCountText(plan()); };
  subject.addEventListener('change', recount);
  what.addEventListener('change', recount);
  recount();
  const restoreRow = el('div', { className: 'qv-span qv-gr-restore' });
  const showRestore = () => {
    restoreRow.replaceChildren();
    if (!lastClearing || lastClearing.classId !== cls.id) return;
    restoreRow.append(para(GRADE_TEXTS_CLEARED), button('Rétablir', () => {
      const { removed, text } = lastClearing;
      if (!finishOperation(restoreMarks(db(), opContext(), removed, text), { redraw: false })) return;
      lastClearing = null;
      showRestore();
      recount();
      redrawKeepScroll();
    }, 'sec'));
  };
  showRestore();
  const body = el('div', { className: 'qv-form' }, field('Matières', subject), field('Notes', what),
    el('div', { className: 'qv-span' }, count,
      para('Les notes vidées peuvent être rétablies juste après, depuis cette fenêtre.', 'qv-sh-muted')), restoreRow);
  return openDialog(`Vider des notes — ${cls.lib}`, body, [
    { t: 'Fermer', cls: 'sec' },
    {
      t: 'Vider', cls: 'bad',
      fn: () => {
        const result = clearMarks(db(), opContext(), plan(), label());
        if (!finishOperation(result, { redraw: false })) return false;
        lastClearing = { classId: cls.id, removed: result.removed, text: label() };
        recount();
        showRestore();
        redrawKeepScroll();
        return false;
      },
    },
  ], 620);
}

const GRADE_TEXTS_CLEARED = 'Notes vidées';

// ---------------------------------------------------------------- photo-assisted entry

// Decodes the chosen picture: { img, warnings, size } or null when it cannot be read.
async function examinePhoto(file) {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const { width, height } = analysisSize(img.naturalWidth, img.naturalHeight);
    const canvas = el('canvas', { width, height });
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0, width, height);
    const pixels = g.getImageData(0, 0, width, height).data;
    return { url: canvas.toDataURL('image/jpeg', 0.9), warnings: photoWarnings(pixels, width, height, img.naturalWidth, img.naturalHeight),
      w: img.naturalWidth, h: img.naturalHeight };
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/*
 * The photo beside a provisional table. COLUMNS: [{ key, label, max }]; BUILD(values by student id)
 * turns the table into sheet rows and opens the import preview.
 */
export function photoDialog(title, students, columns, build) {
  const verdict = para('Choisissez la photo de la feuille de notes.', 'qv-sh-muted');
  const img = el('img', { className: 'qv-gr-photo', alt: 'Feuille de notes' });
  let angle = 0;
  let zoom = 100;
  const place = () => { img.style.transform = `rotate(${angle}deg) scale(${zoom / 100})`; };
  const zoomInput = el('input', { type: 'range', min: 50, max: 250, step: 10, value: 100,
    oninput: () => { zoom = Number(zoomInput.value); place(); } });
  const chooser = fileInput('image/*');
  chooser.addEventListener('change', () => {
    const file = chooser.files?.[0];
    if (!file) return;
    examinePhoto(file).then((seen) => {
      if (!seen) { notify('Photo inutilisable : image illisible', true); return; }
      img.src = seen.url;
      verdict.textContent = photoVerdict(seen.warnings, seen.w, seen.h);
    }).catch(reportError);
  });
  const inputs = new Map();
  const rows = students.map((s, i) => el('tr', null, el('td', { className: 'n' }, String(i + 1)), el('td', null, studentName(s)),
    columns.map((c) => {
      const input = markInput(null, c.max, { dataset: { row: i, col: c.key } });
      guardInput(input, { max: c.max, rangeText: c.rangeText, commit: () => true });
      inputs.set(`${s.id}|${c.key}`, input);
      return el('td', null, input);
    })));
  const body = el('div', { className: 'qv-gr-photo-box' },
    el('div', { className: 'qv-gr-photo-side' }, chooser, verdict,
      el('div', null, button('Pivoter', () => { angle = (angle + 90) % 360; place(); }, 'sec'), ' Zoom ', zoomInput),
      el('div', { className: 'qv-gr-photo-frame' }, img),
      para('Aucune reconnaissance d\'écriture n\'est faite : lisez la photo et saisissez les notes. La photo n\'est pas conservée.', 'qv-sh-muted')),
    el('div', { className: 'qv-tscroll' }, el('table', { className: 'qv-grade-grid' },
      el('thead', null, el('tr', null, el('th', null, 'N°'), el('th', null, 'Élève'), columns.map((c) => el('th', null, c.label)))),
      el('tbody', null, rows))));
  return openDialog(title, body, [
    { t: 'Fermer', cls: 'sec' },
    {
      t: 'Vérifier et voir l\'aperçu',
      fn: () => {
        const values = new Map();
        for (const s of students) {
          const v = Object.fromEntries(columns.map((c) => [c.key, inputs.get(`${s.id}|${c.key}`).value.trim()]));
          if (Object.values(v).some(Boolean)) values.set(s.id, v);
        }
        if (!values.size) { notify('Aucune note saisie dans le tableau.', true); return false; }
        build(values).catch(reportError);
        return true;
      },
    },
  ], 1100);
}

export function openGradePhoto(cls, period) {
  const subjects = allowedSubjects(cls);
  if (!subjects.length) { notify('Aucune matière que vous pouvez saisir dans cette classe.', true); return; }
  const pick = subjectSelect(cls);
  openDialog('Saisie par photo', field('Matière', pick), [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Continuer',
      fn: () => {
        const doc = db();
        const subject = subjects.find((s) => s.id === pick.value);
        const scales = sheetScales(doc.school, cls, subject);
        const students = activeStudentsOfClass(doc, cls.id);
        photoDialog(`Saisie assistée par photo — ${cls.lib} — ${subject.lib} — ${periodLabel(doc.school, period)}`, students,
          [{ key: 'cl', label: 'Classe /20', max: scales.cl }, { key: 'co', label: `Composition /${numberText(scales.co)}`, max: scales.co }],
          (values) => {
            // The table becomes a sheet like the downloaded one, read by the same import.
            const sheet = notesSheet(db(), cls, subject, period, 'NOTES', true).rows;
            students.forEach((s, i) => {
              const v = values.get(s.id);
              if (v) { sheet[i + 1][3] = v.cl; sheet[i + 1][4] = v.co; } else sheet[i + 1][1] = sheet[i + 1][2] = sheet[i + 1][6] = '';
            });
            return importSheetRows(cls, subject, period, sheet);
          });
      },
    },
  ], 480);
}
