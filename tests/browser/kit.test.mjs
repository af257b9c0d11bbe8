// The interface kit inside the real page: notices, dialogs, forms, tables, errors, files.
// The kit modules are bundled here and put into the page the host serves; the page's own
// policy would refuse a script it does not hash, so these contexts bypass it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { BASE, openSession } from './harness.mjs';
import { codeOf } from '../../app/core/ui/error_logic.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const ENTRY = `
import * as dom from './app/core/ui/dom.js';
import * as notices from './app/core/ui/notices.js';
import * as dialogs from './app/core/ui/dialogs.js';
import * as table from './app/core/ui/table.js';
import * as search from './app/core/ui/search.js';
import * as files from './app/core/ui/files.js';
import * as sound from './app/core/ui/sound.js';
import * as errors from './app/core/ui/errors.js';
window.kit = { ...dom, ...notices, ...dialogs, ...table, ...search, ...files, ...sound, ...errors };
`;

let session;
let kitScript;

before(async () => {
  const out = await build({
    stdin: { contents: ENTRY, resolveDir: root, loader: 'js' },
    bundle: true, format: 'iife', target: 'es2022', write: false,
  });
  kitScript = out.outputFiles[0].text;
  session = await openSession();
});
after(async () => { await session?.close(); });

async function kitPage({ clock = false } = {}) {
  const context = await session.browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  if (clock) await page.clock.install();
  await page.goto(BASE);
  await page.waitForSelector('#app');
  await page.addScriptTag({ content: kitScript });
  await page.waitForFunction(() => !!window.kit);
  return page;
}

const noticeTexts = (page) => page.$$eval('#qv-notices .qv-note', (ns) => ns.map((n) => ({
  text: n.querySelector('.qv-note-text').textContent,
  count: n.querySelector('.qv-note-count').hidden ? '' : n.querySelector('.qv-note-count').textContent,
  role: n.getAttribute('role'),
})));

test('identical notices merge with a counter and stay their full time after the last one', async () => {
  const page = await kitPage({ clock: true });
  for (let i = 0; i < 3; i += 1) {
    await page.evaluate(() => window.kit.notify('Enregistrement impossible.', true));
    await page.clock.runFor(2000);
  }
  assert.deepEqual(await noticeTexts(page), [{ text: 'Enregistrement impossible.', count: '×3', role: 'alert' }]);
  await page.clock.runFor(7000 - 2000 - 100);
  assert.equal((await noticeTexts(page)).length, 1, 'still there just before 7 s after the last raise');
  await page.clock.runFor(100 + 190 + 10);
  assert.deepEqual(await noticeTexts(page), []);

  await page.evaluate(() => window.kit.notify('Enregistré.'));
  await page.clock.runFor(3500);
  assert.equal((await noticeTexts(page))[0]?.role, 'status');
  await page.clock.runFor(100 + 190 + 10);
  assert.deepEqual(await noticeTexts(page), [], 'a success goes after 3.6 s');
  assert.deepEqual(page.errors, []);
});

test('at most three notices show; a fourth removes the oldest at once', async () => {
  const page = await kitPage();
  await page.evaluate(() => { for (const t of ['un', 'deux', 'trois', 'quatre']) window.kit.notify(t, 'info'); });
  assert.deepEqual((await noticeTexts(page)).map((n) => n.text), ['deux', 'trois', 'quatre']);
  await page.click('#qv-notices .qv-note:first-child .qv-note-x');
  await page.waitForFunction(() => document.querySelectorAll('#qv-notices .qv-note').length === 2);
  assert.equal(await page.getAttribute('#qv-notices', 'aria-live'), 'polite');
});

// Opens a dialog kind in the page; its answer lands in window.answer.
async function openKind(page, kind) {
  await page.evaluate((k) => {
    window.answer = 'pending';
    const { kit } = window;
    const opened = {
      confirm: () => kit.confirmDialog('Supprimer cet élève ?', 'Supprimer'),
      info: () => kit.infoDialog('Ligne 1\nLigne 2').then(() => 'closed'),
      password: () => kit.askPassword('Mot de passe du fichier', true),
      form: () => kit.formDialog('Élève', [{ k: 'nom', label: 'Nom' }], {}, () => true).closed,
    }[k]();
    opened.then((a) => { window.answer = a; });
  }, kind);
  await page.waitForSelector('.qv-dlg[role=dialog][aria-modal=true]');
}

const answer = (page) => page.waitForFunction(() => window.answer !== 'pending').then(() => page.evaluate(() => window.answer));

test('Escape, the close mark and the background each leave a dialog as a cancel', async () => {
  const page = await kitPage();
  const ways = {
    escape: () => page.keyboard.press('Escape'),
    mark: () => page.click('.qv-dlg-x'),
    background: () => page.mouse.click(4, 4),
  };
  const cancelled = { confirm: false, info: 'closed', password: null, form: null };
  for (const [way, act] of Object.entries(ways)) {
    for (const [kind, expected] of Object.entries(cancelled)) {
      await openKind(page, kind);
      await page.waitForTimeout(40);
      await act();
      assert.equal(await answer(page), expected, `${kind} by ${way}`);
      assert.equal(await page.$('.qv-dlg-back'), null, `${kind} by ${way} is gone`);
    }
  }
  await openKind(page, 'confirm');
  assert.equal(await page.textContent('.qv-dlg-title'), 'Confirmation');
  await page.click('.qv-dlg-btns button:has-text("Supprimer")');
  assert.equal(await answer(page), true);
  // A press inside the box that is not on a button changes nothing.
  await openKind(page, 'info');
  await page.click('.qv-dlg-body p');
  assert.ok(await page.$('.qv-dlg'));
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.qv-dlg-body p')).whiteSpace), 'pre-line');
  await page.click('.qv-dlg-btns button:has-text("OK")');
  assert.equal(await answer(page), 'closed');
  assert.deepEqual(page.errors, []);
});

test('an action answering false keeps its dialog open; one that throws is reported with a code', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    window.calls = [];
    window.kit.openDialog('Essai', 'Corps', [
      { t: 'Non', cls: 'sec', fn: () => { window.calls.push('non'); } },
      { t: 'Garder', cls: 'sec', fn: async () => { window.calls.push('garder'); return false; } },
      { t: 'Casser', fn: () => { throw new Error('action cassée'); } },
    ], 300).closed.then((b) => { window.calls.push('closed:' + (b ? b.t : null)); });
  });
  assert.equal(await page.evaluate(() => document.querySelector('.qv-dlg').style.maxWidth), '300px');
  await page.click('button:has-text("Garder")');
  await page.click('button:has-text("Casser")');
  await page.waitForSelector('#qv-notices .qv-note.error');
  assert.match(await page.textContent('#qv-notices .qv-note.error'), new RegExp(codeOf('action cassée')));
  assert.ok(await page.$('.qv-dlg'), 'still open after false and after a failure');
  await page.click('.qv-dlg-x');
  await page.waitForFunction(() => window.calls.length === 3);
  assert.deepEqual(await page.evaluate(() => window.calls), ['garder', 'non', 'closed:Non']);
});

test('Enter moves through the form fields, adds a line in a text area and saves from the last field', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    window.answer = 'pending';
    window.saves = [];
    const fields = [
      { type: 'sep', label: 'Identité' },
      { k: 'nom', label: 'Nom', req: true },
      { k: 'rem', label: 'Remarque', type: 'textarea' },
      { k: 'age', label: 'Âge', type: 'number', req: true },
      { k: 'classe', label: 'Classe', type: 'select', opts: [['c1', '6e A'], ['c2', '5e B']] },
      { k: 'actif', label: 'Actif', type: 'checkbox' },
      { k: 'jours', label: 'Jours', type: 'multi', opts: [[1, 'Lundi'], [2, 'Mardi']] },
      { k: 'ville', label: 'Ville' },
    ];
    window.kit.formDialog('Élève', fields, { classe: 'c2', jours: [2] }, (values, mode) => {
      window.saves.push([values, mode ?? null]);
    }).closed.then((v) => { window.answer = v; });
  });
  await page.waitForFunction(() => document.activeElement?.dataset.k === 'nom');
  assert.equal(await page.textContent('.qv-f:has([data-k=nom]) .qv-f-cap'), 'Nom *');
  await page.keyboard.type('  Awa Traoré ');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.k), 'age', 'the text area is skipped');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.k), 'classe');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.k), 'ville');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#qv-notices .qv-note.error');
  assert.equal(await page.textContent('#qv-notices .qv-note-text'), 'Champ obligatoire : Âge');
  assert.ok(await page.$('.qv-dlg'), 'a missing required value keeps the dialog open');

  await page.click('textarea[data-k=rem]');
  await page.keyboard.type('ligne 1');
  await page.keyboard.press('Enter');
  await page.keyboard.type('ligne 2');
  await page.fill('input[data-k=age]', '12.5');
  await page.click('input[data-k=ville]');
  await page.keyboard.type('Bamako');
  await page.keyboard.press('Enter');
  assert.deepEqual(await answer(page), {
    // The page's typing assistance capitalises each line of a free text.
    nom: 'Awa Traoré', rem: 'Ligne 1\nLigne 2', age: 12.5, classe: 'c2', actif: false, jours: [2], ville: 'Bamako',
  });
  assert.equal(await page.evaluate(() => window.saves.length), 1);
});

test('section titles fold their fields, and Enter skips folded ones', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    window.kit.formDialog('Fiche', [
      { k: 'a', label: 'A' }, { type: 'sep', label: 'Parents' }, { k: 'b', label: 'B' }, { type: 'sep', label: 'Autre' }, { k: 'c', label: 'C' },
    ], {}, () => true);
  });
  await page.waitForFunction(() => document.activeElement?.dataset.k === 'a');
  await page.click('.qv-f-sep:has-text("Parents")');
  assert.equal(await page.textContent('.qv-f-sep:has-text("Parents") .qv-f-mark'), '▸');
  assert.equal(await page.isVisible('[data-k=b]'), false);
  assert.equal(await page.isVisible('[data-k=c]'), true);
  await page.focus('[data-k=a]');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.k), 'c');
  await page.click('.qv-f-sep:has-text("Parents")');
  assert.equal(await page.isVisible('[data-k=b]'), true);
});

test('the password prompt checks length and the second entry, and never offers autocompletion', async () => {
  const page = await kitPage();
  await openKind(page, 'password');
  assert.deepEqual(await page.$$eval('.qv-dlg input', (ins) => ins.map((i) => [i.type, i.placeholder, i.autocomplete])), [
    ['password', 'Mot de passe', 'new-password'], ['password', 'Confirmer le mot de passe', 'new-password']]);
  assert.match(await page.textContent('.qv-dlg .qv-hint'), /aucune récupération possible/);
  const inputs = await page.$$('.qv-dlg input');
  for (const [first, second, notice] of [['court', 'court', '8 caractères minimum.'], ['motdepasse1', 'motdepasse2', 'Les deux saisies diffèrent.']]) {
    await inputs[0].fill(first);
    await inputs[1].fill(second);
    await page.click('button:has-text("Valider")');
    await page.waitForSelector(`#qv-notices .qv-note-text:text-is("${notice}")`);
  }
  await inputs[1].fill('motdepasse1');
  await inputs[1].press('Enter');
  assert.equal(await answer(page), 'motdepasse1');
});

