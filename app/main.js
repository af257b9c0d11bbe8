// Entry point of the application document: load the school's document, then draw the shell.
import './i18n/language.js';
import './core/ui/errors.js';
import { registerServiceWorker } from './core/service_worker.js';
import { loadDocument } from './core/store/store.js';
import { notify } from './core/ui/notices.js';
import { reportError } from './core/ui/errors.js';
import { connectStore } from './connect.js';
import './core/shell/home.js';
import './core/protection/protection.js';
import './core/accounts/login_screen.js';
import './core/accounts/users_page.js';
import './core/accounts/rights_page.js';
import './core/journal/journal_page.js';
import './core/journal/integrity_page.js';
import './core/journal/journal_detail_page.js';
import './core/journal/diagnostic_page.js';
import './core/settings/settings_page.js';
import './academics/classes_page.js';
import './academics/subjects_page.js';
import './core/staff/staff_page.js';
import './academics/students_page.js';
import './academics/grades_page.js';
import './academics/parent_messages_page.js';
import './academics/report_cards_page.js';
import './academics/proclamations_page.js';
import './academics/proclamations_analysis_page.js';
import './academics/proclamations_diagrams_page.js';
import './academics/statements_page.js';
import './academics/promotions_page.js';
import './academics/attestations_page.js';
import './academics/id_cards_page.js';
import './academics/official_lists_page.js';
import './academics/mock_exams_page.js';
import './academics/mock_exams_compo6_page.js';
import './academics/test_report_cards_page.js';
import './academics/test_report_cards_lists_page.js';
import './attendance/attendance_page.js';
import './attendance/attendance_lessons_page.js';
import './attendance/timetable_page.js';
import './attendance/staff_presence_page.js';
import './finance/salaries_page.js';
import './finance/salaries_advances.js';
import './attendance/time_clock_page.js';
import './attendance/time_clock_events_page.js';
import './attendance/lesson_log_page.js';
import './attendance/lesson_log_teacher_page.js';
import './finance/fees_page.js';
import './finance/loans_page.js';
import './finance/expenses_page.js';
import './finance/purchases_page.js';
import './finance/cash_page.js';
import './finance/finance_hub_page.js';
import './finance/dashboard_page.js';
import './finance/reports_page.js';
import './backup/backup_page.js';
import './backup/new_year_page.js';
import './backup/archives_page.js';
import './backup/access_page.js';
import './demo/demo_loader.js';
import { startShell } from './core/shell/shell.js';

connectStore();

function drawStartScreen(root, message) {
  const box = document.createElement('div');
  box.className = 'qv-start';
  const title = document.createElement('h1');
  title.textContent = 'Orvane';
  const line = document.createElement('p');
  line.textContent = message || 'Gestion scolaire';
  box.append(title, line);
  root.replaceChildren(box);
}

// The load may first show the unlock screen of a protected database and resolve once it is opened.
async function boot(root) {
  drawStartScreen(root);
  try {
    await loadDocument();
  } catch (error) {
    const message = error?.message || String(error);
    drawStartScreen(root, message);
    notify(message, true);
    return;
  }
  startShell(root);
}

boot(document.getElementById('app')).catch(reportError);
registerServiceWorker();
