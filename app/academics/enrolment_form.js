// The enrolment form: new students and edits, with the live duplicate and sibling note, the
// optional subjects of the chosen class, the sections other features add (enrolment_hooks.js),
// and, for a new student, the family that enrolment creates or joins.
import { db, scheduleSave } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation, logEntries } from '../core/journal/journal.js';
import { currentUser } from '../core/accounts/session.js';
import { currentClass } from '../core/shell/cycle.js';
import { el, clear } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { buildField, readForm } from '../core/ui/forms.js';
import { firstMissing, missingText } from '../core/ui/form_logic.js';
import { scaleImage } from '../core/ui/files.js';
import { reportError } from '../core/ui/errors.js';
import { compareFr, newId, todayIso } from '../core/values.js';
import { levelNumber } from './levels.js';
import { enrolmentSections } from './enrolment_hooks.js';
import {
  TEXTS, STATUSES, PROPOSAL_FIELDS, studentById, studentName, proposalDefaults, proposalOf, liveNotes, duplicateOf,
  optionalSubjects, saveStudent, fileMissing,
} from './students_logic.js';
import { planEnrolmentFamily, applyEnrolmentFamily, TEXTS as FAMILY_TEXTS } from './families_logic.js';

const PHOTO_SIDE = 300;
const FORM_WIDTH = 820;

export function operationContext() {
  return {
    user: currentUser(), newId: () => newId(), today: todayIso(), now: new Date().toISOString(),
    hooks: { notify: (message) => notify(message, true), logOperation },
  };
}

const sortedClasses = (doc) => (doc.classes || []).filter(Boolean)
  .slice().sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));

function fieldGroups(doc, isNew) {
  const classes = sortedClasses(doc);
  const proposalTitle = '📑 Renseignements pour les propositions de passage (tableau de données du CAP)'
    + (isNew ? ' — à demander dès l\'inscription' : '');
  return {
    identity: [
      { type: 'sep', label: '👤 IDENTITÉ DE L\'ÉLÈVE' },
      { k: 'nom', label: 'Nom', req: true },
      { k: 'prenoms', label: 'Prénoms', req: true },
    ],
    identityMore: [
      { k: 'sexe', label: 'Sexe', type: 'select', opts: [['', '—'], ['M', 'Masculin'], ['F', 'Féminin']] },
      { k: 'naiss', label: 'Date de naissance', type: 'date' },
      { k: 'lieu', label: 'Lieu de naissance' },
      { k: 'photo', label: 'Photo d\'identité', type: 'file', accept: 'image/*' },
    ],
    schooling: [
      { type: 'sep', label: '🏫 SCOLARITÉ' },
      { k: 'classId', label: 'Classe', type: 'select', req: true, opts: classes.map((c) => [c.id, c.lib]) },
      { k: 'statut', label: 'Statut', type: 'select', opts: STATUSES },
      { k: 'mat', label: 'Matricule (automatique si vide)' },
    ],
    parents: [
      { type: 'sep', label: '👪 RESPONSABLES / PARENTS' },
      { k: 'parent', label: 'Parent / tuteur' },
      { k: 'tel', label: 'Téléphone du parent' },
      { type: 'sep', label: '💰 INSCRIPTION / FINANCES' },
      { k: 'remise', label: 'Remise accordée (FCFA)', type: 'number', min: 0 },
    ],
    more: [
      { type: 'sep', label: '📝 INFORMATIONS COMPLÉMENTAIRES' },
      { k: 'obs', label: 'Observations', type: 'textarea', span: true },
      { type: 'sep', label: proposalTitle },
      ...PROPOSAL_FIELDS.map((f) => ({ k: f.k, label: f.label, type: f.type, opts: f.opts, span: f.type === 'checkbox' })),
    ],
  };
}

