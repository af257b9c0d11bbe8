// Word documents (.docx) for report cards: one card per portrait page, or two side by side on
// a landscape page. Each card ("item") is described as plain records, drawn here as WordprocessingML:
//
//   item   = [block…] or {blocks: [block…]}
//   block  = paragraph {p: runs or text, align ("left", "center", "right", "both"), before, after,
//                       line (exact line height, twips), keepNext, and run defaults size, b, i, u, color}
//          | table {table: [row…], widths: [twips…], borders (none by default), cellMargin (left and
//                   right, twips, default 57), align ("left", "center", "right")}
//   row    = [cell…] or {cells: [cell…], h (twips), exact (height exact rather than at least), header}
//   cell   = {blocks | p | text, w (twips), span, vmerge ("restart" or "continue"), borders, fill,
//             margins (twips: a number or {top, left, bottom, right}), valign, and paragraph defaults}
//   run    = text | {t, b, i, u, color, size (half-points), font, caps}
//          | picture {pic: "logo", "cachet" or "qr", mm (longer side) or w and h (mm),
//                     float: {x, y} (mm from the column and the paragraph), behind}
//   border = "single", "double", "dashed", "none"… or {val, sz (eighths of a point), color}. A table's
//            borders are one border or {top, left, bottom, right, inside, all}; a cell's are one border
//            or {top, left, bottom, right, all}, the sides it leaves out following the table.
// Text in "\n" gives a line break and "\t" a tab. Pictures come from the options, each once per file.
import { zipStored, DOCUMENT_TIMESTAMP, toBytes } from './zip.js';
import { escapeXml, dataUrlImage, imageSize } from './xml.js';

export const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS = {
  w: 'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
  r: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  wp: 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
  a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  pic: 'http://schemas.openxmlformats.org/drawingml/2006/picture',
};
const PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const REL_TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';

const PAGE_LONG = 16838;
const PAGE_SHORT = 11906;
const PORTRAIT_MARGIN = 567;
const LANDSCAPE_MARGIN = 360;
const GUTTER = 400;
export const HALF_WIDTH = Math.floor((PAGE_LONG - 2 * LANDSCAPE_MARGIN - GUTTER) / 2);
// The height a card may take: half a landscape page, or a portrait page, less the margins.
export const CARD_HEIGHT = { two: PAGE_SHORT - 2 * LANDSCAPE_MARGIN, one: PAGE_LONG - 2 * PORTRAIT_MARGIN };
export const DEFAULT_SIZE = 15; // half-points, for runs that give none
const EMU_PER_MM = 36000;

const PICTURES = {
  qr: { id: 'rIdQr', base: 'qr' },
  logo: { id: 'rIdLogo', base: 'logo' },
  cachet: { id: 'rIdCachet', base: 'cachet' },
};

// A picture given as a data URL, as {bytes, ext} or, for the code picture, as PNG bytes.
function pictureOf(value, name) {
  if (!value) return null;
  if (typeof value === 'string') return dataUrlImage(value);
  if (value.bytes) return { bytes: toBytes(value.bytes), ext: value.ext === 'png' ? 'png' : 'jpg' };
  return name === 'qr' ? { bytes: toBytes(value), ext: 'png' } : null;
}

