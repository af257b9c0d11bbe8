// Grouped printing of receipts: filters, selection, the format with its sheet count, and the
// preview of the sheets in the format that holds every selected receipt.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { el, button } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { previewDialog } from '../core/print/print.js';
import { readPref, writePref } from '../core/shell/state.js';
import { cycleClasses } from '../core/shell/cycle.js';
import { todayIso, compareFr, formatDateFr } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { classOf, amount } from './fees_logic.js';
import { receiptNo, studentOf } from './payments_logic.js';
import {
  BATCH_FORMATS, FORMAT_KEY, knownFormat, sheetCount, batchMatches, ADAPTED_TEXT,
} from './receipts_logic.js';
import { batchDocuments } from './receipts.js';
import { money } from './finance_ui.js';
import { setBatchOpener } from './payments_dialog.js';

const FIRST = 120;
const MORE = 200;
const NOTE = 'Chaque reçu reste un document autonome (même numéro, mêmes montants) ; découpez suivant les pointillés. '
  + 'Si un reçu est trop long pour le format choisi, un format moins compact est utilisé automatiquement. Les marges '
  + 'non imprimables de l\'imprimante peuvent décaler légèrement le résultat : vérifiez avec un essai.';

function labelOf(doc) {
  const cache = new Map();
  return (p) => {
    if (!cache.has(p.id)) {
      const s = studentOf(doc, p);
      const cls = classOf(doc, s);
      const name = s ? studentName(s) : '';
      cache.set(p.id, { name, cls: cls?.lib || '', classId: s?.classId || '', search: `${name} ${s?.mat || ''} ${receiptNo(p)}`.toLowerCase() });
    }
    return cache.get(p.id);
  };
}

