// Messages to families: their French text, the list the page "notifnotes" shows, the WhatsApp link
// and the operations of that page (mark sent, delete, the two settings). No DOM, no clock.
import { addRights, requireRight } from '../core/accounts/rights.js';
import { foldText, formatDateFr } from '../core/values.js';
import { MONTHS, MONTH_WORDS, isMonth, numberText } from './grades_logic.js';
import { whatsappLink, phoneDigits } from '../attendance/parent_alerts_logic.js';

export const MESSAGES_RIGHT = 'messages.parents';
addRights([{ key: MESSAGES_RIGHT, label: 'Messages aux parents : envoyer, supprimer, préparer' }], 'S');
export const TABS = [['todo', 'À envoyer'], ['sent', 'Envoyés'], ['all', 'Tous']];
export const CHANNELS = { whatsapp: 'WhatsApp', other: 'autre moyen' };

export const MESSAGE_TEXTS = {
  explain: 'Dès qu\'une note de devoir est saisie, un message « Note de devoir du (date) » est préparé pour la famille. '
    + 'Les notes d\'un même élève saisies le même jour sont regroupées en un seul message ; une note corrigée remplace '
    + 'l\'ancienne tant que le message n\'est pas envoyé. Une absence ou un retard marqué dans les présences prépare aussi '
    + 'un message. Rien n\'est envoyé automatiquement : « 💬 WhatsApp » ouvre votre messagerie avec le texte prêt.',
  devBox: 'Préparer automatiquement le message à chaque note de devoir saisie',
  absBox: 'Préparer automatiquement un message à chaque absence ou retard d\'élève marqué dans les présences',
  devOn: 'Messages automatiques activés.',
  devOff: 'Messages automatiques désactivés.',
  absOn: 'Messages d\'absence activés.',
  absOff: 'Messages d\'absence désactivés.',
  noneToSend: 'Aucun message avec numéro de téléphone à envoyer.',
  noneToDelete: 'Aucun message à supprimer.',
  emptyTodo: 'Aucun message en attente.',
  emptyOther: 'Aucun message pour ces critères.',
  noPhone: 'aucun',
  noPhoneReason: 'Pas de numéro de téléphone : complétez la fiche de l\'élève, ou communiquez le message autrement puis marquez-le ✔.',
  unknown: 'Message introuvable.',
  confirmOne: 'Supprimer ce message ? La note reste enregistrée.',
  confirmAll: (n) => `Supprimer les ${n} message(s) affichés ? Ils disparaîtront aussi du portail des familles. Les notes restent enregistrées.`,
  deleted: (n) => `${n} message(s) supprimé(s).`,
  copied: 'Message copié.',
  copyFailed: 'Copie impossible.',
  home: (n) => `💬 ${n} message(s) (notes de devoirs, absences) à communiquer aux parents — cliquez pour les envoyer.`,
};

const fail = (error) => ({ ok: false, error });
const queue = (doc) => (Array.isArray(doc?.notifs) ? doc.notifs.filter(Boolean) : []);
const studentOf = (doc, id) => (doc?.students || []).find((s) => s && s.id === id) || null;
const classOf = (doc, student) => (doc?.classes || []).find((c) => c && c.id === student?.classId) || null;
export const studentDisplay = (s) => (s ? `${String(s.prenoms ?? '').trim()} ${String(s.nom ?? '').trim().toUpperCase()}`.trim() : '(élève supprimé)');

const VOWEL = /^[aeiouyàâäéèêëîïôöùûüh]/i;
const monthWord = (school) => (MONTH_WORDS.includes(school?.libMois) ? school.libMois : MONTH_WORDS[0]).toLowerCase();

// What the mark is, in words: "devoir du mois d'Octobre", "note de classe", "composition".
export function itemKind(school, item) {
  const t = String(item.t);
  if (isMonth(t)) {
    const month = MONTHS[Number(t.slice(1))];
    return `${monthWord(school)} ${VOWEL.test(month) ? 'd\'' : 'de '}${month}`;
  }
  return item.f === 'co' ? 'composition' : 'note de classe';
}

// The message's heading names the kind of its marks: one kind ("note de classe", "composition",
// "devoir du mois"), or "notes" when they are mixed.
function headingKind(school, items) {
  const kinds = new Set(items.map((it) => (isMonth(it.t) ? 'm' : it.f)));
  const plural = items.length > 1;
  if (kinds.size !== 1) return 'notes';
  const [kind] = kinds;
  if (kind === 'm') return `${plural ? 'notes' : 'note'} de ${monthWord(school)}`;
  if (kind === 'co') return plural ? 'notes de composition' : 'note de composition';
  return plural ? 'notes de classe' : 'note de classe';
}

const markText = (v) => numberText(Math.round(Number(v) * 100) / 100);

