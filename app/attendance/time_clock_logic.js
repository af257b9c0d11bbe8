// The teachers' time clock over the school document (record `pointage`): clock events judged
// against the timetable with the tolerance, the decisions on each day, corrections, and the hours
// of validated days that pay may take instead of the presence grid. Events and the decision
// history are kept whole: nothing is ever dropped to make room.
//
// A day's hours are fixed by its decision (`dec[].h`), so a later change of the timetable leaves
// validated days, and the pay drawn from them, as they were.
//
// Operations take (doc, ctx, …) with ctx = { user, today, now, nowMin, hooks: { logOperation } }:
// nowMin is the local time in minutes, for the day still in progress.
import { requireRight, addRights } from '../core/accounts/rights.js';
import { formatDateFr, schoolMonthCalendar } from '../core/values.js';
import { periodList, weekdayOf, lessonsOfClassOnWeekday } from './timetable_logic.js';
import { validIsoDate, schoolMonthOf } from './attendance_logic.js';
import { staffMark, writeStaffMark, staffLabel } from './staff_presence_logic.js';

export const CLOCK_TEXTS = {
  denied: (key) => `Accès refusé : droit « ${key} » manquant.`,
  lockedDecision: 'Période de paie verrouillée : décision impossible.',
  lockedCorrection: 'Période de paie verrouillée.',
  hasDecision: "Ce jour a déjà une décision : annulez-la d'abord.",
  noHours: "Corrigez d'abord l'heure d'arrivée ou de départ manquante.",
  reasonAnomaly: 'Indiquez le motif (5 caractères au moins) : ce jour comporte une anomalie.',
  reasonReject: 'Indiquez le motif du rejet (5 caractères au moins).',
  reasonCancel: "Indiquez le motif de l'annulation (5 caractères au moins).",
  noDecision: "Ce jour n'a pas de décision.",
  decidedCorrection: 'Annulez d\'abord la décision de ce jour pour corriger les heures.',
  reasonCorrection: 'Indiquez le motif de la correction (5 caractères au moins).',
  badTime: 'Heure invalide : écrivez par exemple 07:50.',
  order: "L'arrivée doit être avant le départ.",
  badDate: 'Date invalide.',
  badType: 'Type de pointage invalide.',
  missing: 'Employé introuvable.',
  portal: "Le serveur du portail n'est pas relié : ouvrez les réglages du portail et saisissez l'adresse et la clé du serveur.",
};

// Checked by the time-clock operations and pages (labels and profiles are the catalogue's).
addRights(['pointage.view', 'pointage.qr', 'pointage.valider', 'pointage.corriger'].map((key) => ({ key })));

export const STATES = { pret: 'Prêt à valider', a_examiner: 'À examiner', valide: 'Validé', rejete: 'Rejeté' };

// key → [label in lists, label in the day's evaluation or null, blocking]
export const FLAGS = {
  differe: ['Scan fait hors connexion', 'pointage fait hors connexion', true],
  horloge: ['Horloge du téléphone incohérente', 'horloge du téléphone incohérente', true],
  hors_zone: ["Hors de la zone de l'école", "hors de la zone de l'école", true],
  arrivee_apres_depart: ['Arrivée après un départ', null, true],
  sans_position: ['Position non transmise', 'position non transmise', false],
  position_imprecise: ['Position imprécise', 'position imprécise', false],
  doublon: ['Scan répété', 'scan répété', false],
  arrivee_repetee: ['Arrivée déjà enregistrée', 'arrivée répétée', false],
  depart_repete: ['Départ déjà enregistré', 'départ répété', false],
  sans_arrivee: ['Départ sans arrivée', 'départ sans arrivée', false],
};

const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const arr = (v) => (Array.isArray(v) ? v.filter(Boolean) : []);
const pad2 = (n) => String(n).padStart(2, '0');
const fail = (error, journal = []) => ({ ok: false, error, journal });
const staffOf = (doc, id) => arr(doc?.staff).find((s) => s.id === id) || null;

