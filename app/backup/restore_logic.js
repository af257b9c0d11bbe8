// The checks of a restore and its report rows, the protection of accounts and rights, the
// reminder's decision and the rules of the in-memory password. Pure: no DOM, no storage, no clock.
import { validateDocument, storedVersion, deepCopy, DB_VERSION } from '../core/store/document.js';
import { foldText } from '../core/values.js';
import { documentCounts } from './backup_document.js';

export const RESTORE_TEXTS = {
  refused: 'Restauration refusée : ',
  newer: (dbv) => `sauvegarde créée par une version plus récente du logiciel (base ${dbv}).`,
  otherSchool: '⚠ ATTENTION : cette sauvegarde appartient à un AUTRE établissement.',
  safetyCopy: 'Une copie de sécurité de l\'état actuel sera créée avant le remplacement.',
  adminOnly: 'les comptes et les droits de cette sauvegarde diffèrent des actuels : seul un administrateur peut les restaurer.',
  wrongPassword: 'mot de passe incorrect.',
  accountsKept: 'Comptes et droits actuels conservés (réservé à un administrateur)',
  accountsTitle: 'Confirmez avec VOTRE mot de passe : cette sauvegarde remplace les comptes et les droits',
};

// Members that decide who may log in and what each user may do.
export const ACCOUNT_MEMBERS = ['users', 'perms', 'recov'];

export const countsLine = (c) =>
  `${c.students} élève(s), ${c.classes} classe(s), ${c.payments} paiement(s)`;

const row = (label, ok, text) => ({ label, ok, text });
const sameSchool = (a, b) => foldText(String(a ?? '').trim()) === foldText(String(b ?? '').trim());

/*
 * Steps 2 to 6 of a restore on the unwrapped file { doc, meta, integrity } against the current
 * document. Answers { error } (the data must stay as they are) or
 * { rows, doc, meta, counts, otherSchool, id }.
 */
export function checkRestore(current, { doc, meta, integrity }) {
  const rows = [];
  const id = meta?.id || '';
  rows.push(row('1. Format', true, 'Fichier reconnu' + (meta ? ` (sauvegarde ${id})` : ' (ancien format)')));
  rows.push(integrity === 'OK'
    ? row('2. Intégrité', true, 'Empreinte SHA-256 conforme')
    : row('2. Intégrité', false, 'Non vérifiable : ancien format sans empreinte'));
  const problem = validateDocument(doc);
  if (problem) return { error: problem };
  const dbv = storedVersion(doc);
  if (dbv > DB_VERSION) return { error: RESTORE_TEXTS.newer(dbv) };
  rows.push(row('3. Version', true,
    `Base ${dbv}${meta?.ver ? ' · ' + meta.ver : ''} → migrée en ${DB_VERSION} si nécessaire`));
  const backupName = doc.school?.nom || '';
  const currentName = current?.school?.nom || '';
  const otherSchool = (current?.students || []).length > 0 && !sameSchool(backupName, currentName);
  rows.push(otherSchool
    ? row('4. Établissement', false, `DIFFÉRENT : « ${backupName} » ≠ « ${currentName} »`)
    : row('4. Établissement', true, `« ${backupName} »`));
  rows.push(row('5. Compatibilité', true, 'Structure des données valide'));
  return { rows, doc, meta, counts: documentCounts(doc), otherSchool, id };
}

// The confirmation text of step 7; CREATED is the creation time already written in French.
export function confirmText(plan, name, created = '') {
  const lines = [`Remplacer TOUTES les données actuelles par celles de « ${name} » ?`];
  if (plan.meta) lines.push(`Sauvegarde ${plan.id} du ${created} (${plan.meta.ver || ''})`);
  lines.push(countsLine(plan.counts));
  if (plan.otherSchool) lines.push(RESTORE_TEXTS.otherSchool);
  lines.push(RESTORE_TEXTS.safetyCopy);
  return lines.join('\n');
}

const memberText = (doc, key) => JSON.stringify(doc?.[key] ?? null);

// True when the candidate would change who logs in or what they may do.
export function changesAccounts(current, candidate) {
  return ACCOUNT_MEMBERS.some((key) => memberText(current, key) !== memberText(candidate, key));
}

