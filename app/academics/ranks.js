// Ranks with ties: equal averages (within 1e-9) share the rank of the first of them, so ties give
// 1, 2, 2, 4. Ranks use the unrounded averages.
export const RANK_EPSILON = 1e-9;

// Sets `rank` and `tied` on the rows that have an average (the others get rank 0) and answers
// those rows best first; equal averages keep the order of ROWS (class order).
export function rankRows(rows, averageOf = (row) => row.average) {
  const ranked = rows.filter((r) => typeof averageOf(r) === 'number' && Number.isFinite(averageOf(r)))
    .map((row, i) => ({ row, i }))
    .sort((a, b) => averageOf(b.row) - averageOf(a.row) || a.i - b.i)
    .map(({ row }) => row);
  for (const row of rows) {
    row.rank = 0;
    row.tied = false;
  }
  ranked.forEach((row, i) => {
    const previous = ranked[i - 1];
    row.rank = previous && Math.abs(averageOf(previous) - averageOf(row)) < RANK_EPSILON ? previous.rank : i + 1;
  });
  const perRank = new Map();
  for (const row of ranked) perRank.set(row.rank, (perRank.get(row.rank) || 0) + 1);
  for (const row of ranked) row.tied = perRank.get(row.rank) > 1;
  return ranked;
}

// "1er", "2e", "2e ex"; no rank, no text.
export function rankText(rank, tied) {
  if (!(rank > 0)) return '';
  return `${rank === 1 ? '1er' : `${rank}e`}${tied ? ' ex' : ''}`;
}

// Rank of ROW in one subject among ROWS: 1 + the students more than 1e-9 above; null without average.
export function subjectRank(rows, row, subjectId) {
  const averageIn = (r) => r.allItems.find((i) => i.subject.id === subjectId)?.average ?? null;
  const own = averageIn(row);
  if (own === null) return null;
  let above = 0;
  let same = 0;
  for (const other of rows) {
    const a = averageIn(other);
    if (a === null || other === row) continue;
    if (a - own > RANK_EPSILON) above += 1;
    else if (Math.abs(a - own) < RANK_EPSILON) same += 1;
  }
  return { rank: above + 1, tied: same > 0 };
}
