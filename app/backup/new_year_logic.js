// The move to the next school year and the archives of past years: the plan of who moves up,
// repeats or leaves, the read-only archive of a year, and the roll-over itself. Results come from
// the averages and ranks of the grade book, dues and payments from the fee schedule. No DOM.
import { requireRight, addRights } from '../core/accounts/rights.js';
import { compareFr, newId } from '../core/values.js';
import { classResult, passMark, periodCount } from '../academics/averages.js';
import { levelNumber } from '../academics/levels.js';
import { dueOf, paidOf, balanceOf } from '../finance/fees_logic.js';
import { receiptNo } from '../finance/payments_logic.js';

export const YEAR_RIGHT = 'annee.passage';
addRights([{ key: YEAR_RIGHT, label: 'Passer à la nouvelle année scolaire et gérer les archives' }], '');

export const KINDS = {
  up: 'admis', repeat: 'redouble', noMarks: 'sans notes (redouble par défaut)', leaving: 'sortant', unknown: 'inconnu',
};

export const YEAR_TEXTS = {
  badLabel: 'Saisissez la nouvelle année (différente de l\'actuelle).',
  noNextLevel: (cls, level) => `La classe « ${cls} » n'a pas de classe de niveau ${level} où passer ses admis : `
    + 'créez-la (ou corrigez son niveau) avant le passage.',
  done: 'Nouvelle année prête.',
};

// Members of the closing year that the new year starts without; they stay readable in its archive.
const YEAR_ONLY = ['obsMan', 'evals', 'evalNotes', 'def', 'propX'];

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
const round = (n, d) => (n === null || n === undefined || !Number.isFinite(n) ? null : Math.round(n * 10 ** d) / 10 ** d);

// "2026 - 2027" → "2027 - 2028"; "Année 2026/2027" → "2027 - 2028"; "" without two years.
export function nextYearLabel(label) {
  const m = /(\d{4})\D+(\d{4})/.exec(String(label ?? ''));
  return m ? `${Number(m[1]) + 1} - ${Number(m[2]) + 1}` : '';
}

function annualRows(doc) {
  const rows = new Map();
  for (const cls of list(doc, 'classes')) {
    const result = classResult(doc, cls, 'A');
    for (const row of result.rows) rows.set(row.student.id, row);
  }
  return rows;
}

// The first class of level + 1 whose label ends with the current label's last letter, else the first.
function nextClass(doc, cls) {
  const level = levelNumber(cls.niveau) + 1;
  const candidates = list(doc, 'classes').filter((c) => levelNumber(c.niveau) === level);
  const letter = /[A-Za-z]$/.test(String(cls.lib ?? '').trim()) ? String(cls.lib).trim().slice(-1) : '';
  return (letter && candidates.find((c) => String(c.lib ?? '').trim().endsWith(letter))) || candidates[0] || null;
}

/*
 * Every student who has not left, in the list's order: { student, cls, target, kind }. A student
 * who passes in a class below level 12 without a class of the next level gets kind "sortant"
 * with `missing` set: the roll-over refuses such a plan rather than send a class away.
 */
export function rollOverPlan(doc, rows = annualRows(doc)) {
  const classes = new Map(list(doc, 'classes').map((c) => [c.id, c]));
  const threshold = passMark(doc?.school);
  return list(doc, 'students').filter((s) => !s.sorti).map((student) => {
    const cls = classes.get(student.classId) || null;
    if (!cls) return { student, cls: null, target: null, kind: KINDS.unknown };
    const row = rows.get(student.id);
    if (!row || row.average === null) return { student, cls, target: cls, kind: KINDS.noMarks };
    if (row.average20 < threshold) return { student, cls, target: cls, kind: KINDS.repeat };
    if (levelNumber(cls.niveau) >= 12) return { student, cls, target: null, kind: KINDS.leaving };
    const target = nextClass(doc, cls);
    return target ? { student, cls, target, kind: KINDS.up } : { student, cls, target: null, kind: KINDS.leaving, missing: true };
  });
}

export function planCounts(plan) {
  const count = (kind) => plan.filter((e) => e.kind === kind).length;
  return { up: count(KINDS.up), repeat: count(KINDS.repeat) + count(KINDS.noMarks), noMarks: count(KINDS.noMarks), leaving: count(KINDS.leaving) };
}

// The first class whose admitted students would have nowhere to go, as its message; "" when none.
export function planProblem(plan) {
  const stuck = plan.find((e) => e.missing);
  return stuck ? YEAR_TEXTS.noNextLevel(stuck.cls.lib, levelNumber(stuck.cls.niveau) + 1) : '';
}

function attendanceTotals(doc) {
  const totals = new Map();
  for (const [key, mark] of Object.entries(doc?.attS && typeof doc.attS === 'object' ? doc.attS : {})) {
    if (!['A', 'R', 'J'].includes(mark)) continue;
    const sid = key.slice(key.lastIndexOf('|') + 1);
    if (!totals.has(sid)) totals.set(sid, { A: 0, R: 0, J: 0 });
    totals.get(sid)[mark] += 1;
  }
  return totals;
}

/*
 * The read-only picture of a year: results per class and student, every payment, the totals and
 * the staff. Works on the current document or one read from an old backup.
 */
