// How the site reaches the player, in headless Chromium: loading, 304s, offline play, new builds.
//
// Each check serves a copy of the site of its own, on a port of its own, so that what the
// browser keeps of one never meets another.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const {execFileSync} = require('child_process');
const web = require('./browser.js');
const {named} = require('./check_helpers.js');

// A copy of the site, served; `answers` collects the status of every request from `record()`
// on. The browser reaches it through a door of the test's own in front of the site's server,
// which can refuse some files (`refuse`: a set of paths, answered 503) or stop answering at all
// (`hang`), as a broken server or link does.
async function siteOfOwn(site) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exile-site-'));
  const copy = path.join(dir, 'site');
  fs.cpSync(fs.realpathSync(site), copy, {recursive: true, preserveTimestamps: true});
  const served = await web.serve(copy);
  const own = {dir: copy, answers: null, refuse: new Set(), hang: false};
  served.server.on('request', (request, response) => {
    response.on('finish', () => {
      if (own.answers) own.answers.push({url: request.url, status: response.statusCode});
    });
  });
  const held = [];
  const door = http.createServer((request, response) => {
    if (own.hang) return held.push(response);
    if (own.refuse.has(request.url.replace(/\?.*/, ''))) {
      response.writeHead(503, {'Content-Type': 'text/plain'});
      return response.end('refused by the test\n');
    }
    const {hostname, port} = new URL(served.url);
    const ahead = http.request({hostname, port, path: request.url, method: request.method,
                                headers: request.headers}, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    ahead.on('error', () => response.destroy());
    request.pipe(ahead);
  });
  await new Promise((resolve) => door.listen(0, '127.0.0.1', resolve));
  own.url = `http://127.0.0.1:${door.address().port}/`;
  own.record = () => own.answers = [];
  const closeDoor = () => new Promise((done) => {
    for (const response of held.splice(0)) response.destroy();
    door.close(done);
    door.closeAllConnections();
  });
  // The server goes, as when the network does.
  own.stop = async () => {
    await closeDoor();
    await served.close();
  };
  own.remove = async () => {
    await own.stop();
    fs.rmSync(dir, {recursive: true, force: true});
  };
  return own;
}

// Makes the site again from its own files, as a new build would, with `mark` in its page and
// in its music's script (which then sets window.exileMusicBuild to it).
function rebuild(own, mark) {
  const names = fs.readdirSync(own.dir).filter((n) => n !== 'sw.js' && !/\.(br|gz)$/.test(n));
  const changed = {
    'index.html': (text) => text.replace('</body>', `<!-- ${mark} -->\n</body>`),
    'exile_music.js': (text) => text.replace(/(\nwindow\.exileMusicBuild = .*)?$/,
                                             `\nwindow.exileMusicBuild = ${JSON.stringify(mark)};\n`),
  };
  const files = names.map((n) => {
    if (!changed[n]) return path.join(own.dir, n);
    const to = path.join(path.dirname(own.dir), n);
    fs.writeFileSync(to, changed[n](fs.readFileSync(path.join(own.dir, n), 'utf8')));
    return `${to}=${n}`;
  });
  execFileSync(process.execPath, [path.join(web.repo, 'tools', 'make-site.js'), own.dir,
                                  path.join(web.repo, 'web', 'sw.js'), ...files]);
}

// Waits until the site's service worker controls the page, and gives the caches it keeps.
async function keptForOffline(page) {
  return page.evaluate(async () => {
    const controlled = () => navigator.serviceWorker.controller !== null;
    for (const until = Date.now() + 30000; !controlled();) {
      if (Date.now() > until) throw new Error('no service worker takes the page');
      await new Promise((r) => setTimeout(r, 50));
    }
    return caches.keys();
  });
}

// Plays a short game to its end: a new character, straight to the gate.
async function playToTheEnd(page) {
  for (const line of ['1\n', '0\n', '0\n', '\n', 'Wild Harbor\n', '\n']) {
    await web.type(page, line);
    await web.settled(page);
  }
  await web.type(page, '\n');
  if (await web.settled(page) !== 'ended') throw new Error('the game has not ended');
}

async function withOwnSite(browser, site, body, {first = null, expected = null} = {}) {
  const own = await siteOfOwn(site);
  if (first) first(own);
  const {page, faults, close} = await web.openPage(browser, own.url);
  try {
    await web.settled(page);
    await body(page, own);
    const unexpected = faults.filter((f) => !expected || !expected.test(f));
    if (unexpected.length > 0) throw new Error(unexpected.join('; '));
  } finally {
    await close();
    await own.remove();
  }
}

// Notes every text of the line below the terminal and every value of the bar while loading:
// put into the page before its scripts.
function noteLoading() {
  window.exileLoadingSeen = [];
  new MutationObserver(() => {
    const bar = document.getElementById('loading');
    const status = document.getElementById('status');
    if (!bar || !status) return;
    window.exileLoadingSeen.push(
        {text: status.textContent, value: bar.value, max: bar.max, hidden: bar.hidden});
  }).observe(document, {subtree: true, childList: true, characterData: true, attributes: true});
}

