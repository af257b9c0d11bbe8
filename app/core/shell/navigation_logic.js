// The shell's own history of visited addresses, kept in step with the browser's.

export const HOME = 'accueil';

// "#/eleves?id=x" → "eleves"; an empty fragment or "#/" means the home page.
export function routeOf(hash) {
  const text = String(hash || '').replace(/^#\/?/, '');
  const id = text.split('?')[0];
  return id || HOME;
}

export function addressOf(hash) {
  const text = String(hash || '');
  return text === '' || text === '#' || text === '#/' ? '#/' + HOME : text;
}

// pending: what the shell itself asked for ("back", "forward", "new", "replace"), or "none".
export function newHistory() {
  return { list: [], pos: -1, pending: 'none' };
}

export function withPending(history, pending) {
  return { ...history, pending };
}

// One drawing at ADDRESS: returns the next history, the given one unchanged.
export function stepHistory(history, address) {
  const { list, pos } = history;
  if (list.length === 0) return { list: [address], pos: 0, pending: 'none' };
  if (list[pos] === address) return { list, pos, pending: 'none' };
  let direction = history.pending;
  if (direction === 'none') {
    if (pos > 0 && list[pos - 1] === address) direction = 'back';
    else if (pos < list.length - 1 && list[pos + 1] === address) direction = 'forward';
    else direction = 'new';
  }
  if (direction === 'back' && pos > 0) return { list, pos: pos - 1, pending: 'none' };
  if (direction === 'forward' && pos < list.length - 1) return { list, pos: pos + 1, pending: 'none' };
  // A replaced address takes the place of the current entry, as the browser's own entry does.
  if (direction === 'replace') {
    return { list: [...list.slice(0, pos), address, ...list.slice(pos + 1)], pos, pending: 'none' };
  }
  const kept = list.slice(0, pos + 1);
  return { list: [...kept, address], pos: kept.length, pending: 'none' };
}

export function canGoBack(history) {
  return history.pos > 0;
}

export function canGoForward(history) {
  return history.pos >= 0 && history.pos < history.list.length - 1;
}