export function archiveOf(doc, source, { now = new Date().toISOString(), makeId = newId } = {}) {
  const school = doc?.school || {};
  const periods = Math.min(3, Math.max(1, periodCount(school)));
  const threshold = passMark(school);
  const absences = attendanceTotals(doc);
  const classes = list(doc, 'classes').slice()
    .sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));
  const eleves = [];
  const classRows = classes.map((cls) => {
    const result = classResult(doc, cls, 'A');
    const ranked = result.rows.filter((r) => r.average !== null);
    const admis = ranked.filter((r) => r.average20 >= threshold).length;
    for (const row of result.rows) {
      const s = row.student;
      eleves.push({
        mat: s.mat || '', nom: s.nom || '', prenoms: s.prenoms || '', sexe: s.sexe || '', classe: cls.lib || '',
        mt: Array.from({ length: periods }, (_, i) => round(row.periods?.[i]?.average ?? null, 2)),
        moy: round(row.average, 2), rang: row.rank ?? null,
        dec: row.average === null ? '—' : row.average20 >= threshold ? 'Admis' : 'Ajourné',
        abs: absences.get(s.id) || { A: 0, R: 0, J: 0 },
        du: dueOf(doc, s), ve: paidOf(doc, s.id), re: balanceOf(doc, s), sorti: !!s.sorti,
      });
    }
    return {
      id: cls.id, lib: cls.lib || '', niveau: cls.niveau, eff: ranked.length,
      moyClasse: round(result.stats.classAverage, 2), admis, taux: ranked.length ? round(admis / ranked.length, 3) : null,
    };
  });
  const students = new Map(list(doc, 'students').map((s) => [s.id, s]));
  const classLabels = new Map(classes.map((c) => [c.id, c.lib || '']));
  const paiements = list(doc, 'payments').map((p) => {
    const s = students.get(p.studentId);
    return {
      recu: receiptNo(p), date: p.date || '', mat: s?.mat || '', eleve: s ? `${s.nom || ''} ${s.prenoms || ''}`.trim() : '',
      classe: classLabels.get(s?.classId) || '', motif: p.motif || '', mode: p.mode || '', montant: Number(p.montant) || 0, annule: !!p.annule,
    };
  }).sort((a, b) => String(a.recu).localeCompare(String(b.recu)));
  const kept = paiements.filter((p) => !p.annule);
  return {
    id: makeId(), annee: String(school.annee || '').trim() || '?', date: now, source, ecole: school.nom || '',
    trimestres: periods, seuil: threshold, classes: classRows, eleves, paiements,
    bilan: { du: eleves.reduce((a, e) => a + e.du, 0), ve: kept.reduce((a, p) => a + p.montant, 0), nbRecus: kept.length },
    personnel: list(doc, 'staff').map((s) => ({ nom: s.nom || '', fonction: s.fonction || '' })),
  };
}

// An automatic or imported archive replaces the earlier one of the same year and origin.
export function addArchive(doc, archive) {
  const kept = list(doc, 'archives').filter((a) => archive.source === 'manuel' || a.annee !== archive.annee || a.source !== archive.source);
  kept.push(archive);
  kept.sort((a, b) => String(b.annee).localeCompare(String(a.annee)) || String(b.date).localeCompare(String(a.date)));
  doc.archives = kept;
}

/*
 * The roll-over: the closing year archived (with what the new year starts without), students moved
 * by the plan with their unpaid balance carried as arrears, the year's marks, attendance and
 * payments emptied, the label switched and the receipt counter back to 1. Refused, with nothing
 * changed, for a bad label or a class whose admitted students have nowhere to go.
 */
export function applyRollOver(doc, ctx, label) {
  if (!requireRight(doc, ctx.user, YEAR_RIGHT, ctx.hooks || {})) return { ok: false, error: '' };
  const next = String(label ?? '').trim();
  const closing = String(doc.school?.annee ?? '').trim();
  if (!next || next === closing) return { ok: false, error: YEAR_TEXTS.badLabel };
  const plan = rollOverPlan(doc);
  const problem = planProblem(plan);
  if (problem) return { ok: false, error: problem };
  const archive = archiveOf(doc, 'auto', { now: ctx.now, makeId: ctx.newId });
  archive.reste = Object.fromEntries(YEAR_ONLY.filter((k) => doc[k] !== undefined).map((k) => [k, doc[k]]));
  addArchive(doc, archive);
  for (const { student, target } of plan) {
    const owed = balanceOf(doc, student);
    student.arriere = owed > 0 ? owed : 0;
    student.remise = '';
    student.statut = 'Ancien';
    if (target) student.classId = target.id;
    else {
      student.sorti = true;
      student.sortiAnnee = closing;
    }
  }
  Object.assign(doc, { grades: {}, attS: {}, attT: {}, payments: [], salPays: [] });
  for (const key of YEAR_ONLY) {
    if (Array.isArray(doc[key])) doc[key] = [];
    else if (doc[key] && typeof doc[key] === 'object') doc[key] = {};
  }
  doc.school.annee = next;
  doc.seq = { ...(doc.seq || {}), recu: 1 };
  const counts = planCounts(plan);
  return {
    ok: true,
    journal: [{ action: 'Nouvelle année scolaire', detail: `${closing} → ${next} : ${counts.up} admis, ${counts.repeat} redoublent, ${counts.leaving} sortants` }],
    notice: YEAR_TEXTS.done,
  };
}