async function progress(browser, site) {
  const own = await siteOfOwn(site);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.setCacheDisabled', {cacheDisabled: true});
    await session.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8
    });
    await page.evaluateOnNewDocument(noteLoading);
    await page.goto(own.url);
    await web.settled(page, 60000);
    const seen = await page.evaluate(() => window.exileLoadingSeen);
    const percents = [...new Set(seen.map((s) => /… ([0-9]+)%$/.exec(s.text)?.[1])
                                     .filter((p) => p !== undefined).map(Number))];
    if (percents.length < 3) {
      throw new Error(`the progress shown while loading: ${JSON.stringify(seen.map((s) => s.text))}`);
    }
    if (percents.some((p, i) => p > 100 || (i > 0 && p < percents[i - 1])))
      throw new Error(`the progress goes ${percents.join(', ')}`);
    const bar = seen.filter((s) => !s.hidden && s.max > 1).map((s) => s.value / s.max);
    if (bar.length < 3 || bar.some((v, i) => i > 0 && v < bar[i - 1]))
      throw new Error(`the bar goes ${bar.join(', ')}`);
    const after = await page.evaluate(() => document.getElementById('loading').hidden);
    if (!after) throw new Error('the bar stays once the game runs');
  } finally {
    await context.close();
    await own.remove();
  }
}

// On a second visit the page is asked of the server (and answered 304), and the rest comes
// from what the build keeps: nothing travels whole.
async function second(page, own) {
  await keptForOffline(page);
  own.record();
  await page.reload();
  await web.settled(page);
  await page.evaluate(() => Module.exileAudio.arrived);
  const files = new Set(own.answers.map((a) => a.url.replace(/\?.*/, '')));
  if (!files.has('/')) throw new Error('the page is not asked for again');
  for (const kept of ['/page.js', '/xterm.js', '/exile.js', '/exile.wasm', '/exile.data',
                      '/exile_music.wasm']) {
    if (files.has(kept)) throw new Error(`${kept} is asked of the server, not taken from what is kept`);
  }
  const full = own.answers.filter((a) => a.status !== 304);
  if (full.length > 0)
    throw new Error(`on the second visit: ${full.map((a) => `${a.url} ${a.status}`).join(', ')}`);
}

async function offline(page, own) {
  await keptForOffline(page);
  await own.stop();
  await page.setOfflineMode(true);
  await page.reload();
  await web.settled(page);
  await page.evaluate(() => Module.exileAudio.arrived);
  await playToTheEnd(page);
}

async function newBuild(page, own) {
  const before = await keptForOffline(page);
  rebuild(own, 'the next build');
  await page.reload();
  await web.settled(page);
  const html = await page.content();
  if (!html.includes('the next build')) throw new Error('the next visit shows the old build');
  // The new build's service worker takes over and keeps the new build in place of the old.
  const builds = async () => (await page.evaluate(() => caches.keys())).filter((n) => n !== 'exile-pages');
  const old = before.filter((n) => n !== 'exile-pages');
  let kept = old;
  for (const until = Date.now() + 30000; kept.length !== 1 || kept[0] === old[0];) {
    if (Date.now() > until) throw new Error(`the builds kept: ${old} before, ${kept} after`);
    await new Promise((r) => setTimeout(r, 100));
    kept = await builds();
  }
  await own.stop();
  await page.setOfflineMode(true);
  await page.reload();
  await web.settled(page);
  if (!(await page.content()).includes('the next build'))
    throw new Error('offline, the old build is played');
}

// A file that fails is asked for again, and the game plays; one that fails again is named
// below the terminal with a Retry, which plays the game once the file can be had.
const LOST = ['/xterm.js', '/page.js', '/exile.js', '/exile.wasm', '/exile.data'];

async function lostFile(browser, site, lost, times) {
  const own = await siteOfOwn(site);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const faults = [];
    page.on('pageerror', (e) => faults.push(`page error: ${e.message}`));
    let refused = 0;
    const door = own.url.replace(/\/$/, '');
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().replace(/\?.*/, '') === door + lost && refused < times) {
        ++refused;
        request.abort('connectionreset');
      } else {
        request.continue();
      }
    });
    await page.goto(own.url);
    if (times === 1) {
      if (await web.settled(page, 60000) !== 'waiting') throw new Error('the game does not start');
    } else {
      await page.waitForFunction(() => document.body.dataset.state === 'failed', {timeout: 60000})
          .catch(async () => {
            throw new Error(`the line below reads ${JSON.stringify(await page.$eval('#status', (s) => s.textContent))}`);
          });
      const said = await page.$eval('#status', (s) => s.textContent);
      const name = lost.slice(1);
      if (!said.includes(`${name} did not arrive`)) throw new Error(`the line below reads ${JSON.stringify(said)}`);
      times = 0;  // the file can be had again
      await Promise.all([page.waitForNavigation(), page.click('#retry')]);
      if (await web.settled(page, 60000) !== 'waiting') throw new Error('Retry does not start the game');
    }
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await context.close();
    await own.remove();
  }
}