export const clockOf = (doc) => obj(doc?.pointage);
export const tolerance = (doc) => (Number.isFinite(Number(clockOf(doc).tol)) && clockOf(doc).tol !== '' ? Number(clockOf(doc).tol) : 15);
export const dayKeyOf = (date, staffId) => `${date}|${staffId}`;
export const hhmm = (min) => (Number.isFinite(min) && min !== null ? `${pad2(Math.floor(min / 60))}:${pad2(min % 60)}` : '—');

// The record, made on first use.
export function ensureClock(doc) {
  if (!doc.pointage || typeof doc.pointage !== 'object') {
    doc.pointage = { actif: false, lat: '', lon: '', rayon: 200, tol: 15, fermeture: '', qr: null, last: 0, sigLast: 0, maj: '' };
  }
  const p = doc.pointage;
  for (const k of ['events', 'signals', 'hist', 'ajust']) if (!Array.isArray(p[k])) p[k] = [];
  if (!p.dec || typeof p.dec !== 'object') p.dec = {};
  return p;
}

// "yyyy-mm" of school month MONTH.
export function monthPrefix(doc, month) {
  const { year, month: m0 } = schoolMonthCalendar(doc?.school?.annee, month);
  return `${year}-${pad2(m0 + 1)}`;
}

// Hours of the validated days of STAFFID in the calendar month of school month MONTH.
export function pointedH(doc, staffId, month) {
  const prefix = `${monthPrefix(doc, month)}-`;
  let sum = 0;
  for (const [key, d] of Object.entries(obj(clockOf(doc).dec))) {
    const [date, id] = key.split('|');
    if (id === staffId && date.startsWith(prefix) && d && d.etat === 'valide') sum += Number(d.h) || 0;
  }
  return sum;
}

export const adjustmentsOf = (doc, month) => arr(clockOf(doc).ajust).filter((a) => a.mois === month);

// Sum of the person's adjustments of MONTH that are not cancelled.
export function adjustedH(doc, staffId, month) {
  return adjustmentsOf(doc, month).filter((a) => a.tid === staffId && !a.annule).reduce((s, a) => s + (Number(a.h) || 0), 0);
}

// Local minutes after midnight of a moment in milliseconds.
export function minutesOf(t) {
  const d = new Date(Number(t));
  return d.getHours() * 60 + d.getMinutes();
}

// "7:50", "07:50", "7h50" → 470; "" → null; anything else → NaN.
export function parseClockTime(text) {
  const s = String(text ?? '').trim();
  if (!s) return null;
  const m = /^(\d{1,2})[:hH](\d{2})$/.exec(s);
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return NaN;
  return Number(m[1]) * 60 + Number(m[2]);
}

// ---------------------------------------------------------------- lessons of a teacher

// The teacher's lessons on DATE: consecutive periods of one class and subject make one lesson.
export function clockLessons(doc, staffId, date) {
  const day = weekdayOf(date);
  const periods = periodList(doc);
  const lessonOrder = periods.filter((p) => !p.isBreak).map((p) => p.index);
  const classes = arr(doc?.classes);
  const mine = [];
  for (const cls of classes) {
    for (const l of lessonsOfClassOnWeekday(doc, cls.id, day)) if (l.staffId === staffId) mine.push({ ...l, classId: cls.id, classLib: cls.lib });
  }
  mine.sort((a, b) => a.periode - b.periode);
  const out = [];
  for (const l of mine) {
    const last = out[out.length - 1];
    const next = last && lessonOrder[lessonOrder.indexOf(last.lastPeriod) + 1] === l.periode;
    if (last && next && last.classId === l.classId && last.subjectId === l.subjectId) {
      last.lastPeriod = l.periode;
      last.end = l.end;
      last.hours += 1;
    } else {
      out.push({ classId: l.classId, classLib: l.classLib, subjectId: l.subjectId, subjectLib: l.subject.lib,
        firstPeriod: l.periode, lastPeriod: l.periode, start: l.start, end: l.end, hours: 1 });
    }
  }
  return out;
}

