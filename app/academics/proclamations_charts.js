// Bar charts drawn as SVG: vertical bars grouped by category (one colour per series) and
// horizontal bars on a fixed axis. Labels are text nodes; nothing here reads the document.
import { el } from '../core/ui/dom.js';
import { chartStep, axisTop, cutLabel, PERIOD_COLOURS } from './proclamations_analysis_logic.js';

const NS = 'http://www.w3.org/2000/svg';

export function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  for (const c of children) if (c !== null && c !== undefined) node.append(typeof c === 'string' ? document.createTextNode(c) : c);
  return node;
}

function legend(series, x, y) {
  return svg('g', {}, ...series.map((name, i) => svg('g', { transform: `translate(${x + i * 90},${y})` },
    svg('rect', { width: 10, height: 10, fill: PERIOD_COLOURS[i % PERIOD_COLOURS.length] }),
    svg('text', { x: 14, y: 9, 'font-size': 10 }, name))));
}

/*
 * CATEGORIES: labels along the axis; SERIES: names; VALUES[s][c] counts. Vertical bars with the
 * count above each one, the axis "Élèves" stepped by chartStep.
 */
export function verticalBars(title, categories, series, values, axisLabel = 'Élèves') {
  const W = 640;
  const H = 300;
  const left = 44;
  const bottom = 250;
  const top = 36;
  const max = Math.max(0, ...values.flat());
  const step = chartStep(max);
  const peak = axisTop(max, step);
  const y = (v) => bottom - ((bottom - top) * v) / peak;
  const groupW = (W - left - 10) / Math.max(1, categories.length);
  const barW = Math.max(4, (groupW - 12) / Math.max(1, series.length));
  const ticks = [];
  for (let v = 0; v <= peak; v += step) {
    ticks.push(svg('line', { x1: left, x2: W - 10, y1: y(v), y2: y(v), stroke: '#ddd' }),
      svg('text', { x: left - 6, y: y(v) + 3, 'text-anchor': 'end', 'font-size': 9 }, String(v)));
  }
  const bars = [];
  categories.forEach((label, c) => {
    const x0 = left + c * groupW + 6;
    series.forEach((_, s) => {
      const v = values[s][c] || 0;
      const x = x0 + s * barW;
      bars.push(svg('rect', { x, y: y(v), width: barW - 2, height: bottom - y(v), fill: PERIOD_COLOURS[s % PERIOD_COLOURS.length] }));
      if (v) bars.push(svg('text', { x: x + (barW - 2) / 2, y: y(v) - 2, 'text-anchor': 'middle', 'font-size': 8 }, String(v)));
    });
    bars.push(svg('text', { x: x0 + (groupW - 12) / 2, y: bottom + 14, 'text-anchor': 'middle', 'font-size': 9 }, cutLabel(label, 14)));
  });
  return el('figure', { className: 'an-chart' }, svg('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': title },
    svg('text', { x: W / 2, y: 14, 'text-anchor': 'middle', 'font-size': 12, 'font-weight': 700 }, title),
    svg('text', { x: 10, y: top - 8, 'font-size': 9 }, axisLabel),
    ...ticks, svg('line', { x1: left, x2: left, y1: top, y2: bottom, stroke: '#444' }), ...bars,
    legend(series, left, H - 18)));
}

// Horizontal bars on 0…MAX (20 by default): one group per label, one bar per series.
export function horizontalBars(title, labels, series, values, max = 20) {
  const W = 640;
  const left = 170;
  const barH = 7;
  const groupH = Math.max(14, series.length * barH + 6);
  const top = 30;
  const H = top + labels.length * groupH + 40;
  const x = (v) => left + ((W - left - 30) * Math.max(0, Math.min(max, v))) / max;
  const parts = [];
  for (let v = 0; v <= max; v += 5) {
    parts.push(svg('line', { x1: x(v), x2: x(v), y1: top, y2: top + labels.length * groupH, stroke: '#ddd' }),
      svg('text', { x: x(v), y: top + labels.length * groupH + 12, 'text-anchor': 'middle', 'font-size': 9 }, String(v)));
  }
  labels.forEach((label, i) => {
    const y0 = top + i * groupH + 3;
    parts.push(svg('text', { x: left - 6, y: y0 + (series.length * barH) / 2 + 3, 'text-anchor': 'end', 'font-size': 9 }, cutLabel(label)));
    series.forEach((_, s) => {
      const v = values[s][i];
      if (v === null || v === undefined) return;
      parts.push(svg('rect', { x: left, y: y0 + s * barH, width: x(v) - left, height: barH - 1, fill: PERIOD_COLOURS[s % PERIOD_COLOURS.length] }));
    });
  });
  return el('figure', { className: 'an-chart' }, svg('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': title },
    svg('text', { x: W / 2, y: 14, 'text-anchor': 'middle', 'font-size': 12, 'font-weight': 700 }, title),
    ...parts, legend(series, left, H - 14)));
}

// The histogram of averages: one bar per bin, green at or above the pass mark, red below.
export function histogramChart(title, bins, threshold) {
  const W = 640;
  const H = 220;
  const left = 40;
  const bottom = 180;
  const top = 28;
  const max = Math.max(0, ...bins.map((b) => b.count));
  const step = chartStep(max);
  const peak = axisTop(max, step);
  const y = (v) => bottom - ((bottom - top) * v) / peak;
  const w = (W - left - 10) / bins.length;
  const parts = [];
  for (let v = 0; v <= peak; v += step) parts.push(svg('text', { x: left - 6, y: y(v) + 3, 'text-anchor': 'end', 'font-size': 9 }, String(v)));
  bins.forEach((b, i) => {
    const x0 = left + i * w + 4;
    parts.push(svg('rect', { x: x0, y: y(b.count), width: w - 8, height: bottom - y(b.count), fill: b.from >= threshold ? '#2e9e4f' : '#c0392b' }),
      svg('text', { x: x0 + (w - 8) / 2, y: bottom + 14, 'text-anchor': 'middle', 'font-size': 9 }, b.label));
    if (b.count) parts.push(svg('text', { x: x0 + (w - 8) / 2, y: y(b.count) - 2, 'text-anchor': 'middle', 'font-size': 9 }, String(b.count)));
  });
  return el('figure', { className: 'an-chart' }, svg('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': title },
    svg('text', { x: W / 2, y: 14, 'text-anchor': 'middle', 'font-size': 12, 'font-weight': 700 }, title),
    svg('line', { x1: left, x2: W - 10, y1: bottom, y2: bottom, stroke: '#444' }), ...parts));
}
