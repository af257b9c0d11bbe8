// Classes and their subjects over the school document: what other modules read (subject order,
// active students, teacher, scale) and the operations of the classes and subjects pages.
//
// Operations take (doc, ctx, …) with ctx = { user, newId(), hooks: { notify, logOperation } }.
// They check the right first (a refusal is shown and journalled by requireRight), then validate,
// then change the document, and answer { ok: true, journal: [{ action, detail, extra }], notice }
// or { ok: false, error } (error "" when requireRight has already spoken). Saving, journalling and
// redrawing are the caller's.
import { compareFr, foldText, parseNumber } from '../core/values.js';
import { addRights, requireRight, subjectTeacher, classSubjects } from '../core/accounts/rights.js';
import { DEFAULT_LEVEL, levelNumber, cycleKeyOfLevel, cycleLabelOfLevel, isFirstCycleClass, isLyceeLevel, isSeries, CYCLES }
  from './levels.js';
import { CATALOGUE, PRIMARY_TEMPLATES, LYCEE_TRUNK, LYCEE_SERIES, TRUNK_OVERRIDES } from './subject_templates.js';

export const CLASSES_RIGHT = 'classes.edit';
addRights([{ key: CLASSES_RIGHT, label: 'Classes et matières : créer, modifier, ordonner, supprimer' }]);

export const MODES = ['Comptée', 'Facultative', 'Masquée'];
export const HAND_SCALE = 20;
const MAX_SCALE = 100;
const ORDER_DETAIL_MAX = 300;

export const TEXTS = {
  labelTaken: 'Une classe porte déjà ce libellé.',
  classMissing: 'Classe introuvable.',
  subjectMissing: 'Matière introuvable.',
  unknownMode: 'Affichage inconnu.',
  classLabelRequired: 'Champ obligatoire : Libellé de la classe (ex. 9e A)',
  subjectLabelRequired: 'Champ obligatoire : Libellé sur le bulletin',
  coefRequired: 'Champ obligatoire : Coefficient',
  coefNegative: 'Le coefficient ne peut pas être négatif.',
  hasStudents: 'Cette classe contient des élèves : déplacez-les d\'abord.',
  classHasEvals: 'Des devoirs ou DEF blancs sont enregistrés pour cette classe : supprimez-les d\'abord.',
  withdrawnLeft: (n) => `Cette classe est encore le dernier rattachement de ${n} élève(s) sorti(s) : ` +
    'ils seraient sans classe. Suppression refusée.',
  subjectHasEvals: 'Des devoirs ou DEF blancs sont enregistrés pour cette matière : supprimez-les d\'abord ' +
    '(Notes → Évaluations).',
  seriesAdded: (n) => `${n} matière(s) de la série ajoutée(s) (les existantes sont conservées). ` +
    'Ajustez les coefficients dans « Matières » si besoin.',
  noFirstCycle: 'Aucune classe du 1er cycle (1re à 6e année) n\'existe encore. Créez d\'abord les classes ' +
    '(bouton « Nouvelle classe »), puis revenez ici.',
  firstCycleDone: 'Toutes les classes du 1er cycle ont déjà des matières : rien n\'a été modifié.',
  emptyTemplate: 'Le modèle habituel de ce niveau ne contient aucune matière.',
  noTarget: 'Cochez au moins une classe.',
  noPick: 'Cochez au moins une matière.',
  copied: 'Matières copiées.',
  added: (n) => `${n} matière(s) ajoutée(s).`,
};

const fail = (error) => ({ ok: false, error });
const refused = () => ({ ok: false, error: '' });
const allowed = (doc, ctx) => requireRight(doc, ctx.user, CLASSES_RIGHT, ctx.hooks || {});

const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
// Labels are compared without case and accents.
const sameLabel = (a, b) => foldText(String(a ?? '').trim()) === foldText(String(b ?? '').trim());

// ---------------------------------------------------------------- reading

export const classById = (doc, id) => list(doc, 'classes').find((c) => c.id === id) || null;
export const subjectById = (doc, id) => list(doc, 'subjects').find((s) => s.id === id) || null;
export const staffById = (doc, id) => (id ? list(doc, 'staff').find((s) => s.id === id) || null : null);

