// The lesson log's printouts: the plain list of the entries shown, and the compact document of a
// month or a range, whose font shrinks so that it holds on one A4 page while it can.
import { el } from '../core/ui/dom.js';
import { formatDateFr } from '../core/values.js';
import { courseText, homeworkText, compactFit } from './lesson_log_logic.js';

const MONTHS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];
const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
const byId = (items, id) => list(items).find((x) => x.id === id) || null;
const staffName = (s) => [s?.civ, s?.nom].map((p) => String(p ?? '').trim()).filter(Boolean).join(' ');

// "février 2027" for "2027-02"; "du 01/02/2027 au 15/02/2027" for a range.
export function rangeTitle({ month, from, to }) {
  if (month) return `${MONTHS[Number(month.slice(5, 7)) - 1] || ''} ${month.slice(0, 4)}`;
  return `du ${formatDateFr(from)} au ${formatDateFr(to)}`;
}

// The plain sheet: the displayed entries, oldest first.
export function plainSheet(doc, cls, entries) {
  const rows = [...entries].reverse();
  return el('div', { className: 'qv-cahier-print', dataset: { doc: 'liste' } },
    el('div', { className: 'qv-cahier-school' }, String(doc.school?.nom || '')),
    el('h2', null, `CAHIER DE TEXTE — ${cls.lib || ''} — ${doc.school?.annee || ''}`),
    el('table', { className: 'qv-cahier-ptable' },
      el('thead', null, el('tr', null, ['Date', 'Matière', 'Contenu du cours', 'Travail à faire'].map((t) => el('th', null, t)))),
      el('tbody', null, rows.map((e) => el('tr', null,
        el('td', null, formatDateFr(e.date)),
        el('td', null, byId(doc.subjects, e.subjectId)?.lib || ''),
        el('td', null, el('strong', null, e.titre || ''), e.contenu ? el('div', { className: 'qv-pre' }, e.contenu) : null),
        el('td', null, String(e.travail || '') + (e.pourLe ? ` (pour le ${formatDateFr(e.pourLe)})` : '')))))));
}

const pt = (n) => `${n}pt`;

/*
 * The compact pages: options { title, classLabel, teacher (name or ''), annee, perPage (a lower
 * bound found by measuring) }. Each page is A4
 * portrait with 12 mm margins, Arial at the fitted size, a table of fixed column widths.
 */
export function compactPages(doc, entries, options) {
  const texts = entries.map((e) => ({ course: courseText(e), homework: homeworkText(e, formatDateFr) }));
  const fit = compactFit(texts);
  const size = fit.size;
  const perPage = Math.min(fit.perPage, options.perPage || Infinity);
  const count = Math.max(1, Math.ceil(entries.length / perPage));
  const pages = [];
  for (let i = 0; i < count; i++) {
    const chunk = entries.slice(i * perPage, (i + 1) * perPage);
    const line = [options.classLabel, options.teacher, `${entries.length} entrée(s)`].filter(Boolean).join(' - ') +
      (count > 1 ? ` - page ${i + 1}/${count}` : '');
    pages.push(el('div', { className: 'qv-cahier-compact', dataset: { doc: 'liste' }, style: { fontSize: pt(size) } },
      el('div', { className: 'qv-cahier-school', style: { fontSize: pt(size + 2) } }, String(doc.school?.nom || '')),
      el('div', { className: 'qv-cahier-ctitle' }, `CAHIER DE TEXTE - ${options.title.toUpperCase()} - ${options.annee}`),
      el('div', { style: { fontSize: pt(size - 0.5) } }, line),
      el('table', { className: 'qv-cahier-ctable' },
        // The columns keep their proportions of 14, 14, 22, 62 and 44 mm over the page's whole width,
        // which the fitting's characters per line assume.
        el('colgroup', null, [14, 14, 22, 62, 44].map((w) => el('col', { style: { width: `${(w / 156 * 100).toFixed(2)}%` } }))),
        el('thead', null, el('tr', null, ['Date', 'Classe', 'Matière / enseignant', 'Cours', 'Travail à faire'].map((t) => el('th', null, t)))),
        el('tbody', null, chunk.map((e, k) => {
          const subject = byId(doc.subjects, e.subjectId);
          const teacher = staffName(byId(doc.staff, e.staffId));
          return el('tr', null,
            el('td', null, formatDateFr(e.date)),
            el('td', null, byId(doc.classes, e.classId)?.lib || ''),
            el('td', null, el('strong', null, subject?.lib || ''), teacher ? el('div', { style: { fontSize: pt(size - 1) } }, teacher) : null),
            el('td', null, texts[i * perPage + k].course),
            el('td', null, texts[i * perPage + k].homework));
        })))));
  }
  return pages;
}

const A4_HEIGHT_PX = 297 * 96 / 25.4;

/*
 * The fitting estimates the text's lines; a page drawn taller than A4 would spill half onto the
 * next sheet. The pages are measured off screen and built again with one entry fewer per page
 * until each holds on its sheet.
 */
export function measuredCompactPages(doc, entries, options) {
  const probe = el('div', { style: { position: 'absolute', left: '-10000px', top: '0', visibility: 'hidden' } });
  document.body.append(probe);
  try {
    let pages = compactPages(doc, entries, options);
    let perPage = Math.ceil(entries.length / pages.length);
    for (;;) {
      probe.replaceChildren(...pages);
      if (perPage <= 1 || pages.every((p) => p.offsetHeight <= A4_HEIGHT_PX + 1)) return pages;
      perPage -= 1;
      pages = compactPages(doc, entries, { ...options, perPage });
    }
  } finally {
    probe.remove();
  }
}
