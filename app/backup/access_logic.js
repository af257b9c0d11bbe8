// The Access bridge's table layout: the document made into tables for a push, and the tables of a
// pull or a snapshot made back into a document. No DOM, no storage, no network: callers pass the
// current document, the tables and the clock.
import { serialiseDocument } from './backup_document.js';
import { validateDocument, deepCopy, isPlainObject } from '../core/store/document.js';
import { PROFILE_NAMES } from '../core/accounts/rights.js';
import { formatMoney } from '../core/values.js';

export const ACCESS_TEXTS = {
  address: 'Par sécurité, l\'adresse doit être http://127.0.0.1:PORT (le pont tourne sur cet ordinateur).',
  missingRecordTable: (name) => `Table « ${name} » absente : envoyez d'abord les données vers Access.`,
  missingTable: (name) => `Table « ${name} » absente.`,
  invalid: (reason) => `Données Access invalides : ${reason}`,
  wrongType: (table, col, value) => `colonne « ${col} » de la table « ${table} » : nombre attendu, trouvé « ${value} »`,
  noSnapshot: 'Aucun instantané dans la base Access.',
  badSnapshot: (reason) => `Instantané invalide : ${reason}`,
};

const col = (n, f, t) => ({ n, f, t });

export const RECORD_TABLES = [
  { name: 'Eleves', from: 'students', cols: [col('Id', 'id', 'T'), col('Matricule', 'mat', 'T'), col('Nom', 'nom', 'T'),
    col('Prenoms', 'prenoms', 'T'), col('Sexe', 'sexe', 'T'), col('Naissance', 'naiss', 'T'),
    col('LieuNaissance', 'lieu', 'T'), col('ClasseId', 'classId', 'T'), col('Statut', 'statut', 'T'),
    col('Parent', 'parent', 'T'), col('Telephone', 'tel', 'T'), col('Sorti', 'sorti', 'B')] },
  { name: 'Classes', from: 'classes', cols: [col('Id', 'id', 'T'), col('Libelle', 'lib', 'T'), col('Niveau', 'niveau', 'N'),
    col('TitulaireId', 'titulaire', 'T'), col('FraisInscNouveau', 'insN', 'N'), col('FraisInscAncien', 'insA', 'N'),
    col('Scolarite', 'scolarite', 'N'), col('AutresFrais', 'autres', 'N')] },
  { name: 'Matieres', from: 'subjects', cols: [col('Id', 'id', 'T'), col('ClasseId', 'classId', 'T'), col('Libelle', 'lib', 'T'),
    col('Coef', 'coef', 'N'), col('Groupe', 'groupe', 'T'), col('Ordre', 'ordre', 'N'), col('EnseignantId', 'staffId', 'T')] },
  { name: 'Personnel', from: 'staff', cols: [col('Id', 'id', 'T'), col('Civilite', 'civ', 'T'), col('Nom', 'nom', 'T'),
    col('Fonction', 'fonction', 'T'), col('Telephone', 'tel', 'T'), col('ModePaiement', 'mode', 'T'),
    col('SalaireBase', 'base', 'N'), col('TauxHoraire', 'taux', 'N'), col('HeuresParJour', 'hJour', 'N'),
    col('Indemnites', 'indem', 'N'), col('Retenues', 'retenue', 'N'), col('Observations', 'obs', 'T')] },
  { name: 'Paiements', from: 'payments', cols: [col('Id', 'id', 'T'), col('DatePaiement', 'date', 'T'),
    col('EleveId', 'studentId', 'T'), col('Montant', 'montant', 'N'), col('Motif', 'motif', 'T'), col('Mode', 'mode', 'T'),
    col('NumeroRecu', 'recu', 'N'), col('SaisiPar', 'par', 'T'), col('Annule', 'annule', 'B')] },
  { name: 'Salaires', from: 'salPays', cols: [col('Id', 'id', 'T'), col('DatePaiement', 'date', 'T'),
    col('PersonnelId', 'staffId', 'T'), col('Mois', 'mois', 'N'), col('Montant', 'montant', 'N'), col('Prime', 'prime', 'N'),
    col('Retenue', 'retenue', 'N')] },
];

