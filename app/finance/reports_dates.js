// Calendar arithmetic of the financial reports on yyyy-mm-dd texts: the period kinds with their
// "◀ ▶" steps, the comparison range and the grain of the summary table. Dates are handled at noon
// UTC, so no time zone or daylight change moves a day.
import { formatDateFr } from '../core/values.js';

export const PERIOD_KINDS = [
  ['jour', 'Jour'], ['semaine', 'Semaine'], ['mois', 'Mois'], ['trimestre', 'Trimestre'], ['annee', 'Année scolaire'],
  ['perso', 'Personnalisé'],
];
export const GRAINS = [
  ['jour', 'Par jour'], ['semaine', 'Par semaine'], ['mois', 'Par mois'], ['trimestre', 'Par trimestre'], ['annee', 'Par année scolaire'],
];
const MONTHS_LOWER = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];
export const MONTHS_FR = MONTHS_LOWER.map((m) => m[0].toUpperCase() + m.slice(1));
export const BAD_RANGE = 'Dates invalides : la date de début doit précéder la date de fin.';

const DAY_MS = 86400000;
const pad = (n) => String(n).padStart(2, '0');
export const isIsoDate = (v) => /^\d{4}-\d{2}-\d{2}$/.test(String(v ?? '')) && !Number.isNaN(Date.parse(`${v}T12:00:00Z`));
const toDate = (iso) => new Date(`${iso}T12:00:00Z`);
const toIso = (d) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
export const addDays = (iso, n) => toIso(new Date(toDate(iso).getTime() + n * DAY_MS));
export const daysIn = (from, to) => Math.round((toDate(to) - toDate(from)) / DAY_MS) + 1;
const ymd = (iso) => [Number(iso.slice(0, 4)), Number(iso.slice(5, 7)), Number(iso.slice(8, 10))];
const lastDay = (y, m) => new Date(Date.UTC(y, m, 0)).getUTCDate();
const monthStart = (y, m) => `${y}-${pad(m)}-01`;
const monthEnd = (y, m) => `${y}-${pad(m)}-${pad(lastDay(y, m))}`;

export const mondayOf = (iso) => addDays(iso, -((toDate(iso).getUTCDay() + 6) % 7));
// The first calendar year of the school year holding ISO (September onwards starts one).
export const schoolYearOf = (iso) => { const [y, m] = ymd(iso); return m >= 9 ? y : y - 1; };

// The range { from, to } of a period kind around the reference date.
export function periodRange(kind, ref) {
  const [y, m] = ymd(ref);
  if (kind === 'jour') return { from: ref, to: ref };
  if (kind === 'semaine') { const from = mondayOf(ref); return { from, to: addDays(from, 6) }; }
  if (kind === 'trimestre') { const q = Math.floor((m - 1) / 3) * 3 + 1; return { from: monthStart(y, q), to: monthEnd(y, q + 2) }; }
  if (kind === 'annee') { const s = schoolYearOf(ref); return { from: `${s}-09-01`, to: `${s + 1}-08-31` }; }
  return { from: monthStart(y, m), to: monthEnd(y, m) };
}

// The reference date one unit before (DIR −1) or after (+1); a month step keeps within the month.
export function shiftReference(kind, ref, dir) {
  const [y, m] = ymd(ref);
  if (kind === 'jour') return addDays(ref, dir);
  if (kind === 'semaine') return addDays(ref, 7 * dir);
  const months = kind === 'trimestre' ? 3 : kind === 'annee' ? 12 : 1;
  const d = new Date(Date.UTC(y, m - 1 + months * dir, 1, 12));
  return toIso(d);
}

// A custom range moves by its own length in days.
export function shiftCustom(from, to, dir) {
  const n = daysIn(from, to);
  return { from: addDays(from, n * dir), to: addDays(to, n * dir) };
}

export const rangeProblem = (from, to) => (isIsoDate(from) && isIsoDate(to) && from <= to ? '' : BAD_RANGE);
export const rangeText = (from, to) => `Période : du ${formatDateFr(from)} au ${formatDateFr(to)}`;

// The range of the same number of days that ends the day before FROM.
export function previousRange(from, to) {
  const end = addDays(from, -1);
  return { from: addDays(end, 1 - daysIn(from, to)), to: end };
}

export function defaultGrain(from, to) {
  const n = daysIn(from, to);
  return n <= 31 ? 'jour' : n <= 120 ? 'semaine' : n <= 400 ? 'mois' : 'trimestre';
}

// The bucket of a date in a grain: a sortable key and its label.
export function grainBucket(iso, grain) {
  const [y, m] = ymd(iso);
  if (grain === 'jour') return { key: iso, label: formatDateFr(iso) };
  if (grain === 'semaine') { const monday = mondayOf(iso); return { key: monday, label: `Semaine du ${formatDateFr(monday)}` }; }
  if (grain === 'trimestre') { const q = Math.floor((m - 1) / 3) + 1; return { key: `${y}-T${q}`, label: `${y} T${q}` }; }
  if (grain === 'annee') { const s = schoolYearOf(iso); return { key: String(s), label: `${s}-${s + 1}` }; }
  return { key: iso.slice(0, 7), label: `${MONTHS_LOWER[m - 1]} ${y}` };
}

export const monthYearFr = (iso) => { const [y, m] = ymd(iso); return `${MONTHS_FR[m - 1]} ${y}`; };
