// How the site reaches the player, in headless Chromium: loading, 304s, offline play, new builds.
//
// Each check serves a copy of the site of its own, on a port of its own, so that what the
// browser keeps of one never meets another.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const web = require('./browser.js');
const {named} = require('./check_helpers.js');

// A copy of the site, served; `answers` collects the status of every request from `record()`
// on.
async function siteOfOwn(site) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exile-site-'));
  const copy = path.join(dir, 'site');
  fs.cpSync(fs.realpathSync(site), copy, {recursive: true, preserveTimestamps: true});
  const served = await web.serve(copy);
  const own = {dir: copy, url: served.url, answers: null};
  served.server.on('request', (request, response) => {
    response.on('finish', () => {
      if (own.answers) own.answers.push({url: request.url, status: response.statusCode});
    });
  });
  own.record = () => own.answers = [];
  // The server goes, as when the network does.
  own.stop = () => served.close();
  own.remove = async () => {
    await served.close();
    fs.rmSync(dir, {recursive: true, force: true});
  };
  return own;
}

// Makes the site again from its own files, as a new build would, with `mark` in its page.
function rebuild(own, mark) {
  const names = fs.readdirSync(own.dir).filter((n) => n !== 'sw.js' && !/\.(br|gz)$/.test(n));
  const page = path.join(path.dirname(own.dir), 'index.html');
  fs.writeFileSync(page, fs.readFileSync(path.join(own.dir, 'index.html'), 'utf8')
                             .replace('</body>', `<!-- ${mark} -->\n</body>`));
  const files = names.map((n) => n === 'index.html' ? `${page}=index.html` : path.join(own.dir, n));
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

async function withOwnSite(browser, site, body) {
  const own = await siteOfOwn(site);
  const {page, faults, close} = await web.openPage(browser, own.url);
  try {
    await web.settled(page);
    await body(page, own);
    if (faults.length > 0) throw new Error(faults.join('; '));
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
    results.push(await named('the page is installable as an app', () => installable(browser, site)));
    return results;
  } finally {
    await close();
  }
}

module.exports = {run};
