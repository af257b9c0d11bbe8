// Reading the crosses of a photographed month sheet: the frame of the grid (percent of the image),
// the dark ratio of a sample window inside each cell, the marks that stand out from the sheet's
// background, and the operation that writes the ticked ones as absences. Images are ImageData-like
// { width, height, data } (RGBA bytes); no DOM here.
import { ATT_TEXTS, SHOWN, dayMark, displayName, mayMarkClass, monthTitle, setDayMark } from './attendance_logic.js';

export const FRAME_SLIDERS = [
  { k: 'left', label: 'Gauche', min: 0, max: 60, def: 18 },
  { k: 'right', label: 'Droite', min: 40, max: 100, def: 98 },
  { k: 'top', label: 'Haut', min: 0, max: 60, def: 12 },
  { k: 'bottom', label: 'Bas', min: 40, max: 100, def: 95 },
  { k: 'threshold', label: 'Sensibilité (seuil)', min: 2, max: 30, def: 8 },
];

export const defaultFrame = () => Object.fromEntries(FRAME_SLIDERS.map((s) => [s.k, s.def]));

export const IMPORT_TEXTS = {
  noImage: "Choisissez d'abord une image.",
  badFrame: 'Cadre impossible : la droite doit dépasser la gauche et le bas le haut.',
  none: 'Aucune marque détectée avec cette sensibilité. Ajustez le cadre de la grille ou la sensibilité.',
  nothing: 'Rien de sélectionné.',
};

const DARK = 120;
const SAMPLE_START = 0.22;
const SAMPLE_SIZE = 0.56;

// The grid's box in pixels, or null when the frame is upside down.
export function frameBox(frame, width, height) {
  const x0 = (frame.left / 100) * width;
  const x1 = (frame.right / 100) * width;
  const y0 = (frame.top / 100) * height;
  const y1 = (frame.bottom / 100) * height;
  if (!(x1 > x0) || !(y1 > y0)) return null;
  return { x0, y0, x1, y1 };
}

// Lines of a grid of COLS × ROWS cells in BOX: { xs, ys } (COLS + 1 and ROWS + 1 positions).
export function gridLines(box, cols, rows) {
  const xs = Array.from({ length: cols + 1 }, (_, i) => box.x0 + (i * (box.x1 - box.x0)) / cols);
  const ys = Array.from({ length: rows + 1 }, (_, i) => box.y0 + (i * (box.y1 - box.y0)) / rows);
  return { xs, ys };
}

// Percentage of dark pixels in the window (x, y, w, h) of IMAGE, clipped to the image.
export function darkRatio(image, x, y, w, h) {
  const xa = Math.max(0, Math.floor(x));
  const ya = Math.max(0, Math.floor(y));
  const xb = Math.min(image.width, xa + Math.max(1, Math.floor(w)));
  const yb = Math.min(image.height, ya + Math.max(1, Math.floor(h)));
  let dark = 0;
  let all = 0;
  const { data } = image;
  for (let j = ya; j < yb; j += 1) {
    for (let i = xa, p = (j * image.width + xa) * 4; i < xb; i += 1, p += 4) {
      all += 1;
      if (0.299 * data[p] + 0.587 * data[p + 1] + 0.114 * data[p + 2] < DARK) dark += 1;
    }
  }
  return all ? (100 * dark) / all : 0;
}

/*
 * Every cell of the grid (ROWS students × COLUMNS days, COLUMNS[c].school telling a school day) →
 * the detected marks [{ row, col, ratio, confidence, sure }]. The background is the median ratio of
 * all the cells, so the printed lines and the paper's tint do not count as marks.
 */
export function detectMarks(image, frame, columns, rows) {
  const box = frameBox(frame, image.width, image.height);
  if (!box || !columns.length || !rows) return [];
  const { xs, ys } = gridLines(box, columns.length, rows);
  const ratios = [];
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < columns.length; c += 1) {
      const cw = xs[c + 1] - xs[c];
      const ch = ys[r + 1] - ys[r];
      ratios.push({ row: r, col: c,
        ratio: darkRatio(image, xs[c] + SAMPLE_START * cw, ys[r] + SAMPLE_START * ch, SAMPLE_SIZE * cw, SAMPLE_SIZE * ch) });
    }
  }
  const sorted = ratios.map((x) => x.ratio).sort((a, b) => a - b);
  const background = sorted[Math.floor(sorted.length / 2)];
  const threshold = Number(frame.threshold);
  const marks = [];
  for (const x of ratios) {
    const lift = x.ratio - background;
    if (!columns[x.col].school || lift < 0.6 * threshold) continue;
    marks.push({ ...x, confidence: Math.min(100, Math.round((100 * lift) / (2 * threshold))), sure: lift >= threshold });
  }
  return marks;
}

// The result list: one line per detected mark, pre-ticked only when sure and the cell is empty.
export function proposals(doc, marks, days, students) {
  return marks.map((m) => {
    const student = students[m.row];
    const day = days[m.col];
    const current = dayMark(doc, day.iso, student.id);
    return {
      studentId: student.id, date: day.iso, name: displayName(student), day: day.tip,
      current: current ? SHOWN[current] : '—', confidence: m.confidence, sure: m.sure,
      tick: m.sure && !current,
      confidenceText: `${m.confidence} %${m.sure ? '' : ' (douteux)'}`,
      level: m.confidence >= 70 ? 'high' : m.confidence >= 40 ? 'mid' : 'low',
    };
  });
}

export function summaryText(lines) {
  if (!lines.length) return IMPORT_TEXTS.none;
  const m = lines.filter((l) => l.tick).length;
  return `${lines.length} marque(s) détectée(s) — ${m} proposée(s) comme absence (X). Rien n'est enregistré avant « Appliquer ». `
    + 'Les cases déjà renseignées ne sont jamais modifiées sans votre coche.';
}

/*
 * "Appliquer la sélection": every ticked cell (CELLS: [{ date, studentId }]) becomes "A" through the
 * same write as a typed mark, and the import is journalled once for the class and month.
 */
export function applyImageMarks(doc, ctx, { classId, month, cells }) {
  const allowed = mayMarkClass(doc, ctx, classId);
  if (allowed !== true) return { ok: false, error: allowed };
  if (!cells.length) return { ok: false, error: IMPORT_TEXTS.nothing };
  let n = 0;
  const quiet = { ...ctx, hooks: {} };
  for (const { date, studentId } of cells) {
    const done = setDayMark(doc, quiet, { classId, date, studentId, value: 'A' });
    if (done.ok) n += 1;
  }
  if (!n) return { ok: false, error: ATT_TEXTS.notSchoolDay };
  const cls = (doc.classes || []).find((c) => c && c.id === classId);
  return {
    ok: true,
    journal: [{
      action: 'Import absences (image)',
      detail: `${cls?.lib || classId} ${monthTitle(doc, month)} : ${n} absence(s) après vérification`,
      extra: { o: 'presence' },
    }],
    notice: `${n} absence(s) enregistrée(s).`,
  };
}
