// The report card as blocks of the Word writer (docx_writer.js), from the card record of
// report_cards_logic.js: the official layout in the theme's colours, sized to its page.
import { HALF_WIDTH, CARD_HEIGHT, DEFAULT_SIZE } from '../core/formats/docx_writer.js';
import { CARD_TEXTS, blockStyles, distinctionBoxes, summaryPieces } from './report_cards_logic.js';

// Twips, sizes in half-points. The height a card will take is reckoned, not measured: generously.
const CELL_MARGIN = 57; // the writer's left and right margin of a cell
const TWIPS_PER_MM = 56.7;
const LINE = 1.2; // a line's height over its font size
const CHAR = 0.5; // the mean width of a character over the font size
const ROW_RULES = 15; // borders and rounding per table row
const ROW_MAX = 510; // 9 mm: what a body row may grow to on half a landscape sheet

/*
 * The boxes of the Word card. "☑" has an emoji form, which LibreOffice draws from a colour emoji
 * font and prints blank; "☒" and "☐" have none, are in Segoe UI Symbol on every Windows and in
 * the usual fonts elsewhere, and "☒" is the ticked box of Word's own check boxes.
 */
export const WORD_BOX = { on: '☒', off: '☐', font: 'Segoe UI Symbol' };

const wordBoxRuns = ([on, label]) => [{ t: on ? WORD_BOX.on : WORD_BOX.off, font: WORD_BOX.font }, { t: ` ${label}` }];

/*
 * Every size of the blocks times K: run sizes (half-points, the writer's default when unset),
 * spacing, row heights and pictures; the table widths are given by the caller. A card laid out for
 * half a landscape sheet so fills a portrait one, as the printed card does.
 */
export function scaleWordBlocks(blocks, k, base = DEFAULT_SIZE) {
  const n = (v) => Math.round(v * k);
  const run = (r) => {
    if (!r || typeof r !== 'object') return r;
    if (r.pic) return { ...r, mm: r.mm && r.mm * k, float: r.float && { x: r.float.x * k, y: r.float.y * k } };
    return r.size ? { ...r, size: n(r.size) } : r;
  };
  const node = (b, size) => {
    const own = b.size ?? size;
    const out = { ...b };
    if (b.p !== undefined || b.blocks) out.size = n(own);
    for (const key of ['before', 'after', 'line']) if (b[key]) out[key] = n(b[key]);
    if (Array.isArray(b.p)) out.p = b.p.map(run);
    if (b.blocks) out.blocks = b.blocks.map((x) => node(x, own));
    if (b.table) {
      out.table = b.table.map((row) => {
        const cells = Array.isArray(row) ? row : row.cells;
        const scaledCells = cells.map((c) => node(c, own));
        return Array.isArray(row) ? scaledCells : { ...row, cells: scaledCells, ...(row.h ? { h: n(row.h) } : {}) };
      });
    }
    return out;
  };
  return blocks.map((b) => node(b, base));
}

// Twips the longest word of TEXT takes at SIZE half-points, bold, reckoned wide: Word cuts a word
// that does not fit its cell.
const longestWordTwips = (text, size) => Math.max(0, ...String(text ?? '').split(/\s+/).map((w) => w.length)) * size * 10 * 0.62;

/*
 * The column widths of a card's table in the Word card, WIDTH twips in all, at the writer's
 * default size: the layout's shares, the labels a little wider (Word wraps sooner than the page),
 * and every column at least as wide as its longest word, the room taken from the columns that
 * have more than they need.
 */
export function wordColumnWidths(t, width, size = DEFAULT_SIZE) {
  const share = t.widths.slice();
  if (share.length > 4) {
    share[0] += 6;
    share[share.length - 1] -= 6;
  }
  const sum = share.reduce((a, b) => a + b, 0);
  const widths = share.map((w) => Math.floor((w * width) / sum));
  const texts = (c) => [t.head[0][c], ...t.rows.map((r) => r[c]), t.total?.[c]];
  const need = widths.map((_, c) => Math.ceil(Math.max(...texts(c).map((v) => longestWordTwips(v, size)))) + 2 * CELL_MARGIN + 20);
  let missing = 0;
  widths.forEach((w, c) => {
    if (w < need[c]) {
      missing += need[c] - w;
      widths[c] = need[c];
    }
  });
  const slack = widths.map((w, c) => Math.max(0, w - need[c]));
  const spare = slack.reduce((a, b) => a + b, 0);
  if (missing && spare) widths.forEach((w, c) => { widths[c] = w - Math.floor((missing * slack[c]) / spare); });
  widths[0] += width - widths.reduce((a, b) => a + b, 0);
  return widths;
}

// ---------------------------------------------------------------- heights, reckoned

const runsOf = (p) => (Array.isArray(p) ? p : [p]).filter((r) => r !== null && r !== undefined);

