// What a student owes and has paid is finance's: it registers the reader here, so that the student
// pages (the "Débiteurs" filter, the file's finance tab) show money without importing finance.
// money = { due(doc, student), paid(doc, student, stamp), balance(doc, student, stamp) }, stamp being
// the store's change count, under which finance caches its sums.

const NONE = { due: () => 0, paid: () => 0, balance: () => 0 };
let money = NONE;

export function setStudentMoney(reader) {
  money = reader ? { ...NONE, ...reader } : NONE;
}

export function studentMoney() {
  return money;
}

// Printed papers of one student that other pages make (attestations, cards): the file's
// "Documents" tab offers each as a button. entry = { label, open(student), visible() }.
const documents = [];

export function addStudentDocument(entry) {
  if (entry && typeof entry.open === 'function' && !documents.some((d) => d.label === entry.label)) documents.push(entry);
}

export function studentDocuments() {
  return documents.filter((d) => !d.visible || d.visible());
}
