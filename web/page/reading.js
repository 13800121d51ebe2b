// The reading view: the game's screen as text that a phone can show at a readable size.
//
// Where the 80 by 24 grid would be too small to read, the page draws the same screen as lines
// of text at a reader's size, wrapped at the width of the screen; each clearing of the screen
// starts a fresh page. A picture drawn in characters (the title's) is art, not text to wrap:
// it is scaled to fit whole. The game, and what it is sent, are the same in both views: the
// terminal still takes the game's output and the keys, and this view is drawn from its screen.
'use strict';

class ReadingView {
  constructor(term, element) {
    this.term = term;
    this.element = element;
    this.on = false;
    this.clearedAt = null;  // a marker on the first row of the screen since its last clearing
    this.shown = null;      // what is drawn, as a key
    this.drawing = false;
    this.characterWidth = null;  // of the monospace font, in font sizes
    // The game clears the screen with ESC [ 2 J: the screen's first row is then the first of
    // the fresh page. The terminal clears it as usual after this.
    term.parser.registerCsiHandler({final: 'J'}, (params) => {
      if (params[0] === 2) {
        if (this.clearedAt) this.clearedAt.dispose();
        this.clearedAt = term.registerMarker(-term.buffer.active.cursorY);
      }
      return false;
    });
    term.onWriteParsed(() => this.soon());
    term.onCursorMove(() => this.soon());
    element.addEventListener('click', () => term.focus());  // a tap opens the keyboard
  }

  show(on) {
    this.on = on;
    this.element.hidden = !on;
    this.shown = null;
    if (on) this.draw();
  }

  soon() {
    if (!this.on || this.drawing) return;
    this.drawing = true;
    requestAnimationFrame(() => {
      this.drawing = false;
      this.draw();
    });
  }

  // The width of a character of the view's monospace font against its size.
  measureCharacters() {
    const probe = document.createElement('span');
    probe.className = 'probe';
    probe.textContent = 'M'.repeat(40);
    this.element.appendChild(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    if (width > 0) this.characterWidth = width / 40 / 100;
  }

  draw() {
    if (!this.on) return;
    const from = this.clearedAt && !this.clearedAt.isDisposed ? this.clearedAt.line : null;
    const lines = screenLines(this.term, from);
    const key = JSON.stringify(lines) + ` ${this.element.clientWidth} ${this.element.clientHeight}`;
    if (key === this.shown) return;
    this.shown = key;
    if (this.characterWidth === null) this.measureCharacters();
    const found = pictures(lines.map((l) => l.text));
    const drawn = [];
    let next = 0;
    for (const [first, last] of found) {
      for (; next < first; ++next) drawn.push(textLine(lines[next]));
      drawn.push(this.picture(lines.slice(first, last + 1), lines.length - (last + 1 - first)));
      next = last + 1;
    }
    for (; next < lines.length; ++next) drawn.push(textLine(lines[next]));
    this.element.replaceChildren(...drawn);
    this.element.scrollTop = this.element.scrollHeight;  // where the game and the player are
  }

  // A picture, scaled so that all of it is in sight: as wide as the view at most, and no
  // higher than the room the screen's text leaves (a third of the view at least).
  picture(lines, textLines) {
    const block = document.createElement('div');
    block.className = 'picture';
    const columns = Math.max(...lines.map((l) => l.text.length), 1);
    const style = getComputedStyle(this.element);
    const across = (name) => parseFloat(style[name]) || 0;
    const width = this.element.clientWidth - across('paddingLeft') - across('paddingRight') - 1;
    const tall = this.element.clientHeight - across('paddingTop') - across('paddingBottom');
    const textHeight = textLines * (parseFloat(style.lineHeight) || 22);
    const height = Math.max(tall / 3, tall - textHeight);
    const lineHeight = 1.15;
    const size = Math.min(16, width / (columns * (this.characterWidth || 0.6)),
                          height / (lines.length * lineHeight));
    block.style.fontSize = `${Math.max(2, Math.floor(size * 8) / 8)}px`;
    block.style.lineHeight = String(lineHeight);
    for (const line of lines) {
      const row = document.createElement('div');
      row.className = 'line art';
      row.textContent = line.text === '' ? '\u00a0' : line.text;
      block.appendChild(row);
    }
    return block;
  }
}

// A line of text: its indentation left out (a narrow screen has no room for it), wrapped by
// the page, with the cursor where the terminal has it.
function textLine(line) {
  const row = document.createElement('div');
  row.className = 'line';
  const indent = line.text.length - line.text.trimStart().length;
  const text = line.text.slice(indent);
  if (line.cursor === null) {
    row.textContent = text === '' ? '\u00a0' : text;
    return row;
  }
  const at = Math.max(0, line.cursor - indent);
  const padded = text.padEnd(at, ' ');
  row.append(padded.slice(0, at));
  const cursor = document.createElement('span');
  cursor.className = 'cursor';
  cursor.textContent = padded.slice(at, at + 1) || '\u00a0';
  row.append(cursor, padded.slice(at + 1));
  return row;
}
