// What changed in the document since the last save, as a list of small operations, so that the
// copy of the document written to the store can be kept off the page's main thread and only the
// changes cross over. The shadow is the document as last sent: the same tree shape, with strings
// shared (never copied), so keeping it costs the objects, not the photos.
//
// Operations, applied in order to a copy equal to the shadow:
//   { p: path, v: value }    set (a path of [] replaces the root)
//   { p: path, d: 1 }        delete the member
//   { p: path, a: items }    rebuild the array at path: item { i } takes the old element i, { v } a new value

import { takeAddedKeys } from './added_keys.js';

const isContainer = (x) => x !== null && typeof x === 'object' && (Array.isArray(x) || Object.getPrototypeOf(x) === Object.prototype || Object.getPrototypeOf(x) === null);

// An array of containers keeps, beside its shadow, the live elements it mirrors, so that elements
// that moved can be followed. (A map from every live container to its shadow did the same, but
// its hundreds of thousands of weak entries lengthened every full collection of the page's heap.)
function keepElements(state, shadow, live) {
  if (live.some(isContainer)) state.elements.set(shadow, live.slice());
  else state.elements.delete(shadow);
}

// A shadow of VALUE; a large object's shadow gets the set of its keys (see walkLargeObject).
function shadowOf(value, state) {
  if (!isContainer(value)) return value;
  const out = Array.isArray(value) ? new Array(value.length) : {};
  const stack = [[value, out]];
  while (stack.length) {
    const [live, copy] = stack.pop();
    const keys = Array.isArray(live) ? live.keys() : Object.keys(live);
    if (Array.isArray(live)) keepElements(state, copy, live);
    else if (keys.length >= state.largeKeys) state.keySets.set(copy, new Set(keys));
    for (const k of keys) {
      const child = live[k];
      if (isContainer(child)) {
        const sub = Array.isArray(child) ? new Array(child.length) : {};
        copy[k] = sub;
        stack.push([child, sub]);
      } else {
        copy[k] = child;
      }
    }
  }
  return out;
}

// largeKeys: see LARGE_KEYS.
export function createShadow(root, { largeKeys = LARGE_KEYS } = {}) {
  // wide: shadows of objects known to have more keys than one part.
  // elements: see keepElements.
  const state = { root: null, elements: new WeakMap(), keySets: new WeakMap(), wide: new WeakSet(), largeKeys };
  state.root = shadowOf(root, state);
  return state;
}

const pathOf = (frame) => {
  const path = [];
  for (let f = frame; f.parent; f = f.parent) path.push(f.key);
  return path.reverse();
};

const sameKind = (a, b) => isContainer(a) && isContainer(b) && Array.isArray(a) === Array.isArray(b);
const has = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

/*
 * Walks LIVE against the shadow and collects operations into `ops`, updating the shadow as it goes.
 * A generator: it yields whenever shouldYield() says so, after which the caller takes the operations
 * collected so far (they must be sent before the document can change again, since new values are
 * taken by reference). With limits.fullKeys, large objects are listed too (see walkLargeObject).
 * Work is counted in members looked at: shouldYield is asked every workPerCheck of them, and no
 * single part of a container takes more than about keysPerStep. Before a step that cannot be cut
 * (listing a large object's keys) it is asked shouldYield(true): a pause then keeps that step
 * from landing at the end of a slice already spent.
 */
