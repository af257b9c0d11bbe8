// The in-page half of the benchmarks: bundled to one script by bench/run.mjs and evaluated in the
// real application page, so that the real modules run in the real browser with the page's own
// style sheets. Each figure comes with its floor: one plain pass over the same data.
import { classResult, schoolResults } from '../app/academics/averages.js';
import { decision, mention, distinctions } from '../app/academics/decisions.js';
import { buildCard } from '../app/academics/report_cards_logic.js';
import { renderCard, renderSheet, fitCards } from '../app/academics/report_cards_layout.js';
import { isFirstCycleClass } from '../app/academics/levels.js';
import { activeStudentsOfClass } from '../app/academics/classes_logic.js';
import { classSubjects } from '../app/core/accounts/rights.js';
import { situationOf, daysLate, dueOf } from '../app/finance/fees_logic.js';
import { lateList } from '../app/finance/arrears_logic.js';
import { makeEntry, chainValue, chainText, verifyJournalEntries } from '../app/core/journal/journal_chain.js';
import { schoolRates, termRange } from '../app/attendance/attendance_logic.js';

const PERIOD = 1;
const CARD_CLASS_SIZE = 140;
const JOURNAL_SIZE = 50000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The median of RUNS timed calls of FN (sync or async).
async function timed(fn, runs) {
  const times = [];
  let last;
  for (let k = 0; k < runs; k++) {
    const start = performance.now();
    last = await fn(k);
    times.push(performance.now() - start);
  }
  return { ms: median(times), result: last };
}

// ------------------------------------------------------------------ averages, ranks, decisions

function schoolAverages(doc) {
  const school = doc.school || {};
  let rows = 0;
  const results = schoolResults(doc, doc.classes, PERIOD);
  for (const cls of doc.classes) {
    for (const row of results.get(cls.id).rows) {
      decision(row, PERIOD, school);
      mention(row.average20);
      distinctions(row, school, cls);
      rows += 1;
    }
  }
  return rows;
}

// The same grades read once: each student's marks of each subject of his class, summed.
function gradesPass(doc) {
  const grades = doc.grades || {};
  const byClass = new Map();
  for (const s of doc.students) {
    if (s.sorti) continue;
    if (!byClass.has(s.classId)) byClass.set(s.classId, []);
    byClass.get(s.classId).push(s);
  }
  const subjectsOf = new Map();
  for (const j of doc.subjects) {
    if (!subjectsOf.has(j.classId)) subjectsOf.set(j.classId, []);
    subjectsOf.get(j.classId).push(j);
  }
  let sum = 0;
  for (const [classId, students] of byClass) {
    const subjects = subjectsOf.get(classId) || [];
    for (const s of students) {
      let total = 0;
      for (const j of subjects) {
        const g = grades[`${PERIOD}|${s.id}|${j.id}`];
        if (g) total += (Number(g.cl) || 0) + (Number(g.co) || 0);
      }
      sum += total / (subjects.length || 1);
    }
  }
  return sum;
}

// ------------------------------------------------------------------ balances and late list

let stampSerial = 0;

function balancesAndLate(doc, today) {
  // A new stamp each run: the payment sums are built again, as after a change.
  const stamp = `bench-${++stampSerial}`;
  const late = [];
  let total = 0;
  for (const s of doc.students) {
    if (s.sorti) continue;
    const situation = situationOf(doc, s, today, stamp);
    total += situation.due - situation.paid;
    const days = daysLate(doc, s, today, stamp);
    if (days > 0) late.push({ s, days });
  }
  late.sort((a, b) => b.days - a.days);
  return { total, late: late.length };
}

// The payments summed by student, then each student's due less his sum.
function paymentsPass(doc) {
  const sums = new Map();
  for (const p of doc.payments || []) {
    if (p.annule) continue;
    sums.set(p.studentId, (sums.get(p.studentId) || 0) + (Number(p.montant) || 0));
  }
  const classes = new Map(doc.classes.map((c) => [c.id, c]));
  let total = 0;
  for (const s of doc.students) {
    if (s.sorti) continue;
    const c = classes.get(s.classId);
    total += (Number(c?.scolarite) || 0) - (sums.get(s.id) || 0);
  }
  return total;
}

// ------------------------------------------------------------------ report cards of a class of 140

