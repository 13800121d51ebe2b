// The page on phones, in Chromium's emulation of one: the reading view and its choices, the grid
// in sight with any monospace font, the on-screen keyboard in the desktop's order and Android's.
//
// The emulation is a touch screen, three device pixels to a CSS pixel and a phone's user agent.
'use strict';
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');
const {loadCases, playCase} = require('./games.js');
const {named, visible, screenDifference, sameRows, phone} = require('./check_helpers.js');

// Phones' screens in CSS pixels, upright; each is also tried on its side. The last two are
// upright screens less an on-screen keyboard.
const SCREENS = [[360, 640], [375, 667], [390, 844], [412, 915], [430, 932], [390, 500], [360, 360]];
const ALL_SCREENS = SCREENS.flatMap(([w, h]) => (w === h ? [[w, h]] : [[w, h], [h, w]]));

// Two monospace fonts of different widths (a character of DejaVu Sans Mono is 0.6 of its size
// wide, one of Inconsolata 0.5): the grid must fill the room with either.
const FONTS = ['DejaVu Sans Mono', 'Inconsolata'];

// The layout settles: the font and the view the same for 400 ms (a window just changed is first
// fitted by scaling the terminal, then drawn at its size), and again after a resize.
async function settledLayout(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const font = () => document.querySelector('.xterm-rows').style.fontSize + ' ' +
        document.body.className + ' ' + document.body.dataset.fit;
    let last = font(), since = performance.now();
    for (const until = since + 10000; performance.now() < until;) {
      await new Promise((r) => setTimeout(r, 20));
      const now = font();
      if (now !== last) {
        last = now;
        since = performance.now();
      } else if (performance.now() - since >= 400 && !now.endsWith('scaled')) {
        break;
      }
    }
    const settled = font();
    window.dispatchEvent(new Event('resize'));
    await frame();
    await frame();
    return {settled, after: font()};
  });
}

// Where the terminal and the line below it lie against the part of the page in sight.
async function boxes(page) {
  const {settled, after} = await settledLayout(page);
  const at = await page.evaluate(() => {
    const seen = window.visualViewport;
    const box = (selector) => {
      const b = document.querySelector(selector).getBoundingClientRect();
      return {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height};
    };
    return {
      reading: document.body.classList.contains('reading'),
      terminal: box('#terminal'),
      screen: box('.xterm-screen'),
      below: box('#below'),
      seen: {
        left: seen.offsetLeft, top: seen.offsetTop, right: seen.offsetLeft + seen.width,
        bottom: seen.offsetTop + seen.height, width: seen.width, height: seen.height,
        scale: seen.scale
      },
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    };
  });
  return {...at, font: settled, fontAfterResize: after};
}

function sightFaults(at, why) {
  if (at.seen.scale !== 1) why.push(`the page is zoomed to ${at.seen.scale}`);
  if (at.sideways > 0) why.push(`the page scrolls ${at.sideways} px sideways`);
  if (at.font !== at.fontAfterResize) why.push(`the layout goes from ${at.font} to ${at.fontAfterResize}`);
  const within = (name, b) => {
    if (b.left < at.seen.left - 1 || b.right > at.seen.right + 1 || b.top < at.seen.top - 1 ||
        b.bottom > at.seen.bottom + 1) {
      why.push(`${name} at ${JSON.stringify(b)}`);
    }
  };
  within('the line below', at.below);
  return within;
}

// The grid: all of it in sight, as large as it goes in the dimension that binds (the width, or
// the height that the line below leaves).
function gridInSight(at) {
  const why = [];
  const within = sightFaults(at, why);
  if (at.reading) why.push('the reading view is shown, not the grid');
  within('the terminal', at.terminal);
  within('the terminal\'s screen', at.screen);
  const fills = Math.max(at.screen.width / at.seen.width,
                         at.screen.height / (at.seen.height - at.below.height - 16));
  if (fills < 0.9) why.push(`the terminal fills only ${(100 * fills).toFixed(0)}% of the room`);
  return why.length === 0 ? null : `out of sight in ${at.seen.width} by ${at.seen.height}: ` +
      `${why.join('; ')} (the part in sight: ${JSON.stringify(at.seen)})`;
}

