// The page "diagnostic": a report of the installation for support, to copy or save as a file.
import { db } from '../store/store.js';
import { workstation } from '../accounts/session.js';
import { verifyJournal } from './journal.js';
import { el, button } from '../ui/dom.js';
import { notify } from '../ui/notices.js';
import { downloadFile } from '../ui/files.js';
import { techLog } from '../ui/errors.js';
import { registerPage } from '../shell/registry.js';
import { readPref } from '../shell/state.js';
import { todayIso } from '../values.js';
import { APP_VERSION, EDITION } from '../edition.js';
import { newerVersionWarning } from '../store/document.js';
import { integrityFindings, findingsSummary } from './integrity_checks.js';
import { checkContext } from './integrity_page.js';
import { formatJournalTime } from './journal_chain.js';
import { DIAGNOSTIC_TEXTS, diagnosticRows, diagnosticText, diagnosticFileName } from './diagnostic.js';

async function currentRows() {
  const doc = db();
  const journal = await verifyJournal();
  return diagnosticRows({
    version: APP_VERSION,
    editionLabel: EDITION.label,
    doc,
    newerWarning: newerVersionWarning,
    workstation: workstation(),
    lastBackup: readPref('qv_lastbackup', ''),
    lastAccess: readPref('qv_lastaccess', ''),
    findings: findingsSummary(integrityFindings(doc, checkContext())),
    journalMessage: journal.msg,
    techLog: techLog(),
    formatTime: formatJournalTime,
  });
}

async function copyReport(text) {
  try {
    await navigator.clipboard.writeText(text);
    notify(DIAGNOSTIC_TEXTS.copied);
  } catch {
    notify(DIAGNOSTIC_TEXTS.copyFailed, true);
  }
}

function reportTable(rows) {
  return el('table', { className: 'qv-dt qv-diagnostic' }, el('tbody', null, rows.map(([label, value]) => el('tr', null,
    el('th', { scope: 'row', style: { textAlign: 'left', whiteSpace: 'nowrap' } }, label),
    el('td', null, value)))));
}

function render(view) {
  const body = el('div', { id: 'qv-diagnostic-body' }, el('p', { className: 'qv-sh-muted' }, DIAGNOSTIC_TEXTS.computing));
  const actions = el('div', { className: 'qv-sh-row', style: { flexWrap: 'wrap', gap: '6px', marginTop: '10px' } });
  view.append(el('section', { className: 'qv-sh-card' },
    el('h2', null, DIAGNOSTIC_TEXTS.card), body, actions,
    el('p', { className: 'qv-hint' }, DIAGNOSTIC_TEXTS.note)));
  currentRows().then((rows) => {
    const text = diagnosticText(rows);
    body.replaceChildren(reportTable(rows));
    actions.replaceChildren(
      button(DIAGNOSTIC_TEXTS.copy, () => { void copyReport(text); }, 'sec'),
      button(DIAGNOSTIC_TEXTS.save, () => downloadFile(diagnosticFileName(todayIso()), text, 'text/plain;charset=utf-8'), 'sec'));
  }, (error) => {
    body.replaceChildren(el('p', { style: { color: 'var(--red)' } }, `Diagnostic impossible : ${error?.message || error}`));
  });
}

registerPage({ id: 'diagnostic', title: 'Diagnostic (support)', icon: '🩺', group: 'Administration', roles: 'AD', render });
