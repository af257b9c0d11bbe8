// A whole demonstration school, generated from a seed: the same seed and size always give the
// same document, so tests and benchmarks can rely on it.
import { defaultDocument, initialAdministrator } from '../core/store/document.js';
import { levelTemplate } from '../academics/classes_logic.js';
import { isFirstCycleLevel } from '../academics/levels.js';
import { compositionScale } from '../core/settings/formula.js';
import { makeEntry, chainValue } from '../core/journal/journal_chain.js';
import { schoolMonthDate, schoolMonthDays } from '../core/values.js';
import { SURNAMES, MALE_NAMES, FEMALE_NAMES, TOWNS, PROFESSIONS } from './demo_names.js';
import { demoPhoto } from './demo_photo.js';

export const DEMO_SIZES = { home: 300, average: 2000, largest: 6000 };
const CLASS_SIZE = 45;
const YEAR = '2026 - 2027';

// mulberry32: small, fast and good enough for plausible data.
export function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function tools(seed) {
  const random = seededRandom(seed);
  let serial = 0;
  const pick = (list) => list[Math.floor(random() * list.length)];
  const between = (low, high) => low + Math.floor(random() * (high - low + 1));
  // Ids look like real ones (time in base 36 then random characters) but come from the seed.
  const id = () => `${(1788000000000 + serial++ * 7919).toString(36)}${Math.floor(random() * 36 ** 4).toString(36).padStart(4, '0')}`;
  const mark = (mean, spread, max) => {
    const gauss = (random() + random() + random() - 1.5) * 2;
    return Math.min(max, Math.max(0, Math.round((mean + gauss * spread) * 4) / 4));
  };
  return { random, pick, between, id, mark };
}

const pad = (n, size) => String(n).padStart(size, '0');
const classLabel = (level, serie, letter) => `${level}${level === 1 ? 'ère' : 'e'}${serie ? ` ${serie}` : ''} ${letter}`;

// Levels 1 to 12, the lycée split in two series; the number of classes follows the school size.
function classPlan(size) {
  const perLevel = Math.max(1, Math.round(size / CLASS_SIZE / 12));
  const plan = [];
  for (let level = 1; level <= 12; level++) {
    for (let k = 0; k < perLevel; k++) {
      const serie = level >= 10 ? (k % 2 === 0 ? 'SE' : 'LL') : '';
      plan.push({ level, serie, letter: String.fromCharCode(65 + Math.floor(level >= 10 ? k / 2 : k)) });
    }
  }
  return plan;
}

const FEES = {
  primary: { insN: 15000, insA: 10000, scolarite: 90000, autres: 5000 },
  college: { insN: 20000, insA: 15000, scolarite: 120000, autres: 7500 },
  lycee: { insN: 25000, insA: 20000, scolarite: 150000, autres: 10000 },
};
const feesOf = (level) => (level <= 6 ? FEES.primary : level <= 9 ? FEES.college : FEES.lycee);

function personName(t, sex) {
  return { nom: t.pick(SURNAMES), prenoms: t.pick(sex === 'F' ? FEMALE_NAMES : MALE_NAMES) };
}

function telephone(t) {
  return `+223 ${t.between(60, 99)} ${pad(t.between(0, 99), 2)} ${pad(t.between(0, 99), 2)} ${pad(t.between(0, 99), 2)}`;
}

function makeStaff(t, doc, nom, civ, fonction, extra = {}) {
  const record = {
    id: t.id(), civ, nom, fonction, tel: telephone(t), embauche: `20${pad(t.between(10, 25), 2)}-09-01`,
    situation: 'En poste', disciplines: [], classesEns: [], mode: 'Mensuel', base: 75000 + 5000 * t.between(0, 20), taux: 0, hJour: 0, indem: 0,
    ...extra,
  };
  doc.staff.push(record);
  return record;
}

