// Sharing a script in the page's address: `#source=` and the text through encodeURIComponent, or for a
// long script `#deflate=` and the raw-deflated UTF-8 text in URL-safe base64 (the browser's own
// CompressionStream, no library).

// Beyond this many characters of encoded text a link is compressed.
export const longLink = 2000;

const toBase64Url = (bytes) => {
  let binary = '';
  for (let index = 0; index < bytes.length; index += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
};

const fromBase64Url = (text) => {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (character) => character.charCodeAt(0));
};

async function through(stream, bytes) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

// The fragment (with its `#`) that carries `source`.
export async function fragmentFor(source) {
  const plain = `#source=${encodeURIComponent(source)}`;
  if (plain.length <= longLink || typeof CompressionStream !== 'function') return plain;
  const packed = await through(new CompressionStream('deflate-raw'), new TextEncoder().encode(source));
  return `#deflate=${toBase64Url(packed)}`;
}

// The script a fragment carries, or null when it carries none; throws on a damaged link.
export async function sourceFrom(fragment) {
  const hash = fragment.startsWith('#') ? fragment.slice(1) : fragment;
  if (hash.startsWith('source=')) return decodeURIComponent(hash.slice('source='.length));
  if (hash.startsWith('deflate=')) {
    const bytes = await through(new DecompressionStream('deflate-raw'), fromBase64Url(hash.slice('deflate='.length)));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  }
  return null;
}
