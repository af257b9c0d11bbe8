// Per-student sums of the payments, built in one pass when the list is long enough for a page of
// 2,000 balances to matter. The sums stay valid while the list, its length and the save counter
// are unchanged, and are dropped when the current pass of work ends (endOfPass schedules that).

export const CACHE_FROM = 400;

const counts = (p) => p && !p.annule;

export function paidTotals(payments) {
  const sums = new Map();
  for (const p of payments || []) {
    if (!counts(p)) continue;
    const n = Number(p.montant);
    if (!Number.isFinite(n)) continue;
    sums.set(p.studentId, (sums.get(p.studentId) || 0) + n);
  }
  return sums;
}

export function directPaid(payments, studentId) {
  let sum = 0;
  for (const p of payments || []) {
    if (!counts(p) || p.studentId !== studentId) continue;
    const n = Number(p.montant);
    if (Number.isFinite(n)) sum += n;
  }
  return sum;
}

// endOfPass(fn): runs fn once the current pass is over (the page passes a zero timeout); without
// it the sums are kept until the list or the counter changes.
export function createPaidCache(endOfPass = null) {
  let held = null;
  let builds = 0;
  const drop = () => { held = null; };
  return {
    paid(payments, studentId, stamp) {
      const list = Array.isArray(payments) ? payments : [];
      if (list.length < CACHE_FROM) return directPaid(list, studentId);
      if (!held || held.list !== list || held.length !== list.length || held.stamp !== stamp) {
        held = { list, length: list.length, stamp, sums: paidTotals(list) };
        builds += 1;
        if (endOfPass) endOfPass(drop);
      }
      return held.sums.get(studentId) || 0;
    },
    builds: () => builds,
    drop,
  };
}
