// The settings hub "parametres": its tabs, the school's identity, the logo and stamp, the custom
// average formula, the workstation's appearance, and the typing assistance of text fields.
import { db } from '../store/store.js';
import { finishOperation } from '../operations.js';
import { el, button } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { confirmDialog } from '../ui/dialogs.js';
import { buildField, readForm } from '../ui/forms.js';
import { scaleImage } from '../ui/files.js';
import { reportError } from '../ui/errors.js';
import { formatDecimal2 } from '../values.js';
import { logOperation } from '../journal/journal.js';
import { currentUser, hasProfile, pageVisible } from '../accounts/session.js';
import { requireRight } from '../accounts/rights.js';
import { registerPage, findPage } from '../shell/registry.js';
import { navigateTo } from '../shell/navigation.js';
import { redrawKeepScroll, applyTheme } from '../shell/shell.js';
import { uiState, readPref, writePref, readJsonPref } from '../shell/state.js';
import { takeRestorePoint } from '../store/restore_points.js';
import {
  customAverage, checkRule, normalizeRule, describeRule, clearFormulaCache, decimalText, FORMULA_MAX_LENGTH, CMAX_MIN,
  CMAX_MAX,
} from './formula.js';
import { ROUNDING_LABELS } from './rounding.js';
import {
  SETTINGS_RIGHT, SETTINGS_TEXTS, IDENTITY_FIELDS, saveIdentity, numberSetting, settingFallback, shownTabs,
  shownLinks, currentTabId, marksAboveScale, IMAGE_KINDS, SCALE_MIN, SCALE_MAX, SCALE_STEP, replaceImage,
  removeImage, canRestoreLogo, restorePreviousLogo, imageScale, assistedField, liveCapital, tidyText, PREF_KEYS,
  BACKGROUNDS, TRANSITIONS, DEFAULT_TABLE_COLOURS, TABLE_COLOUR_LABELS, readTableColours, backgroundOf, transitionOf,
  tableColourWarning,
} from './settings_logic.js';

const PAGE_ID = 'parametres';

const FORMULA_TEXTS_UI = {
  current: 'Formule actuellement utilisée : ',
  fromList: ' (modèle de la liste « Moyenne d\'une matière » ci-dessus)',
  scope: 'La formule s\'applique à toute l\'école, aux classes à partir de la 7e année. Le 1er cycle (1re à 6e année) ' +
    'garde sa règle propre (notes tirées des devoirs nommés par l\'enseignant : total des points / total des barèmes).',
  confirm: 'Les moyennes, les rangs, les bulletins et les courbes des parents seront recalculés avec la nouvelle ' +
    'formule, y compris pour les notes déjà saisies. Un point de restauration est créé avant.',
  above: (n, cmax) => ` Attention : ${n} composition(s) déjà saisie(s) dépassent le nouveau maximum (${decimalText(cmax)}) ; ` +
    'elles seront signalées « hors barème ».',
  restorePoint: 'avant changement de formule',
  journal: 'Formule de moyenne personnalisée enregistrée',
  applied: 'Formule enregistrée et appliquée.',
  revertAsk: 'Revenir au modèle « V55 » ? Les moyennes seront recalculées.',
  revertJournal: 'Formule de moyenne remise sur un modèle',
  reverted: 'Modèle rétabli.',
  formulaLabel: 'Formule (CL = note de classe sur 20, CO = composition, CN = composition ramenée sur 20, ' +
    'CM = maximum de la composition ; MIN(a;b), MAX(a;b))',
};

const LOGO_TEXTS = {
  sized: (v) => `Taille enregistrée (${v} %) pour tous les documents.`,
  restoreAsk: 'Restaurer le logo précédent ? Le logo actuel sera conservé comme « précédent ».',
  restored: 'Logo précédent restauré.',
  footer: 'Le logo et le cachet sont placés automatiquement sur tous les documents. La taille réglée ici ' +
    's\'applique à tous les documents ; sur un document, « Position » permet de déplacer à la souris et ➖ ➕ ' +
    'd\'ajuster la taille de ce document seulement.',
};

// The functions the grade book, the averages and the report cards call, bound to the current document.
export function schoolNumber(key, fallback = settingFallback(key)) {
  return numberSetting(db()?.school, key, fallback);
}