function rowsText(page) {
  return page.$$eval('.qv-dt tbody tr:not([hidden])', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
}

test('tables sort amounts and dates by value, both ways', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const rows = [
      { nom: 'Élise', montant: '1 500 FCFA', date: '02/01/2027' },
      { nom: 'awa', montant: '900 FCFA', date: '15/12/2026' },
      { nom: 'Zoé', montant: '12 000 FCFA', date: '01/09/2026' },
    ];
    document.body.append(window.kit.dataTable([
      { t: 'Nom', k: 'nom' }, { t: 'Montant', k: 'montant', cls: 'n' }, { t: 'Date', render: (r) => r.date },
    ], rows));
  });
  const col = (i) => rowsText(page).then((rows) => rows.map((r) => r[i]));
  assert.deepEqual(await page.$$eval('.qv-dt th .qv-sort-mark', (ms) => ms.map((m) => m.textContent)), ['↕', '↕', '↕']);
  await page.click('th:has-text("Montant")');
  assert.deepEqual(await col(1), ['900 FCFA', '1 500 FCFA', '12 000 FCFA']);
  assert.equal(await page.textContent('th:has-text("Montant") .qv-sort-mark'), '▲');
  await page.click('th:has-text("Montant")');
  assert.deepEqual(await col(1), ['12 000 FCFA', '1 500 FCFA', '900 FCFA']);
  assert.equal(await page.textContent('th:has-text("Montant") .qv-sort-mark'), '▼');
  await page.click('th:has-text("Date")');
  assert.deepEqual(await col(2), ['01/09/2026', '15/12/2026', '02/01/2027']);
  await page.click('th:has-text("Nom")');
  assert.deepEqual(await col(0), ['awa', 'Élise', 'Zoé']);
  assert.equal(await page.textContent('th:has-text("Montant") .qv-sort-mark'), '↕');
});

