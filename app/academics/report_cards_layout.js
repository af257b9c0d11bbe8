// Report cards as page elements: the official "Nouveau" layout and the first-cycle layout, drawn
// from the card record of report_cards_logic.js, then finished (school images, watermark, online
// code, shrink to fit). Every value goes in as text.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages } from '../core/print/print.js';
import { qrImage } from '../core/qr/qr_svg.js';
import { TOO_LONG_MESSAGE } from '../core/qr/qr.js';
import {
  CARD_TEXTS, distinctionLines, summaryPieces, shrinkSteps, firstCycleRows, qrPlace, TABLE_FONT,
} from './report_cards_logic.js';

const CARD_WIDTH_MM = 148;
const QR_MM = 14;

const line = (className, text) => el('div', { className }, text);
const piece = (label, value, cls = 'rc-val') => el('span', { className: 'rc-piece' }, label, el('strong', { className: cls }, value));

function head(card) {
  return el('table', { className: 'rc-headrow' },
    el('tr', null,
      el('td', { className: 'rc-hleft' }, card.school.ministere, el('br'), card.school.cap || 'A.E. / CAP : ……………………'),
      el('td', { className: 'rc-hmid' }),
      el('td', { className: 'rc-hright' }, card.rightHeader.map((t, i) => line(i === 2 ? 'rc-motto' : 'rc-rep', t)))));
}

function schoolBlock(card) {
  const [first, second] = card.school.lines;
  return el('table', { className: 'rc-schoolrow' },
    el('tr', null,
      el('td', { className: 'rc-schoolname' },
        line('rc-sn1', first || ''), second ? line('rc-sn2', second) : null,
        card.school.address ? line('rc-small', card.school.address) : null,
        card.school.tel ? line('rc-small', `Tel : ${card.school.tel}`) : null),
      el('td', { className: 'rc-year' }, `Année Scolaire : ${card.year}`)));
}

function identity(card) {
  return el('div', { className: 'rc-ident' },
    el('span', null, 'Classe : ', el('strong', null, card.className)),
    card.size ? el('span', null, 'Effectifs : ', el('strong', null, card.size)) : null,
    el('span', null, el('strong', null, card.periodText)));
}

function marksTable(card) {
  const t = card.table;
  const headRow = t.head[0];
  const thead = el('thead');
  if (t.group) {
    const top = el('tr');
    for (let c = 0; c < headRow.length; c += 1) {
      if (c === t.group.from) {
        top.append(el('th', { colSpan: t.group.span }, t.group.label));
        c += t.group.span - 1;
      } else top.append(el('th', { rowSpan: 2 }, headRow[c]));
    }
    thead.append(top, el('tr', null, headRow.slice(t.group.from, t.group.from + t.group.span).map((h) => el('th', null, h))));
  } else thead.append(el('tr', null, headRow.map((h) => el('th', null, h))));
  const tbody = el('tbody');
  t.rows.forEach((cells, r) => {
    if (r > 0 && t.groups[r] !== t.groups[r - 1]) tbody.append(el('tr', { className: 'rc-gap' }, el('td', { colSpan: headRow.length })));
    tbody.append(el('tr', { className: `rc-row ${t.groups[r]}` },
      cells.map((v, c) => el('td', { className: c === 0 ? 'rc-lib' : c === cells.length - 1 && c > 1 ? 'rc-obs' : 'rc-num' }, v))));
  });
  const colgroup = el('colgroup', null, t.widths.map((w) => el('col', { style: { width: `${w}%` } })));
  const total = el('table', { className: 'rc-table rc-total' },
    el('colgroup', null, t.widths.map((w) => el('col', { style: { width: `${w}%` } }))),
    el('tr', null, t.total.map((v, c) => el('td', { className: c === 0 ? 'rc-lib' : 'rc-num' }, v))));
  return [el('table', { className: 'rc-table rc-marks' }, colgroup, thead, tbody), total];
}

function summary(card) {
  const { first, second } = summaryPieces(card);
  const lines = [];
  if (first.length) lines.push(el('div', { className: 'rc-sum' }, first.map(([l, v]) => piece(l, v))));
  if (second.length) lines.push(el('div', { className: 'rc-sum rc-sum2' }, second.map(([l, v]) => piece(l, v))));
  return el('div', { className: 'rc-summary' + (lines.length ? '' : ' rc-empty') }, lines);
}

