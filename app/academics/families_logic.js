// Families, guardians and guardian-student links as enrolment creates or joins them: the
// guardian's name read from the parent text, the matching of guardians already on file, and the
// records with their numbers (FAM-…, PAR-…).
//
// ctx = { newId(), today (yyyy-mm-dd), now (ISO moment) }; nothing here reads the clock.
import { foldText } from '../core/values.js';
import { nextCounterIn } from '../core/store/document.js';
import { studentName, yearPrefix, digitsOf, proposalOf } from './students_logic.js';

export const LINK_TYPES = [
  ['pere', 'Père'], ['mere', 'Mère'], ['tuteur', 'Tuteur'], ['tutrice', 'Tutrice'],
  ['grand-parent', 'Grand-parent'], ['frere-soeur', 'Frère / sœur majeur(e)'], ['autre', 'Autre'],
];
export const linkTypeLabel = (type) => (LINK_TYPES.find(([k]) => k === type) || [type, type])[1];

export const TEXTS = {
  duplicateLink: 'Ce responsable est déjà lié à cet élève.',
  secondPrincipal: 'Cet élève a déjà un responsable principal. Clôturez d\'abord ce lien, ou ajoutez ce responsable comme secondaire.',
  failed: (reason) => `Élève enregistré. La famille n'a pas pu être créée automatiquement : ${reason}`,
};

const MOTHER_TITLES = ['mme', 'madame', 'mère', 'mere', 'maman'];
const FATHER_TITLES = ['m.', 'mr', 'monsieur', 'père', 'pere', 'papa'];
const DROITS = ['notes', 'bulletins', 'absences', 'finance', 'documents', 'cahier'];

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
const text = (v) => String(v ?? '').trim();
const isLetter = (ch) => !!ch && /\p{L}/u.test(ch);

// The title the text starts with, as a whole word ("m." may stick to the name), or "".
function leadingTitle(value) {
  const lower = value.toLowerCase();
  for (const title of [...MOTHER_TITLES, ...FATHER_TITLES]) {
    if (!lower.startsWith(title)) continue;
    if (title.endsWith('.') || !isLetter(lower[title.length])) return title;
  }
  return '';
}

const allCapitals = (word) => /\p{L}/u.test(word) && word === word.toUpperCase() && word !== word.toLowerCase();

/*
 * "Mme Awa KONE" → { nom: "KONE", prenoms: "Awa", type: "mere" }. The capitalised words form the
 * family name; when all or none are, the last word does; a single word is the family name.
 * type is "" when the text has no title.
 */
export function parseGuardianName(value) {
  let rest = text(value);
  const title = leadingTitle(rest);
  const type = MOTHER_TITLES.includes(title) ? 'mere' : FATHER_TITLES.includes(title) ? 'pere' : '';
  if (title) rest = rest.slice(title.length).replace(/^[.\s]+/, '');
  const words = rest.split(/\s+/).filter(Boolean);
  if (!words.length) return { nom: '', prenoms: '', type };
  if (words.length === 1) return { nom: words[0].toUpperCase(), prenoms: '', type };
  const caps = words.filter(allCapitals);
  if (caps.length === 0 || caps.length === words.length) {
    return { nom: words[words.length - 1].toUpperCase(), prenoms: words.slice(0, -1).join(' '), type };
  }
  return { nom: caps.join(' ').toUpperCase(), prenoms: words.filter((w) => !allCapitals(w)).join(' '), type };
}

// The guardian enrolment names: the parent text, else the father, else the mother, with the type.
export function enrolmentGuardian(student, proposal = {}) {
  const parent = text(student.parent);
  const perePren = text(proposal.p_perePren);
  const pereNom = text(proposal.p_pereNom) || (perePren ? text(student.nom) : '');
  const merePren = text(proposal.p_merePren);
  const mereNom = text(proposal.p_mereNom);
  const father = perePren || text(proposal.p_pereNom);
  const mother = merePren || mereNom;
  if (parent) {
    const parsed = parseGuardianName(parent);
    return { ...parsed, type: parsed.type || 'autre' };
  }
  if (father) return { nom: pereNom.toUpperCase(), prenoms: perePren, type: 'pere' };
  if (mother) return { nom: mereNom.toUpperCase(), prenoms: merePren, type: 'mere' };
  return { nom: '', prenoms: '', type: 'autre' };
}

export const guardianName = (g) => `${text(g?.prenoms)} ${text(g?.nom).toUpperCase()}`.trim();
const nameKey = (nom, prenoms) => foldText(`${text(prenoms)} ${text(nom)}`).replace(/\s+/g, ' ').trim();
const last8 = (v) => {
  const d = digitsOf(v);
  return d.length >= 8 ? d.slice(-8) : '';
};