test('a table of 151 rows builds one page, pages on, and remembers its page size', async () => {
  const page = await kitPage();
  const draw = () => page.evaluate(() => {
    document.querySelector('.qv-table')?.remove();
    const rows = Array.from({ length: 151 }, (_, i) => ({ n: i + 1, m: `${(151 - i) * 100} FCFA` }));
    window.table = window.kit.dataTable([{ t: 'N°', k: 'n' }, { t: 'Montant', k: 'm' }], rows);
    document.body.append(window.table);
  });
  await draw();
  assert.equal(await page.$$eval('.qv-dt tbody tr', (t) => t.length), 50, 'only one page is built');
  assert.equal(await page.textContent('.qv-page-range'), '1–50 sur 151');
  assert.equal(await page.textContent('.qv-page-at'), 'Page 1 / 4');
  await page.click('[aria-label="Dernière page"]');
  assert.equal(await page.textContent('.qv-page-range'), '151–151 sur 151');
  await page.click('th:has-text("Montant")');
  assert.equal(await page.textContent('.qv-page-at'), 'Page 1 / 4', 'sorting goes back to the first page');
  assert.deepEqual((await rowsText(page))[0], ['151', '100 FCFA']);
  await page.selectOption('.qv-page-size', '200');
  assert.equal(await page.$$eval('.qv-dt tbody tr', (t) => t.length), 151);
  assert.equal(await page.textContent('.qv-page-at'), 'Page 1 / 1');
  assert.equal(await page.evaluate(() => localStorage.getItem('qv_pgsize')), '200');
  await draw();
  assert.equal(await page.textContent('.qv-page-at'), 'Page 1 / 1', 'the size is kept for the next table');
  await page.evaluate(() => window.table.redraw([{ n: 1, m: '5 FCFA' }]));
  assert.equal(await page.isVisible('.qv-pager'), false);
  await page.evaluate(() => window.table.redraw([]));
  assert.deepEqual(await page.$eval('.qv-empty', (e) => [e.querySelector('.qv-empty-text').textContent, e.querySelector('.qv-empty-hint').textContent]),
    ['Aucune donnée à afficher', 'Aucun enregistrement ne correspond aux critères actuels.']);
});