// ---------------------------------------------------------------- the day's evaluation

export const eventsOf = (doc, date, staffId) =>
  arr(clockOf(doc).events).filter((e) => e.tid === staffId && e.jour === date).sort((a, b) => Number(a.t) - Number(b.t));

/*
 * { arrival, departure, clockedIn, clockedOut, lessons: [{ …, status }], anomalies, notes, proposed,
 *   state, hours, stale, decision }. OPTS = { today, nowMin }.
 */
export function calc(doc, date, staffId, { today = '', nowMin = 0 } = {}) {
  const clock = clockOf(doc);
  const tol = tolerance(doc);
  const events = eventsOf(doc, date, staffId);
  const ins = events.filter((e) => e.typ === 'in');
  const outs = events.filter((e) => e.typ === 'out');
  const clockedIn = ins.length ? minutesOf(ins[0].t) : null;
  const clockedOut = outs.length ? minutesOf(outs[outs.length - 1].t) : null;
  const decision = obj(clock.dec)[dayKeyOf(date, staffId)] || null;
  const corr = decision?.corr || null;
  const arrival = corr && Number.isFinite(corr.in) ? corr.in : clockedIn;
  const departure = corr && Number.isFinite(corr.out) ? corr.out : clockedOut;
  const anomalies = [];
  const notes = [];
  if (arrival === null) {
    anomalies.push('départ sans arrivée');
    if (departure === null) anomalies.push('départ manquant : aucun calcul automatique');
  } else if (departure === null) {
    const closing = parseClockTime(clock.fermeture);
    const over = date < today || (date === today && Number.isFinite(closing) && closing !== null && nowMin >= closing);
    if (over) anomalies.push('Départ non enregistré');
    else notes.push('Journée en cours : le départ n\'est pas encore enregistré');
  } else if (arrival > departure) anomalies.push("arrivée après le départ");
  const flags = new Set(events.flatMap((e) => arr(e.flags)));
  for (const f of flags) {
    const known = FLAGS[f];
    if (!known || !known[1]) continue;
    (known[2] ? anomalies : notes).push(known[1]);
  }
  if (ins.length > 1 || outs.length > 1) notes.push('plusieurs pointages ce jour : premier de l\'arrivée et dernier du départ retenus');
  if (corr) notes.push('heures corrigées par la direction');
  const lessons = clockLessons(doc, staffId, date);
  if (events.length && !lessons.length) notes.push('aucune séance prévue ce jour dans l\'emploi du temps');
  const computable = arrival !== null && departure !== null && arrival <= departure;
  let late = 0;
  for (const l of lessons) {
    if (!computable || l.start === null) l.status = 'nc';
    else if (l.start >= departure) l.status = 'non_commencee';
    else if (arrival > l.start + tol) { l.status = 'retard'; late += 1; } else l.status = 'compte';
    l.key = String(l.firstPeriod);
  }
  const proposed = computable ? lessons.filter((l) => l.status === 'compte').reduce((s, l) => s + l.hours, 0) : null;
  if (late) anomalies.push(`arrivée au-delà de la tolérance (${tol} min) pour ${late} séance(s)`);
  const state = decision?.etat || (anomalies.length ? 'a_examiner' : 'pret');
  const hours = decision?.etat === 'valide' ? Number(decision.h) || 0 : decision?.etat === 'rejete' ? 0 : null;
  const stale = decision?.etat === 'valide' && !!decision.snap && (decision.snap.in !== arrival || decision.snap.out !== departure);
  return { arrival, departure, clockedIn, clockedOut, events, lessons, anomalies, notes, proposed, state, hours, stale, decision };
}

