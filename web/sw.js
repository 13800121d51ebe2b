// The site's service worker: it keeps each build's files, so that the game plays offline too,
// and hands a page only the files of its own build.
//
// SITE, written in front of this by tools/make-site.js, names the build's version and its
// files; each version keeps them in a cache of its own, `exile-<version>`. The page is asked of
// the server first, and taken from the cache when the server fails or does not answer within
// three seconds; the build of the page that comes is noted for that page (the page tells it
// too, and its later requests name it). A page's files then come from its build's cache, and
// from the server only while its build is not kept: so a page of one build never runs with
// another's worklet or music, whether the link goes or a new build comes. Once a new build has
// taken over, the caches of builds that no open page uses any more go.
'use strict';
const CACHE = `exile-${SITE.version}`;
const PAGES = 'exile-pages';  // each open page's build, kept across restarts of the worker
const PATIENCE_MS = 3000;

self.addEventListener('install', (event) => {
  // Asked again of the server, never taken from the browser's own cache: the copies kept must
  // be this build's.
  const files = SITE.files.map((name) => new Request(name, {cache: 'no-cache'}));
  event.waitUntil(caches.open(CACHE)
                      .then((cache) => cache.addAll(files))
                      .then(() => self.skipWaiting()));
});

// ---- which page is of which build

const builds = new Map();  // client id: build
const noted = new Map();   // client id: when its build was noted here

function pageKey(id) {
  return new Request(`${self.registration.scope}?exile-page=${encodeURIComponent(id)}`);
}

function remember(id, build) {
  if (!id || !build || builds.get(id) === build) return Promise.resolve();
  builds.set(id, build);
  noted.set(id, Date.now());
  return caches.open(PAGES).then((pages) => pages.put(pageKey(id), new Response(build)));
}

async function buildOf(id) {
  if (!id) return null;
  if (!builds.has(id)) {
    const kept = await (await caches.open(PAGES)).match(pageKey(id));
    if (kept) builds.set(id, await kept.text());
  }
  return builds.get(id) ?? null;
}

// The pages no longer open are forgotten (not one noted this last minute: a page on its way
// is not open yet).
async function forgetClosed() {
  const open = new Set((await self.clients.matchAll({includeUncontrolled: true, type: 'window'})).map((c) => c.id));
  const pages = await caches.open(PAGES);
  for (const key of await pages.keys()) {
    const id = new URL(key.url).searchParams.get('exile-page');
    if (!open.has(id) && !(Date.now() - (noted.get(id) ?? 0) < 60000)) {
      builds.delete(id);
      noted.delete(id);
      await pages.delete(key);
    }
  }
}

// A page tells its build, and asks which build this worker keeps.
self.addEventListener('message', (event) => {
  const id = event.source && event.source.id;
  const told = event.data && event.data.page;
  event.waitUntil(remember(id, told).then(() => {
    if (event.source) event.source.postMessage({build: SITE.version});
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const open = await self.clients.matchAll({includeUncontrolled: true, type: 'window'});
    const pages = await caches.open(PAGES);
    const inUse = new Set([CACHE, PAGES]);
    const living = new Set(open.map((c) => c.id));
    for (const key of await pages.keys()) {
      const id = new URL(key.url).searchParams.get('exile-page');
      if (living.has(id)) {
        inUse.add(`exile-${await (await pages.match(key)).text()}`);
      } else {
        await pages.delete(key);
      }
    }
    const names = await caches.keys();
    await Promise.all(names.filter((n) => n.startsWith('exile-') && !inUse.has(n)).map((n) => caches.delete(n)));
    await self.clients.claim();
  })());
});

// ---- answers

// The server's answer, or null once it has taken longer than PATIENCE_MS or failed; `late`
// gets the answer that comes after all.
function withinPatience(request) {
  const asked = fetch(request);
  const late = asked.catch(() => null);
  const timely = Promise.race([
    asked.catch(() => null),
    new Promise((resolve) => setTimeout(() => resolve(null), PATIENCE_MS)),
  ]);
  return {timely, late};
}

async function keptIn(build, request) {
  const name = `exile-${build}`;
  if (!(await caches.has(name))) return null;
  return (await caches.open(name)).match(request, {ignoreSearch: true});
}

function buildInPage(text) {
  return /<meta name="exile-build" content="([^"]*)"/.exec(text)?.[1] || null;
}

async function page(event) {
  event.waitUntil(forgetClosed());
  const {timely, late} = withinPatience(event.request);
  const answer = await timely;
  if (answer && answer.ok) {
    await remember(event.resultingClientId, buildInPage(await answer.clone().text()) ?? SITE.version);
    return answer;
  }
  const kept = await keptIn(SITE.version, './');
  if (kept) {
    await remember(event.resultingClientId, SITE.version);
    return kept;
  }
  return answer || (await late) || Response.error();
}

async function file(event) {
  const request = event.request;
  const build = new URL(request.url).searchParams.get('build') || await buildOf(event.clientId);
  if (build) {
    const kept = await keptIn(build, request);
    if (kept) return kept;
  }
  // Not kept: the server's, or the copy this build keeps where the page is of it, or of no
  // build known.
  const {timely, late} = withinPatience(request);
  const answer = await timely;
  if (answer && answer.ok) return answer;
  if (!build || build === SITE.version) {
    const kept = await keptIn(SITE.version, request);
    if (kept) return kept;
  }
  return answer || (await late) || Response.error();
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith(request.mode === 'navigate' ? page(event) : file(event));
});
