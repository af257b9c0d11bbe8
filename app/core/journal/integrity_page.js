// The integrity centre "controles": the findings of the integrity and consistency rules, the
// state of the journal chain, the way to the page that corrects each finding, and the one safe
// repair. Also the anomaly count of the home page and of the notification bell.
import { db, changeCount, onStoreEvent } from '../store/store.js';
import { finishOperation } from '../operations.js';
import { pageVisible } from '../accounts/session.js';
import { verifyJournal } from './journal.js';
import { el, button } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { openDialog, confirmDialog } from '../ui/dialogs.js';
import { allPages, findPage, registerPage } from '../shell/registry.js';
import { redrawKeepScroll } from '../shell/shell.js';
import { navigateTo, replaceRoute } from '../shell/navigation.js';
import { setHomeProvider, refreshHomeTile } from '../shell/home.js';
import { addBellSource, refreshBell } from '../shell/bell.js';
import { createAnomalyWatch } from './anomaly_watch.js';
import {
  integrityFindings, consistencySteps, findingPage, findingsSummary, findingTitle, findingListTitle, repairQuestion,
  repairOrphanGrades, orphanGradeKeys,
} from './integrity_checks.js';

export const INTEGRITY_TEXTS = {
  analyse: '🔍 Analyser',
  done: 'Analyse terminée.',
  checking: 'Vérification du journal…',
  audit: '🔏 Audit du journal',
  none: '✔ Aucune anomalie détectée.',
  hint: 'Analyser contrôle les paiements, notes, comptes, classes et dossiers. « Voir » ouvre la liste, « Corriger » vous ' +
    'amène à l\'écran concerné, « Réparer » n\'est proposé que pour les corrections sans risque (chaque réparation est ' +
    'confirmée et journalisée).',
};

// Figures owned by other modules (the amount due of a student comes with the fees): dueOf(student).
const providers = {};

export function setIntegrityProvider(name, fn) {
  providers[name] = fn;
}

export const checkContext = () => ({ now: Date.now(), ...(providers.dueOf ? { dueOf: providers.dueOf } : {}) });

// Kept for the tab until "Analyser" is pressed again.
let analysis = null;

function analyse() {
  analysis = { findings: integrityFindings(db(), checkContext()), at: new Date() };
  return analysis;
}

// The bell and the home page read the rules through the watch: a page change checks nothing
// again unless the document changed, and a large school is checked again in slices.
const anomalies = createAnomalyWatch({
  doc: () => db(),
  count: () => changeCount(),
  steps: (doc, now) => consistencySteps(doc, { ...checkContext(), now }),
  now: () => Date.now(),
  clock: () => performance.now(),
  later: (fn) => setTimeout(fn, 0),
  done: (failed, previous) => {
    const n = failed.length;
    if (previous && previous.length === n && previous.every((c, i) => c.label === failed[i].label && c.count === failed[i].count)) return;
    refreshBell();
    refreshHomeTile('anomalies');
  },
});
// Null until the first run ends.
const failedRules = () => anomalies.failed();

// The first run starts with the document, in slices while the login screen waits: nothing of it
// is shown before a login.
onStoreEvent('loaded', () => { anomalies.failed(); });

function showItems(f) {
  const list = el('ul', { className: 'qv-findings-items', style: { maxHeight: '60vh', overflow: 'auto' } },
    f.items.map((item) => el('li', null, item)));
  return openDialog(findingListTitle(f), list, [{ t: 'Fermer' }], 620).closed;
}

async function repairOrphans() {
  const doc = db();
  const n = orphanGradeKeys(doc).length;
  if (!n || !(await confirmDialog(repairQuestion(n), 'Réparer'))) return;
  const result = repairOrphanGrades(doc);
  doc.grades = result.doc.grades;
  finishOperation({ ok: true, journal: result.journal, notice: result.notice }, { redraw: false });
  // Analysed again once the repair is journalled, then drawn.
  analyse();
  redrawKeepScroll();
}