// Every date and person of school month MONTH with events or a decision, sorted by date then name.
export function clockDays(doc, month) {
  const prefix = `${monthPrefix(doc, month)}-`;
  const keys = new Set();
  for (const e of arr(clockOf(doc).events)) if (String(e.jour).startsWith(prefix)) keys.add(dayKeyOf(e.jour, e.tid));
  for (const [key, d] of Object.entries(obj(clockOf(doc).dec))) if (key.startsWith(prefix) && d) keys.add(key);
  return [...keys].map((k) => { const [date, staffId] = k.split('|'); return { date, staffId }; })
    .sort((a, b) => (a.date === b.date ? staffLabel(staffOf(doc, a.staffId)).localeCompare(staffLabel(staffOf(doc, b.staffId)), 'fr') : a.date < b.date ? -1 : 1));
}

// ---------------------------------------------------------------- operations

function guard(doc, ctx, key) {
  if (requireRight(doc, ctx.user, key, { logOperation: ctx.hooks?.logOperation })) return true;
  return fail(CLOCK_TEXTS.denied(key));
}

const monthLocked = (doc, date) => !!obj(doc?.paieVerrou)[schoolMonthOf(date)]?.on;

function pushHist(clock, ctx, a, details) {
  clock.hist.push({ t: ctx.now, u: ctx.user?.login || '', a, ...details });
}

const reasonOk = (text) => String(text ?? '').trim().length >= 5;

// A clock event typed by hand (the portal that would send them is not part of this installation).
export function addClockEvent(doc, ctx, { staffId, date, typ, time }) {
  const allowed = guard(doc, ctx, 'pointage.valider');
  if (allowed !== true) return allowed;
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(CLOCK_TEXTS.missing);
  if (!validIsoDate(date)) return fail(CLOCK_TEXTS.badDate);
  if (typ !== 'in' && typ !== 'out') return fail(CLOCK_TEXTS.badType);
  const min = parseClockTime(time);
  if (!Number.isFinite(min) || min === null) return fail(CLOCK_TEXTS.badTime);
  if (monthLocked(doc, date)) return fail(CLOCK_TEXTS.lockedCorrection);
  const clock = ensureClock(doc);
  const [y, m, d] = date.split('-').map(Number);
  const t = new Date(y, m - 1, d, Math.floor(min / 60), min % 60).getTime();
  const id = Math.max(Number(clock.last) || 0, ...clock.events.map((e) => Number(e.id) || 0)) + 1;
  clock.last = id;
  clock.events.push({ id, tid: staffId, nom: staffLabel(staff), typ, t, tCli: t, jour: date, lat: null, lon: null, flags: [], ver: 0, main: ctx.user?.login || '' });
  const label = typ === 'in' ? 'arrivée' : 'départ';
  return {
    ok: true,
    journal: [{ action: 'Pointage · saisie manuelle', detail: `${staffLabel(staff)} ${formatDateFr(date)} : ${label} ${hhmm(min)}`, extra: { o: 'pointage', id: String(id) } }],
    notice: 'Pointage enregistré.',
  };
}