// Ordered by `ordre` (missing = 0), ties by label in French natural order.
export const subjectsOfClass = (doc, classId) => classSubjects(doc, classId);

// The first-cycle class teacher, else the subject's own teacher, else the discipline's.
export const teacherOfSubject = (doc, subject) => subjectTeacher(doc, subject);

const sortName = (s) => `${s.nom ?? ''} ${s.prenoms ?? ''}`;
const byName = (a, b) => compareFr(sortName(a), sortName(b));

export function activeStudentsOfClass(doc, classId) {
  // One loop without a copy of the list: every class of the school reads the whole list.
  const students = Array.isArray(doc?.students) ? doc.students : [];
  const out = [];
  for (const s of students) if (s && s.classId === classId && !s.sorti) out.push(s);
  return out.sort(byName);
}

// classId → its active students in the order of activeStudentsOfClass, for every class in one
// pass: what a whole-school computation uses instead of reading the list once per class.
export function activeStudentsByClass(doc) {
  const byClass = new Map();
  for (const s of Array.isArray(doc?.students) ? doc.students : []) {
    if (!s || s.sorti) continue;
    const of = byClass.get(s.classId);
    if (of) of.push(s);
    else byClass.set(s.classId, [s]);
  }
  for (const of of byClass.values()) of.sort(byName);
  return byClass;
}

// The staff register is the foundation's: its display name serves the class and subject pages.
export { staffName } from '../core/staff/staff_logic.js';

// The staff record named by `titulaire`, else a person with the free-text name, else null.
export function classTeacher(doc, cls) {
  if (!cls) return null;
  const staff = staffById(doc, cls.titulaire);
  if (staff) return staff;
  const nom = String(cls.titulaireNom ?? '').trim();
  return nom ? { id: '', civ: '', nom } : null;
}

export function subjectMode(subject) {
  return MODES.includes(subject?.mode) ? subject.mode : 'Comptée';
}

export const isCounted = (subject) => subjectMode(subject) === 'Comptée';

// First-cycle scale: the subject's own scale when set, else 10 × its coefficient.
export function subjectScale(subject) {
  const scale = Number(subject?.bareme);
  if (scale >= 1) return scale;
  const coef = Number(subject?.coef);
  return 10 * (coef > 0 ? coef : 1);
}

export function coefTotal(subjects) {
  const sum = subjects.filter(isCounted).reduce((total, s) => total + (Number(s.coef) || 0), 0);
  return Math.round(sum * 100) / 100;
}

export function classCycleText(cls) {
  const cycle = cycleLabelOfLevel(cls.niveau);
  return isLyceeLevel(cls.niveau) && cls.serie ? `${cycle} · série ${cls.serie}` : cycle;
}

const byLevelThenLabel = (a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib);

export const sortClasses = (classes) => classes.slice().sort(byLevelThenLabel);

// One group per cycle that holds a class, in cycle order, classes by level then label.
export function classesByCycle(classes) {
  return CYCLES.map((cycle) => ({
    cycle,
    classes: sortClasses(classes.filter((c) => cycleKeyOfLevel(c.niveau) === cycle.id)),
  })).filter((g) => g.classes.length > 0);
}

// The figures of one row of the classes page.
export function classFigures(doc, cls) {
  const students = activeStudentsOfClass(doc, cls.id);
  return {
    effectif: students.length,
    girls: students.filter((s) => s.sexe === 'F').length,
    boys: students.filter((s) => s.sexe === 'M').length,
    subjects: subjectsOfClass(doc, cls.id).length,
    teacher: classTeacher(doc, cls),
  };
}

export function labelTaken(doc, lib, exceptId = '') {
  return list(doc, 'classes').some((c) => c.id !== exceptId && sameLabel(c.lib, lib));
}

const labelInClass = (doc, classId, lib) => subjectsOfClass(doc, classId).some((s) => sameLabel(s.lib, lib));

// ---------------------------------------------------------------- templates

const fromCatalogue = (row) => ({
  lib: row.lib, coef: row.coef ?? 1, groupe: row.groupe, mode: row.mode || 'Comptée', libRel: row.libRel,
  langue: row.langue,
});
const plain = (row) => ({ lib: row.lib, coef: row.coef, groupe: row.groupe, mode: 'Comptée', libRel: '', langue: 'FR' });

