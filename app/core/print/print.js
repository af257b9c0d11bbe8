// Printing of page elements on A4 through the browser's print dialog, the school header, the
// preview dialog, and the logo and stamp boxes that the user places per kind of document.
import { db, scheduleSave } from '../store/store.js';
import { el, button } from '../ui/dom.js';
import { openDialog } from '../ui/dialogs.js';
import { notify } from '../ui/notices.js';
import { todayIso } from '../values.js';
import {
  IMAGES, resolvePlacement, imageFactor, boxStyle, steppedWidth, wheelWidth, dragWidth, placementRecord,
  storePlacement, pageWidthMm, documentTitle, mm,
} from './print_logic.js';
// The page where placements are set before any printing; it only uses this module's functions.
import './placement_page.js';

export const PRINT_TEXTS = {
  print: '🖨 Imprimer / PDF',
  position: '↔ Position du logo / cachet',
  positionDone: '✔ Terminer la position',
  logo: 'Logo :',
  cachet: 'Cachet :',
  hint: 'Glissez le logo ou le cachet à la souris (➖ ➕ = taille). La position est mémorisée.',
  close: 'Fermer',
  nothing: 'Aucun document à imprimer.',
  smaller: { logo: 'Réduire le logo', cachet: 'Réduire le cachet' },
  larger: { logo: 'Agrandir le logo', cachet: 'Agrandir le cachet' },
};

const PRINT_DELAY_MS = 80;
const PREVIEW_WIDTH = 1000;
const ZOOM = { portrait: 0.88, landscape: 0.72 };

function toList(documents) {
  if (!documents) return [];
  if (documents instanceof Element) return [documents];
  return Array.from(documents).filter((n) => n instanceof Element);
}

const currentDoc = () => db() || {};
const kindOf = (node) => node?.getAttribute('data-doc') || node?.querySelector('[data-doc]')?.getAttribute('data-doc') || '';

// Titles of the open dialogs, the newest last (each dialog is appended to the body when it opens).
const openDialogTitles = () => [...document.querySelectorAll('.qv-dlg-back .qv-dlg-title')].map((n) => n.textContent);

export function documentFileTitle(documents) {
  const pages = toList(documents);
  const first = pages[0] || null;
  const doc = currentDoc();
  return documentTitle({
    dialogTitles: openDialogTitles(),
    kind: kindOf(first),
    own: first?.getAttribute('data-title') || '',
    heading: first?.querySelector('h1, h2, h3, h4, h5, h6')?.textContent || '',
    text: first?.textContent || '',
    count: pages.length,
    students: doc.students || [],
    classes: doc.classes || [],
    today: todayIso(),
  });
}

// The copy that goes to paper carries no trace of position mode.
function printCopy(node) {
  const copy = node.cloneNode(true);
  copy.classList.remove('edit');
  for (const n of copy.querySelectorAll('.edit')) n.classList.remove('edit');
  return copy;
}

let endPrinting = null;

export function printDocuments(documents, landscape = false) {
  const pages = toList(documents);
  if (!pages.length) {
    notify(PRINT_TEXTS.nothing, true);
    return false;
  }
  endPrinting?.();
  const previousTitle = document.title;
  document.title = documentFileTitle(pages);
  const root = document.getElementById('printroot') || el('div', { id: 'printroot' });
  document.body.append(root);
  root.replaceChildren(...pages.map(printCopy));
  let style = document.getElementById('pagestyle');
  if (!style) {
    style = el('style', { id: 'pagestyle' });
    document.head.append(style);
  }
  style.textContent = `@page{size:A4 ${landscape ? 'landscape' : 'portrait'};margin:0}`;
  document.body.classList.add('printing');
  const end = () => {
    window.removeEventListener('afterprint', end);
    if (endPrinting === end) endPrinting = null;
    document.body.classList.remove('printing');
    root.replaceChildren();
    document.title = previousTitle;
  };
  endPrinting = end;
  window.addEventListener('afterprint', end);
  setTimeout(() => {
    if (endPrinting === end) window.print();
  }, PRINT_DELAY_MS);
  return true;
}

