// Arrears: who is late against the payment calendar, who falls due within two days, the debtors
// and their follow-up (reminders and payment promises), the messages to families and the figures
// per class. Every amount comes from the fee schedule's functions; nothing here recomputes a due.
//
// Operations take (doc, ctx, …) like the payment operations and answer the same records.
import { hasRight } from '../core/accounts/rights.js';
import { SCHOOL_MONTHS, WEEKDAYS, compareFr, foldText, formatMoney, formatDateFr } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import {
  TUITION_MONTHS, amount, classOf, dueOf, paidOf, balanceOf, exigibleAt, limitDate, monthlyShare, registrationOf,
  situationOf, daysLate,
} from './fees_logic.js';

export const NOTE_RIGHT = 'recouvrement.noter';
export const CANCEL_LINE_RIGHT = 'recouvrement.annuler';
export const DEFAULT_DELAY = 7;

export const CHANNELS = {
  whatsapp: 'WhatsApp', avis: "Avis d'impayé", releve: 'Relevé de situation', mise: 'Mise en demeure',
  notif: 'Notification aux parents', appel: 'Appel téléphonique', visite: 'Visite / rencontre', sms: 'SMS',
  courrier: 'Courrier remis', autre: 'Autre',
};
export const NOTE_CHANNELS = ['appel', 'visite', 'sms', 'whatsapp', 'courrier', 'autre'];
export const PROMISE_STATES = { en_cours: 'En cours', tenu: 'Tenu', non_tenu: 'Non tenu', annule: 'Annulé' };

export const TEXTS = {
  refused: (right) => `Accès refusé : droit « ${right} » manquant.`,
  nothingLeft: 'Cet élève n\'a plus de reste à payer.',
  promiseOpen: 'Un engagement est déjà en cours : annulez-le d\'abord.',
  badPromise: (max) => `Montant invalide (maximum ${formatMoney(max)}).`,
  badLimit: 'La date limite doit être aujourd\'hui ou plus tard.',
  shortReason: 'Motif obligatoire (5 caractères au moins).',
};

const list = (doc, key) => (doc && Array.isArray(doc[key]) ? doc[key].filter(Boolean) : []);
const DAY_MS = 86400000;
const dayNumber = (iso) => Date.UTC(Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10))) / DAY_MS;
export const daysBetween = (from, to) => Math.round(dayNumber(to) - dayNumber(from));
export function addDays(iso, n) {
  return new Date((dayNumber(iso) + n) * DAY_MS).toISOString().slice(0, 10);
}
const byName = (a, b) => compareFr(a.nom, b.nom) || compareFr(a.prenoms, b.prenoms);
export const hasLeft = (s) => !!s?.sorti;

// The follow-up record as the pages read it; `recouvOf` completes it in the document before a change.
export function recouvRead(doc) {
  const r = doc?.recouv && typeof doc.recouv === 'object' ? doc.recouv : {};
  return {
    rel: Array.isArray(r.rel) ? r.rel.filter(Boolean) : [],
    eng: Array.isArray(r.eng) ? r.eng.filter(Boolean) : [],
    delai: typeof r.delai === 'number' && r.delai >= 0 ? r.delai : DEFAULT_DELAY,
  };
}

export function recouvOf(doc) {
  if (!doc.recouv || typeof doc.recouv !== 'object' || Array.isArray(doc.recouv)) doc.recouv = {};
  const r = doc.recouv;
  if (!Array.isArray(r.rel)) r.rel = [];
  if (!Array.isArray(r.eng)) r.eng = [];
  if (!(typeof r.delai === 'number' && r.delai >= 0)) r.delai = DEFAULT_DELAY;
  return r;
}

// ------------------------------------------------------------------ late and soon

/*
 * { late, soon, next, nextMonth, within2 } at DATE. Students who have left are not listed: their
 * balance stays in their own file and in the fee pages.
 */