function paragraphTwips(block, width, inherited) {
  const size = block.size ?? inherited;
  const runs = runsOf(block.p);
  const sizes = runs.map((r) => (typeof r === 'object' && r.size) || size);
  const text = runs.map((r) => (typeof r !== 'object' ? String(r) : r.pic ? '' : String(r.t ?? ''))).join('');
  const pictures = runs.filter((r) => typeof r === 'object' && r.pic && !r.float).map((r) => (r.mm || 20) * TWIPS_PER_MM);
  const big = Math.max(size, ...sizes);
  const lines = text.split('\n').reduce((n, piece) => n + Math.max(1, Math.ceil((piece.length * big * 10 * CHAR) / Math.max(1, width))), 0);
  return Math.max(lines * big * 10 * LINE, ...pictures) + (block.before || 0) + (block.after || 0);
}

function cellTwips(cell, width, inherited) {
  if (cell.vmerge === 'continue') return 0;
  const size = cell.size ?? inherited;
  const inner = width - 2 * CELL_MARGIN;
  if (cell.blocks) return cell.blocks.reduce((h, b) => h + blockTwips(b, inner, size), 0);
  return paragraphTwips(cell, inner, size);
}

function rowTwips(row, widths, inherited) {
  const cells = Array.isArray(row) ? row : row.cells;
  let col = 0;
  let high = 0;
  for (const cell of cells) {
    const span = cell.span || 1;
    const w = cell.w ?? widths.slice(col, col + span).reduce((a, b) => a + b, 0);
    high = Math.max(high, cellTwips(cell, w, inherited));
    col += span;
  }
  if (!Array.isArray(row) && row.h) high = row.exact ? row.h : Math.max(high, row.h);
  return high + ROW_RULES;
}

// The height Word will give BLOCKS, reckoned from their text, sizes and widths (a little high).
export function blockTwips(block, width, inherited = DEFAULT_SIZE) {
  if (block.table) return block.table.reduce((h, row) => h + rowTwips(row, block.widths || [width], block.size ?? inherited), 0);
  return paragraphTwips(block, width, inherited);
}

/*
 * The body rows of the marks table (not the spacers) made taller, all alike, text in their middle,
 * so that the card takes about HEIGHT, as the printed card fills its page; rows stop at ROW_MAX
 * times K (a class of four subjects gets no giant rows) and a card already that tall is left.
 */
function fillHeight(blocks, marksAt, headRows, width, height, k) {
  const total = blocks.reduce((h, b) => h + blockTwips(b, width), 0);
  const marks = blocks[marksAt];
  const body = marks.table.slice(headRows).filter((row) => !row.exact);
  const extra = (height * 0.93 - total) / Math.max(1, body.length);
  if (extra <= 0) return blocks;
  for (const row of body) {
    const natural = rowTwips(row, marks.widths, DEFAULT_SIZE) - ROW_RULES;
    row.h = Math.round(Math.max(natural, Math.min(natural + extra, ROW_MAX * k)));
    row.cells = row.cells.map((cell) => ({ ...cell, valign: 'center' }));
  }
  return blocks;
}

/*
 * One card as blocks of the Word writer, WIDTH twips wide, in the theme's colours: header,
 * identity, table, total, summary, council box with distinctions and director, footer.
 */
