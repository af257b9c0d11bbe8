// Payment families: brothers and sisters of any classes grouped so that one sum paid for all of
// them is split among them. The split makes ordinary payment lines, one per child with its own
// receipt number, tied by a group id, so that every figure of the fee schedule keeps working per
// student and each child's receipt can be cancelled on its own.
//
// Operations take (doc, ctx, …) like those of payments_logic.js and answer the same records.
import { nextCounterIn } from '../core/store/document.js';
import { requireRight } from '../core/accounts/rights.js';
import { compareFr, foldText, formatMoney } from '../core/values.js';
import { studentName } from '../core/shell/search_logic.js';
import { guardianName, linkActive } from '../academics/families_logic.js';
import { balanceOf, classOf, dueOf, paidOf } from './fees_logic.js';
import { PAY_RIGHT, needsReference, nextReceiptNumber, receiptNo, TEXTS as PAY_TEXTS } from './payments_logic.js';

export const STRATEGIES = [
  ['ordre', 'Solder dans l\'ordre (classe la plus haute d\'abord)'],
  ['prop', 'Proportionnel au reste de chacun'],
  ['egal', 'Parts égales (plafonnées au reste)'],
  ['manuel', 'Je règle moi-même la part de chaque enfant'],
];

export const TEXTS = {
  noChild: 'Cette famille n\'a plus d\'enfant.',
  noAmount: 'Indiquez le montant versé.',
  overFamily: (sum, rest) => `Le total (${formatMoney(sum)}) dépasse le reste à payer de la famille (${formatMoney(rest)}). Enregistrer quand même ?`,
  surplus: (s) => `Attention : ${formatMoney(s)} dépassent ce que la famille doit encore ; le surplus est ajouté à l'enfant le plus âgé (trop-perçu).`,
  overWarning: 'Attention : le total dépasse le reste à payer de la famille.',
  noName: 'Donnez un nom à la famille.',
  noChildren: 'Ajoutez au moins un enfant.',
  oneChild: 'Une famille n\'a qu\'un enfant. Enregistrer quand même ?',
  elsewhere: (name) => `${name} est déjà dans une autre famille.`,
  saved: 'Famille enregistrée.',
  doubled: 'Ce paiement de la famille vient d\'être enregistré (double validation évitée).',
};

const list = (doc, key) => (doc && Array.isArray(doc[key]) ? doc[key].filter(Boolean) : []);
export const families = (doc) => list(doc, 'famPay');
export const familyCode = (n) => 'FA-' + String(n).padStart(4, '0');

export const famOf = (doc, studentId) => families(doc).find((f) => Array.isArray(f.eleves) && f.eleves.includes(studentId)) || null;

/*
 * The active families of the parents' directory that have children, for "Importer les enfants d'une
 * famille du portail des parents…": { id, label, name, students } where students are the students
 * linked to a guardian of the family who is not archived, through a link that is not closed.
 */
export function directoryFamilies(doc, today) {
  const students = new Set(list(doc, 'students').map((s) => s.id));
  const byGuardian = new Map();
  for (const link of list(doc, 'liens')) {
    if (!linkActive(link, today) || !students.has(link.studentId)) continue;
    if (!byGuardian.has(link.parId)) byGuardian.set(link.parId, []);
    byGuardian.get(link.parId).push(link.studentId);
  }
  const guardians = new Map();
  for (const g of list(doc, 'responsables')) {
    if (g.statut === 'archive') continue;
    if (!guardians.has(g.famId)) guardians.set(g.famId, []);
    guardians.get(g.famId).push(g);
  }
  return list(doc, 'familles').filter((f) => f.statut === 'active').map((f) => {
    const own = guardians.get(f.id) || [];
    const ids = [...new Set(own.flatMap((g) => byGuardian.get(g.id) || []))];
    return { id: f.id, label: [f.fam, own.map(guardianName).join(', ')].filter(Boolean).join(' — '), name: String(own[0]?.nom ?? '').trim().toUpperCase(), students: ids };
  }).filter((f) => f.students.length);
}

// The children a directory family adds to the payment family FAM_ID being edited: those not chosen
// yet and in no other payment family.
export function importableChildren(doc, directoryFamily, chosen, famId) {
  return directoryFamily.students.filter((id) => {
    if (chosen.includes(id)) return false;
    const other = famOf(doc, id);
    return !other || other.id === famId;
  });
}

