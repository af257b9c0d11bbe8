// The rules behind the settings page: the identity form and its save, the tabs of the hub, the
// logo and stamp, numeric settings, the typing assistance and the readability of table colours.
// Pure functions on plain records; settings_page.js draws them.
import { parseNumber } from '../values.js';
import { defaultSchool } from '../store/document.js';
import { requireRight, useRights } from '../accounts/rights.js';

export const SETTINGS_RIGHT = 'settings.edit';
// The save of every settings form checks it.
useRights([SETTINGS_RIGHT]);

export const SETTINGS_TEXTS = {
  nameRequired: 'Le nom est obligatoire.',
  saved: 'Paramètres enregistrés.',
  journal: 'Paramètres modifiés',
  noLink: 'Aucun paramètre disponible pour votre profil',
  security: 'Mots de passe chiffrés, verrouillage après inactivité et droits par profil sont actifs en permanence.',
};

const DEPLOYMENTS = [['', 'Non précisé'], ['cloud', 'Cloud (serveur en ligne)'], ['local', 'Local (réseau de l\'école)'],
  ['hybride', 'Hybride']];
export const FORMULA_CHOICES = [
  ['v55', 'Modèle V55 : classe /20 + composition /40, moyenne = (classe + compo) / 3'],
  ['moy2', '(Note de classe + Composition) / 2'],
  ['moy3', '(Note de classe + 2 × Composition) / 3'],
  ['perso', 'Formule personnalisée (voir plus bas)'],
];
const threshold = (k, label) => ({ k, label, type: 'number', step: 0.25 });

// The identity card, in the order of the form. Keys are the members of `school`.
export const IDENTITY_FIELDS = [
  { k: 'nom', label: "Nom de l'école", req: true },
  { k: 'devise', label: 'Devise / sous-titre' },
  { k: 'ministere', label: 'Ministère / en-tête officiel' },
  { k: 'cap', label: 'A.E. / CAP (en-tête bulletin)' },
  { k: 'adresse', label: 'Adresse' },
  { k: 'tel', label: 'Téléphone', type: 'tel' },
  { k: 'ville', label: 'Ville (lieu de signature)' },
  { k: 'pays', label: 'Pays (statistiques de supervision)' },
  { k: 'deploiement', label: 'Mode de déploiement', type: 'select', opts: DEPLOYMENTS },
  { k: 'noAutoCorr', label: 'Désactiver la correction automatique à la saisie (majuscules, espaces)', type: 'checkbox', span: true },
  { k: 'directeur', label: 'Nom du directeur / de la directrice' },
  { k: 'annee', label: 'Année scolaire (ex. 2026 - 2027)' },
  { k: 'trimestres', label: 'Nombre de trimestres', type: 'select', opts: [[3, '3 trimestres'], [2, '2 semestres']] },
  { k: 'formule', label: "Moyenne d'une matière", type: 'select', opts: FORMULA_CHOICES, span: true },
  { k: 'verrou', label: 'Verrouillage automatique après (minutes, 0 = jamais)', type: 'number', min: 0, step: 1 },
  threshold('seuilAdmis', "Moyenne d'admission"),
  threshold('seuilFelic', 'Félicitations à partir de'),
  threshold('seuilEnc', 'Encouragements à partir de'),
  threshold('seuilAvert', 'Avertissement si moyenne inférieure à'),
  threshold('seuilBlame', 'Blâme si conduite inférieure à'),
  { k: 'maxEleves', label: 'Effectif maximal conseillé par classe', type: 'number', min: 1, step: 1 },
];

// Settings whose stored default is "empty": what a reader takes instead. The others fall back on
// the default school, so that its values stay the only source.
export const READ_DEFAULTS = { seuilFelic: 14, seuilEnc: 12, seuilAvert: 10, seuilBlame: 8, seuilHonneur: 16, seuilPers: 8 };

