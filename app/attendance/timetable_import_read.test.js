import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';
import { readTimetableFile, readPdfPages, READ_TEXTS, FILE_MAX } from './timetable_import_read.js';
import { docxTables, inflateBounded, DOCX_TEXTS } from './timetable_import_docx.js';
import { buildSlots } from './timetable_import_logic.js';
import { makeTimetableFiles, TIMETABLE_SUBJECTS } from './timetable_import_fixture.js';
import { HAS_SOFFICE } from '../core/formats/office_check.js';
import { zipStored } from '../core/formats/zip.js';
import { DEFAULT_PERIODES } from '../core/store/document.js';

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const file = (name, bytes) => ({ name, size: bytes.length, arrayBuffer: async () => Uint8Array.from(bytes).buffer });
const docxOf = (xml) => zipStored([{ name: 'word/document.xml', bytes: xml }]);

function school() {
  return {
    classes: [{ id: 'c6', lib: '6e A', niveau: 7 }],
    subjects: TIMETABLE_SUBJECTS.map(({ lib, groupe }, i) => ({ id: `s${i}`, classId: 'c6', lib, groupe })),
    edt: { periodes: [...DEFAULT_PERIODES], jours: [1, 2, 3, 4, 5], slots: [] },
  };
}

// One entry of a ZIP archive deflated, as Word writes its parts.
function deflatedZip(name, bytes) {
  const data = deflateRawSync(bytes);
  const head = Buffer.alloc(30);
  head.writeUInt32LE(0x04034B50, 0); head.writeUInt16LE(8, 8);
  head.writeUInt32LE(data.length, 18); head.writeUInt32LE(bytes.length, 22); head.writeUInt16LE(name.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014B50, 0); central.writeUInt16LE(8, 10);
  central.writeUInt32LE(data.length, 20); central.writeUInt32LE(bytes.length, 24); central.writeUInt16LE(name.length, 28);
  const at = 30 + name.length + data.length;
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054B50, 0); end.writeUInt16LE(1, 8); end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + name.length, 12); end.writeUInt32LE(at, 16);
  return new Uint8Array(Buffer.concat([head, Buffer.from(name), data, central, Buffer.from(name), end]));
}

test('a Word document: spans counted per column, merged cells take the text above, tab stops are not text', () => {
  const cell = (text, props = '') => `<w:tc><w:tcPr>${props}</w:tcPr><w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:tc>`;
  const xml = `<?xml version="1.0"?><w:document ${W}><w:body><w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>` +
    '<w:r><w:t>Classe 6e A</w:t></w:r></w:p><w:tbl>' +
    `<w:tr>${cell('')}${cell('Lundi')}${cell('Mardi')}</w:tr>` +
    `<w:tr>${cell('8h')}${cell('Maths', '<w:vMerge w:val="restart"/>')}${cell('Anglais')}</w:tr>` +
    `<w:tr>${cell('9h')}${cell('', '<w:vMerge/>')}<w:tc><w:p><w:r><w:t>Fran</w:t><w:br/><w:t>çais</w:t><w:tab/><w:t>&amp; co</w:t></w:r></w:p></w:tc></w:tr>` +
    `<w:tr>${cell('Récréation')}${cell('Récréation', '<w:gridSpan w:val="2"/>')}</w:tr>` +
    '</w:tbl></w:body></w:document>';
  const [table] = docxTables(xml);
  assert.equal(table.context, 'classe 6e a');
  assert.deepEqual(table.grid, [['', 'Lundi', 'Mardi'], ['8h', 'Maths', 'Anglais'], ['9h', 'Maths', 'Fran\nçais & co'], ['Récréation', 'Récréation', 'Récréation']]);
  assert.throws(() => docxTables('<document><body/></document>'), { message: DOCX_TEXTS.empty });
});

test('bad files are refused with their reason: old .doc, damaged .docx, other kinds, too large, a part inflating past the bound', async () => {
  const cls = school().classes[0];
  const cases = [
    [file('edt.doc', [0xD0, 0xCF, 0x11, 0xE0]), READ_TEXTS.oldWord],
    [file('edt.docx', [0x50, 0x4B, 3, 4, 1, 2, 3]), 'fichier Word illisible'],
    [file('edt.docx', docxOf('<a/>').slice(0, 60)), 'fichier Word illisible'],
    [file('edt.docx', zipStored([{ name: 'autre.xml', bytes: '<a/>' }])), '« word/document.xml » introuvable dans le fichier'],
    [file('edt.docx', docxOf(`<w:document ${W}><w:body></w:body></w:document>`)), /aucun tableau/],
    [file('notes.txt', [0x41, 0x42]), 'choisissez un fichier PDF ou Word (.docx)'],
    [{ name: 'edt.pdf', size: FILE_MAX + 1, arrayBuffer: async () => { throw new Error('not read'); } }, READ_TEXTS.tooBig],
  ];
  for (const [input, message] of cases) await assert.rejects(readTimetableFile(input, cls), { message }, input.name);
  const bomb = deflatedZip('word/document.xml', Buffer.alloc(51 * 1024 * 1024, 0x20));
  assert.ok(bomb.length < 200 * 1024);
  await assert.rejects(readTimetableFile(file('bombe.docx', bomb), cls), { message: DOCX_TEXTS.tooBig });
  assert.equal((await inflateBounded(deflateRawSync(Buffer.from('abc')), 3)).length, 3);
});