// STATE: "valide", "rejete" or null (cancel). RETAINED: keys of late lessons the user keeps.
export function decide(doc, ctx, { date, staffId, state, motif, retained = [] }) {
  const allowed = guard(doc, ctx, 'pointage.valider');
  if (allowed !== true) return allowed;
  if (!validIsoDate(date)) return fail(CLOCK_TEXTS.badDate);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(CLOCK_TEXTS.missing);
  if (monthLocked(doc, date)) return fail(CLOCK_TEXTS.lockedDecision);
  const clock = ensureClock(doc);
  const key = dayKeyOf(date, staffId);
  const day = calc(doc, date, staffId, ctx);
  const current = clock.dec[key];
  const reason = String(motif ?? '').trim();
  let h = 0;
  let kept = [];
  if (state === 'valide' || state === 'rejete') {
    if (current?.etat) return fail(CLOCK_TEXTS.hasDecision);
    if (state === 'valide') {
      if (day.proposed === null) return fail(CLOCK_TEXTS.noHours);
      const late = day.lessons.filter((l) => l.status === 'retard');
      kept = late.filter((l) => retained.map(String).includes(l.key));
      h = day.proposed + kept.reduce((s, l) => s + l.hours, 0);
      if ((day.anomalies.length || kept.length) && !reasonOk(reason)) return fail(CLOCK_TEXTS.reasonAnomaly);
    } else if (!reasonOk(reason)) return fail(CLOCK_TEXTS.reasonReject);
  } else {
    if (!current?.etat) return fail(CLOCK_TEXTS.noDecision);
    if (!reasonOk(reason)) return fail(CLOCK_TEXTS.reasonCancel);
  }
  const record = { ...(current || {}), par: ctx.user?.login || '', date: ctx.now, motif: reason };
  let filled = false;
  if (state) {
    Object.assign(record, { etat: state, h, retenues: kept.map((l) => l.key), snap: { in: day.arrival, out: day.departure, n: day.events.length } });
    if (state === 'valide' && !staffMark(doc, date, staffId)) {
      const first = day.lessons.find((l) => l.start !== null);
      writeStaffMark(doc, staffId, date, first && day.arrival > first.start + tolerance(doc) ? 'R' : 'P');
      filled = true;
    }
  } else {
    record.etat = null;
    record.h = null;
  }
  clock.dec[key] = record;
  const a = state === 'valide' ? 'validation' : state === 'rejete' ? 'rejet' : 'decision_annulee';
  pushHist(clock, ctx, a, { tid: staffId, jour: date, h: state ? h : null, motif: reason, grille: filled });
  const action = state === 'valide' ? 'Pointage · jour validé' : state === 'rejete' ? 'Pointage · jour rejeté' : 'Pointage · décision annulée';
  return {
    ok: true,
    journal: [{ action, detail: `${staffLabel(staff)} ${formatDateFr(date)}${state ? ` · ${h} h` : ''}`, extra: { o: 'pointage', id: key } }],
    notice: state === 'valide' ? 'Jour validé.' : state === 'rejete' ? 'Jour rejeté.' : 'Décision annulée.',
  };
}

// "Valider les <n> jour(s) sans anomalie": every ready day of the month, with the proposed hours.
export function validateReady(doc, ctx, { month }) {
  const allowed = guard(doc, ctx, 'pointage.valider');
  if (allowed !== true) return allowed;
  const journal = [];
  let k = 0;
  for (const { date, staffId } of clockDays(doc, month)) {
    if (calc(doc, date, staffId, ctx).state !== 'pret') continue;
    const r = decide(doc, ctx, { date, staffId, state: 'valide', motif: 'Validation en lot (aucune anomalie)' });
    if (!r.ok) continue;
    journal.push(...r.journal);
    k += 1;
  }
  return { ok: true, journal, notice: `${k} jour(s) validé(s).` };
}

export function correct(doc, ctx, { date, staffId, arrival, departure, motif }) {
  const allowed = guard(doc, ctx, 'pointage.corriger');
  if (allowed !== true) return allowed;
  if (!validIsoDate(date)) return fail(CLOCK_TEXTS.badDate);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(CLOCK_TEXTS.missing);
  if (monthLocked(doc, date)) return fail(CLOCK_TEXTS.lockedCorrection);
  const clock = ensureClock(doc);
  const key = dayKeyOf(date, staffId);
  if (clock.dec[key]?.etat) return fail(CLOCK_TEXTS.decidedCorrection);
  const reason = String(motif ?? '').trim();
  if (!reasonOk(reason)) return fail(CLOCK_TEXTS.reasonCorrection);
  const a = parseClockTime(arrival);
  const d = parseClockTime(departure);
  if (Number.isNaN(a) || Number.isNaN(d)) return fail(CLOCK_TEXTS.badTime);
  const before = calc(doc, date, staffId, ctx);
  const prev = clock.dec[key]?.corr || {};
  const nIn = a !== null ? a : Number.isFinite(prev.in) ? prev.in : null;
  const nOut = d !== null ? d : Number.isFinite(prev.out) ? prev.out : null;
  const effIn = nIn !== null ? nIn : before.clockedIn;
  const effOut = nOut !== null ? nOut : before.clockedOut;
  if (effIn !== null && effOut !== null && effIn > effOut) return fail(CLOCK_TEXTS.order);
  clock.dec[key] = {
    ...(clock.dec[key] || { etat: null, h: null }),
    corr: { in: nIn, out: nOut, motif: reason, par: ctx.user?.login || '', date: ctx.now, orig: { in: before.clockedIn, out: before.clockedOut } },
  };
  const detail = `${hhmm(before.arrival)} → ${hhmm(before.departure)} · ${hhmm(effIn)} → ${hhmm(effOut)}`;
  pushHist(clock, ctx, 'correction', { tid: staffId, jour: date, detail, motif: reason });
  return {
    ok: true,
    journal: [{ action: 'Pointage · heures corrigées', detail: `${staffLabel(staff)} ${formatDateFr(date)} : ${hhmm(effIn)} → ${hhmm(effOut)}`, extra: { o: 'pointage', id: key } }],
    notice: 'Correction enregistrée.',
  };
}

