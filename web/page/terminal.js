// The terminal drawn in the page (xterm.js), and its drawing one step after another.
'use strict';

// The colours of the classic text console, in the terminal's order of colour numbers.
const CONSOLE_COLOURS = {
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

function openTerminal(element, columns, rows, fontSize, lineHeight) {
  const term = new Terminal({
    cols: columns,
    rows,
    theme: CONSOLE_COLOURS,
    fontSize,
    lineHeight,
    cursorBlink: true,
    scrollback: 1000,
    fontFamily: 'monospace',
    convertEol: true,       // a line end starts the next line at its left edge, as on a terminal
    screenReaderMode: true  // the screen's text is also kept as text for assistive technology
  });
  term.open(element);
  // The terminal's input is what assistive technology meets first: it says what it is for.
  term.textarea.setAttribute('aria-label', 'What you type to the game');
  return term;
}

// Every change of the terminal (the game's output, the echo, an erase, a question about the
// cursor) runs in order, each once the terminal has drawn the one before: so an erase knows
// where the character it erases was drawn.
class Drawing {
  constructor(term) {
    this.term = term;
    this.steps = Promise.resolve();
    this.waiting = 0;          // steps not yet done
    this.beforeOther = null;   // called as a step that is no echo is put in line
    this.afterEach = null;     // called once each step is done
  }

  inOrder(step, isEcho = false) {
    if (!isEcho && this.beforeOther) this.beforeOther();
    ++this.waiting;
    this.steps = this.steps.then(step).catch((e) => console.error(e)).then(() => {
      --this.waiting;
      if (this.afterEach) this.afterEach();
    });
  }

  // A large burst is written in pieces: the terminal takes a breath between two, and the page
  // stays free meanwhile.
  draw(data) {
    const term = this.term, AT_ONCE = 65536;
    return new Promise((resolve) => {
      for (let at = AT_ONCE; at < data.length; at += AT_ONCE) term.write(data.slice(at - AT_ONCE, at));
      term.write(data.slice(Math.floor((data.length - 1) / AT_ONCE) * AT_ONCE), resolve);
    });
  }

  // The cell where the next character goes, with its row counted in the whole buffer.
  nextCell() {
    const term = this.term, b = term.buffer.active;
    let x = b.cursorX, y = b.baseY + b.cursorY;
    if (x >= term.cols) {  // the last column is full: the next character starts a new row
      x = 0;
      y += 1;
    }
    return {x, y};
  }
}

// The rows of the screen as the game left them, and where the cursor stands: what the reading
// view draws and the choices are read from. Rows that the terminal wrapped are one line again.
function screenLines(term, from = null) {
  const b = term.buffer.active;
  const top = from === null ? b.baseY : Math.max(0, Math.min(from, b.baseY + b.cursorY));
  const cursorRow = b.baseY + b.cursorY;
  const lines = [];
  let end = b.length;
  while (end > cursorRow + 1 && b.getLine(end - 1).translateToString(true) === '') --end;
  for (let y = top; y < end; ++y) {
    const row = b.getLine(y);
    const text = row.translateToString(true);
    if (row.isWrapped && lines.length > 0) {
      const last = lines[lines.length - 1];
      if (y === cursorRow) last.cursor = last.text.length + b.cursorX;
      last.text += text;
    } else {
      lines.push({text, cursor: y === cursorRow ? b.cursorX : null});
    }
  }
  return lines;
}
