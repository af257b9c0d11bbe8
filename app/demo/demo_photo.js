// Small identity pictures for the demonstration students: a PNG drawn from a few numbers, stored
// uncompressed so that its size is that of a real small photo.
import { crc32 } from '../core/formats/crc32.js';

const SIDE = 60;

function u32(n) {
  return [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
}

function chunk(type, data) {
  const head = Array.from(type, (c) => c.charCodeAt(0));
  const body = new Uint8Array(head.length + data.length);
  body.set(head, 0);
  body.set(data, head.length);
  return [...u32(data.length), ...body, ...u32(crc32(body))];
}

function adler32(bytes) {
  let a = 1;
  let b = 0;
  for (const x of bytes) {
    a = (a + x) % 65521;
    b = (b + a) % 65521;
  }
  return ((b << 16) | a) >>> 0;
}

// zlib stream of stored blocks (each at most 65535 bytes).
function storedZlib(raw) {
  const out = [0x78, 0x01];
  for (let at = 0; at < raw.length; at += 65535) {
    const part = raw.subarray(at, Math.min(raw.length, at + 65535));
    const last = at + 65535 >= raw.length ? 1 : 0;
    out.push(last, part.length & 255, part.length >> 8, ~part.length & 255, (~part.length >> 8) & 255, ...part);
  }
  out.push(...u32(adler32(raw)));
  return new Uint8Array(out);
}

const base64 = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(text);
};

// A face on a coloured background; `random` is the generator's own, so the picture is repeatable.
export function demoPhoto(random) {
  const back = [90 + random() * 140, 90 + random() * 140, 90 + random() * 140].map(Math.round);
  const skin = [[92, 58, 38], [120, 78, 52], [150, 104, 72], [196, 150, 112]][Math.floor(random() * 4)];
  const raw = new Uint8Array(SIDE * (SIDE * 3 + 1));
  let p = 0;
  for (let y = 0; y < SIDE; y++) {
    raw[p++] = 0;
    for (let x = 0; x < SIDE; x++) {
      const head = ((x - 30) / 15) ** 2 + ((y - 24) / 19) ** 2 <= 1;
      const body = y > 44 && Math.abs(x - 30) < 10 + (y - 44) * 1.2;
      const grain = Math.floor(random() * 9) - 4;
      const c = head ? skin : body ? [40, 60, 110] : back;
      raw[p++] = c[0] + grain;
      raw[p++] = c[1] + grain;
      raw[p++] = c[2] + grain;
    }
  }
  const header = new Uint8Array([...u32(SIDE), ...u32(SIDE), 8, 2, 0, 0, 0]);
  const png = new Uint8Array([
    137, 80, 78, 71, 13, 10, 26, 10, ...chunk('IHDR', header), ...chunk('IDAT', storedZlib(raw)), ...chunk('IEND', new Uint8Array(0)),
  ]);
  return `data:image/png;base64,${base64(png)}`;
}
