// Bank and mobile-money statements checked line by line against the school's operations: the
// statement file read (CSV of any bank: separators, quotes, headers, dates, amounts written the
// French or the English way), lines added by hand, matched to operations, set aside, undone, and
// the statement closed with its figures frozen. Nothing is matched without the user.
import { requireRight } from '../core/accounts/rights.js';
import { fail, list, ensure, text, login, finHistory } from './records.js';
import { formatMoney } from '../core/values.js';
import { CASH_RIGHTS, accountOf, ops, solde, moneyRecords, cashSettings, recordMovement } from './cash_logic.js';

export const STATEMENT_TEXTS = {
  period: 'Période invalide.',
  balances: 'Soldes obligatoires.',
  overlap: 'Ce compte a déjà un relevé qui recouvre cette période.',
  badAmount: 'Montant invalide.',
  outside: 'La date doit être dans la période du relevé.',
  same: 'Une ligne identique existe déjà.',
  noOps: 'Sélectionnez au moins une opération.',
  gone: 'Cette ligne n\'est plus disponible.',
  taken: 'Une opération est déjà rapprochée.',
  inexact: 'Un motif est obligatoire : la correspondance n\'est pas exacte.',
  reason: 'Motif obligatoire.',
  closed: 'Ce relevé est clôturé.',
  nothing: 'Analysez d\'abord : aucune ligne valide.',
  notClosed: 'Ce relevé n\'est pas clôturé.',
  badValue: 'Valeur invalide.',
};

