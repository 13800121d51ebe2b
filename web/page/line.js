// The line discipline: what the player types taken into lines, as a terminal in line mode does.
//
// Typed text is echoed, Backspace erases, Ctrl-U erases the line, Enter sends the line with its
// line end, and Ctrl-D sends the line as it is, or on an empty line ends the input for good.
'use strict';

class LineDiscipline {
  constructor(drawing) {
    this.drawing = drawing;
    this.untaken = [];  // typed text not yet taken into lines: strings, the first from untakenAt
    this.untakenAt = 0;
    this.line = [];     // the characters of the line being typed
    this.lineBytes = 0;
    this.cells = [];    // where each of them is drawn: {x, y}, filled in once it is drawn
    this.typed = new Bytes();  // lines sent and not yet read
    this.inputEnded = false;   // Ctrl-D on an empty line: the end of input, for good
    this.gameOver = false;
    this.wake = null;          // resumes the game waiting for a line
    this.echo = null;          // the echo step that has not begun: {eraseFrom, pieces: [{text, cell}]}
    this.onLine = null;        // called as a line is sent
    this.onWake = null;        // called as the game is woken
    drawing.beforeOther = () => this.echo = null;  // what is typed after it is echoed after it
  }

  // As on a Linux terminal in line mode, a line holds at most 4095 bytes before its line end:
  // what is typed beyond that is neither kept nor echoed, and the line end still ends the line.
  // So the game reads from the page what it reads from a terminal, and a line of any length
  // pasted in costs no more than a full one.
  static LINE_BYTES = 4095;
  // What is typed is taken into lines a kilobyte at a time, more only once the game has read
  // them, as a terminal takes a paste only as fast as its buffer empties: so a paste of
  // megabytes is echoed and read a piece at a time, with the game's answers in between.
  static TAKEN_AHEAD = 1024;

  send(text) {
    this.typed.append(LineDiscipline.encoder.encode(text));
    this.line = [];
    this.lineBytes = 0;
    this.cells = [];
    if (this.onLine) this.onLine();
    this.wakeGame();
  }

  wakeGame() {
    if (!this.wake) return;
    const w = this.wake;
    this.wake = null;
    if (this.onWake) this.onWake();
    w();
  }

  // The echo of what is typed is drawn in steps of its own, each taking every character typed
  // before it began: fast typing and pastes are drawn a run at a time. A character of the line
  // being typed is written alone, so that the cell where it is drawn is known when it is
  // erased; the rest of a line that has ended is written whole.
  echoStep() {
    if (this.echo) return this.echo;
    const step = this.echo = {eraseFrom: null, pieces: []};
    this.drawing.inOrder(() => {
      if (this.echo === step) this.echo = null;
      return this.drawEcho(step);
    }, true);
    return step;
  }

  drawEcho(step) {
    const term = this.drawing.term, pieces = step.pieces;
    let first = Promise.resolve();
    if (step.eraseFrom) {
      const row = step.eraseFrom.y - term.buffer.active.baseY;
      // Scrolled out of sight, there is nothing left to erase.
      if (row >= 0) first = this.drawing.draw(`\x1b[${row + 1};${step.eraseFrom.x + 1}H\x1b[J`);
    }
    if (pieces.length === 0) return first;
    // Each piece is written once the one before it is drawn; the terminal calls back at once.
    return first.then(() => new Promise((resolve) => {
      let i = 0;
      const next = () => {
        if (i === pieces.length) return resolve();
        const piece = pieces[i++];
        if (piece.cell) Object.assign(piece.cell, this.drawing.nextCell());
        term.write(piece.text, next);
      };
      next();
    }));
  }

  echoCharacter(ch, bytes) {
    const cell = {};
    this.cells.push(cell);
    this.line.push(ch);
    this.lineBytes += bytes;
    this.echoStep().pieces.push({text: ch, cell});
  }

