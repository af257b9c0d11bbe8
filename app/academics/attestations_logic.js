// Administrative attestations and honour certificates without the page: the types and their
// per-year numbers, the school name as printed, the sentences of each attestation, who may get one
// and the numbers taken when a batch is issued.
//
// Operations take (doc, ctx, …) with ctx = { user, hooks: { notify, logOperation } } and answer
// { ok, journal, … } or { ok: false, error } (error "" when requireRight has already spoken).
import { requireRight, addRights } from '../core/accounts/rights.js';
import { formatMoney, formatDateFr } from '../core/values.js';
import { studentName } from './students_logic.js';
import { classResult, periodCount, averageText, passMark } from './averages.js';
import { rankText } from './ranks.js';

export const ATTESTATION_RIGHT = 'attestations.issue';
addRights([{ key: ATTESTATION_RIGHT, label: 'Attestations : délivrer et numéroter' }], 'S');

export const TYPES = {
  sco: { title: 'ATTESTATION DE SCOLARITÉ', code: 'ATS', dark: '#1D3A6B', accent: '#B08D2E',
    about: "Atteste que l'élève est inscrit et suit les cours cette année." },
  ins: { title: "ATTESTATION D'INSCRIPTION", code: 'ATI', dark: '#14532D', accent: '#B08D2E',
    about: "Atteste l'inscription de l'élève pour l'année, dans sa classe." },
  reu: { title: 'ATTESTATION DE RÉUSSITE', code: 'ATR', dark: '#5B1A3A', accent: '#B08D2E',
    about: "Délivrée seulement aux élèves admis d'après la moyenne annuelle (seuil d'admission des paramètres)." },
  pay: { title: 'ATTESTATION DE PAIEMENT', code: 'ATP', dark: '#0F3D5E', accent: '#3B82B6',
    about: 'Reprend le montant dû, le montant payé et le reste à payer, à la date du jour.' },
  hon: { title: "ATTESTATION D'HONNEUR", code: 'ATH', dark: '#1F3864', accent: '#B8860B',
    about: 'Distinction d\'honneur au format paysage, avec motif et, si vous le souhaitez, les résultats de la période.' },
};
export const TYPE_KEYS = Object.keys(TYPES);

export const CERTIFICATE_MODELS = {
  honneur: { title: "TABLEAU D'HONNEUR", colour: '#1f3864', text: "inscrit(e) au Tableau d'honneur de l'école" },
  merite: { title: 'CERTIFICAT DE MÉRITE', colour: '#2e7d32', text: 'pour son travail et son mérite' },
  felic: { title: 'FÉLICITATIONS ET PRIX', colour: '#8e1b3a', text: 'avec les félicitations du conseil des professeurs' },
};

export const TEXTS = {
  heading: 'Attestations administratives',
  intro: 'Modèles professionnels remplis avec les données du logiciel (dossier de l\'élève, résultats, paiements). '
    + 'Rien n\'est modifié dans les données ; seul le numéro d\'attestation est enregistré si vous cochez le registre.',
  numbering: 'Numéroter et inscrire au journal des opérations (sinon : numéro à remplir à la main)',
  preview: 'Aperçu avant impression',
  noClass: "Créez d'abord une classe.",
  noStudent: 'Aucun élève dans cette classe.',
  nobodyAdmitted: "Aucun élève admis d'après la moyenne annuelle : l'attestation de réussite ne peut pas être délivrée.",
  notAdmitted: (n, names, more) => `${n} élève(s) non admis d'après la moyenne annuelle : pas d'attestation de réussite (${names}${more ? '…' : ''}).`,
  defaultMotive: 'pour son travail remarquable, sa conduite exemplaire et son esprit d\'excellence.',
  issued: 'Attestation délivrée',
  conclusion: 'En foi de quoi, la présente attestation lui est délivrée pour servir et valoir ce que de droit.',
  republic: 'RÉPUBLIQUE DU MALI',
  motto: 'Un Peuple – Un But – Une Foi',
  director: 'Le Directeur',
  noRanked: 'Aucune note saisie pour classer les élèves.',
  certificateHint: 'Une seule attestation à trois modèles : tableau d\'honneur (bleu), certificat de mérite (vert), '
    + 'félicitations et prix (bordeaux). Pour les N premiers, les élèves sont classés selon la période choisie.',
};