export function settingFallback(key) {
  if (Object.hasOwn(READ_DEFAULTS, key)) return READ_DEFAULTS[key];
  const value = defaultSchool()[key];
  return typeof value === 'number' ? value : undefined;
}

// The member as a number, or FALLBACK when it is missing, "" or not a number.
export function numberSetting(school, key, fallback = settingFallback(key)) {
  const raw = school ? school[key] : undefined;
  if (raw === undefined || raw === null || raw === '' || typeof raw === 'boolean') return fallback;
  const n = typeof raw === 'number' ? raw : parseNumber(raw);
  return Number.isFinite(n) ? n : fallback;
}

function fieldValue(field, value) {
  if (field.type === 'checkbox') return !!value;
  if (field.k === 'trimestres') return Number(value) === 2 ? 2 : 3;
  if (field.type === 'number') {
    const n = typeof value === 'number' ? value : parseNumber(value);
    return Number.isFinite(n) ? n : '';
  }
  return String(value ?? '').trim();
}

const sameValue = (a, b) => (a === undefined ? '' : a) === (b === undefined ? '' : b);

/*
 * The identity form saved into doc.school. HOOKS go to requireRight (notify, logOperation).
 * Answers { ok: false, error } with nothing applied (error "" when the refusal was already shown)
 * or { ok: true, changed (keys), nameChanged, journal: { action, detail, extra } }.
 */
export function saveIdentity(doc, user, values, hooks = {}) {
  if (!requireRight(doc, user, SETTINGS_RIGHT, hooks)) return { ok: false, error: '' };
  if (!String(values?.nom ?? '').trim()) return { ok: false, error: SETTINGS_TEXTS.nameRequired };
  const school = doc.school;
  const oldName = school.nom;
  const changed = [];
  for (const field of IDENTITY_FIELDS) {
    const value = fieldValue(field, values[field.k]);
    if (!sameValue(school[field.k], value)) changed.push(field.k);
    school[field.k] = value;
  }
  const nameChanged = changed.includes('nom');
  const extra = { o: 'parametres' };
  if (nameChanged) Object.assign(extra, { old: oldName, nw: school.nom });
  return {
    ok: true, changed, nameChanged,
    journal: { action: SETTINGS_TEXTS.journal, detail: changed.length ? changed.join(', ') : 'aucun changement', extra },
  };
}

const link = (id, label, hint = '') => ({ id, label, hint });

// A link names a page (id), an action the accounts module provides (action) or a tab of this hub.
export const SETTINGS_TABS = [
  { id: 'etab', label: 'Établissement' },
  { id: 'scol', label: 'Scolarité', links: [
    link('classes', 'Classes, effectifs et professeurs principaux', 'Gérer les classes'),
    link('matieres', 'Matières et coefficients', 'Programmes et coefficients'),
    link('optbul', 'Options du bulletin et des moyennes', 'Formules, seuils, présentation'),
    link('edt', 'Emploi du temps', 'Planning hebdomadaire'),
    link('annee', 'Passage à la nouvelle année scolaire', 'Clôture et ouverture'),
  ] },
  { id: 'fin', label: 'Finance', links: [
    link('tarifs', 'Tarifs par classe et par année', 'Montants par catégorie'),
    link('modalites', 'Modalités de paiement'),
    link('frais', 'Frais de scolarité', 'Facturation de la scolarité'),
    link('tickets', 'Cantine et transport', 'Tickets 28 par page'),
    link('depenses', 'Catégories de dépenses', 'Suivi des charges'),
  ] },
  { id: 'util', label: 'Utilisateurs', links: [
    link('utilisateurs', 'Comptes, profils et droits d\'accès', 'Profils A, D, S, C, E'),
    link('journal', 'Journal des opérations', 'Traçabilité'),
  ] },
  { id: 'docs', label: 'Documents', links: [
    link('optbul', 'Modèles de bulletin'),
    link('cartes', 'Cartes scolaires', 'Cartes CR80'),
    link('certificats', 'Certificats et fiches', 'Documents officiels'),
    link('attestation', 'Attestations', 'Honneur, mérite, félicitations'),
    link('listes', 'Feuilles d\'examen, listes et fiches vierges', 'Impression'),
  ] },
  { id: 'save', label: 'Sauvegarde', links: [
    link('sauvegarde', 'Sauvegarder et restaurer les données', 'Fichiers .json'),
    link('annee', 'Archiver avant la nouvelle année'),
  ] },
  { id: 'acc', label: 'Access / Synchronisation', links: [link('access', 'Connexion à la base Access', 'Import / export')] },
  { id: 'app', label: 'Apparence' },
  { id: 'sec', label: 'Sécurité', links: [
    { action: 'password', label: 'Mon mot de passe', hint: 'Changer mon mot de passe' },
    { id: 'utilisateurs', label: 'Comptes et droits', hint: 'Profils, réinitialisation', roles: 'A' },
    { tab: 'etab', label: 'Verrouillage automatique', hint: "Délai d'inactivité (onglet Établissement)" },
  ] },
];

