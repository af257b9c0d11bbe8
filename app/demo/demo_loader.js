// The home page's demonstration school: loaded into the open database, keeping its accounts,
// rights and journal so that nobody is locked out and the journal chain stays whole.
import { setHomeProvider } from '../core/shell/home.js';
import { db, admitDocument } from '../core/store/store.js';
import { deepCopy } from '../core/store/document.js';
import { todayIso } from '../core/values.js';
import { notify } from '../core/ui/notices.js';
import { demoDocument, DEMO_SIZES } from './demo_school.js';

const KEPT = ['users', 'perms', 'recov', 'resetUsed', 'lock', 'journal', 'jbase', 'bkseq'];

export function withDemoData(current, demo) {
  const next = deepCopy(current);
  for (const [member, value] of Object.entries(demo)) {
    if (KEPT.includes(member)) continue;
    next[member] = member === 'school' ? { ...next.school, ...value, logo: next.school?.logo || '', cachet: next.school?.cachet || '' } : value;
  }
  return next;
}

setHomeProvider('demo', async () => {
  notify('Préparation de l\'école de démonstration…', 'info');
  const demo = await demoDocument({ students: DEMO_SIZES.home, seed: 1, today: todayIso(), subtle: globalThis.crypto?.subtle });
  const { error, saved } = await admitDocument(withDemoData(db(), demo));
  if (error || !saved) throw new Error('Enregistrement de la démonstration impossible');
});
