// The document's backup text kept as UTF-8 bytes in pieces, so that a backup serialises only what
// changed since the last one. The writer worker holds the cache beside its copy: every operation it
// applies marks the containers on its path, and a piece is reused only while none of what it holds
// was marked after it was made. The bytes are always those of encoder.encode(serialiseDocument(doc)).
// No DOM, no storage.
import { applyOps } from '../core/store/save_diff.js';
import { omissions, serialiseDocument } from './backup_document.js';

const encoder = new TextEncoder();
// From how many members a container is kept in pieces of its own (the students, the grades).
const LARGE = 64;
// Members per piece: a changed grade costs the text of this many grades, a changed student this
// many students (photos included, some 2 MB).
const PIECE = 128;
const COMMA = encoder.encode(',');
const BRACKETS = { '[': encoder.encode('['), ']': encoder.encode(']'), '{': encoder.encode('{'), '}': encoder.encode('}') };

const isPlain = (v) => v !== null && typeof v === 'object'
  && (Array.isArray(v) || Object.getPrototypeOf(v) === Object.prototype || Object.getPrototypeOf(v) === null);

export function createTextCache() {
  // tick: the number of operations seen; changed: container → the tick of the last operation under
  // it; pieces: large container → { parts, whole } (see containerOutput); quoted: a chunk → its
  // bytes quoted as in the host's request (backup_bytes.js); names: the bytes of `"key":` before
  // a large member; joined: the buffer of the last joinChunks and its chunks;
  // ready: the document's bytes last made (backup_bytes.js documentBytes).
  return {
    tick: 0, changed: new WeakMap(), pieces: new WeakMap(), quoted: new WeakMap(), names: new Map(), joined: null, ready: null,
  };
}

// Marks the containers that an operation on PATH goes through (before it is applied).
function noteChange(cache, root, path) {
  const tick = ++cache.tick;
  let node = root;
  for (let i = 0; i < path.length && node !== null && typeof node === 'object'; i++) {
    cache.changed.set(node, tick);
    node = node[path[i]];
  }
}

const changedSince = (cache, value, at) => value !== null && typeof value === 'object' && (cache.changed.get(value) ?? -1) > at;

/*
 * applyOps (save_diff.js) with the cache told of each change. An array rebuilt from its own
 * elements keeps its pieces: those whose elements are still there, in the same order, stay good.
 */
export function applyTracked(cache, root, ops) {
  let top = root;
  for (const op of ops) {
    noteChange(cache, top, op.p);
    if (op.a && op.p.length) {
      let parent = top;
      for (let k = 0; k < op.p.length - 1; k++) parent = parent[op.p[k]];
      const last = op.p[op.p.length - 1];
      const old = parent[last];
      top = applyOps(top, [op]);
      const kept = isPlain(old) && cache.pieces.get(old);
      if (kept) cache.pieces.set(parent[last], { parts: kept.parts, whole: null });
    } else top = applyOps(top, [op]);
  }
  return top;
}

// A member's value is serialised in pieces of its own when it is a large plain container that the
// omissions leave as it is. Answers false, or the list of its keys (an array: true). Counting the
// keys of a very large object lists them all anyway, so a container already kept in pieces is
// listed once, here, for containerOutput.
function largeKeys(cache, holder, key, value, omit) {
  if (!isPlain(value) || typeof value.toJSON === 'function') return false;
  let keys = true;
  if (Array.isArray(value)) {
    if (value.length < LARGE) return false;
  } else if (cache.pieces.has(value)) {
    const known = cache.pieces.get(value);
    // Unchanged since its last text: containerOutput gives that text again without its keys.
    if (!known.whole || changedSince(cache, value, known.whole.at)) {
      keys = Object.keys(value);
      if (keys.length < LARGE) return false;
    }
  } else {
    let n = 0;
    for (const k in value) if (Object.prototype.hasOwnProperty.call(value, k) && ++n >= LARGE) break;
    if (n < LARGE) return false;
  }
  return omit.call(holder, key, value) === value && keys;
}

// The text of members FROM..TO of CONTAINER (KEYS for an object) without the brackets, as
// JSON.stringify writes them inside the container's text.
function runText(container, keys, from, to, omit) {
  if (!keys) {
    const text = JSON.stringify(container.slice(from, to), omit);
    return text.slice(1, -1);
  }
  // No prototype: a member named "__proto__" is a member like any other.
  const part = Object.create(null);
  for (let i = from; i < to; i++) part[keys[i]] = container[keys[i]];
  // The members' holder is the container itself, as in the whole document's text.
  const text = JSON.stringify(part, function replace(k, v) {
    if (this === part) return omit.call(container, k, v);
    return k === '' && v === part ? v : omit.call(this, k, v);
  });
  return text.slice(1, -1);
}

function newPiece(cache, container, keys, from, to, omit) {
  const text = runText(container, keys, from, to, omit);
  const piece = { bytes: encoder.encode(text), length: text.length, at: cache.tick, keys: null, values: new Array(to - from) };
  if (keys) piece.keys = keys.slice(from, to);
  for (let i = from; i < to; i++) piece.values[i - from] = container[keys ? keys[i] : i];
  return piece;
}