// The other children of a student's family, for the line "Même famille : …" of the payment dialog.
export function sameFamilyText(doc, studentId) {
  const f = famOf(doc, studentId);
  if (!f) return '';
  const others = childrenOf(doc, f).filter((s) => s.id !== studentId);
  if (!others.length) return '';
  return `Même famille : ${others.map((s) => `${studentName(s)} (${classOf(doc, s)?.lib || ''})`).join(', ')}`;
}

// "Classe la plus haute d'abord": level descending (no level counts −1), then display name.
export function childOrder(doc) {
  const level = (s) => {
    const v = classOf(doc, s)?.niveau;
    return v === undefined || v === null || v === '' || !Number.isFinite(Number(v)) ? -1 : Number(v);
  };
  return (a, b) => level(b) - level(a) || compareFr(studentName(a), studentName(b));
}

// The family's students that still exist, eldest first.
export function childrenOf(doc, family) {
  const byId = new Map(list(doc, 'students').map((s) => [s.id, s]));
  return (family?.eleves || []).map((id) => byId.get(id)).filter(Boolean).sort(childOrder(doc));
}

export const resteOf = (doc, child, stamp) => Math.max(0, Math.round(balanceOf(doc, child, stamp)));

/*
 * CHILDREN: [{ id, need }] already in the family's order. Answers { out: Map id → share, surplus };
 * the surplus is already inside the eldest child's share. Any strategy but "prop" and "egal" is
 * "ordre".
 */
export function allocate(children, amount, strategy) {
  const out = new Map(children.map((c) => [c.id, 0]));
  const total = Math.max(0, Math.round(Number(amount) || 0));
  if (!total || !children.length) return { out, surplus: 0 };
  const need = (c) => Math.max(0, Math.round(Number(c.need) || 0));
  const add = (c, v) => out.set(c.id, out.get(c.id) + v);
  let q = total;
  if (strategy === 'prop') {
    const sum = children.reduce((a, c) => a + need(c), 0);
    if (sum > 0) {
      const placed = Math.min(total, sum);
      let given = 0;
      for (const c of children) {
        const v = Math.floor((placed * need(c)) / sum);
        add(c, v);
        given += v;
      }
      let left = placed - given;
      for (const c of children) {
        if (left <= 0) break;
        if (out.get(c.id) < need(c)) { add(c, 1); left -= 1; }
      }
      for (const c of children) {
        if (left <= 0) break;
        const v = Math.min(left, need(c) - out.get(c.id));
        if (v > 0) { add(c, v); left -= v; }
      }
      q = total - placed;
    }
  } else if (strategy === 'egal') {
    let candidates = children.filter((c) => need(c) > 0);
    const open = (c) => need(c) - out.get(c.id);
    const steps = [500, 250, 100, 50, 25, 10, 5, 1];
    const step = candidates.length ? steps.find((s) => total % s === 0 && s <= total / candidates.length) || 1 : 1;
    for (let round = 0; round < 50 && q > 0 && candidates.length; round += 1) {
      const share = Math.floor(q / candidates.length / step) * step;
      if (share >= step) {
        for (const c of candidates) {
          const v = Math.min(share, open(c), q);
          add(c, v);
          q -= v;
        }
      } else {
        let anyone = false;
        for (const c of candidates) {
          if (q <= 0) break;
          const v = Math.min(q < step ? q : step, open(c), q);
          if (v > 0) { add(c, v); q -= v; anyone = true; }
        }
        if (!anyone) break;
      }
      candidates = candidates.filter((c) => open(c) > 0);
    }
  } else {
    for (const c of children) {
      if (q <= 0) break;
      const v = Math.min(q, need(c));
      add(c, v);
      q -= v;
    }
  }
  if (q > 0) add(children[0], q);
  return { out, surplus: q };
}

// The warning line under the table of shares.
export function shareWarning(surplus, sharesTotal, familyRest) {
  if (surplus > 0) return TEXTS.surplus(surplus);
  if (sharesTotal > familyRest) return TEXTS.overWarning;
  return '';
}

// The lines of one family payment, first child first.
export const groupLines = (doc, groupId) => list(doc, 'payments').filter((p) => p.famPay && p.famPay === groupId);

// Only the first line of each family payment (one entry per operation).
export function dedupe(payments) {
  const seen = new Set();
  return payments.filter((p) => {
    if (!p?.famPay) return true;
    if (seen.has(p.famPay)) return false;
    seen.add(p.famPay);
    return true;
  });
}

