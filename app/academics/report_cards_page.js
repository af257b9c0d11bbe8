// The pages "bulletins" (list of a class and the viewer of its cards) and "optbul" (options of
// the cards), the viewer that prints 1, 2 or 4 cards per A4 sheet, and the Word export.
// A class result is computed once per class and drawing and handed to every card.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { hasProfile, requireRight } from '../core/accounts/session.js';
import { registerPage } from '../core/shell/registry.js';
import { redrawKeepScroll } from '../core/shell/shell.js';
import { cycleClasses, currentClass, classPicker } from '../core/shell/cycle.js';
import { uiState } from '../core/shell/state.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { notify } from '../core/ui/notices.js';
import { reportError } from '../core/ui/errors.js';
import { openDialog, confirmDialog } from '../core/ui/dialogs.js';
import { dataTable } from '../core/ui/table.js';
import { downloadFile } from '../core/ui/files.js';
import { compareFr, todayIso } from '../core/values.js';
import { previewDialog, printDocuments } from '../core/print/print.js';
import { wordDocument, DOCX_TYPE, HALF_WIDTH } from '../core/formats/docx_writer.js';
import { qrMatrix } from '../core/qr/qr.js';
import { classResult, averageText, isAnnualPeriod, isMonthPeriod, periodCount } from './averages.js';
import { mention } from './decisions.js';
import { rankText } from './ranks.js';
import {
  CARD_TEXTS, CARD_MODELS, THEMES, OPTIONS, OPTION_GROUPS, ARRANGEMENTS, MONTHS, arrangementOf, sheetsOf, sheetCount,
  buildCard, mayIssueCards, modelOf, themeOf, periodLabel, docxFileName, portalAddress, storeObservation, studentName,
  cardOptions,
} from './report_cards_logic.js';
import { cardWordBlocks } from './report_cards_word.js';
import { renderCard, renderSheet, cardFitter, attachQrDrag } from './report_cards_layout.js';
import { dayStatusIndex } from '../attendance/attendance_logic.js';
import {
  isRichModel, richContext, renderRichCard, richViewerControls, richPrintRefusal, exportRichWord, spreadCards, overflowWarning, monthAdvice,
} from './report_cards_rich_page.js';
import { openMockCards } from './mock_exams_page.js';
import { isMockClass } from './mock_exams_logic.js';

const SETTINGS_RIGHT = 'settings.edit';
const OBS_RIGHT = 'notes.edit';
const FORMAT_KEY = 'qv_bulfmt';
const ASK_KEY = 'qv_bulask';
const PORTRAIT_WIDTH = 11906 - 2 * 567;

const school = () => db().school || (db().school = {});
const local = {
  get: (k) => {
    try {
      return localStorage.getItem(k);
    } catch (e) {
      notify(`Préférence illisible : ${e.message}`, 'warn');
      return null;
    }
  },
  set: (k, v) => {
    try {
      localStorage.setItem(k, v);
    } catch (e) {
      notify(`Préférence non enregistrée : ${e.message}`, true);
    }
  },
};

// ---------------------------------------------------------------- periods

function periodChoices() {
  const s = school();
  const choices = [];
  for (let p = 1; p <= periodCount(s); p += 1) choices.push([String(p), periodLabel(s, p)]);
  choices.push(['A', 'Annuel']);
  MONTHS.forEach((_, i) => choices.push([`M${i}`, periodLabel(s, `M${i}`)]));
  return choices;
}

function currentPeriod() {
  const p = String(uiState.period || '1');
  return periodChoices().some(([v]) => v === p) ? p : '1';
}
const periodValue = (p) => (/^\d$/.test(String(p)) ? Number(p) : String(p));

function periodSelect(onChange) {
  const select = el('select', { className: 'qv-input rc-period' }, periodChoices().map(([v, t]) => el('option', { value: v }, t)));
  select.value = currentPeriod();
  select.addEventListener('change', () => { uiState.period = select.value; onChange(); });
  return el('label', null, 'Période : ', select);
}

// ---------------------------------------------------------------- cards

/*
 * ENTRIES: [{ row, result }] with each result computed once for its class. The annual rows that
 * the last period's cards need are computed once per class too.
 */
