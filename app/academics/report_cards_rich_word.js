// The Excellence and Prestige cards as blocks of the project's Word writer (core/formats/docx_writer.js),
// from the same records as the page. The distribution and the monthly bars become small tables of
// shaded cells: Word draws them without any picture.

const NAVY = '14284B';
const GOLD = 'B08D3C';
const SAND = 'EFE6CF';
const BLUE = '1F3864';
const LIGHT = 'DCE6F2';
const GREY = '222222';
const GREY_LIGHT = 'E6E6E6';

const cell = (w, p, extra = {}) => ({ w, p, ...extra });
const text = (t, extra = {}) => ({ t: String(t ?? ''), ...extra });

function split(width, parts) {
  const sum = parts.reduce((a, b) => a + b, 0);
  const out = parts.map((p) => Math.floor((width * p) / sum));
  out[out.length - 1] += width - out.reduce((a, b) => a + b, 0);
  return out;
}

// Bars as a grid: ROWS levels, a column per value, the cells below each value's height shaded.
function barTable(values, width, { rows = 5, labels = [], own = -1, fill, ownFill }) {
  const max = Math.max(1, ...values.map((v) => v || 0));
  const widths = split(width, values.map(() => 1));
  const grid = [];
  // Counts on top of the bars, then the bar cells, then the labels.
  grid.push({ cells: values.map((v, i) => cell(widths[i], v ? [text(String(v), { size: 12 })] : '', { align: 'center' })), h: 200, exact: true });
  for (let r = rows; r >= 1; r -= 1) {
    grid.push({
      cells: values.map((v, i) => cell(widths[i], '', { fill: (v || 0) / max * rows >= r - 0.5 && v ? (i === own ? ownFill : fill) : undefined, margins: 20 })),
      h: 90, exact: true,
    });
  }
  if (labels.length) grid.push({ cells: labels.map((l, i) => cell(widths[i], [text(l, { size: 11 })], { align: 'center' })), h: 200, exact: true });
  return { table: grid, widths, cellMargin: 20 };
}

