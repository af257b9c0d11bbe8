import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildMenu, menuListed, sectionOfPage, sectionLabel, openSection, toggleSection, menuBadge } from './menu_logic.js';
import { existingCycles } from './cycle_logic.js';

const page = (id, group, extra = {}) => ({ id, title: id, group, render() {}, ...extra });
const all = () => true;
const shape = (sections) => sections.map((s) => [s.title, s.standalone, s.pages.map((p) => p.id)]);

test('the menu puts home first, one entry per space, then the cycle and group sections', () => {
  const pages = [
    page('zz_docs', 'Documents'), page('accueil', 'Général'), page('eleves', 'Élèves'),
    page('sp_eleves', 'Espaces', { sub: ['eleves'] }), page('cyc_c1', 'Cycle', { cycle: 'c1' }),
    page('cyc_all', 'Cycle', { cycle: '' }), page('zz_outil', 'Divers'), page('zz_sco', 'Élèves'),
    page('bulletins', 'Notes et résultats'), page('cachee', 'Documents', { menu: false }),
    page('sp_vie', 'Espaces', { sub: [] }),
  ];
  const listed = (p) => menuListed(p, (q) => q.id !== 'sp_vie', ['c1']);
  assert.deepEqual(shape(buildMenu(pages, listed)), [
    ['ACCUEIL', true, ['accueil']],
    ['ÉLÈVES ET CLASSES', true, ['sp_eleves']],
    ['CYCLE', false, ['cyc_all', 'cyc_c1']],
    ['SCOLARITÉ', false, ['zz_sco']],
    ['DOCUMENTS', false, ['zz_docs']],
    ['ADMINISTRATION', false, ['zz_outil']],
  ]);
});

test('with classes of levels 7 to 9 only, the cycle section lists all cycles and the 2nd cycle', () => {
  const cycles = existingCycles([{ id: '7A', niveau: 7 }, { id: '9A', niveau: 9 }]);
  const pages = ['all:', 'pre:pre', 'c1:c1', 'c2:c2', 'lyc:lyc'].map((t) => {
    const [id, cycle] = t.split(':');
    return page('cyc_' + id, 'Cycle', { cycle });
  });
  const menu = buildMenu(pages, (p) => menuListed(p, all, cycles));
  assert.deepEqual(shape(menu), [['CYCLE', false, ['cyc_all', 'cyc_c2']]]);
});

test('a page sits in the section of its space, of its hub entry or of its group', () => {
  const known = { notes: page('notes', 'Notes et résultats'), outil: page('outil', 'Divers'),
    pay: page('pay', 'Finance') };
  const find = (id) => known[id] || null;
  const cases = [['accueil', 'ACCUEIL'], ['eleves', 'ÉLÈVES ET CLASSES'], ['bkauto', 'ADMINISTRATION'],
    ['compo6', 'NOTES ET RÉSULTATS'], ['ens360', 'PERSONNEL'], ['cyc_c2', 'CYCLE'], ['outil', 'ADMINISTRATION'],
    ['pay', 'FINANCES'], ['sp_familles', 'FAMILLES ET COMMUNICATION']];
  for (const [id, section] of cases) assert.equal(sectionOfPage(id, find), section, id);
  assert.equal(sectionLabel('ÉLÈVES ET CLASSES'), 'Élèves et classes');
});

test('arriving on a page opens its section; a click on the open header closes it', () => {
  const collapsible = ['SCOLARITÉ', 'FINANCES'];
  const cases = [
    [{ route: 'a', routeSection: 'FINANCES', storedOpen: 'SCOLARITÉ', storedRoute: 'b' }, 'FINANCES'],
    [{ route: 'a', routeSection: 'FINANCES', storedOpen: '', storedRoute: 'a' }, ''],
    [{ route: 'a', routeSection: 'ÉLÈVES ET CLASSES', storedOpen: 'SCOLARITÉ', storedRoute: 'b' }, 'SCOLARITÉ'],
  ];
  for (const [state, open] of cases) assert.equal(openSection({ ...state, collapsible }).open, open);
  assert.equal(toggleSection('FINANCES', 'FINANCES'), '');
  assert.equal(toggleSection('FINANCES', 'SCOLARITÉ'), 'SCOLARITÉ');
});

test('a badge is the page count; a space entry sums the members the user sees', () => {
  const pages = {
    due: page('due', 'Élèves', { badge: () => 3 }), hidden: page('hidden', 'Élèves', { badge: () => 5 }),
    none: page('none', 'Élèves'), odd: page('odd', 'Élèves', { badge: () => -2 }),
    sp: page('sp', 'Espaces', { sub: ['due', 'hidden', 'none', 'odd', 'gone'] }),
  };
  const find = (id) => pages[id] || null;
  const visible = (p) => p.id !== 'hidden';
  const cases = [['due', 3], ['none', 0], ['odd', 0], ['sp', 3]];
  for (const [id, n] of cases) assert.equal(menuBadge(pages[id], find, visible), n, id);
  assert.equal(menuBadge(null, find, visible), 0);
});