test('a table of 70 rows builds every row and hides the other pages', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    window.clicked = [];
    const rows = Array.from({ length: 70 }, (_, i) => ({ n: i + 1 }));
    document.body.append(window.kit.dataTable([{ t: 'N°', k: 'n', cls: 'c' }], rows, { onRow: (r) => window.clicked.push(r.n) }));
  });
  assert.equal(await page.$$eval('.qv-dt tbody tr', (t) => t.length), 70);
  assert.equal((await rowsText(page)).length, 50);
  assert.equal(await page.textContent('.qv-page-range'), '1–50 sur 70');
  await page.click('[aria-label="Page suivante"]');
  assert.deepEqual((await rowsText(page)).map((r) => r[0]), Array.from({ length: 20 }, (_, i) => String(51 + i)));
  assert.equal(await page.textContent('.qv-page-at'), 'Page 2 / 2');
  await page.click('.qv-dt tbody tr:not([hidden]) >> nth=0');
  assert.deepEqual(await page.evaluate(() => window.clicked), [51]);
});

test('three buttons in a cell keep the first and put the others in a menu', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    window.acts = [];
    const { kit } = window;
    document.body.append(kit.dataTable([{ t: 'Nom', k: 'nom' }, {
      t: '', render: (r) => [kit.button('Voir', () => window.acts.push('voir ' + r.nom)),
        kit.button('Modifier', () => window.acts.push('modifier ' + r.nom), 'sec'),
        kit.button('', () => window.acts.push('suppr ' + r.nom), 'bad')],
    }], [{ nom: 'Awa' }]));
  });
  assert.deepEqual(await page.$$eval('.qv-dt td:nth-child(2) button:visible', (bs) => bs.map((b) => b.textContent)), ['Voir', '⋮']);
  assert.equal(await page.getAttribute('.qv-more', 'aria-label'), 'Autres actions');
  await page.click('.qv-more');
  assert.deepEqual(await page.$$eval('.qv-menu button', (bs) => bs.map((b) => b.textContent)), ['Modifier', 'Supprimer']);
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.qv-menu'), null);
  await page.click('.qv-more');
  await page.click('.qv-menu button:has-text("Supprimer")');
  assert.equal(await page.$('.qv-menu'), null);
  await page.click('.qv-more');
  await page.mouse.click(700, 500);
  assert.equal(await page.$('.qv-menu'), null, 'a click outside closes the menu');
  assert.deepEqual(await page.evaluate(() => window.acts), ['suppr Awa']);
  assert.equal(await page.$$eval('.qv-dt th.qv-sort', (t) => t.length), 1, 'the header without a title does not sort');
});

