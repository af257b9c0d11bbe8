// The printed cards and badges: one card per student in the chosen model (85,6 × 54 mm, or
// 54 × 85,6 upright), ten or nine to an A4 sheet, and the pickup badges, eight to a sheet, with
// their QR code. Every value goes in as text; a long one shrinks and wraps inside its box.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages } from '../core/print/print.js';
import { qrImage } from '../core/qr/qr_svg.js';
import { formatDateFr } from '../core/values.js';
import { studentName } from './students_logic.js';
import { schoolDisplayName } from './attestations_logic.js';
import {
  CARD_TEXTS as T, CARD_MM, valueSize, surnameSize, cardSheets, chunk, PER_SHEET, directorUnderPhoto, badgeSection, badgeQrText,
  personLine,
} from './id_cards_logic.js';

const upper = (v) => String(v ?? '').toUpperCase();
const mm = (n) => `${Math.round(n * 100) / 100}mm`;
const REPUBLIC = 'REPUBLIQUE DU MALI';
const MOTTO = 'UN PEUPLE—UN BUT—UNE FOI';
// The flag of model 0, drawn here: three vertical stripes.
const FLAG = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3 2" '
  + 'preserveAspectRatio="none"><rect width="1" height="2" fill="#14B53A"/><rect x="1" width="1" height="2" fill="#FCD116"/>'
  + '<rect x="2" width="1" height="2" fill="#CE1126"/></svg>');

// The school's name in capitals, and its quoted part apart (model 0 puts it on a line of its own).
function schoolParts(school) {
  const shown = schoolDisplayName(school.nom);
  const at = shown.indexOf('«');
  return at < 0 ? { name: upper(shown), quoted: '' } : { name: upper(shown.slice(0, at).trim()), quoted: upper(shown.slice(at)) };
}

function photoBox(s, { left, top, w, h }) {
  const style = { left: mm(left), top: mm(top), width: mm(w), height: mm(h) };
  if (s.photo) return el('div', { className: 'idc-photo', style }, el('img', { src: s.photo, alt: '' }));
  return el('div', { className: 'idc-photo idc-nophoto', style }, el('b', null, 'PHOTO'), el('span', null, '3,5 × 4,5'));
}

const surname = (s) => el('span', { className: 'idc-surname', style: { fontSize: `${surnameSize(upper(s.nom))}pt` } }, upper(s.nom));
const sized = (index, text, cls, options) => el('span', { className: cls, style: { fontSize: `${valueSize(index, text, options)}pt` } }, text);

function row(index, label, value, top, left, width) {
  return el('div', { className: 'idc-row', style: { top: mm(top), left: mm(left), width: mm(width) } },
    el('span', { className: 'idc-label' }, label), sized(index, value, 'idc-value'));
}

// "Le Directeur" centred under the photo box, the box shortened when it would run off the card.
function photoAndDirector(s, box, cardHeight, onPanel) {
  const { photoHeight, directorTop } = directorUnderPhoto({ top: box.top, height: box.h, cardHeight });
  return [photoBox(s, { ...box, h: photoHeight }),
    el('div', { className: `idc-dir${onPanel ? ' idc-white' : ''}`, style: { left: mm(box.left - 1), width: mm(box.w + 2), top: mm(directorTop) } }, 'Le Directeur')];
}

