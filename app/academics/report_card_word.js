// The report card as blocks of the Word writer (docx_writer.js), from the card record of
// report_cards_logic.js: the official layout in the theme's colours.
import { CARD_TEXTS, blockStyles, distinctionBoxes, summaryPieces } from './report_cards_logic.js';

/*
 * The boxes of the Word card. "☑" has an emoji form, which LibreOffice draws from a colour emoji
 * font and prints blank; "☒" and "☐" have none, are in Segoe UI Symbol on every Windows and in
 * the usual fonts elsewhere, and "☒" is the ticked box of Word's own check boxes.
 */
export const WORD_BOX = { on: '☒', off: '☐', font: 'Segoe UI Symbol' };

const wordBoxRuns = ([on, label]) => [{ t: on ? WORD_BOX.on : WORD_BOX.off, font: WORD_BOX.font }, { t: ` ${label}` }];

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
  // Word wraps sooner than the page: the labels take some of the appreciations' room.
  const share = t.widths.slice();
  if (share.length > 4) {
    share[0] += 6;
    share[share.length - 1] -= 6;
  }
  const sum = share.reduce((a, b) => a + b, 0);
  const widths = share.map((w) => Math.floor((w * width) / sum));
  widths[0] += width - widths.reduce((a, b) => a + b, 0);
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
  return blocks;
}