// The usual subjects of a level and series, as { lib, coef, groupe, mode, libRel, langue }.
export function levelTemplate(niveau, serie = '') {
  const n = levelNumber(niveau);
  if (n === 0) return [];
  if (n <= 6) return PRIMARY_TEMPLATES[n].map(plain);
  if (n <= 9) return CATALOGUE.filter((row) => row.coef !== null).map(fromCatalogue);
  const key = isSeries(serie) ? serie : '';
  const own = LYCEE_SERIES[key].map(plain);
  const overrides = TRUNK_OVERRIDES[key] || {};
  const trunk = LYCEE_TRUNK.filter((t) => !own.some((s) => sameLabel(s.lib, t.lib)))
    .map((t) => ({ ...plain(t), coef: overrides[t.lib] ?? t.coef }));
  return [...own, ...trunk];
}

// Where a subject added now goes: after every subject of the class.
function nextOrdre(doc, classId) {
  const subjects = subjectsOfClass(doc, classId);
  const highest = subjects.reduce((max, s) => Math.max(max, Number(s.ordre) || 0), -1);
  return Math.max(subjects.length, highest + 1);
}

// Appends template or catalogue rows to the class; no scale, so they are marked on 10 × coef.
function appendRows(doc, ctx, classId, rows) {
  if (!Array.isArray(doc.subjects)) doc.subjects = [];
  const start = nextOrdre(doc, classId);
  const added = rows.map((row, i) => ({
    id: ctx.newId(), classId, lib: row.lib, libRel: row.libRel || '', coef: row.coef, mode: row.mode || 'Comptée',
    langue: row.langue === 'EN' ? 'EN' : 'FR', groupe: row.groupe || '', staffId: '', ordre: start + i,
  }));
  doc.subjects.push(...added);
  return added;
}

// ---------------------------------------------------------------- classes

const money = (value) => {
  const n = parseNumber(value);
  return Number.isFinite(n) && n > 0 ? n : 0;
};

/*
 * VALUES: { lib, niveau, serie, titulaire, titulaireNom, insN, insA, scolarite, autres }.
 * A new class of level 1 or more receives its template; an existing lycée class whose series
 * changes receives the series subjects it does not have yet.
 */
export function saveClass(doc, ctx, id, values) {
  if (!allowed(doc, ctx)) return refused();
  const existing = id ? classById(doc, id) : null;
  if (id && !existing) return fail(TEXTS.classMissing);
  const lib = String(values.lib ?? '').trim();
  if (!lib) return fail(TEXTS.classLabelRequired);
  if (labelTaken(doc, lib, id || '')) return fail(TEXTS.labelTaken);
  const niveau = values.niveau === undefined || values.niveau === '' ? DEFAULT_LEVEL : levelNumber(values.niveau);
  const fields = {
    lib,
    niveau,
    serie: isLyceeLevel(niveau) && isSeries(values.serie) ? values.serie : '',
    titulaire: staffById(doc, values.titulaire) ? values.titulaire : '',
    titulaireNom: String(values.titulaireNom ?? '').trim(),
    insN: money(values.insN),
    insA: money(values.insA),
    scolarite: money(values.scolarite),
    autres: money(values.autres),
  };
  if (!existing) {
    const cls = { id: ctx.newId(), ...fields };
    if (!Array.isArray(doc.classes)) doc.classes = [];
    doc.classes.push(cls);
    const added = niveau >= 1 ? appendRows(doc, ctx, cls.id, levelTemplate(niveau, fields.serie)) : [];
    return { ok: true, cls, added, notice: '', journal: [{ action: 'Classe créée', detail: lib, extra: { o: 'classe', id: cls.id } }] };
  }
  const oldSerie = existing.serie || '';
  Object.assign(existing, fields);
  let added = [];
  if (niveau >= 10 && fields.serie !== oldSerie) {
    const missing = levelTemplate(niveau, fields.serie).filter((row) => !labelInClass(doc, existing.id, row.lib));
    added = appendRows(doc, ctx, existing.id, missing);
  }
  return {
    ok: true, cls: existing, added, notice: added.length ? TEXTS.seriesAdded(added.length) : '',
    journal: [{ action: 'Classe modifiée', detail: lib, extra: { o: 'classe', id: existing.id } }],
  };
}

