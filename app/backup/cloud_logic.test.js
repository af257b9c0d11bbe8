import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nextPollMs, pollOutcome } from './cloud_logic.js';

test('the page polls at the host\'s interval, never faster than five seconds', () => {
  const cases = [[{ interval: 1 }, 5000], [{ interval: 5 }, 5000], [{ interval: 15 }, 15000], [{}, 5000],
    [null, 5000], [{ interval: 'x' }, 5000]];
  for (const [gdrive, ms] of cases) assert.equal(nextPollMs(gdrive), ms, JSON.stringify(gdrive));
});

test('a poll answer ends the wait with a French message, or keeps it', () => {
  const cases = [
    [{ connected: true, gdrive: { state: 'ok' } }, { done: true, connected: true, message: 'Google Drive connecté.' }],
    [{ connected: false, gdrive: { state: 'pending', error: '' } }, { done: false, connected: false, message: '' }],
    // A transport failure keeps the state pending: the next poll tries again.
    [{ connected: false, gdrive: { state: 'pending', error: 'connexion impossible (x)' } },
      { done: false, connected: false, message: '' }],
    [{ connected: false, gdrive: { state: 'expired', error: 'le code a expiré : recommencez' } },
      { done: true, connected: false, message: 'Connexion Google : le code a expiré : recommencez' }],
    [{ connected: false, gdrive: { state: 'denied', error: 'autorisation refusée sur le compte Google' } },
      { done: true, connected: false, message: 'Connexion Google : autorisation refusée sur le compte Google' }],
    [{ connected: false, gdrive: { state: '', error: '' } },
      { done: true, connected: false, message: 'Connexion Google : connexion non démarrée' }],
  ];
  for (const [answer, outcome] of cases) assert.deepEqual(pollOutcome(answer), outcome, JSON.stringify(answer));
});
