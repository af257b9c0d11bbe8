// The checks of the integrity centre: integrity rules ("INT-…") and consistency rules over the
// document, the pages that correct them, and the one safe repair (orphan grades).
// ctx: { now (ms), dueOf(student) → amount due (from the fees module), subjectTeacher(doc, subject),
//        plainSecrets (texts of portal secrets stored unprotected, when the portal is present) }.
import { foldText, formatDateFr, formatMoney, isoDate, SCHOOL_MONTHS } from '../values.js';
import { subjectTeacher as defaultTeacher } from '../accounts/rights.js';
import { knownKeys } from '../store/added_keys.js';

const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
const byId = (items) => new Map(list(items).map((x) => [x.id, x]));
const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const present = (v) => v !== undefined && v !== null && v !== '';
const decimal = (v) => String(v).replace('.', ',');

export const receiptText = (payment) => `R${String(payment.recu ?? '').padStart(5, '0')}`;
export const studentName = (s) => `${s.prenoms || ''} ${String(s.nom || '').toUpperCase()}`.trim();

export function studentText(classes, s) {
  const cls = classes.get(s.classId);
  return `${studentName(s)} (${cls ? cls.lib : 'sans classe'})`;
}

const countsPayment = (p) => !p.annule;
// What each student has paid, in one pass over the payments.
function paidTotals(payments) {
  const totals = new Map();
  for (const p of payments) if (countsPayment(p)) totals.set(p.studentId, (totals.get(p.studentId) || 0) + (Number(p.montant) || 0));
  return totals;
}

// Composition scale of the school's average formula.
export function compositionScale(school = {}) {
  if (school.formule === 'v55') return 40;
  if (school.formule === 'perso') {
    const cmax = Number(school.fp && school.fp.cmax);
    return Number.isFinite(cmax) && cmax >= 5 && cmax <= 100 ? cmax : 20;
  }
  return 20;
}

const isFirstCycle = (cls) => !!cls && Number(cls.niveau) >= 1 && Number(cls.niveau) <= 6;
const positiveCoef = (subject) => (Number(subject && subject.coef) > 0 ? Number(subject.coef) : 1);
const subjectScale = (subject) => (Number(subject && subject.bareme) >= 1 ? Number(subject.bareme) : 10 * positiveCoef(subject));

/*
 * The allowed maximum of each mark of a grade key. A first-cycle trimester composition is the
 * trimester mark on 10 × coefficient, and a first-cycle monthly mark is in points on its own scale;
 * everything else is 0–20 for the class mark and the school's composition scale.
 */
// The lookups of markLimits, made once for a whole pass over the grades.
function markContext(doc) {
  return { subjects: byId(doc.subjects), classes: byId(doc.classes), students: byId(doc.students), scale: compositionScale(doc.school) };
}

export function markLimits(doc, key, entry = {}, context = markContext(doc)) {
  const [period, studentId, subjectId] = String(key).split('|');
  const subject = context.subjects.get(subjectId);
  const student = context.students.get(studentId);
  const cls = context.classes.get(subject ? subject.classId : student && student.classId);
  const monthly = /^M\d$/.test(period);
  const { scale } = context;
  if (isFirstCycle(cls) && monthly) return { cl: Number(entry.nb) > 0 ? Number(entry.nb) : subjectScale(subject), co: scale };
  if (isFirstCycle(cls)) return { cl: 20, co: 10 * positiveCoef(subject) };
  return { cl: 20, co: scale };
}

const outside = (value, max) => present(value) && !(isNumber(value) && value >= 0 && value <= max);

// A sliced run pauses after this many grades or students (a few milliseconds of work).
const STEP = 2048;

// The marks outside their scale, put into OUT; pauses (yields) every STEP grades.
function* badMarkSteps(doc, out) {
  const context = markContext(doc);
  const grades = doc.grades && typeof doc.grades === 'object' ? doc.grades : {};
  // Listing 143,540 keys is one step of some 40 ms: done once, then kept (added_keys.js).
  let i = 0;
  for (const key of knownKeys(grades)) {
    if (++i % STEP === 0) yield;
    if (!Object.hasOwn(grades, key)) continue;
    const entry = grades[key];
    if (!entry || typeof entry !== 'object') continue;
    const limits = markLimits(doc, key, entry, context);
    for (const field of ['cl', 'co']) {
      if (outside(entry[field], limits[field])) out.push({ key, field, value: entry[field], max: limits[field] });
    }
  }
}

