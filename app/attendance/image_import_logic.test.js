import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  darkRatio, detectMarks, frameBox, gridLines, proposals, summaryText, applyImageMarks, defaultFrame, IMPORT_TEXTS,
} from './image_import_logic.js';
import { monthDays } from './attendance_logic.js';
import { takeAddedKeys } from '../core/store/added_keys.js';

// A white sheet of W × H pixels; paint() darkens pixels.
function sheet(w, h) {
  const data = new Uint8ClampedArray(w * h * 4).fill(255);
  const paint = (x, y, rgb = [0, 0, 0]) => { data.set([...rgb, 255], (y * w + x) * 4); };
  return { image: { width: w, height: h, data }, paint };
}

// Cells of 20 × 20 pixels over the whole image: the sample window of a cell is 11 × 11 pixels
// from (4, 4) inside it (22 % and 56 % of 20, floored).
const CELL = 20;
const FULL = { left: 0, right: 100, top: 0, bottom: 100, threshold: 8 };
function markCell(paint, row, col, pixels) {
  for (let n = 0; n < pixels; n += 1) paint(col * CELL + 4 + (n % 11), row * CELL + 4 + Math.floor(n / 11));
}
const school = (n, off = []) => Array.from({ length: n }, (_, i) => ({ school: !off.includes(i) }));

test('luminance below 120 is dark, in a window clipped to the image and at least one pixel wide', () => {
  const cases = [[[119, 119, 119], 100], [[120, 120, 120], 0], [[255, 0, 0], 100], [[0, 0, 255], 100], [[255, 255, 0], 0]];
  for (const [rgb, expected] of cases) {
    const { image, paint } = sheet(2, 2);
    paint(1, 1, rgb);
    assert.equal(darkRatio(image, 1, 1, 0.3, 0.2), expected, rgb.join(','));
  }
  const { image, paint } = sheet(4, 4);
  paint(3, 3);
  assert.equal(darkRatio(image, 2, 2, 10, 10), 25, 'only the 2 × 2 pixels inside the image count');
});

test('marks stand out of the median background by the threshold: sure, doubtful, ignored', () => {
  const { image, paint } = sheet(5 * CELL, 3 * CELL);
  // A printed line through every cell outside its window, and a tinted background in every window.
  for (let x = 0; x < image.width; x += 1) paint(x, 1);
  for (let r = 0; r < 3; r += 1) for (let c = 0; c < 5; c += 1) markCell(paint, r, c, 2);
  markCell(paint, 1, 2, 121);     // full window: 100 %
  markCell(paint, 2, 0, 12);      // 9.9 %: sure (8.3 above the background)
  markCell(paint, 0, 1, 9);       // 7.4 %: doubtful (5.8 above)
  markCell(paint, 0, 3, 7);       // 5.8 %: below 0.6 × 8 above the background
  markCell(paint, 2, 4, 121);     // a non-school day
  const marks = detectMarks(image, FULL, school(5, [4]), 3);
  assert.deepEqual(marks.map((m) => [m.row, m.col, m.confidence, m.sure]), [[0, 1, 36, false], [1, 2, 100, true], [2, 0, 52, true]]);
  assert.equal(detectMarks(image, { ...FULL, threshold: 30 }, school(5, [4]), 3).length, 1, 'a higher threshold keeps the full cross');
});

test('the frame places the grid: default margins, lines, and an impossible frame', () => {
  const box = frameBox(defaultFrame(), 1000, 500);
  assert.deepEqual(box, { x0: 180, y0: 60, x1: 980, y1: 475 });
  const { xs, ys } = gridLines(box, 4, 2);
  assert.deepEqual(xs, [180, 380, 580, 780, 980]);
  assert.deepEqual(ys, [60, 267.5, 475]);
  assert.equal(frameBox({ ...defaultFrame(), left: 60, right: 40 }, 100, 100), null);
  const { image, paint } = sheet(4 * CELL, 2 * CELL);
  markCell(paint, 0, 0, 121);
  assert.deepEqual(detectMarks(image, { ...FULL, left: 60, right: 40 }, school(4), 2), []);
  // Framed on the right half only, the cross on the left is outside the grid.
  assert.deepEqual(detectMarks(image, { ...FULL, left: 50 }, school(2), 2), []);
  assert.equal(detectMarks(image, FULL, school(4), 2).length, 1);
});

function doc() {
  return {
    school: { annee: '2026 - 2027' },
    edt: { jours: [1, 2, 3, 4, 5, 6], periodes: [], slots: [] },
    classes: [{ id: 'c1', lib: '6e A', niveau: 7 }],
    students: [{ id: 's1', nom: 'Sawadogo', prenoms: 'Awa', classId: 'c1' }, { id: 's2', nom: 'Zongo', prenoms: 'Ali', classId: 'c1' }],
    users: [],
    attS: { '2026-11-03|s2': 'R' },
    attSeance: {},
  };
}
const sec = { id: 'u2', login: 'sec', role: 'S' };
const ctx = (user) => ({ user, hooks: {}, now: '2026-11-30T08:00:00.000Z' });

test('the list pre-ticks sure marks of empty cells and sums them up', () => {
  const d = doc();
  const days = monthDays(d, 2);
  const students = d.students;
  const lines = proposals(d, [
    { row: 0, col: 1, confidence: 100, sure: true }, { row: 1, col: 2, confidence: 80, sure: true },
    { row: 0, col: 3, confidence: 45, sure: false },
  ], days, students);
  assert.deepEqual(lines.map((l) => [l.name, l.day, l.current, l.tick, l.confidenceText, l.level]), [
    ['Awa SAWADOGO', 'Lundi 2', '—', true, '100 %', 'high'],
    ['Ali ZONGO', 'Mardi 3', 'R', false, '80 %', 'high'],
    ['Awa SAWADOGO', 'Mercredi 4', '—', false, '45 % (douteux)', 'mid'],
  ]);
  assert.equal(summaryText(lines), "3 marque(s) détectée(s) — 1 proposée(s) comme absence (X). Rien n'est enregistré avant « Appliquer ». Les cases déjà renseignées ne sont jamais modifiées sans votre coche.");
  assert.equal(summaryText([]), IMPORT_TEXTS.none);
});

test('applying writes the ticked cells as absences, overwriting, journalled once', () => {
  const d = doc();
  takeAddedKeys(d.attS);
  const cells = [{ date: '2026-11-02', studentId: 's1' }, { date: '2026-11-03', studentId: 's2' }];
  assert.equal(applyImageMarks(d, ctx(sec), { classId: 'c1', month: 2, cells: [] }).error, 'Rien de sélectionné.');
  assert.equal(applyImageMarks(d, ctx({ id: 'u5', login: 'compta', role: 'C' }), { classId: 'c1', month: 2, cells }).ok, false);
  assert.deepEqual(d.attS, { '2026-11-03|s2': 'R' }, 'a refusal changes nothing');
  const done = applyImageMarks(d, ctx(sec), { classId: 'c1', month: 2, cells });
  assert.deepEqual(d.attS, { '2026-11-02|s1': 'A', '2026-11-03|s2': 'A' });
  assert.deepEqual(done.journal.map((j) => [j.action, j.detail]), [['Import absences (image)', '6e A Novembre 2026 : 2 absence(s) après vérification']]);
  assert.equal(done.notice, '2 absence(s) enregistrée(s).');
  assert.deepEqual([...takeAddedKeys(d.attS)].sort(), ['2026-11-02|s1', '2026-11-03|s2']);
});
