import { test } from 'node:test';
import assert from 'node:assert/strict';
import { csvText, parseCsv, csvSeparator, safeCsvCell, decodeCsvBytes, readCsvFile } from './csv.js';

test('csvText: byte-order mark, ";" and CR LF, quoting only where needed', () => {
  assert.equal(csvText([['a;b', 'say "hi"', 5]]), '\uFEFF"a;b";"say ""hi""";5');
  assert.equal(csvText([['Nom', 'Montant'], ['Traoré', 25000], [null, undefined, '', 12.5, 0]]),
    '\uFEFFNom;Montant\r\nTraoré;25000\r\n;;;12.5;0');
  assert.equal(csvText([['ligne 1\nligne 2', 'a,b', "l'élève"]]), '\uFEFF"ligne 1\nligne 2";a,b;l\'élève');
  assert.equal(csvText([['a', 'b"c', null]], { quoteAll: true }), '\uFEFF"a";"b""c";""');
  assert.equal(csvText([]), '\uFEFF');
});

test('csvText keeps every text cell that a spreadsheet would run as a formula as text; numbers stay numbers', () => {
  for (const [value, cell] of [
    ['=1+1', "'=1+1"],
    ['+223 76 00 00 00', "'+223 76 00 00 00"],
    ['-5', "'-5"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\t=cmd', "'\t=cmd"],
    ['=HYPERLINK("http://x";"y")', '"\'=HYPERLINK(""http://x"";""y"")"'],
    ['\r=1', '"\'\r=1"'],
    [-3000, '-3000'],
    [12.5, '12.5'],
    ['a=b', 'a=b'],
    ['Koné', 'Koné'],
    ['', ''],
    [null, ''],
  ]) {
    assert.equal(csvText([[value]]), '\uFEFF' + cell, JSON.stringify(value));
    assert.equal(csvText([[value]], { quoteAll: true }), '\uFEFF"' + (cell.startsWith('"') ? cell.slice(1, -1) : cell) + '"',
      JSON.stringify(value));
  }
  assert.equal(safeCsvCell(-5), -5);
});

test('parseCsv reads back what csvText wrote', () => {
  const rows = [['Matricule', 'Nom', 'Remarque'], ['M-001', 'Koné; Awa', 'dit "bien"\nsecond paragraphe'], ['M-002', '', '12,5']];
  assert.deepEqual(parseCsv(csvText(rows)), rows);
});

test('parseCsv detects the separator on the first line, after the byte-order mark', () => {
  for (const [input, expected] of [
    ['\uFEFFnom,prénom\nDiarra,Awa', [['nom', 'prénom'], ['Diarra', 'Awa']]],
    ['nom;note,5\nDiarra;12,5', [['nom', 'note,5'], ['Diarra', '12,5']]],
    ['\uFEFFa;b\r\n1;2\r\n', [['a', 'b'], ['1', '2']]],
    ['a,b,c;d\n1,2,3;4', [['a', 'b', 'c;d'], ['1', '2', '3;4']]],
    // No semicolon nor comma: ";" is kept, so a tab-separated line stays one cell.
    ['nom\tprénom\nDiarra\tAwa', [['nom\tprénom'], ['Diarra\tAwa']]],
  ]) assert.deepEqual(parseCsv(input), expected, JSON.stringify(input));
  assert.equal(csvSeparator('a,b;c'), ';');
  assert.equal(csvSeparator('a,b\nc;d;e;f'), ',');
});

test('parseCsv: quotes, line breaks inside quotes, blank rows and a last line without end', () => {
  assert.deepEqual(parseCsv('"a ""b""";"ligne 1\r\nligne 2";c\n'), [['a "b"', 'ligne 1\r\nligne 2', 'c']]);
  assert.deepEqual(parseCsv('x;y\n;\n  ;\t\n\n"";""\nfin;"'), [['x', 'y'], ['fin', '']]);
  assert.deepEqual(parseCsv('a"b;c'), [['ab;c']]);
  assert.deepEqual(parseCsv(''), []);
  assert.deepEqual(parseCsv('\uFEFF'), []);
});

// What Excel and Notepad save on a French Windows, byte for byte.
const SHEET = 'Matricule;Nom;Prénoms;Remarque\r\n2026-0001;KONÉ;Aïcha Œuvre;Frais “réglés” – 5 000 €\r\n';
const ROWS = [['Matricule', 'Nom', 'Prénoms', 'Remarque'], ['2026-0001', 'KONÉ', 'Aïcha Œuvre', 'Frais “réglés” – 5 000 €']];
const CP1252 = { 'é': 0xE9, 'É': 0xC9, 'ï': 0xEF, 'Œ': 0x8C, '“': 0x93, '”': 0x94, '–': 0x96, '€': 0x80 };
const windows1252 = (text) => Uint8Array.from([...text].map((ch) => CP1252[ch] ?? ch.charCodeAt(0)));
const utf16 = (text, bigEndian) => {
  const bytes = [bigEndian ? 0xFE : 0xFF, bigEndian ? 0xFF : 0xFE];
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    bytes.push(...(bigEndian ? [unit >> 8, unit & 0xFF] : [unit & 0xFF, unit >> 8]));
  }
  return Uint8Array.from(bytes);
};

test('a CSV file is read in UTF-8 (with or without mark), UTF-16 by its mark, else Windows-1252', async () => {
  const utf8 = new TextEncoder().encode(SHEET);
  for (const [what, bytes] of [
    ['UTF-8 with its mark', Uint8Array.from([0xEF, 0xBB, 0xBF, ...utf8])],
    ['UTF-8 without mark', utf8],
    ['UTF-16 LE', utf16(SHEET, false)],
    ['UTF-16 BE', utf16(SHEET, true)],
    ['Windows-1252', windows1252(SHEET)],
  ]) {
    assert.equal(decodeCsvBytes(bytes), SHEET, what);
    assert.deepEqual(parseCsv(await readCsvFile(new Blob([bytes]))), ROWS, what);
  }
  // One byte that cannot be UTF-8 sends the whole file to Windows-1252; plain ASCII reads the same.
  assert.equal(decodeCsvBytes(Uint8Array.from([0x4B, 0x4F, 0x4E, 0xC9, 0x3B, 0xC3, 0xA9])), 'KONÉ;Ã©');
  assert.equal(decodeCsvBytes(new TextEncoder().encode('a;b')), 'a;b');
  assert.equal(decodeCsvBytes(new Uint8Array(0)), '');
});