test('a table holding inputs does not sort', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const { kit } = window;
    document.body.append(kit.dataTable([{ t: 'Note', render: (r) => kit.el('input', { value: r.v }) }], [{ v: '2' }, { v: '1' }]));
  });
  assert.equal(await page.$$eval('.qv-dt th.qv-sort', (t) => t.length), 0);
});

test('uncaught errors show the SYS code once every 4 s and the technical log keeps 30 entries', async () => {
  const page = await kitPage();
  await page.evaluate(() => { location.hash = '#/notes'; });
  await page.evaluate(() => {
    setTimeout(() => { throw new Error('lecture impossible C:\\Users\\awa\\x.json'); }, 0);
    setTimeout(() => { Promise.reject(new Error('deuxième')); }, 10);
  });
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('qv_tech') || '[]').length === 2);
  const code = codeOf('lecture impossible C:\\Users\\awa\\x.json');
  assert.deepEqual((await noticeTexts(page)).map((n) => n.text),
    [`Une erreur est survenue. Code : ${code}. Consultez le diagnostic ou contactez le support.`]);
  const log = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_tech')));
  assert.deepEqual(log.map((e) => [e.code, e.msg, e.route]), [
    [codeOf('deuxième'), 'deuxième', 'notes'], [code, 'lecture impossible ·', 'notes']]);
  assert.ok(!Number.isNaN(Date.parse(log[0].t)));

  assert.equal(await page.evaluate(() => window.kit.errorCode(new Error(''))), codeOf('inconnue'));
  await page.evaluate(() => { for (let i = 0; i < 40; i += 1) window.kit.errorCode('erreur ' + i); });
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_tech')));
  assert.equal(kept.length, 30);
  assert.deepEqual([kept[0].msg, kept[29].msg], ['erreur 39', 'erreur 10']);
  assert.equal(page.errors.length, 2, 'both still reach the console');
});

test('downloads go through a temporary link, and pictures come down to their limit', async () => {
  const page = await kitPage();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(() => window.kit.downloadFile('orvane_2026-09-01.json', '{"a":1}')),
  ]);
  assert.equal(download.suggestedFilename(), 'orvane_2026-09-01.json');
  await page.waitForFunction(() => !document.querySelector('a[download]'), null, { timeout: 2000 });

  const sizes = await page.evaluate(async () => {
    const picture = (w, h, type) => new Promise((resolve) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      c.getContext('2d').fillRect(0, 0, w / 2, h / 2);
      c.toBlob((b) => resolve(new File([b], type === 'image/jpeg' ? 'p.jpg' : 'p.png', { type })), type);
    });
    const measure = async (url) => {
      if (!url) return null;
      const img = new Image();
      img.src = url;
      await img.decode();
      return [url.slice(0, url.indexOf(';')), img.naturalWidth, img.naturalHeight];
    };
    const { scaleImage } = window.kit;
    return [
      await measure(await scaleImage(await picture(1200, 800, 'image/png'), 600)),
      await measure(await scaleImage(await picture(300, 200, 'image/png'), 600)),
      await measure(await scaleImage(await picture(900, 1800, 'image/jpeg'))),
      await scaleImage(new File(['pas une image'], 'x.png', { type: 'image/png' })),
      await scaleImage(null),
    ];
  });
  assert.deepEqual(sizes, [['data:image/png', 600, 400], ['data:image/png', 300, 200], ['data:image/jpeg', 300, 600], null, null]);
});