export function* diffWalk(state, live, ops, shouldYield = () => false, limits = {}) {
  const walk = {
    state, ops, work: 0, perStep: limits.keysPerStep ?? KEYS_PER_STEP, fullKeys: !!limits.fullKeys, wholeStepNext: false,
  };
  const perCheck = limits.workPerCheck ?? WORK_PER_CHECK;
  if (!sameKind(live, state.root)) {
    state.root = shadowOf(live, state);
    ops.push({ p: [], v: live });
    return;
  }
  const stack = [{ live, shadow: state.root, parent: null, key: null }];
  while (stack.length) {
    const frame = stack.pop();
    if (frame.finished) continue;
    walk.work += 1;
    if (Array.isArray(frame.live)) walkArrayPart(walk, frame, stack);
    else if ((frame.large ??= state.keySets.has(frame.shadow))) walkLargeObject(walk, frame, stack);
    else walkObjectPart(walk, frame, stack);
    if (walk.work >= perCheck || walk.wholeStepNext) {
      const whole = walk.wholeStepNext;
      walk.work = 0;
      walk.wholeStepNext = false;
      if (shouldYield(whole)) yield;
    }
  }
}

const WORK_PER_CHECK = 512;
const KEYS_PER_STEP = 2048;
// From how many keys an object is walked through the set of its keys: the grades of a large
// school are one object of a hundred thousand keys.
const LARGE_KEYS = 16384;

const sameValue = (a, b) => a === b || (Number.isNaN(a) && Number.isNaN(b));

function visitChild(walk, frame, key, value, old, stack) {
  walk.work += 1;
  if (value === old) {
    if (isContainer(value)) throw new Error('shadow shares a live container');
    return;
  }
  if (sameKind(value, old)) {
    if (!unchangedLeaf(walk, value, old)) stack.push({ live: value, shadow: old, parent: frame, key });
    return;
  }
  if (sameValue(value, old)) return;
  frame.shadow[key] = shadowOf(value, walk.state);
  walk.ops.push({ p: [...pathOf(frame), key], v: value });
}

// Most containers are leaves of plain values (a mark, an attendance day, a list of ids). One that
// has not changed is checked where it is, without a frame: the walk of a large school then makes
// almost no garbage, and the collector has nothing to stop the page for.
function unchangedLeaf(walk, live, shadow) {
  if (Array.isArray(live)) {
    if (live.length !== shadow.length || live.length > walk.perStep) return false;
    walk.work += live.length;
    for (let i = 0; i < live.length; i++) {
      const v = live[i];
      if ((v !== null && typeof v === 'object') || !sameValue(v, shadow[i])) return false;
    }
    return true;
  }
  // for-in lists every key before the first one comes: never over an object known to be wide.
  if (walk.state.wide.has(shadow) || walk.state.keySets.has(shadow)) return false;
  let count = 0;
  for (const k in live) {
    if (!has(live, k)) continue;
    const v = live[k];
    walk.work += 1;
    if ((v !== null && typeof v === 'object') || !sameValue(v, shadow[k]) || !has(shadow, k)) return false;
    count += 1;
  }
  for (const k in shadow) if (has(shadow, k)) count -= 1;
  return count === 0;
}

function addMember(walk, frame, key) {
  frame.shadow[key] = shadowOf(frame.live[key], walk.state);
  walk.state.keySets.get(frame.shadow)?.add(key);
  walk.ops.push({ p: [...pathOf(frame), key], v: frame.live[key] });
}

function dropMember(walk, frame, key) {
  delete frame.shadow[key];
  walk.state.keySets.get(frame.shadow)?.delete(key);
  walk.ops.push({ p: [...pathOf(frame), key], d: 1 });
}

/*
 * An object: first the members gone since the shadow, then the members of the live object, a part
 * at a time. A frame with more to do goes back on the stack under the children of this part, so
 * that they are walked first and the stack stays short. A member removed while the walk was paused
 * is simply passed over (that change asks for another walk).
 */
