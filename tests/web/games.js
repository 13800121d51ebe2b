// Whole games typed into the page: every transcript case that needs no set-up of its own.
//
// After each step the terminal must show what the game's texts put on the screen (screen.js
// works it out), and what is read out for assistive technology must be that screen's new text,
// once; at the end the exit status, the whole of standard output and the start-up log in the
// page's file system must be the case's, and the page must have seen no fault. The texts come
// from tests/transcripts/write_cases, with the site's own title picture in place of the small
// one that the transcripts use.
'use strict';
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const web = require('./browser.js');
const {Screen, playStep, readOut} = require('./screen.js');
const {inParallel, named, visible, screenDifference, sameRows} = require('./check_helpers.js');

function loadCases() {
  const json = execFileSync(
      process.env.EXILE_PYTHON || 'python3', [path.join(__dirname, 'cases.py')],
      {encoding: 'latin1', maxBuffer: 64 << 20});
  return JSON.parse(json);
}

// A carriage return cannot be typed into a line: Enter is the line end on a terminal.
function typeable(c) {
  return !c.setup && c.steps.every(([typed]) => !typed.includes('\r'));
}

// The text of standard output without the terminal's control sequences (clearing, moving the
// cursor, colours), which a pipe never receives.
function withoutControls(text) {
  return text.replace(/\x1b\[[0-9;?]*[ -\/]*[@-~]|\x1b[78]/g, '');
}

// Waits until the page draws the expected rows (`read` gives them: drawn or as read aloud).
async function sameScreen(page, expected, where, read = web.drawnText) {
  let shown = [];
  for (const until = Date.now() + 5000; Date.now() < until;) {
    shown = await read(page);
    if (sameRows(shown, expected)) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(
      `${where}: the screen differs (- expected, + shown)\n${screenDifference(expected, shown)}`);
}

// Whether the texts stand in `whole` one after another.
function inOrderIn(texts, whole) {
  let at = 0;
  for (const text of texts) {
    const found = whole.indexOf(text, at);
    if (found < 0) return false;
    at = found + text.length;
  }
  return true;
}

// What is read out for a picture drawn in characters: each run of three or more of its lines
// that are mostly marks, not letters, said in a few words instead.
const PICTURE_TEXT = 'A picture drawn in characters.';

function spokenPicture(picture) {
  const lines = picture.split('\n');
  const marks = (line) => {
    const all = line.replace(/\s/g, '');
    const letters = (all.match(/[\p{L}\p{N}]/gu) || []).length;
    return all !== '' && letters * 2 < all.length;
  };
  const spoken = [];
  for (let i = 0; i < lines.length;) {
    let j = i;
    while (j < lines.length && (marks(lines[j]) || (j > i && lines[j].trim() === '' && marks(lines[j + 1] || ''))))
      ++j;
    if (j - i >= 3) {
      spoken.push(PICTURE_TEXT);
      i = j;
    } else {
      spoken.push(lines[i++]);
    }
  }
  return spoken.join('\n');
}

// Plays a case. `how` may open the page otherwise (`open`: openPage's options), type otherwise
// (`type(session, page, typed, {end})`) and check more after each step (`afterStep(page, where,
// rows)`, with the rows the screen should show).
async function playCase(browser, url, texts, picture, c, how = {}) {
  const {page, faults, session, close} = await web.openPage(browser, url, how.open);
  const type = how.type || ((session, page, typed, options) => web.type(page, typed, options));
  try {
    const screen = new Screen();
    let printedAll = '';
    let readSoFar = 0;
    await web.settled(page);
    for (let i = 0; i < c.steps.length; ++i) {
      const [typed, printedWithFixture] = c.steps[i];
      const printed = printedWithFixture.split(texts.picture).join(picture);
      const spoken = printedWithFixture.split(texts.picture).join(spokenPicture(picture));
      const last = i === c.steps.length - 1;
      await type(session, page, typed, {end: last});
      const state = await web.settled(page);
      playStep(screen, typed, printed, texts.screen_openers);
      printedAll += printed;
      const where = `step ${i + 1}, typed ${visible(typed)}`;
      await sameScreen(page, screen.text(), where);
      const read = (await page.evaluate(() => window.exileSpoken)).slice(readSoFar);
      readSoFar += read.length;
      const expected = readOut(spoken, texts.screen_openers);
      // At the end of input the game may well have waited for the player between the last
      // line and Ctrl-D, and a screen was read out then: all read out must be of the step's
      // text, in order.
      if (last ? !inOrderIn(read, spoken) : !sameRows(read, expected)) {
        throw new Error(`${where}: read out ${visible(read)}, expected ${visible(expected)}`);
      }
      if (how.afterStep) await how.afterStep(page, where, screen.text());
      if (!last && state === 'ended') throw new Error(`step ${i + 1}: the game ended too soon`);
      if (last && state !== 'ended') throw new Error('the game goes on after the end of input');
    }
    const status = await page.evaluate(() => Number(document.body.dataset.exitStatus));
    if (status !== c.status) throw new Error(`exit status ${status}, expected ${c.status}`);
    const output = withoutControls(await page.evaluate(() => exile.output()));
    if (output !== printedAll) {
      throw new Error(
          `standard output differs:\nexpected ${visible(printedAll)}\nactual   ${visible(output)}`);
    }
    if (c.log !== null) {
      const log = await page.evaluate(() => Module.FS.readFile('debug', {encoding: 'utf8'}));
      if (log !== c.log) throw new Error(`the log "debug" holds ${visible(log)}`);
    }
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

async function run(url) {
  const texts = loadCases();
  const picture = fs.readFileSync(path.join(web.repo, 'data', 'pictures', 'title.pic'), 'latin1');
  const names = Object.keys(texts.cases).filter((name) => typeable(texts.cases[name])).sort();
  const {browser, close} = await web.launch();
  try {
    return await inParallel(
        names, 6,
        (name) => named(name, () => playCase(browser, url, texts, picture, texts.cases[name])));
  } finally {
    await close();
  }
}

module.exports = {
  run,
  loadCases,
  sameScreen,
  playCase
};
