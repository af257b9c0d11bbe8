// The browser database of the school: one object store of entries, opened and written the same
// way by the page and by the document writer worker.
export const KV = 'kv';

// Rejects when the browser refuses the database (private windows, blocked storage).
export function openKvDatabase(name) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(KV)) request.result.createObjectStore(KV);
    };
    request.onsuccess = () => {
      const c = request.result;
      c.onversionchange = () => c.close();
      resolve(c);
    };
    request.onerror = () => reject(request.error || new Error('ouverture du stockage impossible'));
  });
}

// One transaction; resolves with the result of RUN's request once committed (strict durability
// for writes), rejects when it is aborted.
export function kvTransaction(connection, mode, run) {
  return new Promise((resolve, reject) => {
    const tx = mode === 'readwrite'
      ? connection.transaction(KV, 'readwrite', { durability: 'strict' })
      : connection.transaction(KV, 'readonly');
    let result;
    tx.oncomplete = () => resolve(result);
    tx.onabort = () => reject(tx.error || new Error('écriture annulée'));
    try {
      const request = run(tx.objectStore(KV));
      if (request) request.onsuccess = () => { result = request.result; };
    } catch (error) {
      tx.abort();
      reject(error);
    }
  });
}
