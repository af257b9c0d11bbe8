// The operations journal as data: the entry, its chain value (SHA-256 over the previous value and
// the entry), the trimming beyond 5000 entries, the verification, the CSV export and the filters
// of the journal page. journal.js binds these to the current document, user, page and workstation.
import { sha256HexOf, subtleOf } from '../sha256.js';
import { compareFr, foldText, formatDateFr, isoDate } from '../values.js';

export const JOURNAL_LIMIT = 5000;
export const JOURNAL_TRIM = 500;
export const PAGE_ROWS = 1000;
// The chain text lists these members in this order, absent ones left out.
export const CHAIN_MEMBERS = ['t', 'u', 'a', 'd', 'm', 'i', 'r', 'o', 'oid', 'old', 'nw'];

/*
 * context: { t (ISO time), u (current login or ""), m (current page id or ""), i (workstation) }.
 * extra: { r, o, id (kept as oid), old, nw }, each optional, and u for entries written about an
 * account while nobody is logged in (password recovery, refused logins).
 */
export function makeEntry(context, action, detail, extra = {}) {
  const entry = {
    t: context.t,
    u: extra.u !== undefined ? String(extra.u) : context.u || '',
    a: String(action ?? ''),
    d: detail === undefined || detail === null ? '' : String(detail),
    m: context.m || '',
    i: context.i || '',
    r: extra.r || 'OK',
  };
  if (extra.o !== undefined) entry.o = extra.o;
  if (extra.id !== undefined) entry.oid = extra.id;
  if (extra.old !== undefined) entry.old = extra.old;
  if (extra.nw !== undefined) entry.nw = extra.nw;
  return entry;
}

export function chainText(entry) {
  const picked = {};
  for (const key of CHAIN_MEMBERS) if (entry[key] !== undefined) picked[key] = entry[key];
  return JSON.stringify(picked);
}

export function chainValue(previous, entry, subtle = subtleOf()) {
  return sha256HexOf(`${previous}|${chainText(entry)}`, subtle);
}

// The value an entry at this index is chained to.
export function previousValue(doc, index) {
  if (index === 0) return doc.jbase || '';
  return doc.journal[index - 1].h || '';
}

// Appends, then drops the 500 oldest once the list passes 5000; `jbase` keeps the chain value of
// the last dropped entry (unchanged when it has none). Returns the dropped entries.
export function appendEntry(doc, entry) {
  if (!Array.isArray(doc.journal)) doc.journal = [];
  doc.journal.push(entry);
  if (doc.journal.length <= JOURNAL_LIMIT) return [];
  const removed = doc.journal.splice(0, JOURNAL_TRIM);
  const last = removed[removed.length - 1];
  if (last.h) doc.jbase = last.h;
  else if (doc.jbase === undefined) doc.jbase = '';
  return removed;
}

/*
 * The chain steps, strictly one after another in order of writing.
 * onChained(doc): a value was set (schedule a save). onError(error): a step failed; its entry
 * stays without value and verification will name it.
 * Entries trimmed before their step ran (a burst of writes) are still valued, so that `jbase`
 * gets the value of the last trimmed entry as if the steps had kept up.
 */
export function createJournalChain({ subtle, onChained = () => {}, onError } = {}) {
  let queue = Promise.resolve();
  const trimmed = [];
  const digestOf = (previous, entry) => chainValue(previous, entry, subtle === undefined ? subtleOf() : subtle);

  async function valueTrimmed(doc, entry) {
    const block = trimmed.find((b) => b.doc === doc && b.entries.includes(entry));
    if (!block) return;
    const k = block.entries.indexOf(entry);
    entry.h = await digestOf(k > 0 ? block.entries[k - 1].h || '' : block.base, entry);
    if (k < block.entries.length - 1) return;
    trimmed.splice(trimmed.indexOf(block), 1);
    for (const later of trimmed) if (later.doc === doc && later.base === block.base) later.base = entry.h;
    if ((doc.jbase || '') === block.base) doc.jbase = entry.h;
    onChained(doc);
  }

  async function step(doc, entry) {
    const index = Array.isArray(doc.journal) ? doc.journal.indexOf(entry) : -1;
    if (index < 0) return valueTrimmed(doc, entry);
    entry.h = await digestOf(previousValue(doc, index), entry);
    onChained(doc);
  }

  // A failed step must not stop the ones behind it; its error goes to onError or stays listed.
  const failures = [];
  function report(error) {
    if (onError) onError(error);
    else failures.push(error);
  }

  return {
    append(doc, entry) {
      const base = doc.jbase || '';
      const removed = appendEntry(doc, entry);
      if (removed.length && !removed[removed.length - 1].h) trimmed.push({ doc, entries: removed, base });
      queue = queue.then(() => step(doc, entry)).catch(report);
      return entry;
    },
    // Resolves once every step queued so far has run.
    drain() {
      return queue;
    },
    failures() {
      return failures.slice();
    },
  };
}