function findingCard(f) {
  const pages = allPages();
  const target = findPage(findingPage(f, pages));
  const line = (label, text) => el('p', { style: { margin: '4px 0' } }, el('strong', null, label), text);
  const repairable = f.code === 'INT-08' ? orphanGradeKeys(db()).length : 0;
  return el('section', { className: 'qv-sh-card qv-finding', dataset: { code: f.code } },
    el('h3', { style: { margin: '0 0 6px', color: f.sev === 'ERR' ? 'var(--red)' : 'inherit' } }, findingTitle(f)),
    line('Cause : ', f.cause),
    line('Impact : ', f.impact),
    line('Correction recommandée : ', f.fix),
    el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '6px', marginTop: '8px' } },
      button('👁 Voir la liste', () => { void showItems(f); }, 'sec'),
      target && target.id !== 'controles' && pageVisible(target)
        ? button(`➡ Corriger dans « ${target.title} »`, () => navigateTo(target.id), 'sec') : null,
      repairable ? button(`🔧 Réparer (${repairable})`, () => {
        repairOrphans().catch((error) => notify(`Échec : ${error?.message || error}`, true));
      }) : null));
}

function journalLine() {
  const text = el('span', { id: 'qv-integrity-journal' }, INTEGRITY_TEXTS.checking);
  verifyJournal().then((result) => {
    text.textContent = `${result.ok ? '✔ intègre' : '❌ altéré'} — ${result.msg}`;
  }, (error) => {
    text.textContent = `❌ altéré — ${error?.message || error}`;
  });
  return el('section', { className: 'qv-sh-card' },
    el('p', { style: { margin: '0 0 8px' } }, 'Journal d\'audit : ', text),
    button(INTEGRITY_TEXTS.audit, () => navigateTo('audit'), 'sec'));
}

function render(view) {
  const { findings, at } = analysis || analyse();
  const summary = findingsSummary(findings);
  const { indicator } = summary;
  view.append(
    el('div', { className: 'qv-sh-row', style: { alignItems: 'center', gap: '12px', marginBottom: '12px' } },
      button(INTEGRITY_TEXTS.analyse, () => {
        const next = findingsSummary(analyse().findings);
        finishOperation({ ok: true, journal: [{ action: 'Analyse intégrité', detail: next.journalDetail }], notice: INTEGRITY_TEXTS.done });
      }),
      el('span', { className: 'qv-sh-muted', id: 'qv-integrity-at' }, `Analyse du ${at.toLocaleString('fr-FR')}`)),
    el('section', { className: 'qv-sh-card', id: 'qv-integrity-indicator' },
      el('strong', { style: { fontSize: '18px' } }, indicator.count ? `${indicator.symbol} ${indicator.count} ` : `${indicator.symbol} `),
      indicator.text),
    journalLine(),
    ...(findings.length ? findings.map(findingCard) : [el('p', { id: 'qv-integrity-none' }, INTEGRITY_TEXTS.none)]),
    el('p', { className: 'qv-hint' }, INTEGRITY_TEXTS.hint));
}

registerPage({ id: 'controles', title: 'Intégrité & Cohérence', icon: '🛡', group: 'Administration', roles: 'AD', render });
// The former address leads to the integrity centre.
registerPage({
  id: 'integrite', title: 'Intégrité & Cohérence', icon: '🛡', group: 'Administration', roles: 'AD', menu: false,
  render: () => replaceRoute('controles'),
});

setHomeProvider('anomalies', () => failedRules()?.length ?? null);

addBellSource(({ profile, doc }) => {
  if ((profile !== 'A' && profile !== 'D') || !doc) return null;
  const failed = failedRules();
  if (!failed?.length) return null;
  return {
    id: 'anomalies', icon: '🛡', title: 'Anomalies de données', count: failed.length,
    desc: failed.map((c) => `${c.label} : ${c.count}`).join('\n'), page: 'controles', btn: 'Ouvrir les contrôles',
  };
});
