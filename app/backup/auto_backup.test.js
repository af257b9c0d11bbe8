import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createAutoBackup, badgeContent, AUTO_TEXTS } from './auto_backup.js';
import { decryptEnvelopeText } from './envelope.js';
import { hostCall, splitCodeFragment } from './host_client.js';

const MINUTE = 20;

// A host that answers "status" and "save" like the backup manager.
function fakeHost(status = {}) {
  const saves = [];
  let gate = null;
  return {
    saves,
    hold() { let open; gate = new Promise((r) => { open = r; }); return () => { gate = null; open(); }; },
    async call(action, body) {
      if (action === 'status') return { ok: true, enabled: true, hasPass: true, everyMin: 1, ...status };
      if (action === 'save') {
        if (gate) await gate;
        if (status.failSave) throw new Error('écriture impossible : disque plein');
        saves.push(body);
        return { ok: true, name: `QV_${body.label}_${saves.length}.qvb` };
      }
      throw new Error('inconnu');
    },
  };
}

function engineWith(host, clock, extra = {}) {
  const entries = new Map();
  let made = 0;
  return createAutoBackup({
    hostCall: host ? (a, b) => host.call(a, b) : async () => { throw new Error('Erreur 404'); },
    makeBackupText: async () => `{"qvbk":1,"n":${++made}}`,
    flush: async () => true,
    readEntry: async (name) => (entries.has(name) ? entries.get(name) : null),
    writeEntry: async (name, value) => { entries.set(name, value); },
    now: () => clock.t,
    minuteMs: MINUTE,
    loggedIn: () => true,
    ...extra,
  });
}

test('the tick copies a change through the host at once, then only once the interval has passed', async () => {
  const host = fakeHost({ everyMin: 2 });
  const clock = { t: 1000 };
  const engine = engineWith(host, clock);
  await engine.tick();
  assert.equal(host.saves.length, 0, 'nothing changed yet');
  engine.markDirty();
  await engine.tick();
  assert.deepEqual(host.saves.map((s) => s.label), ['auto']);
  assert.equal(engine.state.dirty, false);
  engine.markDirty();
  clock.t += MINUTE;
  await engine.tick();
  assert.equal(host.saves.length, 1, 'interval of two minutes not reached');
  clock.t += MINUTE;
  await engine.tick();
  assert.equal(host.saves.length, 2);
});

test('no automatic copy while the host has it disabled or has no password', async () => {
  for (const status of [{ enabled: false }, { hasPass: false }]) {
    const host = fakeHost(status);
    const engine = engineWith(host, { t: 5000 });
    engine.markDirty();
    await engine.tick();
    assert.equal(host.saves.length, 0, JSON.stringify(status));
    assert.equal(engine.state.dirty, true);
  }
});

test('a failed copy is no success: the message is kept and the change stays to copy', async () => {
  const host = fakeHost({ failSave: true });
  const engine = engineWith(host, { t: 5000 });
  await engine.probe();
  await assert.rejects(engine.runAutomaticBackup('manuel'), /disque plein/);
  assert.equal(engine.state.error, 'écriture impossible : disque plein');
  assert.equal(engine.state.dirty, true);
  assert.equal(engine.state.lastCopy, 0);
  assert.equal(badgeContent(engine.state).text, '⚠ Sauvegarde : écriture impossible : disque plein');
  const absent = engineWith(null, { t: 0 });
  await absent.probe();
  await assert.rejects(absent.runAutomaticBackup('manuel'), { message: AUTO_TEXTS.notConfigured });
});

test('a copy asked for while another runs is dropped, or waits and is then made', async () => {
  const host = fakeHost();
  const engine = engineWith(host, { t: 5000 });
  await engine.probe();
  const release = host.hold();
  const first = engine.runAutomaticBackup('auto');
  assert.equal(await engine.runAutomaticBackup('auto'), null);
  const waiting = engine.runAutomaticBackup('manuel', { wait: true });
  assert.equal(engine.state.busy, true);
  release();
  assert.equal(await first, 'QV_auto_1.qvb');
  assert.equal(await waiting, 'QV_manuel_2.qvb');
  assert.equal(engine.state.busy, false);
});

