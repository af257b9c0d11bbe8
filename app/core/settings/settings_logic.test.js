import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultSchool } from '../store/document.js';
import {
  saveIdentity, IDENTITY_FIELDS, numberSetting, shownTabs, shownLinks, SETTINGS_TABS, currentTabId,
  marksAboveScale, replaceImage, removeImage, restorePreviousLogo, canRestoreLogo, imageScale, assistedField,
  liveCapital, tidyText, contrastRatio, tableColourWarning, readTableColours,
} from './settings_logic.js';

const ADMIN = { id: 'u1', role: 'A', login: 'admin' };
const SECRETARY = { id: 'u2', role: 'S', login: 'secr' };

function formValues(school, over = {}) {
  return { ...Object.fromEntries(IDENTITY_FIELDS.map((f) => [f.k, school[f.k] ?? ''])), ...over };
}

function recorder() {
  const calls = { notices: [], journal: [] };
  return {
    calls,
    hooks: {
      notify: (message, kind) => calls.notices.push([message, kind]),
      logOperation: (action, detail, extra) => calls.journal.push([action, detail, extra.r]),
    },
  };
}

test('saving the identity copies every field, types the numbers and names what changed', () => {
  const doc = { school: defaultSchool(), perms: {} };
  const result = saveIdentity(doc, ADMIN, formValues(doc.school, {
    nom: '  École Les Flamboyants ', trimestres: '2', seuilFelic: '', seuilEnc: 12.5, noAutoCorr: true,
  }));
  assert.equal(result.ok, true);
  assert.equal(doc.school.nom, 'École Les Flamboyants');
  assert.equal(doc.school.trimestres, 2);
  assert.equal(doc.school.seuilFelic, '');
  assert.equal(doc.school.seuilEnc, 12.5);
  assert.equal(doc.school.noAutoCorr, true);
  assert.deepEqual(result.changed, ['nom', 'noAutoCorr', 'trimestres', 'seuilEnc']);
  assert.equal(result.nameChanged, true);
  assert.deepEqual(result.journal, {
    action: 'Paramètres modifiés', detail: 'nom, noAutoCorr, trimestres, seuilEnc',
    extra: { o: 'parametres', old: 'Mon école', nw: 'École Les Flamboyants' },
  });
});

test('an empty school name changes nothing, not even the other fields', () => {
  const doc = { school: defaultSchool(), perms: {} };
  const before = structuredClone(doc.school);
  for (const nom of ['', '   ', undefined]) {
    const result = saveIdentity(doc, ADMIN, formValues(doc.school, { nom, ville: 'Ségou', trimestres: '2' }));
    assert.deepEqual(result, { ok: false, error: 'Le nom est obligatoire.' });
  }
  assert.deepEqual(doc.school, before);
});

test('only a profile holding settings.edit may save, whatever the page showed', () => {
  const cases = [
    [SECRETARY, {}, false],
    [{ id: 'u3', role: 'D' }, {}, true],
    [{ id: 'u4', role: 'D' }, { u4: { grant: [], deny: ['settings.edit'] } }, false],
    [{ id: 'u5', role: 'C' }, { u5: { grant: ['settings.edit'], deny: [] } }, true],
  ];
  for (const [user, perms, allowed] of cases) {
    const doc = { school: defaultSchool(), perms };
    const { calls, hooks } = recorder();
    const result = saveIdentity(doc, user, formValues(doc.school, { nom: 'Autre nom' }), hooks);
    assert.equal(result.ok, allowed, user.id);
    assert.equal(doc.school.nom, allowed ? 'Autre nom' : 'Mon école');
    if (!allowed) {
      assert.deepEqual(calls.notices, [['Action non autorisée pour votre profil (settings.edit).', 'error']]);
      assert.deepEqual(calls.journal, [['Accès refusé', 'settings.edit', 'REFUSÉ']]);
    }
  }
});

