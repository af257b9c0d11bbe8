// A backup made of a copy of the document: the file, the encrypted file, or the copy sent to the
// host. The writer worker runs it on its own copy (app/save_worker_main.js), so that the page
// never serialises, hashes nor sends a large school; the page runs it only when there is no
// worker. Both make the same bytes (backup_bytes.js).
import { backupParts, backupFileBytes, hostSaveBody, quotedDocument, documentBytes, envelopeBytes } from './backup_bytes.js';
import { hostSend } from './host_client.js';

// The time of each step of a copy to the host, in ms: for the bench and for a slow copy's diagnosis.
// The quoting runs while the fingerprint is computed; hash is what remained of it after.
const stepsOf = (t) => ({
  bytes: t.serialised - t.start, quote: t.alongside - t.serialised, hash: t.hashed - t.alongside,
  body: t.made - t.hashed, ...(t.sent ? { send: t.sent - t.made } : {}),
});

// The document quoted for the host's request, made once for bytes made once (documentBytes).
const hostDocument = (parts, bytes) => (bytes.hostDocument ??= quotedDocument(parts));

// What the next copy to the host needs of DOC, made ahead by the writer worker while it has nothing
// else to do: it is used if the copy is asked for before the document changes.
export function prepareBackup(doc, cache) {
  const bytes = documentBytes(doc, cache);
  hostDocument({ chunks: bytes.chunks, quoted: cache.quoted }, bytes);
}

/*
 * REQUEST: { context: { now (Date), by, install, seq }, target: "file" | "envelope" | "host" |
 * "hostBody", password (envelope), label (host, hostBody) and host: { key, base } (host) }.
 * Answers { blob } for a file, { answer } (the host's) for "host", or { body } (the request's
 * body, for the caller to send) for "hostBody", with the time of each step (times). The document is read before the
 * first await: the caller may change it as soon as this returns its promise. OPTIONS: made()
 * called once the bytes are made (before they are sent); cache: the text of DOC's parts kept
 * since the last backup (backup_text_cache.js, told of every change made to DOC since); fetch
 * and random for tests.
 */
export async function runBackup(doc, request, { made = () => {}, cache = null, fetch, random } = {}) {
  if (request.target === 'host' || request.target === 'hostBody') {
    const parts = await backupParts(doc, request.context, cache, hostDocument);
    // As a Blob, the upload is fed from the browser's own store of it, not by a script's thread.
    const body = new Blob(hostSaveBody(parts, request.label), { type: 'application/json' });
    parts.times.made = performance.now();
    made();
    if (request.target === 'hostBody') return { body, times: stepsOf(parts.times) };
    const answer = await hostSend('save', body, { ...request.host, fetch });
    parts.times.sent = performance.now();
    return { answer, times: stepsOf(parts.times) };
  }
  const parts = await backupParts(doc, request.context, cache);
  const file = backupFileBytes(parts);
  if (request.target === 'envelope') {
    const sealed = await envelopeBytes(file, request.password, random ? { random } : {});
    made();
    return { blob: new Blob([sealed], { type: 'application/octet-stream' }) };
  }
  made();
  return { blob: new Blob([file], { type: 'application/json' }) };
}