function cardElements(entries, period, { editable = true } = {}) {
  const doc = db();
  const s = school();
  const annualByClass = new Map();
  const lastPeriod = !isAnnualPeriod(period) && Number(period) === periodCount(s);
  // The attendance of the whole school indexed once for all the cards.
  const context = { today: todayIso(), portal: portalAddress(s), attendance: dayStatusIndex(doc) };
  const richOf = isRichModel(s) ? richContext(doc, period) : null;
  return entries.map(({ row, result }) => {
    let annualRow = null;
    if (lastPeriod && result.cls) {
      if (!annualByClass.has(result.cls.id)) {
        annualByClass.set(result.cls.id, new Map(classResult(doc, result.cls, 'A').rows.map((r) => [r.student.id, r])));
      }
      annualRow = annualByClass.get(result.cls.id).get(row.student.id) || null;
    }
    const card = buildCard(doc, row, result, period, { ...context, annualRow });
    if (isMonthPeriod(period)) card.advice = monthAdvice(doc, row, result);
    if (richOf) {
      const rich = renderRichCard(doc, card, row, result, period, { ...richOf(row, result), today: context.today, attendance: context.attendance, editable });
      return { card, node: rich.node, rich: rich.record };
    }
    const node = renderCard(card, {
      school: s, editable, studentId: row.student.id,
      onObservation: (text, automatic) => saveObservation(period, row.student, text, automatic),
    });
    return { card, node };
  });
}

function saveObservation(period, student, text, automatic) {
  const doc = db();
  if (!storeObservation({ obsMan: { ...(doc.obsMan || {}) } }, period, student.id, text, automatic)) return;
  if (!requireRight(OBS_RIGHT)) return;
  storeObservation(doc, period, student.id, text, automatic);
  // The card being edited is not drawn again under the user's hands.
  finishOperation({
    ok: true, journal: [{ action: 'Observation du bulletin', detail: `${studentName(student)} — ${periodLabel(doc.school, period)}` }],
    notice: 'Observation enregistrée.',
  }, { redraw: false });
}

function saveSchool(change, detail, notice) {
  if (!requireRight(SETTINGS_RIGHT)) return false;
  change(school());
  // Each caller draws again what the option changes (the viewer reopens, the options page redraws).
  return finishOperation({ ok: true, journal: [{ action: 'Options du bulletin', detail }], notice }, { redraw: false });
}

function qrPngBytes(text) {
  const matrix = qrMatrix(text);
  const unit = 8;
  const quiet = 2;
  const side = (matrix.length + 2 * quiet) * unit;
  const canvas = el('canvas', { width: side, height: side });
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, side, side);
  ctx.fillStyle = '#000';
  matrix.forEach((line, r) => line.forEach((dark, c) => { if (dark) ctx.fillRect((c + quiet) * unit, (r + quiet) * unit, unit, unit); }));
  const b64 = canvas.toDataURL('image/png').split(',')[1];
  return Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
}

function exportWord(cards, period, classLabel, arrangement) {
  try {
    const s = school();
    const one = arrangementOf(arrangement) === 'one';
    const width = one ? PORTRAIT_WIDTH : HALF_WIDTH;
    const qrText = cards.find((c) => c.qr)?.qr;
    const images = { logo: !!s.logo, cachet: !!s.cachet, qr: !!qrText };
    const items = cards.map((card) => cardWordBlocks(card, width, images));
    const bytes = wordDocument(items, one ? 'one' : 'two',
      { font: 'Cambria', logo: s.logo || null, cachet: s.cachet || null, qr: qrText ? qrPngBytes(qrText) : null });
    downloadFile(docxFileName(period, classLabel), bytes, DOCX_TYPE);
    notify(CARD_TEXTS.wordDone);
  } catch (error) {
    notify(CARD_TEXTS.wordFailed(error.message), true);
  }
}