// The candidate with the current accounts, rights and recovery key in place of its own.
export function keepAccounts(candidate, current) {
  for (const key of ACCOUNT_MEMBERS) {
    if (current && current[key] !== undefined) candidate[key] = deepCopy(current[key]);
    else delete candidate[key];
  }
  return candidate;
}

/*
 * Who may bring in the file's accounts: "same" (nothing to protect), "confirm" (an administrator,
 * once his password is typed again), "keep" (anyone else: the current accounts stay).
 */
export function accountsDecision(current, candidate, user) {
  if (!changesAccounts(current, candidate)) return 'same';
  return user && user.role === 'A' ? 'confirm' : 'keep';
}

// Row "8. Vérification" after the replacement.
export function verificationRow(meta, restored) {
  if (!meta || !meta.counts) {
    return row('8. Vérification', true, 'Comptes conformes à la sauvegarde (non vérifiable : ancien format)');
  }
  const now = documentCounts(restored);
  const off = ['students', 'classes', 'payments', 'users'].filter((k) => Number(meta.counts[k]) !== now[k]);
  return off.length
    ? row('8. Vérification', false, 'Écart sur : ' + off.join(', '))
    : row('8. Vérification', true, 'Comptes conformes à la sauvegarde');
}

const DAY_MS = 86400000;

// Days since an ISO time, Infinity when there is none or it cannot be read.
export function daysSince(iso, now) {
  const at = Date.parse(iso || '');
  return Number.isFinite(at) ? (now - at) / DAY_MS : Infinity;
}

/*
 * The reminder to show now, or null: { title, text, later } where `later` says whether
 * "Plus tard" is offered. ASKED: the tab was already reminded.
 */
export function reminderPlan({ user, doc, lastBackup, asked, now }) {
  if (!user || !'AD'.includes(user.role || '-') || user.must || asked) return null;
  if (!(doc?.students || []).length) return null;
  const d = daysSince(lastBackup, now);
  if (d < 1) return null;
  return {
    title: d < 7 ? '💾 Sauvegarde du jour' : '💾 Sauvegarde nécessaire',
    text: (d === Infinity ? 'Aucune sauvegarde n\'a jamais été faite.' : `Dernière sauvegarde il y a ${Math.floor(d)} jours.`) +
      '\nLes données sont conservées dans ce navigateur. Si l\'ordinateur ou le navigateur tombe en panne, elles ' +
      'seraient perdues. Faites une sauvegarde maintenant, puis copiez le fichier sur une clé USB.',
    later: d < 14,
  };
}

const PREDICTABLE = ['admin', 'password', 'motdepasse', '12345678'];

// The in-memory backup password: "" when acceptable, else the message.
export function memoryPasswordProblem(password) {
  const text = String(password ?? '');
  if (text.length < 8) return '8 caractères minimum.';
  if (!/[A-Za-z]/.test(text) || !/[0-9]/.test(text)) return 'Le mot de passe doit contenir au moins une lettre et un chiffre.';
  const lower = text.toLowerCase();
  if (PREDICTABLE.some((p) => lower.startsWith(p))) return 'Mot de passe trop prévisible.';
  return '';
}

// "aujourd'hui" or "il y a N jour(s)" for the status card; "" when never.
export function ageText(iso, now) {
  const d = daysSince(iso, now);
  if (d === Infinity) return '';
  return d < 1 ? 'aujourd\'hui' : `il y a ${Math.floor(d)} jour(s)`;
}

export function fileAgeText(iso, now) {
  const d = daysSince(iso, now);
  if (d === Infinity) return '⚠ Aucune sauvegarde en fichier.';
  return `Dernière sauvegarde en fichier : il y a ${d < 1 ? 'moins d\'un jour' : Math.floor(d) + ' jour(s)'}.`;
}

// "Volume des données": the JSON size in whole kilobytes and the main figures.
export function volumeText(doc, jsonLength) {
  const grades = doc?.grades && typeof doc.grades === 'object' ? Object.keys(doc.grades).length : 0;
  return `${Math.round(jsonLength / 1024)} Ko — ${(doc?.students || []).length} élèves, ${grades} lignes de notes, ` +
    `${(doc?.payments || []).length} paiements`;
}

// Sizes in the host's list of copies.
export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n > 1048576) return `${(n / 1048576).toFixed(1).replace('.', ',')} Mo`;
  return `${Math.max(1, Math.round(n / 1024))} Ko`;
}
