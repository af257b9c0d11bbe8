// What the student file shows of one student's results: the subject averages of each period with
// the general average and the rank, and the conduct average of each period. Read from the class
// result of each period (averages.js), never computed a second way.
import { classResult, periodCount, averageText } from './averages.js';
import { rankText } from './ranks.js';
import { conductItem } from './decisions.js';
import { classById } from './classes_logic.js';
import { isFirstCycleClass } from './levels.js';

const periodsOf = (school) => Array.from({ length: periodCount(school) }, (_, k) => k + 1);

// The student's row in each period's result of the class, or null where the student is not listed.
function rowsOf(doc, student) {
  const cls = classById(doc, student?.classId);
  if (!cls) return null;
  const results = periodsOf(doc?.school).map((p) => classResult(doc, cls, p));
  return { cls, results, rows: results.map((r) => r.rows.find((row) => row.student.id === student.id) || null) };
}

/*
 * { labels: ["T1", …], subjects: [{ lib, averages: [text per period] }], averages: [text],
 * ranks: ["2e / 31", …], scale } with "—" where there is no average, or null without a class.
 * First-cycle averages stay out of 10 (SCALE), as the class results show them.
 */
export function studentMarks(doc, student) {
  const found = rowsOf(doc, student);
  if (!found) return null;
  const { cls, results, rows } = found;
  const shown = results[0].shown;
  const itemOf = (row, subject) => row?.items.find((i) => i.subject === subject) || null;
  return {
    labels: results.map((_, k) => `T${k + 1}`),
    subjects: shown.map((subject) => ({
      lib: String(subject.lib ?? ''),
      averages: rows.map((row) => {
        const item = itemOf(row, subject);
        return item?.exempt ? 'non concerné' : averageText(item?.average ?? null, '—');
      }),
    })),
    averages: rows.map((row) => averageText(row?.average ?? null, '—')),
    ranks: rows.map((row, k) => (row && row.rank > 0 ? `${rankText(row.rank, row.tied)} / ${results[k].stats.size}` : '—')),
    scale: isFirstCycleClass(cls) ? 10 : 20,
  };
}

/*
 * The conduct average of each period, on 20 ("14,50 / 20"; a first-cycle mark out of 10 is
 * doubled), "—" without one: [{ label, text }], [] when the class has no conduct subject, null
 * without a class.
 */
export function conductAverages(doc, student) {
  const found = rowsOf(doc, student);
  if (!found) return null;
  const { cls, rows } = found;
  if (!conductItem({ allItems: found.results[0].all.map((subject) => ({ subject })) })) return [];
  const factor = isFirstCycleClass(cls) ? 2 : 1;
  return rows.map((row, k) => {
    const avg = conductItem(row)?.average ?? null;
    return { label: `T${k + 1}`, text: avg === null ? '—' : `${averageText(avg * factor)} / 20` };
  });
}