function classicCard(school, s, model, cls) {
  const index = model.index;
  const dots = '……………';
  const { name, quoted } = schoolParts(school);
  const birth = s.naiss ? formatDateFr(s.naiss) : dots;
  if (index === 0) {
    return [
      el('img', { className: 'idc-flag', src: FLAG, alt: '' }), el('div', { className: 'idc-veil' }),
      el('div', { className: 'idc-tl' }, el('div', null, 'M.E.N'), el('div', null, upper(school.cap))),
      el('div', { className: 'idc-tr' }, el('div', null, REPUBLIC), el('div', null, MOTTO)),
      el('div', { className: 'idc-school0' }, el('div', null, name), quoted ? el('div', null, quoted) : null),
      el('div', { className: 'idc-title0' }, 'CARTE D’IDENTITE SCOLAIRE'),
      el('div', { className: 'idc-year0' }, `ANNEE SCOLAIRE : ${school.annee || ''}`),
      row(0, 'NOM :', upper(s.nom), 27, 3, 52), row(0, 'PRENOMS :', s.prenoms || '', 32, 3, 52),
      row(0, 'Né(e) le :', birth, 37, 3, 52), row(0, 'À :', s.lieu || dots, 42, 3, 52), row(0, 'Classe :', cls, 47, 3, 52),
      ...photoAndDirector(s, { left: 57.6, top: 18, w: 25, h: 31 }, CARD_MM.h, false).map((n, i) => {
        if (i === 0 && !s.photo) n.replaceChildren(el('b', null, 'PHOTO'), el('span', null, '(3,5 × 4,5 cm)'));
        return n;
      }),
    ];
  }
  const panel = model.key === 'panel';
  const textLeft = panel ? 32 : 3;
  const photo = panel ? { left: 3.5, top: 13, w: 22, h: 28 } : { left: 60.6, top: 15, w: 22, h: 28 };
  const rowsLeft = panel ? 31 : 3;
  const rowsWidth = panel ? 52 : 56;
  return [
    panel ? el('div', { className: 'idc-panel' }) : null,
    model.key === 'bands' ? el('div', { className: 'idc-band-b' }) : null,
    el('div', { className: 'idc-head', style: { left: mm(textLeft) } },
      el('div', { className: 'idc-school' }, [name, quoted].filter(Boolean).join(' ')),
      el('div', { className: 'idc-sub' }, `CARTE D’IDENTITÉ SCOLAIRE — ${school.annee || ''}`)),
    el('div', { className: 'idc-tr' }, el('div', null, REPUBLIC), el('div', null, MOTTO)),
    ...[['NOM :', upper(s.nom)], ['PRENOMS :', s.prenoms || ''], ['Né(e) le :', birth], ['À :', s.lieu || dots],
      ['Classe :', cls], ['Matricule :', s.mat || '']].map(([l, v], i) => row(index, l, v, 18 + i * 5, rowsLeft, rowsWidth)),
    ...photoAndDirector(s, photo, CARD_MM.h, panel),
  ];
}

function labelled(index, label, value, options) {
  return el('div', { className: 'idc-lv' }, el('span', { className: 'idc-label' }, label), sized(index, value || '—', 'idc-value', options));
}

function modernCard(school, s, model, cls) {
  const index = model.index;
  const born = s.naiss ? `${formatDateFr(s.naiss)}${s.lieu ? ` à ${s.lieu}` : ''}` : (s.lieu ? `— à ${s.lieu}` : '—');
  const title = index === 11 || index === 9 ? 'CARTE SCOLAIRE' : "CARTE D'IDENTITÉ SCOLAIRE";
  const republic = el('div', { className: 'idc-rep' }, 'RÉPUBLIQUE DU MALI',
    index === 7 || index === 10 ? el('div', { className: 'idc-motto' }, 'Un Peuple – Un But – Une Foi') : null);
  const head = el('div', { className: 'idc-mhead' },
    el('div', { className: 'idc-mtitle' }, title, el('div', { className: 'idc-myear' }, school.annee || '')), republic);
  const school1 = el('div', { className: 'idc-mschool' }, upper(schoolDisplayName(school.nom)));
  if (model.upright) {
    return [head, school1,
      photoBox(s, { left: 15, top: 21, w: 24, h: 29 }),
      el('div', { className: 'idc-vname' }, surname(s), sized(index, s.prenoms || '—', 'idc-given')),
      el('div', { className: 'idc-vboxes' },
        el('div', null, el('span', { className: 'idc-label' }, 'CLASSE'), sized(index, cls || '—', 'idc-value')),
        el('div', null, el('span', { className: 'idc-label' }, 'MATRICULE'), sized(index, s.mat || '—', 'idc-value'))),
      labelled(index, 'Né(e) le', born),
      el('div', { className: 'idc-vdir' }, 'Le Directeur')];
  }
  const photo = { left: 62.6, top: 15, w: 20, h: 25 };
  const body = index === 10
    ? el('div', { className: 'idc-mbody' }, [['Nom', upper(s.nom)], ['Prénoms', s.prenoms], ['Né(e) le', s.naiss ? formatDateFr(s.naiss) : ''],
      ['À', s.lieu], ['Classe', cls], ['Matricule', s.mat]].map(([l, v]) => labelled(index, l, v, { row: true })))
    : el('div', { className: 'idc-mbody' },
      surname(s), sized(index, s.prenoms || '—', 'idc-given'),
      labelled(index, 'Classe', cls), labelled(index, 'Matricule', s.mat), labelled(index, 'Né(e) le', born));
  return [
    index === 9 ? [el('div', { className: 'idc-diag1' }), el('div', { className: 'idc-diag2' })] : null,
    index === 10 ? el('div', { className: 'idc-tri' }, el('i'), el('i'), el('i')) : null,
    head, school1, body,
    index === 7 ? el('div', { className: 'idc-sign7' }, 'Le Directeur') : photoAndDirector(s, photo, CARD_MM.h, false),
    index === 11 ? el('div', { className: 'idc-minifoot' }, `RÉPUBLIQUE DU MALI · ${school.ville || ''}`) : null,
    index === 7 ? photoBox(s, photo) : null,
  ];
}