// A generator run to its end, without pauses.
function drain(steps) {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

function badMarks(doc) {
  const out = [];
  drain(badMarkSteps(doc, out));
  return out;
}

// fn(item) for each item, pausing every STEP items.
function* eachOf(items, fn) {
  for (let i = 0; i < items.length; i++) {
    if (i % STEP === STEP - 1) yield;
    fn(items[i]);
  }
}

export function orphanGradeKeys(doc) {
  const students = byId(doc.students);
  return Object.keys(doc.grades && typeof doc.grades === 'object' ? doc.grades : {})
    .filter((key) => !students.has(key.split('|')[1]));
}

// Payments of one family payment group count once.
function groupedCounts(payments, keyOf) {
  const groups = new Map();
  for (const p of payments) {
    const key = keyOf(p);
    if (key === null) continue;
    if (!groups.has(key)) groups.set(key, new Set());
    groups.get(key).add(p.famPay || p.id);
  }
  return [...groups].filter(([, set]) => set.size > 1).map(([key, set]) => [key, set.size]);
}

function activeLink(link, today) {
  return link.statut !== 'clos' && (!link.debut || link.debut <= today) && (!link.fin || link.fin >= today);
}

const dated = (accord) => !!accord && (typeof accord === 'string' ? accord : accord.date);

const finding = (code, sev, titre, cause, impact, fix, items) => ({ code, sev, titre, cause, impact, fix, items });

function integrityRules(doc, ctx) {
  const payments = list(doc.payments).filter(countsPayment);
  const students = list(doc.students);
  const studentIds = byId(students);
  const classes = byId(doc.classes);
  const out = [];
  const add = (items, ...head) => { if (items.length) out.push(finding(...head, items)); };

  add(groupedCounts(payments, (p) => (present(p.recu) ? String(p.recu) : null)).map(([n, c]) => `Reçu n° ${n} × ${c}`),
    'INT-01', 'ERR', 'Numéro de reçu en double', 'Deux paiements portent le même numéro (saisie simultanée, restauration partielle).',
    'Reçus ambigus ; comptabilité contestable.', "Annuler l'un des deux reçus puis le ressaisir (Journal des paiements).");
  add(students.filter((s) => !classes.has(s.classId)).map((s) => `${studentName(s)} (${s.mat || ''})`),
    'INT-02', 'ERR', 'Élève sans classe valide', 'Classe supprimée ou jamais renseignée.',
    "L'élève disparaît des listes, notes et bulletins.", "Inscriptions : affecter l'élève à une classe existante.");
  add(payments.filter((p) => !studentIds.has(p.studentId)).map((p) => `Reçu ${receiptText(p)} · ${formatMoney(p.montant)}`),
    'INT-03', 'ERR', 'Paiement rattaché à un élève inexistant', 'Élève purgé alors que des paiements existent.',
    'Total encaissé non rattaché à un dossier.', 'Restaurer la sauvegarde précédant la purge, ou annuler le reçu.');
  // A refund line is negative on purpose; only zero or a non-number is wrong there.
  add(payments.filter((p) => !isNumber(p.montant) || p.montant === 0 || (p.montant < 0 && !p.remb)).map((p) => `Reçu ${receiptText(p)}`),
    'INT-04', 'ERR', 'Montant de paiement invalide', 'Montant nul, négatif ou non numérique.', 'Totaux faux.',
    'Annuler le reçu concerné et le ressaisir.');
  const overpaid = [];
  if (ctx.dueOf) {
    const totals = paidTotals(payments);
    for (const s of students) {
      const due = Number(ctx.dueOf(s));
      const paid = totals.get(s.id) || 0;
      if (Number.isFinite(due) && paid > due + 0.5) overpaid.push(`${studentName(s)} : versé ${formatMoney(paid)} > dû ${formatMoney(due)}`);
    }
  }
  add(overpaid, 'INT-05', 'WARN', 'Versements supérieurs au montant dû', 'Surpaiement, tarif modifié après coup ou doublon.',
    'Solde négatif ; remboursement ou erreur à clarifier.', "Vérifier les reçus de l'élève ; annuler le doublon éventuel.");
  add(groupedCounts(payments, (p) => (String(p.ref ?? '').trim() ? String(p.ref).trim().toLowerCase() : null))
    .map(([ref, c]) => `Référence « ${ref} » × ${c}`),
  'INT-06', 'WARN', 'Référence de paiement en double', 'Même référence (chèque, virement) utilisée plusieurs fois.',
  'Risque de double saisie.', 'Contrôler les reçus concernés.');
  const scale = compositionScale(doc.school);
  add([...new Set(badMarks(doc).map((m) => m.key))].slice(0, 200).map((key) => key.split('|').join(' · ')),
    'INT-07', 'ERR', 'Note hors échelle', `Valeur importée ou modifiée en dehors de 0–20 / 0–${scale}.`,
    'Moyennes et classements faux.', 'Notes : corriger la valeur.');
  add(orphanGradeKeys(doc).slice(0, 50).map((key) => key.split('|').join(' · ')),
    'INT-08', 'WARN', 'Notes orphelines', "Notes d'élèves supprimés.", 'Données inutiles (sans effet sur les bulletins).',
    'Aucune action urgente ; elles disparaîtront à la prochaine nouvelle année.');
  const users = list(doc.users);
  add(users.filter((u) => !u.role || !'ADSCEP'.includes(u.role) || u.role.length !== 1).map((u) => u.login),
    'INT-09', 'ERR', 'Compte sans profil valide', 'Rôle absent ou inconnu.',
    'Le compte ne peut rien faire ou peut être mal interprété.', 'Utilisateurs : choisir un profil.');
  const logins = new Map();
  for (const u of users) {
    const key = String(u.login ?? '').trim().toLowerCase();
    logins.set(key, (logins.get(key) || 0) + 1);
  }
  add([...logins].filter(([, n]) => n > 1).map(([login]) => login),
    'INT-10', 'ERR', 'Identifiant de connexion en double', 'Deux comptes avec le même identifiant.', 'Connexion ambiguë.',
    "Renommer l'un des comptes.");
  const expenses = list(doc.depenses);
  const reversed = new Set(expenses.map((e) => e.annulDe).filter(Boolean));
  add(expenses.filter((e) => !e.annulDe && !e.annule && !reversed.has(e.id) && !String(e.ref ?? '').trim())
    .map((e) => `${formatDateFr(e.date)} · ${e.lib || ''} · ${formatMoney(e.montant)}`),
  'INT-11', 'WARN', 'Dépense sans référence ni justificatif', 'Référence vide.', 'Dépense non justifiable lors d\'un contrôle.',
  'Dépenses : renseigner la référence (facture, reçu).');
  // A line of amount 0 carrying only a bonus or a deduction (a loan repayment among them) is a real
  // line; a cancelled line counts for nothing.
  const salaryLine = (p) => !p.annule && !(Number(p.prime) > 0) && !(Number(p.retenue) > 0);
  add(list(doc.salPays).filter((p) => (salaryLine(p) && !(Number(p.montant) > 0)) || Number(p.montant) < 0).map((p) => `${formatDateFr(p.date)} · ${formatMoney(p.montant)}`),
    'INT-12', 'WARN', 'Salaire incohérent', 'Montant nul ou négatif.', 'Charges de personnel fausses.',
    'Salaires : corriger le versement.');
  add(list(ctx.plainSecrets), 'INT-14', 'ERR', 'Secrets enregistrés en clair',
    'Données créées avant la V128 : clé de synchronisation ou codes d\'accès non protégés.',
    'Toute personne ayant accès aux données ou à une sauvegarde peut lire ces secrets.',
    'Portail distant → « Protéger les secrets » (ou au démarrage, fenêtre « Sécurité »).');
  if (Array.isArray(doc.liens) || Array.isArray(doc.responsables) || Array.isArray(doc.familles)) {
    out.push(...familyRules(doc, ctx, studentIds, classes));
  }
  return out;
}

function familyRules(doc, ctx, studentIds, classes) {
  const out = [];
  const add = (items, ...head) => { if (items.length) out.push(finding(...head, items)); };
  const today = ctx.today;
  const guardians = byId(doc.responsables);
  const links = list(doc.liens);
  const parNo = (l) => (guardians.get(l.parId) ? guardians.get(l.parId).par : l.parId);
  add(links.filter((l) => l.statut !== 'clos' && (!studentIds.has(l.studentId) || !guardians.has(l.parId)))
    .map((l) => `${parNo(l)} → ${l.studentId}`),
  'INT-15', 'ERR', 'Lien responsable ↔ élève orphelin', 'Élève ou responsable supprimé.',
  'Le portail pourrait proposer un enfant inexistant.', 'Familles et responsables : clôturer le lien.');
  const principals = new Map();
  for (const l of links) {
    if (l.principal && activeLink(l, today)) principals.set(l.studentId, (principals.get(l.studentId) || 0) + 1);
  }
  add([...principals].filter(([, n]) => n > 1).map(([id]) => (studentIds.has(id) ? studentText(classes, studentIds.get(id)) : id)),
    'INT-16', 'ERR', 'Plusieurs responsables principaux', 'Deux liens principaux actifs pour un même élève.',
    'Accord du principal ambigu.', "Familles et responsables : clôturer l'un des deux liens.");
  add([...new Set(links.filter((l) => !l.principal && activeLink(l, today) && !dated(l.accord)).map(parNo))],
    'INT-17', 'ERR', 'Responsable secondaire sans accord du principal', 'Lien secondaire sans accord enregistré.',
    "Contraire à la règle de l'école.", "Clôturer le lien ou enregistrer l'accord.");
  const duplicates = (items, field) => {
    const seen = new Map();
    for (const x of items) if (present(x[field])) seen.set(x[field], (seen.get(x[field]) || 0) + 1);
    return [...seen].filter(([, n]) => n > 1).map(([v]) => v);
  };
  add([...duplicates(list(doc.familles), 'fam'), ...duplicates(list(doc.responsables), 'par')],
    'INT-18', 'ERR', 'Numéro de famille ou de responsable en double', 'Saisie simultanée ou restauration partielle.',
    'Identification ambiguë.', "Contacter l'assistance.");
  return out;
}

const MONTH_OF_TEST = SCHOOL_MONTHS.slice(1, 10);
const periodText = (period) => (/^M\d$/.test(period) ? `devoir du mois de ${MONTH_OF_TEST[Number(period.slice(1))]}` : `trimestre ${period}`);
const YEAR_MS = 365.25 * 24 * 3600 * 1000;

function birthTime(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text ?? ''));
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime() : NaN;
}

