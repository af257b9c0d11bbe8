// The card above the timetable's tabs: a class's grid rebuilt from a PDF or Word file, after the
// user has seen what was understood, and a class's grid copied to another class.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { confirmDialog, infoDialog } from '../core/ui/dialogs.js';
import { buildSlots, importQuestion } from './timetable_import_logic.js';
import { readTimetableFile } from './timetable_import_read.js';
import { importSlots, copySlots, IMPORT_OPS_TEXTS } from './timetable_import_ops.js';

export const CARD_TEXTS = {
  title: 'Importer l\'emploi du temps d\'une classe (PDF ou Word)',
  hint: 'Choisissez la classe, puis le fichier PDF ou Word (.docx) de son emploi du temps : la grille est reconstituée ' +
    'automatiquement. Les noms des matières du fichier doivent correspondre à ceux de la classe. Vous voyez le résultat ' +
    'et vous confirmez avant tout changement.',
  importButton: 'Importer un PDF ou un Word (.docx)',
  copyLabel: 'Copier cet emploi du temps vers :',
  noFile: 'Choisissez d\'abord le fichier PDF ou Word (.docx).',
  reading: 'Lecture du fichier…',
  failed: (message) => `Import impossible : ${message}`,
  nothing: (lib) => `Aucun cours reconnu pour ${lib}. Vérifiez que les matières de la classe existent et portent les mêmes noms que dans le fichier.`,
};

// The two lists keep their choice while the page is open.
const chosen = { from: '', to: '' };
const context = () => ({ user: currentUser(), hooks: { notify, logOperation } });
const classes = () => (db().classes || []).filter(Boolean);
const classOf = (id) => classes().find((c) => c.id === id) || null;

function classSelect(label, value, onChange) {
  const select = el('select', { className: 'qv-input', attrs: { 'aria-label': label } },
    classes().map((c) => el('option', { value: c.id }, c.lib || '')));
  select.value = value;
  select.addEventListener('change', () => onChange(select.value));
  return select;
}

async function runImport(fileInput, status, start) {
  const cls = classOf(chosen.from);
  const file = fileInput.files && fileInput.files[0];
  if (!cls) return;
  if (!file) { notify(CARD_TEXTS.noFile, true); return; }
  start.disabled = true;
  status.textContent = CARD_TEXTS.reading;
  let found;
  try {
    found = await readTimetableFile(file, cls);
  } catch (error) {
    notify(CARD_TEXTS.failed(error?.message || String(error)), true);
    return;
  } finally {
    start.disabled = false;
    status.textContent = '';
  }
  const result = buildSlots(db(), found.table, cls.id);
  if (!result.slots.length) {
    await infoDialog(CARD_TEXTS.nothing(cls.lib), 'Import impossible');
    return;
  }
  if (!await confirmDialog(importQuestion(result, found, cls.lib), 'Importer')) return;
  finishOperation(importSlots(db(), context(), cls.id, result.slots, file.name));
}

async function runCopy() {
  const source = classOf(chosen.from);
  const target = classOf(chosen.to);
  if (!source || !target) return;
  if (source.id === target.id) { notify(IMPORT_OPS_TEXTS.sameClass, true); return; }
  if (!await confirmDialog(IMPORT_OPS_TEXTS.copyQuestion(target.lib, source.lib), 'Copier')) return;
  finishOperation(copySlots(db(), context(), source.id, target.id));
}

export function importCard() {
  const list = classes();
  if (!list.some((c) => c.id === chosen.from)) chosen.from = list[0]?.id || '';
  if (!list.some((c) => c.id === chosen.to)) chosen.to = (list[1] || list[0])?.id || '';
  const fileInput = el('input', { type: 'file', accept: '.pdf,.docx', className: 'qv-edt-import-file', attrs: { 'aria-label': 'Fichier PDF ou Word' } });
  const status = el('span', { className: 'qv-hint', attrs: { 'aria-live': 'polite' } });
  const start = button(CARD_TEXTS.importButton, () => { void runImport(fileInput, status, start); }, '', { className: 'qv-btn qv-edt-import-go' });
  return el('div', { className: 'qv-sh-card qv-edt-import-card' },
    el('h3', null, CARD_TEXTS.title),
    el('p', { className: 'qv-hint' }, CARD_TEXTS.hint),
    el('div', { className: 'qv-toolbar' },
      classSelect('Classe à importer', chosen.from, (id) => { chosen.from = id; }), fileInput, start, status),
    el('div', { className: 'qv-toolbar' }, el('span', null, CARD_TEXTS.copyLabel),
      classSelect('Classe de destination', chosen.to, (id) => { chosen.to = id; }),
      button('Copier', () => { void runCopy(); }, 'sec', { className: 'qv-btn sec qv-edt-import-copy' })));
}
