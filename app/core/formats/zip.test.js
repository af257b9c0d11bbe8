import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  zipStored, zipEntry, zipEntries, TEMPLATE_TIMESTAMP, DOCUMENT_TIMESTAMP, WORKBOOK_UNREADABLE, DOCUMENT_UNREADABLE,
} from './zip.js';
import { crc32 } from './crc32.js';
import { HAS_PYTHON, HAS_UNZIP, pythonZipReport, pythonDeflatedZip, unzipTest, zlibInflate } from './office_check.js';

const text = (bytes) => new TextDecoder().decode(bytes);
const ENTRIES = [
  { name: 'a.txt', bytes: 'bonjour' },
  { name: 'dossier/élèves.xml', bytes: '<x>Traoré</x>' },
  { name: 'vide.bin', bytes: new Uint8Array(0) },
  { name: 'octets.bin', bytes: new Uint8Array([0, 1, 2, 254, 255]) },
];

test('zipStored lays out headers, central directory and end record byte by byte', () => {
  const zip = zipStored([{ name: 'é.txt', bytes: 'abc' }], DOCUMENT_TIMESTAMP);
  const v = new DataView(zip.buffer);
  const name = new TextEncoder().encode('é.txt');
  // Local header.
  assert.deepEqual([v.getUint32(0, true), v.getUint16(4, true), v.getUint16(6, true), v.getUint16(8, true)], [0x04034B50, 20, 0x0800, 0]);
  assert.deepEqual([v.getUint16(10, true), v.getUint16(12, true)], [0x6000, 0x5A21]);
  assert.equal(v.getUint32(14, true), crc32(new TextEncoder().encode('abc')));
  assert.deepEqual([v.getUint32(18, true), v.getUint32(22, true), v.getUint16(26, true), v.getUint16(28, true)], [3, 3, name.length, 0]);
  assert.equal(text(zip.subarray(30 + name.length, 33 + name.length)), 'abc');
  // Central record.
  const c = 33 + name.length;
  assert.deepEqual([v.getUint32(c, true), v.getUint16(c + 4, true), v.getUint16(c + 6, true), v.getUint16(c + 8, true)], [0x02014B50, 20, 20, 0x0800]);
  assert.deepEqual([v.getUint16(c + 12, true), v.getUint16(c + 14, true), v.getUint32(c + 42, true)], [0x6000, 0x5A21, 0]);
  // Extra, comment, disk, internal and external attributes.
  assert.deepEqual([30, 32, 34, 36].map((o) => v.getUint16(c + o, true)), [0, 0, 0, 0]);
  assert.equal(v.getUint32(c + 38, true), 0);
  // End record: counts, size and offset of the central directory, no comment.
  const e = zip.length - 22;
  assert.equal(e, c + 46 + name.length);
  assert.deepEqual([v.getUint32(e, true), v.getUint16(e + 8, true), v.getUint16(e + 10, true), v.getUint32(e + 12, true), v.getUint32(e + 16, true), v.getUint16(e + 20, true)],
    [0x06054B50, 1, 1, 46 + name.length, c, 0]);
  // One input, one output.
  assert.deepEqual(zipStored([{ name: 'é.txt', bytes: 'abc' }], DOCUMENT_TIMESTAMP), zip);
});

test('a written ZIP opens in python zipfile with the fixed timestamps', { skip: !HAS_PYTHON && 'python3 absent' }, () => {
  for (const [stamp, date] of [[TEMPLATE_TIMESTAMP, [1980, 1, 1, 0, 0, 0]], [DOCUMENT_TIMESTAMP, [2025, 1, 1, 12, 0, 0]]]) {
    const report = pythonZipReport(zipStored(ENTRIES, stamp));
    assert.equal(report.bad, null);
    assert.deepEqual(report.entries.map((e) => e.name), ENTRIES.map((e) => e.name));
    for (const entry of report.entries) {
      assert.deepEqual(entry.date, date);
      assert.equal(entry.method, 0);
      assert.equal(entry.flag & 0x0800, 0x0800);
    }
    assert.deepEqual(report.entries.map((e) => e.size), [7, new TextEncoder().encode('<x>Traoré</x>').length, 0, 5]);
  }
});

test('a written ZIP passes unzip -t', { skip: !HAS_UNZIP && 'unzip absent' }, () => {
  const run = unzipTest(zipStored(ENTRIES, DOCUMENT_TIMESTAMP));
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /No errors detected/);
});

test('zipEntry reads back stored entries', async () => {
  const zip = zipStored(ENTRIES);
  assert.equal(text(await zipEntry(zip, 'dossier/élèves.xml')), '<x>Traoré</x>');
  assert.deepEqual([...await zipEntry(zip, 'octets.bin')], [0, 1, 2, 254, 255]);
  assert.equal((await zipEntry(zip.buffer, 'vide.bin')).length, 0);
  assert.equal(text(await zipEntry(new Blob([zip]), 'a.txt')), 'bonjour');
});

test('deflated entries of another program are inflated, by the injected inflater or the stream', { skip: !HAS_PYTHON && 'python3 absent' }, async () => {
  const long = 'Keïta Fatoumata;'.repeat(400);
  const zip = pythonDeflatedZip({ 'word/document.xml': long, 'autre.txt': 'x' });
  assert.equal(text(await zipEntry(zip, 'word/document.xml', { inflate: zlibInflate })), long);
  assert.equal(text(await zipEntry(zip, 'word/document.xml')), long);
  const kept = await zipEntries(zip, (name) => name.startsWith('word/'), { inflate: zlibInflate });
  assert.deepEqual([...kept.keys()], ['word/document.xml']);
});

test('zip reader failures give the messages the imports show', async () => {
  const zip = zipStored(ENTRIES);
  await assert.rejects(zipEntry(zip, 'word/document.xml'), { message: '« word/document.xml » introuvable dans le fichier' });
  for (const bad of [new TextEncoder().encode('pas une archive, juste du texte'), new Uint8Array(5), zip.subarray(0, zip.length - 30)]) {
    await assert.rejects(zipEntry(bad, 'a.txt'), { message: DOCUMENT_UNREADABLE });
    await assert.rejects(zipEntries(bad), { message: WORKBOOK_UNREADABLE });
  }
  // A deflated entry that does not inflate.
  const broken = zipStored([{ name: 'a.txt', bytes: 'zzzz' }]);
  new DataView(broken.buffer).setUint16(8, 8, true);
  new DataView(broken.buffer).setUint16(30 + 5 + 4 + 10, 8, true);
  await assert.rejects(zipEntry(broken, 'a.txt', { inflate: zlibInflate }), { message: DOCUMENT_UNREADABLE });
});