// The checks read no clock: the caller says what time it is.
function requireNow(ctx) {
  if (!Number.isFinite(ctx.now)) throw new TypeError('contrôles : heure courante manquante (ctx.now)');
  return ctx.now;
}

const rule = (label, items, page, remedy) => ({ label, count: items.length, items, page, remedy, pageId: PAGE_LABEL_IDS[page] });

// Every consistency rule in order, with its count even when it is 0.
export function consistencyFindings(doc, ctx = {}) {
  return drain(consistencySteps(doc, ctx));
}

/*
 * The same findings as a generator that pauses (yields) every few milliseconds of work and returns
 * them at its end, so that a large school can be checked in slices between the page's own tasks.
 */
export function* consistencySteps(doc, ctx = {}) {
  const classes = byId(doc.classes);
  const students = list(doc.students);
  const text = (s) => studentText(classes, s);
  const teacher = ctx.subjectTeacher || defaultTeacher;
  const now = requireNow(ctx);
  const school = doc.school || {};
  const groups = new Map();
  yield* eachOf(students, (s) => {
    const key = `${foldText(s.nom).trim()}|${foldText(s.prenoms).trim()}|${s.naiss || ''}`;
    const group = groups.get(key);
    if (group) group.push(s);
    else groups.set(key, [s]);
  });
  const ages = [];
  yield* eachOf(students, (s) => {
    const born = birthTime(s.naiss);
    if (!Number.isFinite(born)) return;
    const age = (now - born) / YEAR_MS;
    if (age < 3 || age > 25) ages.push(`${text(s)} — né(e) le ${formatDateFr(s.naiss)}`);
  });
  const max = Number(school.maxEleves);
  const sizes = new Map();
  for (const s of students) if (!s.sorti && classes.has(s.classId)) sizes.set(s.classId, (sizes.get(s.classId) || 0) + 1);
  const subjects = list(doc.subjects);
  const staff = byId(doc.staff);
  const scale = compositionScale(school);
  const subjectsById = byId(subjects);
  const studentsById = byId(students);
  const bad = [];
  yield* badMarkSteps(doc, bad);
  const marks = bad.filter((m) => studentsById.has(m.key.split('|')[1])).map((m) => {
    const [period, studentId, subjectId] = m.key.split('|');
    const subject = subjectsById.get(subjectId);
    const kind = m.field === 'cl' ? 'note de classe' : 'composition';
    return `${text(studentsById.get(studentId))} — ${subject ? subject.lib : subjectId} — ${kind} ${decimal(m.value)} (max ${m.max}) — ${periodText(period)}`;
  });
  const overpaid = [];
  if (ctx.dueOf) {
    const totals = paidTotals(list(doc.payments));
    yield* eachOf(students, (s) => {
      const balance = Number(ctx.dueOf(s)) - (totals.get(s.id) || 0);
      if (balance < 0) overpaid.push(`${text(s)} — trop-perçu ${formatMoney(-balance)}`);
    });
  }
  yield;
  const unpaid = list(doc.staff).filter((p) => (p.mode === 'Horaire' ? !(Number(p.taux) > 0) : !(Number(p.base) > 0)))
    .map((p) => `${[p.civ, p.nom].filter(Boolean).join(' ')} (${p.mode === 'Horaire' ? 'taux horaire manquant' : 'salaire de base manquant'})`);
  return [
    rule('Élèves en double (même nom, prénoms et date de naissance)',
      [...groups.values()].filter((g) => g.length > 1).map((g) => g.map(text).join(' = ')),
      'Inscriptions', 'Supprimez ou fusionnez le doublon.'),
    rule('Élèves sans classe ou classe inconnue', students.filter((s) => !classes.has(s.classId)).map(text),
      'Inscriptions', "Ouvrez l'élève et choisissez sa classe."),
    rule('Élèves sans sexe', students.filter((s) => !String(s.sexe ?? '').trim()).map(text),
      'Inscriptions', "Ouvrez l'élève et renseignez le sexe (M ou F)."),
    rule('Élèves sans date de naissance', students.filter((s) => !String(s.naiss ?? '').trim()).map(text),
      'Inscriptions', "Ouvrez l'élève et renseignez la date de naissance."),
    rule('Âge improbable (moins de 3 ans ou plus de 25 ans)', ages,
      'Inscriptions', "Vérifiez l'année de naissance (faute de frappe probable)."),
    rule(`Classes dépassant l'effectif maximal conseillé (${school.maxEleves ?? ''})`,
      Number.isFinite(max) && max > 0
        ? list(doc.classes).filter((c) => (sizes.get(c.id) || 0) > max).map((c) => `${c.lib} : ${sizes.get(c.id)} élèves`) : [],
      'Classes / Paramètres', "Répartissez les élèves ou augmentez l'effectif maximal."),
    rule('Classes sans matière',
      list(doc.classes).filter((c) => Number(c.niveau) >= 1 && !subjects.some((s) => s.classId === c.id)).map((c) => c.lib),
      'Matières et coefficients', 'Ajoutez les matières de cette classe.'),
    rule('Matières sans enseignant',
      subjects.filter((s) => !teacher(doc, s)).map((s) => `${classes.has(s.classId) ? classes.get(s.classId).lib : 'sans classe'} — ${s.lib}`),
      'Matières et coefficients', 'Attribuez un enseignant à la matière.'),
    rule('Classes sans titulaire',
      list(doc.classes).filter((c) => !(c.titulaire && staff.has(c.titulaire)) && !String(c.titulaireNom ?? '').trim()).map((c) => c.lib),
      'Classes', 'Modifiez la classe : choisissez ou écrivez le titulaire.'),
    rule('Notes hors barème', marks, 'Saisie des notes',
      `Corrigez la note indiquée (0 à 20 pour la classe, 0 à ${scale} pour la composition).`),
    rule('Élèves en trop-perçu (versé supérieur au dû)', overpaid, 'Paiements',
      'Vérifiez les paiements de cet élève (doublon ou annulation à faire).'),
    rule('Personnel sans salaire ou taux renseigné', unpaid, 'Personnel', 'Ouvrez la fiche et renseignez le salaire ou le taux horaire.'),
  ];
}