  // The line has ended: what is still to be drawn of it goes in one piece, with the line end.
  echoLineEnd(end) {
    const pieces = this.echoStep().pieces;
    let text = '';
    while (pieces.length > 0 && pieces[pieces.length - 1].cell) text = pieces.pop().text + text;
    pieces.push({text: text + end, cell: null});
  }

  // Takes characters back from the end of the line: those not yet drawn are simply not drawn;
  // of the rest, the screen is erased from the first one taken on.
  eraseLast(count) {
    while (count-- > 0 && this.line.length > 0) {
      this.lineBytes -= utf8Length(this.line.pop().codePointAt(0));
      const cell = this.cells.pop();
      const pieces = this.echo ? this.echo.pieces : [];
      if (pieces.length > 0 && pieces[pieces.length - 1].cell === cell) {
        pieces.pop();
      } else {
        this.echoStep().eraseFrom = cell;
      }
    }
  }

  // Takes typed text into lines while the game has little left to read.
  takeIntoLines() {
    const ORDINARY_END = /[\x00-\x08\x0a-\x1f\x7f]/g;  // what ends a run of characters of a line
    while (this.untaken.length > 0 && this.typed.length < LineDiscipline.TAKEN_AHEAD &&
           !this.inputEnded && !this.gameOver) {
      const data = this.untaken[0];
      let i = this.untakenAt;
      while (i < data.length && this.typed.length < LineDiscipline.TAKEN_AHEAD && !this.inputEnded) {
        const code = data.charCodeAt(i);
        if (code === 13 || code === 10) {
          this.echoLineEnd('\r\n');
          this.send(this.line.join('') + '\n');
          i += code === 13 && data.charCodeAt(i + 1) === 10 ? 2 : 1;  // CR LF is one line end
        } else if (code === 0x7f || code === 8) {
          this.eraseLast(1);
          ++i;
        } else if (code === 0x15) {  // Ctrl-U: the whole line
          this.eraseLast(this.line.length);
          ++i;
        } else if (code === 4) {  // Ctrl-D: the line as it is, or the end of input
          if (this.line.length > 0) {
            this.echoLineEnd('');
            this.send(this.line.join(''));
          } else {
            this.inputEnded = true;
            this.wakeGame();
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
            if (this.lineBytes + bytes > LineDiscipline.LINE_BYTES) break;
            const ch = String.fromCodePoint(point);
            this.echoCharacter(ch, bytes);
            i += ch.length;
          }
          i = runEnd;
        } else {
          ++i;  // other control characters are not typed into a line
        }
      }
      this.untakenAt = i;
      if (this.untakenAt >= data.length) {
        this.untaken.shift();
        this.untakenAt = 0;
      }
    }
    if (this.inputEnded || this.gameOver) {
      this.untaken = [];
      this.untakenAt = 0;
    }
  }

  // Text typed, pasted or tapped, as a terminal receives it.
  typedText(data) {
    if (this.gameOver || this.inputEnded) return;
    if (data.length > 1 && data[0] === '\x1b') return;  // arrows and other keys without a character
    this.untaken.push(data);
    this.takeIntoLines();
  }

  // The game reads: the next byte typed, -1 (EOF) at the end of input, or -2 when there is none yet.
  take() {
    const b = this.typed.take();
    if (b >= 0) return b;
    return this.inputEnded ? -1 : -2;
  }

  // The game waits for a line: resolves once something has been typed. What was typed ahead and
  // not yet taken into lines is taken once the terminal has drawn the game's answer.
  waitForTyped() {
    if (this.untaken.length > 0) this.drawing.inOrder(() => this.takeIntoLines());
    return new Promise((resolve) => this.wake = resolve);
  }

  // Whether the game waits with nothing typed ahead: the player's turn.
  get playersTurn() {
    return this.wake !== null && this.untaken.length === 0;
  }

  end() {
    this.gameOver = true;
    this.wake = null;
  }
}
LineDiscipline.encoder = new TextEncoder();