export function subjectAverage(classMark, compositionMark) {
  return customAverage(db()?.school?.fp, classMark, compositionMark);
}

export function formulaText() {
  return describeRule(db()?.school || {});
}

// Told when the average rule changes, so that caches of derived averages are emptied.
const ruleListeners = [];
export function onAverageRuleChange(fn) {
  ruleListeners.push(fn);
}

function ruleChanged() {
  clearFormulaCache();
  for (const fn of ruleListeners) fn();
}

// Actions that other modules lend to the hub's links: { password } opens the own password change.
const actions = {};
export function setSettingsActions(provided) {
  Object.assign(actions, provided);
}

const hooks = { notify, logOperation };
const allowed = () => requireRight(db(), currentUser(), SETTINGS_RIGHT, hooks);

const card = (cls, title, ...children) => el('section', { className: 'qv-sh-card qv-set-card ' + cls },
  el('h2', null, title), ...children);

const failed = (error) => notify('Échec : ' + ((error && error.message) || String(error || 'erreur inconnue')), true);

function identityValue(field, school) {
  const value = school[field.k];
  if (value === undefined || value === null) return field.type === 'checkbox' ? false : '';
  return value;
}

// A settings entry: its object is always the settings page.
const entry = (action, detail = '') => ({ action, detail, extra: { o: 'parametres' } });

function saveIdentityForm(form) {
  const result = saveIdentity(db(), currentUser(), readForm(form, IDENTITY_FIELDS), hooks);
  if (!result.ok) {
    finishOperation(result);
    return;
  }
  if (result.changed.includes('formule')) ruleChanged();
  finishOperation({ ok: true, journal: [result.journal], notice: SETTINGS_TEXTS.saved });
}

function identityCard(school) {
  const form = el('div', { className: 'qv-form qv-set-identity' },
    IDENTITY_FIELDS.map((field) => buildField(field, identityValue(field, school))));
  return card('qv-set-id', "Identité de l'école", form,
    el('div', { className: 'qv-set-actions' }, button('Enregistrer', () => saveIdentityForm(form))));
}

// Image operations: the right is checked when the change is made, whatever the buttons showed.
async function chooseImage(kind, input) {
  const file = input.files?.[0];
  input.value = '';
  if (!file || !allowed()) return;
  const data = await scaleImage(file, IMAGE_KINDS[kind].maxSide);
  if (!data) return;
  const done = replaceImage(db().school, kind, data);
  finishOperation({ ok: true, journal: [entry(done.journal)], notice: done.notice });
}

async function deleteImage(kind) {
  if (!allowed() || !(await confirmDialog(IMAGE_KINDS[kind].remove, 'Supprimer'))) return;
  const done = removeImage(db().school, kind);
  finishOperation({ ok: true, journal: [entry(done.journal)], notice: done.notice });
}

async function restoreLogo() {
  if (!allowed() || !(await confirmDialog(LOGO_TEXTS.restoreAsk, 'Restaurer'))) return;
  if (!restorePreviousLogo(db().school)) return;
  finishOperation({ ok: true, journal: [entry('Logo restauré')], notice: LOGO_TEXTS.restored });
}

function saveScale(kind, value) {
  const school = db().school;
  if (!allowed()) {
    redrawKeepScroll();
    return;
  }
  school[IMAGE_KINDS[kind].scaleKey] = imageScale(value);
  // The slider being moved stays as it is: nothing is redrawn.
  finishOperation({ ok: true, notice: LOGO_TEXTS.sized(school[IMAGE_KINDS[kind].scaleKey]) }, { redraw: false });
}

