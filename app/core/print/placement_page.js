// The page "placement": a sample page of each kind of document, opened in the preview, where the
// logo and the stamp are put in place before anything is printed.
import { db } from '../store/store.js';
import { registerPage } from '../shell/registry.js';
import { el, button } from '../ui/dom.js';
import { DOC_KINDS, kindLabel } from './print_logic.js';
import { previewDialog, placeSchoolImages, schoolHeader } from './print.js';

export const PLACEMENT_TEXTS = {
  title: 'Position du logo et du cachet',
  intro: 'Choisissez un type de document et ouvrez son aperçu : glissez le logo et le cachet à leur place, ' +
    'elle sera reprise sur chaque document de ce type.',
  kind: 'Type de document',
  open: 'Aperçu et position',
  sample: 'Exemple de document',
  noLogo: 'Aucun logo enregistré : ajoutez-le dans Paramètres.',
  noCachet: 'Aucun cachet enregistré : ajoutez-le dans Paramètres.',
  card: 'Carte scolaire',
};

// Timetables, certificates and roll calls are printed across the sheet; school cards are small boxes on one A4 sheet.
const LANDSCAPE = new Set(['edt', 'edt360', 'attestation', 'atthon', 'appel']);
const CARD = { kind: 'carte', selector: '.qv-pl-card', widthMm: 86, count: 8 };

let chosen = 'bulletin';

// Two kinds share a label; the code tells them apart in the list.
function kindOptions() {
  const counts = {};
  for (const label of Object.values(DOC_KINDS)) counts[label] = (counts[label] || 0) + 1;
  return Object.entries(DOC_KINDS).map(([kind, label]) => [kind, counts[label] > 1 ? `${label} (${kind})` : label]);
}

function sampleLines(n) {
  return Array.from({ length: n }, (_, i) => el('div', { className: 'qv-pl-line', style: { width: `${90 - (i % 4) * 15}%` } }));
}

function cardSample(school) {
  const cards = Array.from({ length: CARD.count }, () => {
    const card = el('div', { className: 'qv-pl-card', attrs: { 'data-wmm': CARD.widthMm } },
      el('div', { className: 'qv-pl-card-school' }, school.nom || ''),
      el('div', { className: 'qv-pl-card-title' }, PLACEMENT_TEXTS.card),
      sampleLines(3));
    placeSchoolImages(card, CARD.kind);
    return card;
  });
  return el('div', { className: 'qv-pl-page qv-pl-cards', attrs: { 'data-doc': CARD.kind } }, cards);
}

function samplePage(kind, school) {
  if (kind === CARD.kind) return cardSample(school);
  const page = el('div', { className: 'qv-pl-page' + (LANDSCAPE.has(kind) ? ' A4L' : ''), attrs: { 'data-doc': kind } },
    schoolHeader(school),
    el('h2', { className: 'qv-pl-head' }, `${kindLabel(kind)} — ${PLACEMENT_TEXTS.sample}`),
    sampleLines(14));
  return placeSchoolImages(page, kind);
}

function openPreview(kind) {
  const school = db().school || {};
  const page = samplePage(kind, school);
  return previewDialog(`${PLACEMENT_TEXTS.title} — ${kindLabel(kind)}`, [page], kind, LANDSCAPE.has(kind),
    kind === CARD.kind ? CARD.selector : '');
}

function render(view) {
  const school = db().school || {};
  const select = el('select', { className: 'qv-input qv-pl-kind', attrs: { 'aria-label': PLACEMENT_TEXTS.kind } },
    kindOptions().map(([value, text]) => el('option', { value }, text)));
  select.value = chosen;
  select.addEventListener('change', () => { chosen = select.value; });
  view.append(el('section', { className: 'qv-sh-card qv-pl' },
    el('p', { className: 'qv-hint' }, PLACEMENT_TEXTS.intro),
    el('div', { className: 'qv-pl-row' },
      el('label', null, `${PLACEMENT_TEXTS.kind} `, select),
      button(PLACEMENT_TEXTS.open, () => { openPreview(select.value); })),
    school.logo ? null : el('p', { className: 'qv-hint qv-pl-missing' }, PLACEMENT_TEXTS.noLogo),
    school.cachet ? null : el('p', { className: 'qv-hint qv-pl-missing' }, PLACEMENT_TEXTS.noCachet)));
}

registerPage({ id: 'placement', title: PLACEMENT_TEXTS.title, icon: '🖼️', group: 'Administration', roles: 'AD', render });
