// Amounts written in French words, as a loan agreement states the sum lent.

const UNITS = ['', 'un', 'deux', 'trois', 'quatre', 'cinq', 'six', 'sept', 'huit', 'neuf', 'dix', 'onze', 'douze',
  'treize', 'quatorze', 'quinze', 'seize', 'dix-sept', 'dix-huit', 'dix-neuf'];
const TENS = ['', '', 'vingt', 'trente', 'quarante', 'cinquante', 'soixante'];

// LAST: nothing follows in the number, or only a noun (million, milliard), so "quatre-vingts"
// and "deux cents" take their s; before "mille" or another word they do not.
function belowHundred(n, last) {
  if (n < 20) return UNITS[n];
  const t = Math.floor(n / 10);
  const u = n % 10;
  if (t <= 6) return u === 0 ? TENS[t] : u === 1 ? `${TENS[t]} et un` : `${TENS[t]}-${UNITS[u]}`;
  if (t === 7) return u === 1 ? 'soixante et onze' : `soixante-${UNITS[10 + u]}`;
  if (t === 8) return u === 0 ? `quatre-vingt${last ? 's' : ''}` : `quatre-vingt-${UNITS[u]}`;
  return `quatre-vingt-${UNITS[10 + u]}`;
}

function belowThousand(n, last) {
  const h = Math.floor(n / 100);
  const r = n % 100;
  const tail = r ? ` ${belowHundred(r, last)}` : '';
  if (h === 0) return belowHundred(r, last);
  if (h === 1) return `cent${tail}`;
  return `${UNITS[h]} cent${r ? tail : last ? 's' : ''}`;
}

// A noun group (million, milliard): "un million", "deux millions", "deux cents millions".
const nounGroup = (n, word) => (n === 1 ? `un ${word}` : `${belowThousand(n, true)} ${word}s`);

export function montantLettres(value) {
  let n = Math.round(Number(value) || 0);
  if (n === 0) return 'zéro';
  const sign = n < 0 ? 'moins ' : '';
  n = Math.abs(n);
  const parts = [];
  const billions = Math.floor(n / 1e9);
  const millions = Math.floor((n % 1e9) / 1e6);
  const thousands = Math.floor((n % 1e6) / 1000);
  const rest = n % 1000;
  if (billions) parts.push(nounGroup(billions, 'milliard'));
  if (millions) parts.push(nounGroup(millions, 'million'));
  if (thousands) parts.push(thousands === 1 ? 'mille' : `${belowThousand(thousands, false)} mille`);
  if (rest) parts.push(belowThousand(rest, true));
  return sign + parts.join(' ');
}
