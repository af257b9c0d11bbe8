// The pay of a month frozen and unfrozen, the hour source of each person, hour adjustments, and
// the salary advances kept on the staff file. Pure: ctx = { user, today, now, newId, hooks }.
import { formatDateFr, formatMoney, parseNumber } from '../core/values.js';
import { validMonth, staffLabel } from '../attendance/staff_presence_logic.js';
import { ensureClock, clockDays, calc, adjustmentsOf } from '../attendance/time_clock_logic.js';
import { salaryOf, sourceOf, lockOf, guard, monthName, CLOCK_SOURCE, MANAGE_RIGHT, SALARY_TEXTS } from './salaries_logic.js';

export const PAY_RIGHT = 'pointage.paie';

export const LOCK_TEXTS = {
  adminOnly: "Seul l'administrateur peut déverrouiller une période de paie.",
  reason: 'Indiquez le motif (5 caractères au moins).',
  already: 'Cette période de paie est déjà verrouillée.',
  notLocked: "Cette période de paie n'est pas verrouillée.",
  lockedAdjust: 'Période verrouillée : ajustement impossible.',
  lockedSource: 'Période verrouillée : source des heures inchangée.',
  badAdjust: 'Indiquez un nombre d\'heures entier non nul et un motif.',
  cancelReason: 'Motif obligatoire.',
  adjustMissing: 'Ajustement introuvable.',
  hourlyOnly: 'La source des heures ne concerne que le personnel payé à l\'heure.',
  badAdvance: 'Montant invalide.',
  advanceMissing: 'Avance introuvable.',
  badDate: 'Date invalide.',
};

const fail = (error, journal = []) => ({ ok: false, error, journal });
const staffList = (doc) => (Array.isArray(doc?.staff) ? doc.staff.filter(Boolean) : []);
const staffOf = (doc, id) => staffList(doc).find((s) => s.id === id) || null;
const reasonOk = (t) => String(t ?? '').trim().length >= 5;
const badMonth = () => fail(SALARY_TEXTS.badMonth);

// Days of persons paid on the time clock still ready or to examine: [{ staffId, date }].
export function pendingClockDays(doc, month, opts = {}) {
  const paidOnClock = new Set(staffList(doc).filter((s) => s.mode === 'Horaire' && sourceOf(s) === CLOCK_SOURCE).map((s) => s.id));
  return clockDays(doc, month).filter(({ date, staffId }) => paidOnClock.has(staffId)
    && ['pret', 'a_examiner'].includes(calc(doc, date, staffId, opts).state));
}

export function lockWarning(doc, month, opts = {}) {
  const pending = pendingClockDays(doc, month, opts);
  if (!pending.length) return '';
  const names = pending.slice(0, 6).map((p) => `${staffLabel(staffOf(doc, p.staffId))} ${formatDateFr(p.date)}`).join(', ');
  return `Attention : ${pending.length} jour(s) de personnes payées sur le pointage ne sont pas validés (${names}…). Ils ne seront pas comptés.`;
}

function history(doc, ctx, a, details) {
  ensureClock(doc).hist.push({ t: ctx.now, u: ctx.user?.login || '', a, ...details });
}

export function lockMonth(doc, ctx, { month, note }) {
  const allowed = guard(doc, ctx, PAY_RIGHT);
  if (allowed !== true) return allowed;
  if (!validMonth(month)) return badMonth();
  if (lockOf(doc, month)) return fail(LOCK_TEXTS.already);
  const snap = {};
  for (const s of staffList(doc)) {
    const pay = salaryOf(doc, s, month, { ignoreLock: true });
    snap[s.id] = { heures: pay.heures, jours: pay.jours, brut: pay.brut, ind: pay.ind, ret: pay.ret, prime: pay.prime,
      rete: pay.rete, net: pay.net, src: sourceOf(s) };
  }
  if (!doc.paieVerrou || typeof doc.paieVerrou !== 'object') doc.paieVerrou = {};
  doc.paieVerrou[month] = { on: true, par: ctx.user?.login || '', date: ctx.now, note: String(note ?? '').trim(), snap };
  history(doc, ctx, 'verrouillage', { mois: month, motif: String(note ?? '').trim() });
  return {
    ok: true,
    journal: [{ action: 'Paie verrouillée', detail: monthName(month), extra: { o: 'paie', id: String(month) } }],
    notice: `Paie de ${monthName(month)} verrouillée.`,
  };
}

