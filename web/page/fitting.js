// The terminal's 80 by 24 cells fitted to the window, as large as the room allows.
//
// Each change of the terminal's font costs a drawing of all its rows, and a slow phone takes a
// good part of a second for a few. So the size is worked out first from the font's own measures
// (its character's width and height against its size, as the terminal takes them, from a
// canvas), set once, and measured once to be sure; a room fitted before (a phone turned back)
// takes its size from memory, and a room that has not changed (the line below only wider or
// narrower, as the music's hint goes) is left as it is, so that the music starting then finds
// the page free.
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
    this.font = null;         // {width, height} of a character at a font size of 1 px
    this.measurements = 0;    // of the terminal's box, for whoever watches the page
    this.chosen = null;       // the font size the room was given
    this.drawnBox = null;     // the terminal's box at the font it is drawn at: {width, height, size}
    this.later = null;        // the drawing at the size scaled to, to come
    // The line below's height as the grid has it: in the reading view it takes another, and
    // the grid's font is worked out with the grid's.
    this.gridBelow = Sizing.gridBelow;
  }

  // The room, the font's measures and the grid's size in the room are the first layout's
  // (Sizing, web/layout.js), which placed the grid before the page was first drawn.
  static SETTLE_MS = 250;  // the window unchanged this long: the terminal is drawn at its size

  box() {
    ++this.measurements;
    return this.screen.getBoundingClientRect();
  }

  // The monospace font's character, as the terminal measures it: its width and its height
  // (the font's ascent and descent) against its size. Measured again once the page's fonts
  // have loaded; null where the browser's canvas does not tell.
  measureFont() {
    this.font = Sizing.fontMeasures(this.term.options.fontFamily);
  }

  // The largest size whose cells, as the terminal lays them out (whole device pixels for a
  // row's height), fit across by down; null where the font's measures are not known.
  predict(across, down) {
    return Sizing.predictFor(this.font, this.term.cols, this.term.rows, across, down);
  }

  // The size to open the terminal at in this room, before it is drawn: so that its first
  // drawing is at its size (16 px where the font's measures are not known).
  static firstSize(family, cols, rows, below) {
    const {width, height} = Sizing.room();
    return Sizing.predictFor(Sizing.fontMeasures(family), cols, rows, Sizing.across(width),
                              Sizing.down(height, Sizing.gridBelow ?? below.offsetHeight)) ?? 16;
  }

  // A font size. Rows are a little taller than the font's own, by a device pixel at the usual
  // sizes: at some sizes the font's underscores fall just below a row of its own height, and
  // are cut off. The same share at every size, so that a larger font never has shorter rows.
  setFont(size) {
    if (this.term.options.fontSize === size && this.fontSet === size) return;
    this.fontSet = size;
    const lineHeight = Sizing.lineHeight();
    if (this.term.options.lineHeight !== lineHeight) this.term.options.lineHeight = lineHeight;
    this.term.options.fontSize = size;
  }

  // The largest font, in steps of an eighth of a pixel, that puts the terminal and the lines
  // below it in the room: the same room gives the same font, so the fitting settles.
  //
  // With `soon` (the window has just changed: a phone turned, its keyboard up) and the font's
  // measures known, the terminal as drawn is scaled to the size at once, and drawn anew at that
  // size a moment later, once the window has stayed as it is: a turn of the phone shows the
  // terminal fitted within a frame, and the drawing that a new font costs comes after it.
  fit(again = false, {soon = false} = {}) {
    const {width, height} = Sizing.room();
    const below = this.below.offsetHeight;
    this.gridBelow = below;
    const key = `${width} ${height} ${below} ${this.term.cols} ${this.term.rows}`;
    if (key === this.fitted && !again) return;
    if (again) this.sizes.clear();
    this.fitted = key;
    this.main.style.height = `${height}px`;
    const across = Sizing.across(width), down = Sizing.down(height, below);
    const step = Sizing.STEP;
    if (this.font === null) this.measureFont();
    let size = this.sizes.get(key) ?? this.predict(across, down) ?? this.term.options.fontSize;
    clearTimeout(this.later);
    this.chosen = size;
    if (soon && this.font !== null && this.drawnBox && this.drawnBox.size !== size) {
      this.scaleTo(size, height, below);
      this.later = setTimeout(() => {
        this.fitted = null;
        this.fit();
      }, Fitting.SETTLE_MS);
      return;
    }
    this.unscale();
    this.setFont(size);
    let box = this.box();
    if (box.width === 0) {
      this.fitted = null;  // not laid out yet
      return;
    }
    const fits = (b) => b.width <= across && b.height <= down;
    // Without the font's measures, the size is found from the terminal's: cells grow with the
    // font in proportion, so a few trials find it.
    for (let tries = 0; tries < 4 && this.font === null; ++tries) {
      const ratio = Math.min(across / box.width, down / box.height);
      let next = Math.max(Sizing.SMALLEST, Math.floor((size * ratio) / step) * step);
      if (fits(box) && next <= size + step) break;  // it fits, and a step more would not
      if (!fits(box) && next >= size) next = size - step;
      if (next === size) break;
      size = next;
      this.setFont(size);
      box = this.box();
    }
    while (!fits(box) && size > Sizing.SMALLEST) {
      size -= step;
      this.setFont(size);
      box = this.box();
    }
    this.sizes.set(key, size);
    this.chosen = size;
    this.drawnBox = {width: box.width, height: box.height, size};
    this.centre(box.height, height, below);
  }

  // Centred in the room, on a whole pixel (on half a one, a row's underscores can fall
  // outside it).
  centre(terminalHeight, height, below) {
    const content = terminalHeight + below;
    this.main.style.paddingTop = `${Math.max(0, Math.floor((height - content) / 2))}px`;
  }

  // The terminal as drawn at its font, scaled to what it would be at `size`.
  scaleTo(size, height, below) {
    const drawn = this.drawnBox, k = size / drawn.size;
    const holder = this.term.element.parentElement, element = this.term.element;
    holder.style.width = `${drawn.width * k}px`;
    holder.style.height = `${drawn.height * k}px`;
    element.style.transformOrigin = '0 0';
    element.style.transform = `scale(${k})`;
    document.body.dataset.fit = 'scaled';
    this.centre(drawn.height * k, height, below);
  }

  unscale() {
    const holder = this.term.element.parentElement, element = this.term.element;
    holder.style.width = holder.style.height = element.style.transform = '';
    document.body.dataset.fit = 'drawn';
  }

  // The font the grid would have in the room, worked out from the terminal as it is drawn now
  // without drawing it again.
  wouldHave() {
    const {width, height} = Sizing.room();
    const below = this.gridBelow ?? this.below.offsetHeight;
    if (this.font === null) this.measureFont();
    const across = Sizing.across(width), down = Sizing.down(height, below);
    const predicted = this.predict(across, down);
    if (predicted !== null) return predicted;
    const b = this.screen.getBoundingClientRect();
    if (b.width === 0) return null;
    const size = this.term.options.fontSize;
    return size * Math.min(across / b.width, down / b.height);
  }
}
