// Test tools only (node): timetable files made by LibreOffice from a small HTML table, as a Word
// document and as PDF, plus a password-protected PDF and a PDF holding only a picture.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rgbPng } from '../../page/manifest.mjs';

// The class "6e A": Monday to Friday, two lessons, the break, one lesson. Headings are centred over
// left-set cells, as a word processor sets them.
export const TIMETABLE_HTML = `<html><body><p>Emploi du temps de la classe 6e A</p>
<table border="1"><tr><th>Horaires</th><th>Lundi</th><th>Mardi</th><th>Mercredi</th><th>Jeudi</th><th>Vendredi</th></tr>
<tr><td>07h45 - 08h45</td><td>Maths</td><td>Français</td><td>Anglais</td><td>Histoire-Géographie</td><td>SVT</td></tr>
<tr><td>08h45 - 09h45</td><td>Maths</td><td>Physique-Chimie</td><td>EPS</td><td>Français</td><td>Maths</td></tr>
<tr><td>09h45 - 10h00</td><td colspan="5">Récréation</td></tr>
<tr><td>10h00 - 11h00</td><td>Anglais</td><td>Musique</td><td>Français</td><td>Maths</td><td>ECM</td></tr>
</table></body></html>`;

// The subjects of "6e A" those files name (Musique is not one of them).
export const TIMETABLE_SUBJECTS = ['Mathématiques', 'Français', 'Anglais', 'Histoire-Géographie', 'Sciences de la vie et de la Terre',
  'Physique-Chimie', 'EPS', 'Éducation civique et morale'].map((lib) => ({ lib, groupe: lib.startsWith('Sciences') ? 'Biologie' : lib }));

const PASSWORD_EXPORT = 'pdf:writer_pdf_Export:{"EncryptFile":{"type":"boolean","value":"true"},' +
  '"DocumentOpenPassword":{"type":"string","value":"secret"}}';

function convert(dir, file, to) {
  const run = spawnSync('soffice', [`-env:UserInstallation=file://${join(dir, 'profile')}`, '--headless', '--convert-to', to,
    '--outdir', dir, join(dir, file)], { encoding: 'utf8', timeout: 120000 });
  if (run.status !== 0) throw new Error(`soffice --convert-to ${to}: ${run.stderr || run.error}`);
}

// { docx, pdf, lockedPdf, scannedPdf } as bytes.
export function makeTimetableFiles() {
  const dir = mkdtempSync(join(tmpdir(), 'qv-edt-import-'));
  try {
    writeFileSync(join(dir, 'edt.html'), TIMETABLE_HTML);
    convert(dir, 'edt.html', 'docx:MS Word 2007 XML');
    convert(dir, 'edt.docx', 'pdf');
    const docx = readFileSync(join(dir, 'edt.docx'));
    const pdf = readFileSync(join(dir, 'edt.pdf'));
    writeFileSync(join(dir, 'locked.docx'), docx);
    convert(dir, 'locked.docx', PASSWORD_EXPORT);
    writeFileSync(join(dir, 'scan.png'), rgbPng(120, 80, (x, y) => ((x >> 3) + (y >> 3)) % 2 ? [30, 30, 30] : [230, 230, 220]));
    writeFileSync(join(dir, 'scan.html'), '<html><body><img src="scan.png" width="400"></body></html>');
    convert(dir, 'scan.html', 'docx:MS Word 2007 XML');
    convert(dir, 'scan.docx', 'pdf');
    return { docx, pdf, lockedPdf: readFileSync(join(dir, 'locked.pdf')), scannedPdf: readFileSync(join(dir, 'scan.pdf')) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
