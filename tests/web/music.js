// The page's music, heard through an analyser put in front of the page's speakers.
//
// What plays is found, frame for frame, in this machine's libopenmpt renderings of the three
// songs (made by the native renderer, web_song_renderings), so each song is told apart from the
// others.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const web = require('./browser.js');
const {named} = require('./check_helpers.js');

// The game's mixing rate, from the header the engines take it from.
const RATE = Number(/mixing_rate = (\d+);/.exec(
    fs.readFileSync(path.join(web.repo, 'sound', 'audio_format.h'), 'utf8'))[1]);
const SECONDS = 40;   // of each song rendered: more than any check listens for
const WINDOW = 4096;  // frames that must be found in a rendering
const SONGS = {
  title: 'title.xm',
  ingame: 'In Game Mix.s3m',
  end: 'end.xm'
};

function renderings(renderer) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exile-songs-'));
  const files = Object.values(SONGS).map((f) => path.join(web.repo, 'data', 'music', f));
  execFileSync(renderer, [String(RATE), String(SECONDS), dir, ...files]);
  const songs = {};
  for (const [name, file] of Object.entries(SONGS)) {
    const bytes = fs.readFileSync(path.join(dir, `${file}.f32`));
    songs[name] = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  }
  fs.rmSync(dir, {recursive: true, force: true});
  return songs;
}

// Where `heard[from .. from + WINDOW]` lies in `song`, or -1.
function findIn(song, heard, from) {
  for (let at = 0; at + WINDOW <= song.length; ++at) {
    let i = 0;
    while (i < WINDOW && song[at + i] === heard[from + i]) ++i;
    if (i === WINDOW) return at;
  }
  return -1;
}

// The song the frames belong to, and where in it: the last stretch heard must be found in
// exactly one song.
function recognise(songs, heard) {
  const from = heard.length - WINDOW;
  let loudest = 0;
  for (let i = from; i < heard.length; ++i) loudest = Math.max(loudest, Math.abs(heard[i]));
  if (loudest < 1e-3) throw new Error('nothing is heard');
  const found = Object.entries(songs)
                    .map(([name, song]) => ({name, at: findIn(song, heard, from)}))
                    .filter((f) => f.at >= 0);
  if (found.length !== 1) {
    throw new Error(
        found.length === 0 ? 'what is heard is none of the songs' :
                             `what is heard is in ${found.map((f) => f.name).join(' and ')}`);
  }
  return {name: found[0].name, start: from - found[0].at};  // where the song began in `heard`
}

// Splits the page's sound before its speakers into a left and a right analyser: put into the
// page before its scripts run.
function tapAudio() {
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function(target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const context = target.context;
      const split = new ChannelSplitterNode(context, {numberOfOutputs: 2});
      const left = new AnalyserNode(context, {fftSize: 32768});
      const right = new AnalyserNode(context, {fftSize: 32768});
      connect.call(this, split);
      connect.call(split, left, 0);
      connect.call(split, right, 1);
      window.exileTestTap = {context, left, right, connectedAt: context.currentTime};
    }
    return connect.call(this, target, ...rest);
  };
  // The audio clock when the music module arrives, and the title song starts: taken in the page
  // as it happens, since a busy machine may answer the test's own question much later.
  const watch = setInterval(() => {
    if (!window.Module || !Module.exileAudio) return;
    clearInterval(watch);
    Module.exileAudio.arrived.then(() => {
      window.exileTestArrivedAt = window.exileTestTap ? window.exileTestTap.context.currentTime : null;
    });
  }, 5);
}

// The last 32768 frames heard, once the sound has run for `seconds` since `since` (the audio
// clock's time); both channels must be alike (a mono mix).
async function listen(page, since, seconds) {
  const heard = await page.evaluate(async (since, seconds) => {
    const sleep = () => new Promise((r) => setTimeout(r, 10));
    while (!window.exileTestTap) await sleep();
    const tap = window.exileTestTap;
    while (tap.context.state !== 'running' || tap.context.currentTime < since + seconds)
      await sleep();
    // The audio thread may move the analysers on between two reads: both channels are taken
    // again until the left one has not moved meanwhile.
    const left = new Float32Array(tap.left.fftSize), right = new Float32Array(tap.right.fftSize);
    const again = new Float32Array(tap.left.fftSize);
    for (let tries = 0; tries < 20; ++tries) {
      tap.left.getFloatTimeDomainData(left);
      tap.right.getFloatTimeDomainData(right);
      tap.left.getFloatTimeDomainData(again);
      if (again.every((v, i) => v === left[i])) break;
    }
    return {
      left: Array.from(left),
      right: Array.from(right),
      rate: tap.context.sampleRate,
      time: tap.context.currentTime
    };
  }, since, seconds);
  if (heard.rate !== RATE) throw new Error(`the sound plays at ${heard.rate} frames a second`);
  if (heard.left.some((v, i) => v !== heard.right[i]))
    throw new Error('the two channels differ: no mono mix');
  const frames = Float32Array.from(heard.left);
  frames.time = heard.time;  // the audio clock when the last frame was heard
  return frames;
}

