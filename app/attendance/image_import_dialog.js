// "📷 Importer depuis une image": a photo or scan of the printed month sheet, framed with sliders
// under a red grid of its cells, analysed for crosses, checked by the user, then applied.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { activeStudentsOfClass } from '../academics/classes_logic.js';
import { monthDays, monthTitle } from './attendance_logic.js';
import {
  FRAME_SLIDERS, IMPORT_TEXTS, defaultFrame, frameBox, gridLines, detectMarks, proposals, summaryText, applyImageMarks,
} from './image_import_logic.js';

// The picture is analysed at this longest side: a month of 31 columns keeps cells of 40 pixels or so.
const ANALYSIS_SIDE = 1600;
const SHOWN_WIDTH = 820;

// The chosen file decoded into pixels { width, height, data }, or null when it is no image.
async function loadPixels(file) {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const scale = Math.min(1, ANALYSIS_SIDE / Math.max(img.naturalWidth, img.naturalHeight));
    const width = Math.max(1, Math.round(img.naturalWidth * scale));
    const height = Math.max(1, Math.round(img.naturalHeight * scale));
    const canvas = el('canvas', { width, height });
    const g = canvas.getContext('2d', { willReadFrequently: true });
    g.drawImage(img, 0, 0, width, height);
    return { canvas, image: g.getImageData(0, 0, width, height) };
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

function drawPreview(view, loaded, frame, cols, rows) {
  const { canvas, image } = loaded;
  const scale = Math.min(1, SHOWN_WIDTH / image.width);
  view.width = Math.round(image.width * scale);
  view.height = Math.round(image.height * scale);
  const g = view.getContext('2d');
  g.drawImage(canvas, 0, 0, view.width, view.height);
  const box = frameBox(frame, view.width, view.height);
  if (!box || !cols || !rows) return;
  const { xs, ys } = gridLines(box, cols, rows);
  g.strokeStyle = 'rgba(220, 0, 0, .85)';
  g.lineWidth = 1;
  g.beginPath();
  for (const x of xs) { g.moveTo(x, box.y0); g.lineTo(x, box.y1); }
  for (const y of ys) { g.moveTo(box.x0, y); g.lineTo(box.x1, y); }
  g.stroke();
}

function resultTable(lines) {
  return el('table', { className: 'qv-table qv-img-results' },
    el('thead', null, el('tr', null, ['Appliquer', 'Élève', 'Jour', 'Déjà saisi', 'Confiance'].map((t) => el('th', null, t)))),
    el('tbody', null, lines.map((l, i) => el('tr', { dataset: { sid: l.studentId, date: l.date } },
      el('td', null, el('input', { type: 'checkbox', checked: l.tick, dataset: { line: i }, attrs: { 'aria-label': 'Appliquer' } })),
      el('td', null, l.name), el('td', null, l.day), el('td', null, l.current),
      el('td', { className: `qv-img-conf ${l.level}` }, l.confidenceText)))));
}

export function imageImportDialog(cls, month, ctx) {
  const doc = db();
  const days = monthDays(doc, month);
  const students = activeStudentsOfClass(doc, cls.id);
  const frame = defaultFrame();
  let loaded = null;
  let lines = [];
  const view = el('canvas', { className: 'qv-img-view', attrs: { 'aria-label': 'Image et grille' } });
  const redraw = () => { if (loaded) drawPreview(view, loaded, frame, days.length, students.length); };
  const sliders = FRAME_SLIDERS.map((s) => {
    const shown = el('span', { className: 'qv-img-val' }, String(frame[s.k]));
    const input = el('input', { type: 'range', min: s.min, max: s.max, step: 1, value: frame[s.k], attrs: { 'aria-label': s.label } });
    input.addEventListener('input', () => {
      frame[s.k] = Number(input.value);
      shown.textContent = String(frame[s.k]);
      redraw();
    });
    return el('label', { className: 'qv-img-slider' }, `${s.label} `, input, ' ', shown);
  });
  const results = el('div', { className: 'qv-img-list' });
  const file = el('input', { type: 'file', className: 'qv-input', accept: 'image/*', attrs: { 'aria-label': 'Image de la fiche' } });
  file.addEventListener('change', () => {
    const chosen = file.files?.[0];
    if (!chosen) return;
    void loadPixels(chosen).then((got) => {
      if (!got) { notify('Image illisible.', true); return; }
      loaded = got;
      lines = [];
      results.replaceChildren();
      redraw();
    });
  });
  const analyse = () => {
    if (!loaded) { notify(IMPORT_TEXTS.noImage, true); return; }
    if (!frameBox(frame, 100, 100)) { notify(IMPORT_TEXTS.badFrame, true); return; }
    lines = proposals(db(), detectMarks(loaded.image, frame, days, students.length), days, students);
    results.replaceChildren(el('p', { className: 'qv-hint qv-img-sum' }, summaryText(lines)), lines.length ? resultTable(lines) : null);
  };
  const apply = () => {
    const ticked = [...results.querySelectorAll('input[type=checkbox][data-line]')].filter((b) => b.checked)
      .map((b) => lines[Number(b.dataset.line)]).map((l) => ({ date: l.date, studentId: l.studentId }));
    return finishOperation(applyImageMarks(db(), ctx(), { classId: cls.id, month, cells: ticked })) ? undefined : false;
  };
  const hint = `Photographiez ou numérisez la fiche de présence imprimée de ${cls.lib || ''} (${monthTitle(doc, month)}). `
    + 'Cadrez la grille avec les curseurs (lignes rouges = cases), puis analysez. Toute marque (croix) dans une case est lue '
    + 'comme une absence ; vérifiez et corrigez avant d\'appliquer. Il ne s\'agit pas d\'une reconnaissance d\'écriture : seules '
    + 'les marques sont détectées.';
  void openDialog(`📷 Importer les absences depuis une image — ${cls.lib || ''}`, el('div', { className: 'qv-img-import' },
    el('p', { className: 'qv-hint' }, hint), file, el('div', { className: 'qv-img-sliders' }, sliders),
    el('div', { className: 'qv-img-frame' }, view), toolbar(button('🔎 Analyser', analyse)), results), [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Appliquer la sélection', fn: apply },
  ], 860);
}
