// The page "matieres": the subjects of the current class, their form, the catalogue, the usual
// template, the copy to other classes, and the reordering by dragging a row's handle.
import { db } from '../core/store/store.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog, confirmDialog, formDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { compareFr } from '../core/values.js';
import { isFirstCycleClass, levelNumber } from './levels.js';
import {
  MODES, HAND_SCALE, subjectsOfClass, subjectById, teacherOfSubject, staffName, subjectMode, isCounted, subjectScale,
  coefTotal, saveSubject, setSubjectMode, checkDeleteSubject, deleteSubject, appendUsualTemplate, catalogueChoices,
  addFromCatalogue, copySubjects, reorderSubjects,
} from './classes_logic.js';
import { PAGE_ROLES, mayManage, operationContext, finish } from './classes_page.js';

const TEACHER_NOTE = 'L\'enseignant d\'une matière est celui de sa discipline (fiche du personnel, disciplines et ' +
  'classes où il intervient). Choisissez un enseignant dans la matière seulement s\'il est différent. ' +
  'En 1er cycle, le titulaire de la classe enseigne toutes les matières.';
const NOT_COUNTED_TIP = 'Ce coefficient n\'est pas compté dans la moyenne';
const MODE_OPTIONS = [
  ['Comptée', 'Comptée : affichée et dans la moyenne'],
  ['Facultative', 'Facultative : affichée, hors moyenne'],
  ['Masquée', 'Masquée : ni sur le bulletin ni dans la moyenne'],
];

const numberText = (n) => String(Number(n) || 0).replace('.', ',');

// A value the lists no longer offer (a discipline removed, a template's own) stays selectable.
const withCurrent = (pairs, value) => (value && !pairs.some(([v]) => v === value) ? [...pairs, [value, value]] : pairs);

function subjectFields(doc, cls, subject) {
  const disciplines = (doc.disciplinesList || []).map((d) => [d, d]);
  const staff = (doc.staff || []).filter(Boolean).slice().sort((a, b) => compareFr(a.nom, b.nom)).map((s) => [s.id, staffName(s)]);
  return [
    { k: 'lib', label: 'Libellé sur le bulletin', req: true },
    { k: 'libRel', label: 'Libellé sur le relevé (facultatif)' },
    { k: 'coef', label: 'Coefficient', type: 'number', req: true, step: 0.5, min: 0 },
    isFirstCycleClass(cls) ? { k: 'bareme', label: 'Barème de la matière (sur combien ? ex. 10, 20)', type: 'number', step: 0.5, min: 1 } : null,
    { k: 'mode', label: 'Affichage sur le bulletin', type: 'select', opts: MODE_OPTIONS },
    { k: 'langue', label: 'Langue des appréciations', type: 'select', opts: [['FR', 'Français'], ['EN', 'English']] },
    { k: 'hSem', label: 'Heures par semaine (emploi du temps)', type: 'number', step: 0.5, min: 0 },
    { k: 'groupe', label: 'Discipline (pour l\'enseignant)', type: 'select',
      opts: withCurrent([['', '— aucune —'], ...disciplines], subject?.groupe) },
    { k: 'staffId', label: 'Enseignant (seulement si différent de celui de la discipline)', type: 'select',
      opts: [['', '— selon la discipline —'], ...staff] },
  ].filter(Boolean);
}

function openSubjectForm(cls, subjectId) {
  const doc = db();
  const subject = subjectId ? subjectById(doc, subjectId) : null;
  const values = subject
    ? { ...subject, mode: subjectMode(subject), langue: subject.langue === 'EN' ? 'EN' : 'FR', bareme: subject.bareme ?? '',
      hSem: subject.hSem ?? '', groupe: subject.groupe || '', staffId: subject.staffId || '' }
    : { coef: 1, bareme: HAND_SCALE, hSem: 1, mode: 'Comptée', langue: 'FR', groupe: '', staffId: '' };
  const title = subject ? 'Modifier la matière' : `Nouvelle matière — ${cls.lib}`;
  return formDialog(title, subjectFields(doc, cls, subject), values, (read) => {
    const result = saveSubject(db(), operationContext(), cls.id, subject ? subject.id : null, read);
    finish(result);
    return result.ok || !result.error;
  }, 640).closed;
}

async function removeSubject(id) {
  const check = checkDeleteSubject(db(), operationContext(), id);
  if (!check.ok) return finish(check);
  if (!await confirmDialog(check.question, 'Supprimer')) return false;
  return finish(deleteSubject(db(), operationContext(), id));
}

async function usualTemplate(cls) {
  if (subjectsOfClass(db(), cls.id).length &&
    !await confirmDialog('Cette classe a déjà des matières. Ajouter quand même le modèle habituel ?', 'Ajouter')) return false;
  return finish(appendUsualTemplate(db(), operationContext(), cls.id));
}

