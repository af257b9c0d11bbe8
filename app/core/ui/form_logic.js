// Values of form fields by type, and the required-field check of form dialogs.
import { parseNumber } from '../values.js';

export function fieldType(field) {
  return field.type || 'text';
}

// Options are plain values or [value, label] pairs.
export function optionPairs(opts) {
  return (opts || []).map((o) => (Array.isArray(o) ? [o[0], o.length > 1 ? o[1] : o[0]] : [o, o]));
}

// RAW is what the page holds: the checked option positions of a "multi", the checked state of a
// check box, the chosen file, otherwise the typed text.
export function fieldValue(field, raw) {
  switch (fieldType(field)) {
    case 'multi': {
      const pairs = optionPairs(field.opts);
      return (raw || []).filter((i) => i >= 0 && i < pairs.length).map((i) => pairs[i][0]);
    }
    case 'checkbox':
      return !!raw;
    case 'file':
      return raw || null;
    case 'number': {
      const text = String(raw ?? '').trim();
      return text === '' ? '' : parseNumber(text);
    }
    default:
      return String(raw ?? '').trim();
  }
}

function isMissing(field, value) {
  if (value === undefined || value === null || value === '') return true;
  if (fieldType(field) === 'number') return typeof value !== 'number' || Number.isNaN(value);
  return Array.isArray(value) && value.length === 0;
}

// The first required field left empty (or not a number where one is expected), else null.
export function firstMissing(fields, values) {
  return fields.find((f) => f.req && f.k && fieldType(f) !== 'sep' && isMissing(f, values[f.k])) || null;
}

export function missingText(field) {
  return 'Champ obligatoire : ' + (field.label ?? field.k);
}