function excellenceBlocks(r, width, images) {
  const dark = r.bw ? GREY : BLUE;
  const light = r.bw ? GREY_LIGHT : LIGHT;
  const [wl, wc, wr] = split(width, [1, 1.3, 1]);
  const blocks = [];
  blocks.push({
    table: [[
      cell(wl, '', { blocks: r.header.left.map((t) => ({ p: t, size: 12, align: 'center' })) }),
      cell(wc, '', { blocks: [...(images.logo ? [{ p: [{ pic: 'logo', mm: 12 }], align: 'center' }] : []),
        ...r.header.school.map((t, i) => ({ p: [text(t, { b: i === r.header.school.length - 1, size: i === r.header.school.length - 1 ? 18 : 12, color: dark })], align: 'center' })),
        { p: r.header.place, size: 12, align: 'center' }] }),
      cell(wr, '', { blocks: r.header.right.map((t, i) => ({ p: [text(t, { b: i === 0 })], size: 12, align: 'center' })) }),
    ]],
    widths: [wl, wc, wr],
  });
  blocks.push({ table: [[cell(width, '', { fill: dark, blocks: [{ p: [text(r.title, { b: true, color: 'FFFFFF', size: 18 })], align: 'center' },
    { p: [text(r.periodLine, { b: true, color: 'FFFFFF', size: 14 })], align: 'center' }] })]], widths: [width] });
  const [i1, i2] = split(width, [1, 1]);
  blocks.push({ table: [[cell(i1, [text(r.nameLabel), text(r.name, { b: true })]), cell(i2, r.classLine, { align: 'right' })]], widths: [i1, i2], borders: 'single' });
  if (r.empty) blocks.push({ p: [text(r.empty, { i: true })] });
  if (r.firstCycle) {
    for (const g of r.groups) {
      const w = split(width, [3, 1, 0.7]);
      blocks.push({ table: [{ cells: [cell(w[0] + w[1] + w[2], [text(g.name, { b: true, color: 'FFFFFF' })], { span: 3, fill: dark })] },
        ...g.rows.map((x) => ({ cells: x.map((c, k) => cell(w[k], c, { align: k ? 'center' : 'left' })) })),
        { cells: [cell(w[0], [text('MOYENNE', { b: true })], { fill: light }), cell(w[1], [text(g.mean, { b: true })], { fill: light, align: 'center' }), cell(w[2], '', { fill: light })] }],
      widths: w, borders: 'single' });
      blocks.push({ p: [text('APPRÉCIATION ', { b: true }), text(`${g.word} — ${g.sentence.text}`)], size: 13 });
    }
    blocks.push({ p: [text('MOYENNE GÉNÉRALE '), text(r.general, { b: true }), text(r.generalRank ? `    CLASSEMENT GÉNÉRAL ${r.generalRank}` : '')], align: 'center', before: 60 });
  } else {
    const n = r.table.heads.length;
    const w = split(width, r.table.heads.map((h, k) => (k === 0 ? 3.2 : k === n - 1 ? 1.8 : 1)));
    const rows = [{ cells: r.table.heads.map((h, k) => cell(w[k], [text(h, { b: true, color: 'FFFFFF', size: 11 })], { fill: dark, align: 'center' })), header: true }];
    for (const g of r.table.groups) {
      rows.push({ cells: [cell(width, [text(g.name, { b: true })], { span: n, fill: light })] });
      for (const x of g.rows) rows.push({ cells: x.map((c, k) => cell(w[k], [text(c, { size: 12 })], { align: k ? 'center' : 'left' })) });
    }
    rows.push({ cells: r.table.total.map((c, k) => cell(w[k], [text(c, { b: true, size: 12 })], { fill: light, align: k ? 'center' : 'left' })) });
    blocks.push({ table: rows, widths: w, borders: 'single' });
    if (r.boxes.length) {
      const bw = split(width, r.boxes.map(() => 1));
      blocks.push({ table: [r.boxes.map(([l, v], k) => cell(bw[k], '', { blocks: [{ p: l, size: 12, align: 'center' }, { p: [text(v, { b: true })], align: 'center' }] }))], widths: bw, borders: 'single' });
    }
  }
  if (r.previous) blocks.push({ p: [text(`${r.previous.title} : `, { b: true }), text(r.previous.items.map(([l, v]) => `${l} : ${v}`).join('   '))], size: 13, before: 40 });
  if (r.decision) {
    const [d1, d2] = split(width, [1, 1.2]);
    blocks.push({ table: [[cell(d1, r.decision.annual), cell(d2, [text(`DÉCISION : ${r.decision.text}`, { b: true, color: r.bw ? '000000' : r.decision.good === false ? 'C0392B' : r.decision.good ? '1E7B34' : '000000' })], { align: 'right' })]],
      widths: [d1, d2], borders: 'single' });
  }
  if (r.advice) blocks.push({ table: [[cell(width, `Conseil : ${r.advice}`)]], widths: [width], borders: 'single' });
  const [c1, c2] = split(width, [1.45, 1]);
  const chart = barTable(r.chart.counts, c1 - 120, { labels: r.chart.counts.map((_, i) => String(Math.round(i * r.chart.width * 10) / 10).replace('.', ',')), own: r.chart.own,
    fill: r.bw ? 'AAAAAA' : '9DB7DC', ownFill: dark });
  const side = [{ p: [text('RÉSULTATS DE LA CLASSE', { b: true, color: dark })], size: 12 }, ...r.classBlock.map(([l, v]) => ({ p: [text(`${l} : `), text(v, { b: true })], size: 12 })),
    ...(r.distinctions ? [{ p: [text('DISTINCTIONS', { b: true, color: dark })], size: 12 }, ...r.distinctions.map(([l, on]) => ({ p: [{ t: on ? '☒' : '☐', font: 'Segoe UI Symbol' }, text(` ${l}`)], size: 12 }))] : []),
    ...(r.attendance ? [{ p: `Abs. just. : ${r.attendance.J}   Non just. : ${r.attendance.A}   Retards : ${r.attendance.R}`, size: 12 }] : [])];
  blocks.push({
    table: [[cell(c1, '', { blocks: [{ p: [text('RÉPARTITION DES MOYENNES', { b: true, color: dark })], size: 12 }, chart, { p: r.chart.caption, size: 11 }, { p: r.chart.text, size: 11 }] }),
      cell(c2, '', { blocks: side })]],
    widths: [c1, c2], borders: 'single',
  });
  const [s1, s2] = split(width, [1.3, 1]);
  blocks.push({
    table: [{ h: 1000, cells: [cell(s1, '', { blocks: [{ p: [text(r.observation.title, { b: true, color: dark })], size: 12 }, { p: r.observation.text, size: 13 }] }),
      cell(s2, '', { blocks: [{ p: [text('LA DIRECTION', { b: true, color: dark }), ...(images.cachet ? [{ pic: 'cachet', mm: 18, float: { x: 10, y: 2 }, behind: true }] : [])], size: 12, align: 'center' },
        { p: r.direction.date, size: 12, align: 'center' }, { p: [text(r.direction.director, { b: true })], align: 'center', before: 300 }] })] }],
    widths: [s1, s2], borders: 'single',
  });
  const [f1, f2] = split(width, [1, 1]);
  blocks.push({ table: [[cell(f1, r.teacher, { size: 11 }), cell(f2, r.note, { size: 11, align: 'right' })]], widths: [f1, f2] });
  return blocks;
}