export const PAGE_LABEL_IDS = {
  Inscriptions: 'eleves',
  'Classes / Paramètres': 'classes',
  'Matières et coefficients': 'matieres',
  Classes: 'classes',
  'Saisie des notes': 'notes',
  Paiements: 'paiements',
  Personnel: 'personnel',
};

// Integrity rules, then one finding per consistency rule that found something.
export function integrityFindings(doc, ctx = {}) {
  const today = ctx.today || isoDate(new Date(requireNow(ctx)));
  const full = { ...ctx, today };
  const found = integrityRules(doc, full);
  for (const c of consistencyFindings(doc, full)) {
    if (c.count === 0) continue;
    found.push({
      code: 'CTL', sev: 'WARN', titre: c.label, cause: 'Voir « Contrôles de cohérence ».', impact: 'Bulletins ou listes incomplets.',
      fix: `${c.page} — ${c.remedy}`, items: c.items.slice(0, 50), pageId: c.pageId,
    });
  }
  return found;
}

const CODE_PAGES = {
  'INT-01': 'paiements', 'INT-03': 'paiements', 'INT-04': 'paiements', 'INT-05': 'paiements', 'INT-06': 'paiements',
  'INT-02': 'eleves', 'INT-07': 'notes', 'INT-08': 'notes', 'INT-09': 'utilisateurs', 'INT-10': 'utilisateurs',
  'INT-11': 'depenses', 'INT-12': 'salaires',
};