// The first reason not to delete the class, or "".
export function classDeletionRefusal(doc, classId) {
  const students = list(doc, 'students').filter((s) => s.classId === classId);
  if (students.some((s) => !s.sorti)) return TEXTS.hasStudents;
  if (list(doc, 'evals').some((e) => e.classId === classId)) return TEXTS.classHasEvals;
  const withdrawn = students.filter((s) => s.sorti).length;
  return withdrawn ? TEXTS.withdrawnLeft(withdrawn) : '';
}

// Before the confirmation: the right, the guards, then the question to ask.
export function checkDeleteClass(doc, ctx, classId) {
  if (!allowed(doc, ctx)) return refused();
  const cls = classById(doc, classId);
  if (!cls) return fail(TEXTS.classMissing);
  const refusal = classDeletionRefusal(doc, classId);
  if (refusal) return fail(refusal);
  return { ok: true, question: `Supprimer la classe « ${cls.lib} » et ses matières ?` };
}

export function deleteClass(doc, ctx, classId) {
  const check = checkDeleteClass(doc, ctx, classId);
  if (!check.ok) return check;
  const cls = classById(doc, classId);
  doc.classes = doc.classes.filter((c) => c !== cls);
  doc.subjects = list(doc, 'subjects').filter((s) => s.classId !== classId);
  return { ok: true, notice: '', journal: [{ action: 'Classe supprimée', detail: cls.lib, extra: { o: 'classe', id: classId } }] };
}

// ---------------------------------------------------------------- subjects

const subjectJournal = (cls, subject) => ({
  action: 'Matière enregistrée', detail: `${cls.lib} / ${subject.lib}`, extra: { o: 'matiere', id: subject.id },
});

// Empty or below 1 gives the usual 20; otherwise the nearest half point, at most 100.
export function handScale(value) {
  const n = parseNumber(value);
  if (!(n >= 1)) return HAND_SCALE;
  return Math.min(MAX_SCALE, Math.round(n * 2) / 2);
}

/*
 * VALUES: { lib, libRel, coef, bareme, mode, langue, hSem, groupe, staffId }. A new subject goes
 * after the others; the scale is read only for first-cycle classes.
 */
export function saveSubject(doc, ctx, classId, subjectId, values) {
  if (!allowed(doc, ctx)) return refused();
  const cls = classById(doc, classId);
  if (!cls) return fail(TEXTS.classMissing);
  const existing = subjectId ? subjectById(doc, subjectId) : null;
  if (subjectId && (!existing || existing.classId !== classId)) return fail(TEXTS.subjectMissing);
  const lib = String(values.lib ?? '').trim();
  if (!lib) return fail(TEXTS.subjectLabelRequired);
  const coef = parseNumber(values.coef);
  if (!Number.isFinite(coef)) return fail(TEXTS.coefRequired);
  if (coef < 0) return fail(TEXTS.coefNegative);
  const hours = parseNumber(values.hSem);
  const fields = {
    lib,
    libRel: String(values.libRel ?? '').trim(),
    coef,
    mode: MODES.includes(values.mode) ? values.mode : 'Comptée',
    langue: values.langue === 'EN' ? 'EN' : 'FR',
    hSem: Number.isFinite(hours) && hours > 0 ? hours : 0,
    groupe: String(values.groupe ?? '').trim(),
    staffId: staffById(doc, values.staffId) ? values.staffId : '',
  };
  if (isFirstCycleClass(cls)) fields.bareme = handScale(values.bareme);
  else if (!existing) fields.bareme = HAND_SCALE;
  let subject = existing;
  if (existing) Object.assign(existing, fields);
  else {
    subject = { id: ctx.newId(), classId, ...fields, ordre: nextOrdre(doc, classId) };
    if (!Array.isArray(doc.subjects)) doc.subjects = [];
    doc.subjects.push(subject);
  }
  return { ok: true, subject, notice: '', journal: [subjectJournal(cls, subject)] };
}

