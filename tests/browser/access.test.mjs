// The page "access" against the real host and the real bridge, which keeps its tables in a SQLite
// file through the SQLite ODBC driver; the file is read and edited with the sqlite3 command.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { BASE, HOST_BINARY, openSession, newAppPage, loginAsAdmin, storedDocument, waitForStored } from './harness.mjs';
import { pushTables, RECORD_TABLES, FIXED_TABLES } from '../../app/backup/access_logic.js';

const BRIDGE_BINARY = process.env.QV_BRIDGE_BINARY || join(dirname(HOST_BINARY), 'orvane_pont');
const PORT = 8765;
const TOKEN_LINE = /jeton[^:]*: ([0-9a-f]+)/i;

let session;
let dir;
let bridge = null;

async function startBridge() {
  const proc = spawn(BRIDGE_BINARY, [join(dir, 'ecole.db'), String(PORT)], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  const deadline = Date.now() + 10000;
  while (!TOKEN_LINE.test(output)) {
    if (proc.exitCode !== null || Date.now() > deadline) {
      proc.kill('SIGKILL');
      throw new Error(`the bridge did not start: ${output}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  bridge = { proc, token: output.match(TOKEN_LINE)[1], stop: async () => { proc.kill('SIGTERM'); await exited; } };
  return bridge;
}

// Waits its turn while the bridge writes, as a user's tool would.
const sqlite = (...args) => execFileSync('sqlite3', ['-cmd', '.timeout 10000', join(dir, 'ecole.db'), ...args],
  { encoding: 'utf8', maxBuffer: 1 << 30 });
const sql = (statement) => sqlite(statement).trim();

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'orvane-pont-'));
  session = await openSession();
  await startBridge();
});
after(async () => {
  await bridge?.stop();
  await session?.close();
  rmSync(dir, { recursive: true, force: true });
});

async function openAccessPage() {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.getByRole('button', { name: 'Essayer avec des données de démonstration' }).click();
  await page.locator('.qv-dlg').getByRole('button', { name: 'Charger' }).click();
  await waitForStored(page, (d) => d.students?.length === 300, 'the demonstration school');
  await page.goto(BASE + '#/access');
  await page.locator('#qv-ac-link').waitFor();
  return page;
}

const statusText = (page) => page.locator('#qv-ac-status').innerText();
async function waitStatus(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('qv-ac-status')?.textContent || ''),
    pattern.source, { timeout: 60000 });
  return statusText(page);
}
async function confirm(page, label) {
  await page.locator('.qv-dlg').getByRole('button', { name: label, exact: true }).click();
}
async function link(page, token) {
  await page.fill('#qv-ac-token', token);
  await page.click('#qv-ac-link');
}
async function push(page) {
  await page.click('#qv-ac-push');
  await confirm(page, 'Envoyer');
  return waitStatus(page, /^(✔|✖)/);
}
async function pull(page) {
  await page.click('#qv-ac-pull');
  await confirm(page, 'Récupérer');
}

test('push, edits in the database, pull and its undo', async () => {
  const page = await openAccessPage();
  const calls = [];
  page.on('request', (r) => { if (!r.url().startsWith(BASE)) calls.push(r.url()); });

  // An address off this computer is refused before any call, and not kept.
  await page.fill('#qv-ac-url', 'http://192.168.1.5:8765');
  await link(page, bridge.token);
  await page.waitForSelector('#qv-notices :text("Par sécurité, l\'adresse doit être http://127.0.0.1:PORT")');
  assert.deepEqual(calls, []);
  assert.equal(await page.evaluate(() => localStorage.getItem('qv_bridge')), null);

  await page.fill('#qv-ac-url', `http://127.0.0.1:${PORT}`);
  await link(page, 'faux-jeton');
  assert.match(await waitStatus(page, /^✖/), /Jeton incorrect/);
  await link(page, bridge.token);
  assert.match(await waitStatus(page, /^✔/), /^✔ Connecté — moteur : SQLite — base : .*ecole\.db — \d+ table\(s\)$/);
  assert.equal(await page.inputValue('#qv-ac-token'), '');
  assert.ok(!JSON.stringify(await page.evaluate(() => ({ ...localStorage }))).includes(bridge.token), 'the token is never stored');

  const before = await storedDocument(page);
  const pushed = pushTables(before, 'now');
  const total = pushed.tables.reduce((n, t) => n + t.rows.length, 0);
  assert.equal(await push(page), `✔ ${pushed.tables.length} table(s), ${total} ligne(s) envoyée(s) vers Access.`);
  for (const t of pushed.tables) {
    assert.equal(Number(sql(`SELECT COUNT(*) FROM [${t.name}]`)), t.rows.length, t.name);
  }
  for (const def of [...RECORD_TABLES.map((t) => ({ name: t.name, cols: [...t.cols, { n: 'DonneesJson' }] })), ...FIXED_TABLES]) {
    assert.equal(sql(`SELECT group_concat(name, ',') FROM pragma_table_info('${def.name}')`), def.cols.map((c) => c.n).join(','));
  }
  const dump = sqlite('.dump');
  const admin = before.users.find((u) => u.login === 'admin');
  for (const secret of [admin.hash, admin.salt, '"hash"', '"salt"']) assert.ok(!dump.includes(secret), `no ${secret} in the tables`);
  assert.equal(sql('SELECT Profil FROM Utilisateurs WHERE Identifiant = \'admin\''), 'Administrateur');
  const afterPush = await waitForStored(page, (d) => d.journal.at(-1)?.a === 'Envoi vers Access', 'the push entry');
  assert.equal(afterPush.journal.at(-1).d, `${total} lignes`);
  if (process.env.QV_SHOT_DIR) await page.screenshot({ path: join(process.env.QV_SHOT_DIR, 'access.png'), fullPage: true });

  // Edits made in the database.
  const [first, second, third] = afterPush.students;
  assert.ok(!('sorti' in third), 'the third student never had the field');
  sql(`UPDATE Eleves SET Nom = 'Nouveau-Nom' WHERE Id = '${first.id}'`);
  sql(`UPDATE Eleves SET DonneesJson = '{cassé', Prenoms = 'Sans-Json' WHERE Id = '${second.id}'`);
  sql(`UPDATE Eleves SET Sorti = 0 WHERE Id = '${third.id}'`);
  const gradeKey = Object.keys(afterPush.grades)[0];
  const [p, s, m] = gradeKey.split('|');
  sql(`UPDATE Notes SET NoteClasse = NULL, Composition = NULL WHERE Periode = '${p}' AND EleveId = '${s}' AND MatiereId = '${m}'`);

  const beforePull = await storedDocument(page);
  await pull(page);
  assert.equal(await waitStatus(page, /^(✔|✖)/), '✔ Données récupérées depuis Access.');
  const pulled = await waitForStored(page, (d) => d.journal.at(-1)?.a === 'Récupération depuis Access', 'the pulled document');
  const byId = (doc, id) => doc.students.find((x) => x.id === id);
  assert.equal(byId(pulled, first.id).nom, 'Nouveau-Nom');
  assert.equal(byId(pulled, second.id).prenoms, 'Sans-Json');
  assert.equal(byId(pulled, second.id).nom, second.nom, 'the columns alone give the record');
  assert.ok(!('sorti' in byId(pulled, third.id)), 'a 0 adds no field');
  assert.ok(!(gradeKey in pulled.grades), 'both marks empty give no grade');
  assert.equal(Object.keys(pulled.grades).length, Object.keys(beforePull.grades).length - 1);
  assert.deepEqual(pulled.users, beforePull.users);
  assert.deepEqual(pulled.lock, beforePull.lock);
  assert.deepEqual(pulled.journal.slice(0, -1), beforePull.journal, 'the journal is kept and one entry added');
  assert.equal(pulled.payments.length, beforePull.payments.length);

  await page.click('#qv-ac-undo');
  await confirm(page, 'Revenir en arrière');
  await page.waitForSelector('#qv-notices :text("État précédent rétabli.")');
  assert.deepEqual(await storedDocument(page), beforePull);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a bridge that is down or restarted, a missing table and a column of the wrong type leave the document alone', async () => {
  const page = await openAccessPage();
  await page.fill('#qv-ac-url', `http://127.0.0.1:${PORT}`);
  await link(page, bridge.token);
  await waitStatus(page, /^✔ Connecté/);
  await push(page);
  const pushed = await waitForStored(page, (d) => d.journal.at(-1)?.a === 'Envoi vers Access', 'the push');

  // A snapshot that also carries accounts, lock-outs and a journal gives back the school's data only.
  const [student] = pushed.students;
  sql(`UPDATE Instantane SET Json = '{"users":[],"lock":{"admin":{"n":9}},"journal":[],' || substr(replace(Json, ` +
    `'"id":"${student.id}","mat":"${student.mat}","nom":"${student.nom.replace(/'/g, "''")}"', '"id":"${student.id}","mat":"${student.mat}","nom":"Instantané"'), 2)`);
  await page.click('#qv-ac-snapshot');
  await confirm(page, 'Restaurer');
  assert.equal(await waitStatus(page, /^(✔|✖)/), '✔ Instantané restauré.');
  const restored = await waitForStored(page, (d) => d.journal.at(-1)?.a === 'Restauration de l\'instantané Access', 'the snapshot');
  assert.equal(restored.students[0].nom, 'Instantané');
  assert.deepEqual(restored.users, pushed.users);
  assert.deepEqual(restored.lock, pushed.lock);
  assert.deepEqual(restored.journal.slice(0, -1), pushed.journal);
  const unchanged = restored;

  const failsWith = async (start, message) => {
    await start();
    assert.equal(await waitStatus(page, /^✖/), '✖ ' + message);
    await page.waitForSelector(`#qv-notices :text(${JSON.stringify(message)})`);
    assert.deepEqual(await storedDocument(page), unchanged);
  };
  // A payment the application holds and Access does not is named, and kept unless confirmed.
  const payment = unchanged.payments[0];
  sql(`DELETE FROM Paiements WHERE Id = '${payment.id}'`);
  await pull(page);
  await page.locator('.qv-dlg').getByText(`reçu n° ${payment.recu} du ${payment.date}`).waitFor();
  await failsWith(() => confirm(page, 'Annuler'),
    'Récupération annulée : 1 paiement(s) enregistré(s) ou modifié(s) depuis le dernier envoi. Envoyez d\'abord vers Access.');
  sql('DROP TABLE Notes');
  await failsWith(() => pull(page), 'Table « Notes » absente.');
  sql('DROP TABLE Classes');
  sql('CREATE TABLE Classes (Id TEXT, Libelle TEXT, Niveau TEXT, DonneesJson TEXT)');
  sql('INSERT INTO Classes VALUES (\'c1\', \'6e A\', \'sixième\', \'{}\')');
  await failsWith(() => pull(page),
    'Données Access invalides : colonne « Niveau » de la table « Classes » : nombre attendu, trouvé « sixième »');

  await bridge.stop();
  await failsWith(() => pull(page), 'Pont Access injoignable : lancez « Lancer_Pont_Access.bat » puis vérifiez l\'adresse.');
  // A new start of the bridge knows no session: 401, and the link is to be made again.
  await startBridge();
  await failsWith(() => pull(page),
    'Session du pont expirée ou fermée : saisissez à nouveau le jeton puis « Relier et tester ».');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('qv_bridge'))).linked, false);
  await failsWith(() => page.click('#qv-ac-snapshot').then(() => confirm(page, 'Restaurer')),
    'Pont non relié : saisissez le jeton puis « Relier et tester ».');
  await page.context().close();
});

