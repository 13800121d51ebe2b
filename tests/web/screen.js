// What the page's terminal shows, worked out from the game's texts: a screen of 80 by 24 cells.
//
// It takes text as a terminal does (line ends starting the next row at its left edge, tabs to
// the next stop of eight, long rows wrapping, the screen scrolling at the bottom) and is cleared
// before each of the texts that open a screen, as the game clears it.
'use strict';

class Screen {
  constructor(columns = 80, rows = 24) {
    this.columns = columns;
    this.rows = rows;
    this.clear();
  }

  clear() {
    this.cells = Array.from({length: this.rows}, () => Array(this.columns).fill(' '));
    this.x = 0;
    this.y = 0;
    this.pendingWrap = false;  // the last column is written: the next character starts a new row
  }

  newLine() {
    this.x = 0;
    this.pendingWrap = false;
    if (this.y < this.rows - 1) {
      this.y += 1;
    } else {
      this.cells.shift();
      this.cells.push(Array(this.columns).fill(' '));
    }
  }

  write(text) {
    for (const ch of text) {
      if (ch === '\n') {
        this.newLine();
      } else if (ch === '\r') {
        this.x = 0;
        this.pendingWrap = false;
      } else if (ch === '\t') {
        if (!this.pendingWrap)
          this.x = Math.min(this.columns - 1, (Math.floor(this.x / 8) + 1) * 8);
      } else {
        if (this.pendingWrap) this.newLine();
        this.cells[this.y][this.x] = ch;
        if (this.x === this.columns - 1)
          this.pendingWrap = true;
        else
          this.x += 1;
      }
    }
  }

  // The rows as text, each without the blanks at its end.
  text() {
    return this.cells.map((row) => row.join('').trimEnd());
  }
}

// Where the last cleared screen of a step's output begins: the last place where one of the
// texts that open a screen is printed, or -1 when the step clears nothing.
function lastScreenStart(printed, openers) {
  let start = -1;
  for (const opener of openers) start = Math.max(start, printed.lastIndexOf(opener));
  return start;
}

// Plays one step onto the screen: what the player typed is echoed where the cursor stands, then
// the game prints, clearing the screen before the last text that opens one.
function playStep(screen, typed, printed, openers) {
  screen.write(typed.replace(/\x04/g, ''));
  const start = lastScreenStart(printed, openers);
  if (start < 0) {
    screen.write(printed);
  } else {
    screen.clear();
    screen.write(printed.slice(start));
  }
}

// What the page reads out for assistive technology once the game waits after a step: what the
// step printed from its last cleared screen on, when that holds more than blanks.
function readOut(printed, openers) {
  const start = lastScreenStart(printed, openers);
  const text = start < 0 ? printed : printed.slice(start);
  return text.trim() === '' ? [] : [text];
}

module.exports = {
  Screen,
  playStep,
  readOut
};