// The largest class past the first cycle, grown to SIZE (140) with copies of its own students and
// marks, or cut to SIZE when it has more (the students past it are hidden as having left).
function bigClass(doc, size = CARD_CLASS_SIZE) {
  const candidates = doc.classes.filter((c) => !isFirstCycleClass(c));
  let cls = candidates[0];
  let best = [];
  for (const c of candidates) {
    const students = activeStudentsOfClass(doc, c.id);
    if (students.length > best.length) { cls = c; best = students; }
  }
  const subjects = classSubjects(doc, cls.id);
  const added = [];
  const addedKeys = [];
  const hidden = best.slice(size);
  for (const s of hidden) s.sorti = s.sorti || 'bench';
  for (let k = 0; best.length + added.length < size; k++) {
    const from = best[k % best.length];
    const copy = { ...from, id: `${from.id}-b${k}`, prenoms: `${from.prenoms} ${Math.floor(k / best.length) + 2}` };
    added.push(copy);
    for (const j of subjects) {
      const g = doc.grades[`${PERIOD}|${from.id}|${j.id}`];
      if (!g) continue;
      const key = `${PERIOD}|${copy.id}|${j.id}`;
      doc.grades[key] = { ...g };
      addedKeys.push(key);
    }
  }
  doc.students.push(...added);
  return {
    cls,
    undo() {
      for (const s of hidden) if (s.sorti === 'bench') delete s.sorti;
      doc.students.splice(doc.students.length - added.length, added.length);
      for (const key of addedKeys) delete doc.grades[key];
    },
  };
}

function holder() {
  const box = document.createElement('div');
  box.className = 'qv-bench-holder';
  box.style.cssText = 'position:absolute;left:0;top:0;width:320mm;z-index:-1;';
  document.body.append(box);
  return box;
}

// What the viewer does for one class: the result once, a card per row, sheets of two, then the
// shrink to fit; the time ends with the layout done.
function classCards(doc, cls, box) {
  const result = classResult(doc, cls, PERIOD);
  const context = { today: '2027-02-15', portal: '', annualRow: null };
  const nodes = result.rows.map((row) => renderCard(buildCard(doc, row, result, PERIOD, context), { school: doc.school, studentId: row.student.id }));
  const sheets = [];
  for (let i = 0; i < nodes.length; i += 2) sheets.push(renderSheet([nodes[i], nodes[i + 1] || null], 'two'));
  box.replaceChildren(...sheets);
  fitCards(nodes);
  return { cards: nodes.length, height: box.offsetHeight };
}

// The same class laid out plainly: a page per student with a table of his marks as text.
function plainCards(doc, cls, box) {
  const students = activeStudentsOfClass(doc, cls.id);
  const subjects = classSubjects(doc, cls.id);
  const pages = students.map((s) => {
    const page = document.createElement('div');
    page.style.cssText = 'width:148mm;height:210mm;overflow:hidden;font-size:12px;';
    const title = document.createElement('h3');
    title.textContent = `${s.nom} ${s.prenoms}`;
    const table = document.createElement('table');
    for (const j of subjects) {
      const g = doc.grades[`${PERIOD}|${s.id}|${j.id}`] || {};
      const tr = table.insertRow();
      for (const text of [j.lib, String(j.coef ?? ''), String(g.cl ?? ''), String(g.co ?? ''), '', '', '']) tr.insertCell().textContent = text;
    }
    page.append(title, table);
    return page;
  });
  box.replaceChildren(...pages);
  return { cards: pages.length, height: box.offsetHeight };
}

// ------------------------------------------------------------------ journal

async function journalOf(size) {
  const doc = { journal: [], jbase: '' };
  const base = Date.parse('2026-09-01T07:00:00Z');
  let previous = '';
  for (let k = 0; k < size; k++) {
    const entry = makeEntry({ t: new Date(base + k * 37000).toISOString(), u: k % 3 ? 'secretariat' : 'admin', m: 'NOTES', i: 'bench' },
      k % 2 ? 'Note saisie' : 'Paiement enregistré', `Élève ${k % 6000} — ${k % 20},${k % 4 * 25}`);
    entry.h = await chainValue(previous, entry, crypto.subtle);
    previous = entry.h;
    doc.journal.push(entry);
  }
  return doc;
}