export function cardWordBlocks(card, width, hasImages = {}) {
  const st = blockStyles(card.theme);
  const dark = card.theme.style === 'bw' ? '000000' : card.theme.dark;
  const half = Math.floor(width / 2);
  const cellOf = (style, extra = {}) => ({ fill: style.fill, color: style.color, borders: style.borders, ...extra });
  const lines = (texts, opts = {}) => texts.map((t, i) => ({ p: t, size: opts.size?.(i) ?? 15, b: opts.b?.(i), i: opts.i?.(i), align: opts.align }));
  const blocks = [];
  const logo = hasImages.logo ? [{ p: [{ pic: 'logo', mm: 18 }], align: 'center' }] : [{ p: '' }];
  const hl = Math.floor(width * 0.42);
  const hm = Math.floor(width * 0.18);
  blocks.push({
    table: [[
      { w: hl, blocks: lines(card.leftHeader, { size: (i) => (i === 2 ? 18 : 13), b: (i) => i === 2 || i === 0 }) },
      { w: hm, blocks: logo },
      { w: width - hl - hm, blocks: lines([...card.rightHeader, `Année Scolaire : ${card.year}`],
        { size: () => 13, b: (i) => i === 0 || i === 3, i: (i) => i === 2, align: 'center' }) },
    ]],
    widths: [hl, hm, width - hl - hm],
  });
  blocks.push({ table: [[cellOf(st.title, { w: width, p: [{ t: card.title, b: true, size: 18 }], align: 'center' })]], widths: [width] });
  const third = Math.floor(width / 3);
  blocks.push({
    table: [[{ w: third, p: `Classe : ${card.className}` }, { w: third, p: card.size ? `Effectifs : ${card.size}` : '' },
      { w: width - 2 * third, p: card.periodText, align: 'right' }]],
    widths: [third, third, width - 2 * third],
  });
  blocks.push({ table: [[cellOf(st.name, { w: width, p: [{ t: card.name, b: true, size: 18 }] })]], widths: [width] });
  const t = card.table;
  // Wider than half a landscape sheet (one card on a portrait page): everything grows with it.
  const k = width > HALF_WIDTH * 1.01 ? width / HALF_WIDTH : 1;
  const widths = wordColumnWidths(t, width, DEFAULT_SIZE * k);
  const head = t.head[0];
  const headRows = [];
  if (t.group) {
    const top = [];
    for (let c = 0; c < head.length; c += 1) {
      if (c === t.group.from) {
        top.push(cellOf(st.head, { span: t.group.span, p: [{ t: t.group.label, b: true }], align: 'center' }));
        c += t.group.span - 1;
      } else top.push(cellOf(st.head, { vmerge: 'restart', p: [{ t: head[c], b: true }], align: 'center', valign: 'center' }));
    }
    headRows.push({ cells: top, header: true });
    headRows.push({ cells: head.map((h, c) => (c >= t.group.from && c < t.group.from + t.group.span
      ? cellOf(st.head, { p: [{ t: h, b: true }], align: 'center' }) : cellOf(st.head, { vmerge: 'continue' }))), header: true });
  } else headRows.push({ cells: head.map((h) => cellOf(st.head, { p: [{ t: h, b: true }], align: 'center' })), header: true });
  const bodyRows = [];
  t.rows.forEach((cells, r) => {
    if (r > 0 && t.groups[r] !== t.groups[r - 1]) bodyRows.push({ cells: head.map(() => cellOf(st.body, { p: '' })), h: 80, exact: true });
    const fill = st.body.zebra && r % 2 ? st.body.zebra : undefined;
    bodyRows.push({
      cells: cells.map((v, c) => cellOf(st.body, { fill, p: [{ t: v, i: c === cells.length - 1 && c > 1 }], align: c === 0 ? 'left' : 'center' })),
    });
  });
  const marksAt = blocks.length;
  blocks.push({ table: [...headRows, ...bodyRows], widths });
  blocks.push({ table: [{ cells: t.total.map((v) => cellOf(st.total, { p: [{ t: v, b: true }], align: 'center' })) }], widths });
  const { first, second } = summaryPieces(card);
  const runs = (pieces) => pieces.flatMap(([label, value], i) => [{ t: (i ? '    ' : '') + label }, { t: value, b: true, color: dark }]);
  if (first.length) blocks.push({ p: runs(first), before: 60, size: 16 });
  if (second.length) blocks.push({ p: runs(second), size: 16 });
  blocks.push({ table: [[cellOf(st.band, { w: width, p: [{ t: CARD_TEXTS.council, b: true }], align: 'center' })]], widths: [width] });
  const obs = [card.observation.text, card.attendance, card.advice ? `Conseil : ${card.advice}` : ''].filter(Boolean);
  // The stamp and the code float over the director's box, so that they take no height.
  const floats = [];
  if (hasImages.cachet) floats.push({ pic: 'cachet', mm: 26, float: { x: 2, y: -4 }, behind: true });
  if (card.qr && hasImages.qr) floats.push({ pic: 'qr', mm: 14, float: { x: 25, y: 2 } });
  const dirWidth = Math.floor(width * 0.3);
  const boxMid = Math.floor(width * 0.2);
  const boxLeft = width - dirWidth - boxMid;
  blocks.push({
    table: [{
      h: 1300,
      cells: [
        cellOf(st.box, { w: boxLeft, blocks: (obs.length ? obs : ['']).map((p) => ({ p, i: true })) }),
        cellOf(st.box, { w: boxMid, blocks: distinctionBoxes(card.distinctions).map((box) => ({ p: wordBoxRuns(box), size: 14 })) }),
        cellOf(st.box, { w: dirWidth, blocks: [{ p: [{ t: 'LE DIRECTEUR', b: true }, ...floats], align: 'center' },
          { p: card.director, align: 'center', before: 400 }, ...(floats.some((f) => f.pic === 'qr') ? [{ p: 'Notes en ligne', size: 11, align: 'right', before: 200 }] : [])] }),
      ],
    }],
    widths: [boxLeft, boxMid, dirWidth],
  });
  const footer = [{ w: half, blocks: [{ p: card.showTeacher ? `Le titulaire : ${card.teacher}` : '', size: 14 }, { p: card.nb, size: 13 }] },
    { w: width - half, p: [{ t: card.date, i: true }], align: 'right' }];
  blocks.push({ table: [footer], widths: [half, width - half] });
  const sized = k > 1 ? scaleWordBlocks(blocks, k) : blocks;
  return fillHeight(sized, marksAt, headRows.length, width, k > 1 ? CARD_HEIGHT.one : CARD_HEIGHT.two, k);
}