// The boxes "{subject} — inapte" of the chosen class, hidden when it has none.
function drawExemptions(holder, doc, classId, chosen) {
  const subjects = optionalSubjects(doc, classId);
  holder.hidden = subjects.length === 0;
  clear(holder).append(
    el('span', { className: 'qv-f-cap' },
      'Matières facultatives — cocher = élève INAPTE / non concerné (exclu des notes et du bulletin)'),
    el('div', { className: 'qv-f-boxes' }, subjects.map((s) => el('label', { className: 'qv-f-check' },
      el('input', { type: 'checkbox', value: s.id, checked: chosen.includes(s.id) }), ' ', `${s.lib} — inapte`))));
}

function drawNote(note, doc, values, exceptId) {
  const { lines, red } = liveNotes(doc, values, exceptId);
  note.hidden = lines.length === 0;
  note.classList.toggle('qv-stu-warn', red);
  clear(note).append(...lines.map((line) => el('div', null, line)));
}

function startValues(doc, student, prefill) {
  if (student) return { ...student, ...proposalOf(doc, student.id), remise: student.remise || '' };
  const cls = currentClass() || sortedClasses(doc)[0] || null;
  return { statut: 'Nouveau', classId: cls ? cls.id : '', ...proposalDefaults(doc.school), ...prefill };
}

// The missing file items after a save, as the reminder of the success notice.
function savedNotice(doc, student) {
  const missing = fileMissing(doc, student);
  return missing.length ? `Enregistré. Dossier à compléter : ${missing.join(', ')}.` : 'Enregistré.';
}

// Runs after a new student is saved; any failure leaves the student and says why.
async function enrolmentFamily(studentId) {
  try {
    const doc = db();
    const student = studentById(doc, studentId);
    if (!student) return;
    const plan = planEnrolmentFamily(doc, student, todayIso());
    if (plan.kind === 'none') return;
    const same = plan.kind === 'ask' ? await confirmDialog(plan.question, 'Même famille') : false;
    const now = db();
    const again = studentById(now, studentId);
    if (!again) return;
    const result = applyEnrolmentFamily(now, operationContext(), again,
      plan.kind === 'ask' || plan.kind === 'join' ? { ...plan, guardian: (now.responsables || []).find((g) => g.id === plan.guardian.id) || plan.guardian } : plan,
      same);
    if (!result.ok) {
      notify(FAMILY_TEXTS.failed(result.error), 'warn');
      return;
    }
    scheduleSave();
    logEntries(result.journal);
    if (result.notice) notify(result.notice);
  } catch (error) {
    notify(FAMILY_TEXTS.failed(error?.message || String(error)), 'warn');
  }
}

// The other features' parts, each given the new student inside the same operation.
function applySections(doc, student, sections) {
  const journal = [];
  for (const { section, ctx } of sections) {
    if (typeof section.apply !== 'function') continue;
    try {
      journal.push(...(section.apply(doc, student, ctx) || []));
    } catch (error) {
      reportError(error);
      notify(`Élève enregistré, mais « ${section.id} » n'a pas abouti : ${error?.message || error}`, true);
    }
  }
  return journal;
}

let printSheet = async () => { notify('Impression de la fiche d\'inscription indisponible.', 'warn'); };
// The documents feature gives the enrolment sheet's printing here.
export function setEnrolmentSheetPrinter(fn) {
  printSheet = fn;
}

/*
 * Opens "Nouvelle inscription" (no id) or "Modifier — {name}"; PREFILL gives starting values of a
 * new form. Resolves with the saved student's id, or null when the form was left.
 */