export function lateList(doc, date, stamp, students = list(doc, 'students')) {
  const steps = lateSteps(doc, date, stamp, students);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/*
 * lateList as steps: it pauses (yields) after every EVERY students, so that a page can work it out
 * between its other tasks; its return value is lateList's answer.
 */
export function* lateSteps(doc, date, stamp, students = list(doc, 'students'), every = Infinity) {
  const nextMonth = TUITION_MONTHS.find((i) => limitDate(doc, i) > date) ?? null;
  const next = nextMonth === null ? '' : limitDate(doc, nextMonth);
  const within2 = !!next && daysBetween(date, next) <= 2;
  const reached = TUITION_MONTHS.filter((i) => limitDate(doc, i) <= date).length;
  const late = [];
  const soon = [];
  let seen = 0;
  for (const s of students) {
    if (++seen % every === 0) yield;
    if (!s || hasLeft(s)) continue;
    const paid = paidOf(doc, s.id, stamp);
    const lateAmount = exigibleAt(doc, s, date) - paid;
    const cls = classOf(doc, s);
    const share = monthlyShare(cls);
    if (lateAmount > 0) {
      const base = cls ? registrationOf(s, cls) + amount(cls.autres) + amount(s.arriere) - amount(s.remise) : 0;
      const covered = share > 0 ? Math.min(9, Math.max(0, Math.floor((paid - base) / share))) : 0;
      const unpaid = TUITION_MONTHS.slice(covered, Math.max(covered, reached));
      const first = unpaid.length ? limitDate(doc, unpaid[0]) : '';
      late.push({
        student: s, amount: lateAmount, paid, share, base, reached, covered, unpaid, firstDate: first,
        days: first ? Math.max(0, daysBetween(first, date)) : null, registrationUnpaid: paid < base,
      });
    } else if (within2) {
      const coming = exigibleAt(doc, s, next) - paid;
      if (coming > 0) soon.push({ student: s, amount: coming, date: next, month: nextMonth, days: daysBetween(date, next), paid, share });
    }
  }
  const order = (a, b) => byName(a.student, b.student);
  return { late: late.sort(order), soon: soon.sort(order), next, nextMonth, within2 };
}

export function unpaidText(row) {
  if (!row.unpaid.length) return 'Inscription / frais annexes';
  return row.unpaid.map((i) => SCHOOL_MONTHS[i]).join(', ') + (row.registrationUnpaid ? ' + inscription / frais' : '');
}
export const deadlineText = (row) => (row.firstDate ? formatDateFr(row.firstDate) : "Exigible dès l'inscription");
export const delayText = (row) => (row.days === null || row.days === undefined ? '—' : `${row.days} j`);
export const delayWords = (n) => (n <= 0 ? "aujourd'hui" : n === 1 ? 'demain' : `dans ${n} jours`);

export function longDate(iso) {
  const d = new Date(dayNumber(iso) * DAY_MS);
  const month = SCHOOL_MONTHS[(d.getUTCMonth() + 4) % 12].toLowerCase();
  return `${WEEKDAYS[d.getUTCDay()].toLowerCase()} ${d.getUTCDate()} ${month} ${d.getUTCFullYear()}`;
}

// The soon card's line outside the two days.
export function noDeadlineText(list2, date) {
  if (!list2.next) return 'Aucune date limite dans les 2 prochains jours (toutes les échéances de l\'année sont passées).';
  return `Aucune date limite dans les 2 prochains jours — la prochaine est le ${longDate(list2.next)} (${SCHOOL_MONTHS[list2.nextMonth]}, dans ${daysBetween(date, list2.next)} jours).`;
}

// ------------------------------------------------------------------ one student

export function situ(doc, student, today, stamp) {
  const sit = situationOf(doc, student, today, stamp);
  const due = dueOf(doc, student);
  const paid = sit.paid;
  return { due, paid, reste: Math.max(0, due - paid), late: daysLate(doc, student, today, stamp), next: sit.next, rows: sit.rows };
}

// The parent of the student's record, then every guardian linked to him, one per name.
export function contacts(doc, student, today) {
  const out = [];
  const seen = new Set();
  const add = (nom, tel, relation) => {
    const key = String(nom || '').trim().toLowerCase();
    if (key && seen.has(key)) return;
    if (key) seen.add(key);
    out.push({ nom: String(nom || '').trim(), tel: String(tel || '').trim(), relation });
  };
  if (student.parent || student.tel) add(student.parent, student.tel, 'Parent / tuteur');
  const guardians = new Map(list(doc, 'responsables').map((g) => [g.id, g]));
  for (const l of list(doc, 'liens')) {
    if (l.studentId !== student.id || l.statut === 'clos' || (l.fin && l.fin < today)) continue;
    const g = guardians.get(l.parId);
    if (!g || g.statut === 'archive') continue;
    add(`${g.prenoms || ''} ${String(g.nom || '').toUpperCase()}`.trim(), g.tel || g.whatsapp, l.relation || l.type || g.relation || '');
  }
  return out;
}

export function target(doc, student, today) {
  return contacts(doc, student, today).find((c) => c.tel) || { nom: '', tel: student.tel || '', relation: '' };
}

// A WhatsApp link: 8 digits alone are a Malian number (223 in front); "+" keeps its own code.
export function waPhone(phone) {
  const kept = String(phone || '').replace(/[^\d+]/g, '');
  if (/^\d{8}$/.test(kept)) return '223' + kept;
  return kept.replace(/\+/g, '');
}
export const waLink = (phone, text) => `https://wa.me/${waPhone(phone)}?text=${encodeURIComponent(text)}`;

const schoolName = (doc) => doc?.school?.nom || '';
const classLib = (doc, s) => classOf(doc, s)?.lib || '';

export function lateMessage(doc, row) {
  const s = row.student;
  const middle = row.unpaid.length
    ? `Mois impayé(s) : ${unpaidText(row)}. Date limite dépassée : le ${formatDateFr(row.firstDate)} (${row.days} jour(s) de retard).`
    : 'Les frais d\'inscription / annexes ne sont pas soldés (exigibles dès l\'inscription).';
  return `Bonjour, ${schoolName(doc)} : la scolarité de ${studentName(s)} (${classLib(doc, s)}) est en retard. ${middle} Montant à régler : ${formatMoney(row.amount)}. Merci de passer à la comptabilité.`;
}

export function alertMessage(doc, row, date) {
  return `Bonjour, ${schoolName(doc)} : rappel — la mensualité de ${SCHOOL_MONTHS[row.month]} de ${studentName(row.student)} est à payer au plus tard le ${formatDateFr(row.date)} (${delayWords(daysBetween(date, row.date))}). Montant à avoir réglé : ${formatMoney(row.amount)}. Merci.`;
}

export function balanceMessage(doc, student, sit) {
  const next = sit.next && sit.next.d ? ` ; prochaine échéance : ${formatDateFr(sit.next.d)} (${formatMoney(sit.next.m)})` : '';
  return `Bonjour, ${schoolName(doc)} : le solde de scolarité de ${studentName(student)} (${classLib(doc, student)}) est de ${formatMoney(sit.reste)}${next}. Merci de passer à la comptabilité.`;
}

export const simpleMessage = (doc, student, rest) =>
  `Bonjour, ${schoolName(doc)} : il reste ${formatMoney(rest)} à régler pour ${studentName(student)}. Merci de passer à l'administration.`;

// ------------------------------------------------------------------ promises and reminders

export function engStat(doc, eng, today, stamp) {
  if (eng.annule) return 'annule';
  const s = list(doc, 'students').find((x) => x.id === eng.sid);
  if (!s) return 'en_cours';
  if (paidOf(doc, s.id, stamp) - amount(eng.paye0) >= amount(eng.montant) - 0.5) return 'tenu';
  if (today > eng.limite) return 'non_tenu';
  return 'en_cours';
}

export const promisesOf = (doc, sid) => recouvRead(doc).eng.filter((e) => e.sid === sid);
export const remindersOf = (doc, sid) => recouvRead(doc).rel.filter((r) => r.sid === sid);
export const latestPromise = (doc, sid) => promisesOf(doc, sid).filter((e) => !e.annule).at(-1) || null;
export function lastReminder(doc, sid) {
  return remindersOf(doc, sid).filter((r) => !r.annule).reduce((a, r) => (!a || r.jour >= a.jour ? r : a), null);
}

// Whether a debtor (not left, remainder > 0) is to be reminded today.
export function dueToRemind(doc, student, today, stamp) {
  if (promisesOf(doc, student.id).some((e) => engStat(doc, e, today, stamp) === 'en_cours')) return false;
  const last = lastReminder(doc, student.id);
  const promise = latestPromise(doc, student.id);
  if (promise && engStat(doc, promise, today, stamp) === 'non_tenu' && (!last || last.jour < promise.limite)) return true;
  if (daysLate(doc, student, today, stamp) <= 0) return false;
  if (!last) return true;
  return daysBetween(last.jour, today) >= recouvRead(doc).delai;
}

function refused(error) {
  return { ok: false, error, journal: [] };
}

// A refusal of these rights speaks in the words of the recovery pages, and is journalled.
export function requireRecoveryRight(doc, ctx, right) {
  if (hasRight(doc, ctx.user, right)) return true;
  ctx.hooks?.notify?.(TEXTS.refused(right));
  ctx.hooks?.logOperation?.('Accès refusé', right, { r: 'REFUSÉ', o: 'permission', id: right });
  return false;
}

export function logRel(doc, ctx, student, channel, note = '') {
  if (!requireRecoveryRight(doc, ctx, NOTE_RIGHT)) return refused('');
  const key = Object.hasOwn(CHANNELS, channel) ? channel : 'autre';
  const sit = situ(doc, student, ctx.today, ctx.stamp);
  const rel = {
    id: ctx.newId(), sid: student.id, jour: ctx.today, t: ctx.time || '', u: ctx.user?.login || '', canal: key,
    note: String(note ?? '').trim(), reste: sit.reste, retard: sit.late, contact: target(doc, student, ctx.today).nom,
  };
  recouvOf(doc).rel.push(rel);
  return { ok: true, reminder: rel, notice: '',
    journal: [{ action: 'Recouvrement · relance', detail: `${studentName(student)} · ${CHANNELS[key]} · reste ${formatMoney(sit.reste)}` }] };
}

// The checks before the promise dialog opens: '' or the message.
export function promiseProblem(doc, student, today, stamp) {
  if (!(situ(doc, student, today, stamp).reste > 0)) return TEXTS.nothingLeft;
  if (promisesOf(doc, student.id).some((e) => engStat(doc, e, today, stamp) === 'en_cours')) return TEXTS.promiseOpen;
  return '';
}

export function newEng(doc, ctx, student, values) {
  if (!requireRecoveryRight(doc, ctx, NOTE_RIGHT)) return refused('');
  const problem = promiseProblem(doc, student, ctx.today, ctx.stamp);
  if (problem) return refused(problem);
  const sit = situ(doc, student, ctx.today, ctx.stamp);
  const montant = Math.round(Number(String(values.montant ?? '').replace(/\s/g, '').replace(',', '.')));
  if (!(montant > 0) || montant > sit.reste) return refused(TEXTS.badPromise(sit.reste));
  const limite = String(values.limite || '');
  if (!/^\d{4}-\d{2}-\d{2}$/.test(limite) || limite < ctx.today) return refused(TEXTS.badLimit);
  const eng = {
    id: ctx.newId(), sid: student.id, montant, limite, note: String(values.note ?? '').trim(), paye0: sit.paid,
    jour: ctx.today, t: ctx.time || '', u: ctx.user?.login || '', contact: target(doc, student, ctx.today).nom,
  };
  recouvOf(doc).eng.push(eng);
  return { ok: true, promise: eng, notice: '',
    journal: [{ action: 'Recouvrement · engagement', detail: `${studentName(student)} · ${formatMoney(montant)} avant le ${limite}` }] };
}

// KIND: "rel" or "eng". The line stays, marked cancelled.
export function cancelLine(doc, ctx, kind, id, motif) {
  if (!requireRecoveryRight(doc, ctx, CANCEL_LINE_RIGHT)) return refused('');
  const line = recouvRead(doc)[kind === 'eng' ? 'eng' : 'rel'].find((x) => x.id === id);
  if (!line || line.annule) return refused('');
  const reason = String(motif ?? '').trim();
  if (reason.length < 5) return refused(TEXTS.shortReason);
  line.annule = { u: ctx.user?.login || '', date: ctx.nowIso || ctx.today, motif: reason };
  const s = list(doc, 'students').find((x) => x.id === line.sid);
  return { ok: true, notice: '', journal: [{ action: 'Recouvrement · ligne annulée', detail: `${s ? studentName(s) : line.sid} · ${reason}` }] };
}

// ------------------------------------------------------------------ lists and figures

// The debtors: students who have not left with a remainder today, largest first.
export function debtors(doc, today, stamp, students = list(doc, 'students')) {
  const out = [];
  for (const s of students) {
    if (!s || hasLeft(s)) continue;
    const sit = situ(doc, s, today, stamp);
    if (sit.reste > 0) out.push({ student: s, ...sit });
  }
  return out.sort((a, b) => b.reste - a.reste || byName(a.student, b.student));
}

export const LATE_FILTERS = [['', 'Tous retards', -1], ['0', 'En retard', 0], ['30', 'Retard > 30 jours', 30],
  ['60', 'Retard > 60 jours', 60], ['90', 'Retard > 90 jours', 90]];
export const REST_FILTERS = [['', 'Tous', 0], ['10000', 'Reste ≥ 10 000 FCFA', 10000], ['50000', 'Reste ≥ 50 000 FCFA', 50000],
  ['100000', 'Reste ≥ 100 000 FCFA', 100000]];

export function filterDebtors(rows, { q = '', classId = '', rest = '', late = '' } = {}) {
  const words = foldText(q).trim();
  const min = Number(rest) || 0;
  const lateMin = late === '' ? -1 : Number(late);
  return rows.filter((r) => (!words || foldText(`${studentName(r.student)} ${r.student.mat || ''}`).includes(words))
    && (!classId || r.student.classId === classId) && r.reste >= min && (lateMin < 0 || r.late > lateMin));
}

// The simple list "relances": every student whose balance exceeds the threshold, largest first.
export function simpleList(doc, classId, threshold, stamp) {
  const min = Number(threshold) || 0;
  return list(doc, 'students').filter((s) => !hasLeft(s) && (!classId || s.classId === classId))
    .map((s) => ({ student: s, rest: balanceOf(doc, s, stamp) })).filter((r) => r.rest > min)
    .sort((a, b) => b.rest - a.rest || byName(a.student, b.student));
}

const inRange = (d, from, to) => !!d && d >= from && d <= to;

// One row per class with students who have not left, then the total.
export function classReport(doc, from, to, today, stamp) {
  const r = recouvRead(doc);
  const classes = list(doc, 'classes').slice().sort((a, b) => compareFr(a.lib, b.lib));
  const rows = [];
  for (const c of classes) {
    const students = list(doc, 'students').filter((s) => s.classId === c.id && !hasLeft(s));
    if (!students.length) continue;
    const ids = new Set(students.map((s) => s.id));
    const sits = students.map((s) => situ(doc, s, today, stamp));
    const row = {
      cls: c, eleves: students.length, debiteurs: sits.filter((x) => x.reste > 0).length, retard: sits.filter((x) => x.late > 0).length,
      du: sits.reduce((a, x) => a + x.due, 0), paye: sits.reduce((a, x) => a + x.paid, 0), reste: sits.reduce((a, x) => a + x.reste, 0),
      encaisse: list(doc, 'payments').filter((p) => !p.annule && ids.has(p.studentId) && inRange(p.date, from, to))
        .reduce((a, p) => a + amount(p.montant), 0),
      relances: r.rel.filter((x) => !x.annule && ids.has(x.sid) && inRange(x.jour, from, to)).length,
      enCours: r.eng.filter((e) => ids.has(e.sid) && engStat(doc, e, today, stamp) === 'en_cours').length,
      nonTenus: r.eng.filter((e) => ids.has(e.sid) && engStat(doc, e, today, stamp) === 'non_tenu').length,
    };
    rows.push(row);
  }
  const sum = (k) => rows.reduce((a, x) => a + x[k], 0);
  const total = { eleves: sum('eleves'), debiteurs: sum('debiteurs'), retard: sum('retard'), du: sum('du'), paye: sum('paye'),
    reste: sum('reste'), encaisse: sum('encaisse'), relances: sum('relances'), enCours: sum('enCours'), nonTenus: sum('nonTenus') };
  return { rows, total };
}

export const rateText = (paid, due) => (due > 0 ? `${((paid / due) * 100).toFixed(1).replace('.', ',')} %` : '—');

export const REPORT_HEADER = ['Classe', 'Élèves', 'Débiteurs', 'En retard', 'Dû', 'Payé (cumulé)', 'Reste', 'Taux payé/dû',
  'Encaissé sur la période', 'Relances sur la période', 'Engagements en cours', 'Non tenus'];

export function reportTableRows(report) {
  const line = (lib, x) => [lib, x.eleves, x.debiteurs, x.retard, x.du, x.paye, x.reste, rateText(x.paye, x.du), x.encaisse,
    x.relances, x.enCours, x.nonTenus];
  return [...report.rows.map((x) => line(x.cls.lib || '', x)), line('Total', report.total)];
}

export const HISTORY_HEADER = ['Date', 'Élève', 'Classe', 'Moyen', 'Reste à ce moment', 'Retard (j)', 'Contact', 'Note', 'Par', 'Annulée'];

// The reminders dated within the two dates, oldest first.
export function historyRows(doc, from, to) {
  const students = new Map(list(doc, 'students').map((s) => [s.id, s]));
  return recouvRead(doc).rel.filter((x) => inRange(x.jour, from, to))
    .sort((a, b) => (a.jour < b.jour ? -1 : a.jour > b.jour ? 1 : String(a.t).localeCompare(String(b.t))))
    .map((x) => {
      const s = students.get(x.sid);
      return [formatDateFr(x.jour), s ? studentName(s) : '', s ? classLib(doc, s) : '', CHANNELS[x.canal] || x.canal || '',
        amount(x.reste), amount(x.retard), x.contact || '', x.note || '', x.u || '', x.annule?.motif || ''];
    });
}
