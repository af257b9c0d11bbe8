// Rebuilding a class's timetable from a file: the table found in a Word document's grid or in a
// PDF page's text items (with their positions), the subjects recognised in its cells, its rows
// matched to the periods, and the slots that follow. Pure: the readers hand in grids and items.
import { lessonPeriods, workingDays } from './timetable_logic.js';

export const IMPORT_TEXTS = {
  noTable: 'aucun tableau d\'emploi du temps (jours Lundi, Mardi…) trouvé dans ce fichier',
  wrongKind: 'choisissez un fichier PDF ou Word (.docx)',
};

// Lower case, no accents, every run of other characters one space.
export function norm(text) {
  return String(text ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, ' ').trim();
}

const DAYS = { lundi: 1, mardi: 2, mercredi: 3, jeudi: 4, vendredi: 5, samedi: 6 };
// The weekday a text names by its first word (1 Monday … 6 Saturday), 0 for none.
export const dayOf = (text) => DAYS[norm(text).split(' ')[0]] || 0;

const BREAK_WORDS = new Set(['recre', 'recreation', 'pause', 'cantine', 'dejeuner', 'priere', 'interclasse']);
export const isBreakLabel = (text) => norm(text).split(' ').some((w) => BREAK_WORDS.has(w));

const TIME = /(\d{1,2})\s*[hH:]\s*(\d{0,2})/;
export const beginsWithTime = (text) => new RegExp('^\\s*' + TIME.source).test(String(text ?? ''));
// Minutes of the first time written anywhere in a text ("10h15" → 615), null without one.
export function startMinutes(text) {
  const m = TIME.exec(String(text ?? ''));
  return m ? Number(m[1]) * 60 + Number(m[2] || 0) : null;
}

const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();

// ---------------------------------------------------------------- a Word table

// The rows of a grid read in one orientation, or null when no row names two weekdays.
function gridTable(grid) {
  const head = grid.findIndex((row) => row.filter((cell) => dayOf(cell)).length >= 2);
  if (head < 0) return null;
  const columns = [];
  grid[head].forEach((cell, c) => { if (dayOf(cell)) columns.push({ c, day: dayOf(cell) }); });
  const first = columns[0].c;
  const rows = [];
  for (const row of grid.slice(head + 1)) {
    const label = collapse(row.slice(0, first).join(' '));
    const cells = {};
    for (const { c, day } of columns) {
      const text = String(row[c] ?? '').trim();
      if (text && !cells[day]) cells[day] = text;
    }
    rows.push(finishRow(label, cells));
  }
  return rows.filter((r) => r.label || Object.keys(r.cells).length);
}

function finishRow(label, cells) {
  const texts = Object.values(cells);
  // One cell is enough: a break spanning every day is one merged cell in a PDF.
  const allBreak = texts.length >= 1 && texts.every((t) => norm(t) === norm(texts[0])) && isBreakLabel(texts[0]);
  return { label, pause: isBreakLabel(label) || allBreak, cells };
}

function transpose(grid) {
  const width = Math.max(0, ...grid.map((r) => r.length));
  return Array.from({ length: width }, (_, c) => grid.map((row) => String(row[c] ?? '')));
}

// A Word table's grid (rows of cell texts) as a timetable: as it stands, or days as rows.
export function tableOf(grid) {
  return gridTable(grid) || gridTable(transpose(grid)) || [];
}

// ---------------------------------------------------------------- a PDF page

const visible = (item) => item && typeof item.s === 'string' && item.s.trim() !== '' && Number.isFinite(item.x) && Number.isFinite(item.y);
const topDown = (a, b) => b.y - a.y || a.x - b.x;
const endsWithJoiner = (text) => /(-|–|—|\bà|\ba)\s*$/i.test(text);
const endsWithDash = (text) => /[-–—]\s*$/.test(text);
const beginsWithLetter = (text) => /^\s*[a-zé]/i.test(text);
const sizeOf = (item) => (Number(item.size) > 0 ? Number(item.size) : 10);