// A logo or stamp left where it would fall off an upright card is brought back onto it.
function keepOnCard(card, widthMm) {
  for (const box of card.querySelectorAll(':scope > .logo, :scope > .cachet')) {
    const left = parseFloat(box.style.left) || 0;
    const width = parseFloat(box.style.width) || 0;
    if (left + width > widthMm) box.style.left = `${Math.max(0, widthMm - width - 1).toFixed(1)}mm`;
  }
}

export function identityCard(school, s, model, classLabel) {
  const [w, h] = model.upright ? [CARD_MM.h, CARD_MM.w] : [CARD_MM.w, CARD_MM.h];
  const [dark, middle, light] = model.colours;
  const card = el('div', {
    className: `idc-card idc-${model.key}${model.upright ? ' idc-upright' : ''}`,
    attrs: { 'data-wmm': String(w), 'data-kind': 'carte' },
    style: { '--d': dark, '--m': middle, '--l': light, width: mm(w), height: mm(h) },
  }, model.index <= 6 ? classicCard(school, s, model, classLabel) : modernCard(school, s, model, classLabel));
  placeSchoolImages(card, 'carte');
  if (model.upright) keepOnCard(card, w);
  return card;
}

// The A4 sheets of the cards of STUDENTS, each card positioned on its own.
export function cardSheetPages(school, students, model, classLabelOf) {
  return cardSheets(students, model.upright).map((group) => el('div', {
    className: `idc-sheet${model.upright ? ' idc-sheet-up' : ''}`, dataset: { doc: 'carte' },
  }, group.map((s) => identityCard(school, s, model, classLabelOf(s)))));
}

function qrBox(text) {
  try {
    const src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(qrImage(text, 120, 2));
    return el('div', { className: 'bdg-qr' }, el('img', { src, alt: 'Code QR' }), el('div', null, T.show));
  } catch {
    return null;
  }
}

// A long name shrinks so that it holds in three lines of the badge's text column.
const badgeNameSize = (name) => (name.length > 72 ? '5.4pt' : name.length > 60 ? '6pt' : name.length > 34 ? '7pt' : null);

export function pickupBadge(school, s, classLabel, persons) {
  const section = badgeSection(classLabel);
  const lines = persons.map(personLine);
  while (lines.length < 2) lines.push('');
  return el('div', { className: 'bdg', style: { '--c': section.colour, '--cl': section.light } },
    el('div', { className: 'bdg-head' }, el('div', { className: 'bdg-school' }, schoolDisplayName(school.nom)), el('div', null, 'BADGE DE RÉCUPÉRATION')),
    el('div', { className: 'bdg-body' },
      s.photo ? el('div', { className: 'bdg-photo' }, el('img', { src: s.photo, alt: '' })) : el('div', { className: 'bdg-photo bdg-nophoto' }, 'Photo'),
      el('div', { className: 'bdg-info' },
        el('div', { className: 'bdg-section' }, section.label),
        el('div', { className: 'bdg-name', style: { fontSize: badgeNameSize(studentName(s)) } }, studentName(s)),
        el('div', null, `${classLabel || ''} · Année ${school.annee || ''}`),
        el('div', null, `Matricule : ${String(s.mat ?? '').trim() || '—'}`)),
      qrBox(badgeQrText(s, school.annee)),
      el('div', { className: 'bdg-persons' }, el('div', { className: 'bdg-allowed' }, T.allowed),
        lines.map((t) => el('div', { className: t ? 'bdg-person' : 'bdg-person bdg-blank' }, t)))),
    el('div', { className: 'bdg-foot' }, T.badgeFoot));
}

export function badgePages(school, students, classLabelOf, personsOf) {
  return chunk(students, PER_SHEET.badge).map((group) => el('div', { className: 'bdg-sheet', dataset: { doc: 'liste' } },
    group.map((s) => pickupBadge(school, s, classLabelOf(s), personsOf(s)))));
}
