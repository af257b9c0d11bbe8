// Draws a QR code as SVG markup. Only numbers go into the markup, never the encoded text.

import { qrMatrix } from './qr.js';

function positiveNumber(value, fallback) {
  const n = Number(value);
  return value !== undefined && value !== null && value !== '' && Number.isFinite(n) && n > 0 ? n : fallback;
}

function quietModules(value) {
  const n = Number(value);
  return value !== undefined && value !== null && value !== '' && Number.isInteger(n) && n >= 0 ? n : 4;
}

// One unit per module; the white square covers the symbol and its quiet zone.
export function matrixSvg(matrix, size, quiet) {
  const pixels = positiveNumber(size, 120);
  const margin = quietModules(quiet);
  const side = matrix.length + 2 * margin;
  let path = '';
  matrix.forEach((line, row) => {
    line.forEach((dark, col) => {
      if (dark) path += `M${col + margin} ${row + margin}h1v1h-1z`;
    });
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${pixels}" height="${pixels}" viewBox="0 0 ${side} ${side}"`
    + ` shape-rendering="crispEdges" role="img" aria-label="Code QR">`
    + `<rect x="0" y="0" width="${side}" height="${side}" fill="#fff"/>`
    + `<path d="${path}" fill="#000"/></svg>`;
}

// Throws "Texte trop long pour le code QR" like qrMatrix; a caller drawing an optional code catches it.
export function qrImage(text, size = 120, quiet = 4) {
  return matrixSvg(qrMatrix(text), size, quiet);
}
