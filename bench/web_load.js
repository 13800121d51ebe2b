// How long the web page takes from the start of its loading to the title's prompt on the
// screen, in headless Chromium: the median of LOADS fresh loads, each in a browser context of
// its own (nothing cached), from a server on the loopback address.
//
//   node bench/web_load.js SITE_DIR LOADS      prints `web_load_ms: VALUE`
'use strict';
const path = require('path');
const web = require(path.join(__dirname, '..', 'tests', 'web', 'browser.js'));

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

async function main() {
  const [site, loads] = process.argv.slice(2);
  const server = await web.serve(site);
  const {browser, close} = await web.launch();
  const times = [];
  try {
    for (let i = 0; i < Number(loads); ++i) {
      const {page, faults, close: closePage} =
          await web.openPage(browser, server.url, {tap: notePrompt});
      await page.waitForFunction(() => window.exileBenchPromptMs !== undefined, {timeout: 30000});
      times.push(await page.evaluate(() => window.exileBenchPromptMs));
      if (faults.length > 0) throw new Error(faults.join('; '));
      await closePage();
    }
  } finally {
    await close();
    await server.close();
  }
  times.sort((a, b) => a - b);
  const mid = times.length >> 1;
  const median = times.length % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
  console.log(`web_load_ms: ${median.toFixed(1)}`);
}

main().catch((e) => {
  console.error(`bench/web_load.js: ${e.stack || e}`);
  process.exit(1);
});
