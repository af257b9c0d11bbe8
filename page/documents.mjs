// The two HTML documents of the page: the application document and the loader that inflates it.

const CONNECT_SRC = "'self' http://127.0.0.1:* http://localhost:*";

export function contentSecurityPolicy(scriptHash) {
  return [
    "default-src 'self'",
    `script-src 'sha256-${scriptHash}'`,
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    "media-src 'self' data: blob:",
    `connect-src ${CONNECT_SRC}`,
    "worker-src 'self' blob:",
    "frame-src 'self' blob:",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

// The inline script must be the exact text that was hashed; "</script" inside it would end it early.
export function appDocument({ script, style, scriptHash }) {
  if (/<\/script/i.test(script)) throw new Error('the bundle contains "</script"');
  return '<!doctype html>\n<html lang="fr"><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(scriptHash)}">` +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    '<title>Orvane</title><link rel="manifest" href="manifest.json">' +
    `<style>${style}</style></head><body><div id="app"></div><script>${script}</script></body></html>\n`;
}

const MSG_OLD = 'Ce navigateur est trop ancien. Ouvrez le logiciel avec Chrome ou Edge à jour.';
const MSG_INFLATE = 'Impossible de démarrer le logiciel (décompression).';
const MSG_OTHER = 'Impossible de démarrer le logiciel.';

// Kept in ES5 so that an old browser still reaches the message that says it is too old.
function loaderScript(packed) {
  return `(function(){var D=${JSON.stringify(packed)};` +
    'function show(m){document.body.textContent=m;}' +
    `if(typeof DecompressionStream==="undefined"){show(${JSON.stringify(MSG_OLD)});return;}` +
    'try{var b=atob(D);D=null;var n=b.length,u=new Uint8Array(n);for(var i=0;i<n;i++)u[i]=b.charCodeAt(i);b=null;' +
    'var s=new Blob([u]).stream().pipeThrough(new DecompressionStream("deflate-raw"));' +
    'new Response(s).arrayBuffer().then(function(a){' +
    'try{var t=new TextDecoder("utf-8").decode(a);document.open();document.write(t);document.close();}' +
    `catch(e){show(${JSON.stringify(MSG_OTHER)});}},` +
    `function(){show(${JSON.stringify(MSG_INFLATE)});});` +
    `}catch(e){show(${JSON.stringify(MSG_OTHER)});}})();`;
}

// CARRIED: global name → text, set on the window before the document is written over the loader
// (the window outlives document.open), for parts that the application reads only when it needs them.
export function loaderDocument(packed, carried = {}) {
  const globals = Object.entries(carried).map(([name, text]) => `window.${name}=${JSON.stringify(text)};`).join('');
  return '<!doctype html>\n<html lang="fr"><head><meta charset="utf-8"><title>Orvane</title></head>' +
    '<body style="font:16px sans-serif;padding:24px">Chargement…' +
    (globals ? `<script>${globals}</script>` : '') +
    `<script>${loaderScript(packed)}</script></body></html>\n`;
}