export function unlockMonth(doc, ctx, { month, motif }) {
  const allowed = guard(doc, ctx, PAY_RIGHT);
  if (allowed !== true) return allowed;
  if (ctx.user?.role !== 'A') return fail(LOCK_TEXTS.adminOnly);
  if (!validMonth(month)) return badMonth();
  const lock = lockOf(doc, month);
  if (!lock) return fail(LOCK_TEXTS.notLocked);
  if (!reasonOk(motif)) return fail(LOCK_TEXTS.reason);
  const reason = String(motif).trim();
  doc.paieVerrou[month] = { on: false, anc: lock, par: ctx.user?.login || '', date: ctx.now };
  history(doc, ctx, 'deverrouillage', { mois: month, motif: reason });
  return {
    ok: true,
    journal: [{ action: 'Paie déverrouillée', detail: `${monthName(month)} · ${reason}`, extra: { o: 'paie', id: String(month) } }],
    notice: `Paie de ${monthName(month)} déverrouillée.`,
  };
}

// The hour source of an hourly person: "pointage" or the presence grid.
export function setHourSource(doc, ctx, { staffId, month, source }) {
  const allowed = guard(doc, ctx, PAY_RIGHT);
  if (allowed !== true) return allowed;
  if (!validMonth(month)) return badMonth();
  if (lockOf(doc, month)) return fail(LOCK_TEXTS.lockedSource);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(SALARY_TEXTS.missing);
  if (staff.mode !== 'Horaire') return fail(LOCK_TEXTS.hourlyOnly);
  const value = source === CLOCK_SOURCE ? CLOCK_SOURCE : '';
  if ((staff.srcHeures || '') === value) return { ok: true, journal: [] };
  staff.srcHeures = value;
  const label = value ? 'Pointage validé' : 'Grille de présence';
  history(doc, ctx, 'source_heures', { tid: staffId, src: value || 'grille' });
  return {
    ok: true,
    journal: [{ action: 'Pointage · source des heures', detail: `${staffLabel(staff)} : ${label}`, extra: { o: 'paie', id: staffId } }],
    notice: 'Source des heures enregistrée.',
  };
}

export function addAdjustment(doc, ctx, { staffId, month, hours, motif }) {
  const allowed = guard(doc, ctx, PAY_RIGHT);
  if (allowed !== true) return allowed;
  if (!validMonth(month)) return badMonth();
  if (lockOf(doc, month)) return fail(LOCK_TEXTS.lockedAdjust);
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(SALARY_TEXTS.missing);
  const n = Math.trunc(typeof hours === 'number' ? hours : parseNumber(hours));
  if (!Number.isFinite(n) || n === 0 || !reasonOk(motif)) return fail(LOCK_TEXTS.badAdjust);
  const clock = ensureClock(doc);
  const record = { id: ctx.newId(), tid: staffId, mois: month, h: n, motif: String(motif).trim(), par: ctx.user?.login || '', date: ctx.now, annule: null };
  clock.ajust.push(record);
  history(doc, ctx, 'ajustement', { tid: staffId, mois: month, h: n, motif: record.motif });
  return {
    ok: true,
    journal: [{ action: "Pointage · ajustement d'heures", detail: `${staffLabel(staff)} ${monthName(month)} : ${n} h`, extra: { o: 'paie', id: record.id } }],
    notice: 'Ajustement enregistré.',
  };
}