test('numeric settings: missing, empty or not a number take the fallback', () => {
  const school = { seuilAdmis: 9.5, seuilFelic: '', seuilEnc: 'abc', seuilAvert: '11,5', verrou: '', trimestres: 2 };
  assert.equal(numberSetting(school, 'seuilAdmis'), 9.5);
  assert.equal(numberSetting(school, 'seuilFelic'), 14);
  assert.equal(numberSetting(school, 'seuilEnc'), 12);
  assert.equal(numberSetting(school, 'seuilAvert'), 11.5);
  assert.equal(numberSetting(school, 'seuilBlame'), 8);
  assert.equal(numberSetting({}, 'seuilAdmis'), defaultSchool().seuilAdmis);
  assert.equal(numberSetting(school, 'jourLimite', 5), 5);
  assert.equal(numberSetting(null, 'trimestres', 3), 3);
  // An empty lock delay reads as 15 minutes; 0 stays 0 (never).
  assert.equal(numberSetting(school, 'verrou'), 15);
  assert.equal(numberSetting({ verrou: 0 }, 'verrou'), 0);
});

test('a tab with links is shown when one of them is, a link when its page is open', () => {
  const open = new Set(['classes', 'journal']);
  const access = (profile, withPassword) => ({
    pageOpen: (id) => open.has(id), hasProfile: (letters) => letters.includes(profile),
    hasAction: (name) => withPassword && name === 'password',
  });
  assert.deepEqual(shownTabs(access('A', false)).map((t) => t.id), ['etab', 'scol', 'util', 'app', 'sec']);
  const sec = SETTINGS_TABS.find((t) => t.id === 'sec');
  assert.deepEqual(shownLinks(sec, access('D', false)).map((l) => l.label), ['Verrouillage automatique']);
  open.add('utilisateurs');
  assert.deepEqual(shownLinks(sec, access('A', true)).map((l) => l.label),
    ['Mon mot de passe', 'Comptes et droits', 'Verrouillage automatique']);
  const tabs = shownTabs(access('A', false));
  assert.equal(currentTabId('util', tabs), 'util');
  assert.equal(currentTabId('fin', tabs), 'etab');
  assert.equal(currentTabId(undefined, tabs), 'etab');
});

test('compositions above a new maximum are counted in trimesters of classes from level 7', () => {
  const doc = {
    classes: [{ id: 'c7', niveau: 7 }, { id: 'c3', niveau: 3 }],
    subjects: [{ id: 'm7', classId: 'c7' }, { id: 'm3', classId: 'c3' }],
    grades: {
      '1|s1|m7': { cl: 12, co: 35 }, '2|s2|m7': { co: 20 }, '3|s3|m7': { co: '24,5' }, 'M2|s1|m7': { co: 30 },
      '1|s4|m3': { co: 30 }, '1|s5|m7': { cl: 18 },
    },
  };
  assert.equal(marksAboveScale(doc, 20), 2);
  assert.equal(marksAboveScale(doc, 40), 0);
});

test('the logo replaced or deleted is kept as the previous one, and the two can change places', () => {
  const school = { logo: 'data:old', cachet: '' };
  assert.deepEqual(replaceImage(school, 'logo', 'data:new'),
    { journal: "Logo de l'école remplacé", notice: "Logo de l'école enregistré." });
  assert.equal(school.logoPrev, 'data:old');
  assert.equal(canRestoreLogo(school), true);
  assert.equal(restorePreviousLogo(school), true);
  assert.deepEqual([school.logo, school.logoPrev], ['data:old', 'data:new']);
  assert.equal(removeImage(school, 'logo').journal, "Logo de l'école supprimé");
  assert.deepEqual([school.logo, school.logoPrev], ['', 'data:old']);
  replaceImage(school, 'logo', 'data:old');
  assert.equal(canRestoreLogo(school), false, 'the previous logo is the current one');
  replaceImage(school, 'cachet', 'data:stamp');
  assert.equal(school.logoPrev, 'data:old', 'the stamp has no previous copy');
  assert.deepEqual([imageScale(12), imageScale(97), imageScale('400'), imageScale('x')], [30, 95, 250, 100]);
});