// PIECE holds the members of CONTAINER from AT on, none changed since it was made.
function pieceHolds(cache, piece, container, keys, at) {
  const n = piece.values.length;
  const size = keys ? keys.length : container.length;
  if (at + n > size) return false;
  for (let j = 0; j < n; j++) {
    const key = keys ? keys[at + j] : at + j;
    if (keys && key !== piece.keys[j]) return false;
    const value = container[key];
    if (value !== piece.values[j] || changedSince(cache, value, piece.at)) return false;
  }
  return true;
}

/*
 * OUT (a list of byte chunks and their text's length) receives the text of a large CONTAINER.
 * Its parts are pieces of up to PIECE members and, for a member that is itself large, that member
 * written the same way. A container unchanged since its last text gives the same chunks again.
 */
function containerOutput(cache, container, omit, out, listed = true) {
  const known = cache.pieces.get(container);
  if (known?.whole && !changedSince(cache, container, known.whole.at)) {
    for (const chunk of known.whole.chunks) out.chunks.push(chunk);
    out.length += known.whole.length;
    return;
  }
  const keys = Array.isArray(container) ? null : listed === true ? Object.keys(container) : listed;
  const size = keys ? keys.length : container.length;
  // Old pieces by their first member, for a piece met again after members were added or removed.
  const starts = new Map();
  for (const part of known?.parts || []) if (part.bytes) starts.set(part.keys ? part.keys[0] : part.values[0], part);
  const mine = { chunks: [], length: 0 };
  const parts = [];
  let first = true;
  const put = (chunk, length) => {
    if (!chunk.length) return;
    if (!first) { mine.chunks.push(COMMA); mine.length += 1; }
    first = false;
    mine.chunks.push(chunk);
    mine.length += length;
  };
  const open = keys ? '{' : '[';
  mine.chunks.push(BRACKETS[open]);
  mine.length += 1;
  let run = 0;
  const endRun = (to) => {
    if (run === to) return;
    const piece = newPiece(cache, container, keys, run, to, omit);
    parts.push(piece);
    put(piece.bytes, piece.length);
  };
  let i = 0;
  while (i < size) {
    const key = keys ? keys[i] : i;
    const old = starts.get(keys ? key : container[i]);
    if (old && pieceHolds(cache, old, container, keys, i)) {
      endRun(i);
      parts.push(old);
      put(old.bytes, old.length);
      i += old.values.length;
      run = i;
      continue;
    }
    const value = container[key];
    const large = largeKeys(cache, container, keys ? key : String(key), value, omit);
    if (large) {
      endRun(i);
      const inner = { chunks: [], length: 0 };
      if (keys) {
        let name = cache.names.get(key);
        if (!name) cache.names.set(key, (name = { bytes: encoder.encode(JSON.stringify(key) + ':') }));
        name.length ??= JSON.stringify(key).length + 1;
        inner.chunks.push(name.bytes);
        inner.length += name.length;
      }
      containerOutput(cache, value, omit, inner, large);
      if (!first) { mine.chunks.push(COMMA); mine.length += 1; }
      first = false;
      for (const chunk of inner.chunks) mine.chunks.push(chunk);
      mine.length += inner.length;
      parts.push({ bytes: null, values: [] });
      i += 1;
      run = i;
      continue;
    }
    i += 1;
    if (i - run >= PIECE) {
      endRun(i);
      run = i;
    }
  }
  endRun(size);
  mine.chunks.push(BRACKETS[keys ? '}' : ']']);
  mine.length += 1;
  cache.pieces.set(container, { parts, whole: { chunks: mine.chunks, length: mine.length, at: cache.tick } });
  for (const chunk of mine.chunks) out.chunks.push(chunk);
  out.length += mine.length;
}

/*
 * The backup's serialisation of DOC as UTF-8 chunks: { chunks, length } where length is the text's
 * length (String.length), the same as serialiseDocument(doc).
 */
export function documentChunks(cache, doc) {
  const omit = omissions(doc);
  if (!isPlain(doc) || Array.isArray(doc) || omit.call({ '': doc }, '', doc) !== doc) {
    const text = serialiseDocument(doc);
    return { chunks: [encoder.encode(text)], length: text.length };
  }
  const out = { chunks: [], length: 0 };
  containerOutput(cache, doc, omit, out);
  return out;
}

/*
 * CHUNKS joined in one buffer. With CACHE, the buffer of the last call is written over when it
 * has room, from the first chunk that differs from those of the last call on: the same 100 MB
 * are not asked of the system again at every backup. The bytes answered are valid until the next
 * call.
 */
export function joinChunks(chunks, cache = null) {
  let size = 0;
  for (const chunk of chunks) size += chunk.length;
  const last = cache?.joined;
  let bytes;
  let from = 0;
  let at = 0;
  if (last && last.bytes.length >= size) {
    bytes = last.bytes;
    while (from < chunks.length && from < last.chunks.length && chunks[from] === last.chunks[from]) at += chunks[from++].length;
  } else {
    bytes = new Uint8Array(cache ? size + (size >> 4) : size);
  }
  for (let i = from; i < chunks.length; i++) {
    bytes.set(chunks[i], at);
    at += chunks[i].length;
  }
  if (cache) cache.joined = { bytes, chunks };
  return bytes.subarray(0, size);
}
