// The Excellence and Prestige cards as A5 page elements, drawn from the records of
// report_cards_rich_logic.js. Charts are our own SVG; every value goes in as text. The cards use
// the viewer's fitter: the same root and inner classes as the official card.
import { el } from '../core/ui/dom.js';
import { svg } from './proclamations_charts.js';

const CARD_WIDTH_MM = 148;
// The school's image scales are percentages (100 by default), kept within reason on a card.
const percent = (v) => (Number(v) > 0 ? Math.min(200, Number(v)) / 100 : 1);
const dataImage = (src) => (typeof src === 'string' && /^data:image\//.test(src) ? src : '');

function table(className, heads, body) {
  return el('table', { className: `rc-table ${className}` },
    heads ? el('thead', null, el('tr', null, heads.map((h) => el('th', null, h)))) : null, el('tbody', null, body));
}

const row = (cells, className = '') => el('tr', { className }, cells.map((c) => el('td', null, c)));

// A text the user may edit on screen: stored on leaving it, printed as it reads.
function editable(className, text, editor) {
  const node = el('div', { className: `${className}${editor ? ' ex-edit' : ''}` }, text);
  if (!editor) return node;
  node.contentEditable = 'true';
  node.spellcheck = false;
  node.addEventListener('blur', () => editor(node.textContent));
  return node;
}

// The distribution of the class averages: ten bars, the student's darker, counts above, bin starts below.
export function distributionChart(chart) {
  const W = 300;
  const H = 96;
  const bottom = 74;
  const top = 12;
  const max = Math.max(1, ...chart.counts);
  const w = (W - 20) / 10;
  const parts = [svg('line', { x1: 10, x2: W - 10, y1: bottom, y2: bottom, stroke: '#555', 'stroke-width': 0.6 })];
  chart.counts.forEach((n, i) => {
    const h = ((bottom - top) * n) / max;
    const x = 10 + i * w + 2;
    parts.push(svg('rect', { x, y: bottom - h, width: w - 4, height: h, class: i === chart.own ? 'ex-bar-own' : 'ex-bar' }));
    if (n) parts.push(svg('text', { x: x + (w - 4) / 2, y: bottom - h - 2, 'text-anchor': 'middle', 'font-size': 8 }, String(n)));
    parts.push(svg('text', { x: 10 + i * w, y: bottom + 10, 'text-anchor': 'middle', 'font-size': 7 }, String(Math.round(i * chart.width * 10) / 10).replace('.', ',')));
  });
  parts.push(svg('text', { x: W - 10, y: bottom + 10, 'text-anchor': 'middle', 'font-size': 7 }, String(chart.scale)));
  return svg('svg', { viewBox: `0 0 ${W} ${H}`, class: 'ex-chart', role: 'img', 'aria-label': 'Répartition des moyennes' }, ...parts);
}

function excellenceHeader(r, school) {
  const logo = dataImage(school.logo);
  const lg = school.bulMod?.lg || {};
  const size = Math.max(20, Math.min(90, Number(lg.w) || 40)) * percent(school.logoScale);
  return el('div', { className: 'ex-head' },
    el('div', { className: 'ex-head-l' }, r.header.left.map((t) => el('div', null, t))),
    el('div', { className: 'ex-head-c' },
      logo ? el('img', { className: 'ex-logo', src: logo, alt: 'Logo', style: { width: `${size}px`, height: `${size}px`, transform: `translate(${Number(lg.dx) || 0}px, ${Number(lg.dy) || 0}px)` } }) : null,
      r.header.school.map((t, i) => el('div', { className: i === r.header.school.length - 1 ? 'ex-school' : 'ex-school-kind' }, t)),
      el('div', { className: 'ex-place' }, r.header.place)),
    el('div', { className: 'ex-head-r' }, r.header.right.map((t) => el('div', null, t))));
}

function excellenceMarks(r, edit) {
  if (r.firstCycle) {
    return el('div', { className: 'ex-groups' },
      r.groups.map((g) => el('div', { className: 'ex-group' },
        table('ex-gtable', [g.name, '', ''], [...g.rows.map((x) => row(x)), row(['MOYENNE', g.mean, ''], 'ex-total')]),
        el('div', { className: 'ex-gword' }, el('b', null, 'APPRÉCIATION '), g.word,
          editable('ex-sentence', g.sentence.text, edit && ((t) => edit(g.sentence.key, t, g.sentence.fallback)))))),
      el('div', { className: 'ex-general' }, el('span', null, 'MOYENNE GÉNÉRALE '), el('b', null, r.general),
        r.generalRank ? el('span', null, '   CLASSEMENT GÉNÉRAL ', el('b', null, r.generalRank)) : null));
  }
  const n = r.table.heads.length;
  const body = [];
  for (const g of r.table.groups) {
    body.push(el('tr', { className: 'ex-ghead' }, el('td', { colSpan: n }, g.name)));
    for (const x of g.rows) body.push(row(x));
  }
  body.push(row(r.table.total, 'ex-total'));
  return el('div', null, table('ex-marks', r.table.heads, body),
    r.boxes.length ? el('div', { className: 'ex-boxes' }, r.boxes.map(([l, v]) => el('div', { className: 'ex-box' }, el('span', null, l), el('b', null, v)))) : null);
}

/*
 * An Excellence card. OPTIONS: { school, editText(key, text, fallback) } — without editText the
 * texts are not editable.
 */
export function renderExcellenceCard(r, options = {}) {
  const school = options.school || {};
  const edit = options.editText || null;
  const cachet = dataImage(school.cachet);
  const ch = school.bulMod?.ch || {};
  const stamp = Math.max(30, Math.min(120, Number(ch.w) || 64)) * percent(school.cachetScale);
  const inner = el('div', { className: 'rc-inner ex-inner' },
    excellenceHeader(r, school),
    el('div', { className: 'ex-title' }, el('div', null, r.title), el('div', { className: 'ex-period' }, r.periodLine)),
    el('div', { className: 'ex-identity' }, el('div', null, r.nameLabel, el('b', null, r.name)), el('div', null, r.classLine)),
    r.empty ? el('div', { className: 'ex-empty-note' }, r.empty) : null,
    excellenceMarks(r, edit),
    r.previous ? el('div', { className: 'ex-previous' }, el('b', null, `${r.previous.title} : `), r.previous.items.map(([l, v]) => `${l} : ${v}`).join('   ')) : null,
    r.decision ? el('div', { className: `ex-decision${r.decision.good === true ? ' ex-good' : r.decision.good === false ? ' ex-bad' : ''}` },
      el('span', null, r.decision.annual), el('b', null, `DÉCISION : ${r.decision.text}`)) : null,
    r.advice ? el('div', { className: 'ex-advice' }, `Conseil : ${r.advice}`) : null,
    el('div', { className: 'ex-middle' },
      el('div', { className: 'ex-chartbox' }, el('div', { className: 'ex-boxtitle' }, 'RÉPARTITION DES MOYENNES'), distributionChart(r.chart),
        el('div', { className: 'ex-caption' }, r.chart.caption), r.chart.text ? el('div', { className: 'ex-caption' }, r.chart.text) : null),
      el('div', { className: 'ex-side' },
        el('div', { className: 'ex-boxtitle' }, 'Résultats de la classe'),
        r.classBlock.map(([l, v]) => el('div', { className: 'ex-kv' }, el('span', null, l), el('b', null, v))),
        r.distinctions ? [el('div', { className: 'ex-boxtitle' }, 'Distinctions'),
          r.distinctions.map(([l, on]) => el('div', { className: 'ex-check' }, `${on ? '☑' : '☐'} ${l}`))] : null,
        r.firstCycle ? [el('div', { className: 'ex-boxtitle' }, 'Rappels'),
          editable('ex-reminders', r.reminders.text || 'Rappels aux parents', edit && ((t) => edit(r.reminders.key, t === 'Rappels aux parents' ? '' : t, r.reminders.fallback)))] : null,
        r.attendance ? [el('div', { className: 'ex-boxtitle' }, r.firstCycle ? 'Absences' : 'Assiduité'),
          el('div', { className: 'ex-kv' }, el('span', null, r.firstCycle ? 'Abs. justifiées' : 'Abs. just.'), el('b', null, String(r.attendance.J))),
          el('div', { className: 'ex-kv' }, el('span', null, r.firstCycle ? 'Abs. non justifiées' : 'Non just.'), el('b', null, String(r.attendance.A))),
          el('div', { className: 'ex-kv' }, el('span', null, 'Retards'), el('b', null, String(r.attendance.R)))] : null)),
    el('div', { className: 'ex-signs' },
      el('div', { className: 'ex-obs' }, el('div', { className: 'ex-boxtitle' }, r.observation.title),
        editable('ex-obs-text', r.observation.text, edit && ((t) => edit(r.observation.key, t, r.observation.fallback)))),
      el('div', { className: 'ex-dir' }, el('div', { className: 'ex-boxtitle' }, 'LA DIRECTION'), el('div', null, r.direction.date),
        cachet ? el('img', { className: 'ex-stamp', src: cachet, alt: 'Cachet', style: { width: `${stamp}px`, transform: `translate(${Number(ch.dx) || 0}px, ${Number(ch.dy) || 0}px)` } }) : null,
        el('div', { className: 'ex-director' }, r.direction.director))),
    el('div', { className: 'ex-foot' }, el('span', null, r.teacher), el('span', null, r.note)));
  return el('div', { className: `rc-card ex-card${r.bw ? ' ex-bw' : ''}${r.firstCycle ? ' ex-first' : ''}`, dataset: { wmm: String(CARD_WIDTH_MM), student: options.studentId || '' } }, inner);
}

// ---------------------------------------------------------------- Prestige

function monthBars(bars) {
  const W = 120;
  const H = 46;
  const base = 34;
  const w = W / Math.max(1, bars.items.length);
  const parts = [];
  bars.items.forEach((b, i) => {
    const h = b.value === null ? 0 : Math.max(4, (28 * Math.max(0, Math.min(bars.scale, b.value))) / bars.scale);
    const x = i * w + w * 0.25;
    if (b.value !== null) {
      parts.push(svg('rect', { x, y: base - h, width: w * 0.5, height: h, class: b.current ? 'pr-bar-now' : 'pr-bar' }),
        svg('text', { x: x + w * 0.25, y: base - h - 2, 'text-anchor': 'middle', 'font-size': 7 }, String(Math.round(b.value * 100) / 100).replace('.', ',')));
    }
    parts.push(svg('text', { x: x + w * 0.25, y: H - 2, 'text-anchor': 'middle', 'font-size': 7 }, b.label));
  });
  return svg('svg', { viewBox: `0 0 ${W} ${H}`, class: 'ps-chart', role: 'img', 'aria-label': bars.title }, ...parts);
}

export function renderPrestigeCard(r, options = {}) {
  const school = options.school || {};
  const logo = dataImage(school.logo);
  const cachet = !r.bw ? dataImage(school.cachet) : '';
  const level = r.table.levelColumn;
  const cells = (x) => x.map((c, i) => el('td', { className: i === level ? 'ps-level' : '' },
    i === level ? el('span', { className: 'ps-gauge' }, el('span', { style: { width: `${Math.round(c * 100)}%` } })) : c));
  const marks = el('table', { className: 'rc-table ps-marks' },
    el('thead', null, el('tr', null, r.table.heads.map((h) => el('th', null, h)))),
    el('tbody', null, r.table.rows.map((x) => el('tr', null, cells(x))),
      el('tr', { className: 'ps-total' }, r.table.total.map((c, i) => el('td', { colSpan: i === 0 && r.firstCycle ? r.table.heads.length - 1 : 1 }, c)))));
  const third = r.bars ? el('div', { className: 'ps-box' }, el('div', { className: 'ps-boxtitle' }, r.bars.title), monthBars(r.bars))
    : r.yearList ? el('div', { className: 'ps-box' }, el('div', { className: 'ps-boxtitle' }, "Résultats de l'année"),
      r.yearList.map(([l, v, now]) => el('div', { className: `ps-kv${now ? ' ps-now' : ''}` }, el('span', null, l), el('b', null, v)))) : null;
  const inner = el('div', { className: 'rc-inner ps-inner' },
    el('div', { className: 'ps-head' },
      el('div', { className: 'ps-logo' }, logo ? el('img', { src: logo, alt: 'Logo' }) : el('span', { className: 'ps-circle' })),
      el('div', { className: 'ps-headtext' }, el('div', { className: 'ps-motto' }, r.header.motto), el('div', { className: 'ps-school' }, r.header.school),
        el('div', { className: 'ps-line' }, r.header.line))),
    el('div', { className: 'ps-band' }, el('div', null, r.band[0]), el('div', { className: 'ps-band-sub' }, r.band[1])),
    el('div', { className: 'ps-idrow' },
      r.photo ? el('img', { className: 'ps-photo', src: r.photo, alt: 'Photo' }) : null,
      el('div', { className: 'ps-id' }, r.identity.map(([l, v]) => el('div', { className: 'ps-kv' }, el('span', null, l), el('b', null, v)))),
      el('div', { className: 'ps-avg' }, el('div', { className: 'ps-boxtitle' }, r.averageBox.title),
        el('div', { className: 'ps-avgvalue' }, r.averageBox.value, el('small', null, r.averageBox.scale)), el('div', null, r.averageBox.rank),
        r.simple && r.averageBox.mention ? el('div', null, r.averageBox.mention) : null)),
    r.empty ? el('div', { className: 'ex-empty-note' }, r.empty) : null,
    marks,
    r.simple ? null : el('div', { className: 'ps-boxes' },
      el('div', { className: 'ps-box' }, el('div', { className: 'ps-boxtitle' }, r.classBox.title),
        r.classBox.items.map(([l, v]) => el('div', { className: 'ps-kv' }, el('span', null, l), el('b', null, v)))),
      el('div', { className: 'ps-box' }, el('div', { className: 'ps-boxtitle' }, 'Vie scolaire'),
        r.lifeBox.map(([l, v]) => el('div', { className: 'ps-kv' }, el('span', null, l), el('b', null, v)))),
      third),
    r.simple ? null : el('div', { className: 'ps-apprrow' },
      el('div', { className: 'ps-box ps-appr' }, el('div', { className: 'ps-boxtitle' }, r.appreciation.title), el('div', null, r.appreciation.text)),
      r.distinction !== null && !/MOIS/.test(r.band[0]) ? el('div', { className: 'ps-box ps-dist' }, el('div', { className: 'ps-boxtitle' }, 'DISTINCTION'), el('b', null, r.distinction || '—')) : null),
    r.simple ? null : el('div', { className: 'ps-signs' }, r.signatures.map((s, i) => el('div', null, s,
      i === 2 && cachet ? el('img', { className: 'ps-stamp', src: cachet, alt: 'Cachet' }) : null))),
    el('div', { className: 'ps-date' }, r.date),
    el('div', { className: 'ps-foot' }, r.simple ? r.note : r.footnote));
  return el('div', { className: `rc-card ps-card${r.bw ? ' ps-bw' : ''}`, dataset: { wmm: String(CARD_WIDTH_MM), student: options.studentId || '' } }, inner);
}