function joinsLabel(item, previous) {
  const time = beginsWithTime(item.s);
  const previousTime = beginsWithTime(previous.s);
  const gap = previous.y - item.y;
  if (time && endsWithJoiner(previous.s)) return true;
  if (!time && !previousTime && gap <= Math.max(1.6 * sizeOf(item), 11)) return true;
  return !time && previousTime && !beginsWithLetter(item.s) && gap <= Math.max(1.4 * sizeOf(item), 11) && endsWithDash(previous.s);
}

/*
 * A PDF reader joins the texts of neighbouring table cells on one line into one item when they
 * sit close. Each word of an item gets a position estimated from the item's width (w) and its
 * characters, and the words of one item that fall in the same column are joined back.
 */
function wordsOf(item) {
  const text = item.s;
  const width = Number(item.w);
  if (!(width > 0) || !/\S\s+\S/.test(text.trim())) return [{ ...item, s: text.trim(), from: item }];
  const per = width / text.length;
  return [...text.matchAll(/\S+/g)].map((m) => ({ x: item.x + m.index * per, y: item.y, s: m[0], size: item.size, from: item }));
}

function regroup(words, columnAt) {
  const out = [];
  let last = null;
  for (const word of words) {
    const column = columnAt(word.x);
    if (last && last.from === word.from && last.column === column) last.s += ' ' + word.s;
    else out.push(last = { x: word.x, y: word.y, s: word.s, size: word.size, from: word.from, column });
  }
  return out;
}

/*
 * The timetable of one page's text items {x, y (upwards), s, size, w (width, optional)}: { rows, heading } where heading
 * is the text above the header row, or null when no header row names two weekdays.
 */
export function pdfTable(pageItems) {
  const words = (pageItems || []).filter(visible).flatMap(wordsOf);
  const days = words.filter((i) => dayOf(i.s)).sort(topDown);
  if (days.length < 2) return null;
  const topY = days[0].y;
  const header = [];
  for (const item of days.filter((i) => Math.abs(i.y - topY) <= Math.max(3, sizeOf(i))).sort((a, b) => a.x - b.x)) {
    if (header.length && dayOf(header[header.length - 1].s) === dayOf(item.s)) continue;
    header.push(item);
  }
  if (header.length < 2) return null;
  // Each column starts a little before its heading, by the gap to the heading on its left: the
  // columns of a real table differ in width, and headings are often centred over left-set cells.
  const gapBefore = (j) => (j ? header[j].x - header[j - 1].x : header[1].x - header[0].x);
  const starts = header.map((h, j) => h.x - 0.45 * gapBefore(j));
  const columnOf = (x) => {
    let found = -1;
    starts.forEach((s, j) => { if (s <= x) found = j; });
    return found;
  };
  const items = regroup(words, (x) => (x < starts[0] ? -1 : columnOf(x)));
  const body = items.filter((i) => i.y < topY - 2).sort(topDown);
  const groups = [];
  let previous = null;
  for (const item of body.filter((i) => i.x < starts[0])) {
    if (previous && joinsLabel(item, previous)) groups[groups.length - 1].texts.push(item.s);
    else groups.push({ texts: [item.s], top: item.y });
    previous = item;
  }
  const rows = groups.map((g) => ({ label: collapse(g.texts.join(' ')), top: g.top, pieces: {} }));
  for (const item of body.filter((i) => i.x >= starts[0])) {
    const row = rows.filter((r) => r.top + 0.7 * sizeOf(item) >= item.y).pop();
    if (!row) continue;
    const day = dayOf(header[columnOf(item.x)].s);
    const cell = row.pieces[day] || (row.pieces[day] = { lines: [], lastY: null });
    if (cell.lastY !== null && cell.lastY - item.y < 0.5 * sizeOf(item)) cell.lines[cell.lines.length - 1] += ' ' + item.s.trim();
    else cell.lines.push(item.s.trim());
    cell.lastY = item.y;
  }
  const table = rows.map((r) => {
    const cells = {};
    for (const [day, cell] of Object.entries(r.pieces)) cells[day] = cell.lines.join('\n');
    return finishRow(r.label, cells);
  }).filter((r) => r.label || Object.keys(r.cells).length);
  const heading = norm(items.filter((i) => i.y >= topY).sort(topDown).map((i) => i.s).join(' '));
  return { rows: table, heading };
}

// ---------------------------------------------------------------- choosing a table