const fixed = (name, layout) => ({ name, cols: layout.split(' ').map((c) => { const [n, t] = c.split(':'); return { n, t }; }) });
export const FIXED_TABLES = [
  fixed('Notes', 'Periode:T EleveId:T MatiereId:T NoteClasse:N Composition:N'),
  fixed('PresencesEleves', 'Jour:T EleveId:T Code:T'),
  fixed('PresencesPersonnel', 'Jour:T PersonnelId:T Code:T'),
  fixed('EmploiDuTemps', 'ClasseId:T Jour:N Periode:N MatiereId:T'),
  fixed('Journal', 'Horodatage:T Utilisateur:T Action:T Detail:T'),
  fixed('Ecole', 'Cle:T Type:T Valeur:T'),
  fixed('Divers', 'Cle:T Valeur:T'),
  fixed('Utilisateurs', 'Id:T Nom:T Identifiant:T Profil:T'),
  fixed('Instantane', 'DateSync:T Json:T'),
];

export const TABLE_NAMES = [...RECORD_TABLES, ...FIXED_TABLES].map((t) => t.name);
export const DIVERS_KEYS = ['edt', 'seq', 'fees', 'disciplinesList', 'pos', 'def', 'attHx', 'propX'];
// What a pull or a snapshot never takes from Access: accounts, rights, recovery, lock-outs, and the
// journal with its chain (a pull adds its own entry instead).
export const KEPT_MEMBERS = ['users', 'perms', 'recov', 'resetUsed', 'lock', 'journal', 'jbase', 'bkseq'];
// Left out of the snapshot: nothing of the accounts' secrets travels.
const SNAPSHOT_OMITTED = ['users', 'lock', 'recov', 'resetUsed'];

const LOOPBACK = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?\/?$/;
export const isLoopbackAddress = (url) => LOOPBACK.test(String(url || '').trim());
export const baseAddress = (url) => String(url || '').trim().replace(/\/+$/, '');

const isEmpty = (v) => v === undefined || v === null || v === '';

