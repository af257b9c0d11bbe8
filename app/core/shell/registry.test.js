import { test } from 'node:test';
import assert from 'node:assert/strict';
import { registerPage, replacePage, wrapPage, findPage, allPages } from './registry.js';

const page = (id, text, extra = {}) => ({ id, title: id, render: (out) => { out.push(text); }, ...extra });
const ids = (prefix) => allPages().map((p) => p.id).filter((id) => id.startsWith(prefix));
const draw = (id) => { const out = []; findPage(id).render(out); return out; };

test('pages keep their registration order; a replacement takes the old place, a new id is appended', () => {
  registerPage(page('rg_a', 'a'));
  registerPage(page('rg_b', 'b'));
  registerPage(page('rg_c', 'c'));
  replacePage(page('rg_b', 'b2', { title: 'Nouveau B' }));
  replacePage(page('rg_d', 'd'));
  assert.deepEqual(ids('rg_'), ['rg_a', 'rg_b', 'rg_c', 'rg_d']);
  assert.equal(findPage('rg_b').title, 'Nouveau B');
  assert.equal(findPage('rg_none'), null);
});

test('a wrapper draws around the previous drawing, and wrappers stack', () => {
  registerPage(page('wr_a', 'corps'));
  wrapPage('wr_a', (out, previous) => { out.push('avant'); previous(out); });
  wrapPage('wr_a', (out, previous) => { previous(out); out.push('après'); });
  assert.deepEqual(draw('wr_a'), ['avant', 'corps', 'après']);
});

test('a wrapper asked for before its page exists applies once the page registers', () => {
  assert.equal(wrapPage('wr_later', (out, previous) => { previous(out); out.push('bloc'); }), false);
  registerPage(page('wr_later', 'corps'));
  assert.deepEqual(draw('wr_later'), ['corps', 'bloc']);
});

test('a record without id or drawing is refused', () => {
  assert.throws(() => registerPage({ title: 'x', render() {} }), /identifiant/);
  assert.throws(() => registerPage({ id: 'rg_bad' }), /dessin/);
});