// A page narrower or wider than A4 says its width in millimetres; the style sheet cannot read it.
function applyPageWidth(page) {
  const wmm = page.getAttribute('data-wmm');
  if (wmm) page.style.width = mm(pageWidthMm({ wmm }));
}

function applyBox(box, kind, image, doc) {
  Object.assign(box.style, boxStyle(resolvePlacement(doc.pos, kind, image), imageFactor(doc.school, image)));
}

// OPTIONS: { logo: false } or { cachet: false } leaves that image out (noLogo / noCachet too).
export function placeSchoolImages(page, kind, options = {}) {
  const doc = currentDoc();
  const school = doc.school || {};
  const own = kind || page.getAttribute('data-doc') || '';
  const leftOut = { logo: options.logo === false || !!options.noLogo, cachet: options.cachet === false || !!options.noCachet };
  applyPageWidth(page);
  for (const image of IMAGES) {
    for (const old of page.querySelectorAll(`:scope > .${image}`)) old.remove();
    if (leftOut[image] || !school[image]) continue;
    const box = el('div', { className: image, dataset: { kind: own, img: image } },
      el('img', { src: school[image], alt: image === 'logo' ? 'Logo' : 'Cachet', draggable: false }));
    applyBox(box, own, image, doc);
    page.append(box);
  }
  return page;
}

export function reapplyPlacement(kind) {
  const doc = currentDoc();
  const school = doc.school || {};
  const k = CSS.escape(String(kind ?? ''));
  for (const box of document.querySelectorAll(`.logo[data-kind="${k}"], .cachet[data-kind="${k}"]`)) {
    const image = box.dataset.img;
    if (!school[image]) box.remove();
    else applyBox(box, kind, image, doc);
  }
}

export function schoolHeader(school = currentDoc().school || {}) {
  const address = [school.adresse || '', school.tel ? ` — Tél : ${school.tel}` : ''].join('');
  return el('div', { className: 'qv-ph' },
    school.ministere ? el('div', { className: 'qv-ph-min' }, school.ministere) : null,
    el('div', { className: 'qv-ph-nom' }, school.nom || ''),
    school.devise ? el('div', { className: 'qv-ph-dev' }, school.devise) : null,
    address ? el('div', { className: 'qv-ph-adr' }, address) : null);
}

function storeShown(kind, image, left, top, shown) {
  const doc = currentDoc();
  storePlacement(doc, kind, image, placementRecord(left, top, shown, imageFactor(doc.school, image)));
  scheduleSave();
  reapplyPlacement(kind);
}

function storeBox(box, kind) {
  const n = (v) => parseFloat(v) || 0;
  storeShown(box.dataset.kind || kind, box.dataset.img, n(box.style.left), n(box.style.top), n(box.style.width));
}

// ➖ / ➕ for the kind as a whole, whether or not one of its pages is shown.
function stepImage(kind, image, up) {
  const doc = currentDoc();
  const placement = resolvePlacement(doc.pos, kind, image);
  storeShown(kind, image, placement.x, placement.y, steppedWidth(placement.w * imageFactor(doc.school, image), up));
}

