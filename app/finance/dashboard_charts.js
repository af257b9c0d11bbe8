// The dashboard's charts, drawn as SVG by the page itself: the collections per month of the school
// year and the recovery bar of a class. Labels and tooltips are text nodes.
import { formatMoney } from '../core/values.js';

const NS = 'http://www.w3.org/2000/svg';
const TONES = { ok: '#2e9d57', warn: '#e0a100', bad: '#d64545' };

function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  for (const c of children) if (c !== null && c !== undefined) node.append(typeof c === 'string' ? document.createTextNode(c) : c);
  return node;
}

// COLUMNS: [{ label, value, height }] with heights of at most 120 px, one bar each.
export function monthChart(columns) {
  const barW = 30;
  const gap = 14;
  const top = 8;
  const base = top + 120;
  const width = columns.length * (barW + gap) + gap;
  return svg('svg', { class: 'qv-db-months', viewBox: `0 0 ${width} ${base + 22}`, width, height: base + 22, role: 'img', 'aria-label': 'Encaissements par mois' },
    svg('line', { x1: 0, x2: width, y1: base, y2: base, stroke: '#c8ced8' }),
    ...columns.map((c, i) => {
      const x = gap + i * (barW + gap);
      return svg('g', { class: 'qv-db-month', 'data-key': c.key },
        svg('rect', { x, y: base - c.height, width: barW, height: c.height, rx: 3, fill: c.value < 0 ? TONES.bad : '#3b6fd4' },
          svg('title', {}, formatMoney(c.value))),
        svg('text', { x: x + barW / 2, y: base + 15, 'text-anchor': 'middle', 'font-size': 11, fill: '#5b6474' }, c.label));
    }));
}

// A bar filled to PCT % (at most 100 drawn), coloured by its tone, with the percentage beside it.
export function recoveryBar(pct, tone) {
  const filled = Math.max(0, Math.min(100, pct));
  return svg('svg', { class: 'qv-db-rec', viewBox: '0 0 160 16', width: 160, height: 16, role: 'img', 'aria-label': `${pct} %` },
    svg('rect', { x: 0, y: 3, width: 110, height: 10, rx: 5, fill: '#e6e9ef' }),
    svg('rect', { x: 0, y: 3, width: (110 * filled) / 100, height: 10, rx: 5, fill: TONES[tone] || TONES.bad, 'data-tone': tone }),
    svg('text', { x: 116, y: 12.5, 'font-size': 11, fill: '#333' }, `${pct} %`));
}
