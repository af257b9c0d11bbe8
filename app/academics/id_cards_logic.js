// Identity cards and pickup badges without the page: the card models, the type size of a value by
// its length, the sheets of cards and badges, the section of a badge, the persons allowed to
// collect a child, the badge's QR text and the place of "Le Directeur" under the photo.
import { requireRight, addRights } from '../core/accounts/rights.js';
import { foldText } from '../core/values.js';
import { guardiansOfStudent, guardianName, linkTypeLabel } from './families_logic.js';

export const CARD_RIGHT = 'cartes.modele';
addRights([{ key: CARD_RIGHT, label: 'Cartes scolaires : choisir le modèle' }], 'S');

export const CARD_MODELS = [
  { name: "Modèle de l'école (drapeau du Mali)", key: 'flag', colours: ['#14532D', '#CE1126', '#FFF8DC'] },
  { name: 'Bandeaux haut et bas (bleu)', key: 'bands', colours: ['#1F3864', '#2F5597', '#D9E2F3'] },
  { name: 'Cadre coloré (vert)', key: 'frame', colours: ['#1E5631', '#548235', '#E2EFDA'] },
  { name: 'Panneau photo (violet)', key: 'panel', colours: ['#4B2E83', '#7E57C2', '#EDE7F6'] },
  { name: 'Sobre noir et blanc', key: 'bw', colours: ['#000000', '#BFBFBF', '#F2F2F2'] },
  { name: 'Double filet doré (bordeaux)', key: 'gold', colours: ['#6B1F2A', '#B8860B', '#FBF1D3'] },
  { name: 'Fond coloré clair (orange)', key: 'tint', colours: ['#C55A11', '#ED7D31', '#FBE5D6'] },
  { name: 'Badge moderne (bleu nuit)', key: 'x_badge', colours: ['#0F2A4A', '#2F6FB2', '#E8F0FA'] },
  { name: 'Vertical type badge (vert)', key: 'x_vert', colours: ['#0E4D3A', '#1F8A5B', '#E6F4EE'], upright: true },
  { name: 'Diagonale dynamique (rouge)', key: 'x_diag', colours: ['#8A1C1C', '#D04A2F', '#FBEAE6'] },
  { name: 'Officielle tricolore (Mali)', key: 'x_tri', colours: ['#14532D', '#CE1126', '#FFF8DC'] },
  { name: 'Minimaliste (encre légère)', key: 'x_mini', colours: ['#1F2937', '#6B7280', '#F3F4F6'] },
  { name: 'Prestige sombre et or', key: 'x_dark', colours: ['#0B1F3A', '#C9A227', '#13294B'] },
];

export const CARD_TEXTS = {
  badge: 'Badge de récupération',
  badgeTitle: 'Badge de récupération des enfants du Préscolaire (Petite, Moyenne et Grande section) : 8 par page A4',
  hint: 'Format carte (85,6 × 54 mm), 10 cartes par page A4. Ajoutez les photos dans « Inscriptions ». '
    + 'Le logo et le cachet se déplacent à la souris (bouton « Position »).',
  upright: 'Modèle vertical : 54 × 85,6 mm, 9 cartes par page A4.',
  dark: "Modèle à fond sombre : il consomme beaucoup d'encre ; préférez une impression sur imprimante laser couleur ou chez un imprimeur.",
  noStudent: 'Aucun élève.',
  allowed: "Personnes autorisées à récupérer l'enfant :",
  show: 'À présenter à la sortie',
  badgeFoot: "L'enfant n'est remis qu'à une personne inscrite sur ce badge. Perte du badge : prévenir l'école.",
};

export const CARD_MM = { w: 85.6, h: 54 };
export const PER_SHEET = { card: 10, upright: 9, badge: 8 };

export function cardModel(school) {
  const n = Number(school?.cardStyle);
  const index = Number.isInteger(n) && n >= 0 && n < CARD_MODELS.length ? n : 0;
  return { index, ...CARD_MODELS[index] };
}

export const modelLabel = (index) => `Modèle ${index + 1} — ${CARD_MODELS[index].name}`;

