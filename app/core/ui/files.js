// Files leaving the page (downloads) and pictures brought down to a reasonable size.
import { el } from './dom.js';
import { scaledSize, outputType, DEFAULT_MAX_SIDE } from './image_logic.js';

const LINK_LIFETIME_MS = 500;
const JPEG_QUALITY = 0.9;

export function downloadFile(name, content, mediaType = 'application/json') {
  const url = URL.createObjectURL(new Blob([content], { type: mediaType }));
  const link = el('a', { href: url, download: name, className: 'qv-hold' });
  document.body.append(link);
  link.click();
  setTimeout(() => {
    link.remove();
    URL.revokeObjectURL(url);
  }, LINK_LIFETIME_MS);
}

async function decode(file) {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    return img;
  } finally {
    URL.revokeObjectURL(url);
  }
}

// A data URL of the picture with its longer side at most MAXSIDE, or null for no file or a file
// that is not a readable picture.
export async function scaleImage(file, maxSide = DEFAULT_MAX_SIDE) {
  if (!file) return null;
  let img;
  try {
    img = await decode(file);
  } catch {
    return null;
  }
  if (!img.naturalWidth || !img.naturalHeight) return null;
  const { width, height } = scaledSize(img.naturalWidth, img.naturalHeight, maxSide);
  const canvas = el('canvas', { width, height });
  canvas.getContext('2d').drawImage(img, 0, 0, width, height);
  return canvas.toDataURL(outputType(file.type, file.name), JPEG_QUALITY);
}
