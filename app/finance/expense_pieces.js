// Supporting documents of expense requests: a PDF kept as it is up to 300 KB, an image redrawn to
// 1280 pixels at most and recompressed until it weighs about 200 KB.
import { el } from '../core/ui/dom.js';

export const PDF_MAX = 307200;
const IMAGE_TARGET = 200000;
const IMAGE_MAX = 260000;
const MAX_SIDE = 1280;

// data URL length × 0.75: the bytes it carries.
export const estimatedBytes = (dataUrl) => Math.round(String(dataUrl).length * 0.75);

/*
 * ENCODE(scale, quality) → data URL. Five attempts at most, each lowering the quality by 0.12 and
 * the scale by 0.85 while the estimate passes the target; { data } or { error }.
 */
export function shrinkImage(encode) {
  let quality = 0.7;
  let scale = 1;
  let data = encode(scale, quality);
  for (let attempt = 1; attempt < 5 && estimatedBytes(data) > IMAGE_TARGET; attempt += 1) {
    quality -= 0.12;
    scale *= 0.85;
    data = encode(scale, quality);
  }
  return estimatedBytes(data) > IMAGE_MAX ? { error: 'image trop lourde même compressée' } : { data };
}

const readAsDataUrl = (file) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => resolve(String(reader.result));
  reader.onerror = () => reject(new Error('lecture impossible'));
  reader.readAsDataURL(file);
});

function decode(dataUrl) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('image illisible'));
    img.src = dataUrl;
  });
}

// FILE → { type, data } or { error } (the reason shown after "Pièce refusée : ").
export async function compressPiece(file) {
  try {
    if (file.type === 'application/pdf' || /\.pdf$/i.test(file.name)) {
      if (file.size > PDF_MAX) return { error: 'PDF trop lourd (300 Ko maximum)' };
      return { type: 'application/pdf', data: await readAsDataUrl(file) };
    }
    const img = await decode(await readAsDataUrl(file));
    const side = Math.max(img.naturalWidth, img.naturalHeight) || 1;
    const base = Math.min(1, MAX_SIDE / side);
    const made = shrinkImage((scale, quality) => {
      const canvas = el('canvas', { width: Math.max(1, Math.round(img.naturalWidth * base * scale)), height: Math.max(1, Math.round(img.naturalHeight * base * scale)) });
      canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
      return canvas.toDataURL('image/jpeg', quality);
    });
    return made.error ? made : { type: 'image/jpeg', data: made.data };
  } catch (error) {
    return { error: error?.message || 'lecture impossible' };
  }
}
