// The support report of the page "diagnostic": one line per figure of the installation, with no
// student, grade or finance data in it.
import { DB_VERSION } from '../store/document.js';

export const DIAGNOSTIC_TEXTS = {
  card: "Diagnostic de l'installation",
  computing: 'Analyse…',
  copy: 'Copier',
  copied: 'Diagnostic copié.',
  copyFailed: 'Copie impossible : enregistrez le rapport en fichier.',
  save: 'Enregistrer en fichier',
  note: "Ce rapport ne contient aucune donnée d'élève, de note ni de finance. Il n'est envoyé nulle part : c'est à vous " +
    'de le transmettre au support si vous le souhaitez.',
};

export const TECH_ERRORS_SHOWN = 5;
export const diagnosticFileName = (today) => `diagnostic_${today}.txt`;

const count = (list) => (Array.isArray(list) ? list.filter(Boolean).length : 0);

/*
 * facts: { version (build), editionLabel, doc, newerWarning(dbv) (the load's warning text),
 * workstation, lastBackup and lastAccess (ISO times or ""), findings ({ errors, warnings }),
 * journalMessage, techLog (newest first), formatTime(iso) }. Returns [[label, value]] in order.
 */
export function diagnosticRows(facts) {
  const { doc = {}, formatTime = (t) => String(t) } = facts;
  const dbv = typeof doc.dbv === 'number' ? doc.dbv : null;
  let base = `${dbv === null ? '?' : dbv} / ${DB_VERSION}`;
  if (dbv !== null && dbv > DB_VERSION && facts.newerWarning) base += ` — ${facts.newerWarning(dbv)}`;
  const accounts = (Array.isArray(doc.users) ? doc.users : []).filter((u) => u && u.role !== 'P').length;
  const errors = (facts.techLog || []).slice(0, TECH_ERRORS_SHOWN)
    .map((e) => [e.code, e.t ? formatTime(e.t) : '', e.msg].filter(Boolean).join(' '));
  const { errors: bad = 0, warnings = 0 } = facts.findings || {};
  return [
    ['Logiciel', `${facts.version} · édition simple · bulletin ${facts.editionLabel}`],
    ['Version de la base', base],
    ['Installation', facts.workstation || ''],
    ['Effectifs', `${count(doc.students)} élèves · ${count(doc.classes)} classes · ${accounts} comptes`],
    ['Dernière sauvegarde', facts.lastBackup ? formatTime(facts.lastBackup) : 'jamais'],
    ['Dernière synchronisation Access', facts.lastAccess ? formatTime(facts.lastAccess) : '—'],
    ['Anomalies', `${bad} erreur(s), ${warnings} alerte(s)`],
    ['Journal', facts.journalMessage || ''],
    ['Dernières erreurs techniques', errors.length ? errors.join(' | ') : 'aucune'],
  ];
}

// The report as copied and saved: one line per row, label + " : " + value.
export function diagnosticText(rows) {
  return rows.map(([label, value]) => `${label} : ${value}`).join('\r\n');
}