// Dragging, Shift-dragging and the wheel over the boxes of pages in position mode.
function attachPositioning(container, kind, pageSelector) {
  const editedBox = (target) => {
    const box = target instanceof Element ? target.closest('.logo, .cachet') : null;
    if (!box || !container.contains(box)) return null;
    const page = pageSelector ? box.closest(pageSelector) : box.closest('[data-doc]');
    return page && page.classList.contains('edit') ? { box, page } : null;
  };
  container.addEventListener('pointerdown', (e) => {
    const found = e.button === 0 ? editedBox(e.target) : null;
    if (!found) return;
    e.preventDefault();
    const { box, page } = found;
    const widthMm = pageWidthMm({ landscape: page.classList.contains('A4L'), wmm: page.getAttribute('data-wmm') });
    const scale = page.getBoundingClientRect().width / widthMm;
    if (!(scale > 0)) return;
    const start = {
      x: e.clientX, y: e.clientY, shift: e.shiftKey,
      left: parseFloat(box.style.left) || 0, top: parseFloat(box.style.top) || 0, width: parseFloat(box.style.width) || 0,
    };
    let moved = false;
    box.setPointerCapture(e.pointerId);
    const move = (ev) => {
      const dx = (ev.clientX - start.x) / scale;
      const dy = (ev.clientY - start.y) / scale;
      if (dx || dy) moved = true;
      if (start.shift) box.style.width = mm(dragWidth(start.width, dx));
      else {
        box.style.left = mm(start.left + dx);
        box.style.top = mm(start.top + dy);
      }
    };
    const up = () => {
      box.removeEventListener('pointermove', move);
      box.removeEventListener('pointerup', up);
      box.removeEventListener('pointercancel', up);
      if (moved) storeBox(box, kind);
    };
    box.addEventListener('pointermove', move);
    box.addEventListener('pointerup', up);
    box.addEventListener('pointercancel', up);
  });
  container.addEventListener('wheel', (e) => {
    const found = editedBox(e.target);
    if (!found) return;
    e.preventDefault();
    found.box.style.width = mm(wheelWidth(parseFloat(found.box.style.width) || 0, e.deltaY));
    storeBox(found.box, kind);
  }, { passive: false });
}

// The answer is the dialog's handle ({ el, close, closed }). OPTIONS.beforePrint(pages), when given,
// runs when the print button is pressed and may stop the print by answering false: what only
// printing issues (a numbered attestation) is taken there, never when the preview opens.
export function previewDialog(title, documents, kind, landscape = false, pageSelector = '', options = {}) {
  const pages = toList(documents);
  for (const page of pages) applyPageWidth(page);
  const docs = el('div', { className: 'qv-pv-docs', style: { zoom: String(landscape ? ZOOM.landscape : ZOOM.portrait) } }, pages);
  const targets = () => (pageSelector
    ? pages.flatMap((p) => [...(p.matches(pageSelector) ? [p] : []), ...p.querySelectorAll(pageSelector)])
    : pages);
  let editing = false;
  const toggle = button(PRINT_TEXTS.position, () => {
    editing = !editing;
    for (const t of targets()) t.classList.toggle('edit', editing);
    toggle.textContent = editing ? PRINT_TEXTS.positionDone : PRINT_TEXTS.position;
    toggle.setAttribute('aria-pressed', String(editing));
  }, 'sec', { attrs: { 'aria-pressed': 'false' } });
  const sizeButtons = (image) => el('span', { className: 'qv-pv-size' },
    el('span', null, PRINT_TEXTS[image]),
    button('➖', () => stepImage(kind, image, false), 'sec',
      { title: PRINT_TEXTS.smaller[image], attrs: { 'aria-label': PRINT_TEXTS.smaller[image] } }),
    button('➕', () => stepImage(kind, image, true), 'sec',
      { title: PRINT_TEXTS.larger[image], attrs: { 'aria-label': PRINT_TEXTS.larger[image] } }));
  const bar = el('div', { className: 'qv-pv-bar' },
    button(PRINT_TEXTS.print, () => {
      if (options.beforePrint && options.beforePrint(pages) === false) return;
      printDocuments(pages, landscape);
    }),
    toggle, sizeButtons('logo'), sizeButtons('cachet'),
    el('span', { className: 'qv-hint qv-pv-hint' }, PRINT_TEXTS.hint));
  attachPositioning(docs, kind, pageSelector);
  return openDialog(title, el('div', { className: 'qv-pv' }, bar, docs), [{ t: PRINT_TEXTS.close }], PREVIEW_WIDTH);
}
