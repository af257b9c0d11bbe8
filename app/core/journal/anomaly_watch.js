// The failed consistency rules shown by the bell and the home page, kept for the document as it
// is (its identity and the store's change count): a page change reads them instead of checking
// the whole school again. A school too large for one slice is checked in slices of a few
// milliseconds between the page's own tasks, the first time too (a whole run of a large school
// would hold the first drawing after the login); until that run ends, the findings of the last
// run are shown, or none yet. No DOM here: the page passes its clock and its way of waiting.

export const SLICE_MS = 8;
// The checks of ages read the time: findings are not kept from one hour to the next.
const HOUR_MS = 3600000;

/*
 * source: { doc() → the document, count() → the store's change count, steps(doc, now) → a
 * generator of the checks (integrity_checks.js consistencySteps) returning the findings,
 * now() → ms since 1970, clock() → ms for the slices, later(fn) → runs fn in a later task,
 * done(failed, previous) → told when a run in slices ends }.
 */
export function createAnomalyWatch(source) {
  let known = null;   // { doc, count, hour, failed }
  let run = null;     // { doc, count, hour, steps }
  let scheduled = false;
  const stamp = () => ({ doc: source.doc(), count: source.count(), hour: Math.floor(source.now() / HOUR_MS) });
  const same = (a, b) => !!a && !!b && a.doc === b.doc && a.count === b.count && a.hour === b.hour;
  const failedOf = (findings) => findings.filter((c) => c.count > 0);

  // Runs the checks until they end (answers true) or the slice is used up.
  const advance = (limitMs) => {
    const start = source.clock();
    for (;;) {
      const step = run.steps.next();
      if (step.done) {
        known = { doc: run.doc, count: run.count, hour: run.hour, failed: failedOf(step.value) };
        run = null;
        return true;
      }
      if (source.clock() - start >= limitMs) return false;
    }
  };

  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    source.later(slice);
  };

  const slice = () => {
    scheduled = false;
    if (!run) return;
    // The document changed under the run: its findings would mix two states.
    if (!same(run, stamp())) {
      run = null;
      start();
    }
    const previous = known?.failed || null;
    if (advance(SLICE_MS)) source.done?.(known.failed, previous);
    else schedule();
  };

  function start() {
    const at = stamp();
    run = { ...at, steps: source.steps(at.doc, source.now()) };
  }

  return {
    /*
     * The failed rules of the document as it is when they could be checked within one slice (a
     * small school); otherwise those of the last run while a run in slices goes on, or null when
     * none has ended yet.
     */
    failed() {
      const at = stamp();
      if (same(known, at)) return known.failed;
      if (!same(run, at)) start();
      if (advance(SLICE_MS)) return known.failed;
      schedule();
      return known ? known.failed : null;
    },
    // True while the findings shown are those of an older state of the document.
    stale: () => !same(known, stamp()),
  };
}