test('a token left in the settings by an older version leaves storage and reopens a session once', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.evaluate((token) => localStorage.setItem('qv_bridge', JSON.stringify({ url: 'http://127.0.0.1:8765', jeton: token })),
    bridge.token);
  await page.reload();
  await loginAsAdmin(page);
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('qv_bridge') || '{}').linked === true);
  assert.ok(!(await page.evaluate(() => localStorage.getItem('qv_bridge'))).includes(bridge.token));
  await page.goto(BASE + '#/access');
  await page.click('#qv-ac-link');
  assert.match(await waitStatus(page, /^(✔|✖)/), /^✔ Connecté/);
  await page.click('#qv-ac-unlink');
  await waitStatus(page, /^Pont délié/);
  await page.click('#qv-ac-link');
  assert.equal(await waitStatus(page, /^✖/), '✖ Pont non relié : saisissez le jeton puis « Relier et tester ».');
  await page.context().close();
});

test('with automatic push on, the tables follow the document two minutes after a save', async () => {
  const page = await newAppPage(session);
  await page.clock.install();
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.goto(BASE + '#/access');
  await page.fill('#qv-ac-token', bridge.token);
  await page.click('#qv-ac-link');
  await waitStatus(page, /^✔ Connecté/);
  await page.check('#qv-ac-auto');
  await push(page);
  await waitForStored(page, (d) => d.journal.at(-1)?.a === 'Envoi vers Access', 'the push');
  const pushedAt = sql('SELECT DateSync FROM Instantane');
  sql('DELETE FROM Journal');
  await page.clock.fastForward(60000);
  assert.equal(sql('SELECT COUNT(*) FROM Journal'), '0', 'nothing is sent before the two minutes');
  await page.clock.fastForward(65000);
  const deadline = Date.now() + 20000;
  while (sql('SELECT DateSync FROM Instantane') === pushedAt) {
    assert.ok(Date.now() < deadline, 'the automatic push came');
    await new Promise((r) => setTimeout(r, 100));
  }
  const doc = await storedDocument(page);
  assert.equal(Number(sql('SELECT COUNT(*) FROM Journal')), doc.journal.length);
  await page.context().close();
});