export function linkActive(link, today) {
  if (!link || link.statut === 'clos') return false;
  if (link.debut && link.debut > today) return false;
  if (link.fin && link.fin < today) return false;
  return true;
}

export const activeLinksOf = (doc, today, test) => list(doc, 'liens').filter((l) => linkActive(l, today) && test(l));

/*
 * Guardians, other than EXCLUDED and not archived, that match on the last 8 digits of a telephone
 * (tel, tel2, whatsapp), on the e-mail, or on the full name when it is longer than 5 characters.
 * who = { nom, prenoms, tel, email }; each answer tells on what it matched.
 */
export function matchingGuardians(doc, who, excluded = '') {
  const tel = last8(who.tel);
  const email = text(who.email).toLowerCase();
  const name = nameKey(who.nom, who.prenoms);
  const out = [];
  for (const g of list(doc, 'responsables')) {
    if (g.id === excluded || g.statut === 'archive') continue;
    const byTel = !!tel && [g.tel, g.tel2, g.whatsapp].some((t) => last8(t) === tel);
    const byEmail = !!email && text(g.email).toLowerCase() === email;
    const byName = name.length > 5 && nameKey(g.nom, g.prenoms) === name;
    if (byTel || byEmail || byName) out.push({ guardian: g, byTel, byEmail, byName });
  }
  return out;
}

// ---------------------------------------------------------------- records

const number = (prefix, doc, counter) =>
  `${prefix}-${yearPrefix(doc.school?.annee)}-${String(nextCounterIn(doc, counter)).padStart(5, '0')}`;

const ensure = (doc, member) => {
  if (!Array.isArray(doc[member])) doc[member] = [];
  return doc[member];
};

export function createFamily(doc, ctx) {
  const family = { id: ctx.newId(), fam: number('FAM', doc, 'fam'), statut: 'active', cree: ctx.now, maj: ctx.now };
  ensure(doc, 'familles').push(family);
  return { family, journal: [{ action: 'Famille créée', detail: family.fam }] };
}

export function createGuardian(doc, ctx, family, fields) {
  const guardian = {
    id: ctx.newId(), par: number('PAR', doc, 'par'), famId: family.id,
    nom: text(fields.nom).toUpperCase(), prenoms: text(fields.prenoms), sexe: fields.sexe || '', naissance: '',
    profession: '', employeur: '', tel: text(fields.tel), tel2: '', whatsapp: '', email: text(fields.email),
    adresse: '', ville: '', pays: 'Mali', statut: 'actif', cree: ctx.now, maj: ctx.now, prov: !!fields.prov,
  };
  ensure(doc, 'responsables').push(guardian);
  return { guardian, journal: [{ action: 'Responsable créé', detail: `${guardian.par} ${guardianName(guardian)} (${family.fam})` }] };
}

// { ok, link, journal } or { ok: false, error } for a second active link or a second principal.
export function createLink(doc, ctx, guardian, student, type, principal) {
  const active = activeLinksOf(doc, ctx.today, (l) => l.studentId === student.id);
  if (active.some((l) => l.parId === guardian.id)) return { ok: false, error: TEXTS.duplicateLink };
  if (principal && active.some((l) => l.principal)) return { ok: false, error: TEXTS.secondPrincipal };
  const link = {
    id: ctx.newId(), parId: guardian.id, studentId: student.id, type: type || 'autre', principal: !!principal,
    portail: false, droits: Object.fromEntries(DROITS.map((k) => [k, !!principal])), accord: null,
    debut: ctx.today, fin: null, statut: 'actif', cree: ctx.now, maj: ctx.now,
  };
  ensure(doc, 'liens').push(link);
  return { ok: true, link, journal: [{ action: 'Lien responsable ↔ élève',
    detail: `${guardian.par} ${guardianName(guardian)} ↔ ${studentName(student)} (${linkTypeLabel(link.type)})` }] };
}

export const familyOf = (doc, guardian) => list(doc, 'familles').find((f) => f.id === guardian?.famId) || null;

export function childrenOf(doc, guardian, today) {
  const ids = new Set(activeLinksOf(doc, today, (l) => l.parId === guardian.id).map((l) => l.studentId));
  return list(doc, 'students').filter((s) => ids.has(s.id));
}

// ---------------------------------------------------------------- family at enrolment