function prestigeBlocks(r, width, images) {
  const navy = r.bw ? GREY : NAVY;
  const gold = r.bw ? '777777' : GOLD;
  const sand = r.bw ? GREY_LIGHT : SAND;
  const frame = { val: 'single', sz: 12, color: gold };
  const blocks = [];
  const [h1, h2] = split(width, [1, 5]);
  blocks.push({ table: [[cell(h1, images.logo ? [{ pic: 'logo', mm: 14 }] : '', { align: 'center' }),
    cell(h2, '', { blocks: [{ p: r.header.motto, size: 11, align: 'center' }, { p: [text(r.header.school, { b: true, color: navy, font: 'Cambria' })], size: 22, align: 'center' }, { p: r.header.line, size: 11, align: 'center' }] })]], widths: [h1, h2] });
  blocks.push({ table: [[cell(width, '', { fill: navy, blocks: [{ p: [text(r.band[0], { b: true, color: 'FFFFFF' })], align: 'center', size: 16 }, { p: [text(r.band[1], { color: sand })], align: 'center', size: 12 }] })]], widths: [width] });
  const [a1, a2] = split(width, [3, 1.2]);
  blocks.push({ table: [[cell(a1, '', { blocks: r.identity.map(([l, v]) => ({ p: [text(`${l} : `, { size: 11 }), text(v, { b: true })], size: 13 })), borders: frame }),
    cell(a2, '', { fill: sand, borders: frame, blocks: [{ p: [text(r.averageBox.title, { b: true, color: navy })], size: 11, align: 'center' },
      { p: [text(r.averageBox.value, { b: true, size: 24, color: navy }), text(r.averageBox.scale)], align: 'center' }, { p: r.averageBox.rank, size: 12, align: 'center' }] })]], widths: [a1, a2] });
  if (r.empty) blocks.push({ p: [text(r.empty, { i: true })] });
  const n = r.table.heads.length;
  const w = split(width, r.table.heads.map((h, k) => (k === 0 ? 3 : k === n - 1 ? 1.8 : 1)));
  const level = r.table.levelColumn;
  const rows = [{ cells: r.table.heads.map((h, k) => cell(w[k], [text(h, { b: true, color: 'FFFFFF', size: 11 })], { fill: navy, align: 'center' })), header: true },
    ...r.table.rows.map((x) => ({ cells: x.map((c, k) => cell(w[k], [text(k === level ? `${Math.round(c * 10)}/10` : c, { size: 12 })], { align: k ? 'center' : 'left' })) }))];
  const total = r.table.total;
  rows.push({ cells: total.length < n
    ? [cell(w.slice(0, n - 1).reduce((a, b) => a + b, 0), [text(total[0], { b: true, color: 'FFFFFF' })], { span: n - 1, fill: navy }), cell(w[n - 1], [text(total[1], { b: true, color: 'FFFFFF' })], { fill: navy, align: 'center' })]
    : total.map((c, k) => cell(w[k], [text(c, { b: true, color: 'FFFFFF', size: 12 })], { fill: navy, align: k ? 'center' : 'left' })) });
  blocks.push({ table: rows, widths: w, borders: { val: 'single', sz: 4, color: sand } });
  if (!r.simple) {
    const bw = split(width, [1, 1, 1]);
    const box = (title, lines) => [{ p: [text(title, { b: true, color: navy })], size: 11 }, ...lines.map(([l, v]) => ({ p: [text(`${l} : `), text(v, { b: true })], size: 12 }))];
    let third = [{ p: '' }];
    if (r.bars) {
      third = [{ p: [text(r.bars.title, { b: true, color: navy })], size: 11 },
        barTable(r.bars.items.map((b) => (b.value === null ? 0 : Math.round(b.value * 10) / 10)), bw[2] - 120, { rows: 4, labels: r.bars.items.map((b) => b.label),
          own: r.bars.items.findIndex((b) => b.current), fill: sand, ownFill: navy })];
    } else if (r.yearList) third = box("Résultats de l'année", r.yearList.map(([l, v]) => [l, v]));
    blocks.push({ table: [[cell(bw[0], '', { blocks: box(r.classBox.title, r.classBox.items), borders: frame }),
      cell(bw[1], '', { blocks: box('Vie scolaire', r.lifeBox), borders: frame }), cell(bw[2], '', { blocks: third, borders: frame })]], widths: bw });
    const [p1, p2] = split(width, [3, 1]);
    blocks.push({ table: [{ h: 700, cells: [cell(p1, '', { blocks: [{ p: [text(r.appreciation.title, { b: true, color: navy })], size: 11 }, { p: r.appreciation.text, size: 13 }], borders: frame }),
      cell(p2, '', { blocks: [{ p: [text('DISTINCTION', { b: true, color: navy })], size: 11, align: 'center' }, { p: [text(r.distinction || '—', { b: true })], align: 'center' }], borders: frame })] }], widths: [p1, p2] });
    const sw = split(width, [1, 1, 1]);
    blocks.push({ table: [{ h: 900, cells: r.signatures.map((s, k) => cell(sw[k], k === 2 && images.cachet && !r.bw ? [text(s), { pic: 'cachet', mm: 16, float: { x: 8, y: 3 }, behind: true }] : s, { size: 12, align: 'center' })) }], widths: sw });
  }
  blocks.push({ p: [text(r.date, { i: true })], size: 12, align: 'right' });
  blocks.push({ p: [text(r.simple ? r.note : r.footnote, { i: true })], size: 10 });
  return blocks;
}

// One rich card as Word blocks, WIDTH twips wide. IMAGES: which of logo and cachet the file carries.
export function richWordBlocks(record, width, images = {}) {
  return record.model === 'prestige' ? prestigeBlocks(record, width, images) : excellenceBlocks(record, width, images);
}