const fold = (v) => String(v ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');

const history = (doc, ctx, type, detail) => finHistory(doc, ctx, 'Caisses', type, detail);

export const statements = (doc) => list(doc, 'releves');
export const linesOf = (doc, id) => list(doc, 'lignesReleve').filter((l) => l.releve === id);
const activeMatches = (doc) => list(doc, 'rapprochements').filter((r) => r.etat === 'actif');

// ---------------------------------------------------------------- reading a statement file

// "2026-12-05", or day, month and four-digit year separated by "/", "-" or "." → ISO, else "".
export function statementDate(value) {
  const t = text(value);
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  if (m) return `${m[1]}-${m[2]}-${m[3]}`;
  m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/.exec(t);
  if (!m) return '';
  const [d, mo] = [Number(m[1]), Number(m[2])];
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return '';
  return `${m[3]}-${String(mo).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}

/*
 * A statement amount as a whole number of francs, or null: spaces, "FCFA" and "XOF" dropped, "−"
 * read as "-"; dots as thousands (1.250.000), a comma as decimal mark (1.250,50 or 12,5), commas
 * as thousands with a decimal point (1,250,000.00).
 */
export function statementAmount(value) {
  let t = String(value ?? '').replace(/[\s\u00a0\u202f]/g, '').replace(/FCFA|XOF/gi, '').replace(/−/g, '-');
  if (!t) return null;
  if (/^-?\d{1,3}(\.\d{3})+$/.test(t)) t = t.replace(/\./g, '');
  else if (/^-?\d{1,3}(\.\d{3})*,\d+$/.test(t) || /^-?\d+,\d+$/.test(t)) t = t.replace(/\./g, '').replace(',', '.');
  else if (/^-?\d{1,3}(,\d{3})+(\.\d+)?$/.test(t)) t = t.replace(/,/g, '');
  if (!/^-?\d+(\.\d+)?$/.test(t)) return null;
  const n = Number(t);
  return Number.isInteger(n) ? n : null;
}

function splitLine(line) {
  const sep = line.includes(';') ? ';' : line.includes('\t') ? '\t' : ',';
  const out = [];
  let cur = '';
  let quoted = false;
  for (let i = 0; i < line.length; i += 1) {
    const ch = line[i];
    if (quoted) {
      if (ch === '"' && line[i + 1] === '"') { cur += '"'; i += 1; } else if (ch === '"') quoted = false; else cur += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === sep) { out.push(cur.trim()); cur = ''; } else cur += ch;
  }
  out.push(cur.trim());
  return out;
}

function headerColumns(cells) {
  const f = cells.map(fold);
  const find = (test) => f.findIndex(test);
  return {
    date: find((h) => h.includes('date')),
    lib: find((h) => /libell|descr|detail|objet|motif|nature/.test(h)),
    ref: find((h) => /ref|transaction|n°|num/.test(h)),
    amount: find((h) => h.startsWith('montant') || /amount|valeur/.test(h)),
    debit: find((h) => /debit|sortie|retrait/.test(h)),
    credit: find((h) => /credit|entree|depot/.test(h)),
  };
}

const sameLine = (a, b) => a.date === b.date && a.montant === b.montant && text(a.ref) === text(b.ref) && text(a.libelle) === text(b.libelle);

/*
 * Reads a statement file against STATEMENT (its period) and the lines it already has:
 * { valid: [{date, libelle, ref, montant}], invalid: [text], duplicates: [text] }.
 */
export function readStatementFile(content, statement, existing = []) {
  const lines = String(content ?? '').replace(/^\uFEFF/, '').split(/\r?\n/).map((l, i) => ({ n: i + 1, raw: l })).filter((l) => l.raw.trim());
  const out = { valid: [], invalid: [], duplicates: [] };
  if (!lines.length) return out;
  let cols = { date: 0, lib: 1, ref: 2, amount: 3, debit: -1, credit: -1 };
  const first = splitLine(lines[0].raw);
  if (!statementDate(first[0])) {
    cols = headerColumns(first);
    if (cols.amount < 0 && cols.debit < 0 && cols.credit < 0) cols.amount = 3;
    lines.shift();
  }
  const seen = [...existing];
  for (const { n, raw } of lines) {
    const cells = splitLine(raw);
    const cell = (i) => (i >= 0 ? cells[i] ?? '' : '');
    const date = statementDate(cell(cols.date));
    let montant = null;
    if (cols.debit >= 0 || cols.credit >= 0) {
      // An empty side is 0; a side written with letters spoils the line rather than counting as 0.
      const side = (i) => (text(cell(i)) ? statementAmount(cell(i)) : 0);
      const d = side(cols.debit);
      const c = side(cols.credit);
      montant = d === null || c === null || (d && c) || (!d && !c) ? null : c - Math.abs(d);
    } else montant = statementAmount(cell(cols.amount));
    if (!date || montant === null || montant === 0) { out.invalid.push(`Ligne ${n} : ${raw}`); continue; }
    if (date < statement.du || date > statement.au) { out.invalid.push(`Ligne ${n} : date hors période — ${raw}`); continue; }
    const line = { date, libelle: cell(cols.lib), ref: cell(cols.ref), montant };
    if (seen.some((s) => sameLine(s, line))) { out.duplicates.push(`Ligne ${n} : ${raw}`); continue; }
    seen.push(line);
    out.valid.push(line);
  }
  return out;
}

export const analysisText = (r) => `${r.valid.length} ligne(s) valide(s), ${r.invalid.length} invalide(s), ${r.duplicates.length} doublon(s) ignoré(s).`;

// ---------------------------------------------------------------- statements and lines

export function newStatement(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  const account = accountOf(doc, values.compte);
  if (!account || account.type === 'especes') return fail('Compte introuvable.');
  const du = text(values.du);
  const au = text(values.au);
  if (!du || !au || du > au) return fail(STATEMENT_TEXTS.period);
  const start = statementAmount(values.soldeDebut);
  const end = statementAmount(values.soldeFin);
  if (start === null || end === null) return fail(STATEMENT_TEXTS.balances);
  if (statements(doc).some((s) => s.compte === account.id && s.du <= au && s.au >= du)) return fail(STATEMENT_TEXTS.overlap);
  const statement = { id: ctx.newId(), compte: account.id, du, au, soldeDebut: start, soldeFin: end, statut: 'ouvert', creeLe: ctx.today, creePar: login(ctx) };
  ensure(doc, 'releves').push(statement);
  return { ok: true, statement, journal: [history(doc, ctx, 'Relevé créé', `${account.nom} · ${du} → ${au}`)] };
}

function openStatement(doc, id) {
  const s = statements(doc).find((x) => x.id === id);
  if (!s) return { error: 'Relevé introuvable.' };
  if (s.statut !== 'ouvert') return { error: STATEMENT_TEXTS.closed };
  return { s };
}

export function addLine(doc, ctx, { releve, date, libelle, ref, sens, montant }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  const { s, error } = openStatement(doc, releve);
  if (!s) return fail(error);
  const amount = statementAmount(montant);
  if (!(amount > 0)) return fail(STATEMENT_TEXTS.badAmount);
  const d = text(date) || s.au;
  if (d < s.du || d > s.au) return fail(STATEMENT_TEXTS.outside);
  const line = { date: d, libelle: text(libelle), ref: text(ref), montant: sens === 'debit' ? -amount : amount };
  if (linesOf(doc, s.id).some((l) => sameLine(l, line))) return fail(STATEMENT_TEXTS.same);
  ensure(doc, 'lignesReleve').push({ id: ctx.newId(), releve: s.id, ...line, statut: 'non_rapprochee', creePar: login(ctx), import: false });
  return { ok: true, journal: [history(doc, ctx, 'Ligne de relevé ajoutée', `${line.date} ${formatMoney(line.montant)} ${line.libelle}`)] };
}

export function importLines(doc, ctx, releve, analysis) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  const { s, error } = openStatement(doc, releve);
  if (!s) return fail(error);
  if (!analysis?.valid?.length) return fail(STATEMENT_TEXTS.nothing);
  for (const line of analysis.valid) ensure(doc, 'lignesReleve').push({ id: ctx.newId(), releve: s.id, ...line, statut: 'non_rapprochee', creePar: login(ctx), import: true });
  return { ok: true, journal: [history(doc, ctx, 'Relevé importé', `${accountOf(doc, s.compte)?.nom || ''} · ${analysis.valid.length} ligne(s)`)] };
}

// The account's operations not in an active match, the suggested ones first (same amount within
// the date window, or the same non-empty reference), then by distance of date; 80 at most.
export function candidates(doc, line) {
  const s = statements(doc).find((x) => x.id === line.releve);
  const account = s && accountOf(doc, s.compte);
  if (!account) return [];
  const taken = new Set(activeMatches(doc).flatMap((r) => (r.ops || []).map((o) => `${o.t}|${o.id}`)));
  const windowDays = cashSettings(doc).fen;
  const days = (a, b) => Math.abs(Date.parse(`${a}T00:00:00Z`) - Date.parse(`${b}T00:00:00Z`)) / 86400000;
  return ops(doc, account, '', moneyRecords(doc)).filter((o) => !taken.has(`${o.t}|${o.id}`)).map((o) => ({
    ...o, suggested: (o.m === line.montant && days(o.date, line.date) <= windowDays) || (!!text(line.ref) && text(o.ref) === text(line.ref)),
    distance: days(o.date, line.date),
  })).sort((a, b) => Number(b.suggested) - Number(a.suggested) || a.distance - b.distance).slice(0, 80);
}

export function matchLine(doc, ctx, { ligne, chosen, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  if (!chosen?.length) return fail(STATEMENT_TEXTS.noOps);
  const line = list(doc, 'lignesReleve').find((l) => l.id === ligne);
  const s = line && statements(doc).find((x) => x.id === line.releve);
  if (!line || line.statut !== 'non_rapprochee' || s?.statut !== 'ouvert') return fail(STATEMENT_TEXTS.gone);
  const available = new Map(candidates(doc, line).map((o) => [`${o.t}|${o.id}`, o]));
  const picked = chosen.map((key) => available.get(key));
  if (picked.some((o) => !o)) return fail(STATEMENT_TEXTS.taken);
  const reason = text(motif);
  if (!isExact(line, picked) && !reason) return fail(STATEMENT_TEXTS.inexact);
  const { exact, total } = recordMatch(doc, ctx, s, line, picked, reason);
  const detail = `${accountOf(doc, s.compte)?.nom || ''} · ligne ${line.date} ${formatMoney(line.montant)} ↔ ${picked.length} opération(s) ${formatMoney(total)}`
    + (exact ? ' · correspondance exacte confirmée' : ` · motif : ${reason}`);
  return { ok: true, journal: [history(doc, ctx, 'Rapprochement', detail)] };
}

// Exactly one operation of the line's amount, both carrying the same non-empty reference.
const isExact = (line, picked) => picked.length === 1 && picked[0].m === line.montant && !!text(line.ref) && text(picked[0].ref) === text(line.ref);

function recordMatch(doc, ctx, s, line, picked, reason) {
  const total = picked.reduce((a, o) => a + o.m, 0);
  const exact = isExact(line, picked);
  ensure(doc, 'rapprochements').push({
    id: ctx.newId(), ligne: line.id, releve: s.id, ops: picked.map((o) => ({ t: o.t, id: o.id, m: o.m, lib: o.lib })), total, ecart: line.montant - total,
    exact, motif: reason, par: login(ctx), le: ctx.today, heure: ctx.time || '', etat: 'actif',
  });
  line.statut = 'rapprochee';
  return { exact, total };
}

/*
 * The bank's own fee or interest that the school had not recorded: a "frais" movement out of the
 * account for a debit line, an "interet" movement into it for a credit line, dated as the line,
 * with its reference, and the line matched to it at once.
 */
export function movementFromLine(doc, ctx, { ligne, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.movement, ctx.hooks || {})) return fail('');
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  const line = list(doc, 'lignesReleve').find((l) => l.id === ligne);
  const s = line && statements(doc).find((x) => x.id === line.releve);
  if (!line || line.statut !== 'non_rapprochee' || s?.statut !== 'ouvert') return fail(STATEMENT_TEXTS.gone);
  const account = accountOf(doc, s.compte);
  if (!account) return fail('Compte introuvable.');
  const out = line.montant < 0;
  const reason = text(motif) || defaultLineReason(line);
  const mv = recordMovement(doc, ctx, {
    date: line.date, type: out ? 'frais' : 'interet', de: out ? account.id : '', vers: out ? '' : account.id,
    montant: Math.abs(line.montant), motif: reason, ref: text(line.ref), deLigne: line.id,
  });
  const op = { t: 'mouvements', id: mv.id, m: line.montant, lib: reason, ref: mv.ref };
  recordMatch(doc, ctx, s, line, [op], `Mouvement créé à partir de la ligne du relevé : ${reason}`);
  const detail = `${account.nom} · ${out ? 'Frais bancaires' : 'Intérêt'} ${formatMoney(mv.montant)} du ${line.date} · ${reason}`;
  return { ok: true, movement: mv, journal: [history(doc, ctx, 'Mouvement créé depuis un relevé', detail)] };
}

export const defaultLineReason = (line) => `${line.montant < 0 ? 'Frais' : 'Intérêt'} figurant sur le relevé : ${text(line.libelle)}`;

export function undoMatch(doc, ctx, { ligne, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.cancel, ctx.hooks || {})) return fail('');
  const reason = text(motif);
  if (!reason) return fail(STATEMENT_TEXTS.reason);
  const match = activeMatches(doc).find((r) => r.ligne === ligne);
  const line = list(doc, 'lignesReleve').find((l) => l.id === ligne);
  if (!line || (!match && line.statut !== 'ecartee')) return fail(STATEMENT_TEXTS.gone);
  const { s, error } = openStatement(doc, line.releve);
  if (!s) return fail(error);
  // A line set aside comes back the same way as a matched one.
  if (match) Object.assign(match, { etat: 'defait', defPar: login(ctx), defLe: ctx.today, defMotif: reason });
  line.statut = 'non_rapprochee';
  const what = match ? '' : ' · ligne écartée reprise';
  return { ok: true, journal: [history(doc, ctx, 'Rapprochement défait', `${line.date} ${formatMoney(line.montant)}${what} · ${reason}`)] };
}

export function setLineAside(doc, ctx, { ligne, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  const reason = text(motif);
  if (!reason) return fail(STATEMENT_TEXTS.reason);
  const line = list(doc, 'lignesReleve').find((l) => l.id === ligne && l.statut === 'non_rapprochee');
  if (!line) return fail(STATEMENT_TEXTS.gone);
  Object.assign(line, { statut: 'ecartee', motif: reason, ecartePar: login(ctx), ecarteLe: ctx.today });
  return { ok: true, journal: [history(doc, ctx, 'Ligne écartée', `${line.date} ${formatMoney(line.montant)} · ${reason}`)] };
}

// The statement's figures: computed balance at its end, difference, unmatched lines and operations.
export function statementFigures(doc, s) {
  const account = accountOf(doc, s.compte);
  const records = moneyRecords(doc);
  const calc = account ? solde(doc, account, s.au, records) : 0;
  const matched = new Set(activeMatches(doc).flatMap((r) => (r.ops || []).map((o) => `${o.t}|${o.id}`)));
  const opsLeft = account ? ops(doc, account, s.au, records).filter((o) => o.date >= s.du && !matched.has(`${o.t}|${o.id}`)) : [];
  return { calc, ecart: s.soldeFin - calc, nl: linesOf(doc, s.id).filter((l) => l.statut === 'non_rapprochee').length, no: opsLeft.length, opsLeft };
}

export function closeStatement(doc, ctx, { id, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.reconcile, ctx.hooks || {})) return fail('');
  const { s, error } = openStatement(doc, id);
  if (!s) return fail(error);
  const f = statementFigures(doc, s);
  const reason = text(motif);
  if ((f.ecart !== 0 || f.nl || f.no) && !reason) return fail(STATEMENT_TEXTS.reason);
  Object.assign(s, { statut: 'cloture', clotLe: ctx.today, clotPar: login(ctx), snap: { calc: f.calc, ecart: f.ecart, nl: f.nl, no: f.no, motif: reason } });
  return { ok: true, journal: [history(doc, ctx, 'Relevé clôturé', `${accountOf(doc, s.compte)?.nom || ''} · écart ${formatMoney(f.ecart)}`)] };
}

export function reopenStatement(doc, ctx, { id, motif }) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.cancel, ctx.hooks || {})) return fail('');
  const s = statements(doc).find((x) => x.id === id);
  if (!s) return fail('Relevé introuvable.');
  if (s.statut !== 'cloture') return fail(STATEMENT_TEXTS.notClosed);
  const reason = text(motif);
  if (!reason) return fail(STATEMENT_TEXTS.reason);
  Object.assign(s, { statut: 'ouvert', reouvLe: ctx.today, reouvPar: login(ctx) });
  return { ok: true, journal: [history(doc, ctx, 'Relevé rouvert', `${accountOf(doc, s.compte)?.nom || ''} · ${s.du} → ${s.au} · ${reason}`)] };
}

// The days either side of a line within which an operation of its amount is suggested.
export function saveMatchWindow(doc, ctx, value) {
  if (!requireRight(doc, ctx.user, CASH_RIGHTS.manage, ctx.hooks || {})) return fail('');
  const raw = text(value);
  const n = Number(raw);
  if (!/^\d+$/.test(raw) || !Number.isSafeInteger(n)) return fail(STATEMENT_TEXTS.badValue);
  if (!doc.cfgCaisses || typeof doc.cfgCaisses !== 'object') doc.cfgCaisses = {};
  doc.cfgCaisses.fen = n;
  return { ok: true, journal: [history(doc, ctx, 'Réglage rapprochement', `fenêtre de suggestion : ${n} jour(s)`)], notice: 'Fenêtre enregistrée.' };
}
