// The web-app manifest with its two icons, drawn here as PNG so that no image file is shipped.
import { deflateSync } from 'node:zlib';

const BLUE = [0x0b, 0x6b, 0xd3];
const WHITE = [0xff, 0xff, 0xff];

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// A truecolour PNG whose pixel (x, y) has the colour COLOUR_AT(x, y) gives ([r, g, b]).
export function rgbPng(width, height, colourAt) {
  const stride = 1 + width * 3;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(colourAt(x, y), y * stride + 1 + x * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A white ring on the product's blue, inside the safe zone of a maskable icon.
export function iconPng(size) {
  const c = (size - 1) / 2, outer = size * 0.30, inner = size * 0.19;
  return rgbPng(size, size, (x, y) => {
    const d = Math.hypot(x - c, y - c);
    return d <= outer && d >= inner ? WHITE : BLUE;
  });
}

// The same icon for "/favicon.ico": an ICO file whose one image is a 32 × 32 PNG.
export function faviconIco() {
  const png = iconPng(32);
  const head = Buffer.alloc(22);
  head.writeUInt16LE(1, 2); // type: icon
  head.writeUInt16LE(1, 4); // one image
  head[6] = 32; // width
  head[7] = 32; // height
  head.writeUInt16LE(1, 10); // colour planes
  head.writeUInt16LE(32, 12); // bits per pixel
  head.writeUInt32LE(png.length, 14);
  head.writeUInt32LE(22, 18); // offset of the image
  return Buffer.concat([head, png]);
}

const dataUrl = (png) => 'data:image/png;base64,' + png.toString('base64');

// "name" comes first: a starting host recognises this product in the first bytes of the manifest.
export function manifestText() {
  return JSON.stringify({
    name: 'Orvane',
    short_name: 'Orvane',
    start_url: './index.html',
    display: 'standalone',
    background_color: '#0b6bd3',
    theme_color: '#0b6bd3',
    lang: 'fr',
    icons: [
      { src: dataUrl(iconPng(192)), sizes: '192x192', type: 'image/png', purpose: 'any' },
      { src: dataUrl(iconPng(512)), sizes: '512x512', type: 'image/png', purpose: 'any maskable' },
    ],
  });
}
