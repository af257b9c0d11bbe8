// The backup file and the host's save request made as UTF-8 bytes, the same bytes as the texts of
// backup_document.js (buildBackupText) and host_client.js (hostCall's JSON body), at a third of
// their cost for a large school: the document is serialised and encoded once, and the text that
// holds it as a JSON string (twice, in the host's request) is made by escaping those bytes, not
// by serialising 100 MB of text again. No DOM, no storage: run by the writer worker on its copy.
import { serialiseDocument, backupMeta } from './backup_document.js';
import { sha256Digest, toHex } from '../core/sha256.js';
import { encryptEnvelope } from './envelope.js';

const encoder = new TextEncoder();
const QUOTE = 34;
const BACKSLASH = 92;

// JSON text holds no control character nor lone surrogate (JSON.stringify escapes them), and no
// byte of a multi-byte UTF-8 sequence is below 0x80: quoting it as a JSON string only doubles
// its quotes and backslashes, which works on the bytes as well as on the text.
function escapedLength(bytes, depth) {
  const grow = depth === 2 ? 3 : 1;
  let specials = 0;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === QUOTE || b === BACKSLASH) specials++;
  }
  return bytes.length + specials * grow;
}

// BYTES quoted DEPTH times (1 or 2) into OUT from AT; answers the end.
function writeEscaped(bytes, depth, out, at) {
  let o = at;
  if (depth === 2) {
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      if (b === QUOTE || b === BACKSLASH) {
        out[o] = BACKSLASH; out[o + 1] = BACKSLASH; out[o + 2] = BACKSLASH; out[o + 3] = b;
        o += 4;
      } else out[o++] = b;
    }
    return o;
  }
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === QUOTE || b === BACKSLASH) {
      out[o] = BACKSLASH; out[o + 1] = b;
      o += 2;
    } else out[o++] = b;
  }
  return o;
}

// PIECES: [bytes, depth] (depth 0: as they are) joined in one buffer.
function joined(pieces) {
  let length = 0;
  for (const [bytes, depth] of pieces) length += depth ? escapedLength(bytes, depth) : bytes.length;
  const out = new Uint8Array(length);
  let at = 0;
  for (const [bytes, depth] of pieces) {
    if (depth) at = writeEscaped(bytes, depth, out, at);
    else {
      out.set(bytes, at);
      at += bytes.length;
    }
  }
  return out;
}

/*
 * The parts of the backup of DOC (CONTEXT as for buildBackupText): the text around the document
 * and the document's bytes. The document is serialised before the first await.
 */
export async function backupParts(doc, context) {
  const text = serialiseDocument(doc);
  const data = encoder.encode(text);
  const fingerprint = sha256Digest(data).then(toHex);
  const meta = await backupMeta(doc, text, context, fingerprint);
  return { head: encoder.encode(`{"qvbk":1,"meta":${JSON.stringify(meta)},"data":"`), data, tail: encoder.encode('"}') };
}

// The backup file: encoder.encode(buildBackupText(doc, context)).
export function backupFileBytes({ head, data, tail }) {
  return joined([[head, 0], [data, 1], [tail, 0]]);
}

// The host's "save" body: encoder.encode(JSON.stringify({ data: backup text, label })).
export function hostSaveBody({ head, data, tail }, label) {
  return joined([[encoder.encode('{"data":"'), 0], [head, 1], [data, 2], [tail, 1],
    [encoder.encode(`","label":${JSON.stringify(label)}}`), 0]]);
}

// The encrypted file of PLAIN (bytes of a backup file): encoder.encode(encryptEnvelopeText(text)).
export async function envelopeBytes(plain, password, options) {
  return encoder.encode(JSON.stringify(await encryptEnvelope(plain, password, options)));
}
