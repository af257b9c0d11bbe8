import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SPACES, spaceOfPage, visibleTabs, NOTES_HUB, hubTabs, hubRedirect } from './spaces.js';

const find = (known) => (id) => (known.includes(id) ? { id, roles: id === 'droits' ? 'A' : '' } : null);

test('a page is found in its space as a tab or as an alias of a tab', () => {
  const cases = [['eleves', 'sp_eleves', 'eleves'], ['bulletins', 'sp_notes', 'notes'], ['bkauto', 'sp_admin', 'sauvegarde'],
    ['portail_ens', 'sp_familles', 'connexion'], ['sp_vie', 'sp_vie', ''], ['listes_examen', 'sp_examens', 'listes_examen']];
  for (const [id, space, tab] of cases) {
    const at = spaceOfPage(id);
    assert.equal(at.space.id, space, id);
    assert.equal(at.tabId, tab, id);
  }
  assert.equal(spaceOfPage('accueil'), null);
  assert.equal(SPACES.find((s) => s.id === 'sp_finances').tabs.length, 16);
});

test('tabs whose page is missing or hidden from the user are dropped', () => {
  const admin = SPACES.find((s) => s.id === 'sp_admin');
  const tabs = visibleTabs(admin, find(['utilisateurs', 'droits', 'sauvegarde']), (p) => p.roles !== 'A');
  assert.deepEqual(tabs.map((t) => [t.id, t.label]), [['utilisateurs', 'Utilisateurs'], ['sauvegarde', 'Sauvegarde']]);
});

test('the notes hub offers the members that fit the level of the current class', () => {
  const all = NOTES_HUB.members.map((m) => m.id);
  const tabsAt = (level) => hubTabs(NOTES_HUB, level, find(all), () => true).map((m) => m.id);
  const cases = [
    [null, all],
    [3, ['devmois', 'bulletins', 'fverif', 'proclamations', 'procnotes', 'mini_pub', 'optbul', 'propositions', 'analyses', 'statistiques']],
    [6, ['devmois', 'compo6', 'bulletins', 'fverif', 'proclamations', 'procnotes', 'mini_pub', 'optbul', 'propositions', 'analyses', 'statistiques']],
    [9, all.filter((id) => id !== 'compo6')],
    [10, all.filter((id) => id !== 'compo6' && id !== 'def')],
    [0, all.filter((id) => !['evaluations', 'def', 'compo6', 'bulletins_eval', 'impr_eval'].includes(id))],
  ];
  for (const [level, expected] of cases) assert.deepEqual(tabsAt(level), expected, String(level));
});

test('opening a hub member closed to the class level redirects to the monthly tests', () => {
  const cases = [['def', 8, 'devmois'], ['def', 9, ''], ['notes', 4, 'devmois'], ['notes', null, ''],
    ['evaluations', 5, 'devmois'], ['devmois', 3, ''], ['eleves', 3, '']];
  for (const [id, level, target] of cases) assert.equal(hubRedirect(id, level), target, `${id} ${level}`);
});