/*
 * What enrolment does for a newly saved student: { kind: "none" } (already linked), "join" a
 * guardian, "ask" whether a guardian found by telephone is the same family (question given), or
 * "create" a new family. who = the parsed guardian name and type.
 */
export function planEnrolmentFamily(doc, student, today) {
  if (activeLinksOf(doc, today, (l) => l.studentId === student.id).length) return { kind: 'none' };
  const who = enrolmentGuardian(student, proposalOf(doc, student.id));
  const tel = text(student.tel);
  const found = matchingGuardians(doc, { nom: who.nom, prenoms: who.prenoms, tel, email: '' });
  if (!found.length) return { kind: 'create', who, tel };
  const links = (g) => activeLinksOf(doc, today, (l) => l.parId === g.id).length;
  const best = found.slice().sort((a, b) => links(b.guardian) - links(a.guardian))[0];
  if (best.byName) return { kind: 'join', who, tel, guardian: best.guardian };
  const children = childrenOf(doc, best.guardian, today).map(studentName).join(', ') || '—';
  const question = `Même famille que ${guardianName(best.guardian)} ? Le téléphone ${tel || best.guardian.tel} est déjà `
    + `enregistré (enfants : ${children}). Répondez « Même famille » pour rattacher ${studentName(student)} à ce `
    + 'responsable, ou annulez pour créer une famille séparée.';
  return { kind: 'ask', who, tel, guardian: best.guardian, question };
}

/*
 * Carries the plan out; SAME answers the question of an "ask" plan. Answers { ok, journal, notice }
 * or { ok: false, error }; the document is unchanged on a refusal.
 */
export function applyEnrolmentFamily(doc, ctx, student, plan, same = false) {
  if (plan.kind === 'none') return { ok: true, journal: [], notice: '' };
  const sName = studentName(student);
  const join = plan.kind === 'join' || (plan.kind === 'ask' && same);
  if (join) {
    const guardian = plan.guardian;
    const active = activeLinksOf(doc, ctx.today, (l) => l.studentId === student.id);
    if (active.some((l) => l.parId === guardian.id)) return { ok: false, error: TEXTS.duplicateLink };
    if (guardian.prov && plan.who.nom) {
      guardian.nom = plan.who.nom.toUpperCase();
      guardian.prenoms = plan.who.prenoms;
      guardian.prov = false;
      guardian.maj = ctx.now;
    }
    const made = createLink(doc, ctx, guardian, student, plan.who.type, true);
    if (!made.ok) return made;
    const family = familyOf(doc, guardian);
    const fam = family ? family.fam : '';
    return { ok: true, journal: [...made.journal,
      { action: 'Élève rattaché à une famille existante', detail: `${sName} → ${guardian.par} ${guardianName(guardian)}` }],
    notice: `${sName} a été rattaché(e) à la famille ${fam} (responsable ${guardianName(guardian)}).` };
  }
  const placeholder = !plan.who.nom;
  const { family, journal: j1 } = createFamily(doc, ctx);
  const { guardian, journal: j2 } = createGuardian(doc, ctx, family, placeholder
    ? { nom: `Parent de ${sName}`, prenoms: '', tel: plan.tel, prov: true }
    : { nom: plan.who.nom, prenoms: plan.who.prenoms, tel: plan.tel,
      sexe: plan.who.type === 'mere' ? 'F' : plan.who.type === 'pere' ? 'M' : '' });
  const made = createLink(doc, ctx, guardian, student, plan.who.type, true);
  if (!made.ok) return made;
  const detail = `${sName} → ${guardian.par} ${guardianName(guardian)}`;
  return placeholder
    ? { ok: true, journal: [...j1, ...j2, ...made.journal, { action: 'Famille provisoire créée à l\'inscription', detail }],
      notice: `Famille ${family.fam} créée (nom du parent à compléter : le parent le saisira à sa première connexion, `
        + 'ou complétez dans Familles). Le ticket peut déjà être généré.' }
    : { ok: true, journal: [...j1, ...j2, ...made.journal, { action: 'Famille créée à l\'inscription', detail }],
      notice: `Famille ${family.fam} créée : ${guardianName(guardian)} est le responsable de ${sName}. `
        + 'Vérifiez ou complétez dans Familles et responsables.' };
}

// The registered guardians of a student, with the link, for the student file.
export function guardiansOfStudent(doc, student, today) {
  const byId = new Map(list(doc, 'responsables').map((g) => [g.id, g]));
  return activeLinksOf(doc, today, (l) => l.studentId === student.id)
    .map((link) => ({ link, guardian: byId.get(link.parId) }))
    .filter((x) => x.guardian);
}
