// Which notices are on screen: merging of identical texts, the limit of three, lifetimes.

export const MAX_NOTICES = 3;
export const NOTICE_MS = { error: 7000, warn: 7000, info: 7000, ok: 3600 };
export const FADE_MS = 190;

// An error is raised with the value true; anything unknown counts as a success.
export function noticeKind(kind) {
  if (kind === true || kind === 'error') return 'error';
  if (kind === 'warn' || kind === 'info') return kind;
  return 'ok';
}

export function noticeDuration(kind) {
  return NOTICE_MS[noticeKind(kind)];
}

export function counterText(count) {
  return count > 1 ? '×' + count : '';
}

// VISIBLE is oldest first. A text already shown is counted again rather than repeated;
// a new text past the limit pushes the oldest ones out at once.
export function raiseNotice(visible, text, kind, id) {
  const same = visible.find((n) => n.text === text);
  if (same) {
    const entry = { ...same, count: same.count + 1 };
    return { visible: visible.map((n) => (n === same ? entry : n)), entry, merged: true, dropped: [] };
  }
  const entry = { id, text, kind: noticeKind(kind), count: 1 };
  const all = [...visible, entry];
  const cut = Math.max(0, all.length - MAX_NOTICES);
  return { visible: all.slice(cut), entry, merged: false, dropped: all.slice(0, cut) };
}

export function dismissNotice(visible, id) {
  return visible.filter((n) => n.id !== id);
}
