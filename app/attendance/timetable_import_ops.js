// The two operations of the import card: a class's grid replaced by the slots read from a file,
// and a class's grid copied to another class by subject names. Both check the timetable right
// (and a teacher's classes) here, then answer for finishOperation.
import { requireRight } from '../core/accounts/rights.js';
import { EDT_RIGHT, editableClassIds, edtOf } from './timetable_ops.js';

export const IMPORT_OPS_TEXTS = {
  classMissing: 'Classe introuvable.',
  sameClass: 'Choisissez une autre classe.',
  notYourClass: (lib) => `Vous n'enseignez pas en ${lib} : vous ne pouvez pas modifier son emploi du temps.`,
  imported: (n, lib) => `${n} cours importés dans ${lib}.`,
  copied: (n, missed, lib) => `${n} cours copiés` + (missed ? `, ${missed} non repris (matière absente dans ${lib})` : '') + '.',
  copyQuestion: (target, source) => `Remplacer l'emploi du temps de ${target} par celui de ${source} ? (les matières de même nom sont reprises)`,
};

const list = (value) => (Array.isArray(value) ? value.filter(Boolean) : []);
const classById = (doc, id) => list(doc.classes).find((c) => c.id === id) || null;
const fail = (error, journal = []) => ({ ok: false, error, journal });


function guard(doc, ctx, cls) {
  if (!requireRight(doc, ctx.user, EDT_RIGHT, ctx.hooks || {})) return fail('');
  if (editableClassIds(doc, ctx.user).includes(cls.id)) return null;
  return fail(IMPORT_OPS_TEXTS.notYourClass(cls.lib), [{ action: 'Accès refusé', detail: `${EDT_RIGHT} : ${cls.lib}`,
    extra: { r: 'REFUSÉ', o: 'permission', id: EDT_RIGHT } }]);
}

// Every slot of the class replaced by `slots` (read from the file named `fileName`).
export function importSlots(doc, ctx, classId, slots, fileName = '') {
  const cls = classById(doc, classId);
  if (!cls) return fail(IMPORT_OPS_TEXTS.classMissing);
  const stop = guard(doc, ctx, cls);
  if (stop) return stop;
  const subjects = new Set(list(doc.subjects).filter((s) => s.classId === classId).map((s) => s.id));
  const kept = slots.filter((s) => s.classId === classId && subjects.has(s.subjectId) && Number.isInteger(s.jour) && Number.isInteger(s.periode))
    .map((s) => ({ classId, jour: s.jour, periode: s.periode, subjectId: s.subjectId }));
  const edt = edtOf(doc);
  const replaced = edt.slots.filter((s) => s.classId === classId).length;
  edt.slots = edt.slots.filter((s) => s.classId !== classId).concat(kept);
  const detail = `${cls.lib} : ${kept.length} cours` + (fileName ? ` (fichier ${fileName})` : '') + `, ${replaced} remplacé(s)`;
  return { ok: true, count: kept.length, notice: IMPORT_OPS_TEXTS.imported(kept.length, cls.lib),
    journal: [{ action: 'Emploi du temps importé', detail, extra: { o: 'classe', id: classId } }] };
}

const nameKey = (text) => String(text ?? '').trim().toLowerCase();

// The source's lessons given to the target, subjects matched by name (trimmed, any case).
export function copySlots(doc, ctx, sourceId, targetId) {
  const source = classById(doc, sourceId);
  const target = classById(doc, targetId);
  if (!source || !target) return fail(IMPORT_OPS_TEXTS.classMissing);
  if (sourceId === targetId) return fail(IMPORT_OPS_TEXTS.sameClass);
  const stop = guard(doc, ctx, target);
  if (stop) return stop;
  const subjects = new Map(list(doc.subjects).map((s) => [s.id, s]));
  const byName = new Map();
  for (const s of list(doc.subjects)) if (s.classId === targetId && !byName.has(nameKey(s.lib))) byName.set(nameKey(s.lib), s);
  const edt = edtOf(doc);
  const copied = [];
  let missed = 0;
  for (const slot of edt.slots.filter((s) => s.classId === sourceId)) {
    const to = byName.get(nameKey(subjects.get(slot.subjectId)?.lib));
    if (to) copied.push({ classId: targetId, jour: slot.jour, periode: slot.periode, subjectId: to.id });
    else missed++;
  }
  edt.slots = edt.slots.filter((s) => s.classId !== targetId).concat(copied);
  return { ok: true, copied: copied.length, missed, notice: IMPORT_OPS_TEXTS.copied(copied.length, missed, target.lib),
    journal: [{ action: 'Emploi du temps copié', detail: `${source.lib} vers ${target.lib} : ${copied.length} cours, ${missed} non repris` }] };
}
