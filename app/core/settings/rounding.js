// Rounding of subject averages to the school's step (none, hundredth, quarter, half or whole point).

export const ROUNDING_STEPS = [0, 0.01, 0.25, 0.5, 1];

export const ROUNDING_LABELS = [
  [0, 'Aucun arrondi'],
  [0.01, 'Au centième'],
  [0.25, 'Au quart de point'],
  [0.5, 'Au demi-point'],
  [1, 'Au point entier'],
];

// Quotients such as 13.125 / 0.25 land a hair below the half in binary; this much is still a half.
const HALF_TOLERANCE = 1e-9;

// A stored step that is not one of the offered ones means no rounding.
export function roundingStep(value) {
  const n = typeof value === 'number' ? value : Number(String(value ?? '').replace(',', '.').trim());
  return ROUNDING_STEPS.includes(n) ? n : 0;
}

const decimalsOf = (step) => {
  const text = String(step);
  const dot = text.indexOf('.');
  return dot < 0 ? 0 : text.length - dot - 1;
};

// round(value / step) × step, halves upwards; the product is cleaned of its binary tail so that
// 0.01 steps give 14.67 and not 14.670000000000002.
export function roundToStep(value, step) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return value;
  const s = roundingStep(step);
  if (!(s > 0)) return value;
  const units = Math.floor(value / s + 0.5 + HALF_TOLERANCE);
  return Number((units * s).toFixed(decimalsOf(s))) + 0;
}
