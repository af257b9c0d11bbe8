// What the expense and cash-desk modules share: reading and growing the document's lists, the
// refusal record, and the financial history `finHist`, never emptied, each entry also journalled
// under its module's name ("Dépenses · …", "Caisses · …").
export const fail = (error) => ({ ok: false, error });
export const list = (doc, member) => (Array.isArray(doc?.[member]) ? doc[member].filter(Boolean) : []);
export function ensure(doc, member) {
  if (!Array.isArray(doc[member])) doc[member] = [];
  return doc[member];
}
export const text = (v) => String(v ?? '').trim();
export const login = (ctx) => String(ctx?.user?.login ?? '');

export function finHistory(doc, ctx, module, type, detail) {
  ensure(doc, 'finHist').push({ id: ctx.newId(), date: ctx.today, heure: ctx.time || '', par: login(ctx), type, detail });
  return { action: `${module} · ${type}`, detail };
}
