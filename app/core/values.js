// Value conventions every page shares: numbers, money, dates, the school year, text order and ids.

export const SCHOOL_MONTHS = ['Septembre', 'Octobre', 'Novembre', 'Décembre', 'Janvier', 'Février', 'Mars',
  'Avril', 'Mai', 'Juin', 'Juillet', 'Août'];
export const WEEKDAYS = ['Dimanche', 'Lundi', 'Mardi', 'Mercredi', 'Jeudi', 'Vendredi', 'Samedi'];

const NARROW_NBSP = '\u202F';
const LEADING_NUMBER = /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)/;
const ISO_DATE = /^(\d{4})-(\d{1,2})-(\d{1,2})$/;

// A comma or a point as decimal mark; spaces of any kind (thousands groups) are ignored.
export function parseNumber(value) {
  if (value === null || value === undefined || value === '') return NaN;
  if (typeof value === 'number') return value;
  const text = String(value).replace(',', '.').replace(/\s+/g, '');
  const match = LEADING_NUMBER.exec(text);
  return match ? Number(match[0]) : NaN;
}

function toNumber(value) {
  return typeof value === 'number' ? value : parseNumber(value);
}

// Rounds through the decimal text so that 1.005 rounds to 1.01 as a person expects.
function roundTo(n, decimals) {
  if (!Number.isFinite(n) || Math.abs(n) >= 1e15) return n;
  return Number(Math.round(Number(`${n}e${decimals}`)) + `e-${decimals}`);
}

export function formatDecimal2(value) {
  if (value === null || value === undefined || value === '') return '';
  const n = toNumber(value);
  if (Number.isNaN(n)) return '';
  return (roundTo(n, 2) + 0).toFixed(2).replace('.', ',');
}

function groupThousands(digits) {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, NARROW_NBSP);
}

export function formatMoney(value) {
  let n = value === null || value === undefined || value === '' ? 0 : toNumber(value);
  if (!Number.isFinite(n)) n = 0;
  const whole = Math.round(n) + 0;
  const sign = whole < 0 ? '-' : '';
  return `${sign}${groupThousands(String(Math.abs(whole)))} FCFA`;
}

function daysInMonth(year, month0) {
  return new Date(Date.UTC(year, month0 + 1, 0)).getUTCDate();
}

const pad2 = (n) => String(n).padStart(2, '0');

// Only a real calendar date is rewritten; anything else is shown as it was typed.
export function formatDateFr(value) {
  if (value === null || value === undefined || value === '') return '';
  const text = String(value);
  const m = ISO_DATE.exec(text);
  if (!m) return text;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month - 1)) return text;
  return `${pad2(day)}/${pad2(month)}/${m[1]}`;
}

export function isoDate(date) {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function todayIso(now = new Date()) {
  return isoDate(now);
}

export function schoolStartYear(annee, fallbackYear = new Date().getFullYear()) {
  const first = String(annee ?? '').slice(0, 4);
  return /^\d{4}$/.test(first) ? Number(first) : fallbackYear;
}

// School month i: September to December of the starting year, then January to August.
export function schoolMonthCalendar(annee, i, fallbackYear) {
  const start = schoolStartYear(annee, fallbackYear);
  return { year: i < 4 ? start : start + 1, month: (i + 8) % 12 };
}

export function schoolMonthDays(annee, i, fallbackYear) {
  const { year, month } = schoolMonthCalendar(annee, i, fallbackYear);
  return daysInMonth(year, month);
}

export function schoolMonthDate(annee, i, d, fallbackYear) {
  const { year, month } = schoolMonthCalendar(annee, i, fallbackYear);
  return `${year}-${pad2(month + 1)}-${pad2(d)}`;
}

const collator = new Intl.Collator('fr', { sensitivity: 'base', numeric: true });

export function compareFr(a, b) {
  return collator.compare(String(a ?? ''), String(b ?? ''));
}

export function foldText(value) {
  return String(value ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}

export function newId(now = Date.now(), random = Math.random()) {
  return now.toString(36) + random.toString(36).slice(2, 8);
}