test('a PDF goes to the reader: one without any text is refused; the first page with a table is taken', async () => {
  const cls = school().classes[0];
  const pdf = file('edt.pdf', [...Buffer.from('%PDF-1.4 ...')]);
  await assert.rejects(readTimetableFile(pdf, cls, { readPdf: async () => [[], []] }), { message: READ_TEXTS.noText });
  const page = [{ x: 100, y: 700, s: 'Lundi', size: 10 }, { x: 200, y: 700, s: 'Mardi', size: 10 },
    { x: 20, y: 680, s: '07h45', size: 10 }, { x: 100, y: 680, s: 'Maths', size: 10 }];
  // Named by content, whatever the file's name.
  const found = await readTimetableFile(file('scan', [...Buffer.from('%PDF-1.7')]), cls, { readPdf: async () => [[{ x: 1, y: 1, s: 'x' }], page] });
  assert.deepEqual(found.table.map((r) => r.cells), [{ 1: 'Maths' }]);
});

// A worker that answers what it is told, or never.
function fakeWorker(answer) {
  const worker = { terminated: 0, posted: null, terminate() { this.terminated++; } };
  worker.postMessage = (message) => {
    worker.posted = message;
    assert.equal(message.qvPdf, 1);
    // PDF.js's own greeting comes first and is not the answer.
    if (answer) queueMicrotask(() => { worker.onmessage({ data: { action: 'ready' } }); worker.onmessage({ data: { qvPdf: 1, ...answer } }); });
  };
  return worker;
}

test('the PDF reader\'s worker is ended after its answer, or after the time allowed without one', async () => {
  const bytes = new Uint8Array([1, 2, 3]);
  const cases = [
    [{ pages: [[{ x: 1, y: 2, s: 'a', size: 3 }]] }, null],
    [{ failure: 'encrypted' }, READ_TEXTS.encrypted],
    [{ failure: 'unreadable' }, READ_TEXTS.unreadable],
  ];
  for (const [answer, message] of cases) {
    const worker = fakeWorker(answer);
    const reading = readPdfPages(bytes, { makeWorker: () => worker });
    if (message) await assert.rejects(reading, { message });
    else assert.deepEqual(await reading, answer.pages);
    assert.equal(worker.terminated, 1);
  }
  const silent = fakeWorker(null);
  let fire = null;
  const reading = readPdfPages(bytes, { makeWorker: () => silent, setTimer: (fn, ms) => { fire = fn; assert.equal(ms, 15000); return 1; }, clearTimer: () => {} });
  await new Promise((resolve) => setImmediate(resolve));
  fire();
  await assert.rejects(reading, { message: READ_TEXTS.slow });
  assert.equal(silent.terminated, 1);
  assert.deepEqual([...bytes], [1, 2, 3], 'the caller keeps its bytes');
  await assert.rejects(readPdfPages(bytes, { makeWorker: () => { throw new Error(READ_TEXTS.noReader); } }), { message: READ_TEXTS.noReader });
});

test('a timetable written as .docx by LibreOffice gives its lessons; the break and the unknown subject stay out', { skip: !HAS_SOFFICE && 'LibreOffice absent' }, async () => {
  const { docx } = makeTimetableFiles();
  const doc = school();
  const found = await readTimetableFile(file('edt.docx', [...docx]), doc.classes[0]);
  assert.equal(found.byName, true);
  const result = buildSlots(doc, found.table, 'c6');
  const name = (id) => doc.subjects.find((s) => s.id === id).lib;
  const at = (jour, periode) => result.slots.filter((s) => s.jour === jour && s.periode === periode).map((s) => name(s.subjectId));
  assert.equal(result.slots.length, 14);
  assert.deepEqual([at(1, 0), at(1, 1), at(2, 1), at(5, 0), at(5, 3), at(2, 3)],
    [['Mathématiques'], ['Mathématiques'], ['Physique-Chimie'], ['Sciences de la vie et de la Terre'], ['Éducation civique et morale'], []]);
  assert.deepEqual(result.unrecognised, ['Musique']);
});