// Classes with their template subjects, a teacher for every subject and a form teacher per class.
function buildClasses(t, doc, size) {
  const teachers = new Map();
  const teacherFor = (discipline, classId) => {
    const pool = teachers.get(discipline) || [];
    let teacher = pool.find((s) => s.classesEns.length < 6);
    if (!teacher) {
      const sex = t.random() < 0.4 ? 'F' : 'M';
      const n = personName(t, sex);
      teacher = makeStaff(t, doc, `${n.nom} ${n.prenoms}`, sex === 'F' ? 'Mme' : 'M.', 'Enseignant', { disciplines: [discipline] });
      pool.push(teacher);
      teachers.set(discipline, pool);
    }
    if (!teacher.classesEns.includes(classId)) teacher.classesEns.push(classId);
    return teacher;
  };
  for (const { level, serie, letter } of classPlan(size)) {
    const cls = { id: t.id(), lib: classLabel(level, serie, letter), niveau: level, serie, titulaire: '', titulaireNom: '', ...feesOf(level) };
    doc.classes.push(cls);
    const rows = levelTemplate(level, serie);
    const firstCycle = isFirstCycleLevel(level);
    const master = firstCycle ? teacherFor(`Maître ${level}`, cls.id) : null;
    rows.forEach((row, ordre) => {
      const subject = { id: t.id(), classId: cls.id, lib: row.lib, libRel: row.libRel || '', coef: row.coef, mode: row.mode || 'Comptée', ordre };
      if (!firstCycle) subject.staffId = teacherFor(row.lib, cls.id).id;
      doc.subjects.push(subject);
    });
    cls.titulaire = master ? master.id : doc.subjects.find((s) => s.classId === cls.id && s.staffId)?.staffId || '';
  }
  for (const pool of teachers.values()) {
    for (const teacher of pool) {
      teacher.disciplines = teacher.disciplines.filter((d) => doc.disciplinesList.includes(d));
    }
  }
}

// Families of one to three children, each with a father (principal) and a mother who has his agreement.
function buildFamilies(t, doc, size, today) {
  const year = YEAR.slice(0, 4);
  const byLevel = new Map();
  for (const c of doc.classes) byLevel.set(c.niveau, [...(byLevel.get(c.niveau) || []), c]);
  const seen = new Set();
  const stamp = `${today}T08:00:00.000Z`;
  while (doc.students.length < size) {
    const nom = t.pick(SURNAMES);
    const father = { ...personName(t, 'M'), nom };
    const mother = personName(t, 'F');
    const tel = telephone(t);
    const famId = t.id();
    doc.familles.push({ id: famId, fam: `FAM-${year}-${pad(doc.seq.fam++, 5)}`, statut: 'active', cree: stamp, maj: stamp });
    const guardians = [[father, 'M', 'pere'], [mother, 'F', 'mere']].map(([p, sexe, type]) => {
      const g = {
        id: t.id(), par: `PAR-${year}-${pad(doc.seq.par++, 5)}`, famId, nom: p.nom, prenoms: p.prenoms, sexe, naissance: '',
        profession: t.pick(PROFESSIONS), employeur: '', tel: type === 'pere' ? tel : telephone(t), tel2: '', whatsapp: '', email: '',
        adresse: `Quartier ${t.pick(['Hamdallaye', 'Badalabougou', 'Lafiabougou', 'Sogoniko', 'Kalaban'])}`, ville: 'Bamako', pays: 'Mali',
        statut: 'actif', cree: stamp, maj: stamp,
      };
      doc.responsables.push(g);
      return { g, type };
    });
    const children = Math.min(size - doc.students.length, t.between(1, 3));
    for (let k = 0; k < children; k++) {
      const level = t.between(1, 12);
      const cls = t.pick(byLevel.get(level));
      const sexe = t.random() < 0.5 ? 'F' : 'M';
      let prenoms;
      let naiss;
      do {
        prenoms = `${t.pick(sexe === 'F' ? FEMALE_NAMES : MALE_NAMES)}${t.random() < 0.3 ? ` ${t.pick(sexe === 'F' ? FEMALE_NAMES : MALE_NAMES)}` : ''}`;
        naiss = `${2026 - 6 - level + t.between(-1, 0)}-${pad(t.between(1, 12), 2)}-${pad(t.between(1, 28), 2)}`;
      } while (seen.has(`${nom}|${prenoms}|${naiss}`));
      seen.add(`${nom}|${prenoms}|${naiss}`);
      const ancien = t.random() < 0.6;
      const student = {
        id: t.id(), mat: `${year}-${pad(doc.seq.mat++, 4)}`, nom, prenoms, sexe, naiss, lieu: t.pick(TOWNS), photo: demoPhoto(t.random),
        classId: cls.id, statut: ancien ? 'Ancien' : 'Nouveau', inapte: [], parent: `M. ${father.prenoms} ${nom}`, tel,
        remise: t.random() < 0.1 ? 10000 : 0, obs: '', arriere: ancien && t.random() < 0.1 ? 12000 : 0,
      };
      doc.students.push(student);
      for (const { g, type } of guardians) {
        const principal = type === 'pere';
        doc.liens.push({
          id: t.id(), parId: g.id, studentId: student.id, type, principal, portail: false,
          droits: { notes: true, bulletins: true, absences: true, finance: principal, documents: true, cahier: true },
          accord: principal ? null : { date: today, par: 'admin' }, debut: '2026-09-15', fin: null, statut: 'actif', cree: stamp, maj: stamp,
        });
      }
    }
  }
}

