// The site's service worker: it keeps this build's files, so that the game plays offline too.
//
// After one visit the game plays offline. Online, every file still comes from the server (its
// validators make that cheap when nothing has changed), so the next visit after a new build gets
// the new build; the kept files answer only when the server cannot be reached or fails. SITE,
// written in front of this by tools/make-site.js, names the build's version and its files: each
// version keeps them in a cache of its own, and once it has taken over, the caches of older
// versions go.
'use strict';
const CACHE = `exile-${SITE.version}`;

self.addEventListener('install', (event) => {
  // Asked again of the server, never taken from the browser's own cache: the copies kept must
  // be this build's.
  const files = SITE.files.map((name) => new Request(name, {cache: 'no-cache'}));
  event.waitUntil(caches.open(CACHE)
                      .then((cache) => cache.addAll(files))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(
                                names.filter((name) => name.startsWith('exile-') && name !== CACHE)
                                    .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The kept copy of what was asked for, or else what the server said.
function kept(request, answer) {
  return caches.open(CACHE)
      .then((cache) => cache.match(request, {ignoreSearch: true}))
      .then((copy) => copy || answer || Response.error());
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith(fetch(request).then(
      (answer) => answer.ok ? answer : kept(request, answer), () => kept(request, null)));
});