// Every entry read and its chain text made once, and one digest over all of them.
async function journalPass(doc) {
  const parts = [];
  for (const entry of doc.journal) parts.push(`${entry.h}|${chainText(entry)}`);
  const bytes = new TextEncoder().encode(parts.join('\n'));
  return new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))[0];
}

// ------------------------------------------------------------------ attendance

// The day grid read once: each mark of the term added to its student's class.
function attendancePass(doc, from, to) {
  const classOf = new Map(doc.students.map((s) => [s.id, s.classId]));
  const sums = new Map();
  for (const [key, v] of Object.entries(doc.attS || {})) {
    const at = key.lastIndexOf('|');
    const date = key.slice(0, at);
    if (date < from || date > to) continue;
    const c = classOf.get(key.slice(at + 1));
    sums.set(c, (sums.get(c) || 0) + (v === 'A' ? 1 : 0));
  }
  return sums.size;
}

// A bare table of ROWS × COLS text cells built and attached: the floor of drawing a month's grid.
export function gridFloor(rows, cols, runs = 5) {
  const times = [];
  for (let k = 0; k < runs; k++) {
    const start = performance.now();
    const table = document.createElement('table');
    for (let r = 0; r < rows; r++) {
      const tr = table.insertRow();
      for (let c = 0; c < cols; c++) tr.insertCell().textContent = c % 7 ? '' : 'X';
    }
    document.body.append(table);
    void table.offsetHeight;
    times.push(performance.now() - start);
    table.remove();
  }
  return median(times);
}

// ------------------------------------------------------------------ entry points

export async function schoolFigures(doc, { today, runs = 3 }) {
  const out = {};
  const averages = await timed(() => schoolAverages(doc), runs);
  const averagesFloor = await timed(() => gradesPass(doc), runs);
  out.averages = { ms: averages.ms, floor: averagesFloor.ms, rows: averages.result };
  const fees = await timed(() => balancesAndLate(doc, today), runs);
  const feesFloor = await timed(() => paymentsPass(doc), runs);
  out.fees = { ms: fees.ms, floor: feesFloor.ms, late: fees.result.late, payments: (doc.payments || []).length };
  const term = termRange(doc, 1);
  const rates = await timed(() => schoolRates(doc, term.from, term.to), runs);
  const ratesFloor = await timed(() => attendancePass(doc, term.from, term.to), runs);
  out.rates = { ms: rates.ms, floor: ratesFloor.ms, classes: rates.result.rows.length, marks: Object.keys(doc.attS || {}).length };
  const late = await timed(() => lateList(doc, today, `bench-${++stampSerial}`), runs);
  out.late = { ms: late.ms, floor: feesFloor.ms, late: late.result.late.length };
  const { cls, undo } = bigClass(doc);
  const box = holder();
  try {
    const cards = await timed(() => classCards(doc, cls, box), runs);
    const plain = await timed(() => plainCards(doc, cls, box), runs);
    out.cards = { ms: cards.ms, floor: plain.ms, cards: cards.result.cards, cls: cls.lib };
  } finally {
    box.remove();
    undo();
  }
  return out;
}

export async function journalFigure({ runs = 3, entries = JOURNAL_SIZE } = {}) {
  const doc = await journalOf(entries);
  const verify = await timed(() => verifyJournalEntries(doc, { subtle: crypto.subtle }), runs);
  if (!verify.result.ok || verify.result.n !== entries) throw new Error(`journal verification failed: ${verify.result.msg}`);
  const floor = await timed(() => journalPass(doc), runs);
  return { ms: verify.ms, floor: floor.ms, entries };
}

// The report cards of the bench's class at each of SIZES students (see bigClass).
export async function cardSizesFigure(doc, { sizes, runs = 3 }) {
  const out = [];
  for (const size of sizes) {
    const { cls, undo } = bigClass(doc, size);
    const box = holder();
    try {
      const cards = await timed(() => classCards(doc, cls, box), runs);
      const plain = await timed(() => plainCards(doc, cls, box), runs);
      out.push({ size, ms: cards.ms, floor: plain.ms, cards: cards.result.cards, cls: cls.lib });
    } finally {
      box.remove();
      undo();
    }
  }
  return out;
}

// Checks that the figures are computed on real data.
export const sanity = (doc) => ({ students: doc.students.length, classes: doc.classes.length, grades: Object.keys(doc.grades).length,
  dueFirst: dueOf(doc, doc.students[0]) });
