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
export function* diffWalk(state, live, ops, shouldYield = () => false) {
  if (!sameKind(live, state.root)) {
    state.root = shadowOf(live, state.index);
    ops.push({ p: [], v: live });
    return;
  }
  const stack = [{ live, shadow: state.root, parent: null, key: null }];
  let steps = 0;
  while (stack.length) {
    const frame = stack.pop();
    const node = frame.live;
    const shadow = frame.shadow;
    if (Array.isArray(node)) walkArray(state, frame, ops, stack);
    else walkObject(state, frame, node, shadow, ops, stack);
    if ((++steps & 63) === 0 && shouldYield()) yield;
  }
}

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

function walkObject(state, frame, node, shadow, ops, stack) {
  for (const k of Object.keys(shadow)) {
    if (!Object.prototype.hasOwnProperty.call(node, k)) {
      delete shadow[k];
      ops.push({ p: [...pathOf(frame), k], d: 1 });
    }
  }
  for (const k of Object.keys(node)) {
    if (!Object.prototype.hasOwnProperty.call(shadow, k)) {
      shadow[k] = shadowOf(node[k], state.index);
      ops.push({ p: [...pathOf(frame), k], v: node[k] });
    } else {
      visitChild(state, frame, k, node[k], shadow[k], ops, stack);
    }
  }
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
    return;
  }
  for (let i = 0; i < node.length; i++) visitChild(state, frame, i, node[i], shadow[i], ops, stack);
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
