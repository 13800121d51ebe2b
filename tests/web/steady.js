// The page's layout holds still while it loads: what the visitor sees first (the line below, the
// reading view or the room of the grid) is where it stays once the title is on the screen.
//
// The browser's own measure of it, the layout shifts it reports, is summed from the page's start
// to the title's prompt and after the fitting has settled. Each page loads through a slowed
// network, so that the frames of the loading are drawn and seen; the sum is a property of the
// layout, the same however fast the files come.
'use strict';
const web = require('./browser.js');
const {named, phone} = require('./check_helpers.js');

const DESKTOP = {viewport: {width: 1280, height: 800, deviceScaleFactor: 1}, userAgent: ''};

// The sum that counts as good (Lighthouse's bound for its Cumulative Layout Shift), from the
// start to the title with its choices and its music's hint; and the most the loading itself
// may move the page, until the game starts: it is laid out from the start as it stays, so a
// pixel's rounding, no more.
const GOOD = 0.1;
const LOADING = 0.01;

// Each window, the view it must settle in, and the player's remembered choice of view, if any.
const WINDOWS = [
  {name: 'a phone upright', emulate: phone(412, 823), reading: true},
  {name: 'a phone on its side', emulate: phone(823, 412), reading: true},
  {name: 'a small phone upright', emulate: phone(360, 640), reading: true},
  {name: 'a desktop window', emulate: DESKTOP, reading: false},
  {name: 'a phone upright, the grid chosen before', emulate: phone(412, 823), chosen: 'grid', reading: false},
  {name: 'a desktop window, the reading view chosen before', emulate: DESKTOP, chosen: 'reading', reading: true},
];

// Put into the page before its scripts: every shift from the start, the moment the game
// starts, and the choice remembered.
function watchShifts(chosen) {
  if (chosen) localStorage.setItem('exile-view', chosen);
  window.exileShifts = [];
  window.exileStartedAt = null;
  new MutationObserver(() => {
    const state = document.body?.dataset.state;
    if (window.exileStartedAt === null && state && state !== 'loading')
      window.exileStartedAt = performance.now();
  }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-state']});
  new PerformanceObserver((list) => {
    // Every shift counts: nothing is typed or tapped before the title, and an emulated touch
    // screen marks them all as after input.
    for (const entry of list.getEntries()) {
      window.exileShifts.push({
        value: entry.value,
        at: entry.startTime,
        moved: entry.sources.map((s) => {
          const node = s.node;
          const name = !node ? '?' : node.id ? `#${node.id}` :
              node.nodeType === 1 ? `${node.tagName.toLowerCase()}.${node.className}` : node.nodeName;
          const box = (b) =>
              `${Math.round(b.x)},${Math.round(b.y)} ${Math.round(b.width)}x${Math.round(b.height)}`;
          return `${name} ${box(s.previousRect)} -> ${box(s.currentRect)}`;
        }),
      });
    }
  }).observe({type: 'layout-shift', buffered: true});
}

async function steady(browser, url, {emulate, chosen, reading}) {
  const {page, faults, close} = await web.openPage(browser, url, {
    emulate,
    tap: `(${watchShifts})(${JSON.stringify(chosen ?? null)})`,
    before: async (page) => {
      await page.emulateNetworkConditions({download: 8e6 / 8, upload: 8e6 / 8, latency: 150});
      await page.emulateCPUThrottling(4);  // as a phone's
    },
  });
  try {
    await web.settled(page);
    // The fitting settles (a window just changed is drawn at its size a moment later).
    await new Promise((r) => setTimeout(r, 1000));
    const {shifts, shown, startedAt} = await page.evaluate(() => ({
      shifts: window.exileShifts,
      shown: document.body.classList.contains('reading'),
      startedAt: window.exileStartedAt,
    }));
    if (shown !== reading) throw new Error(`the ${shown ? 'reading view' : 'grid'} is shown`);
    const sum = (list) => list.reduce((total, s) => total + s.value, 0);
    const loading = shifts.filter((s) => startedAt === null || s.at < startedAt);
    const said = () => shifts.map((s) => `${s.value.toFixed(3)} at ${Math.round(s.at)} ms: ${
        s.moved.join('; ')}`).join('\n  ') + `\n  (the game started at ${Math.round(startedAt)} ms)`;
    if (sum(loading) > LOADING)
      throw new Error(`the layout shifts by ${sum(loading).toFixed(3)} while loading:\n  ${said()}`);
    if (sum(shifts) > GOOD)
      throw new Error(`the layout shifts by ${sum(shifts).toFixed(3)} in all, more than ${GOOD}:\n  ${said()}`);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

async function run(url) {
  // Sound waits for the player's gesture, as on a first visit: the title then shows the hint.
  const {browser, close} = await web.launch({autoplay: false});
  try {
    const results = [];
    for (const window of WINDOWS) {
      results.push(await named(`the layout holds still while the page loads on ${window.name}`,
                               () => steady(browser, url, window)));
    }
    return results;
  } finally {
    await close();
  }
}

module.exports = {run};
