// Class levels (0 to 12), the four school cycles they fall in, and the lycée series.
// The cycle table itself is the shell's, so that the cycle filter and these labels never differ.
import { CYCLES, cycleOfLevel } from '../core/shell/cycle_logic.js';

export { CYCLES };

export const LEVELS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12];
export const DEFAULT_LEVEL = 7;

// A stored level that is not a whole number from 0 to 12 counts as the nearest one.
export function levelNumber(value) {
  const n = Math.round(Number(value));
  if (!Number.isFinite(n)) return 0;
  return Math.min(12, Math.max(0, n));
}

export function levelLabel(level) {
  const n = levelNumber(level);
  if (n === 0) return 'Préscolaire';
  return `${n}${n === 1 ? 'ère' : 'e'} année`;
}

export const cycleKeyOfLevel = (level) => cycleOfLevel(levelNumber(level));

export function cycleOfLevelRecord(level) {
  const key = cycleKeyOfLevel(level);
  return CYCLES.find((c) => c.id === key);
}

export const cycleLabelOfLevel = (level) => cycleOfLevelRecord(level).label;

// First-cycle classes are marked on each subject's own scale and averaged out of 10.
export function isFirstCycleLevel(level) {
  const n = Number(level);
  return Number.isFinite(n) && n >= 1 && n <= 6;
}

export const isFirstCycleClass = (cls) => !!cls && isFirstCycleLevel(cls.niveau);

export const isLyceeLevel = (level) => Number(level) >= 10;

export const SERIES = [
  { value: '', text: '— tronc commun / non précisée —' },
  { value: 'SE', text: 'SE — Sciences exactes' },
  { value: 'SEXP', text: 'SEXP — Sciences expérimentales' },
  { value: 'SECO', text: 'SECO — Sciences économiques' },
  { value: 'SS', text: 'SS — Sciences sociales' },
  { value: 'AL', text: 'AL — Arts et lettres' },
  { value: 'LL', text: 'LL — Langues et lettres' },
];

export const isSeries = (value) => SERIES.some((s) => s.value === value);

export function seriesText(value) {
  return (SERIES.find((s) => s.value === (value || '')) || SERIES[0]).text;
}