// The display selector of the list saves at once.
export function setSubjectMode(doc, ctx, subjectId, mode) {
  if (!allowed(doc, ctx)) return refused();
  const subject = subjectById(doc, subjectId);
  const cls = subject && classById(doc, subject.classId);
  if (!cls) return fail(TEXTS.subjectMissing);
  if (!MODES.includes(mode)) return fail(TEXTS.unknownMode);
  subject.mode = mode;
  return { ok: true, subject, notice: '', journal: [subjectJournal(cls, subject)] };
}

const gradeKeysOf = (doc, subjectId) => Object.keys(doc.grades && typeof doc.grades === 'object' ? doc.grades : {})
  .filter((k) => k.endsWith('|' + subjectId));

export const subjectMarkCount = (doc, subjectId) => gradeKeysOf(doc, subjectId).length;

export function checkDeleteSubject(doc, ctx, subjectId) {
  if (!allowed(doc, ctx)) return refused();
  const subject = subjectById(doc, subjectId);
  const cls = subject && classById(doc, subject.classId);
  if (!subject) return fail(TEXTS.subjectMissing);
  if (list(doc, 'evals').some((e) => e.subjectId === subjectId)) return fail(TEXTS.subjectHasEvals);
  const marks = subjectMarkCount(doc, subjectId);
  return {
    ok: true,
    question: `Supprimer la matière « ${subject.lib} » de la classe ${cls ? cls.lib : ''} ? ` +
      (marks ? `${marks} note(s) saisie(s) seront perdues. ` : '') + 'Cette action est définitive.',
  };
}

// The subject goes with its marks of every period and student.
export function deleteSubject(doc, ctx, subjectId) {
  const check = checkDeleteSubject(doc, ctx, subjectId);
  if (!check.ok) return check;
  const subject = subjectById(doc, subjectId);
  const cls = classById(doc, subject.classId);
  for (const key of gradeKeysOf(doc, subjectId)) delete doc.grades[key];
  doc.subjects = doc.subjects.filter((s) => s !== subject);
  return {
    ok: true, notice: '',
    journal: [{ action: 'Matière supprimée', detail: `${cls ? cls.lib : ''} / ${subject.lib}`, extra: { o: 'matiere', id: subjectId } }],
  };
}

// "Modèle habituel": the level's template after the existing subjects, duplicates included.
export function appendUsualTemplate(doc, ctx, classId) {
  if (!allowed(doc, ctx)) return refused();
  const cls = classById(doc, classId);
  if (!cls) return fail(TEXTS.classMissing);
  const rows = levelTemplate(cls.niveau, cls.serie);
  if (!rows.length) return fail(TEXTS.emptyTemplate);
  const added = appendRows(doc, ctx, classId, rows);
  return {
    ok: true, added, notice: TEXTS.added(added.length),
    journal: [{ action: 'Modèle habituel ajouté', detail: `${cls.lib} : ${added.length} matière(s)`, extra: { o: 'classe', id: classId } }],
  };
}

// First-cycle classes by level then label, and those of them without any subject.
export function firstCyclePlan(doc) {
  const classes = sortClasses(list(doc, 'classes').filter(isFirstCycleClass));
  return { classes, targets: classes.filter((c) => subjectsOfClass(doc, c.id).length === 0) };
}

// Before the confirmation of "Attribuer les matières du 1er cycle". A refusal with kind "info"
// is a message rather than an error.
export function checkFirstCycle(doc, ctx) {
  if (!allowed(doc, ctx)) return refused();
  const { classes, targets } = firstCyclePlan(doc);
  if (!classes.length) return { ok: false, error: TEXTS.noFirstCycle, kind: 'info' };
  if (!targets.length) return { ok: false, error: TEXTS.firstCycleDone, kind: 'info' };
  const labels = targets.map((c) => c.lib).join(', ');
  return {
    ok: true,
    question: `Attribuer les matières du 1er cycle à ${targets.length} classe(s) sans matière : ${labels} ?\n` +
      'Les classes qui ont déjà des matières ne sont pas modifiées.',
  };
}

export function assignFirstCycle(doc, ctx) {
  const check = checkFirstCycle(doc, ctx);
  if (!check.ok) return check;
  const { targets } = firstCyclePlan(doc);
  for (const cls of targets) appendRows(doc, ctx, cls.id, levelTemplate(cls.niveau));
  const report = targets.map((cls) => ({ lib: cls.lib, count: subjectsOfClass(doc, cls.id).length }));
  return {
    ok: true, report, notice: '',
    journal: [{ action: 'Matières du 1er cycle attribuées', detail: targets.map((c) => c.lib).join(', '), extra: { o: 'classe' } }],
  };
}

