// The page as a home of the scenarios: plays one game of the site in headless Chromium for
// tests/scenarios/scenario, which says what to do, a JSON line at a time on standard input.
//
//   node scenario.js SITE_DIR
//
// Each request gets one JSON line back on standard output:
//   {"type": TEXT, "end": BOOL}   typed as a player types it (keys, or a paste), Ctrl-D after
//                                 it with "end"                         -> {"state": STATE}
//   {"paste": TEXT}               pasted, whatever it holds             -> {"state": STATE}
//   {"shows": TEXT}               whether the drawn screen holds TEXT   -> {"shows": BOOL}
//   {"screen": true}              the drawn screen, row by row          -> {"screen": ROWS}
//   {"result": true}              what the game left: {"state", "status", "stdout" (without the
//                                 terminal's control sequences), "log" (or null), "faults"}
// STATE is the page's: "waiting" for input, "ended", or "running". The first line written is
// {"ready": true} once the page waits for input, or {"skip": WHY} where Chromium is missing.
'use strict';
const readline = require('readline');
const web = require('./browser.js');

// The text of standard output without the terminal's control sequences (clearing, moving the
// cursor, colours), which a pipe never receives.
function withoutControls(text) {
  return text.replace(/\x1b\[[0-9;?]*[ -\/]*[@-~]|\x1b[78]/g, '');
}

function say(answer) {
  process.stdout.write(JSON.stringify(answer) + '\n');
}

async function state(page) {
  return page.evaluate(() => document.body.dataset.state || 'running');
}

async function main() {
  if (!web.chromiumPath()) {
    say({skip: 'Chromium is not installed (Debian package chromium, or EXILE_CHROMIUM)'});
    return 0;
  }
  const server = await web.serve(process.argv[2]);
  const {browser, close: closeBrowser} = await web.launch();
  const {page, faults, close} = await web.openPage(browser, server.url);
  try {
    await web.settled(page);
    say({ready: true});
    for await (const line of readline.createInterface({input: process.stdin})) {
      const asked = JSON.parse(line);
      if ('type' in asked || 'paste' in asked) {
        if ('paste' in asked) {
          await web.paste(page, asked.paste);
        } else {
          await web.type(page, asked.type, {end: asked.end});
        }
        try {
          say({state: await web.settled(page, 5000)});
        } catch {
          say({state: await state(page)});
        }
      } else if ('shows' in asked) {
        say({shows: (await web.drawnText(page)).join('\n').includes(asked.shows)});
      } else if ('screen' in asked) {
        say({screen: await web.drawnText(page)});
      } else if ('result' in asked) {
        say(await page.evaluate((faults) => {
          let log = null;
          try {
            log = Module.FS.readFile('debug', {encoding: 'utf8'});
          } catch {}
          const ended = document.body.dataset.state === 'ended';
          return {
            state: document.body.dataset.state || 'running',
            status: ended ? Number(document.body.dataset.exitStatus) : null,
            stdout: exile.output(), log, faults
          };
        }, faults).then((r) => ({...r, stdout: withoutControls(r.stdout)})));
      }
    }
  } finally {
    await close();
    await closeBrowser();
    await server.close();
  }
  return 0;
}

main().then((code) => process.exit(code), (e) => {
  say({error: String(e.stack || e)});
  process.exit(1);
});