test('the typing assistance leaves codes, logins, amounts and special inputs alone', () => {
  const input = (over) => ({ tag: 'input', type: 'text', ...over });
  const cases = [
    [input({}), true],
    [input({ type: '' }), true],
    [{ tag: 'textarea' }, true],
    [input({ type: 'password' }), false],
    [input({ type: 'number' }), false],
    [input({ type: 'search' }), false],
    [input({ disabled: true }), false],
    [input({ readOnly: true }), false],
    [input({ leftAlone: true }), false],
    [input({ inputMode: 'decimal' }), false],
    [input({ pattern: '[0-9]+' }), false],
    [input({ placeholder: 'ex. MAT-0042' }), false],
    [input({ placeholder: 'Nom du parent' }), true],
    [input({ id: 'login' }), false],
    [input({ name: 'montantVerse' }), false],
    [input({ autocomplete: 'username' }), false],
    [input({ placeholder: 'Code élève' }), false],
    [{ tag: 'textarea', placeholder: 'Votre code secret' }, true],
    [{ tag: 'textarea', id: 'cle-api' }, false],
    [{ tag: 'select' }, false],
  ];
  for (const [field, expected] of cases) assert.equal(assistedField(field), expected, JSON.stringify(field));
});

test('a lower-case letter starting the text, a sentence or a line becomes a capital as it is typed', () => {
  const cases = [
    ['b', 1, false, 'B'],
    ['Bonjour. m', 10, false, 'Bonjour. M'],
    ['Fin ! a', 7, false, 'Fin ! A'],
    ['Vraiment…  o', 12, false, 'Vraiment…  O'],
    ['Ligne\nd', 7, true, 'Ligne\nD'],
    ['Ligne\nd', 7, false, null],
    ['Bonjour.m', 9, false, null],
    ['Bonjour m', 9, false, null],
    ['é', 1, false, 'É'],
    ['contact@ecole', 1, false, null],
  ];
  for (const [text, caret, multiline, expected] of cases) assert.equal(liveCapital(text, caret, multiline), expected, text);
});

test('leaving a field tidies its spaces and capitalises its sentences', () => {
  const cases = [
    ['  école   publique  ', 'École publique'],
    ['bonne élève , attentive .', 'Bonne élève, attentive.'],
    ['travail sérieux.  continuez ainsi !', 'Travail sérieux. Continuez ainsi!'],
    ['bien,continue;courage', 'Bien, continue; courage'],
    ['3,5 points (a,b)', '3,5 points (a,b)'],
    ['note ( voir )', 'Note ( voir )'],
    ['ligne un  \n  ligne deux', 'Ligne un\nligne deux'],
    ['« bonjour »', '« Bonjour »'],
    ['voir www.ecole.ml , merci', 'voir www.ecole.ml , merci'],
    ['écrire à info@ecole.ml', 'écrire à info@ecole.ml'],
  ];
  for (const [text, expected] of cases) assert.equal(tidyText(text), expected, text);
});

test('table colours: contrast ratio and the readability warning', () => {
  assert.equal(Math.round(contrastRatio('#ffffff', '#000000')), 21);
  assert.equal(contrastRatio('#fff', '#000'), null);
  assert.equal(tableColourWarning({ bg: '#ffffff', head: '#f4f6f9', headText: '#5b6b7d', text: '#1d2733' }), '');
  assert.equal(tableColourWarning({ bg: '#ffffff', head: '#f4f6f9', headText: '#5b6b7d', text: '#dddddd' }),
    'Attention : le texte du tableau (écriture trop proche du fond).');
  assert.equal(tableColourWarning({ bg: '#222222', head: '#0b6bd3', headText: '#0b6bd3', text: '#333333' }),
    "Attention : le texte du tableau et l'en-tête (écriture trop proche du fond).");
  assert.equal(readTableColours(null), null);
  assert.deepEqual(readTableColours({ bg: '#ABCDEF', text: 'red' }),
    { bg: '#abcdef', head: '#f4f6f9', headText: '#5b6b7d', text: '#1d2733' });
});
