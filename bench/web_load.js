// How long the web page takes to load up to the title's prompt, here and on a slow link.
//
//   node bench/web_load.js SITE_DIR LOADS SLOW_LOADS
//       prints web_load_ms, web_transfer_bytes, web_slow_link_ms, web_slow_link_sound_ms,
//       web_slow_phone_ms, web_phone_cpu_ms and web_rotate_ms
//
// Each figure is the median of fresh loads in headless Chromium, each in a browser context of
// its own (nothing cached), from tools/serve-web.js on the loopback address. The slow link is
// Chromium's emulation (SLOW_LINK); on it the bytes that travel until the prompt are counted as
// the server sent them, and the time from the prompt to the title song's first sound at the
// speakers is measured with the browser allowed to sound at once. A modest phone is a 390 by
// 844 touch screen with the CPU slowed four times (PHONE_CPU): the prompt on the slow link
// and with no link limit, and a turn of the phone, from its resize to the frame after the
// page has laid itself out again (the slower of the reading view and the grid).
'use strict';
const fs = require('fs');
const path = require('path');
const web = require(path.join(__dirname, '..', 'tests', 'web', 'browser.js'));

const SLOW_LINK = {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8,
                   uploadThroughput: 1.6e6 / 8};

// Put into the page before its scripts: notes the time of the first frame drawn after the game
// first waits for input, which is at the title's prompt.
function notePrompt() {
  new MutationObserver((changes, observer) => {
    if (document.body?.dataset.state !== 'waiting') return;
    observer.disconnect();
    requestAnimationFrame(() => {
      window.exileBenchPromptMs = performance.now();
    });
  }).observe(document, {attributes: true, subtree: true, attributeFilter: ['data-state']});
}

// Put into the page before its scripts: notes the time when the sound going to the speakers is
// first other than silence.
function noteSound() {
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function(target, ...rest) {
    if (target instanceof AudioDestinationNode && !window.exileBenchListening) {
      window.exileBenchListening = true;
      const analyser = new AnalyserNode(target.context, {fftSize: 256});
      connect.call(this, analyser);
      const samples = new Float32Array(analyser.fftSize);
      const look = () => {
        analyser.getFloatTimeDomainData(samples);
        if (samples.some((v) => v !== 0))
          window.exileBenchSoundMs = performance.now();
        else
          setTimeout(look, 2);
      };
      look();
    }
    return connect.call(this, target, ...rest);
  };
}

const PHONE_CPU = 4;
const PHONE = {
  viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
      'Chrome/120.0.0.0 Mobile Safari/537.36',
};
const SIDEWAYS = {...PHONE, viewport: {...PHONE.viewport, width: 844, height: 390}};

// Put into the page before its scripts: for each resize, the time from it to the frame after
// the page has laid itself out again, in window.exileBenchTurns.
function noteTurns() {
  window.exileBenchTurns = [];
  window.addEventListener('resize', () => {
    const from = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => {
      window.exileBenchTurns.push(performance.now() - from);
    }));
  }, true);
}

async function phoneLoad(browser, url, link) {
  const {page, faults, close} = await web.openPage(browser, url, {
    emulate: PHONE,
    before: async (page) => {
      const early = await page.createCDPSession();
      await early.send('Emulation.setCPUThrottlingRate', {rate: PHONE_CPU});
      if (link) {
        await early.send('Network.enable');
        await early.send('Network.setCacheDisabled', {cacheDisabled: true});
        await early.send('Network.emulateNetworkConditions', link);
      }
    },
    tap: notePrompt,
  });
  try {
    await page.waitForFunction(() => window.exileBenchPromptMs !== undefined,
                               {timeout: 120000, polling: 10});
    if (faults.length > 0) throw new Error(faults.join('; '));
    return await page.evaluate(() => window.exileBenchPromptMs);
  } finally {
    await close();
  }
}