// "Format d'impression des bulletins": answers the arrangement, or null when left.
async function askFormat(count) {
  const radios = Object.entries(ARRANGEMENTS).sort(([a], [b]) => ['one', 'two', 'four'].indexOf(a) - ['one', 'two', 'four'].indexOf(b))
    .map(([id, a], i) => el('label', null, el('input', { type: 'radio', name: 'rcfmt', value: id, checked: i === 0 }),
      ` ${a.ask} (${sheetCount(count, id)} feuille(s))`));
  const remember = el('input', { type: 'checkbox' });
  const body = el('div', { className: 'rc-format' },
    el('p', null, `${count} bulletin(s) à imprimer. Comment voulez-vous les imprimer ?`), radios,
    el('label', null, remember, ' Retenir ce choix et ne plus demander (modifiable ensuite avec « Redemander le format »)'));
  let chosen = null;
  const handle = openDialog('Format d\'impression des bulletins', body, [
    { t: 'Imprimer', fn: () => { chosen = body.querySelector('input[name="rcfmt"]:checked')?.value || 'two'; } },
    { t: 'Annuler', cls: 'sec' },
  ], 560);
  await handle.closed;
  if (chosen && remember.checked) {
    local.set(FORMAT_KEY, chosen);
    local.set(ASK_KEY, '0');
  }
  return chosen;
}

let viewerArrangement = null;

/*
 * The viewer. ENTRIES: [{ row, result }]; CLASS_LABEL: the class for the file name, null for the
 * whole school. OPTIONS.sample lets the options page show a first-cycle card.
 */
// Sheets shown a few at a time, each part fitted as it shows: a class's cards are laid out in short
// tasks instead of one long one (hidden sheets cost no layout). finish() shows the rest at once.
const SHEETS_PER_TASK = 1;

function showInParts(sheets) {
  const fit = cardFitter();
  let next = 0;
  let timer = 0;
  for (const sheet of sheets) sheet.style.display = 'none';
  const show = (count) => {
    const part = sheets.slice(next, next + count);
    next += part.length;
    for (const sheet of part) sheet.style.removeProperty('display');
    const cards = part.flatMap((sheet) => [...sheet.querySelectorAll('.rc-card')]);
    fit(cards);
    spreadCards(cards);
  };
  const step = () => {
    timer = 0;
    if (!sheets[0]?.isConnected) return;
    show(SHEETS_PER_TASK);
    if (next < sheets.length) timer = setTimeout(step, 0);
  };
  step();
  return {
    finish() {
      clearTimeout(timer);
      timer = 0;
      if (next < sheets.length && sheets[0].isConnected) show(sheets.length - next);
    },
  };
}

export function openViewer(title, entries, period, classLabel, options = {}) {
  const firstResult = entries[0]?.result;
  if (!options.sample && classLabel !== null && firstResult?.cls && !mayIssueCards(school(), firstResult.cls)) {
    notify(CARD_TEXTS.firstCycleRefused, true);
    return null;
  }
  const arrangement = arrangementOf(viewerArrangement || local.get(FORMAT_KEY) || 'two');
  const built = cardElements(entries, period);
  const sheets = sheetsOf(built.map((b) => b.node), arrangement).map((cards) => renderSheet(cards, arrangement));
  const handle = previewDialog(title, sheets, 'bulletin', arrangement === 'two', '.rc-card');
  handle.el.style.maxWidth = '1100px';
  const reopen = () => { handle.close(); openViewer(title, entries, period, classLabel, options); };
  const select = (choices, value, onChange, cls) => {
    const s = el('select', { className: `qv-input ${cls}` }, choices.map(([v, t]) => el('option', { value: v }, t)));
    s.value = value;
    s.addEventListener('change', () => onChange(s.value));
    return s;
  };
  const bar = handle.el.querySelector('.qv-pv-bar');
  const theirPrint = [...bar.querySelectorAll('button')].find((b) => b.textContent.startsWith('🖨'));
  theirPrint?.remove();
  let parts = null;
  const print = button('🖨 Imprimer / PDF', () => {
    const refusal = [...new Set(entries.map((e) => e.result.cls).filter(Boolean))].map((c) => richPrintRefusal(school(), c, period)).find(Boolean);
    if (refusal) { notify(refusal, true); return; }
    parts.finish();
    overflowWarning(built.map((b) => b.node), arrangement);
    printCards(built, arrangement).catch(reportError);
  });
  const word = button('📝 Exporter en Word (.docx)', () => exportWord(built.map((b) => b.card), period, classLabel, arrangement), 'sec');
  const controls = [
    select(CARD_MODELS, modelOf(school()), (v) => { if (saveSchool((s) => { s.bulModele = v; }, `modèle ${v}`, 'Modèle enregistré.')) reopen(); }, 'rc-model'),
    select(THEMES.map((t) => [String(t.n), t.name]), String(themeOf(school()).n),
      (v) => { if (saveSchool((s) => { s.bulTheme = Number(v); }, `thème ${v}`)) reopen(); }, 'rc-theme'),
    select(Object.entries(ARRANGEMENTS).map(([id, a]) => [id, a.label]), arrangement,
      (v) => { viewerArrangement = v; reopen(); }, 'rc-arrangement'),
    print, modelOf(school()) === 'nouveau' ? word
      : button('📝 Exporter en Word (.docx)', () => exportRichWord(built.map((b) => b.rich), period, classLabel, arrangement), 'sec'),
    ...(classLabel !== null ? richViewerControls(firstResult?.cls, reopen) : []),
    local.get(ASK_KEY) === '0' ? button('↺ Redemander le format', (e) => { local.set(ASK_KEY, '1'); e.currentTarget.remove(); }, 'sec') : null,
  ].filter(Boolean);
  bar.prepend(...controls);
  // The Excellence card places its own logo and stamp ("Logo et cachet").
  if (modelOf(school()) === 'moderne') bar.querySelector(':scope > button[aria-pressed]')?.remove();
  parts = showInParts(sheets);
  attachQrDrag(handle.el, (place) => {
    if (!saveSchool((s) => { s.qrPos = 'manual'; s.qrX = place.x; s.qrY = place.y; }, 'position du code')) return;
    for (const qr of handle.el.querySelectorAll('.rc-qr')) {
      qr.style.left = `${place.x}%`;
      qr.style.top = `${place.y}%`;
    }
  });
  return handle;
}