/*
 * The page that corrects a finding. Otherwise the first menu page (pages: [{id, title}] in menu
 * order) whose title appears in the fix text; with none, the integrity centre itself.
 */
export function findingPage(f, pages = []) {
  if (CODE_PAGES[f.code]) return CODE_PAGES[f.code];
  if (f.pageId) return f.pageId;
  const fix = foldText(f.fix);
  const page = pages.find((p) => p && p.title && fix.includes(foldText(p.title)));
  return page ? page.id : 'controles';
}

export function findingsSummary(findings) {
  const errors = findings.filter((f) => f.sev === 'ERR').length;
  const warnings = findings.length - errors;
  let indicator;
  if (errors) indicator = { symbol: '❌', count: errors, text: 'erreur(s) à corriger' };
  else if (warnings) indicator = { symbol: '⚠', count: warnings, text: 'point(s) à vérifier' };
  else indicator = { symbol: '✔', count: 0, text: 'Données cohérentes' };
  return { errors, warnings, indicator, journalDetail: `${errors} erreur(s), ${warnings} avertissement(s)` };
}

export const findingTitle = (f) => `${f.sev === 'ERR' ? '❌' : '⚠'} ${f.titre} (${f.items.length})`;
export const findingListTitle = (f) => `${f.titre} — ${f.items.length} élément(s)`;
export const repairQuestion = (n) => `Supprimer les notes orphelines : ${n} élément(s) seront supprimés définitivement. ` +
  'Téléchargez d\'abord une sauvegarde si vous hésitez. Continuer ?';

/*
 * INT-08 repair: a document whose grades no longer hold keys of missing students. The input is
 * left as it was; the result shares every other member with it.
 */
export function repairOrphanGrades(doc) {
  const orphans = new Set(orphanGradeKeys(doc));
  const grades = {};
  for (const [key, value] of Object.entries(doc.grades || {})) if (!orphans.has(key)) grades[key] = value;
  const count = orphans.size;
  return {
    doc: { ...doc, grades },
    count,
    journal: [{ action: 'Réparation intégrité', detail: `INT-08 — Supprimer les notes orphelines : ${count} élément(s)` }],
    notice: `${count} élément(s) réparé(s).`,
  };
}