/*
 * ACCESS: { pageOpen(id) → the page exists and the user may open it, hasProfile(letters),
 * hasAction(name) → the action is provided }.
 */
export function linkShown(entry, access) {
  if (entry.roles && !access.hasProfile(entry.roles)) return false;
  if (entry.tab) return true;
  if (entry.action) return access.hasAction(entry.action);
  return access.pageOpen(entry.id);
}

export function shownLinks(tab, access) {
  return (tab.links || []).filter((entry) => linkShown(entry, access));
}

export function shownTabs(access) {
  return SETTINGS_TABS.filter((tab) => !tab.links || shownLinks(tab, access).length > 0);
}

// The remembered tab when it is still shown, else the first shown one.
export function currentTabId(remembered, tabs) {
  return tabs.some((t) => t.id === remembered) ? remembered : tabs[0]?.id || 'etab';
}

const gradePeriod = (key) => String(key).split('|')[0];

// Composition marks of trimesters and semesters, in classes from level 7, above the maximum CMAX.
export function marksAboveScale(doc, cmax) {
  const subjects = new Map((doc.subjects || []).filter(Boolean).map((s) => [s.id, s]));
  const levels = new Map((doc.classes || []).filter(Boolean).map((c) => [c.id, Number(c.niveau) || 0]));
  let count = 0;
  for (const [key, entry] of Object.entries(doc.grades || {})) {
    if (!['1', '2', '3'].includes(gradePeriod(key)) || !entry || typeof entry !== 'object') continue;
    const co = typeof entry.co === 'number' ? entry.co : parseNumber(entry.co);
    if (!Number.isFinite(co) || co <= cmax + 1e-9) continue;
    const subject = subjects.get(String(key).split('|')[2]);
    if (subject && (levels.get(subject.classId) || 0) >= 7) count += 1;
  }
  return count;
}

export const IMAGE_KINDS = {
  logo: { key: 'logo', scaleKey: 'logoScale', label: "Logo de l'école", maxSide: 500,
    remove: 'Supprimer le logo de tous les documents ?' },
  cachet: { key: 'cachet', scaleKey: 'cachetScale', label: 'Cachet / signature (image à fond transparent de préférence)',
    maxSide: 700, remove: 'Supprimer le cachet de tous les documents ?' },
};
export const SCALE_MIN = 30;
export const SCALE_MAX = 250;
export const SCALE_STEP = 5;

// The logo being replaced or deleted is kept as the previous one; the stamp has no previous copy.
function keepPreviousLogo(school, kind) {
  if (kind === 'logo' && school.logo) school.logoPrev = school.logo;
}

export function replaceImage(school, kind, dataUrl) {
  const info = IMAGE_KINDS[kind];
  keepPreviousLogo(school, kind);
  school[info.key] = dataUrl;
  return { journal: `${info.label} remplacé`, notice: `${info.label} enregistré.` };
}