// The observation: a field on a displayed card, plain text on paper (the print copy keeps the text).
function observationBox(card, editable, onObservation) {
  const obs = el('div', { className: 'rc-obstext' + (card.observation.text ? '' : ' rc-blank') }, card.observation.text);
  if (editable) {
    obs.contentEditable = 'plaintext-only';
    obs.dataset.placeholder = CARD_TEXTS.obsPlaceholder;
    obs.title = CARD_TEXTS.obsPlaceholder;
    obs.addEventListener('blur', () => {
      obs.classList.toggle('rc-blank', !obs.textContent.trim());
      onObservation?.(obs.textContent, card.observation.automatic);
    });
  }
  return el('div', { className: 'rc-councilbox' + (card.observation.text || editable || card.attendance ? '' : ' rc-empty') },
    obs,
    card.attendance ? line('rc-att', card.attendance) : null,
    card.advice ? line('rc-advice', `Conseil : ${card.advice}`) : null);
}

function council(card, editable, onObservation) {
  const boxes = distinctionLines(card.distinctions);
  return el('div', { className: 'rc-council' },
    el('div', { className: 'rc-band' }, CARD_TEXTS.council),
    el('div', { className: 'rc-bottom' },
      observationBox(card, editable, onObservation),
      el('div', { className: 'rc-checks' + (boxes.length ? '' : ' rc-empty') }, boxes.map((b) => line('rc-check', b))),
      el('div', { className: 'rc-director' }, line('rc-dirtitle', 'LE DIRECTEUR'), line('rc-dirname', card.director),
        el('div', { className: 'rc-sign' }))));
}

function footer(card) {
  return el('div', { className: 'rc-foot' },
    el('div', { className: 'rc-footleft' },
      card.showTeacher ? el('div', { className: 'rc-teacher' }, 'Le titulaire : ', el('strong', null, card.teacher)) : null,
      line('rc-nb', card.nb)),
    line('rc-date', card.date));
}

function officialLayout(card, editable, onObservation) {
  return [
    head(card), schoolBlock(card), identity(card),
    el('div', { className: 'rc-title' }, card.title),
    el('div', { className: 'rc-name' }, card.name),
    ...marksTable(card), summary(card), council(card, editable, onObservation), footer(card),
  ];
}

function firstCycleLayout(card) {
  const own = card.ownTable;
  const { height, font } = firstCycleRows(card.period, card.options, own.rows.length);
  const s = card.summary;
  return [
    el('table', { className: 'rc-headrow' }, el('tr', null,
      el('td', { className: 'rc-hleft' }, line('', card.school.ministere), line('', card.school.cap),
        line('rc-fcschool', card.school.lines.join(' ').replace(/[“”]/g, '')), card.school.tel ? line('', `Tél : ${card.school.tel}`) : null),
      el('td', { className: 'rc-hmid' }),
      el('td', { className: 'rc-hright' }, line('rc-rep', 'RÉPUBLIQUE DU MALI'), line('rc-motto', 'Un Peuple - Un But - Une Foi'),
        line('', `Année scolaire : ${card.year}`)))),
    el('div', { className: 'rc-ident' }, el('span', null, 'Élève : ', el('strong', null, card.plainName)),
      el('span', null, 'Classe : ', el('strong', null, card.className)), card.size ? el('span', null, `Effectif : ${card.size}`) : null),
    el('div', { className: 'rc-fcframe' },
      el('div', { className: 'rc-title' }, card.title),
      line('rc-fcabs', `Nombre d'absence : ${card.absences}`),
      el('table', { className: 'rc-table rc-marks rc-fctable', style: { '--rc-row': `${height}mm`, '--rc-fcfont': `${font}px` } },
        el('colgroup', null, own.widths.map((w) => el('col', { style: { width: `${w}%` } }))),
        el('thead', null, el('tr', null, own.head.map((h) => el('th', null, h)))),
        el('tbody', null, own.rows.map((cells) => el('tr', { className: 'rc-row' },
          cells.map((v, c) => el('td', { className: c === 0 ? 'rc-lib' : 'rc-num' }, v)))))),
      el('div', { className: 'rc-fcresults' },
        el('div', { className: 'rc-fclines' },
          el('div', null, 'TOTAL : ', el('strong', null, own.total)),
          el('div', null, 'Moyenne obtenue : ', el('strong', null, s.outOf10)),
          card.options.rang ? el('div', null, `Rang : ${s.rankOfRanked}`) : null,
          card.options.premier ? el('div', null, `Moyenne du plus fort : ${s.best}`) : null,
          card.options.premier ? el('div', null, `Moyenne du plus faible : ${s.lowest}`) : null),
        el('div', { className: 'rc-master' }, line('rc-dirtitle', 'Le Maître'), line('', card.teacher))),
      el('div', { className: 'rc-fcdecision' }, 'Décision / Observation : ', el('strong', null, card.firstCycleDecision))),
    el('div', { className: 'rc-foot' }, line('rc-dirtitle', 'Le Parent'),
      el('div', { className: 'rc-fcdir' }, line('rc-dirtitle', 'Le Directeur'), line('', card.director),
        line('rc-date', card.date.replace(', le ', ', le ')))),
  ];
}

