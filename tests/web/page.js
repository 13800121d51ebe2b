// The page around the game: its terminal, its controls, the end of a game and the licences.
'use strict';
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');
const {loadCases, sameScreen} = require('./games.js');
const {named, visible, sameRows} = require('./check_helpers.js');

async function withPage(browser, url, options, body) {
  const {page, faults, close} = await web.openPage(browser, url, options);
  try {
    await web.settled(page);
    await body(page);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// Waits until a drawn row holds `text`.
async function shows(page, text) {
  for (const until = Date.now() + 5000; Date.now() < until;) {
    if ((await web.drawnText(page)).some((row) => row.includes(text))) return true;
    await new Promise((r) => setTimeout(r, 25));
  }
  return false;
}

// The title menu's first choice, as the game prints it.
function firstChoice(texts) {
  return texts.menu.split('\n')[0].trim();
}

async function terminalAndReader(page, texts) {
  const size = await page.evaluate(() => [Module.exilePage.columns(), Module.exilePage.rows()]);
  if (size[0] !== 80 || size[1] !== 24)
    throw new Error(`the terminal has ${size[0]} by ${size[1]} cells`);
  if (!await shows(page, firstChoice(texts))) throw new Error('the title menu is not drawn');
  const drawn = await web.drawnText(page);
  await sameScreen(page, drawn, 'read by assistive technology', web.readableText);
  // What is read out comes from the page's own region alone (games.js checks what): the
  // terminal's would read out every screen drawn, also those cleared at once.
  const regions = await page.evaluate(() => Array.from(
      document.querySelectorAll('[aria-live]:not([aria-live="off"])'),
      (r) => (r.closest('[aria-hidden="true"]') ? 'hidden ' : '') + (r.id || r.className)));
  if (!sameRows(regions, ['spoken']))
    throw new Error(`the live regions are ${visible(regions)}, not the page's own alone`);
}

// The terminal fills the window, within it (give or take a pixel's rounding), with the line
// below it in sight.
async function fitsTheWindow(page, width, height) {
  await page.setViewport({width, height});
  await page
      .waitForFunction(
          () => {
            const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
            const below = document.getElementById('below').getBoundingClientRect();
            const fills =
                Math.max(screen.width / innerWidth, screen.height / (innerHeight - below.height));
            return screen.left >= -1 && screen.right <= innerWidth + 1 && screen.top >= -1 &&
                below.bottom <= innerHeight + 1 && fills > 0.8;
          },
          {timeout: 5000})
      .catch(async () => {
        const box = await page.evaluate(
            () => JSON.stringify(document.querySelector('.xterm-screen').getBoundingClientRect()));
        throw new Error(`in a window of ${width} by ${height} the terminal lies at ${box}`);
      });
}

// Keys typed at the title's prompt and the prompt row they leave.
const EDITS = [
  {keys: ['a', 'b', 'c', 'Backspace'], row: '> ab'},
  {keys: ['Control+i', 'Backspace'], row: '> ab'},
  {
    keys: ['x'.repeat(100), ...Array(30).fill('Backspace')],
    row: '> ab' +
        'x'.repeat(70)
  },
  {keys: ['Control+u'], row: '>'},
  {keys: ['2', 'Backspace', '1'], row: '> 1'},
];

async function press(page, key) {
  if (['Backspace', 'Enter'].includes(key) || key.startsWith('Control+')) {
    await web.press(page, key);
  } else {
    await page.keyboard.type(key);
  }
}

// Where the title's prompt stands, the rest of the screen as the title drew it.
function promptRows(rows) {
  const at = rows.findIndex((row) => row.startsWith('>'));
  return rows.slice(at, at + 2).join('\n').trimEnd();
}

async function lineEditing(page, texts) {
  for (const edit of EDITS) {
    for (const key of edit.keys) await press(page, key);
    await web.settled(page);
    let shown = '';
    for (const until = Date.now() + 3000; Date.now() < until;) {
      shown = promptRows(await web.drawnText(page));
      if (shown === edit.row) break;
      await new Promise((r) => setTimeout(r, 25));
    }
    if (shown !== edit.row) {
      throw new Error(`after ${visible(edit.keys)} the prompt reads ${visible(shown)}, not ${
          visible(edit.row)}`);
    }
  }
  await page.keyboard.press('Enter');  // the edited line is "1": a new game
  await web.settled(page);
  const question = texts.race_question.split('\n')[0];
  if (!await shows(page, question)) throw new Error('the edited line did not start a new game');
}

// Tab leaves the terminal for the choices on the screen and the page's controls, which work
// from the keyboard, and Shift-Tab comes back; nothing of it reaches the game.
async function tabToControls(page) {
  const focused = () => page.evaluate(
      () => document.activeElement.id || document.activeElement.getAttribute('href') ||
          `${document.activeElement.className} ${document.activeElement.textContent}`);
  const steps = [
    {keys: ['Tab'], focus: 'choice 1: New Game'},
    {keys: ['Tab', 'Tab', 'Tab'], focus: 'mute'},
    {keys: ['Enter'], focus: 'mute', muted: 'true'},
    {keys: [' '], focus: 'mute', muted: 'false'},
    {keys: ['Tab'], focus: 'view'},
    {keys: ['Tab'], focus: 'licences.txt'},
    {keys: Array(6).fill('Shift+Tab'), focus: 'xterm-helper-textarea'},
  ];
  const before = await page.evaluate(() => exile.output());
  const screen = await web.drawnText(page);
  for (const step of steps) {
    for (const key of step.keys) {
      if (key === 'Shift+Tab') {
        await page.keyboard.down('Shift');
        await page.keyboard.press('Tab');
        await page.keyboard.up('Shift');
      } else {
        await page.keyboard.press(key);
      }
    }
    const now = await focused();
    if (!now.includes(step.focus))
      throw new Error(`after ${visible(step.keys)} the focus is on ${visible(now)}, not ${step.focus}`);
    const muted = await page.$eval('#mute', (b) => b.getAttribute('aria-pressed'));
    if (step.muted && muted !== step.muted)
      throw new Error(`after ${visible(step.keys)} the mute button is pressed: ${muted}`);
  }
  await web.settled(page);
  if (await page.evaluate(() => exile.output()) !== before || !sameRows(await web.drawnText(page), screen))
    throw new Error('the keys on the page\'s controls reached the game');
  await web.type(page, '3\n');  // back in the terminal, keys reach the game again
  if (await web.settled(page) !== 'ended') throw new Error('the keys do not reach the game again');
}

// Whether leaving the page by a reload makes the browser ask first (it asks only on a page that
// the player has done something on: each case has been typed or clicked into).
async function asksOnLeaving(page) {
  let asked = false;
  const answer = async (dialog) => {
    asked = asked || dialog.type() === 'beforeunload';
    await dialog.accept();
  };
  page.on('dialog', answer);
  try {
    await page.reload();
  } finally {
    page.off('dialog', answer);
  }
  return asked;
}

const LEAVING = [
  {name: 'at the title, nothing typed', typed: null, asks: false},
  {name: 'a game under way', typed: '1\n', asks: true},
  {name: 'once the game has ended', typed: '3\n', asks: false},
];

async function leaving(browser, url) {
  const results = [];
  for (const c of LEAVING) {
    results.push(await named(`leaving the page ${c.name} ${c.asks ? 'asks' : 'does not ask'} first`,
                             () => withPage(browser, url, {}, async (page) => {
                               if (c.typed)
                                 await web.type(page, c.typed);
                               else
                                 await page.click('#terminal');
                               await web.settled(page);
                               if (await asksOnLeaving(page) !== c.asks)
                                 throw new Error(c.asks ? 'it does not ask' : 'it asks');
                             })));
  }
  return results;
}

// The licences file, linked from the page, holds each licence as it came with its source.
async function licences(page, site) {
  const link = await page.$eval('a[href="licences.txt"]', (a) => ({href: a.href, text: a.textContent}));
  if (link.text !== 'Licences') throw new Error(`the licences' link reads ${visible(link.text)}`);
  const response = await fetch(link.href);
  const type = response.headers.get('content-type') || '';
  if (response.status !== 200 || !type.startsWith('text/plain'))
    throw new Error(`licences.txt: ${response.status} ${type}`);
  const served = await response.text();
  const read = (file) => fs.readFileSync(file, 'utf8');
  const cache = read(path.join(site, '..', 'CMakeCache.txt')).match(/^EXILE_THIRD_PARTY_DIR:PATH=(.*)$/m);
  const sources = path.join(cache ? cache[1] : '', 'sources');
  const openmpt = fs.readdirSync(sources).filter((d) => /^libopenmpt-/.test(d) && !d.endsWith('.log'));
  const expected = [
    ['the game\'s licence', read(path.join(web.repo, 'LICENSE'))],
    ['libopenmpt\'s', openmpt.length === 1 ? read(path.join(sources, openmpt[0], 'LICENSE')) : null],
    ['xterm.js\'', read(path.join(web.repo, 'build', 'npm', 'node_modules', '@xterm', 'xterm', 'LICENSE'))],
  ];
  // Emscripten's: from Debian's copyright file of the package, its own paragraph and the texts
  // of the two licences it names, MIT (Expat) and NCSA.
  const debian = '/usr/share/doc/emscripten/copyright';
  if (fs.existsSync(debian)) {
    const paragraphs = read(debian).split(/\n[ \t]*\n/);
    for (const first of ['Files:\n *\nCopyright:', 'License: Expat\n', 'License: NCSA~Mozilla\n']) {
      expected.push([`Emscripten's ${visible(first.split('\n')[0])} paragraph`,
                     paragraphs.find((p) => p.startsWith(first)) || null]);
    }
  }
  for (const [what, text] of expected) {
    if (text === null) throw new Error(`${what} is not found in its source`);
    if (!served.includes(text.trim())) throw new Error(`licences.txt does not hold ${what}`);
  }
}

// What assistive technology finds first: a level-one heading, and the terminal as a region
// named for the game.
async function landmarks(page) {
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  const found = [];
  const walk = (node) => {
    found.push(node);
    for (const child of node.children || []) walk(child);
  };
  walk(tree);
  if (!found.some((n) => n.role === 'heading' && n.level === 1 && /exile/.test(n.name)))
    throw new Error('no level-one heading names the game');
  if (!found.some((n) => n.role === 'region' && /exile/.test(n.name) && /screen/.test(n.name)))
    throw new Error(`the terminal is no named region: ${visible(found.filter((n) => n.role === 'region'))}`);
}

// In a window with room to spare, the terminal and the line below it are in its middle.
async function centred(page) {
  await page.setViewport({width: 1600, height: 1400});
  await page.waitForFunction(() => {
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const below = document.getElementById('below').getBoundingClientRect();
    const over = screen.top, under = innerHeight - below.bottom;
    return Math.abs(over - under) <= 2 && over > 20;
  }, {timeout: 5000}).catch(async () => {
    const at = await page.evaluate(() => [document.querySelector('.xterm-screen').getBoundingClientRect().top,
                                          innerHeight - document.getElementById('below').getBoundingClientRect().bottom]);
    throw new Error(`the room above is ${at[0]} px, the room below ${at[1]} px`);
  });
}

// Each source map a file of the site names is in the site (a browser's tools ask for it).
function sourceMaps(site) {
  for (const name of fs.readdirSync(site).filter((n) => /\.(js|css)$/.test(n))) {
    const named = /[#@] sourceMappingURL=(\S+)/.exec(fs.readFileSync(path.join(site, name), 'utf8'));
    if (named && !fs.existsSync(path.join(site, named[1])))
      throw new Error(`${name} names ${named[1]}, which the site does not have`);
  }
}

async function startUpLog(page, texts) {
  const log = await page.evaluate(() => Module.FS.readFile('debug', {encoding: 'utf8'}));
  if (log !== texts.log) throw new Error(`the log "debug" holds ${visible(log)}`);
}

async function endAndAgain(page, texts) {
  await web.type(page, '3\n');
  if (await web.settled(page) !== 'ended') throw new Error('Exit Game does not end the game');
  const line = await page.$eval('#status', (s) => s.textContent);
  if (line !== 'The game has ended. Play again')
    throw new Error(`the line below reads ${visible(line)}`);
  const before = await web.drawnText(page);
  await page.keyboard.type('x');  // nothing reads it any more: it is not shown
  await new Promise((r) => setTimeout(r, 300));
  if (!sameRows(await web.drawnText(page), before))
    throw new Error('typing still echoes after the end');
  await Promise.all([page.waitForNavigation(), page.click('#status a')]);
  await web.settled(page);
  if (!await shows(page, firstChoice(texts))) throw new Error('Play again does not show the title');
}

async function run(url, site) {
  const texts = loadCases();
  const {browser, close} = await web.launch();
  try {
    const results = [];
    const check = async (name, body, options = {}) =>
        results.push(await named(name, () => withPage(browser, url, options, body)));
    await check(
        'the terminal is 80 by 24 and read by assistive technology',
        (page) => terminalAndReader(page, texts));
    await check('the terminal fills windows of every size', async (page) => {
      // The grid, chosen by the player: a narrow window would show the reading view.
      await page.click('#view');
      await page.click('#view');
      for (const [w, h] of [[1600, 1000], [640, 480], [1280, 400], [420, 900], [1024, 768]]) {
        await fitsTheWindow(page, w, h);
      }
    });
    await check('typing is edited as on a terminal', (page) => lineEditing(page, texts));
    await check('Tab goes to the page\'s controls and back', tabToControls);
    await check(
        'the start-up log is in the page\'s file system', (page) => startUpLog(page, texts));
    await check(
        'the end of the game is told below, and Play again starts it again',
        (page) => endAndAgain(page, texts));
    results.push(...await leaving(browser, url));
    await check('the licences are served and linked from the page', (page) => licences(page, site));
    await check('a level-one heading, and the terminal a region named for the game', landmarks);
    await check('the terminal is centred in a window with room to spare', centred);
    results.push(await named('every source map a file of the site names is in the site',
                             async () => sourceMaps(site)));
    return results;
  } finally {
    await close();
  }
}

// The title page as a player first sees it, for the README.
async function screenshot(url, file) {
  const {browser, close} = await web.launch();
  try {
    return [await named(
        `the title page in ${file}`,
        () => withPage(browser, url, {viewport: {width: 960, height: 600}}, async (page) => {
          await new Promise((r) => setTimeout(r, 500));
          await page.screenshot({path: file});
        }))];
  } finally {
    await close();
  }
}

module.exports = {
  run,
  screenshot
};