async function printCards(built, shownArrangement) {
  let arrangement = shownArrangement;
  if (local.get(ASK_KEY) !== '0') {
    arrangement = await askFormat(built.length);
    if (!arrangement) return false;
  } else arrangement = arrangementOf(local.get(FORMAT_KEY) || shownArrangement);
  const nodes = built.map((b) => (arrangement === shownArrangement ? b.node : b.node.cloneNode(true)));
  const sheets = sheetsOf(nodes, arrangement).map((cards) => renderSheet(cards, arrangement));
  return printDocuments(sheets, arrangement === 'two');
}

// ---------------------------------------------------------------- page "bulletins"

let chosenStudent = '';

function firstCycleRefusal(view, cls) {
  const allowCards = async () => {
    if (!await confirmDialog(CARD_TEXTS.allowQuestion, 'Autoriser')) return;
    if (!requireRight(SETTINGS_RIGHT)) return;
    school().bul1er = true;
    finishOperation({ ok: true, journal: [{ action: 'Bulletins 1er cycle', detail: 'autorisés' }] });
  };
  const allow = hasProfile('AD') ? button(CARD_TEXTS.allowFirstCycle, () => allowCards().catch(reportError)) : null;
  view.append(toolbar(classPicker(() => redrawKeepScroll())),
    el('div', { className: 'qv-card rc-nocards' }, el('h3', null, CARD_TEXTS.firstCycleTitle),
      el('p', null, CARD_TEXTS.firstCycleBody(cls.lib || '')), allow));
}

function wholeSchool(period) {
  const doc = db();
  const classes = cycleClasses().sort((a, b) => compareFr(a.lib, b.lib));
  const entries = [];
  for (const cls of classes) {
    const result = classResult(doc, cls, period);
    for (const row of result.rows) if (row.average !== null) entries.push({ row, result });
  }
  if (!entries.length) {
    notify(CARD_TEXTS.noSchoolCard, true);
    return null;
  }
  viewerArrangement = 'two';
  return openViewer(`Bulletins de l'école — ${periodLabel(doc.school, period)}`, entries, period, null);
}