// Listens a second after `since` and recognises what is heard. On a busy machine the browser's
// audio thread may miss a buffer, and the gap it leaves is in no rendering: a stretch that is
// none of the songs is listened to again, a little later, up to three times in all.
async function listenFor(page, songs, since) {
  let heard = await listen(page, since, 1.0);
  for (let attempt = 1; ; ++attempt) {
    try {
      return {heard, found: recognise(songs, heard)};
    } catch (e) {
      if (attempt === 3 || !e.message.includes('none of the songs')) throw e;
    }
    heard = await listen(page, heard.time, 0.25);
  }
}

// The song heard a second after `since`, and the audio clock's time when it began.
async function heardSong(page, songs, since) {
  const {heard, found} = await listenFor(page, songs, since);
  return {name: found.name, began: heard.time - (heard.length - found.start) / RATE};
}

// A second and more of the sound running, and nothing heard.
async function expectSilence(page, where) {
  const since = await audioClock(page);
  const heard = await listen(page, since, 1.1);
  if (heard.some((v) => v !== 0)) throw new Error(`${where}: the music is heard`);
}

function hintShown(page) {
  return page.$eval('#music-hint', (h) => !h.hidden && h.getBoundingClientRect().width > 0);
}

function audioClock(page) {
  return page.evaluate(() => window.exileTestTap ? window.exileTestTap.context.currentTime : 0);
}

// The audio clock when the music module arrived, after the title: the title song starts then
// (or, where the sound's graph was not yet connected then, when it was).
async function musicArrived(page) {
  return page.evaluate(async () => {
    await Module.exileAudio.arrived;
    const sleep = () => new Promise((r) => setTimeout(r, 10));
    while (window.exileTestArrivedAt === undefined || !window.exileTestTap) await sleep();
    return window.exileTestArrivedAt ?? window.exileTestTap.connectedAt;
  });
}

// Listens for a while after `since` and expects `song`, begun no earlier than `since`.
async function expectSong(page, songs, song, since) {
  const {heard, found} = await listenFor(page, songs, since);
  const now = await audioClock(page);
  if (found.name !== song) throw new Error(`${found.name} plays where ${song} should`);
  const playedFor = (heard.length - found.start) / RATE;
  if (playedFor > now - since + 0.25) {
    throw new Error(`${song} has played ${playedFor.toFixed(2)} s, begun before it was started`);
  }
}

