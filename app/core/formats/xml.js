// Text in and out of the XML parts of office files.

// Control characters that XML 1.0 forbids; a pasted name carrying one would make the office
// program refuse the whole file.
const FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;
const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

export function escapeXml(value) {
  return String(value ?? '').replace(FORBIDDEN, '').replace(/[&<>"']/g, (ch) => ESCAPES[ch]);
}

const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

export function unescapeXml(text) {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);/g, (whole, ref) => {
    if (ref[0] !== '#') return NAMED[ref];
    const code = ref[1] === 'x' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
    return code <= 0x10FFFF ? String.fromCodePoint(code) : whole;
  });
}

// Attributes of one start tag's text, e.g. ' r="A1" t="s"' → {r: 'A1', t: 's'}; prefixes dropped.
export function tagAttributes(text) {
  const attrs = {};
  for (const m of text.matchAll(/([\w:.-]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) {
    const name = m[1].includes(':') && !m[1].startsWith('xmlns') ? m[1].slice(m[1].indexOf(':') + 1) : m[1];
    attrs[name] = unescapeXml(m[3] ?? m[4]);
  }
  return attrs;
}

// An image data URL as bytes with the extension the office files use, or null when it is
// neither PNG nor JPEG.
export function dataUrlImage(url) {
  const m = /^data:image\/(png|jpe?g)(;[^,]*)?,/i.exec(String(url || ''));
  if (!m) return null;
  const body = String(url).slice(m[0].length);
  let bytes;
  if (/;base64/i.test(m[2] || '')) {
    const binary = atob(body.replace(/\s+/g, ''));
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  } else {
    bytes = new TextEncoder().encode(decodeURIComponent(body));
  }
  return { bytes, ext: m[1].toLowerCase() === 'png' ? 'png' : 'jpg' };
}

// Pixel size of a PNG or JPEG, or null when the header cannot be read.
export function imageSize(bytes) {
  const b = bytes;
  if (b.length >= 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4E && b[3] === 0x47) {
    const view = new DataView(b.buffer, b.byteOffset, b.byteLength);
    return { w: view.getUint32(16), h: view.getUint32(20) };
  }
  if (b.length >= 4 && b[0] === 0xFF && b[1] === 0xD8) {
    let at = 2;
    while (at + 9 < b.length) {
      if (b[at] !== 0xFF) { at++; continue; }
      const marker = b[at + 1];
      if (marker === 0xFF) { at++; continue; }
      if (marker === 0xD8 || marker === 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { at += 2; continue; }
      const length = (b[at + 2] << 8) | b[at + 3];
      const frame = marker >= 0xC0 && marker <= 0xCF && marker !== 0xC4 && marker !== 0xC8 && marker !== 0xCC;
      if (frame) return { w: (b[at + 7] << 8) | b[at + 8], h: (b[at + 5] << 8) | b[at + 6] };
      at += 2 + length;
    }
  }
  return null;
}
