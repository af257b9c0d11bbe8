// The Google connection as the page follows it: when to ask the host again, and what to tell
// the user once the authorisation ended. Pure: the page draws what these return.

const LEAST_POLL_S = 5;

// Milliseconds until the next "gdrive/poll": the interval the host holds now (it grows by five
// seconds at each "slow_down"), never less than five seconds.
export function nextPollMs(gdrive) {
  const seconds = Number(gdrive?.interval);
  return Math.max(LEAST_POLL_S, Number.isFinite(seconds) ? seconds : 0) * 1000;
}

// What an answer of "gdrive/poll" means for the page: still waiting, connected, or ended with
// a French message (the host's own text, never the state's English name).
export function pollOutcome(answer) {
  if (answer?.connected) return { done: true, connected: true, message: 'Google Drive connecté.' };
  const state = answer?.gdrive?.state || '';
  if (state === 'pending' || state === 'ok') return { done: false, connected: false, message: '' };
  const why = answer?.gdrive?.error || (state ? 'connexion interrompue' : 'connexion non démarrée');
  return { done: true, connected: false, message: 'Connexion Google : ' + why };
}