function imageBlock(kind, school) {
  const info = IMAGE_KINDS[kind];
  const current = school[info.key] || '';
  const file = el('input', {
    type: 'file', accept: 'image/*', className: 'qv-hold', attrs: { 'aria-label': info.label },
    onchange: () => { chooseImage(kind, file).catch(failed); },
  });
  const scale = imageScale(school[info.scaleKey] ?? 100);
  const shown = el('span', { className: 'qv-set-scale-value' }, `${scale} %`);
  const slider = el('input', {
    type: 'range', min: SCALE_MIN, max: SCALE_MAX, step: SCALE_STEP, value: scale,
    attrs: { 'aria-label': `Taille : ${info.label}` },
    oninput: () => { shown.textContent = `${slider.value} %`; },
    onchange: () => saveScale(kind, Number(slider.value)),
  });
  return el('div', { className: 'qv-set-image', dataset: { kind } },
    el('div', { className: 'qv-set-image-label' }, info.label),
    el('div', { className: 'qv-set-preview' }, current
      ? el('img', { src: current, alt: info.label })
      : el('span', { className: 'qv-sh-muted' }, 'Aucun')),
    el('div', { className: 'qv-set-actions' },
      button(current ? '🔄 Remplacer' : '➕ Ajouter', () => file.click(), 'sec'),
      current ? button('🗑 Supprimer', () => { deleteImage(kind).catch(failed); }, 'sec') : null,
      kind === 'logo' && canRestoreLogo(school)
        ? button('↩ Restaurer le précédent', () => { restoreLogo().catch(failed); }, 'sec') : null,
      file),
    el('label', { className: 'qv-set-scale' }, 'Taille :', slider, shown));
}

function imagesCard(school) {
  return card('qv-set-images', 'Logo et cachet',
    el('div', { className: 'qv-set-image-row' }, imageBlock('logo', school), imageBlock('cachet', school)),
    el('p', { className: 'qv-hint' }, LOGO_TEXTS.footer));
}

// The custom formula editor: every change re-checks the rule and refreshes the trial line.
const PRESETS = [
  ['V55', { wcl: 1, wco: 2, cmax: 40 }],
  ['(classe + compo) / 2', { wcl: 1, wco: 1, cmax: 20 }],
  ['(classe + 2 × compo) / 3', { wcl: 1, wco: 2, cmax: 20 }],
];

// The caption names the control by itself, without the text of a select's chosen option.
function control(label, input, cls = '') {
  input.setAttribute('aria-label', label);
  return el('label', { className: 'qv-f ' + cls }, el('span', { className: 'qv-f-cap' }, label), input);
}

const numberInput = (value, cls) => el('input', {
  type: 'text', className: 'qv-input ' + cls, value: String(value).replace('.', ','), attrs: { inputmode: 'decimal' },
});

const selectInput = (pairs, value, cls) => el('select', { className: 'qv-input ' + cls },
  pairs.map(([v, label]) => el('option', { value: String(v), selected: String(v) === String(value) }, label)));

function formulaEditor(rule) {
  const type = selectInput([['poids', 'Poids (simple)'], ['expr', 'Formule écrite (avancé)']], rule.mode, 'qv-fp-mode');
  const cmax = numberInput(rule.cmax, 'qv-fp-cmax');
  cmax.title = `De ${CMAX_MIN} à ${CMAX_MAX}`;
  const wcl = numberInput(rule.wcl, 'qv-fp-wcl');
  const wco = numberInput(rule.wco, 'qv-fp-wco');
  const expr = el('input', {
    type: 'text', className: 'qv-input qv-fp-expr', value: rule.expr, maxLength: FORMULA_MAX_LENGTH,
    placeholder: 'ex. (CL + 2*CN) / 3', spellcheck: false, dataset: { noauto: '1' },
  });
  const manq = selectInput([['seul', 'Garder la note présente (l\'autre est ignorée)'],
    ['zero', 'Compter la note manquante comme 0']], rule.manq, 'qv-fp-manq');
  const arrondi = selectInput(ROUNDING_LABELS, rule.arrondi, 'qv-fp-arrondi');
  const trialCl = numberInput(14, 'qv-fp-try-cl');
  const trialCo = numberInput(30, 'qv-fp-try-co');
  const result = el('strong', { className: 'qv-fp-result' }, '—');
  const error = el('p', { className: 'qv-set-error', attrs: { 'aria-live': 'polite' } });
  const weightRows = [control('Poids de la note de classe', wcl), control('Poids de la composition', wco)];
  const exprRow = control(FORMULA_TEXTS_UI.formulaLabel, expr, 'qv-span');

  const draft = () => ({
    mode: type.value, wcl: wcl.value, wco: wco.value, cmax: cmax.value, manq: manq.value, expr: expr.value,
    arrondi: Number(arrondi.value),
  });
  const refresh = () => {
    const weights = type.value === 'poids';
    for (const row of weightRows) row.hidden = !weights;
    exprRow.hidden = weights;
    const problem = checkRule(draft());
    error.textContent = problem;
    const average = problem ? null : customAverage(draft(), trialCl.value, trialCo.value);
    result.textContent = average === null ? '—' : `${formatDecimal2(average)} / 20`;
  };
  const presets = el('div', { className: 'qv-set-actions' }, el('span', null, 'Modèles :'),
    PRESETS.map(([label, values]) => button(label, () => {
      type.value = 'poids';
      wcl.value = String(values.wcl);
      wco.value = String(values.wco);
      cmax.value = String(values.cmax);
      refresh();
    }, 'sec')));
  const box = el('div', { className: 'qv-fp-editor', oninput: refresh, onchange: refresh },
    presets,
    el('div', { className: 'qv-form' }, control('Type', type), control('Composition notée sur', cmax),
      ...weightRows, exprRow, control('Si une note manque', manq), control('Arrondi de la moyenne de matière', arrondi)),
    el('div', { className: 'qv-fp-trial' }, control('Essai : classe', trialCl), control('composition', trialCo),
      el('span', { className: 'qv-fp-arrow' }, '→ moyenne'), result),
    error);
  refresh();
  return { box, draft };
}

