import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errorMessage, codeOf, cleanMessage, routeOf, logEntry, pushLog, parseLog, uncaughtText } from './error_logic.js';

// The same hash worked out with big integers, as a check on the 32-bit arithmetic.
function referenceCode(message) {
  let h = 0n;
  for (const ch of message) for (let i = 0; i < ch.length; i += 1) h = (h * 31n + BigInt(ch.charCodeAt(i))) % 2n ** 32n;
  return 'SYS-' + h.toString(16).toUpperCase().padStart(4, '0').slice(-4);
}

test('codes are SYS- and four hex digits, stable for one message', () => {
  assert.equal(codeOf('a'), 'SYS-0061');
  assert.equal(codeOf('ab'), 'SYS-0C21');
  const long = "Cannot read properties of undefined (reading 'nom') — élève introuvable";
  assert.equal(codeOf(long), referenceCode(long));
  assert.equal(codeOf(long), codeOf(long));
  assert.match(codeOf(long), /^SYS-[0-9A-F]{4}$/);
});

test('the message is the error message, else the value as text, else "inconnue"', () => {
  for (const [value, message] of [
    [new Error('boum'), 'boum'], [new Error(''), 'inconnue'], ['texte', 'texte'], [42, '42'],
    [null, 'inconnue'], [undefined, 'inconnue'], ['', 'inconnue'], [{ message: '' }, 'inconnue'],
  ]) assert.equal(errorMessage(value), message, String(value));
  assert.equal(codeOf(errorMessage(new Error(''))), codeOf('inconnue'));
});

test('paths are taken out of logged messages, which are cut to 160 characters', () => {
  assert.equal(cleanMessage('Échec C:\\Users\\awa\\Documents\\x.json ici'), 'Échec · ici');
  assert.equal(cleanMessage('at /home/awa/app/main.js:3:7 (x)'), 'at · (x)');
  assert.equal(cleanMessage('at http://127.0.0.1:47831/app.js'), 'at http:·');
  assert.equal(cleanMessage('date 12/03/2026 refusée'), 'date 12/03/2026 refusée');
  assert.equal(cleanMessage('x'.repeat(200)).length, 160);
});

test('the technical log keeps the 30 newest entries, newest first', () => {
  let log = [];
  for (let i = 0; i < 35; i += 1) log = pushLog(log, logEntry({ code: codeOf(String(i)), message: String(i), now: `t${i}`, route: 'notes' }));
  assert.equal(log.length, 30);
  assert.deepEqual([log[0].msg, log[29].msg], ['34', '5']);
  assert.deepEqual(Object.keys(log[0]).sort(), ['code', 'msg', 'route', 't']);
  for (const text of [null, '', '{', '{"a":1}']) assert.deepEqual(parseLog(text), [], String(text));
});

test('the route is the page id of the address', () => {
  for (const [hash, route] of [['#/notes', 'notes'], ['#/eleves?id=3', 'eleves'], ['', 'accueil'], ['#/', 'accueil']]) {
    assert.equal(routeOf(hash), route);
  }
  assert.equal(uncaughtText('SYS-0061'), 'Une erreur est survenue. Code : SYS-0061. Consultez le diagnostic ou contactez le support.');
});
