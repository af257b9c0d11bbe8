// The printed attestations: the administrative page (A4 portrait, kind "attadm"), the honour
// attestation (A4 landscape, "atthon") and the honour certificate ("attestation"). Every value
// goes in as text.
import { el } from '../core/ui/dom.js';
import { placeSchoolImages, schoolHeader } from '../core/print/print.js';
import { formatDateFr, todayIso } from '../core/values.js';
import { studentName } from './students_logic.js';
import { TEXTS as T, TYPES, CERTIFICATE_MODELS, attestationBody, schoolDisplayName, signingCity, blankNumberText } from './attestations_logic.js';

const partNode = (p) => (typeof p === 'string' ? p : el('b', null, p.b));
const joined = (parts, sep) => parts.map((x) => String(x ?? '').trim()).filter(Boolean).join(sep);
const dated = (school) => `${signingCity(school)}, le ${formatDateFr(todayIso())}`;

// NUMBER: the number shown (replaced when the batch is issued) or '' for the dots.
function numberLine(type, school, number) {
  if (!number) return el('div', { className: 'att-no' }, `N° ${blankNumberText(TYPES[type].code, school.annee)}`);
  return el('div', { className: 'att-no' }, 'N° ', el('b', { className: 'att-num' }, number));
}

/*
 * FACTS as for attestationBody, plus number. The page carries the colours of its type.
 */
export function administrativePage(school, facts) {
  const type = TYPES[facts.type];
  const { parts, table } = attestationBody({ ...facts, school });
  const page = el('div', { className: 'att-page', dataset: { doc: 'attadm' }, style: { '--att-dark': type.dark, '--att-accent': type.accent } },
    el('div', { className: 'att-head' },
      el('div', { className: 'att-head-l' }, el('div', null, school.ministere || ''), el('div', null, school.cap || '')),
      el('div', { className: 'att-head-r' }, el('div', { className: 'att-rep' }, T.republic), el('div', { className: 'att-motto' }, T.motto))),
    el('div', { className: 'att-school' }, schoolDisplayName(school.nom)),
    el('div', { className: 'att-addr' }, joined([school.adresse, school.ville, school.tel ? `Tél. ${school.tel}` : ''], ' — ')),
    el('div', { className: 'att-rule' }), el('div', { className: 'att-rule2' }),
    numberLine(facts.type, school, facts.number),
    el('h1', { className: 'att-title' }, type.title),
    el('p', { className: 'att-body' }, parts.map(partNode)),
    table ? el('table', { className: 'att-table' }, table.map(([k, v]) => el('tr', null, el('th', null, k), el('td', null, v)))) : null,
    el('p', { className: 'att-body' }, T.conclusion),
    el('div', { className: 'att-sign' }, el('div', null, dated(school)), el('div', { className: 'att-sign-t' }, T.director),
      el('div', { className: 'att-sign-n' }, school.directeur || '')),
    el('div', { className: 'att-foot' }, joined([schoolDisplayName(school.nom), school.adresse, school.tel ? `Tél. ${school.tel}` : ''], ' · ')));
  return placeSchoolImages(page, 'attadm');
}

const corners = () => ['tl', 'tr', 'bl', 'br'].map((c) => el('div', { className: `ath-corner ath-${c}` }));

/*
 * FACTS: { student, classLabel, number, motive, average, rank, period, teacher }.
 */
export function honourPage(school, facts) {
  const type = TYPES.hon;
  const s = facts.student;
  const cited = facts.period && facts.average
    ? `${facts.period} : moyenne ${facts.average} / 20${facts.rank ? `, rang ${facts.rank}` : ''}` : '';
  const page = el('div', { className: 'ath-page A4L', dataset: { doc: 'atthon' }, style: { '--att-dark': type.dark, '--att-accent': type.accent } },
    el('div', { className: 'ath-frame' }, corners(),
      el('div', { className: 'ath-head' },
        el('div', null, el('div', null, String(school.ministere || '').toUpperCase()), el('div', null, String(school.cap || '').toUpperCase())),
        el('div', { className: 'ath-head-r' }, el('div', { className: 'att-rep' }, T.republic), el('div', { className: 'att-motto' }, T.motto))),
      el('div', { className: 'ath-school' }, schoolDisplayName(school.nom)),
      el('div', { className: 'ath-year' }, `Année scolaire ${school.annee || ''}`),
      el('div', { className: 'ath-title' }, "Attestation d'honneur"),
      el('div', { className: 'ath-orn' }, '❦'),
      el('div', { className: 'ath-to' }, 'décernée à'),
      el('div', { className: 'ath-name' }, studentName(s)),
      el('div', { className: 'ath-class' }, `élève de la classe de ${facts.classLabel || '……'}`,
        facts.number ? el('span', { className: 'ath-no' }, '\u00a0\u00a0\u00a0(N° ', el('span', { className: 'att-num' }, facts.number), ')') : null),
      el('div', { className: 'ath-motive' }, facts.motive || T.defaultMotive),
      cited ? el('div', { className: 'ath-cited' }, cited) : null,
      el('div', { className: 'ath-signs' },
        el('div', null, el('div', { className: 'att-sign-t' }, 'Le titulaire de la classe'), el('div', null, facts.teacher || '')),
        el('div', null, el('div', null, dated(school)),
          el('div', { className: 'att-sign-t' }, `${T.director}${school.directeur ? ` — ${school.directeur}` : ''}`)))));
  return placeSchoolImages(page, 'atthon');
}

/*
 * One honour certificate. FACTS: { model, student, classLabel, text, teacher }.
 */
export function certificatePage(school, facts) {
  const model = CERTIFICATE_MODELS[facts.model] || CERTIFICATE_MODELS.honneur;
  const page = el('div', { className: 'atc-page A4L', dataset: { doc: 'attestation' }, style: { '--atc': model.colour } },
    el('div', { className: 'atc-frame' }, el('div', { className: 'atc-inner' },
      schoolHeader(school),
      el('div', { className: 'atc-title' }, model.title),
      el('div', { className: 'atc-year' }, `Année scolaire ${school.annee || ''}`),
      el('div', { className: 'atc-to' }, 'Décerné avec fierté à'),
      el('div', { className: 'atc-name' }, studentName(facts.student)),
      el('div', { className: 'atc-class' }, 'élève de la classe de ', el('b', null, facts.classLabel || '')),
      el('div', { className: 'atc-text' }, String(facts.text || '').trim() || model.text),
      el('div', { className: 'atc-signs' },
        el('div', null, el('div', { className: 'att-sign-t' }, 'Le titulaire'), el('div', null, facts.teacher || '')),
        el('div', null, el('div', null, dated(school)), el('div', { className: 'att-sign-t' }, T.director),
          el('div', null, school.directeur || ''))))));
  return placeSchoolImages(page, 'attestation');
}
