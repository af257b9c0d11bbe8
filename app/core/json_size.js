// The length of JSON.stringify(value) (in UTF-16 code units, as String.length counts), found
// without building the text, and given up as soon as it passes a limit: a restore point refused
// for its size then costs a walk over part of the document, not a 100 MB string.

// Characters written as an escape: the quote, the backslash, the control characters and lone
// surrogates (JSON.stringify writes those as \uXXXX).
const ESCAPED = /["\\\u0000-\u001f\ud800-\udfff]/g;
const SHORT = new Set(['"', '\\', '\b', '\f', '\n', '\r', '\t']);

function stringLength(text) {
  let length = text.length + 2;
  ESCAPED.lastIndex = 0;
  for (let m = ESCAPED.exec(text); m; m = ESCAPED.exec(text)) {
    const c = m[0];
    const code = c.charCodeAt(0);
    if (SHORT.has(c)) length += 1;
    else if (code < 0xd800) length += 5;
    else if (code <= 0xdbff && (text.charCodeAt(m.index + 1) & 0xfc00) === 0xdc00) ESCAPED.lastIndex += 1;
    else length += 5;
  }
  return length;
}

const skipped = (v) => v === undefined || typeof v === 'function' || typeof v === 'symbol';
const withJson = (v, key) => (v && typeof v === 'object' && typeof v.toJSON === 'function' ? v.toJSON(key) : v);

/*
 * The length, or a number above LIMIT once the text would pass it. Cycles and BigInts throw as
 * JSON.stringify does; toJSON and a REPLACER function (called as JSON.stringify calls it, with the
 * holder as this) are honoured. A value JSON.stringify gives no text for counts 0.
 */
export function jsonLength(value, limit = Infinity, replacer = null) {
  let length = 0;
  const open = new Set();
  const prepared = (holder, key) => {
    const v = withJson(holder[key], key);
    return replacer ? replacer.call(holder, key, v) : v;
  };
  // V has been through toJSON already and is not one of the skipped kinds.
  const walk = (v) => {
    if (v === null) { length += 4; return; }
    switch (typeof v) {
      case 'string': length += stringLength(v); return;
      case 'number': length += Number.isFinite(v) ? String(v).length : 4; return;
      case 'boolean': length += v ? 4 : 5; return;
      case 'bigint': throw new TypeError('Do not know how to serialize a BigInt');
      default: break;
    }
    if (v instanceof Number || v instanceof String || v instanceof Boolean) { walk(v.valueOf()); return; }
    if (open.has(v)) throw new TypeError('Converting circular structure to JSON');
    open.add(v);
    if (Array.isArray(v)) {
      length += 2 + Math.max(0, v.length - 1);
      for (let i = 0; i < v.length && length <= limit; i++) {
        const item = prepared(v, String(i));
        if (skipped(item)) length += 4;
        else walk(item);
      }
    } else {
      let members = 0;
      length += 2;
      for (const k of Object.keys(v)) {
        const member = prepared(v, k);
        if (skipped(member)) continue;
        length += stringLength(k) + 1 + (members ? 1 : 0);
        members += 1;
        walk(member);
        if (length > limit) break;
      }
    }
    open.delete(v);
  };
  const top = prepared({ '': value }, '');
  if (!skipped(top)) walk(top);
  return length;
}