/*
 * candidates: [{ rows, context }] in file order. The first whose context holds the class's name,
 * else the first: { table, count, byName }, or an error when no candidate has rows.
 */
export function chooseTable(candidates, cls) {
  const found = candidates.filter((c) => c && c.rows && c.rows.length);
  if (!found.length) return { error: IMPORT_TEXTS.noTable };
  const name = norm(cls?.lib);
  const named = name ? found.find((c) => ` ${c.context} `.includes(` ${name} `) || c.context.includes(name)) : null;
  return { table: (named || found[0]).rows, count: found.length, byName: !!named };
}

// ---------------------------------------------------------------- subjects and slots

const ABBREVIATIONS = {
  maths: 'mathematiques', math: 'mathematiques', ecm: 'education civique et morale', ec: 'education civique',
  hg: 'histoire geographie', svt: 'biologie', sn: 'sciences d observation', pc: 'physique chimie', ang: 'anglais',
  fr: 'francais', eps: 'eps',
};

function candidatesOf(text) {
  const lines = String(text ?? '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return [lines.join(' '), lines.join(''), ...lines, lines[0] || '', lines.slice(0, 2).join('')];
}

// The class's subject a cell names (subjects in stored order), or null.
export function recogniseSubject(text, subjects) {
  const named = subjects.map((s) => ({ s, n: norm(s.lib), g: norm(s.groupe) }));
  for (const candidate of candidatesOf(text)) {
    let c = norm(candidate);
    if (!c) continue;
    c = ABBREVIATIONS[c] || c;
    const hit = named.find((x) => x.n === c) ||
      named.find((x) => x.n.length >= 3 && c.length >= 3 && (x.n.startsWith(c) || c.startsWith(x.n))) ||
      named.find((x) => x.n.length >= 4 && c.includes(x.n)) ||
      named.find((x) => x.g && x.g === c);
    if (hit) return hit.s;
  }
  return null;
}

/*
 * The slots a table gives a class: { slots, unrecognised (cell texts), withoutPeriod (rows) }.
 * Rows go to the periods that start at their time when every row can be placed so; otherwise in
 * order, the i-th row to the i-th lesson period.
 */
export function buildSlots(doc, table, classId) {
  const periods = lessonPeriods(doc);
  const subjects = (doc.subjects || []).filter((s) => s && s.classId === classId);
  const days = workingDays(doc);
  const used = table.filter((r) => !r.pause && Object.keys(r.cells).length);
  let placed = null;
  const minutes = used.map((r) => startMinutes(r.label));
  if (used.length && minutes.every((m) => m !== null)) {
    const byTime = minutes.map((m) => periods.find((p) => p.start === m) || null);
    if (byTime.every(Boolean) && new Set(byTime.map((p) => p.index)).size === byTime.length) placed = byTime;
  }
  if (!placed) placed = used.map((_, i) => periods[i] || null);
  const slots = [];
  const unrecognised = [];
  used.forEach((row, i) => {
    const period = placed[i];
    if (!period) return;
    for (const [key, text] of Object.entries(row.cells)) {
      const jour = Number(key);
      if (!days.includes(jour)) continue;
      const subject = recogniseSubject(text, subjects);
      if (subject) slots.push({ classId, jour, periode: period.index, subjectId: subject.id });
      else unrecognised.push(collapse(text).slice(0, 40));
    }
  });
  return { slots, unrecognised, withoutPeriod: placed.filter((p) => !p).length };
}

// The question asked before an import replaces a class's grid.
export function importQuestion(result, chosen, lib) {
  let text = `${result.slots.length} cours reconnus pour ${lib}`;
  if (chosen.count > 1 && !chosen.byName) text += ` (le fichier contient ${chosen.count} tableaux : le premier a été pris)`;
  const distinct = [...new Set(result.unrecognised)];
  if (distinct.length) text += `. Non reconnus (${result.unrecognised.length}) : ${distinct.slice(0, 8).join(', ')}`;
  if (result.withoutPeriod) text += `. ${result.withoutPeriod} ligne(s) du fichier sans horaire correspondant dans la grille`;
  return text + `. Remplacer l'emploi du temps de ${lib} ?`;
}
