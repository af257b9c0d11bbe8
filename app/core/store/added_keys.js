// Keys added to a very large object of the document (the grades: a hundred thousand keys in a large
// school) are announced here by the code that adds them, so that the save can find them without
// listing the object's keys, which alone holds the page for tens of milliseconds. Only an object
// that announces its keys is trusted this way; every other object is listed as usual, and an
// explicit flush lists them all.
const announced = new WeakMap();
// Every key of an object listed once by knownKeys, with those announced since.
const known = new WeakMap();

// Sets OBJ[KEY] and announces the key.
export function putKey(obj, key, value) {
  obj[key] = value;
  let keys = announced.get(obj);
  if (!keys) announced.set(obj, (keys = new Set()));
  keys.add(key);
  known.get(obj)?.add(key);
}

/*
 * The keys of OBJ for a reader that goes through them in pauses (the consistency checks): listed
 * once per object, then kept up to date by the announcements, so that later runs never list the
 * object again. Keys deleted since may still be among them: the reader reads OBJ[key] and skips
 * what is no longer there.
 */
export function knownKeys(obj) {
  let keys = known.get(obj);
  if (!keys) known.set(obj, (keys = new Set(Object.keys(obj))));
  return keys;
}

// The keys announced for OBJ since the last call, or null when OBJ does not announce its keys.
export function takeAddedKeys(obj) {
  const keys = announced.get(obj);
  if (!keys) return null;
  announced.set(obj, new Set());
  return keys;
}