function watermark(card, school) {
  const mode = school?.wm?.mode;
  if (!['diag', 'center', 'tile'].includes(mode)) return null;
  const lvl = [1, 2, 3].includes(Number(school.wm.lvl)) ? Number(school.wm.lvl) : 2;
  const mark = () => el('div', { className: 'rc-wmitem' },
    school.logo ? el('img', { src: school.logo, alt: '' }) : null, el('span', null, card.school.lines.join(' ')));
  const count = mode === 'tile' ? 12 : 1;
  return el('div', { className: `rc-wm rc-wm-${mode} rc-wm-l${lvl}`, attrs: { 'aria-hidden': 'true' } },
    Array.from({ length: count }, mark));
}

function qrBox(card, school) {
  if (!card.qr) return null;
  let src;
  try {
    src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(qrImage(card.qr, 120, 2));
  } catch (error) {
    if (error?.message !== TOO_LONG_MESSAGE) throw error;
    return null; // an address too long for a code prints no code
  }
  const { x, y } = qrPlace(school);
  return el('div', { className: 'rc-qr', style: { left: `${x}%`, top: `${y}%`, width: `${QR_MM}mm` } },
    el('img', { src, alt: 'Code QR', draggable: false }), line('rc-qrlabel', 'Notes en ligne'));
}

/*
 * One A5 card element. OPTIONS: { school, editable, onObservation(text, automatic) }. The card is
 * 148 mm wide (data-wmm) so that the school images and position mode measure it as a page.
 */
export function renderCard(card, options = {}) {
  const school = options.school || {};
  const first = card.firstCycle && card.ownTable;
  const body = el('div', { className: 'rc-inner' },
    first ? firstCycleLayout(card) : officialLayout(card, !!options.editable, options.onObservation));
  const node = el('div', {
    className: `rc-card rc-theme-${card.theme.n} rc-style-${card.theme.style}${first ? ' rc-first' : ' rc-official'}`,
    dataset: { wmm: String(CARD_WIDTH_MM), student: options.studentId || '' },
    style: { '--rc-dark': `#${card.theme.dark}`, '--rc-mid': `#${card.theme.mid}`, '--rc-light': `#${card.theme.light}`,
      '--rc-font': `${TABLE_FONT}px` },
  }, watermark(card, school), body, qrBox(card, school));
  placeSchoolImages(node, 'bulletin');
  return node;
}

// Too tall for the card, or a table wider than the card's text (its longest words side by side).
const overflows = (card) => {
  const inner = card.querySelector('.rc-inner');
  if (!inner) return false;
  if (inner.scrollHeight > card.clientHeight + 0.5) return true;
  const style = getComputedStyle(inner);
  const room = inner.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  return [...inner.querySelectorAll('.rc-table')].some((t) => t.offsetWidth > room + 0.5);
};

function applyStep(card, step) {
  card.style.setProperty('--rc-font', `${step.font}px`);
  card.style.setProperty('--rc-pad', `${step.pad}mm`);
}

function compact(card) {
  card.classList.add('rc-compact');
  for (const empty of card.querySelectorAll('.rc-empty')) empty.remove();
  const summaryBox = card.querySelector('.rc-summary');
  if (summaryBox) summaryBox.replaceChildren(el('div', { className: 'rc-sum' }, [...summaryBox.querySelectorAll('.rc-piece')]));
}

