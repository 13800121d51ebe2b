// Small helpers shared by the web checks: checks run side by side, two screens shown that differ.
'use strict';

// Runs `check(item)` for every item, `width` at a time; each gives {name, ok, why}.
async function inParallel(items, width, check) {
  const results = [];
  let next = 0;
  async function worker() {
    while (next < items.length) {
      const item = items[next++];
      results.push(await check(item));
    }
  }
  await Promise.all(Array.from({length: Math.min(width, items.length)}, worker));
  return results;
}

// Runs `body` and turns what it throws into a failed check of that name.
async function named(name, body) {
  try {
    await body();
    return {name, ok: true};
  } catch (e) {
    return {name, ok: false, why: e.message};
  }
}

function visible(text) {
  return JSON.stringify(text);
}

// The rows of two screens, expected and shown, marking those that differ.
function screenDifference(expected, actual) {
  const lines = [];
  for (let i = 0; i < Math.max(expected.length, actual.length); ++i) {
    const e = expected[i] ?? '', a = actual[i] ?? '';
    lines.push(e === a ? `   ${i + 1}: ${e}` : ` - ${i + 1}: ${e}\n + ${i + 1}: ${a}`);
  }
  return lines.join('\n');
}

function sameRows(a, b) {
  return a.length === b.length && a.every((row, i) => row === b[i]);
}

// Chromium's emulation of a phone WIDTH by HEIGHT CSS pixels: a touch screen, three device pixels
// to a CSS pixel and a phone's user agent.
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like ' +
    'Gecko) Chrome/120.0.0.0 Mobile Safari/537.36';

function phone(width, height) {
  return {
    viewport: {width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
    userAgent: PHONE_AGENT
  };
}

module.exports = {
  inParallel,
  phone,
  named,
  visible,
  screenDifference,
  sameRows
};