function walkObjectPart(walk, frame, stack) {
  const node = frame.live;
  const shadow = frame.shadow;
  if (!frame.keys) {
    if (smallObject(walk, frame, stack)) return;
    frame.keys = Object.keys(shadow);
    frame.at = 0;
    frame.gone = true;
  }
  const keys = frame.keys;
  const gone = frame.gone;
  stack.push(frame);
  const budget = walk.work + walk.perStep;
  let i = frame.at;
  for (; i < keys.length && walk.work < budget; i++) {
    const k = keys[i];
    walk.work += 1;
    if (gone) {
      if (!has(node, k)) dropMember(walk, frame, k);
    } else if (has(node, k)) {
      if (!has(shadow, k)) addMember(walk, frame, k);
      else visitChild(walk, frame, k, node[k], shadow[k], stack);
    }
  }
  frame.at = i;
  if (i < keys.length) return;
  if (!gone) {
    frame.finished = true;
    return;
  }
  frame.gone = false;
  frame.keys = Object.keys(node);
  frame.at = 0;
  // Grown large: from now on walked through its set of keys.
  if (frame.keys.length >= walk.state.largeKeys) walk.state.keySets.set(shadow, new Set(Object.keys(shadow)));
}

// Nearly every object is small: walked whole at once, with for-in, which makes no list of keys.
// Answers false when the object has more keys than a part; it is then walked in parts from the
// start, which is safe since what was done here holds.
function smallObject(walk, frame, stack) {
  const node = frame.live;
  const shadow = frame.shadow;
  if (walk.state.wide.has(shadow)) return false;
  let n = 0;
  for (const k in shadow) {
    if (++n > walk.perStep) {
      walk.state.wide.add(shadow);
      return false;
    }
    if (!has(node, k)) dropMember(walk, frame, k);
  }
  let m = 0;
  for (const k in node) {
    if (!has(node, k)) continue;
    if (++m > walk.perStep) {
      walk.state.wide.add(shadow);
      return false;
    }
    if (!has(shadow, k)) addMember(walk, frame, k);
    else visitChild(walk, frame, k, node[k], shadow[k], stack);
  }
  walk.work += n;
  return true;
}

/*
 * A large object is never listed whole in one step: its shadow keeps the set of its keys, which is
 * gone through in parts (a Set can be resumed after a pause, a deleted key is simply not met again).
 * The keys added since the last walk come from their announcements (added_keys.js); an object that
 * does not announce its keys, or a walk with fullKeys, lists the live keys once instead.
 */
function walkLargeObject(walk, frame, stack) {
  const node = frame.live;
  const keySet = walk.state.keySets.get(frame.shadow);
  if (!frame.phase) {
    const added = walk.fullKeys ? null : takeAddedKeys(node);
    frame.phase = added ? 'added' : 'list';
    frame.added = added ? [...added] : null;
    frame.at = 0;
    if (!added) {
      // The listing is one step of tens of milliseconds in a large school: in a slice of its own.
      walk.wholeStepNext = true;
      stack.push(frame);
      return;
    }
  }
  if (frame.phase === 'list') {
    frame.phase = 'added';
    frame.added = Object.keys(node);
    walk.work += walk.perStep;
    stack.push(frame);
    return;
  }
  stack.push(frame);
  const budget = walk.work + walk.perStep;
  if (frame.phase === 'added') {
    let i = frame.at;
    for (; i < frame.added.length && walk.work < budget; i++) {
      const k = frame.added[i];
      walk.work += 1;
      if (!keySet.has(k) && has(node, k)) addMember(walk, frame, k);
    }
    frame.at = i;
    if (i === frame.added.length) {
      frame.phase = 'known';
      frame.added = null;
      frame.iterator = keySet.values();
    }
    return;
  }
  while (walk.work < budget) {
    const next = frame.iterator.next();
    if (next.done) {
      frame.finished = true;
      return;
    }
    const k = next.value;
    walk.work += 1;
    if (!has(node, k)) dropMember(walk, frame, k);
    else visitChild(walk, frame, k, node[k], frame.shadow[k], stack);
  }
}

/*
 * An array of the same length, or one grown at its end, is walked element by element in parts.
 * Otherwise the elements that are still there (by the identity of the live objects) are moved, not
 * sent again, and the rest are new values.
 */