function openCatalogue(cls) {
  const rows = catalogueChoices(db(), cls.id).map((row) => {
    const box = el('input', { type: 'checkbox', disabled: row.present, attrs: { 'aria-label': row.lib } });
    const coef = el('input', {
      type: 'number', className: 'qv-input qv-cat-coef', step: 0.5, min: 0, value: String(row.coef), disabled: row.present,
      attrs: { 'aria-label': `Coefficient ${row.lib}` },
    });
    const tr = el('tr', { className: row.present ? 'qv-cat-present' : null, dataset: { code: row.code } },
      el('td', { className: 'c' }, box),
      el('td', null, el('label', null, row.lib)),
      el('td', { className: 'qv-sh-muted' }, row.groupe || '—'),
      el('td', { className: 'qv-sh-muted' }, row.mode),
      el('td', null, coef));
    return { row, box, coef, tr };
  });
  for (const r of rows) r.tr.querySelector('label').addEventListener('click', () => { if (!r.row.present) r.box.click(); });
  const table = el('table', { className: 'qv-dt qv-cat-table' },
    el('thead', null, el('tr', null, ['', 'Matière', 'Discipline', 'Affichage', 'Coef.'].map((t) => el('th', { scope: 'col' }, t)))),
    el('tbody', null, rows.map((r) => r.tr)));
  return openDialog('Catalogue des matières', el('div', { className: 'qv-tscroll qv-cat' }, table), [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Ajouter',
      fn: () => {
        const picks = rows.filter((r) => r.box.checked).map((r) => ({ code: r.row.code, coef: r.coef.value }));
        const result = addFromCatalogue(db(), operationContext(), cls.id, picks);
        finish(result);
        return result.ok || !result.error;
      },
    },
  ], 640).closed;
}

function openCopy(cls) {
  const others = (db().classes || []).filter((c) => c && c.id !== cls.id)
    .sort((a, b) => levelNumber(a.niveau) - levelNumber(b.niveau) || compareFr(a.lib, b.lib));
  const boxes = others.map((c) => ({ id: c.id, box: el('input', { type: 'checkbox', value: c.id }) }));
  const body = el('div', { className: 'qv-copy' },
    el('p', { className: 'qv-hint' }, 'Les matières des classes cochées sont remplacées par celles-ci ' +
      '(coefficients, ordre, barèmes, affichage et enseignants compris).'),
    others.length
      ? el('div', { className: 'qv-copy-list' }, others.map((c, i) => el('label', { className: 'qv-f-check' }, boxes[i].box, ' ', c.lib)))
      : el('p', null, 'Aucune autre classe.'));
  return openDialog(`Copier les matières de ${cls.lib} vers…`, body, [
    { t: 'Annuler', cls: 'sec' },
    {
      t: 'Copier',
      fn: () => {
        const result = copySubjects(db(), operationContext(), cls.id, boxes.filter((b) => b.box.checked).map((b) => b.id));
        finish(result);
        return result.ok || !result.error;
      },
    },
  ], 520).closed;
}

function modeSelect(subject, manage) {
  const select = el('select', {
    className: 'qv-input qv-mode', disabled: !manage, attrs: { 'aria-label': `Affichage ${subject.lib}` },
  }, MODES.map((m) => el('option', { value: m }, m)));
  select.value = subjectMode(subject);
  select.addEventListener('change', () => {
    if (!finish(setSubjectMode(db(), operationContext(), subject.id, select.value))) select.value = subjectMode(subject);
  });
  return select;
}

function coefCell(subject) {
  if (isCounted(subject)) return numberText(subject.coef);
  return el('span', { className: 'qv-coef-off', title: NOT_COUNTED_TIP }, `(${numberText(subject.coef)})`);
}

function teacherCell(doc, subject) {
  const teacher = teacherOfSubject(doc, subject);
  return teacher ? staffName(teacher) : el('span', { className: 'qv-cl-tag' }, 'à attribuer');
}

// Dragging a row by its handle: the row follows the pointer among the others, the scrolling area
// scrolls near its edges, Escape puts everything back, and a move under 4 pixels is a click.
const DRAG_THRESHOLD = 4;
const EDGE = 40;
const SCROLL_STEP = 12;

function scrollAreaOf(node) {
  for (let n = node.parentElement; n; n = n.parentElement) {
    const { overflowY } = getComputedStyle(n);
    if ((overflowY === 'auto' || overflowY === 'scroll') && n.scrollHeight > n.clientHeight) return n;
  }
  return document.scrollingElement || document.documentElement;
}