export function openEnrolmentForm(studentId = null, prefill = {}) {
  const doc = db();
  const student = studentId ? studentById(doc, studentId) : null;
  if (studentId && !student) {
    notify(TEXTS.studentMissing, true);
    return Promise.resolve(null);
  }
  const isNew = !student;
  const groups = fieldGroups(doc, isNew);
  const fields = [...groups.identity, ...groups.identityMore, ...groups.schooling, ...groups.parents, ...groups.more];
  const values = startValues(doc, student, prefill);
  const draw = (list) => list.map((f) => buildField(f, values[f.k]));
  const note = el('div', { className: 'qv-span qv-stu-live', hidden: true, attrs: { 'aria-live': 'polite' } });
  const exemptions = el('div', { className: 'qv-f qv-span qv-stu-inapte' });
  const hooks = el('div', { className: 'qv-span qv-stu-hooks' });
  const form = el('div', { className: 'qv-form qv-stu-form' },
    draw(groups.identity), note, draw(groups.identityMore), draw(groups.schooling), exemptions,
    draw(groups.parents), hooks, draw(groups.more));
  const control = (k) => [...form.querySelectorAll('[data-k]')].find((n) => n.dataset.k === k);
  const current = () => readForm(form, fields);
  drawExemptions(exemptions, doc, values.classId, Array.isArray(values.inapte) ? values.inapte : []);
  control('classId').addEventListener('change', () => {
    const chosen = [...exemptions.querySelectorAll('input:checked')].map((b) => b.value);
    drawExemptions(exemptions, db(), control('classId').value, chosen);
  });
  const refreshNote = () => drawNote(note, db(), current(), student ? student.id : '');
  for (const k of ['nom', 'prenoms', 'naiss', 'tel']) control(k).addEventListener('input', refreshNote);
  refreshNote();

  const sections = enrolmentSections().map((section) => ({
    section,
    ctx: { isNew, student, user: currentUser(), today: todayIso(), values: {}, classId: () => control('classId').value },
  }));
  for (const { section, ctx } of sections) {
    const box = el('div', { className: 'qv-stu-hook', dataset: { section: section.id } });
    hooks.append(box);
    if (typeof section.render === 'function') section.render(box, ctx);
  }

  let savedId = null;
  const save = (mode) => async () => {
    const read = current();
    const missing = firstMissing(fields, read);
    if (missing) {
      notify(missingText(missing), true);
      control(missing.k)?.focus();
      return false;
    }
    for (const { section, ctx } of sections) {
      ctx.values = read;
      const problem = typeof section.check === 'function' ? section.check(ctx) : '';
      if (problem) {
        notify(problem, true);
        return false;
      }
    }
    if (duplicateOf(db(), read, student ? student.id : '') && !await confirmDialog(TEXTS.duplicate, 'Enregistrer')) return false;
    read.inapte = [...exemptions.querySelectorAll('input:checked')].map((b) => b.value);
    const file = read.photo;
    delete read.photo;
    if (file) {
      const photo = await scaleImage(file, PHOTO_SIDE);
      if (photo) read.photo = photo;
      else notify('Photo illisible : elle n\'a pas été enregistrée.', 'warn');
    }
    const now = db();
    const result = saveStudent(now, operationContext(), student ? student.id : null, read);
    if (!result.ok) {
      if (result.error) notify(result.error, true);
      return !result.error;
    }
    const extra = result.isNew ? applySections(now, result.student, sections) : [];
    finishOperation({ ok: true, journal: [...result.journal, ...extra], notice: savedNotice(now, result.student) });
    savedId = result.student.id;
    const after = { mode, student: result.student, isNew: result.isNew };
    // The dialog closes first: the family question and the next form open over the page.
    setTimeout(() => { void afterSave(after); }, 0);
    return true;
  };

  const title = student ? `Modifier — ${studentName(student)}` : 'Nouvelle inscription';
  const dialog = openDialog(title, form, [
    { t: 'Annuler', cls: 'sec' },
    { t: 'Enregistrer', fn: save('') },
    { t: 'Enregistrer et continuer', cls: 'sec', fn: save('continue') },
    { t: 'Enregistrer et imprimer', cls: 'sec', fn: save('print') },
  ], FORM_WIDTH);
  dialog.el.classList.add('qv-stu-dlg');
  return dialog.closed.then(() => savedId);
}

async function afterSave({ mode, student, isNew }) {
  try {
    if (isNew) await enrolmentFamily(student.id);
    if (mode === 'continue') {
      await openEnrolmentForm(null, { classId: student.classId, statut: student.statut, parent: student.parent, tel: student.tel });
    } else if (mode === 'print') {
      await printSheet(studentById(db(), student.id) || student);
    }
  } catch (error) {
    reportError(error);
  }
}