export function cancelAdjustment(doc, ctx, { id, motif }) {
  const allowed = guard(doc, ctx, PAY_RIGHT);
  if (allowed !== true) return allowed;
  const record = ensureClock(doc).ajust.find((a) => a && a.id === id && !a.annule);
  if (!record) return fail(LOCK_TEXTS.adjustMissing);
  if (lockOf(doc, record.mois)) return fail(LOCK_TEXTS.lockedAdjust);
  if (!reasonOk(motif)) return fail(LOCK_TEXTS.cancelReason);
  record.annule = { par: ctx.user?.login || '', date: ctx.now, motif: String(motif).trim() };
  history(doc, ctx, 'ajustement_annule', { tid: record.tid, mois: record.mois, h: record.h, motif: record.annule.motif });
  const staff = staffOf(doc, record.tid);
  return {
    ok: true,
    journal: [{ action: "Pointage · ajustement annulé", detail: `${staffLabel(staff)} ${monthName(record.mois)} : ${record.h} h`, extra: { o: 'paie', id } }],
    notice: 'Ajustement annulé.',
  };
}

export { adjustmentsOf };

// ---------------------------------------------------------------- salary advances

export const advancesOf = (staff) => (Array.isArray(staff?.avances) ? staff.avances.filter(Boolean) : []);
export const openAdvances = (staff) => advancesOf(staff).filter((a) => !a.rembourse).reduce((s, a) => s + (Number(a.montant) || 0), 0);

export function addAdvance(doc, ctx, { staffId, date, montant, motif }) {
  const allowed = guard(doc, ctx, MANAGE_RIGHT);
  if (allowed !== true) return allowed;
  const staff = staffOf(doc, staffId);
  if (!staff) return fail(SALARY_TEXTS.missing);
  const amount = typeof montant === 'number' ? montant : parseNumber(montant);
  if (!Number.isFinite(amount) || amount <= 0) return fail(LOCK_TEXTS.badAdvance);
  const day = String(date || ctx.today);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return fail(LOCK_TEXTS.badDate);
  if (!Array.isArray(staff.avances)) staff.avances = [];
  const record = { id: ctx.newId(), date: day, montant: Math.round(amount), motif: String(motif ?? '').trim(), rembourse: false };
  staff.avances.push(record);
  return {
    ok: true,
    journal: [{ action: 'Avance enregistrée', detail: `${staffLabel(staff)} ${formatMoney(record.montant)}`, extra: { o: 'avance', id: record.id } }],
    notice: 'Avance enregistrée.',
  };
}

export function toggleAdvance(doc, ctx, { staffId, id }) {
  const allowed = guard(doc, ctx, MANAGE_RIGHT);
  if (allowed !== true) return allowed;
  const staff = staffOf(doc, staffId);
  const record = advancesOf(staff).find((a) => a.id === id);
  if (!record) return fail(LOCK_TEXTS.advanceMissing);
  record.rembourse = !record.rembourse;
  return {
    ok: true,
    journal: [{ action: `Avance ${record.rembourse ? 'remboursée' : 'rouverte'}`, detail: `${staffLabel(staff)} ${formatMoney(record.montant)}`, extra: { o: 'avance', id } }],
  };
}

export function deleteAdvance(doc, ctx, { staffId, id }) {
  const allowed = guard(doc, ctx, MANAGE_RIGHT);
  if (allowed !== true) return allowed;
  const staff = staffOf(doc, staffId);
  const record = advancesOf(staff).find((a) => a.id === id);
  if (!record) return fail(LOCK_TEXTS.advanceMissing);
  staff.avances = staff.avances.filter((a) => a !== record);
  return {
    ok: true,
    journal: [{ action: 'Avance supprimée', detail: `${staffLabel(staff)} ${formatMoney(record.montant)}`, extra: { o: 'avance', id } }],
  };
}