// The family's payments grouped by operation, highest receipt number first.
export function familyGroups(doc, family) {
  const groups = new Map();
  for (const p of list(doc, 'payments')) {
    if (!p.famPay || p.fam !== family.id) continue;
    if (!groups.has(p.famPay)) groups.set(p.famPay, []);
    groups.get(p.famPay).push(p);
  }
  return [...groups.values()].map((lines) => lines.sort((a, b) => (a.recu || 0) - (b.recu || 0)))
    .sort((a, b) => (b[0].recu || 0) - (a[0].recu || 0));
}

export function receiptSpan(lines) {
  const nos = lines.map((p) => p.recu).filter((n) => n !== undefined).sort((a, b) => a - b);
  if (!nos.length) return '';
  const first = receiptNo({ recu: nos[0] });
  return nos.length > 1 ? `${first} à ${receiptNo({ recu: nos[nos.length - 1] })}` : first;
}

// What the family owes, has paid and still owes, and each child's remainder.
export function familyFigures(doc, family, stamp) {
  const children = childrenOf(doc, family);
  const due = children.reduce((a, s) => a + dueOf(doc, s), 0);
  const paid = children.reduce((a, s) => a + paidOf(doc, s.id, stamp), 0);
  const rest = children.reduce((a, s) => a + resteOf(doc, s, stamp), 0);
  return { children, due, paid, rest };
}

function refused(error) {
  return { ok: false, error, journal: [] };
}

const cleanShares = (shares) => Object.entries(shares || {})
  .map(([id, v]) => [id, Math.max(0, Math.round(Number(v) || 0))]).filter(([, v]) => v > 0);

/*
 * The checks of "Enregistrer et afficher le reçu": { error } at the first failure, else the
 * questions to ask. VALUES: { famId, shares: { studentId: amount }, motif, mode, date, ref }.
 */
export function familyChecks(doc, values, stamp) {
  const family = families(doc).find((f) => f.id === values.famId);
  const children = family ? childrenOf(doc, family) : [];
  if (!children.length) return { error: TEXTS.noChild };
  const ids = new Set(children.map((s) => s.id));
  const shares = cleanShares(values.shares).filter(([id]) => ids.has(id));
  if (!shares.length) return { error: TEXTS.noAmount };
  const ref = String(values.ref ?? '').trim();
  if (needsReference(values.mode) && !ref) return { error: PAY_TEXTS.needRef(values.mode) };
  const questions = [];
  if (ref) {
    const same = list(doc, 'payments').find((p) => !p.annule && p.ref && foldText(p.ref) === foldText(ref));
    if (same) questions.push(PAY_TEXTS.refExists(ref, receiptNo(same)));
  }
  const total = shares.reduce((a, [, v]) => a + v, 0);
  const rest = children.reduce((a, s) => a + resteOf(doc, s, stamp), 0);
  if (total > rest) questions.push(TEXTS.overFamily(total, rest));
  const order = children.map((s) => s.id);
  shares.sort((a, b) => order.indexOf(a[0]) - order.indexOf(b[0]));
  return { error: '', questions, family, children, shares, total, rest };
}

/*
 * One line per child with a share, each with the next receipt number, in the family's order, all
 * under one new group id. The right is checked here, and the guard refuses the same family and
 * total saved less than four seconds ago (a double click, or Enter held down).
 */
export function recordFamilyPayment(doc, ctx, values, guard, nowMs) {
  if (!requireRight(doc, ctx.user, PAY_RIGHT, ctx.hooks)) return refused('');
  const check = familyChecks(doc, values, ctx.stamp);
  if (check.error) return refused(check.error);
  const guardKey = `famille:${check.family.id}`;
  if (guard && guard.recent(guardKey, check.total, nowMs)) return refused(TEXTS.doubled);
  const group = ctx.newId();
  const ref = String(values.ref ?? '').trim();
  if (!Array.isArray(doc.payments)) doc.payments = [];
  const lines = check.shares.map(([studentId, montant]) => {
    const p = { id: ctx.newId(), date: values.date || ctx.today, studentId, montant, motif: values.motif || '', mode: values.mode || 'Espèces' };
    if (ref) p.ref = ref;
    p.recu = nextReceiptNumber(doc);
    p.par = ctx.user?.login || '';
    p.famPay = group;
    p.fam = check.family.id;
    doc.payments.push(p);
    return p;
  });
  if (guard) guard.mark(guardKey, check.total, nowMs);
  return {
    ok: true, lines, group, notice: '',
    journal: [{ action: 'Paiement famille',
      detail: `${receiptSpan(lines)} ${check.family.nom} ${formatMoney(check.total)} (${lines.length} enfant(s))`,
      extra: { o: 'paiement', id: group, nw: check.total } }],
  };
}