function renderBulletins(view) {
  const doc = db();
  const cls = currentClass();
  if (!cls) {
    view.append(el('p', { className: 'qv-empty' }, 'Créez d\'abord une classe.'));
    return;
  }
  if (!mayIssueCards(doc.school, cls)) {
    firstCycleRefusal(view, cls);
    return;
  }
  const period = periodValue(currentPeriod());
  const result = classResult(doc, cls, period);
  if (!result.rows.some((r) => r.student.id === chosenStudent)) chosenStudent = '';
  const studentSelect = el('select', { className: 'qv-input rc-student' },
    el('option', { value: '' }, '— toute la classe —'),
    result.rows.map((r) => el('option', { value: r.student.id }, studentName(r.student))));
  studentSelect.value = chosenStudent;
  studentSelect.addEventListener('change', () => { chosenStudent = studentSelect.value; });
  const title = (rows) => `Bulletins — ${cls.lib} — ${periodLabel(doc.school, period)}${rows.length === 1 ? ` — ${studentName(rows[0].student)}` : ''}`;
  const show = (rows) => {
    if (!rows.length) return notify(CARD_TEXTS.noStudent, true);
    if (!result.rows.some((r) => r.average !== null)) notify(CARD_TEXTS.noMarks, 'warn');
    return openViewer(title(rows), rows.map((row) => ({ row, result })), period, cls.lib);
  };
  view.append(el('div', { className: 'rc-bar' },
    classPicker(() => redrawKeepScroll()), periodSelect(() => redrawKeepScroll()),
    el('label', null, 'Élève : ', studentSelect)));
  view.append(toolbar(
    button('Afficher / imprimer', () => { show(chosenStudent ? result.rows.filter((r) => r.student.id === chosenStudent) : result.rows); }),
    button('📚 Tous les bulletins de l\'école (2 par page)', () => { wholeSchool(period); }, 'sec'),
    isMockClass(cls) ? button('Bulletins du DEF blanc', () => { openMockCards(cls, chosenStudent); }, 'sec') : null));
  view.append(el('p', { className: 'qv-hint' }, CARD_TEXTS.note));
  const size = result.stats.size;
  const listed = [...result.ranked, ...result.rows.filter((r) => r.average === null)
    .sort((a, b) => compareFr(studentName(a.student), studentName(b.student)))];
  view.append(dataTable([
    { t: 'Rang', render: (r) => (r.average === null ? '—' : `${rankText(r.rank, r.tied)} / ${size}`) },
    { t: 'Élève', render: (r) => studentName(r.student) },
    { t: 'Moyenne', cls: 'n', render: (r) => averageText(r.average, '—') },
    { t: 'Mention', render: (r) => mention(r.average20) || '—' },
    { t: 'Bulletin', render: (r) => button('Bulletin', () => { show([r]); }, 'sec') },
  ], listed, { empty: CARD_TEXTS.noStudent }));
}

// ---------------------------------------------------------------- page "optbul"

function sampleCard() {
  const doc = db();
  const classes = [currentClass(), ...cycleClasses()].filter(Boolean);
  const period = periodValue(currentPeriod());
  for (const cls of classes) {
    const result = classResult(doc, cls, period);
    if (result.rows.length) {
      return openViewer(`Bulletin modèle — ${cls.lib}`, [{ row: result.rows[0], result }], period, cls.lib, { sample: true });
    }
  }
  notify('Aucun élève pour afficher un bulletin modèle.', true);
  return null;
}

function numberField(label, key, fallback, step = 0.5) {
  const input = el('input', { type: 'number', className: 'qv-input', step: String(step), min: '0', value: String(school()[key] ?? fallback) });
  input.addEventListener('change', () => {
    const n = Number(input.value);
    if (input.value === '' || !Number.isFinite(n)) return;
    saveSchool((s) => { s[key] = n; }, `${key} = ${n}`, 'Enregistré.');
  });
  return el('label', null, `${label} `, input);
}

async function resetOptions() {
  if (!await confirmDialog('Revenir aux réglages d\'origine de la version ?', 'Revenir')) return;
  if (saveSchool((x) => { delete x.opt; }, 'réglages d\'origine', 'Enregistré.')) redrawKeepScroll();
}

