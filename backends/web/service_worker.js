// Keeps the page's files so the game starts and plays with no network.
// The build writes the version and each file's SHA-256 from the files'
// contents: a new build is a new cache, installed beside the old one, which
// goes once it takes over.
'use strict';

const VERSION = '@KORVANIX_CACHE_VERSION@';
const CACHE = 'korvanix-' + VERSION;
const FILES = [@KORVANIX_CACHE_FILES@];
const DIGESTS = {@KORVANIX_CACHE_DIGESTS@};

const hex = (buffer) => Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

async function isThisVersion(response, file) {
  if (!response.ok) return false;
  const bytes = await response.clone().arrayBuffer();
  return hex(await crypto.subtle.digest('SHA-256', bytes)) === DIGESTS[file];
}

// The page itself is asked for as the folder; it is kept under both names.
const requestName = (file) => (file === 'index.html' ? './' : file);

// One file as this version has it: the copy the page has just loaded, from
// the browser's HTTP cache, so a first visit downloads nothing twice; else
// a fresh one from the server. Every copy is checked against the digest,
// so a stale HTTP cache never puts an old file beside a new one, and a
// server that already holds another version fails the install (its own
// worker follows).
async function fetchThisVersion(file) {
  for (const name of new Set([requestName(file), file])) {
    try {
      const kept = await fetch(name, { cache: 'only-if-cached', mode: 'same-origin' });
      if (await isThisVersion(kept, file)) return kept;
    } catch (error) {
      // Not in the browser's cache.
    }
  }
  const fresh = await fetch(requestName(file), { cache: 'reload' });
  if (!await isThisVersion(fresh, file)) throw new Error(file + ' on the server is not version ' + VERSION);
  return fresh;
}

// Every file is had before any is kept: an install that fails leaves no
// half-filled cache behind.
async function install() {
  const responses = await Promise.all(FILES.map(fetchThisVersion));
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(FILES.map((file, i) => cache.put(file, responses[i].clone())));
    await cache.put('./', responses[FILES.indexOf('index.html')]);
  } catch (error) {
    await caches.delete(CACHE);
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(install().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('korvanix-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's own files come from the cache; anything else, or a file
  // the cache lost, from the network.
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
