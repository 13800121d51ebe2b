// Headless Chromium for the web tests, driven over the DevTools protocol (puppeteer-core).
//
// The site is served on the loopback address by a server of the test's own. Every page records
// what would be a fault of the site: page errors, console errors, and any request that leaves
// the test's server.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');

const repo = path.resolve(__dirname, '..', '..');
const {serve} = require(path.join(repo, 'tools', 'serve-web.js'));

// The browser: EXILE_CHROMIUM, Debian's /usr/bin/chromium, or chromium on the PATH.
function chromiumPath() {
  if (process.env.EXILE_CHROMIUM) {
    return fs.existsSync(process.env.EXILE_CHROMIUM) ? process.env.EXILE_CHROMIUM : null;
  }
  if (fs.existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim() || null;
  } catch (e) {
    return null;
  }
}

function puppeteer() {
  const modules = process.env.EXILE_NODE_MODULES || path.join(repo, 'build', 'npm', 'node_modules');
  return require(path.join(modules, 'puppeteer-core'));
}

function sharedMemoryIsSmall() {
  try {
    const shm = fs.statfsSync('/dev/shm');
    return shm.blocks * shm.bsize < 1024 * 1024 * 1024;
  } catch (e) {
    return true;
  }
}

// A fontconfig file that makes `family` the monospace font, ahead of any other installed: so
// that a check can try the page with a font of its choosing.
function monospaceIs(family) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'exile-fonts-')), 'fonts.conf');
  fs.writeFileSync(file, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test qual="any" name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>${family}</string></edit>
  </match>
</fontconfig>
`);
  return file;
}

// Starts the browser with a new empty profile. With `autoplay` the page may sound at once;
// without, sound waits for a gesture of the player's, as browsers do with a page of the web.
// With `monospace`, that font family is the page's monospace font.
async function launch({autoplay = true, monospace = null} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'exile-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`
  ];
  args.push(`--autoplay-policy=${
      autoplay ? 'no-user-gesture-required' : 'document-user-activation-required'}`);
  // A container's small /dev/shm is too little for Chromium's shared memory.
  if (sharedMemoryIsSmall()) args.push('--disable-dev-shm-usage');
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const browser = await puppeteer().launch({
    executablePath: chromiumPath(),
    ignoreDefaultArgs: true,
    args,
    headless: true,
    protocolTimeout: 120000,
    env: monospace ? {...process.env, FONTCONFIG_FILE: monospaceIs(monospace)} : process.env,
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Put into every page before its scripts: each text that the page gives assistive technology
// to read out, in order, in window.exileSpoken.
function recordSpoken() {
  window.exileSpoken = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      if (change.target.id !== 'spoken') continue;
      for (const node of change.addedNodes) window.exileSpoken.push(node.textContent);
    }
  }).observe(document, {childList: true, subtree: true});
}

// A fresh page of the site in a context of its own. `faults` collects what went wrong; `tap`, a
// function, runs in the page before the page's own scripts; `before(page)` runs here before the
// page is loaded; `emulate` (puppeteer's device description: a phone's screen, touch, user
// agent) stands in for `viewport`.
async function openPage(browser, url, {
  tap = null,
  before = null,
  viewport =
  {
    width: 1024, height: 768
  },
  emulate = null
} = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const faults = [];
  page.on('pageerror', (e) => faults.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') faults.push(`console error: ${m.text()}`);
  });
  page.on('request', (r) => {
    if (!r.url().startsWith(url) && !r.url().startsWith('data:'))
      faults.push(`request elsewhere: ${r.url()}`);
  });
  if (emulate) {
    await page.emulate(emulate);
  } else {
    await page.setViewport(viewport);
  }
  await page.evaluateOnNewDocument(recordSpoken);
  if (tap) await page.evaluateOnNewDocument(tap);
  if (before) await before(page);
  await page.goto(url);
  const session = await page.createCDPSession();
  // Runs `fn(...args)` in the page as the page's own script would, with no gesture of the
  // player's: puppeteer's evaluations count as one, and would let the page's sound start.
  async function quietly(fn, ...args) {
    const {result, exceptionDetails} = await session.send('Runtime.evaluate', {
      expression: `(${fn})(...${JSON.stringify(args)})`,
      userGesture: false,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.text);
    return result.value;
  }
  return {page, faults, quietly, session, close: () => context.close()};
}

// Waits until the game waits for input or has ended, with everything it wrote drawn. The bound
// only stops a page that never settles: six pages loading the game at once on a loaded two-core
// machine took over 20 s, and a slow page is no failure of the game's.
async function settled(page, timeout = 120000) {
  await page.waitForFunction(
      () => ['waiting', 'ended'].includes(document.body.dataset.state), {timeout, polling: 20});
  return page.evaluate(() => document.body.dataset.state);
}

// The terminal's rows as the page draws them, each without its trailing blanks.
async function drawnText(page) {
  return page.evaluate(
      () => Array.from(
          document.querySelector('.xterm-rows').children,
          (row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()));
}

// The terminal's rows as assistive technology reads them. The terminal refreshes them at most
// once a second.
async function readableText(page) {
  return page.evaluate(
      () => Array.from(
          document.querySelectorAll('.xterm-accessibility-tree [role="listitem"]'),
          (row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()));
}

// Presses one key, with Ctrl held for "Control+KEY".
async function press(page, key) {
  const held = /^Control\+(.)$/.exec(key);
  if (!held) return page.keyboard.press(key);
  await page.keyboard.down('Control');
  await page.keyboard.press(held[1]);
  await page.keyboard.up('Control');
}

// Pastes text into the terminal, as the browser hands a paste to the page. With `repeat`, the
// text is made in the page: `repeat` copies of it, then `then`.
async function paste(page, text, {repeat = 1, then = ''} = {}) {
  await page.evaluate((unit, repeat, then) => {
    const clipboard = new DataTransfer();
    clipboard.setData('text/plain', unit.repeat(repeat) + then);
    document.querySelector('.xterm-helper-textarea')
        .dispatchEvent(
            new ClipboardEvent('paste', {clipboardData: clipboard, bubbles: true, cancelable: true}));
  }, text, repeat, then);
}

// Types text as keys (a line of characters, then Enter), or pastes it when it holds more than
// one line or no line end; Ctrl-D follows when `end` is asked: the end of input.
async function type(page, text, {end = false} = {}) {
  const lines = text.split('\n');
  if (lines.length === 2 && lines[1] === '') {
    // A tab is Ctrl-I, as on a terminal: the Tab key leaves the terminal for the page's controls.
    const pieces = lines[0].split('\t');
    for (let i = 0; i < pieces.length; ++i) {
      if (i > 0) await press(page, 'Control+i');
      await page.keyboard.type(pieces[i]);
    }
    await page.keyboard.press('Enter');
  } else if (text !== '') {
    await paste(page, text);
  }
  if (end) {
    const presses = text !== '' && !text.endsWith('\n') ? 2 : 1;  // the first sends a line without its end
    for (let i = 0; i < presses; ++i) await press(page, 'Control+d');
  }
}

module.exports = {
  repo,
  serve,
  chromiumPath,
  launch,
  openPage,
  settled,
  drawnText,
  readableText,
  press,
  paste,
  type
};
