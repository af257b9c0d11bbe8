// "📣 Alertes parents" of the month grid: the day's absents queued as alerts, each with its SMS and
// WhatsApp links and the state the user notes by hand.
import { db } from '../core/store/store.js';
import { finishOperation } from '../core/operations.js';
import { el, button, toolbar } from '../core/ui/dom.js';
import { openDialog } from '../core/ui/dialogs.js';
import { todayIso } from '../core/values.js';
import { displayName, validIsoDate } from './attendance_logic.js';
import {
  ALERT_STATES, ALERT_TEXTS, alertMessage, smsLink, whatsappLink, phoneDigits, absentsOfDay, alertsOfDay,
  queueAbsents, setAlertState,
} from './parent_alerts_logic.js';

const linkButton = (label, href) => el('a', { className: 'qv-btn sec', href, attrs: { rel: 'noopener' } }, label);

function alertRow(doc, { alert, student }, ctx, redraw) {
  const phone = phoneDigits(student.tel);
  const text = alertMessage(doc, student, alert.d);
  const mark = (st) => () => { if (finishOperation(setAlertState(db(), ctx(), { id: alert.id, st }), { redraw: false })) redraw(); };
  return el('tr', { dataset: { alert: alert.id, sid: student.id } },
    el('td', null, displayName(student)),
    el('td', null, phone || ALERT_TEXTS.noPhone),
    el('td', { className: `qv-alert-st st-${alert.st}` }, ALERT_STATES[alert.st] || ALERT_STATES.w),
    el('td', { className: 'qv-alert-acts' },
      phone ? linkButton('SMS', smsLink(phone, text)) : null,
      phone ? linkButton('WhatsApp', whatsappLink(phone, text)) : null,
      button('✓ Envoyée', mark('ok'), 'sec'), button('⚠ Échec', mark('bad'), 'sec'),
      button('⏳', mark('w'), 'sec', { title: 'Remettre en attente', attrs: { 'aria-label': 'Remettre en attente' } })));
}

export function parentAlertsDialog(cls, ctx) {
  const date = el('input', { type: 'date', className: 'qv-input', value: todayIso(), attrs: { 'aria-label': 'Date' } });
  const holder = el('div');
  const draw = () => {
    const doc = db();
    const day = validIsoDate(date.value) ? date.value : '';
    const n = day ? absentsOfDay(doc, cls.id, day).length : 0;
    const rows = day ? alertsOfDay(doc, cls.id, day) : [];
    holder.replaceChildren(
      toolbar(el('label', null, 'Date : ', date),
        button(`Mettre en file les absents du jour (${n})`, () => {
          if (finishOperation(queueAbsents(db(), ctx(), { classId: cls.id, date: day }), { redraw: false })) draw();
        })),
      rows.length
        ? el('table', { className: 'qv-table qv-alert-table' },
          el('thead', null, el('tr', null, ['Élève', 'Téléphone parent', 'État', ''].map((t) => el('th', null, t)))),
          el('tbody', null, rows.map((r) => alertRow(doc, r, ctx, draw))))
        : el('p', { className: 'qv-hint' }, ALERT_TEXTS.empty));
  };
  date.addEventListener('change', draw);
  draw();
  void openDialog(`📣 Alertes absences — parents — ${cls.lib || ''}`,
    el('div', { className: 'qv-alerts' }, el('p', { className: 'qv-hint' }, ALERT_TEXTS.hint), holder),
    [{ t: 'Fermer', cls: 'sec' }], 860);
}
