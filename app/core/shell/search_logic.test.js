import { test } from 'node:test';
import assert from 'node:assert/strict';
import { searchResults, pagePlace } from './search_logic.js';

const makeStudent = (over) => ({ id: over.mat, nom: 'Traoré', prenoms: 'Awa', mat: '', parent: '', tel: '',
  classId: 'c7', ...over });
const doc = {
  classes: [{ id: 'c7', lib: '7e A', niveau: 7 }],
  students: [
    makeStudent({ mat: '2026-0007', nom: 'Koné', prenoms: 'Élodie', parent: 'Moussa Koné', tel: '76 00 11 22' }),
    makeStudent({ mat: 'ÉCO-12', nom: 'Diarra', prenoms: 'Ibrahim' }),
    ...Array.from({ length: 10 }, (_, i) => makeStudent({ mat: `X-${i}`, nom: 'Sangaré' })),
  ],
  staff: [{ id: 's1', nom: 'Fatou Diallo', fonction: 'Comptable', tel: '66 55' }],
};
const pages = [
  { id: 'accueil', title: 'Accueil', group: 'Général' },
  { id: 'eleves', title: 'Inscriptions (élèves)', group: 'Élèves' },
  { id: 'personnel', title: 'Personnel', group: 'Personnel' },
];
const labels = (r, kind) => r.filter((x) => x.kind === kind).map((x) => x.label);

test('a student is found by a matricule, name, parent or phone typed with other accents or capitals', () => {
  const cases = [['eco-12', 'Ibrahim DIARRA'], ['ÉCO-12', 'Ibrahim DIARRA'], ['elodie', 'Élodie KONÉ'],
    ['KONE', 'Élodie KONÉ'], ['moussa', 'Élodie KONÉ'], ['76 00', 'Élodie KONÉ']];
  for (const [query, name] of cases) {
    assert.deepEqual(labels(searchResults({ query, profile: 'S', doc, pages }), 'eleve'), [name], query);
  }
  const [hit] = searchResults({ query: '2026-0007', profile: 'A', doc, pages });
  assert.equal(hit.detail, '2026-0007 · 7e A');
});

test('what each profile may find', () => {
  const cases = [['A', 'diallo', 0, 1], ['D', 'diallo', 0, 1], ['S', 'diallo', 0, 0], ['C', 'sangare', 8, 0],
    ['E', 'sangare', 0, 0]];
  for (const [profile, query, students, staff] of cases) {
    const r = searchResults({ query, profile, doc, pages });
    assert.equal(labels(r, 'eleve').length, students, `${profile} ${query}`);
    assert.equal(labels(r, 'personnel').length, staff, `${profile} ${query}`);
  }
  // A teacher searching a student gets only pages.
  const r = searchResults({ query: 'eleves', profile: 'E', doc, pages });
  assert.deepEqual(r.map((x) => x.kind), ['page']);
});

test('pages match on title and group, the first eight when the field is empty', () => {
  const many = Array.from({ length: 12 }, (_, i) => ({ id: `p${i}`, title: `Page ${i}`, group: 'Documents' }));
  assert.equal(searchResults({ query: '', profile: 'A', doc, pages: many }).length, 8);
  assert.equal(searchResults({ query: 'documents', profile: 'A', doc, pages: many }).length, 6);
  assert.deepEqual(labels(searchResults({ query: 'ELEVES', profile: 'E', doc, pages }), 'page'),
    ['Élèves et classes › Élèves']);
  assert.equal(pagePlace({ id: 'bulletins', title: 'Bulletins' }), 'Notes et résultats › Notes et bulletins');
  assert.equal(pagePlace({ id: 'zz', title: 'Autre' }), 'Autre');
});
