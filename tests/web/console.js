// The console operations on the page's terminal, which the game itself hardly uses.
//
// The probe (tests/console/console_probe.cpp, in a site of its own) writes at places set with
// gotoxy, in colours, reads the cursor and the buffer back, hides the cursor, resizes the window
// and clears the screen. The expected values follow the console services' own rules: the cursor
// read back counted from 0 (the row two less), colour codes with blue in bit 0 shown as the
// terminal's colours with red in bit 0, highvideo raising a colour by 9, textattr leaving the
// remembered colours alone.
'use strict';
const web = require('./browser.js');
const {named, screenDifference, sameRows} = require('./check_helpers.js');

// The terminal's colour numbers of the cells of one drawn row, character by character.
function colours(page, row) {
  return page.evaluate((row) => {
    const cells = [];
    for (const span of document.querySelectorAll('.xterm-rows > div')[row].children) {
      const fg = /xterm-fg-(\d+)/.exec(span.className), bg = /xterm-bg-(\d+)/.exec(span.className);
      for (const ch of span.textContent) {
        cells.push({ch, fg: fg ? Number(fg[1]) : null, bg: bg ? Number(bg[1]) : null});
      }
    }
    return cells;
  }, row);
}

async function expectRows(page, expected, where) {
  let shown = [];
  for (const until = Date.now() + 5000; Date.now() < until;) {
    shown = (await web.drawnText(page)).slice(0, expected.length);
    if (sameRows(shown, expected)) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(
      `${where}: the screen differs (- expected, + shown)\n` + screenDifference(expected, shown));
}

function expectColours(cells, text, fg, bg) {
  const at = cells.map((c) => c.ch).join('').indexOf(text);
  if (at < 0) throw new Error(`no ${JSON.stringify(text)} on its row`);
  for (const cell of cells.slice(at, at + text.length)) {
    if (cell.fg !== fg || cell.bg !== bg) {
      throw new Error(
          `${JSON.stringify(cell.ch)} of ${JSON.stringify(text)} is drawn in ` +
          `colours ${cell.fg} on ${cell.bg}, expected ${fg} on ${bg}`);
    }
  }
}

async function operations(browser, url) {
  const {page, faults, close} = await web.openPage(browser, url);
  try {
    await web.settled(page);
    await expectRows(
        page,
        [
          'top left', '', '', '', '         Xrbh', '', '', 'wherex 10 wherey 2',
          'attribute 173 normattr 7 currmode 99', 'window 0 0 79 23 buffer 80 x 24', 'yellow'
        ],
        'the first screen');
    // Red (4) is the terminal's 1, blue (1) its 4; highvideo makes them 13 and 10, both bright;
    // yellow (14) is the terminal's bright 3, on the light green left from before.
    const marks = await colours(page, 4);
    expectColours(marks, 'r', 1, 0);
    expectColours(marks, 'b', 1, 4);
    expectColours(marks, 'h', 13, 10);
    expectColours(await colours(page, 10), 'yellow', 11, 10);
    if (await page.evaluate(() => document.querySelectorAll('.xterm-cursor').length) !== 0) {
      throw new Error('the cursor shows after _setcursortype(0)');
    }

    // window(1, 1, 100, 30): the terminal takes 100 by 30 cells, the cursor goes to the corner.
    await page.keyboard.press('Enter');
    await web.settled(page);
    await expectRows(page, ['buffer 100 x 30 cursor 0 254'], 'after window');
    const size = await page.evaluate(
        () => [document.querySelectorAll('.xterm-rows > div').length, Module.exilePage.columns()]);
    if (size[0] !== 30 || size[1] !== 100)
      throw new Error(`the terminal is ${size[1]} by ${size[0]}`);

    await page.keyboard.press('Enter');
    await web.settled(page);
    await expectRows(page, ['cleared', ...Array(29).fill('')], 'after clrscr');

    await page.keyboard.press('Enter');
    if (await web.settled(page) !== 'ended') throw new Error('the probe has not ended');
    // The terminal gets its cursor back when the program ends.
    await page
        .waitForFunction(
            () => document.querySelectorAll('.xterm-cursor').length > 0, {timeout: 5000})
        .catch(() => {
          throw new Error('the cursor stays hidden after the end');
        });
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

async function run(url) {
  const {browser, close} = await web.launch();
  try {
    return [await named(
        'the console operations on the page\'s terminal', () => operations(browser, url))];
  } finally {
    await close();
  }
}

module.exports = {run};