// Turns of the phone at the title, upright to sideways and back, in the reading view and in
// the grid: the slower view's median.
async function turns(browser, url, count) {
  const {page, faults, close} = await web.openPage(browser, url, {emulate: PHONE, tap: noteTurns});
  try {
    await web.settled(page);
    const session = await page.createCDPSession();
    await session.send('Emulation.setCPUThrottlingRate', {rate: PHONE_CPU});
    const medians = [];
    for (const reading of [true, false]) {
      if (await page.evaluate(() => document.body.classList.contains('reading')) !== reading)
        await page.click('#view');
      await new Promise((r) => setTimeout(r, 300));
      await page.evaluate(() => window.exileBenchTurns = []);
      for (let i = 0; i < count; ++i) {
        await page.emulate(i % 2 ? PHONE : SIDEWAYS);
        await page.waitForFunction((n) => window.exileBenchTurns.length > n, {timeout: 30000}, i);
        await new Promise((r) => setTimeout(r, 200));
      }
      const times = await page.evaluate(() => window.exileBenchTurns);
      medians.push(median(times));
      if (process.env.EXILE_BENCH_DEBUG) console.error(reading ? "reading" : "grid", times.map((t) => t.toFixed(0)).join(" "));
    }
    if (faults.length > 0) throw new Error(faults.join('; '));
    return Math.max(...medians);
  } finally {
    await close();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function fastLoad(browser, url) {
  const {page, faults, close} = await web.openPage(browser, url, {tap: notePrompt});
  try {
    await page.waitForFunction(() => window.exileBenchPromptMs !== undefined, {timeout: 30000});
    if (faults.length > 0) throw new Error(faults.join('; '));
    return await page.evaluate(() => window.exileBenchPromptMs);
  } finally {
    await close();
  }
}

// The bytes of every request that arrived by `until` (a wall-clock time in milliseconds): a
// request finished by then counts whole, one still coming counts what came of it.
function bytesBy(events, until) {
  let offset = null;  // wall clock less the protocol's monotonic clock, in milliseconds
  const requests = new Map();
  for (const {method, params} of events) {
    if (method === 'Network.requestWillBeSent' && offset === null)
      offset = params.wallTime * 1000 - params.timestamp * 1000;
    if (!requests.has(params.requestId)) requests.set(params.requestId, {chunks: [], done: null});
    const r = requests.get(params.requestId);
    if (method === 'Network.responseReceived')
      r.chunks.push({at: params.timestamp, bytes: params.response.encodedDataLength || 0});
    else if (method === 'Network.dataReceived')
      r.chunks.push({at: params.timestamp, bytes: params.encodedDataLength});
    else if (method === 'Network.loadingFinished')
      r.done = {at: params.timestamp, bytes: params.encodedDataLength};
  }
  const by = (until - offset) / 1000;
  let total = 0;
  for (const r of requests.values()) {
    if (r.done && r.done.at <= by)
      total += r.done.bytes;
    else
      total += r.chunks.filter((c) => c.at <= by).reduce((sum, c) => sum + c.bytes, 0);
  }
  return total;
}

async function slowLoad(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const faults = [];
    page.on('pageerror', (e) => faults.push(`page error: ${e.message}`));
    page.on('console', (m) => {
      if (m.type() === 'error') faults.push(`console error: ${m.text()}`);
    });
    const session = await page.createCDPSession();
    const events = [];
    for (const method of ['Network.requestWillBeSent', 'Network.responseReceived',
                          'Network.dataReceived', 'Network.loadingFinished']) {
      session.on(method, (params) => events.push({method, params}));
    }
    await session.send('Network.enable');
    await session.send('Network.setCacheDisabled', {cacheDisabled: true});
    await session.send('Network.emulateNetworkConditions', SLOW_LINK);
    await page.evaluateOnNewDocument(notePrompt);
    await page.evaluateOnNewDocument(noteSound);
    await page.goto(url);
    await page.waitForFunction(() => window.exileBenchPromptMs !== undefined,
                               {timeout: 60000, polling: 10});
    await page.waitForFunction(() => window.exileBenchSoundMs !== undefined,
                               {timeout: 60000, polling: 10});
    const {origin, prompt, sound} = await page.evaluate(() => ({
      origin: performance.timeOrigin,
      prompt: window.exileBenchPromptMs,
      sound: window.exileBenchSoundMs,
    }));
    if (faults.length > 0) throw new Error(faults.join('; '));
    return {ms: prompt, bytes: bytesBy(events, origin + prompt), soundMs: sound - prompt};
  } finally {
    await context.close();
  }
}

async function main() {
  const [site, loads, slowLoads] = process.argv.slice(2);
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`no site in ${site}`);
  const server = await web.serve(site);
  const {browser, close} = await web.launch({autoplay: true});
  const times = [], slow = [], slowPhone = [], phoneCpu = [];
  let turned = null;
  try {
    for (let i = 0; i < Number(loads); ++i) times.push(await fastLoad(browser, server.url));
    for (let i = 0; i < Number(slowLoads); ++i) slow.push(await slowLoad(browser, server.url));
    for (let i = 0; i < Number(slowLoads); ++i) slowPhone.push(await phoneLoad(browser, server.url, SLOW_LINK));
    for (let i = 0; i < Number(loads); ++i) phoneCpu.push(await phoneLoad(browser, server.url, null));
    turned = await turns(browser, server.url, 2 * Number(slowLoads) + 2);
  } finally {
    await close();
    await server.close();
  }
  const lines = [
    `web_load_ms: ${median(times).toFixed(1)}`,
    `web_transfer_bytes: ${Math.round(median(slow.map((s) => s.bytes)))}`,
    `web_slow_link_ms: ${median(slow.map((s) => s.ms)).toFixed(1)}`,
    `web_slow_link_sound_ms: ${median(slow.map((s) => s.soundMs)).toFixed(1)}`,
    `web_slow_phone_ms: ${median(slowPhone).toFixed(1)}`,
    `web_phone_cpu_ms: ${median(phoneCpu).toFixed(1)}`,
    `web_rotate_ms: ${turned.toFixed(1)}`,
  ];
  fs.writeSync(1, lines.join('\n') + '\n');
}

main().catch((e) => {
  console.error(`bench/web_load.js: ${e.stack || e}`);
  process.exit(1);
});