function renderOptions(view) {
  const s = school();
  const opt = cardOptions(s);
  const labels = new Map(OPTIONS.map(([k, l]) => [k, l]));
  const selectOf = (choices, value, onChange, cls) => {
    const sel = el('select', { className: `qv-input ${cls}` }, choices.map(([v, t]) => el('option', { value: v }, t)));
    sel.value = value;
    sel.addEventListener('change', () => onChange(sel.value));
    return sel;
  };
  const wm = s.wm && typeof s.wm === 'object' ? s.wm : {};
  view.append(el('p', { className: 'qv-hint' },
    'Choisissez ce qui s\'affiche sur les bulletins (HTML, impression et Word). Réglages enregistrés pour toute l\'école.'));
  view.append(el('div', { className: 'qv-card rc-opts' },
    el('h3', null, 'Modèle et couleurs du bulletin'),
    selectOf(CARD_MODELS, modelOf(s), (v) => saveSchool((x) => { x.bulModele = v; }, `modèle ${v}`, 'Modèle enregistré.'), 'rc-model'),
    el('label', null, 'Couleur du bulletin ', selectOf(THEMES.map((t) => [String(t.n), t.name]), String(themeOf(s).n),
      (v) => saveSchool((x) => { x.bulTheme = Number(v); }, `thème ${v}`, 'Enregistré.'), 'rc-theme')),
    button('👁 Voir un bulletin modèle', () => { sampleCard(); }, 'sec')));
  view.append(el('div', { className: 'qv-card rc-opts' },
    el('h3', null, 'Filigrane des bulletins et relevés'),
    el('label', null, 'Disposition ', selectOf([['off', 'Aucun filigrane'], ['diag', 'En diagonale (logo et nom au centre)'],
      ['center', 'Horizontal (logo et nom au centre)'], ['tile', 'Remplissage (petits logos et noms sur toute la feuille)']],
    wm.mode || 'off', (v) => saveSchool((x) => { x.wm = { ...(x.wm || {}), mode: v }; }, `filigrane ${v}`, 'Filigrane enregistré.'), 'rc-wmmode')),
    el('label', null, 'Intensité ', selectOf([['1', 'Très léger'], ['2', 'Léger (conseillé)'], ['3', 'Plus visible']], String(wm.lvl || 2),
      (v) => saveSchool((x) => { x.wm = { ...(x.wm || {}), lvl: Number(v) }; }, `intensité ${v}`, 'Filigrane enregistré.'), 'rc-wmlvl'))));
  const groups = OPTION_GROUPS.map(([title, keys]) => el('fieldset', null, el('legend', null, title), keys.map((k) => {
    const box = el('input', { type: 'checkbox', checked: opt[k], dataset: { opt: k } });
    box.addEventListener('change', () => saveSchool((x) => { x.opt = { ...(x.opt || {}), [k]: box.checked ? 1 : 0 }; },
      `${k} = ${box.checked ? 1 : 0}`, 'Enregistré.'));
    return el('label', null, box, ` ${labels.get(k)}`);
  })));
  view.append(el('div', { className: 'qv-card rc-opts' }, el('h3', null, 'Options d\'affichage'), groups));
  view.append(el('div', { className: 'qv-card rc-opts' },
    el('h3', null, 'Matières sur le bulletin'),
    numberField('1er espace après la matière n°', 'gap1', 7, 1), numberField('2e espace après la matière n°', 'gap2', 10, 1),
    el('h3', null, 'Nom des évaluations mensuelles'),
    selectOf(['Devoir du mois', 'Composition du mois', 'Évaluation du mois'].map((w) => [w, w]), s.libMois || 'Devoir du mois',
      (v) => saveSchool((x) => { x.libMois = v; }, `libMois ${v}`, 'Enregistré.'), 'rc-libmois'),
    el('h3', null, 'Seuils'),
    numberField('Moyenne minimale pour être admis(e)', 'seuilAdmis', 10),
    numberField('Félicitations à partir de la moyenne', 'seuilFelic', 14),
    numberField('Encouragements à partir de la moyenne', 'seuilEnc', 12),
    numberField('Avertissement si la moyenne est inférieure à', 'seuilAvert', 10),
    numberField('Blâme si la note de conduite est inférieure à', 'seuilBlame', 8),
    el('p', null, button('Réglages d\'origine', () => resetOptions().catch(reportError), 'sec'))));
}

registerPage({ id: 'bulletins', title: 'Bulletins', icon: '📄', group: 'Notes et résultats', roles: 'ADS', render: renderBulletins });
registerPage({ id: 'optbul', title: 'Options du bulletin', icon: '⚙️', group: 'Notes et résultats', roles: 'AD', render: renderOptions });

