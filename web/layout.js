// The page's first layout, made before its first frame is drawn: the view (the grid or the
// reading view) and the places of the grid and the line below, where they will stay once the
// game's screen is drawn, so that nothing moves as the page comes in.
//
// The page runs it before anything is shown (`blocking="render"`), once the page and its style
// sheets are in. The grid's size is worked out as the page's fitting does (web/page/fitting.js),
// from the monospace font's own measures; page.js takes over from here.
'use strict';

// The room and the grid's font in it, shared with the page's fitting.
class Sizing {
  static STEP = 1 / 8;  // of a CSS pixel: font sizes are found to this
  static SMALLEST = 4;
  static READABLE = 12;  // CSS pixels: a grid whose font would be smaller is read as text

  // The room for the page: the part of it in sight (the visual viewport, which on a phone
  // leaves out the on-screen keyboard), at the page's own scale, whatever the player has zoomed
  // in. Nothing sticks out of the page (page.css), so the room never grows with the terminal.
  static room() {
    const page = document.documentElement;
    let width = page.clientWidth, height = page.clientHeight;
    const seen = window.visualViewport;
    if (seen) {
      width = Math.min(width, seen.width * seen.scale);
      height = Math.min(height, seen.height * seen.scale);
    }
    return {width, height};
  }

  // The monospace font's character, as the terminal measures it: its width and its height
  // (the font's ascent and descent) against its size; null where the browser's canvas does
  // not tell.
  static fontMeasures(family) {
    try {
      const canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1) :
                                                              document.createElement('canvas');
      const context = canvas.getContext('2d');
      context.font = `100px ${family}`;
      const metrics = context.measureText('W');
      const height = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
      if (metrics.width > 0 && height > 0) return {width: metrics.width / 100, height: height / 100};
    } catch (e) {
      // the fitting measures the terminal instead
    }
    return null;
  }

  static lineHeight() {
    return 1 + 1.001 / (10 * window.devicePixelRatio);
  }

  // The grid's box at a font size, as the terminal lays out its cells (whole device pixels for
  // a row's height).
  static gridBox(font, cols, rows, size) {
    const dpr = window.devicePixelRatio;
    return {
      width: cols * size * font.width,
      height: (rows * Math.floor(Math.ceil(size * font.height * dpr) * Sizing.lineHeight())) / dpr,
    };
  }

  // The largest size whose cells fit across by down; null where the font's measures are not
  // known.
  static predictFor(font, cols, rows, across, down) {
    if (!font) return null;
    const step = Sizing.STEP, lineHeight = Sizing.lineHeight();
    let size = Math.floor(Math.min(across / (cols * font.width),
                                   down / (rows * font.height * lineHeight)) / step) * step;
    while (size > Sizing.SMALLEST) {
      const b = Sizing.gridBox(font, cols, rows, size);
      if (b.width <= across && b.height <= down) break;
      size -= step;
    }
    return Math.max(Sizing.SMALLEST, size);
  }

  // The room the grid has across and down: the page's, less the line below and a margin.
  static across(width) {
    return width - 4;
  }

  static down(height, below) {
    return height - below - 12;
  }

  static gridBelow = null;  // the line below's height beside the grid, as first laid out
}

// The view the player chose, remembered from one visit to the next ('reading' or 'grid'), or
// null.
const VIEW_KEY = 'exile-view';
function rememberedView() {
  try {
    const chosen = localStorage.getItem(VIEW_KEY);
    return chosen === 'reading' || chosen === 'grid' ? chosen : null;
  } catch (e) {
    return null;  // no storage for the page: the choice holds for this visit
  }
}

// The title's grid, its view and its place, before the terminal is made.
(function firstLayout() {
  const COLUMNS = 80, ROWS = 24;
  const main = document.querySelector('main');
  const below = document.getElementById('below');
  const terminal = document.getElementById('terminal');
  const {width, height} = Sizing.room();
  const font = Sizing.fontMeasures('monospace');
  Sizing.gridBelow = below.offsetHeight;
  const size = Sizing.predictFor(font, COLUMNS, ROWS, Sizing.across(width),
                                 Sizing.down(height, Sizing.gridBelow));
  const chosen = rememberedView();
  const reading = chosen ? chosen === 'reading' : size !== null && size < Sizing.READABLE;
  main.style.height = `${height}px`;
  if (reading) {
    document.body.classList.add('reading');
    document.getElementById('reading').hidden = false;
  } else if (size !== null) {
    // The grid's room is kept for it, centred as the fitting centres it.
    const box = Sizing.gridBox(font, COLUMNS, ROWS, size);
    terminal.style.width = `${box.width}px`;
    terminal.style.height = `${box.height}px`;
    const content = box.height + Sizing.gridBelow;
    main.style.paddingTop = `${Math.max(0, Math.floor((height - content) / 2))}px`;
  }
})();
