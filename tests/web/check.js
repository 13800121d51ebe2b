// The web page in headless Chromium, one CTest test for each mode.
//
//   node check.js games SITE_DIR          every transcript case without a set-up of its own
//   node check.js music SITE_DIR RENDER   the songs (RENDER: the native renderer of the songs)
//   node check.js page SITE_DIR           the terminal, the end of a game, the page's loading
//   node check.js input SITE_DIR          long lines, large pastes and fast typing
//   node check.js phone SITE_DIR          phones: the grid with two fonts, the reading view, the choices, keyboards, taps
//   node check.js steady SITE_DIR         the layout holds still while the page loads
//   node check.js console PROBE_SITE      the console operations, played by the console probe
//   node check.js delivery SITE_DIR       progress while loading, 304s, offline, a new build
//   node check.js screenshot SITE_DIR PNG the title page, for the README
//   node check.js phone-screenshot SITE_DIR PNG   the same on a phone: PNG, and upright with the keyboard up
//                                    (-keyboard) and on its side (-sideways) beside it
//
// Prints "ok NAME" or "FAIL NAME: why" per check; exits 1 when one fails, 77 (skipped) where
// Chromium is not installed.
'use strict';
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');
const games = require('./games.js');
const music = require('./music.js');
const pageChecks = require('./page.js');
const inputChecks = require('./input.js');
const phoneChecks = require('./phone.js');
const consoleChecks = require('./console.js');
const delivery = require('./delivery.js');
const steadyChecks = require('./steady.js');

async function main() {
  const [mode, site, extra] = process.argv.slice(2);
  if (!web.chromiumPath()) {
    console.log('skipped: Chromium is not installed (Debian package chromium, or EXILE_CHROMIUM)');
    return 77;
  }
  if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
    console.log(`FAIL: no site in ${site} (cmake --preset web && cmake --build --preset web)`);
    return 1;
  }
  const server = await web.serve(site);
  let results;
  try {
    if (mode === 'games')
      results = await games.run(server.url);
    else if (mode === 'music')
      results = await music.run(server.url, extra);
    else if (mode === 'console')
      results = await consoleChecks.run(server.url);
    else if (mode === 'delivery')
      results = await delivery.run(server.url, site);
    else if (mode === 'page')
      results = await pageChecks.run(server.url, site);
    else if (mode === 'input')
      results = await inputChecks.run(server.url);
    else if (mode === 'phone')
      results = await phoneChecks.run(server.url);
    else if (mode === 'steady')
      results = await steadyChecks.run(server.url);
    else if (mode === 'screenshot')
      results = await pageChecks.screenshot(server.url, extra);
    else if (mode === 'phone-screenshot')
      results = await phoneChecks.screenshot(server.url, extra);
    else
      throw new Error(`unknown mode ${mode}`);
  } finally {
    await server.close();
  }
  let failed = 0;
  for (const r of results) {
    if (r.ok) {
      console.log(`ok   ${r.name}`);
    } else {
      ++failed;
      console.log(`FAIL ${r.name}: ${r.why}`);
    }
  }
  console.log(`${results.length - failed} of ${results.length} checks pass`);
  return failed === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