test('the search box hands the lower-cased text; the beep follows the sound preference', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    window.typed = [];
    document.body.append(window.kit.searchBox((low, folded) => window.typed.push([low, folded])));
  });
  assert.equal(await page.getAttribute('.qv-search', 'placeholder'), 'Rechercher…');
  assert.ok(await page.$eval('.qv-search', (i) => i.getBoundingClientRect().width >= 220));
  await page.fill('.qv-search', 'ÉLè');
  assert.deepEqual(await page.evaluate(() => window.typed.at(-1)), ['élè', 'ele']);
  assert.equal(await page.evaluate(() => { localStorage.setItem('qv_snd', '0'); return window.kit.beep(); }), false);
  assert.equal(await page.evaluate(() => { localStorage.removeItem('qv_snd'); return window.kit.beep(); }), true);
  assert.deepEqual(page.errors, []);
});

test('el puts data in as text and sets properties, attributes, data, style and handlers', async () => {
  const page = await kitPage();
  const result = await page.evaluate(() => {
    const { el, clear } = window.kit;
    window.hits = 0;
    const node = el('button', {
      className: 'qv-btn sec', dataset: { id: 'e1' }, style: { marginLeft: '3px', '--x': '1' },
      attrs: { 'aria-label': 'Ouvrir', hidden: false }, title: 'Titre', onclick: () => { window.hits += 1; },
    }, '<b>Awa</b> ', 12, null, ['<i>x</i>']);
    document.body.append(node);
    node.click();
    let refused = '';
    try { el('div', { innerHTML: '<b>x</b>' }); } catch (e) { refused = e.message; }
    const texts = el('p', { text: '<script>1</script>' });
    return {
      html: node.innerHTML, cls: node.className, id: node.dataset.id, margin: node.style.marginLeft,
      custom: node.style.getPropertyValue('--x'), label: node.getAttribute('aria-label'), hidden: node.hasAttribute('hidden'),
      title: node.title, hits: window.hits, refused, text: texts.textContent, tags: texts.children.length,
      cleared: clear(node).childNodes.length,
    };
  });
  assert.deepEqual(result, {
    html: '&lt;b&gt;Awa&lt;/b&gt; 12&lt;i&gt;x&lt;/i&gt;', cls: 'qv-btn sec', id: 'e1', margin: '3px', custom: '1',
    label: 'Ouvrir', hidden: false, title: 'Titre', hits: 1, refused: 'el : propriété refusée innerHTML',
    text: '<script>1</script>', tags: 0, cleared: 0,
  });
});

test('a toolbar wider than the page moves its last buttons into "⋯ Plus" and gets them back', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const { kit } = window;
    window.acts = [];
    const holder = kit.el('div', { id: 'holder', style: { width: '330px' } });
    const names = ['Nouvel élève', 'Importer', 'Exporter', 'Imprimer la liste', 'Cartes'];
    holder.append(kit.toolbar(...names.map((n) => kit.button(n, () => window.acts.push(n), 'sec'))));
    document.body.append(holder);
  });
  const shown = () => page.$$eval('.qv-toolbar > button:not([hidden])', (bs) => bs.map((b) => b.textContent));
  await page.waitForSelector('.qv-toolbar-more:not([hidden])');
  const narrow = await shown();
  assert.equal(narrow[0], 'Nouvel élève');
  assert.equal(narrow.at(-1), '⋯ Plus');
  assert.ok(await page.$eval('.qv-toolbar', (r) => r.scrollWidth <= r.clientWidth), 'the row fits');
  assert.equal(await page.getAttribute('.qv-toolbar-more', 'title'), 'Autres actions');
  await page.click('.qv-toolbar-more');
  const inMenu = await page.$$eval('.qv-menu button', (bs) => bs.map((b) => b.textContent));
  assert.deepEqual([...narrow.slice(0, -1), ...inMenu],
    ['Nouvel élève', 'Importer', 'Exporter', 'Imprimer la liste', 'Cartes'], 'the order is kept');
  await page.click('.qv-menu button:has-text("Cartes")');
  assert.deepEqual(await page.evaluate(() => window.acts), ['Cartes']);
  await page.evaluate(() => { document.getElementById('holder').style.width = '1000px'; });
  await page.waitForSelector('.qv-toolbar-more[hidden]', { state: 'attached' });
  assert.equal((await shown()).length, 5);
});
