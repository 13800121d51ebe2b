// The web page's side of the game: the terminal drawn in the page (xterm.js), which shows what
// the game writes and takes what the player types as a terminal in line mode does (echoed,
// Backspace erasing, Enter sending the line with its line end, Ctrl-D on an empty line ending
// the input), and the line below it that says when the game has ended. The game's WebAssembly
// (exile.js, loaded after this) asks the page through Module.exilePage.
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

  function inOrder(step) {
    ++stepsWaiting;
    steps = steps.then(step).catch((e) => console.error(e)).then(() => {
      --stepsWaiting;
      showState();
    });
  }

  function draw(data) {
    return new Promise((resolve) => term.write(data, resolve));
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

  let output = [];        // bytes written and not yet given to the terminal
  const transcript = [];  // every chunk of standard output, for a look at what was written
  let errorLine = '';

  function flushOutput() {
    if (output.length === 0) return;
    const bytes = Uint8Array.from(output);
    output = [];
    inOrder(() => draw(bytes));
  }

  function written(byte) {
    if (byte === null || byte === undefined) return;
    output.push(byte & 255);
    // The game writes in bursts between two reads: drawn when it next waits or ends.
    if (output.length === 1) queueMicrotask(flushOutput);
  }

  function writtenOut(byte) {
    if (byte !== null && byte !== undefined) transcript.push(byte & 255);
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

  // ---- what the player types

  const encoder = new TextEncoder();
  let line = [];   // the characters of the line being typed
  let cells = [];  // where each of them was drawn
  let typed = [];  // bytes of the lines sent and not yet read
  let typedAt = 0;
  let inputEnded = false;  // Ctrl-D on an empty line: the end of input, for good
  let gameOver = false;
  let wake = null;  // resumes the game waiting for a line

  function send(text) {
    for (const b of encoder.encode(text)) typed.push(b);
    line = [];
    cells = [];
    wakeGame();
  }

  function wakeGame() {
    if (!wake) return;
    const w = wake;
    wake = null;
    showState();
    w();
  }

  function echo(ch) {
    const cell = {};
    cells.push(cell);
    line.push(ch);
    inOrder(() => {
      Object.assign(cell, nextCell());
      return draw(ch);
    });
  }

  function eraseLast() {
    if (line.length === 0) return;
    line.pop();
    const cell = cells.pop();
    inOrder(() => {
      const row = cell.y - term.buffer.active.baseY;
      if (row < 0) return undefined;  // scrolled out of sight: nothing left to erase
      return draw(`\x1b[${row + 1};${cell.x + 1}H\x1b[K`);
    });
  }

  function key(ch, next) {
    if (ch === '\r' || ch === '\n') {
      inOrder(() => draw('\r\n'));
      send(line.join('') + '\n');
      return ch === '\r' && next === '\n' ? 1 : 0;  // CR LF is one line end
    }
    if (ch === '\x7f' || ch === '\b') {
      eraseLast();
    } else if (ch === '\x15') {  // Ctrl-U: the whole line
      while (line.length > 0) eraseLast();
    } else if (ch === '\x04') {  // Ctrl-D: the line as it is, or the end of input
      if (line.length > 0) {
        send(line.join(''));
      } else {
        inputEnded = true;
        wakeGame();
      }
    } else if (ch === '\t' || ch >= ' ') {
      echo(ch);
    }
    return 0;
  }

  term.onData((data) => {
    if (gameOver || inputEnded) return;
    if (data.length > 1 && data[0] === '\x1b') return;  // arrows and other keys without a character
    const chars = Array.from(data);
    for (let i = 0; i < chars.length && !inputEnded; ++i) i += key(chars[i], chars[i + 1]);
  });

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
    flushOutput();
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

  function fit() {
    const screen = term.element.querySelector('.xterm-screen');
    const width = window.innerWidth * 0.98;
    const height = (window.innerHeight - status.offsetHeight - 16) * 0.98;
    for (let tries = 0; tries < 4 && screen.offsetWidth > 0; ++tries) {
      const fontSize = term.options.fontSize;
      const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
      const next = Math.max(6, Math.floor(fontSize * scale * 2) / 2);
      if (next === fontSize) break;
      term.options.fontSize = next;
    }
  }
  fit();
  window.addEventListener('resize', fit);
  document.addEventListener('pointerdown', () => setTimeout(() => term.focus()));
  term.focus();

  window.exile = {
    // Everything the game has written to standard output so far, one character per byte.
    output: function() {
      let text = '';
      for (let i = 0; i < transcript.length; i += 8192) {
        text += String.fromCharCode.apply(null, transcript.slice(i, i + 8192));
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
      status.textContent = '';
      showState();
    },
    setStatus: function(text) {
      if (!started && text) status.textContent = 'Loading the game…';
    },
    onExit: function(code) {
      ended(code === 0 ? 'The game has ended.' : `The game has ended (status ${code}).`, code);
    },
    onAbort: function() {
      ended('The game stopped with an error.', 'abort');
    },
    exilePage: {
      // The next byte typed, -1 (EOF) at the end of input, or -2 when there is none yet.
      takeTyped: function() {
        if (typedAt < typed.length) {
          const b = typed[typedAt++];
          if (typedAt === typed.length) {
            typed = [];
            typedAt = 0;
          }
          return b;
        }
        return inputEnded ? -1 : -2;
      },
      // Resolves once something has been typed: the game waits on it.
      typed: function() {
        flushOutput();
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