// Choosing a model stores it in the settings at once.
export function setCardStyle(doc, ctx, index) {
  if (!requireRight(doc, ctx.user, CARD_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  const n = Number(index);
  if (!Number.isInteger(n) || n < 0 || n >= CARD_MODELS.length) return { ok: false, error: 'Modèle inconnu.' };
  doc.school = doc.school || {};
  doc.school.cardStyle = n;
  return { ok: true, journal: [{ action: 'Modèle de carte scolaire', detail: modelLabel(n) }] };
}

// The type size in points of a value on a card of model INDEX; ROW is model 10's labelled rows.
// Beyond 36 characters a value would not fit on two lines at any of those sizes: it goes smaller.
export const VERY_LONG = 36;
export function valueSize(index, text, { row = false } = {}) {
  const length = String(text ?? '').length;
  if (length > VERY_LONG) return 5.4;
  if (index <= 6) return length > 22 ? 6.8 : length > 16 ? 8 : 9;
  if (row && index === 10) return length > 18 ? 6.4 : 7.4;
  return length > 20 ? 6.2 : 7.4;
}

// The surname in large capitals of models 7 to 12, smaller as it grows so that it keeps to two lines.
export function surnameSize(text) {
  const length = String(text ?? '').length;
  return length > VERY_LONG ? 6 : length > 24 ? 7.4 : length > 14 ? 9 : 11;
}

export function chunk(items, size) {
  const out = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

export const cardSheets = (students, upright) => chunk(students, upright ? PER_SHEET.upright : PER_SHEET.card);

/*
 * "Le Directeur" goes 0.6 mm under the photo box, centred on it; when its 3.4 mm would come within
 * 0.6 mm of the card's bottom edge the box is shortened, never below 18 mm. All in millimetres.
 */
export function directorUnderPhoto({ top, height, cardHeight }) {
  const room = cardHeight - 0.6 - 3.4 - 0.6 - top;
  const photoHeight = height > room ? Math.max(18, room) : height;
  return { photoHeight, directorTop: top + photoHeight + 0.6 };
}

const SECTIONS = [
  { word: 'petit', colour: '#E8590C', light: '#FFF4E6', label: 'PETITE SECTION' },
  { word: 'grand', colour: '#1971C2', light: '#E7F5FF', label: 'GRANDE SECTION' },
  { word: 'moyen', colour: '#2B8A3E', light: '#EBFBEE', label: 'MOYENNE SECTION' },
];
const OTHER_SECTION = { colour: '#6741D9', light: '#F3F0FF', label: 'PRÉSCOLAIRE' };

export function badgeSection(classLabel) {
  const label = String(classLabel ?? '').toLowerCase();
  return SECTIONS.find((s) => label.includes(s.word)) || OTHER_SECTION;
}

export const badgeQrText = (student, annee) => `ZAMBRELO-BADGE|${String(student.mat ?? '').trim() || student.id}|${annee ?? ''}`;

const nameKey = (v) => foldText(v).replace(/\s+/g, ' ').trim();
const archived = (g) => /^archiv/i.test(String(g?.statut ?? ''));

/*
 * Up to three persons allowed to collect the child: the parent of the record, then the guardians
 * linked to the student who are not archived; a name already listed (case ignored) comes once.
 * Each: { name, relation, tel }.
 */
export function badgePersons(doc, student, today) {
  const out = [];
  const seen = new Set();
  const add = (name, relation, tel) => {
    const key = nameKey(name);
    if (!key || seen.has(key) || out.length >= 3) return;
    seen.add(key);
    out.push({ name: String(name).trim(), relation, tel: String(tel ?? '').trim() });
  };
  add(student.parent, 'Parent / tuteur', student.tel);
  for (const { link, guardian } of guardiansOfStudent(doc, student, today)) {
    if (archived(guardian)) continue;
    add(guardianName(guardian), link.type ? linkTypeLabel(link.type) : guardian.par || '', guardian.tel || guardian.whatsapp);
  }
  return out;
}

export const personLine = (p) => `• ${p.name}${p.relation ? ` (${p.relation})` : ''}${p.tel ? ` — ${p.tel}` : ''}`;
