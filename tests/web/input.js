// What the page's terminal takes from the player, at its limits: long lines, pastes, fast keys.
//
// A line holds at most 4095 bytes before its line end, as on a Linux terminal, so the game reads
// from the page what it reads there. The bounds on time and memory are generous, for a busy
// machine: they catch a page that takes a paste a character at a time (seconds for a thousand,
// a frozen page for megabytes) or holds objects per character (a gigabyte for 5 MiB). What was
// measured is printed.
'use strict';
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');
const {loadCases, sameScreen} = require('./games.js');
const {Screen, playStep} = require('./screen.js');
const {named, visible} = require('./check_helpers.js');

const MiB = 1 << 20;
const ANSWER_MS = 5000;    // for an answer after a paste, and for an echo (tens of ms here)
const LATE_MS = 3000;      // for a timer of the page while the game works through lines
const HEAP_BYTES = 100 * 1000 * 1000;

// The game's texts: what it prints after each step of a transcript case, with the site's own
// title picture.
function printedBy(texts, name) {
  const picture = fs.readFileSync(path.join(web.repo, 'data', 'pictures', 'title.pic'), 'latin1');
  return texts.cases[name].steps.map(([, printed]) => printed.split(texts.picture).join(picture));
}

async function withPage(browser, url, body) {
  const {page, faults, session, close} = await web.openPage(browser, url);
  try {
    await web.settled(page);
    await body(page, session);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

async function heapUsed(session) {
  await session.send('Performance.enable');
  const {metrics} = await session.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'JSHeapUsedSize').value;
}

function output(page) {
  return page.evaluate(() => exile.output());
}

// The lines of 4095 and 4096 bytes that the game reads whole or without their last byte are
// scenarios (tests/scenarios/page.toml).
async function linesBounded(browser, url) {
  const results = [];
  // What is typed beyond the line's room is not echoed either; a character of three bytes in
  // UTF-8 takes three.
  results.push(await named('the echo stops where the line is full', () => withPage(browser, url, async (page) => {
    await web.paste(page, '\u20ac', {repeat: 2000});
    await web.settled(page);
    const {shown} = await echoed(page, '\u20ac', 1365);
    await new Promise((r) => setTimeout(r, 200));  // and no more come
    const after = await echoed(page, '\u20ac', 1365);
    if (shown !== 1365 || after.shown !== 1365)
      throw new Error(`${Math.max(shown, after.shown)} characters are echoed, not 1365`);
  })));
  return results;
}

// 5 MiB pasted at the title without a line end, then Enter: the game reads the line it keeps
// and shows the title again at once.
async function hugePaste(page, session, texts) {
  const printed = printedBy(texts, 'input/menu_letters');
  const screen = new Screen();
  playStep(screen, '', printed[0], texts.screen_openers);
  const started = Date.now();
  await web.paste(page, 'x', {repeat: 5 * MiB});
  await page.keyboard.press('Enter');
  await web.settled(page, 10000);
  const took = Date.now() - started;
  const heap = await heapUsed(session);
  playStep(screen, 'x'.repeat(4095) + '\n', printed[1], texts.screen_openers);
  await sameScreen(page, screen.text(), 'after the paste');
  console.log(`a paste of 5 MiB answered in ${took} ms, JS heap ${(heap / 1e6).toFixed(1)} MB`);
  if (took > ANSWER_MS) throw new Error(`the game answered ${took} ms after the paste`);
  if (heap > HEAP_BYTES) throw new Error(`the page's heap holds ${(heap / 1e6).toFixed(0)} MB`);
}

// The longest a timer of the page waits beyond its time while `during` runs.
async function lateness(page, during) {
  await page.evaluate(() => {
    window.exileLate = 0;
    let last = performance.now();
    window.exileTicking = setInterval(() => {
      const now = performance.now();
      window.exileLate = Math.max(window.exileLate, now - last - 50);
      last = now;
    }, 50);
  });
  await during();
  return page.evaluate(() => {
    clearInterval(window.exileTicking);
    return window.exileLate;
  });
}

// 5 MiB of lines that the title answers each with a screen of its own: the game works through
// them a piece at a time, the page stays free between the pieces, its heap bounded.
async function pastedLines(page, session) {
  const before = (await output(page)).length;
  const late = await lateness(page, async () => {
    await web.paste(page, '0\n', {repeat: 5 * MiB / 2});
    await new Promise((r) => setTimeout(r, 3000));
  });
  const heap = await heapUsed(session);
  const answered = (await output(page)).length - before;
  console.log(`5 MiB of lines: ${answered} bytes of answers in 3 s, the page ${late.toFixed(0)} ms ` +
              `late at most, JS heap ${(heap / 1e6).toFixed(1)} MB`);
  if (answered === 0) throw new Error('the game answers none of the lines');
  if (late > LATE_MS) throw new Error(`the page was ${late.toFixed(0)} ms without a turn`);
  if (heap > HEAP_BYTES) throw new Error(`the page's heap holds ${(heap / 1e6).toFixed(0)} MB`);
}

// The number of `ch` on the screen, once all `count` are there or 10 s have gone by; and how
// long that took.
async function echoed(page, ch, count) {
  const from = Date.now();
  let shown = 0;
  for (const until = from + 10000; Date.now() < until;) {
    shown = (await web.drawnText(page)).join('').split(ch).length - 1;
    if (shown === count) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  return {shown, took: Date.now() - from};
}

// Keys as fast as the browser takes them, and characters pasted: all are echoed soon after.
async function fastTyping(page, session) {
  const count = 1000;
  const keys = [];
  for (let i = 0; i < count; ++i) {
    keys.push(session.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'q', text: 'q'}));
    keys.push(session.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'q'}));
  }
  await Promise.all(keys);
  const typing = await echoed(page, 'q', count);
  await web.press(page, 'Control+u');
  await web.paste(page, 'j', {repeat: count});
  const pasting = await echoed(page, 'j', count);
  console.log(`${count} keys echoed ${typing.took} ms after the last, ${count} characters ` +
              `pasted ${pasting.took} ms after the paste`);
  for (const [what, echo] of [['keys', typing], ['pasted characters', pasting]]) {
    if (echo.shown !== count) throw new Error(`${echo.shown} of ${count} ${what} are echoed`);
    if (echo.took > ANSWER_MS) throw new Error(`the echo of ${what} came ${echo.took} ms after`);
  }
}

async function run(url) {
  const texts = loadCases();
  const {browser, close} = await web.launch();
  try {
    const results = await linesBounded(browser, url);
    for (const [name, body] of [
           ['a paste of 5 MiB is answered at once, the heap bounded', hugePaste],
           ['5 MiB of lines are read a piece at a time, the page free', pastedLines],
           ['the echo keeps up with fast typing and pastes', fastTyping],
         ]) {
      results.push(await named(
          name, () => withPage(browser, url, (page, session) => body(page, session, texts))));
    }
    return results;
  } finally {
    await close();
  }
}

module.exports = {run};