// Marks of every finished or current trimester; a class has its own level, a student his own.
function buildGrades(t, doc, periods) {
  const scale = compositionScale(doc.school);
  const subjectsOf = new Map();
  for (const s of doc.subjects) subjectsOf.set(s.classId, [...(subjectsOf.get(s.classId) || []), s]);
  const levelOf = new Map(doc.classes.map((c) => [c.id, c.niveau]));
  for (const student of doc.students) {
    const strength = 8 + t.random() * 8;
    const firstCycle = isFirstCycleLevel(levelOf.get(student.classId));
    for (const period of periods) {
      for (const subject of subjectsOf.get(student.classId) || []) {
        if (subject.mode === 'Masquée') continue;
        if (firstCycle) {
          const max = 10 * (Number(subject.coef) > 0 ? Number(subject.coef) : 1);
          doc.grades[`${period}|${student.id}|${subject.id}`] = { co: t.mark((strength / 20) * max, max / 8, max) };
        } else {
          doc.grades[`${period}|${student.id}|${subject.id}`] = { cl: t.mark(strength, 3, 20), co: t.mark((strength / 20) * scale, scale / 7, scale) };
        }
      }
    }
  }
}

// A few absences and late arrivals on school days from October to the current month.
function buildAttendance(t, doc, months) {
  for (const student of doc.students) {
    const count = t.between(0, 4);
    for (let k = 0; k < count; k++) {
      const month = t.between(1, months);
      const date = schoolMonthDate(YEAR, month, t.between(1, schoolMonthDays(YEAR, month)));
      const day = new Date(`${date}T12:00:00Z`).getUTCDay();
      if (day === 0) continue;
      doc.attS[`${date}|${student.id}`] = t.pick(['A', 'A', 'R', 'J']);
    }
  }
}

const MODES = ['Espèces', 'Espèces', 'Espèces', 'Orange Money', 'Moov Money', 'Virement bancaire', 'Chèque'];

// Registration then tuition instalments, never above what is due; some cancelled, some refunded.
function buildPayments(t, doc, months) {
  const classes = new Map(doc.classes.map((c) => [c.id, c]));
  let refNo = 1000;
  const pay = (student, date, montant, motif, extra = {}) => {
    const mode = extra.mode || t.pick(MODES);
    const line = {
      id: t.id(), date, heure: `${pad(t.between(7, 16), 2)}:${pad(t.between(0, 59), 2)}`, studentId: student.id, montant, motif, mode,
      recu: doc.seq.recu++, par: t.pick(['admin', 'secretariat', 'comptable']), payeur: student.parent, ...extra,
    };
    if (mode !== 'Espèces' && mode !== 'Autre' && !line.ref) line.ref = `TX${refNo++}`;
    doc.payments.push(line);
    return line;
  };
  for (const student of doc.students) {
    const cls = classes.get(student.classId);
    const due = (student.statut === 'Nouveau' ? cls.insN : cls.insA) + cls.autres + cls.scolarite - student.remise + student.arriere;
    const registration = (student.statut === 'Nouveau' ? cls.insN : cls.insA) + cls.autres;
    pay(student, '2026-09-2' + t.between(0, 9), registration, 'Inscription / réinscription', { mode: 'Espèces' });
    const monthly = Math.round(cls.scolarite / 9);
    let paid = registration;
    const upTo = t.between(0, months);
    for (let m = 1; m <= upTo && paid + monthly <= due; m++) {
      const date = schoolMonthDate(YEAR, m, t.between(1, 10));
      const line = pay(student, date, monthly, 'Mensualité', { mois: [m] });
      paid += monthly;
      const luck = t.random();
      if (luck < 0.02) {
        Object.assign(line, { annule: true, annuleLe: date, annulePar: 'comptable', motifAnnul: 'Erreur de montant' });
        paid -= monthly;
      } else if (luck < 0.03) {
        pay(student, date, -2000, 'Trop-perçu', { mode: 'Espèces', remb: true, rembOf: line.id, rembRecu: line.recu, motifRemb: 'Trop-perçu' });
        paid -= 2000;
      }
    }
  }
}