export const SETTINGS_TEXTS = {
  badClosing: 'Heure de fermeture invalide : écrivez par exemple 17:30.',
  badTolerance: 'Tolérance invalide : un nombre de minutes, 0 ou plus.',
};

// The tolerance and closing time the days are judged with, kept in this school's document.
export function saveClockSettings(doc, ctx, { tol, fermeture }) {
  const allowed = guard(doc, ctx, 'pointage.qr');
  if (allowed !== true) return allowed;
  const t = String(tol ?? '').trim() === '' ? 15 : Number(String(tol).replace(',', '.'));
  if (!Number.isInteger(t) || t < 0) return fail(SETTINGS_TEXTS.badTolerance);
  const closing = parseClockTime(fermeture);
  if (Number.isNaN(closing)) return fail(SETTINGS_TEXTS.badClosing);
  const clock = ensureClock(doc);
  clock.tol = t;
  clock.fermeture = closing === null ? '' : hhmm(closing);
  return {
    ok: true,
    journal: [{ action: 'Pointage · réglages', detail: `${clock.actif ? 'activé' : 'désactivé'} · rayon ${clock.rayon || 200} m · tolérance ${t} min`, extra: { o: 'pointage' } }],
    notice: 'Réglages enregistrés.',
  };
}

const WATCH_FLAGS = ['differe', 'horloge', 'sans_position', 'hors_zone', 'position_imprecise', 'doublon', 'arrivee_repetee', 'arrivee_apres_depart'];
const WATCH_DAYS = 30;

// "Scans à surveiller": per teacher, the events of the last 30 days up to TODAY carrying a doubtful
// flag, with a count per flag and the last day; largest count first.
export function scansToWatch(doc, today) {
  const [y, m, d] = String(today).split('-').map(Number);
  const start = new Date(Date.UTC(y, m - 1, d - (WATCH_DAYS - 1))).toISOString().slice(0, 10);
  const byTeacher = new Map();
  for (const e of arr(clockOf(doc).events)) {
    if (!(e.jour >= start && e.jour <= today)) continue;
    const flags = arr(e.flags).filter((f) => WATCH_FLAGS.includes(f));
    if (!flags.length) continue;
    const row = byTeacher.get(e.tid) || { staffId: e.tid, nom: e.nom || '', count: 0, flags: {}, last: '' };
    row.count += 1;
    for (const f of new Set(flags)) row.flags[f] = (row.flags[f] || 0) + 1;
    if (e.jour > row.last) row.last = e.jour;
    byTeacher.set(e.tid, row);
  }
  return [...byTeacher.values()].map((r) => ({
    ...r, watch: r.count >= 3 || (r.flags.hors_zone || 0) >= 2 || (r.flags.horloge || 0) >= 2,
    detail: Object.entries(r.flags).map(([f, n]) => `${FLAGS[f][0]} : ${n}`).join(', '),
  })).sort((a, b) => b.count - a.count);
}