async function followTheGame(browser, url, songs) {
  const {page, faults, close} = await web.openPage(browser, url, {tap: tapAudio});
  try {
    await web.settled(page);
    await expectSong(page, songs, 'title', await musicArrived(page));
    if (await hintShown(page)) throw new Error('the hint to start the music shows as it plays');
    for (const line of ['1\n', '0\n', '0\n']) {
      await web.type(page, line);
      await web.settled(page);
    }
    let since = await audioClock(page);
    await web.type(page, '\n');  // the wait after creation: the in-game song starts
    await web.settled(page);
    await expectSong(page, songs, 'ingame', since);
    since = await audioClock(page);
    await web.type(page, 'Wild Harbor\n');  // straight to the gate: the end song starts
    await web.settled(page);
    await expectSong(page, songs, 'end', since);
    await web.type(page, '\n');
    await web.type(page, '\n');
    if (await web.settled(page) !== 'ended') throw new Error('the game has not ended');
    const state =
        await page
            .waitForFunction(() => window.exileTestTap.context.state === 'closed', {timeout: 5000})
            .then(() => 'closed', () => 'open');
    if (state !== 'closed') throw new Error('the sound goes on after the end of the game');
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// Without the browser's leave to sound, nothing plays until the player does something. Until
// then the page is only watched quietly, with no gesture of the test's own.
async function waitForGesture(browser, url, songs, gesture) {
  const {page, faults, quietly, close} = await web.openPage(browser, url, {tap: tapAudio});
  try {
    for (const until = Date.now() + 20000;
         await quietly(() => document.body.dataset.state) !== 'waiting';) {
      if (Date.now() > until) throw new Error('the title never waits for input');
      await new Promise((r) => setTimeout(r, 20));
    }
    await new Promise((r) => setTimeout(r, 500));
    const before = await quietly(() => {
      const tap = window.exileTestTap, left = new Float32Array(tap.left.fftSize);
      tap.left.getFloatTimeDomainData(left);
      return {state: tap.context.state, silent: left.every((v) => v === 0)};
    });
    if (before.state === 'running' || !before.silent) {
      throw new Error(`the music plays before any gesture (${JSON.stringify(before)})`);
    }
    if (!await quietly(() => {
          const hint = document.getElementById('music-hint');
          return !hint.hidden && hint.getBoundingClientRect().width > 0 &&
              hint.textContent === 'click or press a key for music';
        })) {
      throw new Error('no hint says how to start the music');
    }
    await gesture(page);
    const heard = await listen(page, 0, 0.4);
    // Which song: where the audio thread left a gap in the stretch heard last, a later one.
    let found;
    try {
      found = recognise(songs, heard);
    } catch (e) {
      if (!e.message.includes('none of the songs')) throw e;
      found = {...(await listenFor(page, songs, heard.time)).found, start: null};
    }
    if (found.name !== 'title') throw new Error(`${found.name} plays at the title`);
    // Before the first sound is the silence from before the gesture, and the first sound is the
    // song's own first sound. (Not where the last stretch heard puts the song's beginning: on a
    // busy machine the browser's audio thread may miss a buffer after the start, and the gap
    // moves that by a buffer.)
    const sounding = heard.findIndex((v) => v !== 0);
    const first = songs.title.findIndex((v) => v !== 0);
    const SPAN = 256;
    let same = 0;
    while (same < SPAN && sounding >= 0 && sounding + same < heard.length &&
           heard[sounding + same] === songs.title[first + same])
      ++same;
    if (same < SPAN) {
      throw new Error(`the title song is not heard from its beginning (the first sound, at frame ${
          sounding} of what is heard, is the song's own for ${same} frames; the last stretch ` +
          `puts its beginning at frame ${found.start ?? 'none'})`);
    }
    if (await hintShown(page)) throw new Error('the hint stays after the music has started');
    const prompt = (await web.drawnText(page)).filter((row) => row !== '').pop();
    if (prompt !== '>')
      throw new Error(`the title's prompt reads ${JSON.stringify(prompt)} after the gesture`);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// The music module held back until the title has shown: the title does not wait for it, the
// page is silent meanwhile, and when it comes the title song starts from its beginning.
async function musicComesLate(browser, url, songs) {
  let release;
  const held = new Promise((resolve) => release = resolve);
  const holdTheMusic = async (page) => {
    await page.setRequestInterception(true);
    page.on('request', async (request) => {
      if (/\/exile_music\.js(\?|$)/.test(request.url())) await held;  // with its build named
      await request.continue();
    });
  };
  const {page, faults, close} = await web.openPage(browser, url, {tap: tapAudio, before: holdTheMusic});
  try {
    await web.settled(page);
    const prompt = (await web.drawnText(page)).filter((row) => row !== '').pop();
    if (prompt !== '>') throw new Error(`the title waits for its music: ${JSON.stringify(prompt)}`);
    const before = await listen(page, 0, 0.5);
    if (before.some((v) => v !== 0)) throw new Error('something sounds before the music module');
    release();
    // Taken as soon as the last WINDOW frames are all sound, while the song's first frame is
    // still in what the analyser holds; looked at in the page, which must not be kept busy.
    await page
        .waitForFunction(
            (stretch) => {
              const tap = window.exileTestTap, frames = new Float32Array(tap.left.fftSize);
              tap.left.getFloatTimeDomainData(frames);
              const first = frames.findIndex((v) => v !== 0);
              return first >= 0 && first <= frames.length - stretch;
            },
            {polling: 20, timeout: 20000}, WINDOW)
        .catch(() => {
          throw new Error('the music never starts');
        });
    const heard = await listen(page, 0, 0);
    const found = recognise(songs, heard);
    if (found.name !== 'title') throw new Error(`${found.name} plays at the title`);
    if (found.start < 0 || heard.slice(0, found.start).some((v) => v !== 0))
      throw new Error(`the title song is not heard from its beginning (at frame ${found.start})`);
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// Muted, the music is silent, also on the next visit, until the button is pressed again.
async function muteRemembered(browser, url, songs) {
  const {page, faults, close} = await web.openPage(browser, url, {tap: tapAudio});
  try {
    const pressed = () => page.$eval('#mute', (b) => b.getAttribute('aria-pressed'));
    await web.settled(page);
    await expectSong(page, songs, 'title', await musicArrived(page));
    await page.click('#mute');
    if (await pressed() !== 'true') throw new Error('the mute button is not pressed');
    await expectSilence(page, 'muted');
    await page.reload();
    await web.settled(page);
    if (await pressed() !== 'true') throw new Error('the next visit forgets the mute button');
    await expectSilence(page, 'muted on the next visit');
    await page.click('#mute');
    const unmuted = await heardSong(page, songs, await audioClock(page));
    if (unmuted.name !== 'title') throw new Error(`unmuted, ${unmuted.name} plays`);
    await page.reload();
    await web.settled(page);
    if (await pressed() !== 'false') throw new Error('the next visit forgets the sound back on');
    await expectSong(page, songs, 'title', await musicArrived(page));
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    await close();
  }
}

// Another page in front hides the game's: its sound pauses, the audio clock standing still,
// and shown again the title song goes on where it was.
async function pausedWhileHidden(browser, url, songs) {
  const {page, faults, close} = await web.openPage(browser, url, {tap: tapAudio});
  let other = null;
  try {
    await web.settled(page);
    const before = await heardSong(page, songs, await musicArrived(page));
    other = await page.browserContext().newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, {polling: 50, timeout: 5000});
    await page.waitForFunction(
        () => window.exileTestTap.context.state === 'suspended', {polling: 50, timeout: 5000});
    const from = await audioClock(page);
    await new Promise((r) => setTimeout(r, 1500));
    const hidden = await page.evaluate(
        () => ({state: window.exileTestTap.context.state, time: window.exileTestTap.context.currentTime}));
    if (hidden.state !== 'suspended' || hidden.time - from > 0.05)
      throw new Error(`hidden, the sound goes on (${JSON.stringify(hidden)}, from ${from})`);
    await page.bringToFront();
    const after = await heardSong(page, songs, hidden.time);
    if (after.name !== 'title') throw new Error(`shown again, ${after.name} plays`);
    if (Math.abs(after.began - before.began) > 0.3) {
      throw new Error(`shown again, the title song is ${(after.began - before.began).toFixed(2)} s ` +
                      'away from where it was');
    }
    if (faults.length > 0) throw new Error(faults.join('; '));
  } finally {
    if (other) await other.close();
    await close();
  }
}

const GESTURES = {
  'a click': (page) => page.click('#terminal'),
  'a key': async (page) => {
    await page.keyboard.type('x');
    await page.keyboard.press('Backspace');
  },
};

async function run(url, renderer) {
  if (!renderer || !fs.existsSync(renderer)) {
    return [{name: 'music', ok: false, why: `no renderer of the songs at ${renderer}`}];
  }
  const songs = renderings(renderer);
  const results = [];
  const allowed = await web.launch({autoplay: true});
  try {
    results.push(await named(
        'music follows the game: title, in-game from creation, end from the gate',
        () => followTheGame(allowed.browser, url, songs)));
    results.push(await named(
        'the title does not wait for the music module, whose title song starts when it comes',
        () => musicComesLate(allowed.browser, url, songs)));
    results.push(await named(
        'the mute button silences the music and is remembered on the next visit',
        () => muteRemembered(allowed.browser, url, songs)));
    results.push(await named(
        'the music pauses while the page is hidden and goes on where it was',
        () => pausedWhileHidden(allowed.browser, url, songs)));
  } finally {
    await allowed.close();
  }
  const held = await web.launch({autoplay: false});
  try {
    for (const [name, gesture] of Object.entries(GESTURES)) {
      results.push(await named(
          `music held back until ${name}, then the title song from its beginning`,
          () => waitForGesture(held.browser, url, songs, gesture)));
    }
  } finally {
    await held.close();
  }
  return results;
}

module.exports = {run};