export const formatJournalTime = (t) => {
  const date = new Date(t);
  return Number.isNaN(date.getTime()) ? String(t ?? '') : date.toLocaleString('fr-FR');
};

/*
 * Checks the chain in stored order: { ok, n (lines verified), legacy (lines without value at the
 * start), at (index of the first bad line, -1 when none), msg }. Never changes the journal.
 */
export async function verifyJournalEntries(doc, { subtle, formatTime = formatJournalTime } = {}) {
  const journal = Array.isArray(doc.journal) ? doc.journal : [];
  const use = subtle === undefined ? subtleOf() : subtle;
  let previous = doc.jbase || '';
  let n = 0;
  let legacy = 0;
  let seen = false;
  for (let index = 0; index < journal.length; index++) {
    const entry = journal[index] || {};
    const line = index + 1;
    if (!entry.h) {
      if (seen) {
        return { ok: false, n, legacy, at: index, msg: `Ligne ${line} sans empreinte au milieu du journal (ligne supprimée ou insérée).` };
      }
      legacy += 1;
      previous = '';
      continue;
    }
    seen = true;
    if ((await chainValue(previous, entry, use)) !== entry.h) {
      return {
        ok: false, n, legacy, at: index,
        msg: `Ligne ${line} (${formatTime(entry.t)}, ${entry.a}) modifiée ou déplacée : l'empreinte ne correspond plus.`,
      };
    }
    previous = entry.h;
    n += 1;
  }
  let msg = `${n} ligne(s) protégée(s) par empreinte, aucune altération détectée.`;
  if (legacy > 0) msg += ` ${legacy} ancienne(s) ligne(s) d'avant la V92 non protégée(s).`;
  return { ok: true, n, legacy, at: -1, msg };
}

// A copy sorted by time text; entries with the same time keep their order of writing.
export function sortedJournal(doc) {
  const journal = Array.isArray(doc.journal) ? doc.journal : [];
  return journal.map((entry, index) => ({ entry, index }))
    .sort((x, y) => (String(x.entry.t) < String(y.entry.t) ? -1 : String(x.entry.t) > String(y.entry.t) ? 1 : x.index - y.index))
    .map((x) => x.entry);
}

export const CSV_HEADER = ['Date', 'Utilisateur', 'Action', 'Détail', 'Module', 'Objet', 'ID objet', 'Ancienne valeur',
  'Nouvelle valeur', 'Installation', 'Résultat', 'Empreinte'];
const CSV_MEMBERS = ['t', 'u', 'a', 'd', 'm', 'o', 'oid', 'old', 'nw', 'i', 'r', 'h'];

// Numbers stay numbers, so that the CSV writer leaves a negative one as it is.
const cellText = (value) => {
  if (value === undefined || value === null) return '';
  if (typeof value === 'number') return value;
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
};

// Header and one row per entry in stored order, for the CSV writer.
export function journalCsvRows(journal) {
  return [CSV_HEADER, ...(journal || []).map((entry) => CSV_MEMBERS.map((key) => cellText(entry[key])))];
}

export const auditFileName = (today) => `journal_audit_${today}.csv`;

export const localDateOf = (t) => {
  const date = new Date(t);
  return Number.isNaN(date.getTime()) ? '' : isoDate(date);
};

function shiftDay(day, delta) {
  const [y, m, d] = day.split('-').map(Number);
  return isoDate(new Date(y, m - 1, d + delta));
}

// The period buttons of the journal page.
export function journalRange(kind, today) {
  if (kind === 'today') return { from: today, to: today };
  if (kind === '7') return { from: shiftDay(today, -6), to: today };
  if (kind === '30') return { from: shiftDay(today, -29), to: today };
  return { from: '', to: '' };
}

export function journalUsers(journal) {
  return [...new Set((journal || []).map((e) => e && e.u).filter(Boolean))].sort(compareFr);
}

/*
 * The journal page: criteria { search, from, to, user }; dates are compared with the entry's
 * local date. Returns { total, rows (newest first, at most `limit`), countText }.
 */
export function filterJournal(journal, criteria = {}, { limit = PAGE_ROWS, dateOf = localDateOf } = {}) {
  const search = foldText(String(criteria.search ?? '').trim());
  const { from = '', to = '', user = '' } = criteria;
  const matches = sortedJournal({ journal }).filter((e) => {
    if (user && e.u !== user) return false;
    if (from || to) {
      const day = dateOf(e.t);
      if (from && day < from) return false;
      if (to && day > to) return false;
    }
    return !search || foldText(`${e.a} ${e.d} ${e.u}`).includes(search);
  });
  const total = matches.length;
  let countText = `${total} opération(s)`;
  if (from || to) countText += ` · ${[from && `du ${formatDateFr(from)}`, to && `au ${formatDateFr(to)}`].filter(Boolean).join(' ')}`;
  if (total > limit) countText += ` — les ${limit} plus récentes sont affichées : réduisez la période`;
  return { total, rows: matches.reverse().slice(0, limit), countText };
}

export const stationSuffix = (code) => String(code ?? '').slice(-4);
