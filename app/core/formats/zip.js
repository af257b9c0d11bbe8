// The ZIP container of the office files: a writer of stored (uncompressed) entries, and a
// reader that takes stored entries as they are and inflates deflated ones with an inflater
// handed in (the browser's own stream by default), so that no compression code ships.
import { crc32 } from './crc32.js';

// Fixed modification stamps, so that one input always gives the same bytes.
// Templates: 1 January 1980, 00:00. Word documents and reports: 1 January 2025, 12:00.
export const TEMPLATE_TIMESTAMP = Object.freeze({ time: 0, date: 0x0021 });
export const DOCUMENT_TIMESTAMP = Object.freeze({ time: 0x6000, date: 0x5A21 });

export const WORKBOOK_UNREADABLE = "Ce fichier n'est pas un classeur Excel (.xlsx).";
export const DOCUMENT_UNREADABLE = 'fichier Word illisible';

const UTF8_FLAG = 0x0800;
const utf8 = new TextEncoder();

// Entry bytes may be given as text, written in UTF-8.
export function toBytes(content) {
  if (content instanceof Uint8Array) return content;
  if (typeof content === 'string') return utf8.encode(content);
  if (content instanceof ArrayBuffer) return new Uint8Array(content);
  if (ArrayBuffer.isView(content)) return new Uint8Array(content.buffer, content.byteOffset, content.byteLength);
  throw new TypeError('contenu de fichier invalide');
}

// entries: [{name, bytes}] in archive order; timestamp: {time, date} in DOS form.
export function zipStored(entries, timestamp = TEMPLATE_TIMESTAMP) {
  const { time, date } = timestamp;
  const files = entries.map((entry) => {
    const name = utf8.encode(entry.name);
    const bytes = toBytes(entry.bytes);
    return { name, bytes, crc: crc32(bytes) };
  });
  let localSize = 0;
  let centralSize = 0;
  for (const f of files) {
    localSize += 30 + f.name.length + f.bytes.length;
    centralSize += 46 + f.name.length;
  }
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v) => { view.setUint16(at, v, true); at += 2; };
  const u32 = (v) => { view.setUint32(at, v >>> 0, true); at += 4; };
  const put = (bytes) => { out.set(bytes, at); at += bytes.length; };

  for (const f of files) {
    f.offset = at;
    u32(0x04034B50);
    u16(20); u16(UTF8_FLAG); u16(0); u16(time); u16(date);
    u32(f.crc); u32(f.bytes.length); u32(f.bytes.length);
    u16(f.name.length); u16(0);
    put(f.name); put(f.bytes);
  }
  const centralStart = at;
  for (const f of files) {
    u32(0x02014B50);
    u16(20); u16(20); u16(UTF8_FLAG); u16(0); u16(time); u16(date);
    u32(f.crc); u32(f.bytes.length); u32(f.bytes.length);
    u16(f.name.length); u16(0); u16(0); u16(0); u16(0); u32(0);
    u32(f.offset);
    put(f.name);
  }
  u32(0x06054B50);
  u16(0); u16(0); u16(files.length); u16(files.length);
  u32(centralSize); u32(centralStart);
  u16(0);
  return out;
}

// The page's inflater: the browser's raw-deflate decompression stream.
export async function inflateRaw(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A file chosen in the page (Blob or File) or bytes already in memory.
export async function fileBytes(file) {
  if (file && typeof file.arrayBuffer === 'function' && !ArrayBuffer.isView(file)) {
    return new Uint8Array(await file.arrayBuffer());
  }
  return toBytes(file);
}

// The central directory: [{name, method, size, offset}] where offset is the data's start.
function centralDirectory(bytes, unreadable) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let i = bytes.length - 22; i >= 0; i--) {
    if (view.getUint32(i, true) === 0x06054B50) { end = i; break; }
  }
  if (end < 0) throw new Error(unreadable);
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const names = new TextDecoder();
  const list = [];
  for (let n = 0; n < count; n++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014B50) throw new Error(unreadable);
    const method = view.getUint16(at + 10, true);
    const size = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    if (local + 30 > bytes.length) throw new Error(unreadable);
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (start + size > bytes.length) throw new Error(unreadable);
    list.push({ name, method, size, offset: start });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return list;
}

async function entryData(bytes, record, inflate, unreadable) {
  const data = bytes.subarray(record.offset, record.offset + record.size);
  if (record.method === 0) return data;
  if (record.method !== 8) throw new Error(unreadable);
  try {
    return toBytes(await inflate(data));
  } catch (error) {
    throw new Error(unreadable, { cause: error });
  }
}

// Every entry whose name passes `keep`, as a Map name → bytes.
// options: {inflate (bytes → bytes or a promise of them), unreadable (message)}.
export async function zipEntries(file, keep = () => true, options = {}) {
  const unreadable = options.unreadable || WORKBOOK_UNREADABLE;
  const inflate = options.inflate || inflateRaw;
  const bytes = await fileBytes(file);
  const found = new Map();
  for (const record of centralDirectory(bytes, unreadable)) {
    if (keep(record.name)) found.set(record.name, await entryData(bytes, record, inflate, unreadable));
  }
  return found;
}

// The bytes of one named entry, for the readers of Word documents.
export async function zipEntry(file, name, options = {}) {
  const found = await zipEntries(file, (entry) => entry === name, { unreadable: DOCUMENT_UNREADABLE, ...options });
  if (!found.has(name)) throw new Error('« ' + name + ' » introuvable dans le fichier');
  return found.get(name);
}