async function applyFormula(draft) {
  if (!allowed()) return;
  const problem = checkRule(draft);
  if (problem) {
    notify(problem, true);
    return;
  }
  const rule = normalizeRule(draft);
  const doc = db();
  const above = marksAboveScale(doc, rule.cmax);
  const message = FORMULA_TEXTS_UI.confirm + (above > 0 ? FORMULA_TEXTS_UI.above(above, rule.cmax) : '');
  if (!(await confirmDialog(message, 'Appliquer'))) return;
  await takeRestorePoint(FORMULA_TEXTS_UI.restorePoint);
  doc.school.fp = rule;
  doc.school.formule = 'perso';
  ruleChanged();
  finishOperation({ ok: true, journal: [entry(FORMULA_TEXTS_UI.journal, describeRule(doc.school))], notice: FORMULA_TEXTS_UI.applied });
}

async function revertToV55() {
  if (!allowed() || !(await confirmDialog(FORMULA_TEXTS_UI.revertAsk, 'Revenir'))) return;
  await takeRestorePoint(FORMULA_TEXTS_UI.restorePoint);
  db().school.formule = 'v55';
  ruleChanged();
  finishOperation({ ok: true, journal: [entry(FORMULA_TEXTS_UI.revertJournal, 'v55')], notice: FORMULA_TEXTS_UI.reverted });
}

function formulaCard(school) {
  const perso = school.formule === 'perso';
  const editor = formulaEditor(normalizeRule(school.fp));
  return card('qv-set-formula', 'Formule personnalisée des moyennes',
    el('p', { className: 'qv-fp-current' }, FORMULA_TEXTS_UI.current + describeRule(school) +
      (perso ? '' : FORMULA_TEXTS_UI.fromList)),
    el('p', { className: 'qv-hint' }, FORMULA_TEXTS_UI.scope),
    editor.box,
    el('div', { className: 'qv-set-actions' },
      button('Enregistrer et appliquer', () => { applyFormula(editor.draft()).catch(failed); }),
      perso ? button('Revenir au modèle V55', () => { revertToV55().catch(failed); }, 'sec') : null));
}

// Workstation preferences: they apply at start-up and at once when changed here.
const APPEARANCE_NOTE = 'Ces préférences sont propres à ce poste. Le thème sombre est un aperçu : les documents ' +
  'imprimables restent toujours sur fond blanc.';
const TABLE_VARS = { bg: '--qv-t-bg', head: '--qv-t-head', headText: '--qv-t-headink', text: '--qv-t-ink' };

export function applyAppearance() {
  const root = document.documentElement;
  const background = backgroundOf(readPref(PREF_KEYS.background, '')).css;
  if (background) root.style.setProperty('--qv-view-bg', background);
  else root.style.removeProperty('--qv-view-bg');
  const transition = transitionOf(readPref(PREF_KEYS.transition, ''));
  if (transition) root.dataset.trans = transition;
  else delete root.dataset.trans;
  const colours = readTableColours(readJsonPref(PREF_KEYS.tableColours, null));
  for (const [key, name] of Object.entries(TABLE_VARS)) {
    if (colours) root.style.setProperty(name, colours[key]);
    else root.style.removeProperty(name);
  }
  if (colours) root.dataset.tcol = '1';
  else delete root.dataset.tcol;
}

