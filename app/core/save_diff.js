// What changed in the document since the last save, as a list of small operations, so that the
// copy of the document written to the store can be kept off the page's main thread and only the
// changes cross over. The shadow is the document as last sent: the same tree shape, with strings
// shared (never copied), so keeping it costs the objects, not the photos.
//
// Operations, applied in order to a copy equal to the shadow:
//   { p: path, v: value }    set (a path of [] replaces the root)
//   { p: path, d: 1 }        delete the member
//   { p: path, a: items }    rebuild the array at path: item { i } takes the old element i, { v } a new value

const isContainer = (x) => x !== null && typeof x === 'object' && (Array.isArray(x) || Object.getPrototypeOf(x) === Object.prototype || Object.getPrototypeOf(x) === null);

// A shadow of VALUE; INDEX maps every live container to its shadow, to follow array elements that moved.
function shadowOf(value, index) {
  if (!isContainer(value)) return value;
  const out = Array.isArray(value) ? new Array(value.length) : {};
  index.set(value, out);
  const stack = [[value, out]];
  while (stack.length) {
    const [live, copy] = stack.pop();
    for (const k of Array.isArray(live) ? live.keys() : Object.keys(live)) {
      const child = live[k];
      if (isContainer(child)) {
        const sub = Array.isArray(child) ? new Array(child.length) : {};
        index.set(child, sub);
        copy[k] = sub;
        stack.push([child, sub]);
      } else {
        copy[k] = child;
      }
    }
  }
  return out;
}

export function createShadow(root) {
  const index = new WeakMap();
  return { root: shadowOf(root, index), index, from: root };
}

const pathOf = (frame) => {
  const path = [];
  for (let f = frame; f.parent; f = f.parent) path.push(f.key);
  return path.reverse();
};

const sameKind = (a, b) => isContainer(a) && isContainer(b) && Array.isArray(a) === Array.isArray(b);

// Walks LIVE against the shadow and collects operations into `ops`, updating the shadow as it goes.
// A generator: it yields whenever shouldYield() says so, after which the caller takes the operations
// collected so far (they must be sent before the document can change again, since new values are
// taken by reference).
export function* diffWalk(state, live, ops, shouldYield = () => false, limits = {}) {
  const perCheck = limits.workPerCheck ?? WORK_PER_CHECK;
  const perStep = limits.keysPerStep ?? KEYS_PER_STEP;
  if (!sameKind(live, state.root)) {
    state.root = shadowOf(live, state.index);
    ops.push({ p: [], v: live });
    return;
  }
  const stack = [{ live, shadow: state.root, parent: null, key: null }];
  let work = 0;
  while (stack.length) {
    const frame = stack.pop();
    if (Array.isArray(frame.live)) work += walkArray(state, frame, ops, stack);
    else work += walkObjectPart(state, frame, ops, stack, perStep);
    if (work >= perCheck) {
      work = 0;
      if (shouldYield()) yield;
    }
  }
}

// How many members are looked at between two questions to shouldYield, and at most in one step
// of one object: the grades of a large school are one object of a hundred thousand keys.
const WORK_PER_CHECK = 512;
const KEYS_PER_STEP = 2048;

function visitChild(state, frame, key, value, old, ops, stack) {
  if (value === old) {
    if (isContainer(value)) throw new Error('shadow shares a live container');
    return;
  }
  if (sameKind(value, old)) {
    stack.push({ live: value, shadow: old, parent: frame, key });
    return;
  }
  if (!isContainer(value) && !isContainer(old) && Number.isNaN(value) && Number.isNaN(old)) return;
  frame.shadow[key] = shadowOf(value, state.index);
  ops.push({ p: [...pathOf(frame), key], v: value });
}

// One part of an object: first the members gone since the shadow, then the members of the live
// object, KEYS_PER_STEP at a time; the frame goes back on the stack until both are done. A member
// removed while the walk was paused is simply passed over (that change asks for another walk).
function walkObjectPart(state, frame, ops, stack, perStep) {
  const node = frame.live;
  const shadow = frame.shadow;
  if (!frame.keys) {
    frame.keys = Object.keys(shadow);
    frame.at = 0;
    frame.gone = true;
  }
  const keys = frame.keys;
  const from = frame.at;
  const end = Math.min(keys.length, from + perStep);
  for (let i = from; i < end; i++) {
    const k = keys[i];
    if (frame.gone) {
      if (!Object.prototype.hasOwnProperty.call(node, k)) {
        delete shadow[k];
        ops.push({ p: [...pathOf(frame), k], d: 1 });
      }
    } else if (Object.prototype.hasOwnProperty.call(node, k)) {
      if (!Object.prototype.hasOwnProperty.call(shadow, k)) {
        shadow[k] = shadowOf(node[k], state.index);
        ops.push({ p: [...pathOf(frame), k], v: node[k] });
      } else {
        visitChild(state, frame, k, node[k], shadow[k], ops, stack);
      }
    }
  }
  frame.at = end;
  const done = end === keys.length && !frame.gone;
  if (end === keys.length && frame.gone) {
    frame.gone = false;
    frame.keys = Object.keys(node);
    frame.at = 0;
  }
  // Children pushed above are walked first; this frame comes back for its next part.
  if (!done) stack.push(frame);
  return Math.max(1, end - from);
}

// Same length: element by element. Another length: the elements that are still there (by the
// identity of the live objects) are moved, not sent again; the rest are new values.
function walkArray(state, frame, ops, stack) {
  const node = frame.live;
  let shadow = frame.shadow;
  if (node.length !== shadow.length) {
    const position = new Map();
    shadow.forEach((s, i) => { if (isContainer(s)) position.set(s, i); });
    const items = new Array(node.length);
    const next = new Array(node.length);
    let moved = 0;
    for (let i = 0; i < node.length; i++) {
      const value = node[i];
      const known = isContainer(value) ? state.index.get(value) : undefined;
      const at = known === undefined ? undefined : position.get(known);
      if (at !== undefined) {
        position.delete(known);
        items[i] = { i: at };
        next[i] = known;
        moved += 1;
      } else {
        items[i] = { v: value };
        next[i] = shadowOf(value, state.index);
      }
    }
    const path = pathOf(frame);
    if (moved === 0) ops.push({ p: path, v: node });
    else ops.push({ p: path, a: items });
    shadow = next;
    if (frame.parent) frame.parent.shadow[frame.key] = shadow;
    else state.root = shadow;
    frame.shadow = shadow;
    for (let i = 0; i < node.length; i++) {
      if (items[i].i !== undefined) stack.push({ live: node[i], shadow: shadow[i], parent: frame, key: i });
    }
    return Math.max(1, node.length);
  }
  for (let i = 0; i < node.length; i++) visitChild(state, frame, i, node[i], shadow[i], ops, stack);
  return Math.max(1, node.length);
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