// Each target loses its subjects and receives copies of the source's, fields unchanged. Marks of
// the removed subjects stay in the grade store, attached to nothing.
export function copySubjects(doc, ctx, sourceId, targetIds) {
  if (!allowed(doc, ctx)) return refused();
  const source = classById(doc, sourceId);
  if (!source) return fail(TEXTS.classMissing);
  const targets = [...new Set(targetIds || [])].filter((id) => id !== sourceId).map((id) => classById(doc, id)).filter(Boolean);
  if (!targets.length) return fail(TEXTS.noTarget);
  const originals = subjectsOfClass(doc, sourceId);
  const ids = new Set(targets.map((c) => c.id));
  doc.subjects = list(doc, 'subjects').filter((s) => !ids.has(s.classId));
  for (const target of targets) {
    doc.subjects.push(...originals.map((s) => ({ ...s, id: ctx.newId(), classId: target.id })));
  }
  return {
    ok: true, notice: TEXTS.copied,
    journal: [{ action: 'Matières copiées', detail: source.lib, extra: { o: 'classe', id: sourceId } }],
  };
}

// ID moved from position FROM to position TO of IDS.
export function moveItem(ids, from, to) {
  const next = ids.slice();
  const [moved] = next.splice(from, 1);
  next.splice(Math.max(0, Math.min(to, next.length)), 0, moved);
  return next;
}

// ORDERED holds every subject id of the class once; `ordre` becomes 0, 1, 2 … in that order.
export function reorderSubjects(doc, ctx, classId, ordered) {
  if (!allowed(doc, ctx)) return refused();
  const cls = classById(doc, classId);
  if (!cls) return fail(TEXTS.classMissing);
  const current = subjectsOfClass(doc, classId);
  const ids = Array.isArray(ordered) ? ordered : [];
  const complete = ids.length === current.length && new Set(ids).size === ids.length &&
    ids.every((id) => current.some((s) => s.id === id));
  if (!complete) return fail(TEXTS.subjectMissing);
  const subjects = ids.map((id) => current.find((s) => s.id === id));
  subjects.forEach((s, i) => { s.ordre = i; });
  const detail = `${cls.lib} : ${subjects.map((s) => s.lib).join(' > ')}`.slice(0, ORDER_DETAIL_MAX);
  return { ok: true, notice: '', journal: [{ action: 'Ordre des matières modifié', detail, extra: { o: 'classe', id: classId } }] };
}

// ---------------------------------------------------------------- catalogue

// Every catalogue row with its offered coefficient and whether the class already has its label.
export function catalogueChoices(doc, classId) {
  return CATALOGUE.map((row) => ({ ...row, coef: row.coef ?? 1, mode: row.mode || 'Comptée', present: labelInClass(doc, classId, row.lib) }));
}

// PICKS: [{ code, coef }]; an unreadable coefficient counts as 1; rows already present are skipped.
export function addFromCatalogue(doc, ctx, classId, picks) {
  if (!allowed(doc, ctx)) return refused();
  const cls = classById(doc, classId);
  if (!cls) return fail(TEXTS.classMissing);
  const rows = [];
  for (const pick of picks || []) {
    const row = CATALOGUE.find((r) => r.code === pick.code);
    if (!row || labelInClass(doc, classId, row.lib) || rows.some((r) => r.lib === row.lib)) continue;
    const coef = parseNumber(pick.coef);
    rows.push({ ...fromCatalogue(row), coef: Number.isFinite(coef) && coef >= 0 ? coef : 1 });
  }
  if (!rows.length) return fail(TEXTS.noPick);
  const added = appendRows(doc, ctx, classId, rows);
  return {
    ok: true, added, notice: TEXTS.added(added.length),
    journal: [{ action: 'Matières ajoutées du catalogue', detail: `${cls.lib} : ${added.map((s) => s.lib).join(', ')}`,
      extra: { o: 'classe', id: classId } }],
  };
}