// ------------------------------------------------------------------ the family editor

const clip = (v, n) => String(v ?? '').trim().slice(0, n);

// VALUES: { id (empty for a new family), nom, payeur, tel, eleves }; the confirmation for a single
// child has been answered by then.
export function familyProblem(doc, values) {
  if (!clip(values.nom, 80)) return TEXTS.noName;
  const eleves = [...new Set(values.eleves || [])];
  if (!eleves.length) return TEXTS.noChildren;
  for (const id of eleves) {
    const other = famOf(doc, id);
    if (other && other.id !== values.id) {
      const s = list(doc, 'students').find((x) => x.id === id);
      return TEXTS.elsewhere(s ? studentName(s) : id);
    }
  }
  return '';
}

export function saveFamily(doc, ctx, values) {
  if (!requireRight(doc, ctx.user, PAY_RIGHT, ctx.hooks)) return refused('');
  const problem = familyProblem(doc, values);
  if (problem) return refused(problem);
  if (!Array.isArray(doc.famPay)) doc.famPay = [];
  let family = values.id ? doc.famPay.find((f) => f && f.id === values.id) : null;
  const created = !family;
  if (created) {
    family = { id: ctx.newId(), code: familyCode(nextCounterIn(doc, 'fp')), cree: ctx.today, par: ctx.user?.login || '' };
    doc.famPay.push(family);
  }
  Object.assign(family, {
    nom: clip(values.nom, 80), payeur: clip(values.payeur, 80), tel: clip(values.tel, 30),
    eleves: [...new Set(values.eleves)], maj: ctx.today,
  });
  return {
    ok: true, family, notice: TEXTS.saved,
    journal: [{ action: created ? 'Famille de paiement créée' : 'Famille de paiement modifiée',
      detail: `${family.code} ${family.nom} (${family.eleves.length} enfant(s))` }],
  };
}

// The record goes; its payment lines and their receipts stay.
export function dissolveFamily(doc, ctx, id) {
  if (!requireRight(doc, ctx.user, PAY_RIGHT, ctx.hooks)) return refused('');
  const family = families(doc).find((f) => f.id === id);
  if (!family) return refused('');
  doc.famPay.splice(doc.famPay.indexOf(family), 1);
  return { ok: true, notice: '', journal: [{ action: 'Famille de paiement supprimée', detail: `${family.code} ${family.nom}` }] };
}

const lastDigits = (v) => { const d = String(v ?? '').replace(/\D/g, ''); return d.length >= 8 ? d.slice(-8) : ''; };
const parentKey = (v) => foldText(v || '').replace(/\s+/g, ' ').trim();

// "Frères et sœurs possibles": students with a class, not chosen, in no family, scored against
// the chosen children; at most 12, best first.
export function possibleSiblings(doc, chosenIds) {
  const chosen = list(doc, 'students').filter((s) => chosenIds.includes(s.id));
  if (!chosen.length) return [];
  const parents = new Set(chosen.map((s) => parentKey(s.parent)).filter(Boolean));
  const phones = new Set(chosen.map((s) => lastDigits(s.tel)).filter(Boolean));
  const names = new Set(chosen.map((s) => foldText(s.nom || '').trim()).filter(Boolean));
  const out = [];
  for (const s of list(doc, 'students')) {
    if (!s.classId || chosenIds.includes(s.id) || famOf(doc, s.id)) continue;
    const reasons = [];
    let score = 0;
    if (parentKey(s.parent) && parents.has(parentKey(s.parent))) { score += 2; reasons.push('même parent / tuteur'); }
    if (lastDigits(s.tel) && phones.has(lastDigits(s.tel))) { score += 2; reasons.push('même téléphone'); }
    if (foldText(s.nom || '').trim() && names.has(foldText(s.nom || '').trim())) { score += 1; reasons.push('même nom de famille — à vérifier'); }
    if (score) out.push({ student: s, score, reasons: reasons.join(', ') });
  }
  return out.sort((a, b) => b.score - a.score || compareFr(studentName(a.student), studentName(b.student))).slice(0, 12);
}