function buildAccounts(doc, staff, passwordFields) {
  const account = (id, nom, login, role, staffId = '') => ({ id, nom, login, role, staffId, modele: '', titre: '', must: false, ...passwordFields });
  const admin = { ...initialAdministrator('demo-admin'), ...passwordFields, must: false };
  doc.users = [admin, account('demo-sec', 'Secrétariat', 'secretariat', 'S'), account('demo-cpt', 'Comptabilité', 'comptable', 'C')];
  const teachers = staff.filter((s) => s.fonction === 'Enseignant').slice(0, 6);
  teachers.forEach((s, k) => doc.users.push(account(`demo-prof${k + 1}`, s.nom, `prof${k + 1}`, 'E', s.id)));
}

// The journal of the setting up, chained as the application chains it.
async function buildJournal(doc, today, subtle) {
  const base = Date.parse(`${today}T07:00:00Z`) - 120 * 86400000;
  const lines = [
    ['Paramètres enregistrés', doc.school.nom],
    ...doc.classes.map((c) => ['Classe créée', c.lib]),
    ...doc.staff.slice(0, 40).map((s) => ['Personnel ajouté', s.nom]),
    ...doc.students.slice(0, 200).map((s) => ['Inscription', `${s.prenoms} ${s.nom}`]),
  ];
  let previous = doc.jbase || '';
  for (let k = 0; k < lines.length; k++) {
    const entry = makeEntry({ t: new Date(base + k * 60000).toISOString(), u: 'admin', m: 'DEMO', i: 'demo' }, lines[k][0], lines[k][1]);
    entry.h = await chainValue(previous, entry, subtle);
    previous = entry.h;
    doc.journal.push(entry);
  }
}

/*
 * options: students (count), seed, today (yyyy-mm-dd, decides how much of the year has passed),
 * passwordFields (the stored password fields every demonstration account gets), subtle (Web Crypto,
 * for the journal chain).
 */
export async function demoDocument({ students = DEMO_SIZES.home, seed = 1, today = '2027-02-15', passwordFields = {}, subtle } = {}) {
  const t = tools(seed);
  const doc = defaultDocument();
  Object.assign(doc.school, {
    nom: 'Groupe scolaire Les Flamboyants', devise: 'Travail — Discipline — Réussite', adresse: 'Rue 312, Hamdallaye ACI, Bamako',
    tel: '+223 20 22 45 67', directeur: 'M. Oumar TRAORÉ', annee: YEAR,
  });
  Object.assign(doc, { familles: [], responsables: [], liens: [], staff: [], seq: { recu: 1, mat: 1, fam: 1, par: 1 } });
  // The school month of today (0 = September), kept within the tuition months October to June.
  const month = Math.max(1, Math.min(9, (new Date(`${today}T12:00:00Z`).getUTCMonth() + 4) % 12));
  makeStaff(t, doc, 'TRAORÉ Oumar', 'M.', 'Directeur', { base: 350000 });
  makeStaff(t, doc, 'DIARRA Aminata', 'Mme', 'Secrétaire', { base: 120000 });
  makeStaff(t, doc, 'KONÉ Ibrahim', 'M.', 'Comptable', { base: 150000 });
  buildClasses(t, doc, students);
  buildFamilies(t, doc, students, today);
  buildGrades(t, doc, month >= 7 ? [1, 2, 3] : month >= 4 ? [1, 2] : [1]);
  buildAttendance(t, doc, month);
  buildPayments(t, doc, month);
  buildAccounts(doc, doc.staff, passwordFields);
  await buildJournal(doc, today, subtle);
  return doc;
}