export function messageText(doc, message) {
  const school = doc?.school || {};
  const name = String(school.nom ?? '').trim() || 'l\'école';
  const student = studentOf(doc, message.sid);
  const who = `${studentDisplay(student)} (${classOf(doc, student)?.lib || ''})`;
  const items = message.items || [];
  if (message.kind === 'abs') {
    const late = items[0]?.ab === 'R';
    return `Bonjour, ${name} : ${who} a été ${late ? 'arrivé(e) en retard' : 'absent(e)'} le ${formatDateFr(message.d)}. `
      + `${late ? 'Merci de veiller à la ponctualité de votre enfant.' : 'Si cette absence est justifiée, merci de nous le signaler.'}`
      + ' Cordialement, la Direction.';
  }
  const parts = items.map((it) => `${it.corr ? '(correction) ' : ''}${it.lb} (${itemKind(school, it)}) : ${markText(it.v)}/${it.mx}`);
  return `Bonjour, ${name} : ${headingKind(school, items)} du ${formatDateFr(message.d)} de ${who} — ${parts.join(' ; ')}. `
    + 'Cordialement, la Direction.';
}

// The "Notes" cell of the table.
export function itemsText(message) {
  const items = message.items || [];
  if (message.kind === 'abs') return `${items[0]?.ab === 'R' ? 'Retard' : 'Absence'} du ${formatDateFr(message.d)}`;
  return items.map((it) => `${it.corr ? '(corr.) ' : ''}${it.lb} : ${markText(it.v)}/${it.mx}`).join(' · ');
}

export const phoneOf = (doc, message) => phoneDigits(studentOf(doc, message.sid)?.tel);

// The link that opens the messaging application, or "" without a number to send to.
export function sendLink(doc, message) {
  const phone = phoneOf(doc, message);
  return phone.replace(/\D/g, '') ? whatsappLink(phone, messageText(doc, message)) : '';
}

/*
 * The rows of a tab: { message, student, cls, text } with at least one item, filtered by the search
 * (case and accents ignored, on the text) and the dates, newest date first then newest change.
 */
export function listMessages(doc, { tab = 'todo', search = '', from = '', to = '' } = {}) {
  const needle = foldText(search).trim();
  return queue(doc)
    .filter((m) => (m.items || []).length)
    .filter((m) => (tab === 'todo' ? !m.sent : tab === 'sent' ? !!m.sent : true))
    .filter((m) => (!from || m.d >= from) && (!to || m.d <= to))
    .map((message) => {
      const student = studentOf(doc, message.sid);
      return { message, student, cls: classOf(doc, student), text: messageText(doc, message) };
    })
    .filter((r) => !needle || foldText(r.text).includes(needle))
    .sort((a, b) => String(b.message.d).localeCompare(String(a.message.d)) || String(b.message.ts).localeCompare(String(a.message.ts)));
}

export const waitingCount = (doc) => queue(doc).filter((m) => !m.sent && (m.items || []).length).length;

// ---------------------------------------------------------------- operations

export function markSent(doc, ctx, { id, via }) {
  if (!requireRight(doc, ctx.user, MESSAGES_RIGHT, ctx.hooks || {})) return fail('');
  const message = queue(doc).find((m) => m.id === id);
  if (!message) return fail(MESSAGE_TEXTS.unknown);
  if (message.sent) return { ok: true, journal: [] };
  message.sent = ctx.now || new Date().toISOString();
  message.via = via === CHANNELS.whatsapp ? CHANNELS.whatsapp : CHANNELS.other;
  message.sby = String(ctx.user?.login ?? '');
  return {
    ok: true,
    journal: [{ action: 'Notes communiquées aux parents', detail: `${studentDisplay(studentOf(doc, message.sid))} — ${message.via}`, extra: { id } }],
  };
}

export function deleteMessages(doc, ctx, ids) {
  if (!requireRight(doc, ctx.user, MESSAGES_RIGHT, ctx.hooks || {})) return fail('');
  const gone = new Set(ids);
  const before = queue(doc).length;
  if (!gone.size || !Array.isArray(doc.notifs)) return fail(MESSAGE_TEXTS.noneToDelete);
  doc.notifs = doc.notifs.filter((m) => m && !gone.has(m.id));
  const n = before - doc.notifs.length;
  if (!n) return fail(MESSAGE_TEXTS.noneToDelete);
  return {
    ok: true,
    journal: [{ action: 'Messages aux parents supprimés', detail: `${n} message(s)` }],
    notice: MESSAGE_TEXTS.deleted(n),
  };
}

// The two check boxes: KIND "dev" (marks) or "abs" (attendance).
export function setPreparing(doc, ctx, kind, on) {
  if (!requireRight(doc, ctx.user, MESSAGES_RIGHT, ctx.hooks || {})) return fail('');
  const key = kind === 'abs' ? 'notifAbs' : 'notifDev';
  doc.school = doc.school || {};
  doc.school[key] = !!on;
  const texts = kind === 'abs' ? [MESSAGE_TEXTS.absOn, MESSAGE_TEXTS.absOff] : [MESSAGE_TEXTS.devOn, MESSAGE_TEXTS.devOff];
  return {
    ok: true,
    journal: [{ action: kind === 'abs' ? 'Absences aux parents' : 'Notes aux parents', detail: on ? 'activé' : 'désactivé' }],
    notice: on ? texts[0] : texts[1],
  };
}
