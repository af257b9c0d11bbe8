// The PDF reader's own worker: PDF.js opens the file here, away from the page, and answers each
// page's text items with their positions. The page ends this worker when a file takes too long.
//
// PDF.js's document side runs in this same thread through the handler the worker part leaves on
// the global object, so no second worker (and no script address) is needed.
import 'pdfjs-dist/build/pdf.worker.mjs';
import { getDocument } from 'pdfjs-dist/build/pdf.mjs';

// A page's items: {x, y, s, size, w}, y growing upwards as in the file, w the item's width.
async function pageItems(page) {
  const content = await page.getTextContent();
  const items = [];
  for (const item of content.items) {
    if (typeof item.str !== 'string' || !item.str.trim() || !Array.isArray(item.transform)) continue;
    const [a, b, c, d, e, f] = item.transform;
    const size = Math.abs(item.height) || Math.hypot(c, d) || Math.hypot(a, b) || 10;
    items.push({ x: e, y: f, s: item.str, size, w: Math.abs(item.width) || 0 });
  }
  return items;
}

async function readPdf(bytes) {
  const task = getDocument({
    data: bytes, isEvalSupported: false, disableFontFace: true, useSystemFonts: false,
    stopAtErrors: false, verbosity: 0, enableXfa: false,
  });
  try {
    const pdf = await task.promise;
    const pages = [];
    for (let n = 1; n <= pdf.numPages; n++) pages.push(await pageItems(await pdf.getPage(n)));
    return { pages };
  } catch (error) {
    return { failure: error?.name === 'PasswordException' ? 'encrypted' : 'unreadable' };
  } finally {
    void task.destroy();
  }
}

// PDF.js's worker part also listens on this global and says "ready" on it: the page keeps only the
// answers marked as this reader's.
self.addEventListener('message', async (event) => {
  if (!event.data || event.data.qvPdf !== 1) return;
  const answer = await readPdf(event.data.bytes).catch(() => ({ failure: 'unreadable' }));
  self.postMessage({ qvPdf: 1, ...answer });
});
