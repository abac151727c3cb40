// The game's service worker: after one visit the game starts and plays with no network.
// tools/web/finish-site fills in the build's version and the files it keeps.
//   - Installing keeps every file of the build in a cache named after the build. The
//     files are revalidated, not fetched again: what the page has just downloaded comes
//     from the browser's own cache when the server says it is unchanged.
//   - A new build's worker waits (no skipWaiting): it takes over when every page of the
//     game has been closed, so an update takes effect on the next start, never in the
//     middle of a puzzle. Taking over, it drops the caches of older builds.
//   - The build's files come from the cache. The school's settings file
//     (little-puzzles.conf) is asked of the server first, so a change reaches the
//     tablets at their next start, and comes from the cache when offline. Anything else
//     of this site is fetched and kept for the next time.
'use strict';
const VERSION = '@LP_VERSION@';
const FILES = @LP_FILES@;
const CACHE = 'little-puzzles-' + VERSION;
const SETTINGS = 'little-puzzles.conf';

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' })))
      // The school's settings file too, where there is one, for a start with no network.
      .then(() => cache.add(new Request(SETTINGS, { cache: 'no-cache' })).catch(() => {}))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('little-puzzles-') && n !== CACHE).map((n) => caches.delete(n)))));
});

// Keeps a good answer to `request` in the build's cache.
function keep(request, response) {
  if (response.ok && response.type === 'basic') {
    const copy = response.clone();
    caches.open(CACHE).then((cache) => cache.put(request, copy));
  }
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.endsWith('/' + SETTINGS)) {
    event.respondWith(fetch(request).then((r) => keep(request, r), () =>
      caches.match(request).then((hit) => hit || new Response('', { status: 404 }))));
    return;
  }
  // A page's address may carry options (?puzzle=...): the page itself is the same file.
  const lookup = request.mode === 'navigate' ? caches.match(request, { ignoreSearch: true }) : caches.match(request);
  event.respondWith(lookup.then((hit) => hit || fetch(request).then((r) => keep(request, r))));
});