export function removeImage(school, kind) {
  const info = IMAGE_KINDS[kind];
  keepPreviousLogo(school, kind);
  school[info.key] = '';
  return { journal: `${info.label} supprimé`, notice: `${info.label} supprimé.` };
}

export const canRestoreLogo = (school) => !!school.logoPrev && school.logoPrev !== school.logo;

// The two logos change places, so that the restored one can itself be restored.
export function restorePreviousLogo(school) {
  if (!canRestoreLogo(school)) return false;
  const current = school.logo || '';
  school.logo = school.logoPrev;
  school.logoPrev = current;
  return true;
}

export function imageScale(value) {
  const n = typeof value === 'number' ? value : parseNumber(value);
  if (!Number.isFinite(n)) return 100;
  const stepped = Math.round(n / SCALE_STEP) * SCALE_STEP;
  return Math.min(SCALE_MAX, Math.max(SCALE_MIN, stepped));
}

// Typing assistance: which fields it touches.
const SKIPPED_TYPES = new Set(['password', 'email', 'url', 'tel', 'number', 'date', 'time', 'month', 'week',
  'datetime-local', 'file', 'checkbox', 'radio', 'color', 'range', 'hidden', 'search', 'submit', 'button']);
const SKIPPED_WORDS = ['pass', 'pw', 'mdp', 'login', 'ident', 'user', 'code', 'mail', 'url', 'tel', 'phone', 'mat',
  'matricule', 'iban', 'licen', 'cle', 'key', 'rech', 'search', 'filtre', 'filter', 'cherch', 'montant', 'pin', 'otp'];
const CODE_PLACEHOLDER = /[\p{Lu}\d-]{4,}/u;

/*
 * FIELD: { tag ("input" or "textarea"), type, disabled, readOnly, leftAlone (marked to be left
 * alone), inputMode, pattern, placeholder, id, name, autocomplete }.
 */
export function assistedField(field) {
  if (!field || field.disabled || field.readOnly || field.leftAlone) return false;
  const lower = (v) => String(v ?? '').toLowerCase();
  const hasWord = (...texts) => texts.some((t) => SKIPPED_WORDS.some((w) => lower(t).includes(w)));
  if (field.tag === 'textarea') return !hasWord(field.id, field.name);
  if (field.tag !== 'input') return false;
  if (SKIPPED_TYPES.has(lower(field.type) || 'text')) return false;
  if (['numeric', 'decimal'].includes(lower(field.inputMode)) || field.pattern) return false;
  if (CODE_PLACEHOLDER.test(String(field.placeholder ?? ''))) return false;
  return !hasWord(field.id, field.name, field.placeholder, field.autocomplete);
}

// Addresses, links and e-mails are never touched.
export const untouchable = (text) => /@|https?:|www\./i.test(String(text ?? ''));

const capital = (c) => {
  const up = c.toLocaleUpperCase('fr');
  return up.length === 1 ? up : c;
};

/*
 * The character just typed before CARET, turned into its capital when it starts the text, a
 * sentence (after ".", "!", "?" or "…" and spaces) or, in a text area, a line. Answers the new
 * text, or null when nothing changes.
 */
export function liveCapital(text, caret, multiline) {
  const value = String(text ?? '');
  if (caret < 1 || caret > value.length || untouchable(value)) return null;
  const c = value[caret - 1];
  if (!/\p{Ll}/u.test(c) || capital(c) === c) return null;
  const before = value.slice(0, caret - 1);
  const starts = before === '' || /[.!?…] +$/.test(before) || (multiline && /\n$/.test(before));
  return starts ? before + capital(c) + value.slice(caret) : null;
}

