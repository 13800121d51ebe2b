// What assistive technology reads out.
//
// The terminal's own live region would read out everything drawn, also the screens that the
// game clears at once (a room shown and cleared for its story at the same moment). Instead the
// page reads out what stays: when the game waits for the player, the text written since it
// last waited, from the last clearing of the screen on. A picture drawn in characters (the
// title's) is read as a short text in its place, not as lines of #, | and _.
'use strict';

class Reader {
  constructor(term, drawing, region) {
    this.drawing = drawing;
    this.region = region;
    this.toSpeak = new Bytes();
    this.decoder = new TextDecoder();
    const terminalsOwn = term.element.querySelector('.live-region');
    if (terminalsOwn) {
      terminalsOwn.setAttribute('aria-live', 'off');
      terminalsOwn.setAttribute('aria-hidden', 'true');
    }
  }

  static CLEAR = [0x1b, 0x5b, 0x32, 0x4a];  // ESC [ 2 J, which begins every clearing
  static SPOKEN_BYTES = 16384;              // more than a screen's worth

  static lastClear(bytes) {
    const clear = Reader.CLEAR;
    for (let i = bytes.length - clear.length; i >= 0; --i) {
      if (clear.every((b, k) => bytes[i + k] === b)) return i;
    }
    return -1;
  }

  // What the game wrote, as it is written.
  written(bytes) {
    const most = Reader.SPOKEN_BYTES;
    const clear = Reader.lastClear(bytes);
    if (clear >= 0) {
      this.toSpeak = new Bytes();
      bytes = bytes.subarray(clear);
    }
    this.toSpeak.append(bytes.subarray(Math.max(0, bytes.length - most)));
    if (this.toSpeak.length > 2 * most) {
      const kept = this.toSpeak.view().slice(this.toSpeak.length - most);
      this.toSpeak = new Bytes();
      this.toSpeak.append(kept);
    }
  }

  // Reads out the screen's new text, once the terminal shows it. A new paragraph each time, so
  // that the same text twice ("Cannot go that way!") is read twice.
  speak() {
    const text = this.decoder.decode(this.toSpeak.takeAll())
                     .replace(/\x1b\[[0-9;?]*[ -\/]*[@-~]|\x1b[78]/g, '')
                     .replace(/\r/g, '');
    if (text.trim() === '') return;
    this.drawing.inOrder(() => {
      const said = document.createElement('p');
      said.textContent = withoutPictures(text);
      this.region.replaceChildren(said);
    });
  }
}

// ---- pictures drawn in characters

// A line of a picture: its marks are mostly no letters or digits, or it holds a wide gap
// between two of them (prose has a blank or two between its words, a picture has more).
function pictureLine(text) {
  const marks = text.replace(/\s/g, '');
  if (marks === '') return false;
  const letters = (marks.match(/[\p{L}\p{N}]/gu) || []).length;
  return letters * 2 < marks.length || /\S[ \t]{3,}\S/.test(text.trim());
}

// Where a text's pictures lie: [first, last] line numbers of each run of three or more picture
// lines (blank lines inside a run belong to it). A lone line of marks (the ">" of a prompt, a
// row of dashes) is text.
function pictures(lines) {
  const found = [];
  let first = -1, last = -1, count = 0;
  const close = () => {
    if (count >= 3) found.push([first, last]);
    first = last = -1;
    count = 0;
  };
  lines.forEach((text, i) => {
    if (pictureLine(text)) {
      if (first < 0) first = i;
      last = i;
      ++count;
    } else if (text.trim() !== '') {
      close();
    }
  });
  close();
  return found;
}

const PICTURE_TEXT = 'A picture drawn in characters.';

// The text with each picture in it said in a few words.
function withoutPictures(text) {
  const lines = text.split('\n');
  const found = pictures(lines);
  for (let k = found.length - 1; k >= 0; --k) {
    const [first, last] = found[k];
    lines.splice(first, last - first + 1, PICTURE_TEXT);
  }
  return lines.join('\n');
}
