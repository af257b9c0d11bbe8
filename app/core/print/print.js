// Printing of page elements on A4 through the browser's print dialog (being written).
export function printDocuments(documents, landscape = false) { throw new Error('Impression indisponible'); }
export function documentFileTitle(documents) { return 'Document'; }
export function placeSchoolImages(page, kind, options = {}) {}
export function reapplyPlacement(kind) {}
export function schoolHeader(school) { return document.createElement('div'); }
export function previewDialog(title, documents, kind, landscape = false, pageSelector = '') {}