function prefSelect(label, pairs, value, onPick) {
  const select = selectInput(pairs, value, 'qv-set-pref');
  select.addEventListener('change', () => onPick(select.value));
  return control(label, select);
}

function backgroundChoice() {
  const current = backgroundOf(readPref(PREF_KEYS.background, '')).id;
  return el('div', { className: 'qv-set-swatches', role: 'radiogroup', attrs: { 'aria-label': 'Fond des pages' } },
    BACKGROUNDS.map((b) => el('button', {
      type: 'button', role: 'radio', className: 'qv-set-swatch' + (b.id === current ? ' on' : ''), title: b.label,
      attrs: { 'aria-label': b.label, 'aria-checked': b.id === current ? 'true' : 'false' },
      style: { '--qv-swatch': b.css || 'var(--bg)' },
      onclick: () => {
        writePref(PREF_KEYS.background, b.id);
        applyAppearance();
        redrawKeepScroll();
      },
    })));
}

function tableColoursChoice() {
  const colours = readTableColours(readJsonPref(PREF_KEYS.tableColours, null)) || { ...DEFAULT_TABLE_COLOURS };
  const warning = el('p', { className: 'qv-set-error', attrs: { 'aria-live': 'polite' } }, tableColourWarning(colours));
  const inputs = TABLE_COLOUR_LABELS.map(([key, label]) => {
    const input = el('input', { type: 'color', className: 'qv-set-colour', value: colours[key] });
    input.addEventListener('input', () => {
      colours[key] = input.value;
      warning.textContent = tableColourWarning(colours);
      writePref(PREF_KEYS.tableColours, JSON.stringify(colours));
      applyAppearance();
    });
    return control(label, input);
  });
  const reset = button("Couleurs d'origine", () => {
    try {
      localStorage.removeItem(PREF_KEYS.tableColours);
    } catch {
      // Without storage nothing was stored either: the original colours are already in force.
    }
    applyAppearance();
    redrawKeepScroll();
  }, 'sec');
  return el('div', null, el('div', { className: 'qv-form' }, inputs), el('div', { className: 'qv-set-actions' }, reset),
    warning);
}

function appearanceCard() {
  const theme = readPref(PREF_KEYS.theme, 'light') === 'dark' ? 'dark' : 'light';
  return card('qv-set-appearance', 'Apparence de ce poste',
    el('div', { className: 'qv-form' },
      prefSelect('Thème', [['light', 'Clair'], ['dark', 'Sombre (aperçu)']], theme, (value) => {
        writePref(PREF_KEYS.theme, value);
        applyTheme();
        notify('Thème appliqué.');
      }),
      prefSelect('Menu latéral', [['0', 'Étendu'], ['1', 'Réduit (icônes)']], readPref(PREF_KEYS.mini, '') === '1' ? '1' : '0',
        (value) => {
          writePref(PREF_KEYS.mini, value);
          redrawKeepScroll();
        }),
      prefSelect('Signal sonore si une note est refusée', [['1', 'Activé'], ['0', 'Désactivé']],
        readPref(PREF_KEYS.sound, '1') === '0' ? '0' : '1', (value) => writePref(PREF_KEYS.sound, value)),
      prefSelect('Transition entre les pages', TRANSITIONS, transitionOf(readPref(PREF_KEYS.transition, '')), (value) => {
        writePref(PREF_KEYS.transition, value);
        applyAppearance();
      })),
    el('p', { className: 'qv-hint' }, APPEARANCE_NOTE),
    el('h3', null, 'Fond des pages'), backgroundChoice(),
    el('h3', null, 'Couleurs des tableaux'), tableColoursChoice());
}

// Typing assistance on the text fields of every page, unless the school switched it off.
// A field is left alone when it or a container says so (data-noauto), or when it already asks the
// browser not to correct or capitalise it. The kit's field key (data-k) counts as its name.
const LEFT_ALONE = '[data-noauto], [autocorrect="off"], [autocapitalize="off"], [autocapitalize="none"]';