// The tidying done when the field is left.
export function tidyText(text) {
  const value = String(text ?? '');
  if (untouchable(value)) return value;
  return value
    .replace(/[ \t]+/g, ' ')
    .replace(/ +([,.;!?])/g, '$1')
    .replace(/^ +| +$/gm, '')
    .replace(/(\p{L}{2,})([,;])(?=\p{L})/gu, '$1$2 ')
    .replace(/^([^\p{L}\p{N}]*)(\p{Ll})/u, (all, lead, c) => lead + capital(c))
    .replace(/([.!?…]\s+)(\p{Ll})/gu, (all, lead, c) => lead + capital(c));
}

// Readability of the table colours (relative luminance contrast of the WCAG).
function luminance(hex) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(hex ?? '').trim());
  if (!m) return null;
  const channel = (i) => {
    const v = parseInt(m[1].slice(i, i + 2), 16) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

export function contrastRatio(a, b) {
  const la = luminance(a);
  const lb = luminance(b);
  if (la === null || lb === null) return null;
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

export const MIN_CONTRAST = 3;

// COLOURS: { bg, head, headText, text } as #rrggbb; "" when every text stays readable.
export function tableColourWarning(colours) {
  const parts = [];
  const low = (ink, ground) => {
    const ratio = contrastRatio(ink, ground);
    return ratio !== null && ratio < MIN_CONTRAST;
  };
  if (low(colours.text, colours.bg)) parts.push('le texte du tableau');
  if (low(colours.headText, colours.head)) parts.push("l'en-tête");
  return parts.length ? `Attention : ${parts.join(' et ')} (écriture trop proche du fond).` : '';
}

// Workstation preferences of the "Apparence" tab (local storage).
export const PREF_KEYS = { theme: 'qv_theme', mini: 'qv_mini', sound: 'qv_snd', background: 'qv_fond',
  transition: 'qv_trans', tableColours: 'qv_tcol' };

export const BACKGROUNDS = [
  { id: '', label: 'Uni (par défaut)', css: '' },
  { id: 'sable', label: 'Sable', css: '#f7f1e6' },
  { id: 'menthe', label: 'Menthe', css: '#eaf6ef' },
  { id: 'ciel', label: 'Ciel', css: '#e8f1fb' },
  { id: 'lavande', label: 'Lavande', css: '#f0edf8' },
  { id: 'aube', label: 'Dégradé aube', css: 'linear-gradient(160deg, #fdf6ec 0%, #e9f0fb 100%)' },
  { id: 'savane', label: 'Dégradé savane', css: 'linear-gradient(160deg, #f6f1dc 0%, #e6f2e4 100%)' },
  { id: 'lagune', label: 'Dégradé lagune', css: 'linear-gradient(160deg, #e6f4f6 0%, #eef0fa 100%)' },
];

export const TRANSITIONS = [['', 'Glissement (par défaut)'], ['fondu', 'Fondu'], ['zoom', 'Zoom léger'], ['aucune', 'Aucune']];

export const DEFAULT_TABLE_COLOURS = { bg: '#ffffff', head: '#f4f6f9', headText: '#5b6b7d', text: '#1d2733' };
export const TABLE_COLOUR_LABELS = [['bg', 'Fond'], ['head', 'En-tête'], ['headText', "Texte de l'en-tête"], ['text', 'Texte']];

const isColour = (v) => typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v);

// Stored colours, each one checked; null when none are stored (the style sheet's own colours).
export function readTableColours(stored) {
  if (!stored || typeof stored !== 'object') return null;
  const colours = {};
  for (const key of Object.keys(DEFAULT_TABLE_COLOURS)) {
    colours[key] = isColour(stored[key]) ? stored[key].toLowerCase() : DEFAULT_TABLE_COLOURS[key];
  }
  return colours;
}

export const backgroundOf = (id) => BACKGROUNDS.find((b) => b.id === id) || BACKGROUNDS[0];
export const transitionOf = (id) => (TRANSITIONS.some(([v]) => v === id) ? id : '');