function attachRowDrag(tbody, onDrop) {
  tbody.addEventListener('pointerdown', (down) => {
    const handle = down.target.closest('.qv-drag');
    if (!handle || down.button !== 0) return;
    down.preventDefault();
    const row = handle.closest('tr');
    const before = [...tbody.rows];
    const area = scrollAreaOf(tbody);
    let y = down.clientY;
    let dragging = false;
    let frame = 0;

    const place = () => {
      const others = [...tbody.rows].filter((r) => r !== row);
      const next = others.find((r) => { const box = r.getBoundingClientRect(); return y < box.top + box.height / 2; });
      if (next ? row.nextElementSibling !== next : tbody.lastElementChild !== row) tbody.insertBefore(row, next || null);
      [...tbody.rows].forEach((r, i) => { r.querySelector('.qv-rank').textContent = String(i + 1); });
    };
    const edges = () => (area === document.scrollingElement || area === document.documentElement
      ? { top: 0, bottom: window.innerHeight } : area.getBoundingClientRect());
    const tick = () => {
      const box = edges();
      const step = y < box.top + EDGE ? -SCROLL_STEP : y > box.bottom - EDGE ? SCROLL_STEP : 0;
      if (step) {
        const top = area.scrollTop;
        area.scrollTop = top + step;
        if (area.scrollTop !== top) place();
      }
      frame = requestAnimationFrame(tick);
    };
    const end = (commit) => {
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', up, true);
      window.removeEventListener('pointercancel', cancel, true);
      window.removeEventListener('keydown', key, true);
      cancelAnimationFrame(frame);
      row.classList.remove('qv-dragging');
      tbody.classList.remove('qv-drag-on');
      if (!dragging) return;
      const ids = [...tbody.rows].map((r) => r.dataset.id);
      const changed = ids.some((id, i) => id !== before[i].dataset.id);
      if (!commit || !changed) {
        tbody.append(...before);
        before.forEach((r, i) => { r.querySelector('.qv-rank').textContent = String(i + 1); });
        return;
      }
      onDrop(ids);
    };
    const move = (e) => {
      y = e.clientY;
      if (!dragging) {
        if (Math.abs(y - down.clientY) < DRAG_THRESHOLD) return;
        dragging = true;
        row.classList.add('qv-dragging');
        tbody.classList.add('qv-drag-on');
        frame = requestAnimationFrame(tick);
      }
      e.preventDefault();
      place();
    };
    const up = () => end(true);
    const cancel = () => end(false);
    const key = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      end(false);
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', up, true);
    window.addEventListener('pointercancel', cancel, true);
    window.addEventListener('keydown', key, true);
  });
}

function subjectTable(doc, cls, subjects, manage) {
  const primary = isFirstCycleClass(cls);
  const heads = [manage ? '' : null, 'N°', 'Matière', 'Coef.', primary ? 'Barème' : null, 'Affichage', 'Relevé',
    'Discipline', 'Enseignant', `Total coef. : ${numberText(coefTotal(subjects))}`].filter((h) => h !== null);
  const rows = subjects.map((s, i) => el('tr', { dataset: { id: s.id } },
    manage ? el('td', { className: 'qv-drag-cell' },
      el('span', { className: 'qv-drag', title: 'Glisser pour changer l\'ordre', attrs: { 'aria-label': 'Déplacer' } }, '⠿')) : null,
    el('td', { className: 'n qv-rank' }, String(i + 1)),
    el('td', null, s.lib || ''),
    el('td', { className: 'n' }, coefCell(s)),
    primary ? el('td', { className: 'n' }, numberText(subjectScale(s))) : null,
    el('td', null, modeSelect(s, manage)),
    el('td', null, s.libRel || ''),
    el('td', null, s.groupe || ''),
    el('td', null, teacherCell(doc, s)),
    el('td', { className: 'qv-sub-actions' }, manage ? [
      button('Modifier', () => { void openSubjectForm(cls, s.id); }, 'sec'),
      ' ',
      button('Supprimer', () => { void removeSubject(s.id); }, 'bad'),
    ] : null)));
  const tbody = el('tbody', null, rows);
  if (manage) attachRowDrag(tbody, (ids) => finish(reorderSubjects(db(), operationContext(), cls.id, ids)));
  return el('div', { className: 'qv-tscroll qv-subjects' },
    el('table', { className: 'qv-dt' }, el('thead', null, el('tr', null, heads.map((h) => el('th', { scope: 'col' }, h)))), tbody));
}

function render(view) {
  const doc = db();
  const cls = currentClass();
  const manage = mayManage();
  const actions = manage && cls ? [
    button('➕ Nouvelle matière', () => { void openSubjectForm(cls, null); }),
    button('📚 Catalogue', () => { void openCatalogue(cls); }, 'sec'),
    button('Modèle habituel', () => { void usualTemplate(cls); }, 'sec'),
    button('Copier vers d\'autres classes', () => { void openCopy(cls); }, 'sec'),
  ] : [];
  view.append(toolbar(classPicker(() => redrawKeepScroll()), ...actions));
  if (!cls) {
    view.append(el('div', { className: 'qv-sh-card' }, el('p', null, 'Créez d\'abord une classe.')));
    return;
  }
  view.append(el('div', { className: 'qv-sh-note' }, TEACHER_NOTE));
  const subjects = subjectsOfClass(doc, cls.id);
  if (!subjects.length) {
    view.append(dataTable([], [], { empty: 'Aucune matière pour cette classe.' }));
    return;
  }
  view.append(subjectTable(doc, cls, subjects, manage));
}

registerPage({ id: 'matieres', title: 'Matières et coefficients', icon: '📚', group: 'Élèves', roles: PAGE_ROLES, render });