function describeField(node) {
  const tag = node.tagName?.toLowerCase();
  if (tag !== 'input' && tag !== 'textarea') return null;
  return {
    tag, type: node.type, disabled: node.disabled, readOnly: node.readOnly,
    leftAlone: !!node.closest(LEFT_ALONE), inputMode: node.inputMode || node.getAttribute('inputmode'),
    pattern: node.getAttribute('pattern'), placeholder: node.placeholder, id: node.id,
    name: [node.name, node.dataset.k].filter(Boolean).join(' '), autocomplete: node.getAttribute('autocomplete'),
  };
}

function assisted(node, active) {
  return active() && assistedField(describeField(node));
}

export function installTypingAssistance(active) {
  document.addEventListener('focusin', (e) => {
    const node = e.target;
    if (!assisted(node, active)) return;
    node.spellcheck = true;
    node.lang = 'fr';
    node.setAttribute('autocapitalize', 'sentences');
  });
  // Capture, so that the page's own listeners already see the capital.
  document.addEventListener('input', (e) => {
    const node = e.target;
    if (e.inputType !== 'insertText' || !e.data || !assisted(node, active)) return;
    const caret = node.selectionStart;
    if (caret === null || caret !== node.selectionEnd) return;
    const fixed = liveCapital(node.value, caret, node.tagName === 'TEXTAREA');
    if (fixed === null) return;
    node.value = fixed;
    node.setSelectionRange(caret, caret);
  }, true);
  document.addEventListener('focusout', (e) => {
    const node = e.target;
    if (!assisted(node, active)) return;
    const tidy = tidyText(node.value);
    if (tidy === node.value) return;
    node.value = tidy;
    node.dispatchEvent(new Event('input', { bubbles: true }));
    node.dispatchEvent(new Event('change', { bubbles: true }));
  }, true);
}

// The hub: tabs remembered for the browser tab, links to the pages that exist and are open.
const access = {
  pageOpen: (id) => {
    const page = findPage(id);
    return !!page && pageVisible(page);
  },
  hasProfile,
  hasAction: (name) => typeof actions[name] === 'function',
};

function selectTab(id) {
  uiState.tabs[PAGE_ID] = id;
  redrawKeepScroll();
}

function openLink(entry) {
  if (entry.tab) selectTab(entry.tab);
  else if (entry.action) Promise.resolve(actions[entry.action]()).catch(reportError);
  else navigateTo(entry.id);
}

function linksCard(tab, extra) {
  const links = shownLinks(tab, access);
  const box = el('section', { className: 'qv-sh-card qv-set-card qv-set-links' });
  if (!links.length) box.append(el('p', { className: 'qv-sh-muted' }, SETTINGS_TEXTS.noLink));
  else {
    box.append(el('div', { className: 'qv-set-tiles' }, links.map((entry) => el('button', {
      type: 'button', className: 'qv-set-tile', onclick: () => openLink(entry),
    }, el('span', { className: 'qv-set-tile-label' }, entry.label),
    entry.hint ? el('span', { className: 'qv-set-tile-hint' }, entry.hint) : null))));
  }
  if (extra) box.append(el('p', { className: 'qv-hint' }, extra));
  return box;
}

function tabContent(tab, school) {
  if (tab.id === 'etab') return [identityCard(school), imagesCard(school), formulaCard(school)];
  if (tab.id === 'app') return [appearanceCard()];
  return [linksCard(tab, tab.id === 'sec' ? SETTINGS_TEXTS.security : '')];
}

function render(view) {
  const school = db()?.school || {};
  const tabs = shownTabs(access);
  const tabId = currentTabId(uiState.tabs[PAGE_ID], tabs);
  const tab = tabs.find((t) => t.id === tabId);
  view.append(
    el('div', { className: 'qv-sh-tabs qv-set-tabs', role: 'tablist' }, tabs.map((t) => el('button', {
      type: 'button', role: 'tab', className: 'qv-sh-tab' + (t.id === tabId ? ' on' : ''),
      attrs: { 'aria-selected': t.id === tabId ? 'true' : 'false' },
      onclick: () => { if (t.id !== tabId) selectTab(t.id); },
    }, t.label))),
    el('div', { className: 'qv-set-body', role: 'tabpanel' }, tab ? tabContent(tab, school) : []));
}

registerPage({
  id: PAGE_ID,
  title: 'Paramètres',
  icon: '⚙️',
  group: 'Administration',
  roles: 'AD',
  render,
});

applyAppearance();
installTypingAssistance(() => !db()?.school?.noAutoCorr);