const color = (c) => String(c).replace(/^#/, '').toUpperCase();
const onOff = (on, tag) => (on ? '<w:' + tag + '/>' : '');

function runProps(run, ctx) {
  const font = escapeXml(run.font || ctx.font);
  const size = run.size || ctx.size || DEFAULT_SIZE;
  let x = '<w:rFonts w:ascii="' + font + '" w:hAnsi="' + font + '" w:cs="' + font + '" w:eastAsia="' + font + '"/>';
  x += onOff(run.b ?? ctx.b, 'b') + onOff(run.i ?? ctx.i, 'i') + onOff(run.caps ?? ctx.caps, 'caps');
  const c = run.color ?? ctx.color;
  if (c) x += '<w:color w:val="' + color(c) + '"/>';
  x += '<w:sz w:val="' + size + '"/><w:szCs w:val="' + size + '"/>';
  const u = run.u ?? ctx.u;
  if (u) x += '<w:u w:val="' + (typeof u === 'string' ? u : 'single') + '"/>';
  return '<w:rPr>' + x + '</w:rPr>';
}

function textRun(run, ctx) {
  const pieces = String(run.t ?? '').split(/(\n|\t)/);
  let body = '';
  for (const piece of pieces) {
    if (piece === '\n') body += '<w:br/>';
    else if (piece === '\t') body += '<w:tab/>';
    else if (piece !== '') body += '<w:t xml:space="preserve">' + escapeXml(piece) + '</w:t>';
  }
  return '<w:r>' + runProps(run, ctx) + body + '</w:r>';
}

function pictureRun(run, ctx) {
  const picture = ctx.pictures[run.pic];
  if (!picture) return '';
  const natural = imageSize(picture.bytes) || { w: 1, h: 1 };
  let w = run.w;
  let h = run.h;
  if (run.mm) {
    const longer = Math.max(natural.w, natural.h) || 1;
    w = (run.mm * natural.w) / longer;
    h = (run.mm * natural.h) / longer;
  } else if (w && !h) h = (w * natural.h) / (natural.w || 1);
  else if (h && !w) w = (h * natural.w) / (natural.h || 1);
  const cx = Math.round((w || 20) * EMU_PER_MM);
  const cy = Math.round((h || 20) * EMU_PER_MM);
  const id = ++ctx.counter.drawings;
  const name = PICTURES[run.pic].base;
  const graphic = '<wp:docPr id="' + id + '" name="' + name + id + '"/>'
    + '<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>'
    + '<a:graphic><a:graphicData uri="' + NS.pic + '"><pic:pic>'
    + '<pic:nvPicPr><pic:cNvPr id="' + id + '" name="' + name + '.' + picture.ext + '"/><pic:cNvPicPr/></pic:nvPicPr>'
    + '<pic:blipFill><a:blip r:embed="' + PICTURES[run.pic].id + '"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
    + '<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="' + cx + '" cy="' + cy + '"/></a:xfrm>'
    + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>';
  const extent = '<wp:extent cx="' + cx + '" cy="' + cy + '"/>';
  let drawing;
  if (run.float) {
    const x = Math.round((run.float.x || 0) * EMU_PER_MM);
    const y = Math.round((run.float.y || 0) * EMU_PER_MM);
    drawing = '<wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="' + (251658240 + id)
      + '" behindDoc="' + (run.behind ? 1 : 0) + '" locked="0" layoutInCell="1" allowOverlap="1">'
      + '<wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="column"><wp:posOffset>' + x + '</wp:posOffset></wp:positionH>'
      + '<wp:positionV relativeFrom="paragraph"><wp:posOffset>' + y + '</wp:posOffset></wp:positionV>'
      + extent + '<wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapNone/>' + graphic + '</wp:anchor>';
  } else {
    drawing = '<wp:inline distT="0" distB="0" distL="0" distR="0">' + extent + '<wp:effectExtent l="0" t="0" r="0" b="0"/>' + graphic + '</wp:inline>';
  }
  return '<w:r>' + runProps({}, ctx) + '<w:drawing>' + drawing + '</w:drawing></w:r>';
}

function runXml(run, ctx) {
  if (run === null || run === undefined) return '';
  if (typeof run !== 'object') return textRun({ t: run }, ctx);
  return run.pic ? pictureRun(run, ctx) : textRun(run, ctx);
}

const ALIGN = { left: 'left', center: 'center', centre: 'center', right: 'right', both: 'both', justify: 'both' };
const TABLE_ALIGN = new Set(['left', 'center', 'right']);
const RUN_DEFAULTS = ['size', 'b', 'i', 'u', 'color', 'caps', 'font'];

// Context for the runs of a paragraph: the block's run defaults over the inherited ones.
function inherit(ctx, block) {
  const next = { ...ctx };
  for (const key of RUN_DEFAULTS) if (block[key] !== undefined) next[key] = block[key];
  if (block.align !== undefined) next.align = block.align;
  return next;
}

function paragraphXml(block, parent) {
  const ctx = inherit(parent, block);
  let props = '';
  if (block.keepNext) props += '<w:keepNext/>';
  const line = block.line ? ' w:line="' + block.line + '" w:lineRule="exact"' : ' w:line="240" w:lineRule="auto"';
  props += '<w:spacing w:before="' + (block.before || 0) + '" w:after="' + (block.after || 0) + '"' + line + '/>';
  const jc = ALIGN[ctx.align];
  if (jc) props += '<w:jc w:val="' + jc + '"/>';
  props += runProps({}, ctx); // the paragraph mark, so that an empty line takes the text's height
  const runs = Array.isArray(block.p) ? block.p : [block.p ?? block.text ?? ''];
  return '<w:p><w:pPr>' + props + '</w:pPr>' + runs.map((run) => runXml(run, ctx)).join('') + '</w:p>';
}

function borderOf(line) {
  if (line === null || line === undefined || line === false || line === 'none' || line === 'nil') return { val: 'nil' };
  if (typeof line === 'string') return { val: line, sz: 4, color: 'auto' };
  return { val: line.val || 'single', sz: line.sz ?? 4, color: line.color ? color(line.color) : 'auto' };
}

function borderXml(tag, line) {
  const b = borderOf(line);
  if (b.val === 'nil') return '<w:' + tag + ' w:val="nil"/>';
  return '<w:' + tag + ' w:val="' + b.val + '" w:sz="' + b.sz + '" w:space="0" w:color="' + (b.color === 'auto' ? 'auto' : b.color) + '"/>';
}

const isSideMap = (line) => line && typeof line === 'object' && !line.val && ['top', 'left', 'bottom', 'right', 'all'].some((k) => k in line);

function sides(line, tags) {
  if (isSideMap(line)) {
    return tags.map((tag) => (tag in line || 'all' in line ? borderXml(tag, tag in line ? line[tag] : line.all) : '')).join('');
  }
  return tags.map((tag) => borderXml(tag, line)).join('');
}

// Table borders: one border everywhere, or {top, left, bottom, right, inside, all}; none by default.
function tableBorders(line) {
  const map = isSideMap(line) || (line && typeof line === 'object' && 'inside' in line && !line.val);
  const pick = (side) => (map ? line[side] ?? line.all ?? 'none' : line ?? 'none');
  return ['top', 'left', 'bottom', 'right'].map((tag) => borderXml(tag, pick(tag))).join('')
    + borderXml('insideH', pick('inside')) + borderXml('insideV', pick('inside'));
}

function marginsXml(margins) {
  const m = typeof margins === 'number' ? { top: margins, left: margins, bottom: margins, right: margins } : margins;
  return '<w:tcMar>' + ['top', 'left', 'bottom', 'right'].filter((k) => m[k] !== undefined)
    .map((k) => '<w:' + k + ' w:w="' + m[k] + '" w:type="dxa"/>').join('') + '</w:tcMar>';
}

const VALIGN = { top: 'top', center: 'center', middle: 'center', bottom: 'bottom' };

function cellXml(cell, ctx) {
  const c = cell && typeof cell === 'object' ? cell : { text: cell ?? '' };
  let props = '';
  if (c.w) props += '<w:tcW w:w="' + c.w + '" w:type="dxa"/>';
  if (c.span > 1) props += '<w:gridSpan w:val="' + c.span + '"/>';
  if (c.vmerge) props += c.vmerge === 'restart' ? '<w:vMerge w:val="restart"/>' : '<w:vMerge/>';
  if (c.borders !== undefined) props += '<w:tcBorders>' + sides(c.borders, ['top', 'left', 'bottom', 'right']) + '</w:tcBorders>';
  if (c.fill) props += '<w:shd w:val="clear" w:color="auto" w:fill="' + color(c.fill) + '"/>';
  if (c.margins !== undefined) props += marginsXml(c.margins);
  if (VALIGN[c.valign]) props += '<w:vAlign w:val="' + VALIGN[c.valign] + '"/>';
  const inner = inherit(ctx, c);
  const blocks = c.blocks || [{ p: c.p ?? c.text ?? '' }];
  return '<w:tc>' + (props ? '<w:tcPr>' + props + '</w:tcPr>' : '') + blocksXml(blocks, inner, true) + '</w:tc>';
}

function tableXml(block, ctx) {
  const rows = block.table || [];
  const widths = block.widths || [];
  const total = widths.reduce((s, w) => s + w, 0);
  let props = total ? '<w:tblW w:w="' + total + '" w:type="dxa"/>' : '<w:tblW w:w="0" w:type="auto"/>';
  if (TABLE_ALIGN.has(ALIGN[block.align])) props += '<w:jc w:val="' + ALIGN[block.align] + '"/>';
  props += '<w:tblBorders>' + tableBorders(block.borders) + '</w:tblBorders>';
  if (total) props += '<w:tblLayout w:type="fixed"/>';
  props += '<w:tblCellMar><w:left w:w="' + (block.cellMargin ?? 57) + '" w:type="dxa"/><w:right w:w="' + (block.cellMargin ?? 57) + '" w:type="dxa"/></w:tblCellMar>';
  const grid = '<w:tblGrid>' + widths.map((w) => '<w:gridCol w:w="' + w + '"/>').join('') + '</w:tblGrid>';
  const body = rows.map((row) => {
    const r = Array.isArray(row) ? { cells: row } : row;
    let trPr = '<w:cantSplit/>';
    if (r.h) trPr += '<w:trHeight w:val="' + r.h + '" w:hRule="' + (r.exact ? 'exact' : 'atLeast') + '"/>';
    if (r.header) trPr += '<w:tblHeader/>';
    return '<w:tr><w:trPr>' + trPr + '</w:trPr>' + (r.cells || []).map((cell) => cellXml(cell, ctx)).join('') + '</w:tr>';
  }).join('');
  return '<w:tbl><w:tblPr>' + props + '</w:tblPr>' + grid + body + '</w:tbl>';
}

// A one-point paragraph: keeps two tables apart and closes cells that end with a table.
const SPACER = '<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="20" w:lineRule="exact"/><w:rPr><w:sz w:val="2"/><w:szCs w:val="2"/></w:rPr></w:pPr></w:p>';
// A break before an empty paragraph rather than a break character: LibreOffice drops the
// latter when the next page's table opens with a nested table.
const PAGE_BREAK = '<w:p><w:pPr><w:pageBreakBefore/><w:spacing w:before="0" w:after="0" w:line="20" w:lineRule="exact"/><w:rPr><w:sz w:val="2"/><w:szCs w:val="2"/></w:rPr></w:pPr></w:p>';

function blocksXml(blocks, ctx, closeWithParagraph) {
  let x = '';
  let lastTable = false;
  for (const block of blocks || []) {
    if (block && block.table) {
      if (lastTable) x += SPACER;
      x += tableXml(block, ctx);
      lastTable = true;
    } else {
      x += paragraphXml(block && typeof block === 'object' ? block : { p: block ?? '' }, ctx);
      lastTable = false;
    }
  }
  if (closeWithParagraph && (lastTable || x === '')) x += SPACER;
  return x;
}

const itemBlocks = (item) => (Array.isArray(item) ? item : item?.blocks || []);

// Two cards per landscape page: card, dashed gutter, card (empty for an odd last one).
function pairTable(left, right, ctx) {
  const card = (item) => '<w:tc><w:tcPr><w:tcW w:w="' + HALF_WIDTH + '" w:type="dxa"/></w:tcPr>'
    + blocksXml(item ? itemBlocks(item) : [], ctx, true) + '</w:tc>';
  const gutter = '<w:tc><w:tcPr><w:tcW w:w="' + GUTTER + '" w:type="dxa"/><w:tcBorders>'
    + '<w:left w:val="dashed" w:sz="4" w:space="0" w:color="999999"/></w:tcBorders></w:tcPr>' + SPACER + '</w:tc>';
  const none = ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map((t) => '<w:' + t + ' w:val="nil"/>').join('');
  return '<w:tbl><w:tblPr><w:tblW w:w="' + (2 * HALF_WIDTH + GUTTER) + '" w:type="dxa"/><w:tblBorders>' + none + '</w:tblBorders>'
    + '<w:tblLayout w:type="fixed"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="0" w:type="dxa"/>'
    + '<w:bottom w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr>'
    + '<w:tblGrid><w:gridCol w:w="' + HALF_WIDTH + '"/><w:gridCol w:w="' + GUTTER + '"/><w:gridCol w:w="' + HALF_WIDTH + '"/></w:tblGrid>'
    + '<w:tr><w:trPr><w:cantSplit/></w:trPr>' + card(left) + gutter + card(right) + '</w:tr></w:tbl>';
}

function documentXml(items, one, ctx) {
  const pages = [];
  if (one) {
    for (const item of items) pages.push(blocksXml(itemBlocks(item), ctx, false));
  } else {
    for (let i = 0; i < items.length; i += 2) pages.push(pairTable(items[i], items[i + 1], ctx));
  }
  let body = pages.join(PAGE_BREAK);
  if (body === '' || body.endsWith('</w:tbl>')) body += SPACER;
  const size = one
    ? '<w:pgSz w:w="' + PAGE_SHORT + '" w:h="' + PAGE_LONG + '"/>'
    : '<w:pgSz w:w="' + PAGE_LONG + '" w:h="' + PAGE_SHORT + '" w:orient="landscape"/>';
  const m = one ? PORTRAIT_MARGIN : LANDSCAPE_MARGIN;
  const margins = '<w:pgMar w:top="' + m + '" w:right="' + m + '" w:bottom="' + m + '" w:left="' + m + '" w:header="0" w:footer="0" w:gutter="0"/>';
  const namespaces = Object.entries(NS).map(([k, v]) => ' xmlns:' + k + '="' + v + '"').join('');
  return XML_HEAD + '<w:document' + namespaces + '><w:body>' + body + '<w:sectPr>' + size + margins + '</w:sectPr></w:body></w:document>';
}

// items: the cards; layout "one" = one per portrait page, else two per landscape page;
// options: {font, logo, cachet (image data URLs), qr (PNG data URL or bytes)} → .docx bytes.
export function wordDocument(items, layout, options = {}) {
  const pictures = {};
  for (const name of Object.keys(PICTURES)) {
    const picture = pictureOf(options[name], name);
    if (picture && (name !== 'qr' || picture.ext === 'png')) pictures[name] = picture;
  }
  const ctx = { font: options.font || 'Cambria', size: DEFAULT_SIZE, pictures, counter: { drawings: 0 } };
  const document = documentXml(items || [], layout === 'one', ctx);
  const mediaName = (name) => 'media/' + PICTURES[name].base + '.' + pictures[name].ext;
  const rels = Object.keys(PICTURES).filter((name) => pictures[name])
    .map((name) => '<Relationship Id="' + PICTURES[name].id + '" Type="' + REL_TYPE + 'image" Target="' + mediaName(name) + '"/>').join('');
  const entries = [
    {
      name: '[Content_Types].xml',
      bytes: XML_HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        + '<Default Extension="xml" ContentType="application/xml"/>'
        + '<Default Extension="png" ContentType="image/png"/><Default Extension="jpg" ContentType="image/jpeg"/>'
        + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    },
    {
      name: '_rels/.rels',
      bytes: XML_HEAD + '<Relationships xmlns="' + PKG_REL + '"><Relationship Id="rId1" Type="' + REL_TYPE + 'officeDocument" Target="word/document.xml"/></Relationships>',
    },
    { name: 'word/document.xml', bytes: document },
    { name: 'word/_rels/document.xml.rels', bytes: XML_HEAD + '<Relationships xmlns="' + PKG_REL + '">' + rels + '</Relationships>' },
  ];
  for (const name of Object.keys(PICTURES)) {
    if (pictures[name]) entries.push({ name: 'word/' + mediaName(name), bytes: pictures[name].bytes });
  }
  return zipStored(entries, DOCUMENT_TIMESTAMP);
}
