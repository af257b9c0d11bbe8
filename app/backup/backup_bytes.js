// The backup file and the host's save request made as UTF-8 bytes, the same bytes as the texts of
// backup_document.js (buildBackupText) and host_client.js (hostCall's JSON body), at a third of
// their cost for a large school: the document is serialised and encoded once, and the text that
// holds it as a JSON string (twice, in the host's request) is made by escaping those bytes, not
// by serialising 100 MB of text again. No DOM, no storage: run by the writer worker on its copy.
import { serialiseDocument, backupMeta } from './backup_document.js';
import { sha256Digest, toHex } from '../core/sha256.js';
import { encryptEnvelope } from './envelope.js';
import { documentChunks, joinChunks } from './backup_text_cache.js';

const encoder = new TextEncoder();
const QUOTE = 34;
const BACKSLASH = 92;

// JSON text holds no control character nor lone surrogate (JSON.stringify escapes them), and no
// byte of a multi-byte UTF-8 sequence is below 0x80: quoting it as a JSON string only doubles
// its quotes and backslashes, which works on the bytes as well as on the text.

// Bytes are read in parts with room made beforehand for a part's worst case, so that neither a
// counting pass over the whole nor a check at every byte is needed.
const PART = 1 << 20;

class Output {
  constructor(capacity, exact = false) {
    this.bytes = new Uint8Array(capacity);
    this.at = 0;
    this.exact = exact;
  }

  room(n) {
    if (this.at + n <= this.bytes.length) return;
    // Exactly the room needed: the last part may ask for more than it will use.
    if (this.exact) return;
    const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.at + n));
    grown.set(this.bytes.subarray(0, this.at));
    this.bytes = grown;
  }

  // BYTES as they are (DEPTH 0), or quoted DEPTH times (1 or 2).
  write(bytes, depth) {
    if (!depth) {
      this.room(bytes.length);
      this.bytes.set(bytes, this.at);
      this.at += bytes.length;
      return;
    }
    const width = depth === 2 ? 4 : 2;
    for (let start = 0; start < bytes.length; start += PART) {
      const end = Math.min(bytes.length, start + PART);
      this.room((end - start) * width);
      const out = this.bytes;
      let o = this.at;
      if (depth === 2) {
        for (let i = start; i < end; i++) {
          const b = bytes[i];
          if (b === QUOTE || b === BACKSLASH) {
            out[o] = BACKSLASH; out[o + 1] = BACKSLASH; out[o + 2] = BACKSLASH; out[o + 3] = b;
            o += 4;
          } else out[o++] = b;
        }
      } else {
        for (let i = start; i < end; i++) {
          const b = bytes[i];
          if (b === QUOTE || b === BACKSLASH) {
            out[o] = BACKSLASH; out[o + 1] = b;
            o += 2;
          } else out[o++] = b;
        }
      }
      this.at = o;
    }
  }

  done() {
    return this.bytes.subarray(0, this.at);
  }
}

// PIECES: [bytes, depth] (depth 0: as they are) joined in one buffer; a document's text grows by
// some 10 % when quoted, so the first guess of its size is mostly enough.
function joined(pieces) {
  let length = 0;
  for (const [bytes] of pieces) length += bytes.length;
  const out = new Output(length + (length >> 3) + PART);
  for (const [bytes, depth] of pieces) out.write(bytes, depth);
  return out.done();
}

/*
 * The document's bytes: { chunks, length (its text's length), data (the chunks joined),
 * fingerprint (a promise of the SHA-256 hex of data) }. With CACHE (backup_text_cache.js) only
 * what changed since its last use is serialised, and the bytes of a document unchanged since the
 * last call are those of that call: the writer worker makes them ahead, while it has nothing else
 * to do, so that a copy asked for finds them made.
 */
export function documentBytes(doc, cache = null) {
  const ready = cache?.ready;
  if (ready && ready.doc === doc && ready.tick === cache.tick) return ready;
  let chunks;
  let length;
  if (cache) {
    ({ chunks, length } = documentChunks(cache, doc));
  } else {
    const text = serialiseDocument(doc);
    chunks = [encoder.encode(text)];
    length = text.length;
  }
  const data = chunks.length === 1 ? chunks[0] : joinChunks(chunks, cache);
  const fingerprint = sha256Digest(data).then(toHex);
  // Made ahead, it may never be asked for: its failure is told to those who await it only.
  fingerprint.catch(() => {});
  const bytes = { doc, tick: cache?.tick, chunks, length, data, fingerprint };
  if (cache) cache.ready = bytes;
  return bytes;
}

/*
 * The parts of the backup of DOC (CONTEXT as for buildBackupText): the text around the document
 * and the document's bytes (documentBytes). ALONGSIDE(parts, bytes), when given, is run while the
 * fingerprint is computed (on the browser's own thread), its answer kept as `alongside`. The
 * document is serialised before the first await.
 */
export async function backupParts(doc, context, cache = null, alongside = null) {
  const times = { start: performance.now() };
  const bytes = documentBytes(doc, cache);
  const { chunks, length, data, fingerprint } = bytes;
  times.serialised = performance.now();
  const parts = { data, chunks, tail: encoder.encode('"}'), quoted: cache?.quoted, times };
  if (alongside) parts.alongside = alongside(parts, bytes);
  times.alongside = performance.now();
  const meta = await backupMeta(doc, { length }, context, fingerprint);
  times.hashed = performance.now();
  parts.head = encoder.encode(`{"qvbk":1,"meta":${JSON.stringify(meta)},"data":"`);
  return parts;
}

// The backup file: encoder.encode(buildBackupText(doc, context)).
export function backupFileBytes({ head, data, tail }) {
  return joined([[head, 0], [data, 1], [tail, 0]]);
}

// BYTES quoted DEPTH times, in a buffer of their exact size.
function quotedBytes(bytes, depth) {
  let special = 0;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === QUOTE || bytes[i] === BACKSLASH) special += 1;
  const out = new Output(bytes.length + special * (depth === 2 ? 3 : 1), true);
  out.write(bytes, depth);
  return out.done();
}

// The document's bytes quoted twice, as in the host's request, in a Blob: a chunk at a time, each
// chunk's quoted bytes kept in QUOTED (a WeakMap of the cache), so that an unchanged part is not
// quoted again. (Blobs of their own, one per chunk, made the Blob of the whole slower to build.)
export function quotedDocument({ chunks, quoted }) {
  return new Blob(chunks.map((chunk) => {
    let done = quoted?.get(chunk);
    if (!done) {
      done = quotedBytes(chunk, 2);
      quoted?.set(chunk, done);
    }
    return done;
  }));
}

// The host's "save" body as a Blob's parts: encoder.encode(JSON.stringify({ data: backup text,
// label })). The quoted document is PARTS' `alongside` when it was made while hashing.
export function hostSaveBody(parts, label) {
  return [joined([[encoder.encode('{"data":"'), 0], [parts.head, 1]]), parts.alongside ?? quotedDocument(parts),
    joined([[parts.tail, 1], [encoder.encode(`","label":${JSON.stringify(label)}}`), 0]])];
}

// The encrypted file of PLAIN (bytes of a backup file): encoder.encode(encryptEnvelopeText(text)).
export async function envelopeBytes(plain, password, options) {
  return encoder.encode(JSON.stringify(await encryptEnvelope(plain, password, options)));
}
