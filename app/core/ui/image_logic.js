// Size and encoding of a downscaled picture.

export const DEFAULT_MAX_SIDE = 600;

// The longer side is brought down to MAXSIDE; a smaller picture keeps its size.
export function scaledSize(width, height, maxSide = DEFAULT_MAX_SIDE) {
  const longer = Math.max(width, height);
  if (longer <= maxSide) return { width, height };
  const ratio = maxSide / longer;
  return { width: Math.max(1, Math.round(width * ratio)), height: Math.max(1, Math.round(height * ratio)) };
}

// Photos stay JPEG; everything else becomes PNG so transparency survives.
export function outputType(mediaType, name = '') {
  if (/^image\/p?jpe?g$/i.test(mediaType || '')) return 'image/jpeg';
  if (!mediaType && /\.jpe?g$/i.test(name)) return 'image/jpeg';
  return 'image/png';
}