/*
 * For each card, the first of STEPS (each smaller than the one before) with which it fits, found
 * by halving for all cards together: every round writes all styles, then reads all sizes. Cards
 * that fit with none keep the last step. Answers the step index of each card.
 */
function fitAll(cards, steps) {
  const state = cards.map((card) => ({ card, lo: 0, hi: steps.length - 1 }));
  for (const s of state) applyStep(s.card, steps[s.hi]);
  const hopeful = state.filter((s) => !overflows(s.card));
  let open = hopeful.filter((s) => s.lo < s.hi);
  while (open.length) {
    for (const s of open) applyStep(s.card, steps[Math.floor((s.lo + s.hi) / 2)]);
    const measured = open.map((s) => overflows(s.card));
    open.forEach((s, i) => {
      const mid = Math.floor((s.lo + s.hi) / 2);
      if (measured[i]) s.lo = mid + 1;
      else s.hi = mid;
    });
    open = open.filter((s) => s.lo < s.hi);
  }
  for (const s of hopeful) applyStep(s.card, steps[s.lo]);
  return state.map((s) => (hopeful.includes(s) ? s.lo : steps.length - 1));
}

/*
 * Shrinks each card until it fits its page: smaller table type, tighter cells, then the empty
 * blocks out and the summary as one line list, then smaller type still. The cards of a class are
 * alike, so the step found for the first one is where the others start: a class costs a few
 * layouts of the whole viewer, not a few per card. The cards must be in the document.
 * The fitter takes the cards part after part (in their order), each part laid out in a task of its
 * own, with the same result as all of them at once: the first card that needs a step sets where
 * every later part starts.
 */
export function cardFitter() {
  const steps = shrinkSteps();
  const phases = [steps.filter((s) => !s.compact), steps.filter((s) => s.compact)].map((list) => ({ steps: list, tail: null }));
  const group = (phase, cards) => {
    let rest = cards;
    if (!phase.tail) {
      const at = fitAll([cards[0]], phase.steps)[0];
      phase.tail = phase.steps.slice(at);
      rest = cards.slice(1);
    }
    if (!rest.length) return;
    for (const card of rest) applyStep(card, phase.tail[0]);
    const still = rest.filter(overflows);
    if (still.length) fitAll(still, phase.tail);
  };
  return (cards) => {
    const over = cards.filter((card) => card.isConnected && overflows(card));
    if (!over.length) return;
    group(phases[0], over);
    const still = over.filter(overflows);
    if (!still.length) return;
    for (const card of still) compact(card);
    group(phases[1], still);
  };
}

export function fitCards(cards) {
  cardFitter()(cards);
}

export const fitCard = (card) => fitCards([card]);

// Leaves a drag of the online code to the caller, who stores the place for every card.
export function attachQrDrag(container, onDrop) {
  container.addEventListener('pointerdown', (e) => {
    const box = e.target instanceof Element ? e.target.closest('.rc-qr') : null;
    const card = box?.closest('.rc-card');
    if (!box || !card || e.button !== 0) return;
    e.preventDefault();
    const rect = card.getBoundingClientRect();
    const start = { x: e.clientX, y: e.clientY, left: parseFloat(box.style.left) || 0, top: parseFloat(box.style.top) || 0 };
    const clamp = (v) => Math.round(Math.min(95, Math.max(0, v)) * 10) / 10;
    let place = null;
    box.setPointerCapture(e.pointerId);
    const move = (ev) => {
      place = { x: clamp(start.left + ((ev.clientX - start.x) * 100) / rect.width),
        y: clamp(start.top + ((ev.clientY - start.y) * 100) / rect.height) };
      box.style.left = `${place.x}%`;
      box.style.top = `${place.y}%`;
    };
    const up = () => {
      box.removeEventListener('pointermove', move);
      box.removeEventListener('pointerup', up);
      if (place) onDrop(place);
    };
    box.addEventListener('pointermove', move);
    box.addEventListener('pointerup', up);
  });
}

// A sheet of paper holding CARDS (null = an empty place) in the arrangement's cells.
export function renderSheet(cards, arrangement) {
  const landscape = arrangement === 'two';
  return el('div', { className: `rc-sheet rc-sheet-${arrangement}${landscape ? ' A4L' : ''}`, dataset: { doc: 'bulletin' } },
    cards.map((card) => el('div', { className: 'rc-cell' }, card ? el('div', { className: 'rc-scale' }, card) : null)));
}