// "ATTESTATION DE SCOLARITÉ" → "Scolarité".
export function pillLabel(title) {
  const rest = String(title).replace(/^ATTESTATION /, '').replace(/^(D'|DE )/, '').toLowerCase();
  return rest.charAt(0).toUpperCase() + rest.slice(1);
}

// "ATTESTATION DE SCOLARITÉ" → "Attestation de scolarité".
export function sentenceCase(title) {
  const lower = String(title).toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}

export const yearKey = (annee) => String(annee ?? '').replace(/\s+/g, '');
export const numberKey = (type, annee) => `${type}|${yearKey(annee)}`;

export const numberText = (count, code, annee) => `${String(count).padStart(4, '0')} / ${code} / ${yearKey(annee)}`;
export const blankNumberText = (code, annee) => `……… / ${code} / ${yearKey(annee)}`;

function lastNumber(doc, key) {
  const n = Number(doc?.attNum?.[key]);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

// The numbers the next COUNT attestations of TYPE would get, without taking them.
export function nextNumbers(doc, type, count) {
  const last = lastNumber(doc, numberKey(type, doc?.school?.annee));
  return Array.from({ length: count }, (_, i) => numberText(last + i + 1, TYPES[type].code, doc?.school?.annee));
}

/*
 * Issues a batch that was shown in a preview: one number per student of STUDENTS, in order, and one
 * journal entry each. Answers { ok, numbers, journal }. Called when the batch is printed, never
 * when it is only shown, so a preview closed without printing leaves no gap in the numbers.
 */
export function issueNumbers(doc, ctx, type, students) {
  if (!requireRight(doc, ctx.user, ATTESTATION_RIGHT, ctx.hooks)) return { ok: false, error: '' };
  const record = TYPES[type];
  if (!record || !students.length) return { ok: false, error: TEXTS.noStudent };
  const annee = doc.school?.annee;
  const key = numberKey(type, annee);
  if (!doc.attNum || typeof doc.attNum !== 'object' || Array.isArray(doc.attNum)) doc.attNum = {};
  let last = lastNumber(doc, key);
  const numbers = [];
  const journal = [];
  for (const s of students) {
    last += 1;
    const number = numberText(last, record.code, annee);
    numbers.push(number);
    journal.push({ action: TEXTS.issued, detail: `${record.title.toLowerCase()} — ${number} — ${studentName(s)} (${s.mat || ''})` });
  }
  doc.attNum[key] = last;
  return { ok: true, numbers, journal };
}

// The school's name with its quoted part between French quotes: 'Groupe "Les Baobabs"' → 'Groupe « Les Baobabs »'.
export function schoolDisplayName(nom) {
  const name = String(nom ?? '').trim();
  const at = name.search(/[«“"]/);
  if (at < 0) return name;
  const quoted = name.slice(at + 1).replace(/[»”"]/g, '').trim();
  const before = name.slice(0, at).trim();
  if (!quoted) return before;
  return `${before ? `${before} ` : ''}« ${quoted} »`;
}

export const agreement = (s) => (s?.sexe === 'F' ? 'e' : '');
export const signingCity = (school) => String(school?.ville ?? '').trim() || 'Bamako';

// Parts of the body: strings, or { b: text } for bold.
function identity(s) {
  const parts = [{ b: studentName(s) }];
  if (s.naiss) parts.push(`, né${agreement(s)} le ${formatDateFr(s.naiss)}`);
  if (s.lieu) parts.push(` à ${s.lieu}`);
  if (s.mat) parts.push(`, matricule ${s.mat}`);
  return parts;
}

/*
 * The sentences of an administrative attestation. FACTS: { type, school, student, classLabel,
 * date (ins), firstYear (ins), average and rank (reu), money { due, paid, balance, last } (pay) }.
 * Answers { parts, table } where table lists [label, value] rows for the payment attestation.
 */
export function attestationBody(facts) {
  const { type, school = {}, student: s } = facts;
  const year = school.annee || '';
  const cls = facts.classLabel || '……';
  const e = agreement(s);
  const parts = ['Je soussigné', school.directeur ? `, ${school.directeur},` : ',',
    ` Directeur du ${schoolDisplayName(school.nom)}, atteste que `, ...identity(s)];
  let table = null;
  if (type === 'sco') {
    parts.push(` est régulièrement inscrit${e} dans notre établissement pour l'année scolaire ${year} en classe de ${cls} et y suit les cours avec assiduité.`);
  } else if (type === 'ins') {
    parts.push(` a été inscrit${e} dans notre établissement pour l'année scolaire ${year} en classe de ${cls}`
      + `${facts.date ? ` le ${formatDateFr(facts.date)}` : ''}.`);
    if (facts.firstYear) parts.push(` L'élève fréquente l'établissement depuis l'année ${facts.firstYear}.`);
  } else if (type === 'reu') {
    parts.push(`, élève en classe de ${cls} au cours de l'année scolaire ${year}, a obtenu une moyenne annuelle de ${facts.average} / 20`
      + `${facts.rank ? ` (rang : ${facts.rank})` : ''} et a été déclaré${e} admis${e} en classe supérieure.`);
  } else if (type === 'pay') {
    const m = facts.money || {};
    parts.push(`, élève en classe de ${cls} pour l'année scolaire ${year}, `
      + (m.balance <= 0 ? 'est à jour du paiement de ses frais de scolarité.'
        : 'a effectué les paiements suivants au titre de ses frais de scolarité :'));
    table = [
      ['Montant total dû pour l\'année', formatMoney(m.due || 0)],
      ['Montant payé à ce jour', formatMoney(m.paid || 0)],
      ['Reste à payer', formatMoney(Math.max(0, m.balance || 0))],
    ];
    if (m.last) table.push(['Dernier paiement', formatDateFr(m.last)]);
  }
  return { parts, table };
}

// The latest date among the student's payments that are not cancelled, or ''.
export function lastPaymentDate(doc, studentId) {
  let last = '';
  for (const p of Array.isArray(doc?.payments) ? doc.payments : []) {
    if (p && p.studentId === studentId && !p.annule && typeof p.date === 'string' && p.date > last) last = p.date;
  }
  return last;
}

const rankOf = (row, ranked) => (row.rank > 0 ? `${rankText(row.rank, row.tied)} / ${ranked}` : '');

// The periods an honour attestation may cite: "" none, each term or semester, "A" the year.
export function citedPeriods(school, labelOf) {
  const out = [['', 'Aucun']];
  for (let p = 1; p <= periodCount(school); p += 1) out.push([String(p), labelOf(p)]);
  out.push(['A', 'Année']);
  return out;
}

/*
 * Who gets an attestation and with what figures. REQUEST: { type, cls, studentId, cited,
 * money(student) → { due, paid, balance }, periodLabel(p) }. Answers { error } or
 * { items: [{ student, average, rank, period, money }], warning }.
 */
export function issuePlan(doc, request) {
  const { type, cls } = request;
  const active = (doc.students || []).filter((s) => s && s.classId === cls?.id && !s.sorti);
  const students = request.studentId ? active.filter((s) => s.id === request.studentId) : active;
  if (!students.length) return { error: TEXTS.noStudent };
  const byResult = (period) => {
    const result = classResult(doc, cls, period);
    const rows = new Map(result.rows.map((r) => [r.student.id, r]));
    const ordered = result.rows.map((r) => r.student);
    return { rows, ranked: result.ranked.length, ordered };
  };
  if (type === 'reu') {
    const { rows, ranked } = byResult('A');
    const threshold = passMark(doc.school);
    const items = [];
    const refused = [];
    for (const s of students) {
      const row = rows.get(s.id);
      if (row && row.average20 !== null && row.average20 >= threshold) {
        items.push({ student: s, average: averageText(row.average20), rank: rankOf(row, ranked) });
      } else refused.push(s);
    }
    if (!items.length) return { error: TEXTS.nobodyAdmitted };
    const names = refused.slice(0, 3).map(studentName).join(', ');
    return { items, warning: refused.length ? TEXTS.notAdmitted(refused.length, names, refused.length > 3) : '' };
  }
  if (type === 'pay') {
    return { items: students.map((s) => ({ student: s, money: { ...request.money(s), last: lastPaymentDate(doc, s.id) } })), warning: '' };
  }
  if (type === 'hon' && request.cited) {
    const period = request.cited === 'A' ? 'A' : Number(request.cited);
    const { rows, ranked } = byResult(period);
    const label = period === 'A' ? 'Année' : request.periodLabel(period);
    return {
      items: students.map((s) => {
        const row = rows.get(s.id);
        if (!row || row.average20 === null) return { student: s };
        return { student: s, average: averageText(row.average20), rank: row.rank > 0 ? `${rankText(row.rank, row.tied)} / ${ranked}` : '', period: label };
      }),
      warning: '',
    };
  }
  return { items: students.map((s) => ({ student: s })), warning: '' };
}

/*
 * The students of the honour certificates: the chosen one, or the first N ranked of the period
 * (3 when N is not a number from 1 to 30). Answers { students } or { error }.
 */
export function certificateStudents(doc, cls, { studentId = '', period = 1, n = 3 } = {}) {
  if (studentId) {
    const s = (doc.students || []).find((x) => x && x.id === studentId && x.classId === cls?.id && !x.sorti);
    return s ? { students: [s] } : { error: TEXTS.noStudent };
  }
  const result = classResult(doc, cls, period || 1);
  if (!result.ranked.length) return { error: TEXTS.noRanked };
  const count = Number.isInteger(Number(n)) && Number(n) >= 1 && Number(n) <= 30 ? Number(n) : 3;
  return { students: result.ranked.slice(0, count).map((r) => r.student) };
}
