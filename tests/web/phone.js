// The page on phones, in Chromium's emulation of one: the terminal in sight, its keyboard at work.
//
// The emulation is a touch screen, three device pixels to a CSS pixel and a phone's user agent.
'use strict';
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');
const {loadCases, playCase} = require('./games.js');
const {named} = require('./check_helpers.js');

const USER_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like ' +
    'Gecko) Chrome/120.0.0.0 Mobile Safari/537.36';

function phone(width, height) {
  return {
    viewport: {width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
    userAgent: USER_AGENT
  };
}

// Phones' screens in CSS pixels, upright; each is also tried on its side. The last two are
// upright screens less an on-screen keyboard.
const SCREENS = [[360, 640], [375, 667], [390, 844], [412, 915], [430, 932], [390, 500], [360, 360]];

// Where the terminal and the line below it lie against the part of the page in sight, once
// the fitting has settled (the font the same over a few frames and again after a resize).
async function boxes(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const font = () => document.querySelector('.xterm-rows').style.fontSize;
    for (let tries = 0; tries < 50; ++tries) {
      const before = font();
      for (let i = 0; i < 3; ++i) await frame();
      if (font() === before) break;
    }
    const settled = font();
    window.dispatchEvent(new Event('resize'));
    await frame();
    const seen = window.visualViewport;
    const box = (selector) => {
      const b = document.querySelector(selector).getBoundingClientRect();
      return {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height};
    };
    return {
      terminal: box('#terminal'),
      screen: box('.xterm-screen'),
      below: box('#below'),
      seen: {
        left: seen.offsetLeft, top: seen.offsetTop, right: seen.offsetLeft + seen.width,
        bottom: seen.offsetTop + seen.height, width: seen.width, height: seen.height,
        scale: seen.scale
      },
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      font: settled,
      fontAfterResize: font()
    };
  });
}

function inSight(at) {
  const why = [];
  const within = (name, b) => {
    if (b.left < at.seen.left - 1 || b.right > at.seen.right + 1 || b.top < at.seen.top - 1 ||
        b.bottom > at.seen.bottom + 1) {
      why.push(`${name} at ${JSON.stringify(b)}`);
    }
  };
  within('the terminal', at.terminal);
  within('the terminal\'s screen', at.screen);
  within('the line below', at.below);
  if (at.seen.scale !== 1) why.push(`the page is zoomed to ${at.seen.scale}`);
  if (at.sideways > 0) why.push(`the page scrolls ${at.sideways} px sideways`);
  if (at.font !== at.fontAfterResize) why.push(`the font goes from ${at.font} to ${at.fontAfterResize}`);
  // As large as it goes: filling the width, or the height that the line below leaves.
  const fills = Math.max(at.screen.width / at.seen.width,
                         at.screen.height / (at.seen.height - at.below.height - 16));
  if (fills < 0.85) why.push(`the terminal fills only ${(100 * fills).toFixed(0)}% of the room`);
  return why.length === 0 ? null : `out of sight in ${at.seen.width} by ${at.seen.height}: ` +
      `${why.join('; ')} (the part in sight: ${JSON.stringify(at.seen)})`;
}

