// Dates that spreadsheets store as serial day numbers.

const DAY_MS = 86400000;
const EPOCH_MS = Date.UTC(1899, 11, 30);

// Serial day number (days since 30 December 1899, rounded) → yyyy-mm-dd. Counting from that
// day rather than 1 January 1900 absorbs Excel's phantom 29 February 1900 for every later date.
export function excelSerialDate(number) {
  const text = String(number ?? '').trim().replace(',', '.');
  const days = text === '' ? NaN : Math.round(Number(text));
  if (!Number.isFinite(days)) return '';
  return new Date(EPOCH_MS + days * DAY_MS).toISOString().slice(0, 10);
}

// A date-column value that is a serial number: 4 to 6 digits, decimals allowed.
export function looksLikeExcelSerial(value) {
  return /^\d{4,6}([.,]\d+)?$/.test(String(value ?? '').trim());
}
