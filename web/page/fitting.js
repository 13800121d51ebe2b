// The terminal's 80 by 24 cells fitted to the window, as large as the room allows.
//
// Cells grow with the font in proportion, so the size that fills the room follows from one
// measurement of the terminal as it is; one or two more find the size exactly, whatever the
// font's own width and height. A room fitted before (a phone turned back) takes its size from
// memory, and a room that has not changed (the line below only wider or narrower, as the
// music's hint goes) is left as it is, so that the music starting then finds the page free.
'use strict';

class Fitting {
  constructor(term, main, below) {
    this.term = term;
    this.main = main;
    this.below = below;
    this.screen = term.element.querySelector('.xterm-screen');
    this.fitted = null;       // the room last fitted, as a key
    this.sizes = new Map();   // room: the font size found for it
    this.fontSet = null;
    this.measurements = 0;    // of the terminal's box, for whoever watches the page
    this.onFitted = null;     // called with the font size once a room is fitted
    this.grid = true;         // the terminal is drawn (not the reading view)
  }

  static SMALLEST = 4;
  static STEP = 1 / 8;  // of a CSS pixel: font sizes are found to this

  // The room for the page: the part of it in sight (the visual viewport, which on a phone
  // leaves out the on-screen keyboard), at the page's own scale, whatever the player has zoomed
  // in. Nothing sticks out of the page (page.css), so the room never grows with the terminal.
  room() {
    const page = document.documentElement;
    let width = page.clientWidth, height = page.clientHeight;
    const seen = window.visualViewport;
    if (seen) {
      width = Math.min(width, seen.width * seen.scale);
      height = Math.min(height, seen.height * seen.scale);
    }
    return {width, height};
  }

  box() {
    ++this.measurements;
    return this.screen.getBoundingClientRect();
  }

  // A font size. Rows are a little taller than the font's own, by a device pixel at the usual
  // sizes: at some sizes the font's underscores fall just below a row of its own height, and
  // are cut off. The same share at every size, so that a larger font never has shorter rows.
  setFont(size) {
    if (this.fontSet === size) return;
    this.fontSet = size;
    const lineHeight = 1 + 1.001 / (10 * window.devicePixelRatio);
    if (this.term.options.lineHeight !== lineHeight) this.term.options.lineHeight = lineHeight;
    this.term.options.fontSize = size;
  }

  // The largest font, in steps of an eighth of a pixel, that puts the terminal and the lines
  // below it in the room: the same room gives the same font, so the fitting settles.
  fit(again = false) {
    const {width, height} = this.room();
    const below = this.below.offsetHeight;
    const key = `${width} ${height} ${below} ${this.term.cols} ${this.term.rows}`;
    if (key === this.fitted && !again) return;
    if (again) this.sizes.clear();
    this.fitted = key;
    this.main.style.height = `${height}px`;
    const across = width - 4, down = height - below - 12;
    const step = Fitting.STEP;
    let size = this.sizes.get(key) ?? this.term.options.fontSize;
    this.fontSet = null;
    this.setFont(size);
    let box = this.box();
    if (box.width === 0) {
      this.fitted = null;  // not laid out yet
      return;
    }
    const fits = (b) => b.width <= across && b.height <= down;
    for (let tries = 0; tries < 4; ++tries) {
      const ratio = Math.min(across / box.width, down / box.height);
      let next = Math.max(Fitting.SMALLEST, Math.floor((size * ratio) / step) * step);
      if (fits(box) && next <= size + step) break;  // it fits, and a step more would not
      if (!fits(box) && next >= size) next = size - step;
      if (next === size) break;
      size = next;
      this.setFont(size);
      box = this.box();
    }
    while (!fits(box) && size > Fitting.SMALLEST) {
      size -= step;
      this.setFont(size);
      box = this.box();
    }
    this.sizes.set(key, size);
    // Centred in the room, on a whole pixel (on half a one, a row's underscores can fall
    // outside it).
    const content = box.height + below;
    this.main.style.paddingTop = `${Math.max(0, Math.floor((height - content) / 2))}px`;
    if (this.onFitted) this.onFitted(size);
  }

  // The font the grid would have in the room, worked out from the terminal as it is drawn now
  // without drawing it again.
  wouldHave() {
    const {width, height} = this.room();
    const b = this.screen.getBoundingClientRect();
    if (b.width === 0) return null;
    const size = this.term.options.fontSize;
    return size * Math.min((width - 4) / b.width, (height - this.below.offsetHeight - 12) / b.height);
  }
}