async function screensInSight(browser, url) {
  const sizes = SCREENS.flatMap(([w, h]) => (w === h ? [[w, h]] : [[w, h], [h, w]]));
  // Loaded on the first, then turned and resized through the others, as a phone is.
  const {page, faults, close} = await web.openPage(browser, url, {emulate: phone(...sizes[0])});
  try {
    await web.settled(page);
    for (const [w, h] of sizes) {
      await page.emulate(phone(w, h));
      const why = inSight(await boxes(page));
      if (why) throw new Error(why);
    }
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// A tap on the terminal must focus its input while the tap's own events are handled: a phone
// opens its on-screen keyboard only for a focus that the player's gesture makes.
function watchFocus() {
  window.exileFocus = [];
  let during = null;
  for (const name of ['touchstart', 'touchend', 'pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click']) {
    window.addEventListener(name, () => {
      during = name;
      setTimeout(() => {
        if (during === name) during = null;
      });
    }, true);
  }
  document.addEventListener('focusin', (event) => {
    window.exileFocus.push({target: event.target.className, during});
  }, true);
}

async function tapFocuses(browser, url) {
  const {page, faults, close} =
      await web.openPage(browser, url, {emulate: phone(390, 844), tap: watchFocus});
  try {
    await web.settled(page);
    // Focus goes elsewhere first, as when the player has been on the page's controls.
    await page.evaluate(() => {
      document.activeElement.blur();
      window.exileFocus = [];
    });
    const box = await page.$eval('.xterm-screen', (s) => {
      const b = s.getBoundingClientRect();
      return {x: b.left + b.width / 2, y: b.top + b.height / 2};
    });
    await page.touchscreen.tap(box.x, box.y);
    await new Promise((r) => setTimeout(r, 200));
    const {focus, active, mode} = await page.evaluate(() => ({
      focus: window.exileFocus,
      active: document.activeElement.className,
      mode: document.activeElement.getAttribute('inputmode')
    }));
    const textarea = 'xterm-helper-textarea';
    const first = focus.find((f) => f.target.includes(textarea));
    if (!first) throw new Error(`a tap does not focus the terminal's input (focus: ${JSON.stringify(focus)})`);
    if (!first.during) throw new Error('the terminal\'s input is focused only after the tap');
    if (!active.includes(textarea)) throw new Error(`after the tap the focus is on "${active}"`);
    if (mode === 'none') throw new Error('the terminal\'s input asks for no on-screen keyboard');
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// What an on-screen keyboard sends, in three ways in turn: a line's text inserted whole, its
// characters inserted one by one, and a composition (the keyboard's suggestions growing, then
// the word committed); each line ends with an inserted line end. The end of input, which no
// on-screen keyboard has, is Ctrl-D inserted as a character.
const KEYBOARDS = [
  async (session, text) => session.send('Input.insertText', {text}),
  async (session, text) => {
    for (const ch of text) await session.send('Input.insertText', {text: ch});
  },
  async (session, text) => {
    for (let i = 1; i <= text.length; ++i) {
      const part = text.slice(0, i);
      await session.send(
          'Input.imeSetComposition', {text: part, selectionStart: i, selectionEnd: i});
    }
    await session.send('Input.insertText', {text});
  },
];

function onScreenKeyboard() {
  let step = 0;
  return async (session, page, typed, {end}) => {
    const keyboard = KEYBOARDS[step++ % KEYBOARDS.length];
    for (const line of typed.split(/(?<=\n)/)) {
      const text = line.replace(/\n$/, '');
      if (text !== '') await keyboard(session, text);
      if (line.endsWith('\n')) await session.send('Input.insertText', {text: '\n'});
    }
    if (end) await session.send('Input.insertText', {text: '\x04'});
  };
}

async function wholeGame(browser, url, texts, picture, name) {
  await playCase(browser, url, texts, picture, texts.cases[name], {
    open: {emulate: phone(390, 844)},
    type: onScreenKeyboard(),
    afterStep: async (page, where) => {
      const why = inSight(await boxes(page));
      if (why) throw new Error(`${where}: ${why}`);
    }
  });
}

async function run(url) {
  const texts = loadCases();
  const picture = fs.readFileSync(path.join(web.repo, 'data', 'pictures', 'title.pic'), 'latin1');
  const {browser, close} = await web.launch();
  try {
    return [
      await named(
          'the whole terminal is in sight on phones 360 to 430 px wide, upright and on their side',
          () => screensInSight(browser, url)),
      await named(
          'a tap on the terminal focuses its input at once, for the on-screen keyboard',
          () => tapFocuses(browser, url)),
      await named(
          'a whole game on a 390 px phone through an on-screen keyboard',
          () => wholeGame(browser, url, texts, picture, 'story/gate_by_shortest_walk')),
    ];
  } finally {
    await close();
  }
}

// The title page on a phone, upright, for the README.
async function screenshot(url, file) {
  const {browser, close} = await web.launch();
  try {
    return [await named(`the title page on a phone in ${file}`, async () => {
      const {page, faults, close: closePage} = await web.openPage(browser, url, {
        emulate: {...phone(390, 844), viewport: {...phone(390, 844).viewport, deviceScaleFactor: 2}}
      });
      try {
        await web.settled(page);
        await new Promise((r) => setTimeout(r, 500));
        await page.screenshot({path: file});
        if (faults.length > 0) throw new Error(faults.join('; '));
      } finally {
        await closePage();
      }
    })];
  } finally {
    await close();
  }
}

module.exports = {run, screenshot};
