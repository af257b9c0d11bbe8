// Error codes shown to the user and the technical log they are kept in.

export const TECH_LOG_MAX = 30;
const MSG_MAX = 160;

export function errorMessage(error) {
  if (error === null || error === undefined) return 'inconnue';
  if (typeof error === 'object' && 'message' in error) return String(error.message ?? '') || 'inconnue';
  return String(error) || 'inconnue';
}

// A 31-multiplier hash kept unsigned on 32 bits; its last four hex digits name the error.
export function codeOf(message) {
  let h = 0;
  for (let i = 0; i < message.length; i += 1) h = (Math.imul(h, 31) + message.charCodeAt(i)) >>> 0;
  return 'SYS-' + h.toString(16).toUpperCase().padStart(4, '0').slice(-4);
}

// Paths can name the user's folders, so they do not go into a log that is shown for support.
export function cleanMessage(message) {
  return message
    .replace(/[A-Za-z]:\\\S*/g, '·')
    .replace(/(^|[\s"'(\[<=:])\/[^\s"')\]>]*/g, '$1·')
    .slice(0, MSG_MAX);
}

// The page id in an address "#/id?…"; the home page when there is none.
export function routeOf(hash) {
  const m = /^#\/([^?]*)/.exec(hash || '');
  return (m && m[1]) || 'accueil';
}

export function logEntry({ code, message, now, route }) {
  return { t: now, code, msg: cleanMessage(message), route };
}

export function pushLog(log, entry) {
  return [entry, ...log].slice(0, TECH_LOG_MAX);
}

// A damaged stored log starts again empty rather than stopping error reporting.
export function parseLog(text) {
  if (!text) return [];
  try {
    const log = JSON.parse(text);
    return Array.isArray(log) ? log : [];
  } catch {
    return [];
  }
}

export function uncaughtText(code) {
  return 'Une erreur est survenue. Code : ' + code + '. Consultez le diagnostic ou contactez le support.';
}
