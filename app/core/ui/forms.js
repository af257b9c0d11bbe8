// Typed form fields, reading them back, and the form dialog built from them.
import { el } from './dom.js';
import { notify } from './notices.js';
import { openDialog } from './dialogs.js';
import { fieldType, optionPairs, fieldValue, firstMissing, missingText } from './form_logic.js';

const OPEN_MARK = '▾';
const FOLDED_MARK = '▸';

// Clicking a section title folds the fields up to the next section title.
function sectionTitle(field) {
  const mark = el('span', { className: 'qv-f-mark', attrs: { 'aria-hidden': 'true' } }, OPEN_MARK);
  const head = el('button', {
    type: 'button', className: 'qv-f-sep qv-span', attrs: { 'aria-expanded': 'true' },
    onclick: () => {
      const folding = head.getAttribute('aria-expanded') === 'true';
      head.setAttribute('aria-expanded', String(!folding));
      mark.textContent = folding ? FOLDED_MARK : OPEN_MARK;
      for (let n = head.nextElementSibling; n && !n.classList.contains('qv-f-sep'); n = n.nextElementSibling) {
        n.classList.toggle('qv-folded', folding);
      }
    },
  }, mark, ' ', field.label ?? '');
  return head;
}

function caption(field) {
  return el('span', { className: 'qv-f-cap' }, (field.label ?? '') + (field.req ? ' *' : ''));
}

function control(field, value) {
  const type = fieldType(field);
  const data = { k: field.k, type };
  if (type === 'select') {
    const current = value === null || value === undefined ? null : String(value);
    return el('select', { className: 'qv-input', dataset: data, required: !!field.req },
      optionPairs(field.opts).map(([v, label]) => el('option', {
        value: String(v ?? ''), selected: current !== null && String(v ?? '') === current,
      }, label ?? '')));
  }
  if (type === 'textarea') {
    return el('textarea', { className: 'qv-input', dataset: data, rows: 3, placeholder: field.ph ?? '', value: value ?? '' });
  }
  if (type === 'checkbox') return el('input', { type: 'checkbox', dataset: data, checked: !!value });
  if (type === 'file') return el('input', { type: 'file', className: 'qv-input', dataset: data, accept: field.accept || 'image/*' });
  const input = el('input', {
    type, className: 'qv-input', dataset: data, placeholder: field.ph ?? '', required: !!field.req,
    attrs: { step: field.step, min: field.min, max: field.max },
  });
  input.value = value === null || value === undefined ? '' : String(value);
  return input;
}

// A labelled field; "sep" gives a foldable section title, "multi" a full-width row of boxes.
export function buildField(field, value) {
  const type = fieldType(field);
  if (type === 'sep') return sectionTitle(field);
  if (type === 'multi') {
    const chosen = Array.isArray(value) ? value.map(String) : [];
    return el('div', { className: 'qv-f qv-f-multi qv-span', role: 'group', dataset: { k: field.k, type }, attrs: { 'aria-label': field.label ?? '' } },
      caption(field),
      el('div', { className: 'qv-f-boxes' }, optionPairs(field.opts).map(([v, label], i) => el('label', { className: 'qv-f-check' },
        el('input', { type: 'checkbox', value: String(i), checked: chosen.includes(String(v)) }), ' ', label ?? ''))));
  }
  if (type === 'checkbox') {
    return el('label', { className: 'qv-f qv-f-inline' + (field.span ? ' qv-span' : '') }, control(field, value), caption(field));
  }
  return el('label', { className: 'qv-f' + (field.span ? ' qv-span' : '') }, caption(field), control(field, value));
}

function findControl(container, key) {
  return [...container.querySelectorAll('[data-k]')].find((n) => n.dataset.k === String(key)) || null;
}

function rawValue(node, type) {
  if (type === 'multi') {
    return [...node.querySelectorAll('input[type=checkbox]')].filter((b) => b.checked).map((b) => Number(b.value));
  }
  if (type === 'checkbox') return node.checked;
  if (type === 'file') return node.files?.[0] || null;
  return node.value;
}

// Values by key, typed as the fields say (numbers read with the decimal comma).
export function readForm(container, fields) {
  const values = {};
  for (const field of fields) {
    const type = fieldType(field);
    if (type === 'sep' || field.k === undefined || field.k === null) continue;
    const node = findControl(container, field.k);
    if (node) values[field.k] = fieldValue(field, rawValue(node, type));
  }
  return values;
}

// Buttons "Annuler", "Enregistrer", then OPTIONS.extra ({t, id, mode}). ONSAVE(values, mode) may
// answer false to keep the dialog open. `closed` resolves with the saved values, or null.
export function formDialog(title, fields, values, onSave, maxWidth, options = {}) {
  const form = el('div', { className: 'qv-form' }, fields.map((f) => buildField(f, values?.[f.k])));
  let saved = null;
  const save = (mode) => async () => {
    const read = readForm(form, fields);
    const missing = firstMissing(fields, read);
    if (missing) {
      notify(missingText(missing), true);
      findControl(form, missing.k)?.focus();
      return false;
    }
    if (onSave && (await onSave(read, mode)) === false) return false;
    saved = read;
    return true;
  };
  const dialog = openDialog(title, form, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: save(undefined) },
    ...(options.extra || []).map((x) => ({ t: x.t, id: x.id, cls: 'sec', fn: save(x.mode) })),
  ], maxWidth);
  return { el: dialog.el, close: dialog.close, closed: dialog.closed.then(() => saved) };
}
