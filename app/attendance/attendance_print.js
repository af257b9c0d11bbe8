// The printed attendance sheet of a class and month (a landscape "liste" document), the choice of
// its total columns kept on this workstation, and the roll-call recap of a month.
import { el } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { notify } from '../core/ui/notices.js';
import { readJsonPref, writePref } from '../core/shell/state.js';
import { printDocuments, placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { logOperation } from '../core/journal/journal.js';
import { activeStudentsOfClass } from '../academics/classes_logic.js';
import { ATT_TEXTS, SHOWN, monthDays, monthTitle, monthTotals, dayMark, displayName } from './attendance_logic.js';

const COLUMNS_KEY = 'qv_prtcols';
const DEFAULT_COLUMNS = { p: 0, r: 1, a: 1, j: 0, t: 0 };
const COLUMNS = [['p', 'Présent (jours)', 'Prés.', (t) => t.present], ['r', 'Retards', 'Ret.', (t) => t.R],
  ['a', 'Absences', 'Abs.', (t) => t.A], ['j', 'Justifiées', 'Just.', (t) => t.J], ['t', 'Assiduité', 'Assid.', (t) => t.rate]];

export function printColumns() {
  const stored = readJsonPref(COLUMNS_KEY, null);
  const out = { ...DEFAULT_COLUMNS };
  if (stored && typeof stored === 'object') for (const k of Object.keys(out)) if (k in stored) out[k] = stored[k] ? 1 : 0;
  return out;
}

export function columnsDialog() {
  const chosen = printColumns();
  const boxes = COLUMNS.map(([k, label]) => {
    const input = el('input', { type: 'checkbox', checked: !!chosen[k] });
    return { k, input, row: el('label', { className: 'qv-att-check' }, input, ' ', label) };
  });
  void openDialog('Colonnes à imprimer', el('div', null,
    el('p', { className: 'qv-hint' }, 'Colonnes de totaux ajoutées à droite de la fiche imprimée (la fiche à l\'écran les affiche toujours).'),
    boxes.map((b) => b.row)), [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: () => {
      writePref(COLUMNS_KEY, JSON.stringify(Object.fromEntries(boxes.map((b) => [b.k, b.input.checked ? 1 : 0]))));
      notify('Colonnes d\'impression enregistrées.');
    } },
  ], 460);
}

export function monthSheet(doc, cls, month, columns = printColumns()) {
  const days = monthDays(doc, month);
  const shown = COLUMNS.filter(([k]) => columns[k]);
  const students = activeStudentsOfClass(doc, cls.id);
  const page = el('div', { className: 'qv-att-print A4L', dataset: { doc: 'liste' } },
    schoolHeader(doc.school || {}),
    el('h2', null, `Présence — ${cls.lib || ''} — ${monthTitle(doc, month)}`),
    el('table', { className: 'qv-att-ptable' },
      el('thead', null, el('tr', null, el('th', null, 'N°'), el('th', { className: 'nm' }, 'Élève'),
        days.map((d) => el('th', { className: d.school ? '' : 'off' }, String(d.day), el('br'), d.tip.slice(0, 1))),
        shown.map(([, , short]) => el('th', { className: 'tot' }, short)))),
      el('tbody', null, students.map((s, i) => {
        const totals = monthTotals(doc, s.id, days);
        return el('tr', null, el('td', null, String(i + 1)), el('td', { className: 'nm' }, displayName(s)),
          days.map((d) => {
            const mark = d.school ? dayMark(doc, d.iso, s.id) : '';
            return el('td', { className: d.school ? '' : 'off' }, mark ? SHOWN[mark] : '');
          }),
          shown.map(([, , , value]) => el('td', { className: 'tot' }, String(value(totals)))));
      }))),
    el('p', { className: 'qv-att-plegend' }, ATT_TEXTS.printLegend));
  return placeSchoolImages(page, 'liste');
}

export function printMonthSheet(doc, cls, month) {
  if (printDocuments([monthSheet(doc, cls, month)], true)) {
    logOperation('Impression', `Présence — ${cls.lib || ''} — ${monthTitle(doc, month)}`, { o: 'presence' });
  }
}

// The school's attendance of a term, by class, as shown and printed (portrait "liste").
export function ratesTable(doc, rates) {
  const classes = new Map((doc.classes || []).filter(Boolean).map((c) => [c.id, c]));
  const rows = rates.rows.filter((r) => classes.has(r.classId))
    .sort((a, b) => String(classes.get(a.classId).lib).localeCompare(String(classes.get(b.classId).lib), 'fr', { numeric: true }));
  const line = (label, r) => el('tr', null, el('td', null, label),
    [r.students, r.A, r.R, r.J].map((n) => el('td', { className: 'n' }, String(n))), el('td', { className: 'n' }, r.rate));
  return el('table', { className: 'qv-table qv-att-rates' },
    el('thead', null, el('tr', null, ['Classe', 'Élèves', 'Absences', 'Retards', 'Justifiées', 'Assiduité'].map((t) => el('th', null, t)))),
    el('tbody', null, rows.map((r) => line(classes.get(r.classId).lib || '', r))),
    el('tfoot', null, line('Ensemble de l\'école', rates.total)));
}

export function ratesSheet(doc, title, subtitle, rates) {
  const page = el('div', { className: 'qv-att-print', dataset: { doc: 'liste' } },
    schoolHeader(doc.school || {}), el('h2', null, title), el('p', { className: 'qv-att-psub' }, subtitle), ratesTable(doc, rates),
    el('p', { className: 'qv-att-plegend' }, 'Assiduité = jours de présence (retards compris) ÷ jours de classe de chaque élève.'));
  return placeSchoolImages(page, 'liste');
}
