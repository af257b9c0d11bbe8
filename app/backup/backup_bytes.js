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
 * The parts of the backup of DOC (CONTEXT as for buildBackupText): the text around the document
 * and the document's bytes, whole (data) and as chunks. With CACHE (backup_text_cache.js) only
 * what changed since its last use is serialised. The document is serialised before the first
 * await.
 */
export async function backupParts(doc, context, cache = null) {
  let chunks;
  let length;
  if (cache) {
    ({ chunks, length } = documentChunks(cache, doc));
  } else {
    const text = serialiseDocument(doc);
    chunks = [encoder.encode(text)];
    length = text.length;
  }
  const data = chunks.length === 1 ? chunks[0] : joinChunks(chunks);
  const fingerprint = sha256Digest(data).then(toHex);
  const meta = await backupMeta(doc, { length }, context, fingerprint);
  return { head: encoder.encode(`{"qvbk":1,"meta":${JSON.stringify(meta)},"data":"`), data, chunks, tail: encoder.encode('"}'), quoted: cache?.quoted };
}

// The backup file: encoder.encode(buildBackupText(doc, context)).
export function backupFileBytes({ head, data, tail }) {
  return joined([[head, 0], [data, 1], [tail, 0]]);
}

// BYTES quoted DEPTH times in a buffer of their exact size (it may be kept), kept in QUOTED (a
// WeakMap) for the next time the same chunk comes.
function quotedChunk(bytes, depth, quoted) {
  let done = quoted?.get(bytes);
  if (done) return done;
  let special = 0;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === QUOTE || bytes[i] === BACKSLASH) special += 1;
  const out = new Output(bytes.length + special * (depth === 2 ? 3 : 1), true);
  out.write(bytes, depth);
  done = out.done();
  quoted?.set(bytes, done);
  return done;
}

/*
 * The host's "save" body as a list of byte arrays to be joined (a Blob's parts):
 * encoder.encode(JSON.stringify({ data: backup text, label })). The document is quoted twice a
 * chunk at a time, each chunk's quoted bytes kept with the cache: an unchanged part is not
 * quoted again.
 */
export function hostSaveBody({ head, chunks, tail, quoted }, label) {
  const body = [joined([[encoder.encode('{"data":"'), 0], [head, 1]])];
  for (const chunk of chunks) body.push(quotedChunk(chunk, 2, quoted));
  body.push(joined([[tail, 1], [encoder.encode(`","label":${JSON.stringify(label)}}`), 0]]));
  return body;
}

// The encrypted file of PLAIN (bytes of a backup file): encoder.encode(encryptEnvelopeText(text)).
export async function envelopeBytes(plain, password, options) {
  return encoder.encode(JSON.stringify(await encryptEnvelope(plain, password, options)));
}