async function lostFiles(browser, site) {
  const results = [];
  for (const lost of LOST) {
    results.push(await named(`${lost.slice(1)} lost once is asked for again`, () => lostFile(browser, site, lost, 1)));
    results.push(await named(`${lost.slice(1)} lost for good is named, and Retry plays`,
                             () => lostFile(browser, site, lost, 1000)));
  }
  return results;
}

// After one visit, a server that takes connections and never answers: the kept copy plays.
async function hungServer(page, own) {
  await keptForOffline(page);
  own.hang = true;
  const started = Date.now();
  await page.reload({waitUntil: 'domcontentloaded', timeout: 60000});
  if (await web.settled(page, 60000) !== 'waiting') throw new Error('the game does not start');
  console.log(`with the server hung, the title came ${Date.now() - started} ms after the reload`);
  await playToTheEnd(page);
}

// A new build's page whose music cannot be had from the server: the old build's music, kept,
// is not taken in its place.
async function buildsApart(page, own) {
  await keptForOffline(page);
  await page.evaluate(() => Module.exileAudio.arrived);
  const before = await page.evaluate(() => window.exileMusicBuild ?? null);
  if (before !== 'build A') throw new Error(`build A plays the music of ${before}`);
  rebuild(own, 'build B');
  own.refuse.add('/exile_music.js');
  own.refuse.add('/exile_music.wasm');
  await page.reload();
  await web.settled(page);
  if (!(await page.content()).includes('build B')) throw new Error('the next visit shows the old build');
  await page.evaluate(() => Module.exileAudio.arrived);
  const music = await page.evaluate(() => window.exileMusicBuild ?? null);
  if (music !== null) throw new Error(`the page of build B plays the music of ${music}`);

}

// A page of one build open while a new build is kept (from another tab): the page offers a
// reload, and still has its own build's files.
async function newVersionLine(page, own) {
  await keptForOffline(page);
  rebuild(own, 'build C');
  const other = await page.browserContext().newPage();
  try {
    await other.goto(own.url);
    await web.settled(other);
    await page.bringToFront();
    await page.waitForFunction(() => !document.getElementById('update').hidden,
                               {timeout: 30000, polling: 100})
        .catch(() => {
          throw new Error('the old page does not say that a new version is here');
        });
    const line = await page.$eval('#update', (u) => u.textContent.trim());
    if (!/new version/i.test(line) || !/reload/.test(line)) throw new Error(`the line reads ${JSON.stringify(line)}`);
    const mine = await page.evaluate(() => document.querySelector('meta[name="exile-build"]').content);
    const kept = await page.evaluate(() => caches.keys());
    if (!kept.includes(`exile-${mine}`)) throw new Error(`the old page's build is no longer kept: ${kept}`);
    if (await other.evaluate(() => document.getElementById('update').hidden) !== true)
      throw new Error('the new page says that a new version is here');
    await Promise.all([page.waitForNavigation(), page.click('#update a')]);
    await web.settled(page);
    if (!(await page.content()).includes('build C')) throw new Error('the reload shows the old build');
  } finally {
    await other.close();
  }
}

// Browsers install no app from a private window, which is what every other check plays in: this
// one plays in the browser's own profile (a fresh one, made for the test run).
async function installable(browser, site) {
  const own = await siteOfOwn(site);
  const page = await browser.defaultBrowserContext().newPage();
  const faults = [];
  page.on('pageerror', (e) => faults.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') faults.push(`console error: ${m.text()}`);
  });
  try {
    await page.goto(own.url);
    await web.settled(page);
    await keptForOffline(page);
    const session = await page.createCDPSession();
    const {errors, parsed} = await session.send('Page.getAppManifest');
    if (errors.length > 0 || !parsed) throw new Error(`the manifest: ${JSON.stringify(errors)}`);
    const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
    if (installabilityErrors.length > 0)
      throw new Error(`not installable: ${JSON.stringify(installabilityErrors)}`);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await page.close();
    await own.remove();
  }
}

async function run(url, site) {
  const {browser, close} = await web.launch();
  try {
    const results = [];
    const check = async (name, body) =>
        results.push(await named(name, () => withOwnSite(browser, site, body)));
    results.push(await named('while the game loads on a slow link, the page shows how far it has come',
                             () => progress(browser, site)));
    await check('a second visit is answered with 304s', second);
    await check('after one visit the game plays offline', offline);
    await check('a new build is taken on the next visit, and kept for offline play', newBuild);
    await check('after one visit a server that never answers gives the kept copy', hungServer);
    results.push(await named('a page of a new build never takes the old build\'s music',
                             () => withOwnSite(browser, site, buildsApart, {
                               first: (own) => rebuild(own, 'build A'),
                               expected: /the music cannot play|status of 503/,
                             })));
    await check('a page open while a new build is kept offers a reload, and keeps its own build',
                newVersionLine);
    if (!process.env.EXILE_QUICK) results.push(...await lostFiles(browser, site));
    results.push(await named('the page is installable as an app', () => installable(browser, site)));
    return results;
  } finally {
    await close();
  }
}

module.exports = {run};
