// The web page's side of the game: the terminal drawn in the page, and the line below it.
//
// The terminal (xterm.js) shows what the game writes and takes what the player types as a
// terminal in line mode does (echoed, Backspace erasing, Enter sending the line with its line
// end, Ctrl-D on an empty line ending the input). The line below says when the game has ended,
// with the music's controls beside it. The game's WebAssembly (exile.js, loaded after this) asks
// the page through Module.exilePage.
'use strict';

var Module = (function() {
  const COLUMNS = 80, ROWS = 24;  // the title picture's size
  const status = document.getElementById('status');
  const body = document.body;

  // The colours of the classic text console, in the terminal's order of colour numbers.
  const theme = {
    foreground: '#aaaaaa',
    background: '#000000',
    cursor: '#aaaaaa',
    black: '#000000',
    red: '#aa0000',
    green: '#00aa00',
    yellow: '#aa5500',
    blue: '#0000aa',
    magenta: '#aa00aa',
    cyan: '#00aaaa',
    white: '#aaaaaa',
    brightBlack: '#555555',
    brightRed: '#ff5555',
    brightGreen: '#55ff55',
    brightYellow: '#ffff55',
    brightBlue: '#5555ff',
    brightMagenta: '#ff55ff',
    brightCyan: '#55ffff',
    brightWhite: '#ffffff'
  };
  const term = new Terminal({
    cols: COLUMNS,
    rows: ROWS,
    theme,
    fontSize: 16,
    cursorBlink: true,
    scrollback: 1000,
    fontFamily: 'monospace',
    convertEol: true,       // a line end starts the next line at its left edge, as on a terminal
    screenReaderMode: true  // the screen's text is also kept as text for assistive technology
  });
  term.open(document.getElementById('terminal'));
  let size = {columns: COLUMNS, rows: ROWS};

  // ---- the terminal's drawing, one step after another

  // Every change of the terminal (the game's output, the echo, an erase, a question about the
  // cursor) runs in order, each once the terminal has drawn the one before: so an erase knows
  // where the character it erases was drawn.
  let steps = Promise.resolve();
  let stepsWaiting = 0;

  function inOrder(step, isEcho = false) {
    if (!isEcho) echo = null;  // what is typed after this is echoed after it
    ++stepsWaiting;
    steps = steps.then(step).catch((e) => console.error(e)).then(() => {
      --stepsWaiting;
      showState();
    });
  }

  // A large burst is written in pieces: the terminal takes a breath between two, and the page
  // stays free meanwhile.
  const DRAWN_AT_ONCE = 65536;

  function draw(data) {
    return new Promise((resolve) => {
      for (let at = DRAWN_AT_ONCE; at < data.length; at += DRAWN_AT_ONCE) {
        term.write(data.slice(at - DRAWN_AT_ONCE, at));
      }
      term.write(data.slice(Math.floor((data.length - 1) / DRAWN_AT_ONCE) * DRAWN_AT_ONCE), resolve);
    });
  }

  // The cell where the next character goes, with its row counted in the whole buffer.
  function nextCell() {
    const b = term.buffer.active;
    let x = b.cursorX, y = b.baseY + b.cursorY;
    if (x >= term.cols) {  // the last column is full: the next character starts a new row
      x = 0;
      y += 1;
    }
    return {x, y};
  }

  // ---- what the game writes

  // Bytes in one array that grows, taken from its front: a paste or a burst of output of
  // megabytes costs a byte each, not the tens of bytes of an array of numbers.
  class Bytes {
    constructor() {
      this.bytes = new Uint8Array(256);
      this.start = 0;
      this.end = 0;
    }
    get length() {
      return this.end - this.start;
    }
    push(byte) {
      if (this.end === this.bytes.length) this.room(1);
      this.bytes[this.end++] = byte;
    }
    append(bytes) {
      if (this.end + bytes.length > this.bytes.length) this.room(bytes.length);
      this.bytes.set(bytes, this.end);
      this.end += bytes.length;
    }
    // The first byte, taken; -1 when there is none.
    take() {
      if (this.start === this.end) return -1;
      const b = this.bytes[this.start++];
      if (this.start === this.end) this.start = this.end = 0;
      return b;
    }
    // All the bytes, taken.
    takeAll() {
      const all = this.bytes.slice(this.start, this.end);
      this.start = this.end = 0;
      if (this.bytes.length > 1 << 20) this.bytes = new Uint8Array(256);
      return all;
    }
    view() {
      return this.bytes.subarray(this.start, this.end);
    }
    room(more) {
      const used = this.end - this.start;
      let bytes = this.bytes;
      if (used + more > bytes.length / 2) bytes = new Uint8Array(Math.max(2 * bytes.length, used + more));
      bytes.set(this.bytes.subarray(this.start, this.end));
      this.bytes = bytes;
      this.start = 0;
      this.end = used;
    }
  }

  const output = new Bytes();      // bytes written and not yet given to the terminal
  const transcript = new Bytes();  // standard output, for a look at what was written
  const TRANSCRIPT_BYTES = 16 << 20;  // of which the first 16 MiB are kept
  let errorLine = '';

  function flushOutput() {
    if (output.length === 0) return;
    const bytes = output.takeAll();
    inOrder(() => draw(bytes));
    toBeSpoken(bytes);
  }

  function written(byte) {
    if (byte === null || byte === undefined) return;
    output.push(byte & 255);
    // The game writes in bursts between two reads: drawn when it next waits or ends.
    if (output.length === 1) queueMicrotask(flushOutput);
  }

  function writtenOut(byte) {
    if (byte !== null && byte !== undefined && transcript.length < TRANSCRIPT_BYTES)
      transcript.push(byte & 255);
    written(byte);
  }

  // Standard error shares the screen, as on a terminal, and goes to the browser's console.
  function writtenErr(byte) {
    written(byte);
    if (byte === 10) {
      console.error(errorLine);
      errorLine = '';
    } else if (byte !== null && byte !== undefined) {
      errorLine += String.fromCharCode(byte);
    }
  }

  // ---- what assistive technology reads out

  // The terminal's own live region would read out everything drawn, also the screens that the
  // game clears at once (a room shown and cleared for its story at the same moment). Instead the
  // page reads out what stays: when the game waits for the player, the text written since it
  // last waited, from the last clearing of the screen on.
  const spoken = document.getElementById('spoken');
  const terminalsOwn = term.element.querySelector('.live-region');
  if (terminalsOwn) {
    terminalsOwn.setAttribute('aria-live', 'off');
    terminalsOwn.setAttribute('aria-hidden', 'true');
  }
  const CLEAR = [0x1b, 0x5b, 0x32, 0x4a];  // ESC [ 2 J, which begins every clearing
  const SPOKEN_BYTES = 16384;              // more than a screen's worth
  let toSpeak = new Bytes();

  function lastClear(bytes) {
    for (let i = bytes.length - CLEAR.length; i >= 0; --i) {
      if (CLEAR.every((b, k) => bytes[i + k] === b)) return i;
    }
    return -1;
  }

  function toBeSpoken(bytes) {
    const clear = lastClear(bytes);
    if (clear >= 0) {
      toSpeak = new Bytes();
      bytes = bytes.subarray(clear);
    }
    toSpeak.append(bytes.subarray(Math.max(0, bytes.length - SPOKEN_BYTES)));
    if (toSpeak.length > 2 * SPOKEN_BYTES) {
      const kept = toSpeak.view().slice(toSpeak.length - SPOKEN_BYTES);
      toSpeak = new Bytes();
      toSpeak.append(kept);
    }
  }

  const decoder = new TextDecoder();

  // Reads out the screen's new text, once the terminal shows it. A new paragraph each time, so
  // that the same text twice ("Cannot go that way!") is read twice.
  function speak() {
    const text = decoder.decode(toSpeak.takeAll())
                     .replace(/\x1b\[[0-9;?]*[ -\/]*[@-~]|\x1b[78]/g, '')
                     .replace(/\r/g, '');
    if (text.trim() === '') return;
    inOrder(() => {
      const said = document.createElement('p');
      said.textContent = text;
      spoken.replaceChildren(said);
    });
  }

  // ---- what the player types

  // As on a Linux terminal in line mode, a line holds at most 4095 bytes before its line end:
  // what is typed beyond that is neither kept nor echoed, and the line end still ends the line.
  // So the game reads from the page what it reads from a terminal, and a line of any length
  // pasted in costs no more than a full one.
  const LINE_BYTES = 4095;
  // What is typed is taken into lines a kilobyte at a time, more only once the game has
  // read them, as a terminal takes a paste only as fast as its buffer empties: so a paste of
  // megabytes is echoed and read a piece at a time, with the game's answers in between.
  const TAKEN_AHEAD = 1024;
  const encoder = new TextEncoder();
  let untaken = [];    // typed text not yet taken into lines: strings, the first from untakenAt
  let untakenAt = 0;
  let line = [];       // the characters of the line being typed
  let lineBytes = 0;
  let cells = [];      // where each of them is drawn: {x, y}, filled in once it is drawn
  const typed = new Bytes();  // lines sent and not yet read
  let inputEnded = false;     // Ctrl-D on an empty line: the end of input, for good
  let gameOver = false;
  let wake = null;  // resumes the game waiting for a line

  function send(text) {
    typed.append(encoder.encode(text));
    line = [];
    lineBytes = 0;
    cells = [];
    underWay();
    wakeGame();
  }

  function wakeGame() {
    if (!wake) return;
    const w = wake;
    wake = null;
    showState();
    w();
  }

  // The echo of what is typed is drawn in steps of its own, each taking every character typed
  // before it began: fast typing and pastes are drawn a run at a time. A character of the line
  // being typed is written alone, so that the cell where it is drawn is known when it is
  // erased; the rest of a line that has ended is written whole.
  let echo = null;  // the echo step that has not begun: {eraseFrom, pieces: [{text, cell}]}

  function echoStep() {
    if (echo) return echo;
    const step = echo = {eraseFrom: null, pieces: []};
    inOrder(() => {
      if (echo === step) echo = null;
      return drawEcho(step);
    }, true);
    return step;
  }

  function drawEcho(step) {
    const pieces = step.pieces;
    let first = Promise.resolve();
    if (step.eraseFrom) {
      const row = step.eraseFrom.y - term.buffer.active.baseY;
      // Scrolled out of sight, there is nothing left to erase.
      if (row >= 0) first = draw(`\x1b[${row + 1};${step.eraseFrom.x + 1}H\x1b[J`);
    }
    if (pieces.length === 0) return first;
    // Each piece is written once the one before it is drawn; the terminal calls back at once.
    return first.then(() => new Promise((resolve) => {
      let i = 0;
      const next = () => {
        if (i === pieces.length) return resolve();
        const piece = pieces[i++];
        if (piece.cell) Object.assign(piece.cell, nextCell());
        term.write(piece.text, next);
      };
      next();
    }));
  }

  function echoCharacter(ch, bytes) {
    const cell = {};
    cells.push(cell);
    line.push(ch);
    lineBytes += bytes;
    echoStep().pieces.push({text: ch, cell});
  }

  // The line has ended: what is still to be drawn of it goes in one piece, with the line end.
  function echoLineEnd(end) {
    const pieces = echoStep().pieces;
    let text = '';
    while (pieces.length > 0 && pieces[pieces.length - 1].cell) text = pieces.pop().text + text;
    pieces.push({text: text + end, cell: null});
  }

  // Takes characters back from the end of the line: those not yet drawn are simply not drawn;
  // of the rest, the screen is erased from the first one taken on.
  function eraseLast(count) {
    while (count-- > 0 && line.length > 0) {
      lineBytes -= utf8Length(line.pop().codePointAt(0));
      const cell = cells.pop();
      const pieces = echo ? echo.pieces : [];
      if (pieces.length > 0 && pieces[pieces.length - 1].cell === cell) {
        pieces.pop();
      } else {
        echoStep().eraseFrom = cell;
      }
    }
  }

  // The bytes of a character in UTF-8, as the game reads it.
  function utf8Length(code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }

  const ORDINARY_END = /[\x00-\x08\x0a-\x1f\x7f]/g;  // what ends a run of characters of a line

  // Takes typed text into lines while the game has little left to read.
  function takeIntoLines() {
    while (untaken.length > 0 && typed.length < TAKEN_AHEAD && !inputEnded && !gameOver) {
      const data = untaken[0];
      let i = untakenAt;
      while (i < data.length && typed.length < TAKEN_AHEAD && !inputEnded) {
        const code = data.charCodeAt(i);
        if (code === 13 || code === 10) {
          echoLineEnd('\r\n');
          send(line.join('') + '\n');
          i += code === 13 && data.charCodeAt(i + 1) === 10 ? 2 : 1;  // CR LF is one line end
        } else if (code === 0x7f || code === 8) {
          eraseLast(1);
          ++i;
        } else if (code === 0x15) {  // Ctrl-U: the whole line
          eraseLast(line.length);
          ++i;
        } else if (code === 4) {  // Ctrl-D: the line as it is, or the end of input
          if (line.length > 0) {
            echoLineEnd('');
            send(line.join(''));
          } else {
            inputEnded = true;
            wakeGame();
          }
          ++i;
        } else if (code === 9 || code >= 32) {
          // A run of characters: kept while the line has room, the rest passed over.
          ORDINARY_END.lastIndex = i;
          const found = ORDINARY_END.exec(data);
          const runEnd = found ? found.index : data.length;
          while (i < runEnd) {
            const point = data.codePointAt(i);
            const bytes = utf8Length(point);
            if (lineBytes + bytes > LINE_BYTES) break;
            const ch = String.fromCodePoint(point);
            echoCharacter(ch, bytes);
            i += ch.length;
          }
          i = runEnd;
        } else {
          ++i;  // other control characters are not typed into a line
        }
      }
      untakenAt = i;
      if (untakenAt >= data.length) {
        untaken.shift();
        untakenAt = 0;
      }
    }
    if (inputEnded || gameOver) {
      untaken = [];
      untakenAt = 0;
    }
  }

  function typedText(data) {
    if (gameOver || inputEnded) return;
    if (data.length > 1 && data[0] === '\x1b') return;  // arrows and other keys without a character
    untaken.push(data);
    takeIntoLines();
  }

  // What the terminal takes: keys, and the text of compositions once they end.
  let compositionTaken = true;
  term.onData((data) => {
    compositionTaken = true;
    typedText(data);
  });

  // What an on-screen keyboard sends comes as input events, not key presses. The terminal takes
  // compositions itself, but in its screen-reader mode not the text that a keyboard inserts
  // without a key press; the page takes that, and its line ends and erases. The terminal takes
  // an ended composition a moment later, with whatever the textarea has gained meanwhile: so
  // the text inserted then is kept out of the textarea, and taken after the composition's.
  const textarea = term.textarea;
  let keyDown = false;  // a key is down: the terminal takes what it types
  let deferred = 0;     // insertions waiting for an ended composition to be taken first
  textarea.addEventListener('keydown', () => {
    keyDown = true;
  }, true);
  window.addEventListener('keyup', () => {
    keyDown = false;
  }, true);
  textarea.addEventListener('blur', () => {
    keyDown = false;
  });
  textarea.addEventListener('compositionend', (event) => {
    if (event.data) compositionTaken = false;
  });
  textarea.addEventListener('beforeinput', (event) => {
    if (keyDown || event.isComposing) return;
    let text = null;
    if (event.inputType === 'insertText' && event.data) {
      text = event.data;
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      text = '\r';
    } else if (event.inputType === 'deleteContentBackward') {
      text = '\x7f';
    }
    if (text === null) return;
    event.preventDefault();
    if (compositionTaken && deferred === 0) {
      typedText(text);
    } else {
      ++deferred;
      setTimeout(() => {
        --deferred;
        typedText(text);
      });
    }
  });
  // A paste is typed text, taken at once; neither the terminal nor its textarea need a copy of
  // it (the terminal would make one with every line end changed, of a paste of megabytes).
  term.element.addEventListener('paste', (event) => {
    event.preventDefault();
    event.stopPropagation();
    if (event.clipboardData) typedText(event.clipboardData.getData('text/plain'));
  }, true);

  // Tab goes on to the page's controls, as everywhere on a page; the tab character is Ctrl-I,
  // as on any terminal.
  term.attachCustomKeyEventHandler(
      (event) => !(event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey));

  // ---- leaving the page

  // The game is lost with the page: from the first line the player sends until the game has
  // ended, the browser asks before leaving.
  function askFirst(event) {
    event.preventDefault();
    event.returnValue = '';
  }

  function underWay() {
    if (!gameOver) window.addEventListener('beforeunload', askFirst);
  }

  // ---- the page's state, for the player and for whoever watches the page

  let started = false;
  let endShown = false;

  function currentState() {
    if (endShown) return 'ended';
    if (gameOver) return 'running';  // its last output is still being drawn
    if (!started) return 'loading';
    if (wake && stepsWaiting === 0 && output.length === 0) return 'waiting';
    return 'running';
  }

  function showState() {
    const state = currentState();
    if (body.dataset.state !== state) body.dataset.state = state;
  }

  // The game has ended: once the terminal shows all it wrote, the line below says so.
  function ended(text, code) {
    gameOver = true;
    wake = null;
    window.removeEventListener('beforeunload', askFirst);
    flushOutput();
    speak();
    inOrder(() => {
      status.textContent = text + ' ';
      const again = document.createElement('a');
      again.href = location.pathname + location.search;
      again.textContent = 'Play again';
      status.appendChild(again);
      body.dataset.exitStatus = code;
      endShown = true;
    });
    showState();
  }

  // ---- fitting the terminal's 80 by 24 cells to the window

  const main = document.querySelector('main');
  const below = document.getElementById('below');
  const SMALLEST_FONT = 4;

  // The room for the page: the part of it in sight (the visual viewport, which on a phone leaves
  // out the on-screen keyboard), at the page's own scale, whatever the player has zoomed in.
  // Nothing sticks out of the page (page.css), so the room never grows with the terminal.
  function room() {
    const page = document.documentElement;
    let width = page.clientWidth, height = page.clientHeight;
    const seen = window.visualViewport;
    if (seen) {
      width = Math.min(width, seen.width * seen.scale);
      height = Math.min(height, seen.height * seen.scale);
    }
    return {width, height};
  }

  // A font size, with rows a device pixel taller than the font's own: at some sizes the
  // font's underscores fall just below a row of its own height, and are cut off.
  const lineHeights = new Map();
  let fontSet = null;

  function setFont(size) {
    if (fontSet === size) return;
    fontSet = size;
    let lineHeight = lineHeights.get(size);
    if (lineHeight === undefined) {
      term.options.lineHeight = 1;
      term.options.fontSize = size;
      const row = term.element.querySelector('.xterm-rows').firstElementChild;
      const dots = Math.round(row.getBoundingClientRect().height * window.devicePixelRatio);
      lineHeight = dots > 0 ? (dots + 1.001) / dots : 1;
      lineHeights.set(size, lineHeight);
    }
    term.options.lineHeight = lineHeight;
    term.options.fontSize = size;
  }

  // The largest font, in steps of half a pixel, that puts the terminal and the lines below it
  // in the room: the same room gives the same font, so the fitting settles. Fitting takes a
  // few drawings of the terminal: a room already fitted (the line below only wider or
  // narrower, say, as the music's hint goes) is left as it is, so that the music starting
  // then finds the page free.
  let fitted = null;

  function fit(again = false) {
    const screen = term.element.querySelector('.xterm-screen');
    const {width, height} = room();
    const key = `${width} ${height} ${below.offsetHeight} ${term.cols} ${term.rows}`;
    if (key === fitted && !again) return;
    fitted = key;
    main.style.height = `${height}px`;
    const across = width * 0.98, down = (height - below.offsetHeight - 16) * 0.98;
    const fits = (size) => {
      setFont(size);
      const box = screen.getBoundingClientRect();
      return box.width <= across && box.height <= down;
    };
    const now = screen.getBoundingClientRect();
    if (now.width === 0) {
      fitted = null;
      return;
    }
    let size = term.options.fontSize;
    size = Math.max(SMALLEST_FONT,
                    Math.floor(size * Math.min(across / now.width, down / now.height) * 2) / 2);
    for (let steps = 0; steps < 200 && size > SMALLEST_FONT && !fits(size); ++steps) size -= 0.5;
    for (let steps = 0; steps < 200 && fits(size + 0.5); ++steps) size += 0.5;
    fits(size);
    main.style.paddingTop = '0px';
    main.style.paddingTop = `${Math.max(0, Math.floor((height - main.scrollHeight) / 2))}px`;
  }
  fit();
  window.addEventListener('resize', () => fit());
  new ResizeObserver(() => fit()).observe(below);  // the line below takes a line more, or one less
  if (window.visualViewport) window.visualViewport.addEventListener('resize', () => fit());
  if (document.fonts) document.fonts.ready.then(() => fit(true));  // the font's own measures
  // A click or a tap anywhere puts the keys back into the terminal (a tap on the terminal
  // itself focuses it at once, which opens a phone's on-screen keyboard).
  document.addEventListener('pointerdown', () => setTimeout(() => term.focus()));
  term.focus();

  // ---- the music's controls

  // A mute button, remembered from one visit to the next; a hint while the browser holds the
  // music back until the player does something; and the music paused while the page is out of
  // sight, going on where it was when it is shown again.
  const muteButton = document.getElementById('mute');
  const hint = document.getElementById('music-hint');
  const MUTED_KEY = 'exile-muted';
  let muted = false;
  try {
    muted = localStorage.getItem(MUTED_KEY) === 'yes';
  } catch (e) {
    // no storage for the page: the button still works for this visit
  }
  let music = null;         // {context, volume}, once the game has opened its sound
  let soundStarted = false;
  let pausedOutOfSight = false;

  function showSound() {
    muteButton.setAttribute('aria-pressed', String(muted));
    if (music) music.volume.gain.value = muted ? 0 : 1;
    hint.hidden = !music || soundStarted || muted;
  }

  muteButton.addEventListener('click', () => {
    muted = !muted;
    try {
      localStorage.setItem(MUTED_KEY, muted ? 'yes' : 'no');
    } catch (e) {
      // remembered for this visit only
    }
    showSound();
  });

  // The game's sound plays into this: a volume in front of the speakers.
  function soundOutput(context) {
    const volume = new GainNode(context);
    volume.connect(context.destination);
    music = {context, volume};
    const changed = () => {
      if (context.state === 'running') soundStarted = true;
      showSound();
    };
    context.addEventListener('statechange', changed);
    changed();
    return volume;
  }

  document.addEventListener('visibilitychange', () => {
    if (!music || music.context.state === 'closed') return;
    if (document.hidden) {
      if (music.context.state === 'running') {
        pausedOutOfSight = true;
        music.context.suspend();
      }
    } else if (pausedOutOfSight) {
      pausedOutOfSight = false;
      music.context.resume();
    }
  });
  showSound();

  // ---- the game's files, as the loading took them (web/loading.js)

  // The game's WebAssembly, named as its script is (which calls this as it starts, so it is the
  // current script): taken from the loading where it was, else asked for here.
  function instantiateWasm(imports, receive) {
    const url = (document.currentScript?.src ?? 'exile.js').replace(/\.js$/, '.wasm');
    const name = url.slice(url.lastIndexOf('/') + 1);
    const ask = () => fetch(url, {credentials: 'same-origin'}).then((response) => {
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    });
    (window.exileLoading?.file(name) ?? Promise.resolve(null))
        .then((bytes) => bytes ?? ask())
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((compiled) => receive(compiled.instance, compiled.module), (e) => {
          console.error(`exile: the game cannot load: ${e.message}`);
          ended('The game could not be loaded.', 'abort');
        });
    return {};
  }

  // The game's data, if the loading has it in already; if not, the game asks for it itself (and
  // the browser waits for the loading's request to finish, rather than fetching it twice).
  function preloadedPackage(name) {
    return window.exileLoading?.arrived(name.split('/').pop()) ?? null;
  }

  // ---- kept for playing offline

  // Once everything the game needs has arrived, the site's service worker (sw.js) keeps its
  // files, so that later visits play without the network too. A browser without service
  // workers (or a page served over plain http from another machine) plays it online only.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch((e) => {
      console.warn(`exile: the site is not kept for playing offline: ${e.message}`);
    });
  }

  window.exile = {
    // Everything the game has written to standard output so far (its first 16 MiB), one
    // character per byte.
    output: function() {
      const bytes = transcript.view();
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return text;
    },
  };

  return {
    preRun: [function() {
      Module.FS.init(() => null, writtenOut, writtenErr);
    }],
    onRuntimeInitialized: function() {
      started = true;
      window.exileLoading?.done();
      status.textContent = '';
      showState();
      (Module.exileAudio?.arrived ?? Promise.resolve()).then(keepForOffline);
    },
    setStatus: function(text) {
      if (!started && text && status.textContent === '') status.textContent = 'Loading the game…';
    },
    instantiateWasm: instantiateWasm,
    getPreloadedPackage: preloadedPackage,
    onExit: function(code) {
      ended(code === 0 ? 'The game has ended.' : `The game has ended (status ${code}).`, code);
    },
    onAbort: function() {
      ended('The game stopped with an error.', 'abort');
    },
    exileSoundOutput: soundOutput,
    exilePage: {
      // The next byte typed, -1 (EOF) at the end of input, or -2 when there is none yet.
      takeTyped: function() {
        const b = typed.take();
        if (b >= 0) return b;
        return inputEnded ? -1 : -2;
      },
      // Resolves once something has been typed: the game waits on it. What was typed ahead
      // and not yet taken into lines is taken once the terminal has drawn the game's answer;
      // with nothing more typed, the game waits for the player, and its screen is read out.
      typed: function() {
        flushOutput();
        if (untaken.length > 0) {
          inOrder(takeIntoLines);
        } else {
          speak();
        }
        return new Promise((resolve) => {
          wake = resolve;
          showState();
        });
      },
      // The terminal's size: the one it takes next, when the game has asked for one.
      columns: () => size.columns,
      rows: () => size.rows,
      resize: function(columns, rows) {
        size = {columns: Math.min(columns, 500), rows: Math.min(rows, 500)};
        const next = size;
        flushOutput();
        inOrder(() => {
          term.resize(next.columns, next.rows);
          fit();
        });
      },
      // The cursor, once the terminal has drawn everything the game wrote.
      cursor: function() {
        flushOutput();
        return new Promise((resolve) => inOrder(() => {
          const b = term.buffer.active;
          resolve({x: Math.min(b.cursorX, term.cols - 1), y: b.cursorY});
        }));
      }
    }
  };
})();