export function openBatchDialog() {
  const doc = db();
  const label = labelOf(doc);
  const today = todayIso();
  const f = { from: today.slice(0, 8) + '01', to: today, classId: '', q: '', order: 'recu', unprinted: false, cancelled: false };
  const selected = new Set();
  let limit = FIRST;
  let chosen = knownFormat(readPref(FORMAT_KEY, 'eco'));

  const listBox = el('div', { className: 'qv-fin-batch-list' });
  const info = el('p', { className: 'qv-fin-batch-info' });
  const formats = el('div', { className: 'qv-fin-formats' });
  const matches = () => {
    const items = batchMatches(doc, f, label);
    if (f.order === 'classe') {
      return items.sort((a, b) => compareFr(label(a).cls, label(b).cls) || compareFr(label(a).name, label(b).name) || amount(a.recu) - amount(b.recu));
    }
    return items.sort((a, b) => amount(a.recu) - amount(b.recu));
  };
  const chosenPayments = () => (doc.payments || []).filter((p) => p && selected.has(p.id)).sort((a, b) => amount(a.recu) - amount(b.recu));

  const drawInfo = (count) => {
    const n = selected.size;
    info.textContent = `${count} reçu(s) correspondent aux filtres — ${n} sélectionné(s)`
      + (n ? ` → ${sheetCount(n, chosen)} feuille(s) A4 en « ${BATCH_FORMATS[chosen].name} » (au lieu de ${n} en reçu individuel)` : '') + '.';
    formats.replaceChildren(...Object.values(BATCH_FORMATS).map((fmt) => el('label', { className: 'qv-f-check qv-fin-format' },
      el('input', { type: 'radio', name: 'qv-recfmt', value: fmt.key, checked: fmt.key === chosen, onchange: () => {
        chosen = fmt.key;
        writePref(FORMAT_KEY, chosen);
        drawInfo(count);
      } }),
      ' ', el('strong', null, fmt.name + (fmt.key === 'eco' ? ' (conseillé)' : '')),
      ` — ${fmt.desc}` + (n ? ` → ${sheetCount(n, fmt.key)} feuille(s)` : ''))));
  };
  const draw = () => {
    const items = matches();
    listBox.replaceChildren();
    if (!items.length) listBox.append(el('p', { className: 'qv-empty-text' }, 'Aucun reçu ne correspond aux filtres.'));
    for (const p of items.slice(0, limit)) {
      const l = label(p);
      listBox.append(el('label', { className: 'qv-fin-batch-row', dataset: { id: p.id } },
        el('input', { type: 'checkbox', checked: selected.has(p.id), onchange: (e) => {
          if (e.target.checked) selected.add(p.id); else selected.delete(p.id);
          drawInfo(items.length);
        } }),
        el('strong', null, receiptNo(p)), el('span', null, formatDateFr(p.date)), el('span', null, `${l.name} — ${l.cls}`),
        el('span', { className: 'n' }, p.annule ? 'ANNULÉ' : money(p.montant))));
    }
    if (items.length > limit) {
      listBox.append(button(`Afficher plus (${items.length - limit} restants)`, () => { limit += MORE; draw(); }, 'sec'));
    }
    drawInfo(items.length);
  };
  const refilter = () => { limit = FIRST; draw(); };
  const bind = (node, key, read = (n) => n.value) => {
    node.addEventListener(node.type === 'checkbox' || node.tagName === 'SELECT' ? 'change' : 'input', () => { f[key] = read(node); refilter(); });
    return node;
  };
  const inputOf = (props) => el('input', { className: 'qv-input', ...props });
  const classes = cycleClasses().sort((a, b) => compareFr(a.lib, b.lib));
  const filters = el('div', { className: 'qv-fin-filters' },
    el('label', null, 'Du ', bind(inputOf({ type: 'date', value: f.from }), 'from')),
    el('label', null, 'Au ', bind(inputOf({ type: 'date', value: f.to }), 'to')),
    el('label', null, 'Classe ', bind(el('select', { className: 'qv-input' }, el('option', { value: '' }, 'Toutes les classes'),
      classes.map((c) => el('option', { value: c.id }, c.lib || ''))), 'classId')),
    el('label', null, 'Recherche ', bind(inputOf({ type: 'search', placeholder: 'Élève, matricule ou n° de reçu…' }), 'q')),
    el('label', null, 'Ordre ', bind(el('select', { className: 'qv-input' }, el('option', { value: 'recu' }, 'Par n° de reçu'),
      el('option', { value: 'classe' }, 'Par classe, puis élève')), 'order')),
    el('label', { className: 'qv-f-check' }, bind(el('input', { type: 'checkbox' }), 'unprinted', (n) => n.checked), ' Seulement les reçus pas encore imprimés'),
    el('label', { className: 'qv-f-check' }, bind(el('input', { type: 'checkbox' }), 'cancelled', (n) => n.checked), ' Inclure les reçus annulés (ils portent la mention ANNULÉ)'));
  const bar = el('div', { className: 'qv-toolbar' },
    button('Tout sélectionner (filtres)', async () => {
      const items = matches();
      if (!items.length) { notify('Aucun reçu à sélectionner.', true); return; }
      if (!await confirmDialog(`Sélectionner les ${items.length} reçu(s) correspondant aux filtres actuels ?`, 'Sélectionner')) return;
      for (const p of items) selected.add(p.id);
      draw();
    }, 'sec'),
    button('Tout désélectionner', () => { selected.clear(); draw(); }, 'sec'));

  const preview = () => {
    const items = chosenPayments();
    if (!items.length) { notify('Sélectionnez au moins un reçu.', true); return false; }
    const batch = batchDocuments(db(), items, chosen);
    const sheets = batch.documents.length;
    const mark = button('✔ Marquer comme imprimés', () => {
      for (const p of items) p.imprime = true;
      // The grouped dialog stays open behind the preview: nothing is redrawn under it.
      finishOperation({
        ok: true, notice: 'Marqués comme imprimés.',
        journal: [{ action: 'Reçus marqués comme imprimés', detail: `${items.length} reçu(s) : ${items.map(receiptNo).join(', ')}`, extra: { o: 'paiement' } }],
      }, { redraw: false });
    }, 'sec');
    const head = el('div', { className: 'qv-fin-batch-head' },
      el('span', { className: 'qv-fin-batch-summary' }, `${items.length} reçu(s) · ${sheets} feuille(s) · ${batch.format.name}`
        + (batch.changed ? ADAPTED_TEXT : '')), mark);
    const shown = previewDialog(`Reçus — ${items.length} reçu(s), ${sheets} feuille(s)`, batch.documents,
      batch.key === 'indiv' ? 'recu' : 'recu4', !!batch.format.landscape);
    // The summary and the mark sit above the sheets, inside the preview.
    shown?.el?.querySelector('.qv-dlg-body')?.prepend(head);
    return false;
  };

  const body = el('div', { className: 'qv-fin-batch' }, filters, bar, listBox, info,
    el('div', { className: 'qv-f-cap' }, 'Format d\'impression'), formats, el('p', { className: 'qv-hint' }, NOTE));
  draw();
  return openDialog('Imprimer les reçus — groupé (économie de papier)', body, [
    { t: 'Fermer', cls: 'sec' },
    { t: 'Aperçu', fn: preview },
  ], 760);
}

setBatchOpener(openBatchDialog);