// A record field as its column holds it.
export function columnValue(value, type) {
  if (type === 'N') {
    if (isEmpty(value)) return null;
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  if (type === 'B') return isEmpty(value) ? 0 : (value ? 1 : 0);
  if (value === '') return '';
  if (value === undefined || value === null) return null;
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

const cols = (table) => table.cols.map(({ n, t }) => ({ n, t: t === 'B' ? 'N' : t }));
const listOf = (value) => (Array.isArray(value) ? value : []);
const objectOf = (value) => (isPlainObject(value) ? value : {});

/*
 * The push object of DOC at NOW (ISO time): every table, secrets left out as backups leave them
 * out. The users table carries names and profiles only.
 */
export function pushTables(doc, now) {
  const clean = JSON.parse(serialiseDocument(doc));
  const tables = RECORD_TABLES.map((t) => ({
    name: t.name,
    cols: [...cols(t), { n: 'DonneesJson', t: 'T' }],
    rows: listOf(clean[t.from]).map((r) => [...t.cols.map((c) => columnValue(r[c.f], c.t)), JSON.stringify(r)]),
  }));
  const rows = {
    Notes: Object.entries(objectOf(clean.grades)).map(([key, g]) => {
      const [p, s, m] = key.split('|');
      return [p ?? null, s ?? null, m ?? null, columnValue(g?.cl, 'N'), columnValue(g?.co, 'N')];
    }),
    PresencesEleves: attendanceRows(clean.attS),
    PresencesPersonnel: attendanceRows(clean.attT),
    EmploiDuTemps: listOf(clean.edt?.slots).map((s) => [columnValue(s.classId, 'T'), columnValue(s.jour, 'N'),
      columnValue(s.periode, 'N'), columnValue(s.subjectId, 'T')]),
    Journal: listOf(clean.journal).map((e) => [e.t, e.u, e.a, e.d].map((v) => columnValue(v, 'T'))),
    Ecole: Object.entries(objectOf(clean.school)).map(([key, v]) => schoolRow(key, v)),
    Divers: DIVERS_KEYS.filter((k) => clean[k] !== undefined).map((k) => [k, JSON.stringify(clean[k])]),
    Utilisateurs: listOf(doc.users).map((u) => [u.id, u.nom, u.login, PROFILE_NAMES[u.role] || u.role || '']
      .map((v) => columnValue(v, 'T'))),
    Instantane: [[now, JSON.stringify(Object.fromEntries(Object.entries(clean).filter(([k]) => !SNAPSHOT_OMITTED.includes(k))))]],
  };
  for (const t of FIXED_TABLES) tables.push({ name: t.name, cols: cols(t), rows: rows[t.name] });
  return { tables };
}

function attendanceRows(map) {
  return Object.entries(objectOf(map)).map(([key, code]) => {
    const at = key.indexOf('|');
    return at < 0 ? [key, null, columnValue(code, 'T')] : [key.slice(0, at), key.slice(at + 1), columnValue(code, 'T')];
  });
}

// A boolean goes as JSON too: as text, false would come back as "false", which reads as true.
function schoolRow(key, value) {
  if ((value !== null && typeof value === 'object') || typeof value === 'boolean') return [key, 'J', JSON.stringify(value)];
  if (typeof value === 'number') return [key, 'N', String(value)];
  return [key, 'T', columnValue(value, 'T')];
}

export const rowCount = (push) => push.tables.reduce((sum, t) => sum + t.rows.length, 0);

// Tables of a pull by lower-case name, each with its column index by lower-case name.
function indexTables(pulled) {
  const found = new Map();
  for (const t of listOf(pulled?.tables)) {
    if (!t || typeof t.name !== 'string') continue;
    const at = new Map(listOf(t.cols).map((c, i) => [String(isPlainObject(c) ? c.n : c).toLowerCase(), i]));
    found.set(t.name.toLowerCase(), { name: t.name, at, rows: listOf(t.rows).filter(Array.isArray) });
  }
  return found;
}

const cell = (table, row, name) => {
  const i = table.at.get(name.toLowerCase());
  return i === undefined || i >= row.length ? undefined : row[i];
};

class PullError extends Error {}

function numberCell(table, row, name) {
  const v = cell(table, row, name);
  if (isEmpty(v)) return null;
  const n = typeof v === 'number' ? v : Number(String(v).trim().replace(',', '.'));
  if (typeof v === 'boolean' || String(v).trim() === '' || !Number.isFinite(n)) {
    throw new PullError(ACCESS_TEXTS.invalid(ACCESS_TEXTS.wrongType(table.name, name, String(v))));
  }
  return n;
}

const textCell = (table, row, name) => {
  const v = cell(table, row, name);
  return isEmpty(v) ? '' : String(v);
};

const truthy = (v) => v === true || (typeof v === 'number' && v !== 0) || /^(1|-1|true|vrai|oui)$/i.test(String(v ?? '').trim());

function parseObject(text) {
  if (typeof text !== 'string') return {};
  try {
    const value = JSON.parse(text);
    return isPlainObject(value) ? value : {};
  } catch {
    return {};
  }
}

function recordOf(def, table, row, makeId) {
  const rec = parseObject(cell(table, row, 'DonneesJson'));
  for (const c of def.cols) {
    const v = cell(table, row, c.n);
    if (v === undefined) continue;
    if (c.t === 'N') {
      const n = numberCell(table, row, c.n);
      if (n === null) delete rec[c.f];
      else rec[c.f] = n;
    } else if (c.t === 'B') {
      if (truthy(v)) rec[c.f] = true;
      else if (c.f in rec) rec[c.f] = false;
    } else if (v === null) {
      if (c.f in rec && rec[c.f] !== '') rec[c.f] = '';
    } else {
      rec[c.f] = String(v);
    }
  }
  if (isEmpty(rec.id)) rec.id = makeId();
  return rec;
}

function need(tables, name, message) {
  const t = tables.get(name.toLowerCase());
  if (!t) throw new PullError(message(name));
  return t;
}

/*
 * The document a pull makes of CURRENT and the tables PULLED: { doc } or { error }. CURRENT is not
 * changed. makeId() gives the identifier of a record that has none.
 */
export function pullDocument(current, pulled, makeId) {
  try {
    return checked(buildPull(current, indexTables(pulled), makeId), ACCESS_TEXTS.invalid);
  } catch (error) {
    if (error instanceof PullError) return { error: error.message };
    throw error;
  }
}

function buildPull(current, tables, makeId) {
  const next = deepCopy(current);
  for (const def of RECORD_TABLES) {
    const t = tables.get(def.name.toLowerCase());
    if (!t) throw new PullError(ACCESS_TEXTS.missingRecordTable(def.name));
    next[def.from] = t.rows.map((row) => recordOf(def, t, row, makeId));
  }
  const [notes, pe, pp, edt] = ['Notes', 'PresencesEleves', 'PresencesPersonnel', 'EmploiDuTemps', 'Journal', 'Ecole',
    'Divers'].map((name) => need(tables, name, ACCESS_TEXTS.missingTable));
  next.grades = gradesOf(notes, objectOf(current.grades));
  next.attS = attendanceOf(pe, 'EleveId');
  next.attT = attendanceOf(pp, 'PersonnelId');
  const slots = slotsOf(edt, listOf(current.edt?.slots));
  next.edt = { ...objectOf(current.edt), slots };
  next.school = schoolOf(tables.get('ecole'), objectOf(current.school));
  for (const row of tables.get('divers').rows) {
    const key = textCell(tables.get('divers'), row, 'Cle');
    const text = textCell(tables.get('divers'), row, 'Valeur');
    if (!DIVERS_KEYS.includes(key) || !text) continue;
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      continue;
    }
    next[key] = key === 'edt' ? { ...objectOf(value), slots } : value;
  }
  keepSecrets(next, current);
  return next;
}

function gradesOf(table, currentGrades) {
  // A new object, not the document's: it comes in whole through admitDocument.
  const rebuilt = {};
  for (const row of table.rows) {
    const ids = ['Periode', 'EleveId', 'MatiereId'].map((n) => textCell(table, row, n).trim());
    if (ids.some((v) => !v)) continue;
    const cl = numberCell(table, row, 'NoteClasse');
    const co = numberCell(table, row, 'Composition');
    if (cl === null && co === null) continue;
    const key = ids.join('|');
    // Fields without a column (the number of marks, a note) stay as the application holds them.
    const entry = { ...objectOf(currentGrades[key]) };
    delete entry.cl;
    delete entry.co;
    if (cl !== null) entry.cl = cl;
    if (co !== null) entry.co = co;
    rebuilt[key] = entry;
  }
  return rebuilt;
}

function attendanceOf(table, idColumn) {
  const out = {};
  for (const row of table.rows) {
    const [day, id, code] = ['Jour', idColumn, 'Code'].map((n) => textCell(table, row, n).trim());
    if (day && id && code) out[`${day}|${id}`] = code;
  }
  return out;
}

function slotsOf(table, currentSlots) {
  const slots = [];
  for (const row of table.rows) {
    const classId = textCell(table, row, 'ClasseId');
    const subjectId = textCell(table, row, 'MatiereId');
    if (!classId || !subjectId) continue;
    const jour = numberCell(table, row, 'Jour');
    const periode = numberCell(table, row, 'Periode');
    const before = currentSlots.find((s) => s.classId === classId && s.jour === jour && s.periode === periode);
    slots.push({ ...objectOf(before), classId, jour, periode, subjectId });
  }
  return slots;
}

function schoolOf(table, currentSchool) {
  const school = deepCopy(currentSchool);
  for (const row of table.rows) {
    const key = textCell(table, row, 'Cle');
    if (!key) continue;
    const type = textCell(table, row, 'Type');
    const value = cell(table, row, 'Valeur');
    if (type === 'J') {
      try {
        school[key] = JSON.parse(String(value));
      } catch {
        // An unreadable object keeps what the application holds.
      }
    } else if (type === 'N' && !isEmpty(value) && Number.isFinite(Number(value))) {
      school[key] = Number(value);
    } else if (value === null || value === undefined) {
      school[key] = '';
    } else {
      school[key] = String(value);
    }
  }
  return school;
}

// The secrets a push leaves out come back from the current document, never from Access.
function keepSecrets(next, current) {
  const key = current.school?.remote?.key;
  if (key !== undefined && isPlainObject(next.school?.remote)) next.school.remote.key = key;
  for (const [member, list] of Object.entries(current)) {
    if (!Array.isArray(list) || !Array.isArray(next[member]) || next[member] === list) continue;
    const codes = new Map(list.filter((r) => isPlainObject(r) && 'code' in r && r.id).map((r) => [r.id, r.code]));
    if (!codes.size) continue;
    for (const r of next[member]) {
      if (isPlainObject(r) && !('code' in r) && codes.has(r.id)) r.code = codes.get(r.id);
    }
  }
  for (const member of KEPT_MEMBERS) {
    if (member in current) next[member] = deepCopy(current[member]);
    else delete next[member];
  }
}

function checked(doc, message) {
  const problem = validateDocument(doc);
  return problem ? { error: message(problem) } : { doc };
}

// What makes a payment's money: a pull that changes any of it would rewrite a money record.
const MONEY_FIELDS = ['studentId', 'montant', 'recu', 'date', 'mode'];
const MONEY_FLAGS = ['annule', 'remb'];
const sameMoney = (a, b) => MONEY_FIELDS.every((f) => JSON.stringify(a[f] ?? null) === JSON.stringify(b[f] ?? null)) &&
  MONEY_FLAGS.every((f) => !!a[f] === !!b[f]);

// The current payments that NEXT would lose or rewrite: recorded or changed in the application
// since the last push, or altered in Access.
export function paymentsAtRisk(current, next) {
  const after = new Map(listOf(next.payments).filter(isPlainObject).map((p) => [p.id, p]));
  return listOf(current.payments).filter((p) => isPlainObject(p) && (!after.has(p.id) || !sameMoney(p, after.get(p.id))));
}

export function paymentLabel(doc, p) {
  const s = listOf(doc.students).find((x) => x.id === p.studentId);
  const who = s ? `${s.nom || ''} ${s.prenoms || ''}`.trim() : String(p.studentId || '');
  return `reçu n° ${p.recu ?? '?'} du ${p.date || '?'} — ${who} — ${formatMoney(Number(p.montant) || 0)}`;
}

// The document a snapshot restore makes: the school's data of the last "Instantane" row over
// CURRENT, whose accounts, rights, lock-outs and journal stay.
export function snapshotDocument(current, pulled) {
  const tables = indexTables(pulled);
  const t = tables.get('instantane');
  if (!t || !t.rows.length) return { error: ACCESS_TEXTS.noSnapshot };
  let snap;
  try {
    snap = JSON.parse(textCell(t, t.rows[t.rows.length - 1], 'Json'));
  } catch (error) {
    return { error: ACCESS_TEXTS.badSnapshot(error.message) };
  }
  if (!isPlainObject(snap)) return { error: ACCESS_TEXTS.badSnapshot('objet attendu') };
  const next = deepCopy(current);
  for (const [member, value] of Object.entries(snap)) {
    if (!KEPT_MEMBERS.includes(member)) next[member] = value;
  }
  keepSecrets(next, current);
  return checked(next, ACCESS_TEXTS.badSnapshot);
}
