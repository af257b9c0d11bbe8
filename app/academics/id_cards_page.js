// The page "cartes": school identity cards in the chosen model and the pickup badges of the
// youngest pupils, with a preview of the first cards.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { logOperation } from '../core/journal/journal.js';
import { currentUser, pageVisible } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { navigateTo } from '../core/shell/navigation.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { currentClass, classPicker, setCurrentClass } from '../core/shell/cycle.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { previewDialog } from '../core/print/print.js';
import { todayIso } from '../core/values.js';
import { activeStudentsOfClass } from './classes_logic.js';
import { addStudentDocument } from './students_hooks.js';
import { studentName } from './students_logic.js';
import { CARD_MODELS, CARD_TEXTS as T, cardModel, modelLabel, setCardStyle, badgePersons } from './id_cards_logic.js';
import { cardSheetPages, identityCard, badgePages } from './id_cards_doc.js';

const PREVIEW_COUNT = 6;
let chosen = '';

const context = () => ({ user: currentUser(), hooks: { notify: (m) => notify(m, true), logOperation } });

function chosenStudents(doc, cls) {
  const all = activeStudentsOfClass(doc, cls.id);
  return chosen ? all.filter((s) => s.id === chosen) : all;
}

function render(view) {
  const doc = db();
  const school = doc.school || {};
  const cls = currentClass();
  if (!cls) return view.append(el('p', { className: 'qv-empty' }, "Créez d'abord une classe."));
  const model = cardModel(school);
  const models = el('select', { className: 'qv-input idc-model' }, CARD_MODELS.map((_, i) => el('option', { value: String(i) }, modelLabel(i))));
  models.value = String(model.index);
  models.addEventListener('change', () => finishOperation(setCardStyle(db(), context(), Number(models.value))));
  const all = activeStudentsOfClass(doc, cls.id);
  if (!all.some((s) => s.id === chosen)) chosen = '';
  const select = el('select', { className: 'qv-input idc-student' }, el('option', { value: '' }, '— toute la classe —'),
    all.map((s) => el('option', { value: s.id }, studentName(s))));
  select.value = chosen;
  select.addEventListener('change', () => { chosen = select.value; });
  const label = () => cls.lib;
  const cards = () => {
    const list = chosenStudents(db(), cls);
    if (!list.length) return notify(T.noStudent, true);
    return previewDialog(`Cartes scolaires — ${cls.lib}`, cardSheetPages(db().school || {}, list, cardModel(db().school), label), 'carte', false, '.idc-card');
  };
  const badges = () => {
    const list = chosenStudents(db(), cls);
    if (!list.length) return notify(T.noStudent, true);
    const today = todayIso();
    return previewDialog(`Badges de récupération — ${cls.lib}`,
      badgePages(db().school || {}, list, label, (s) => badgePersons(db(), s, today)), 'liste');
  };
  view.append(toolbar(classPicker(() => redrawKeepScroll()), el('label', null, 'Élève : ', select)),
  el('div', { className: 'idc-controls' }, el('label', null, 'Modèle : ', models),
    button('Afficher / imprimer', cards), button(T.badge, badges, 'sec', { title: T.badgeTitle })),
  el('p', { className: 'qv-hint' }, T.hint, model.upright ? ` ${T.upright}` : '', model.index === 12 ? ` ${T.dark}` : ''),
  el('div', { className: 'idc-preview' }, all.slice(0, PREVIEW_COUNT).map((s) => identityCard(school, s, model, cls.lib))));
  return null;
}

registerPage({ id: 'cartes', title: 'Cartes scolaires', icon: '🪪', group: 'Documents', roles: 'ADS', render });

addStudentDocument({
  label: '🪪 Carte scolaire',
  visible: () => !!findPage('cartes') && pageVisible(findPage('cartes')),
  open(student) {
    chosen = student.id;
    setCurrentClass(student.classId);
    navigateTo('cartes');
  },
});