// A folder as the File System Access API gives it, in memory.
function fakeFolder(permission = 'granted') {
  const files = new Map();
  return {
    files,
    name: 'Sauvegardes',
    async queryPermission() { return permission; },
    async requestPermission() { permission = 'granted'; return permission; },
    async getFileHandle(name) {
      return { async createWritable() { let text = ''; return { async write(t) { text += t; }, async close() { files.set(name, text); } }; } };
    },
    async *entries() { for (const name of files.keys()) yield [name, { kind: 'file' }]; },
    async removeEntry(name) { files.delete(name); },
  };
}

test('without a host, copies go encrypted into the chosen folder, which keeps the 30 newest', async () => {
  const folder = fakeFolder();
  for (let i = 1; i <= 30; i++) folder.files.set(`QV_manuel_202601${String(i).padStart(2, '0')}-120000.qvb`, 'old');
  folder.files.set('autre.txt', 'kept');
  const clock = { t: new Date(2026, 11, 18, 8, 5, 9).getTime() };
  const engine = engineWith(null, clock);
  await engine.chooseFolder(folder);
  await engine.probe();
  engine.markDirty();
  await engine.tick();
  assert.equal(folder.files.size, 31, 'no password yet: no copy');
  await engine.setFolderPassword('Dossier2026');
  await engine.tick();
  const name = 'QV_auto_20261218-080509.qvb';
  assert.ok(folder.files.has(name));
  assert.equal(folder.files.has('QV_manuel_20260101-120000.qvb'), false);
  assert.ok(folder.files.has('autre.txt'));
  assert.equal([...folder.files.keys()].filter((n) => n.startsWith('QV_')).length, 30);
  assert.match(await decryptEnvelopeText(JSON.parse(folder.files.get(name)), 'Dossier2026'), /"qvbk":1/);
});

test('a folder whose permission lapsed pauses the copies and the badge asks for it', async () => {
  const folder = fakeFolder('prompt');
  const engine = engineWith(null, { t: 99999 });
  await engine.setFolderPassword('Dossier2026');
  await engine.chooseFolder(folder);
  await engine.probe();
  engine.markDirty();
  await engine.tick();
  assert.equal(folder.files.size, 0);
  assert.equal(badgeContent(engine.state).reauthorise, true);
  await assert.rejects(engine.runAutomaticBackup('manuel'), { message: AUTO_TEXTS.permission });
});

test('the host client sends the window key and reports the host error', async () => {
  const seen = [];
  const answer = (status, body) => async (url, init) => {
    seen.push({ url, init });
    return { ok: status < 300, status, json: async () => { if (body === null) throw new SyntaxError('x'); return body; } };
  };
  assert.deepEqual(await hostCall('save', { data: 'x', label: 'auto' }, { fetch: answer(200, { ok: true, name: 'n' }), key: 'k1' }),
    { ok: true, name: 'n' });
  assert.equal(seen[0].url, '/__qv/bk/save');
  assert.equal(seen[0].init.method, 'POST');
  assert.equal(seen[0].init.headers['X-QV'], '1');
  assert.equal(seen[0].init.headers['X-QV-Key'], 'k1');
  await hostCall('status', undefined, { fetch: answer(200, { ok: true }), key: 'k1' });
  assert.equal(seen[1].init.method, 'GET');
  assert.equal(seen[1].init.body, undefined);
  await assert.rejects(hostCall('save', {}, { fetch: answer(500, { ok: false, error: 'mot de passe de sauvegarde non défini' }), key: 'k' }),
    { message: 'mot de passe de sauvegarde non défini' });
  await assert.rejects(hostCall('status', undefined, { fetch: answer(403, null), key: 'k' }), { message: 'Erreur 403' });
  await assert.rejects(hostCall('status', undefined, { fetch: answer(200, { ok: true }), key: '' }));
  assert.equal(seen.length, 4, 'no request goes out without a key');
  assert.deepEqual(splitCodeFragment('#qvc=ab%2Bc&/eleves'), { code: 'ab+c', rest: '/eleves', found: true });
  assert.deepEqual(splitCodeFragment('#/accueil'), { code: '', rest: '/accueil', found: false });
  // The key that older hosts put in the address is taken out, and not used.
  assert.deepEqual(splitCodeFragment('#qvk=k&/eleves'), { code: '', rest: '/eleves', found: true });
});