// The reading view, as drawn: its lines' text and where it all lies.
async function readingView(page) {
  return page.evaluate(() => {
    const view = document.getElementById('reading');
    const box = view.getBoundingClientRect();
    const lines = Array.from(view.querySelectorAll('.line'), (line) => {
      const b = line.getBoundingClientRect();
      return {
        text: line.textContent.replace(/\u00a0/g, ' '),
        art: line.classList.contains('art'),
        font: parseFloat(getComputedStyle(line).fontSize),
        right: b.right,
        height: b.height,
      };
    });
    const cursor = view.querySelector('.cursor')?.getBoundingClientRect();
    return {
      shown: !view.hidden && document.body.classList.contains('reading'),
      lines,
      box: {left: box.left, right: box.right, top: box.top, bottom: box.bottom},
      overflow: view.scrollWidth - view.clientWidth,
      cursor: cursor ? {top: cursor.top, bottom: cursor.bottom} : null,
    };
  });
}

// The reading view: text at 14 px or more, wrapped within the screen's width, the picture
// whole (each of its lines one line, within the width), the cursor and the line below in sight.
async function readingInSight(page) {
  const at = await boxes(page);
  const why = [];
  sightFaults(at, why);
  const view = await readingView(page);
  if (!view.shown) why.push('the reading view is not shown');
  const text = view.lines.filter((l) => !l.art);
  const small = text.filter((l) => l.font < 14);
  if (small.length > 0) why.push(`text at ${small[0].font} px`);
  if (view.overflow > 0) why.push(`the text sticks out ${view.overflow} px`);
  const art = view.lines.filter((l) => l.art);
  const outside = view.lines.filter((l) => l.right > view.box.right + 1);
  if (outside.length > 0) why.push(`${visible(outside[0].text)} reaches ${outside[0].right}`);
  if (art.length > 0) {
    const one = Math.min(...art.map((l) => l.height));
    if (art.some((l) => l.height > 1.5 * one)) why.push('a line of the picture is wrapped');
  }
  if (!view.cursor || view.cursor.top < view.box.top - 1 || view.cursor.bottom > view.box.bottom + 1)
    why.push(`the cursor is out of sight: ${JSON.stringify(view.cursor)}`);
  return why.length === 0 ? null :
      `in ${at.seen.width} by ${at.seen.height}: ${why.join('; ')}`;
}