function walkArrayPart(walk, frame, stack) {
  const node = frame.live;
  if (frame.at === undefined) {
    const old = frame.shadow.length;
    frame.elements = walk.state.elements.get(frame.shadow) || null;
    if (node.length !== old && !(node.length > old && grownAtEnd(frame.elements, node, frame.shadow))) {
      rebuildArray(walk, frame, stack);
      return;
    }
    for (let i = old; i < node.length; i++) {
      frame.shadow[i] = shadowOf(node[i], walk.state);
      walk.ops.push({ p: [...pathOf(frame), i], v: node[i] });
      if (frame.elements) frame.elements[i] = node[i];
    }
    if (!frame.elements && node.length > old && node.some(isContainer)) {
      keepElements(walk.state, frame.shadow, node);
      frame.elements = walk.state.elements.get(frame.shadow);
    }
    walk.work += node.length - old;
    frame.at = 0;
    frame.end = old;
  }
  // Shortened while the walk was paused: the rest waits for the next walk, which that change asks for.
  const end = Math.min(frame.end, node.length);
  stack.push(frame);
  const budget = walk.work + walk.perStep;
  let i = frame.at;
  const elements = frame.elements;
  for (; i < end && walk.work < budget; i++) {
    visitChild(walk, frame, i, node[i], frame.shadow[i], stack);
    // The shadow element now mirrors this live one, whichever it mirrored before.
    if (elements) elements[i] = node[i];
  }
  frame.at = i;
  if (i === end) frame.finished = true;
}

// The first and the last of the old elements are where they were: the array was pushed to.
function grownAtEnd(elements, node, shadow) {
  const last = shadow.length - 1;
  if (last < 0) return true;
  const same = (i) => (isContainer(node[i]) ? elements?.[i] === node[i] : node[i] === shadow[i]);
  return same(0) && same(last);
}

function rebuildArray(walk, frame, stack) {
  const { state } = walk;
  const node = frame.live;
  // Where each live element was at the last walk: an old element is taken at most once.
  const position = new Map();
  state.elements.get(frame.shadow)?.forEach((e, i) => { if (isContainer(e) && !position.has(e)) position.set(e, i); });
  const items = new Array(node.length);
  const next = new Array(node.length);
  let moved = 0;
  for (let i = 0; i < node.length; i++) {
    const value = node[i];
    const at = isContainer(value) ? position.get(value) : undefined;
    if (at !== undefined) {
      position.delete(value);
      items[i] = { i: at };
      next[i] = frame.shadow[at];
      moved += 1;
    } else {
      items[i] = { v: value };
      next[i] = shadowOf(value, state);
    }
  }
  const path = pathOf(frame);
  if (moved === 0) walk.ops.push({ p: path, v: node });
  else walk.ops.push({ p: path, a: items });
  if (frame.parent) frame.parent.shadow[frame.key] = next;
  else state.root = next;
  frame.shadow = next;
  keepElements(state, next, node);
  for (let i = 0; i < node.length; i++) {
    if (items[i].i !== undefined) stack.push({ live: node[i], shadow: next[i], parent: frame, key: i });
  }
  walk.work += node.length;
}

// Applies OPS to ROOT (a structured copy of the shadow) and returns the root, which a root
// operation replaces.
export function applyOps(root, ops) {
  let top = root;
  for (const op of ops) {
    if (op.p.length === 0) {
      if (op.a) top = op.a.map((item) => (item.i !== undefined ? top[item.i] : item.v));
      else top = op.v;
      continue;
    }
    let parent = top;
    for (let k = 0; k < op.p.length - 1; k++) parent = parent[op.p[k]];
    const last = op.p[op.p.length - 1];
    if (op.d) delete parent[last];
    else if (op.a) {
      const old = parent[last];
      parent[last] = op.a.map((item) => (item.i !== undefined ? old[item.i] : item.v));
    } else parent[last] = op.v;
  }
  return top;
}