// Loaded on the first screen, then turned and resized through the others, as a phone is; in
// each, `check(page)` must find nothing wrong.
async function throughScreens(browser, url, choose, check) {
  const {page, faults, close} = await web.openPage(browser, url, {emulate: phone(...ALL_SCREENS[0])});
  try {
    await web.settled(page);
    if (choose) await choose(page);
    for (const [w, h] of ALL_SCREENS) {
      await page.emulate(phone(w, h));
      const why = await check(page);
      if (why) throw new Error(why);
    }
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// The player's choice of view, by its button.
async function chooseView(page, reading) {
  for (let i = 0; i < 2; ++i) {
    if (await page.evaluate(() => document.body.classList.contains('reading')) === reading) return;
    await page.click('#view');
  }
  throw new Error(`the view button does not give the ${reading ? 'reading view' : 'grid'}`);
}

async function gridWithFont(url, family) {
  const {browser, close} = await web.launch({monospace: family});
  try {
    return await named(
        `the whole terminal is in sight on phones 360 to 430 px wide, upright and on their side, in ${family}`,
        async () => {
          await throughScreens(browser, url, (page) => chooseView(page, false),
                               async (page) => gridInSight(await boxes(page)));
        });
  } finally {
    await close();
  }
}

// The fonts really differ: the width of a character of each, against its size.
async function fontWidths(url) {
  const widths = [];
  for (const family of FONTS) {
    const {browser, close} = await web.launch({monospace: family});
    try {
      const {page, close: closePage} = await web.openPage(browser, url);
      widths.push(await page.evaluate(() => {
        const probe = document.createElement('span');
        probe.style.font = '100px monospace';
        probe.textContent = 'M'.repeat(10);
        document.body.appendChild(probe);
        return probe.getBoundingClientRect().width / 1000;
      }));
      await closePage();
    } finally {
      await close();
    }
  }
  if (Math.abs(widths[0] - widths[1]) < 0.05)
    throw new Error(`the fonts ${FONTS.join(' and ')} are ${widths.join(' and ')} wide: one is not installed`);
}

// A tap on the game's screen must focus its input while the tap's own events are handled: a
// phone opens its on-screen keyboard only for a focus that the player's gesture makes.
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

async function tapFocuses(browser, url, reading) {
  const {page, faults, close} =
      await web.openPage(browser, url, {emulate: phone(390, 844), tap: watchFocus});
  try {
    await web.settled(page);
    await chooseView(page, reading);
    // Focus goes elsewhere first, as when the player has been on the page's controls.
    await page.evaluate(() => {
      document.activeElement.blur();
      window.exileFocus = [];
    });
    const box = await page.$eval(reading ? '#reading' : '.xterm-screen', (s) => {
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

// What an on-screen keyboard sends, in five ways in turn. As a desktop browser hands it on: a
// line's text inserted whole, its characters inserted one by one, and a composition (the
// keyboard's suggestions growing, then the word committed), each line ended with an inserted
// line end. As Android's keyboards send it: each commit a key event with the code 229 and then
// the text, characters one by one or a composition, and the line ended with the Enter key
// within the same millisecond. The end of input, which no on-screen keyboard has, is Ctrl-D
// inserted as a character.
const ANDROID_KEY = {type: 'rawKeyDown', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229, key: 'Unidentified'};
const ANDROID_KEY_UP = {...ANDROID_KEY, type: 'keyUp'};
const ENTER = {type: 'keyDown', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter', text: '\r'};
const ENTER_UP = {type: 'keyUp', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter'};

async function composed(session, text, withKeys) {
  for (let i = 1; i <= text.length; ++i) {
    if (withKeys) await session.send('Input.dispatchKeyEvent', ANDROID_KEY);
    await session.send('Input.imeSetComposition', {text: text.slice(0, i), selectionStart: i, selectionEnd: i});
    if (withKeys) await session.send('Input.dispatchKeyEvent', ANDROID_KEY_UP);
  }
  if (withKeys) await session.send('Input.dispatchKeyEvent', ANDROID_KEY);
  await session.send('Input.insertText', {text});
}

const KEYBOARDS = [
  {text: async (session, text) => session.send('Input.insertText', {text})},
  {
    text: async (session, text) => {
      for (const ch of text) await session.send('Input.insertText', {text: ch});
    }
  },
  {text: (session, text) => composed(session, text, false)},
  {
    android: true,
    text: async (session, text) => {
      const chars = [...text];
      for (let i = 0; i < chars.length; ++i) {
        if (i > 0) await session.send('Input.dispatchKeyEvent', ANDROID_KEY_UP);
        await session.send('Input.dispatchKeyEvent', ANDROID_KEY);
        await session.send('Input.insertText', {text: chars[i]});
      }
    }
  },
  {android: true, text: (session, text) => composed(session, text, true)},
];

function onScreenKeyboard(order) {
  let step = 0;
  return async (session, page, typed, {end}) => {
    const keyboard = order[step++ % order.length];
    for (const line of typed.split(/(?<=\n)/)) {
      const text = line.replace(/\n$/, '');
      if (text !== '') await keyboard.text(session, text);
      if (!line.endsWith('\n')) continue;
      if (keyboard.android) {
        // The last commit's key goes up and Enter is pressed before the page has had a turn.
        await Promise.all([
          text !== '' ? session.send('Input.dispatchKeyEvent', ANDROID_KEY_UP) : null,
          session.send('Input.dispatchKeyEvent', ENTER),
          session.send('Input.dispatchKeyEvent', ENTER_UP),
        ]);
      } else {
        await session.send('Input.insertText', {text: '\n'});
      }
    }
    if (end) await session.send('Input.insertText', {text: '\x04'});
  };
}

// The reading view's lines against the screen the game's texts give (each row as a reader
// sees it: without its indentation, or its blanks at the end).
async function sameReading(page, expected, where) {
  const tidy = (rows) => {
    const t = rows.map((r) => r.trim());
    while (t.length > 0 && t[t.length - 1] === '') t.pop();
    return t;
  };
  const want = tidy(expected);
  let shown = [];
  for (const until = Date.now() + 5000; Date.now() < until;) {
    shown = tidy((await readingView(page)).lines.map((l) => l.text)).slice(-want.length);
    if (sameRows(shown, want)) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`${where}: the reading view differs (- expected, + shown)\n${screenDifference(want, shown)}`);
}

async function wholeGame(browser, url, texts, picture, name, order) {
  await playCase(browser, url, texts, picture, texts.cases[name], {
    open: {emulate: phone(390, 844)},
    type: onScreenKeyboard(order),
    afterStep: async (page, where, screen) => {
      const why = await readingInSight(page);
      if (why) throw new Error(`${where}: ${why}`);
      await sameReading(page, screen, where);
    }
  });
}

// The choices shown as buttons, once the game waits.
async function choicesShown(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#choices .choice'), (b) => {
    const box = b.getBoundingClientRect();
    return {label: b.textContent, x: box.left + box.width / 2, y: box.top + box.height / 2,
            inSight: box.top >= 0 && box.bottom <= window.visualViewport.height && box.height > 0};
  }));
}

// The button a player taps for a typed line: the number's of a menu, the word's, or Enter.
function buttonFor(choices, typed) {
  const line = typed.replace(/\n$/, '');
  return choices.find((c) => (line === '' ? c.label === 'Enter' :
                                            c.label === line || c.label.startsWith(`${line}:`)));
}

// A whole game played by taps alone: each line the case types is a button on the screen, and
// what the game reads is exactly what typing would have sent. Once the game has ended, no
// button is left.
async function byTaps(browser, url, texts, picture, name) {
  let taps = 0;
  await playCase(browser, url, texts, picture, texts.cases[name], {
    open: {emulate: phone(390, 844)},
    type: async (session, page, typed) => {
      if (typed === '') return;  // the first step: the title, before anything is typed
      const choices = await choicesShown(page);
      const button = buttonFor(choices, typed);
      if (!button) {
        throw new Error(`tap ${taps + 1}: no button for ${visible(typed)} among ${
            visible(choices.map((c) => c.label))} on ${visible(await web.drawnText(page))}`);
      }
      if (!button.inSight) throw new Error(`the button ${visible(button.label)} is out of sight`);
      // The button itself, not its label: the next screen may offer a button of the same label
      // (Enter after Enter) before the page is looked at again.
      const tapped = await page.evaluateHandle((label) => Array.from(
          document.querySelectorAll('#choices .choice')).find((b) => b.textContent === label), button.label);
      await page.touchscreen.tap(button.x, button.y);
      ++taps;
      // The tap's click comes a moment after the touch: its button goes as the line is sent.
      await page.waitForFunction((b) => !b.isConnected, {timeout: 10000}, tapped)
          .catch(() => {
            throw new Error(`the tap on ${visible(button.label)} sends nothing`);
          });
    },
    afterStep: async (page, where, screen) => {
      const why = await readingInSight(page);
      if (why) throw new Error(`${where}: ${why}`);
      await sameReading(page, screen, where);
    },
  });
  if (taps === 0) throw new Error('nothing was tapped');
}

// What the screens offer, and that a screen without a choice offers none; the keyboard reaches
// a choice too, and Enter on it sends it.
async function choicesOffered(browser, url) {
  const {page, faults, close} = await web.openPage(browser, url, {emulate: phone(390, 844)});
  const labels = async () => (await choicesShown(page)).map((c) => c.label);
  const expectChoices = async (where, expected) => {
    const got = await labels();
    if (!sameRows(got, expected)) throw new Error(`${where}: the buttons are ${visible(got)}, not ${visible(expected)}`);
  };
  try {
    await web.settled(page);
    await expectChoices('at the title', ['1: New Game', '2: Load Game', '3: Exit Game']);
    // The keyboard: Tab from the game's input to the first choice, Enter on it.
    await page.focus('.xterm-helper-textarea');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await web.settled(page);
    await expectChoices('after Enter on the first choice',
                        ['0: Human', '1: Elf', '2: Drow', '3: Gnome', '4: Dwarf', '5: Troll']);
    const focused = await page.evaluate(() => document.activeElement.textContent);
    if (focused !== '0: Human') throw new Error(`the keyboard's focus is on ${visible(focused)}, not the next choice`);
    await page.focus('.xterm-helper-textarea');
    // A race out of range: the class question offers no class, and nothing but Enter.
    await web.type(page, '6\n');
    await web.settled(page);
    await expectChoices('after race 6', ['Enter']);
    await web.type(page, '0\n');
    await web.settled(page);
    await expectChoices('at "Press enter to start playing.."', ['Enter']);
    await web.type(page, '\n');
    await web.settled(page);
    await expectChoices('on the Courthouse Steps', ['North']);
    await web.type(page, 'East\n');  // refused: the exits still stand
    await web.settled(page);
    await expectChoices('after a refusal', ['North']);
    await web.type(page, 'Quit\n');
    if (await web.settled(page) !== 'ended') throw new Error('Quit does not end the game');
    await expectChoices('once the game has ended', []);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// The view the player chose is kept for the next visit.
async function viewRemembered(browser, url) {
  const {page, faults, close} = await web.openPage(browser, url, {emulate: phone(390, 844)});
  try {
    await web.settled(page);
    if (!await page.evaluate(() => document.body.classList.contains('reading')))
      throw new Error('a 390 px phone shows the grid at first');
    await chooseView(page, false);
    await page.reload();
    await web.settled(page);
    if (await page.evaluate(() => document.body.classList.contains('reading')))
      throw new Error('the grid chosen is not kept for the next visit');
    await chooseView(page, true);
    await page.reload();
    await web.settled(page);
    if (!await page.evaluate(() => document.body.classList.contains('reading')))
      throw new Error('the reading view chosen is not kept for the next visit');
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

async function run(url) {
  const texts = loadCases();
  const picture = fs.readFileSync(path.join(web.repo, 'data', 'pictures', 'title.pic'), 'latin1');
  const results = [await named('two monospace fonts of different widths are installed', () => fontWidths(url))];
  for (const family of FONTS) results.push(await gridWithFont(url, family));
  const {browser, close} = await web.launch();
  try {
    const check = async (name, body) => results.push(await named(name, body));
    await check('the reading view is readable on phones 360 to 430 px wide, upright and on their side',
                () => throughScreens(browser, url, null, readingInSight));
    await check('a tap on the reading view focuses the game\'s input at once, for the on-screen keyboard',
                () => tapFocuses(browser, url, true));
    await check('a tap on the grid focuses the game\'s input at once, for the on-screen keyboard',
                () => tapFocuses(browser, url, false));
    await check('the view chosen is kept for the next visit', () => viewRemembered(browser, url));
    await check('the choices on the screen are buttons, and only those',
                () => choicesOffered(browser, url));
    await check('a whole game on a 390 px phone through an on-screen keyboard, in the desktop\'s order and Android\'s',
                () => wholeGame(browser, url, texts, picture, 'story/gate_by_shortest_walk', KEYBOARDS));
    await check('a whole game on a 390 px phone typed in Android\'s order alone',
                () => wholeGame(browser, url, texts, picture, 'story/gate_by_shortest_walk', KEYBOARDS.slice(3)));
    await check('a whole game on a 390 px phone by taps alone',
                () => byTaps(browser, url, texts, picture, 'story/gate_by_shortest_walk'));
  } finally {
    await close();
  }
  return results;
}

// The page on a phone, for the README: upright, on its side, and upright with the keyboard up.
async function screenshot(url, file) {
  const {browser, close} = await web.launch();
  const shots = [[390, 844, ''], [844, 390, '-sideways'], [390, 500, '-keyboard']];
  try {
    return await Promise.all(shots.map(([w, h, suffix]) => {
      const to = file.replace(/\.png$/, `${suffix}.png`);
      return named(`the title page on a phone in ${to}`, async () => {
        const {page, faults, close: closePage} = await web.openPage(browser, url, {
          emulate: {...phone(w, h), viewport: {...phone(w, h).viewport, deviceScaleFactor: 2}}
        });
        try {
          await web.settled(page);
          await new Promise((r) => setTimeout(r, 500));
          await page.screenshot({path: to});
          if (faults.length > 0) throw new Error(faults.join('; '));
        } finally {
          await closePage();
        }
      });
    }));
  } finally {
    await close();
  }
}

module.exports = {run, screenshot};
