// What reaches the line discipline from the player's keys: a keyboard's keys, what an on-screen
// keyboard inserts or composes, and pastes.
//
// A keyboard's keys go through the terminal (xterm.js). An on-screen keyboard sends no key
// presses worth the name: Android's send every commit as a key event with the code 229, then the
// text as an input event, often inside a composition (the keyboard's suggestions growing until a
// word is committed). The terminal would take those a moment later, by looking at what its
// textarea gained, and lose a commit that comes after the look or mix up a character and the
// Enter that follows it within a millisecond. So the page takes them itself, at once, in the
// order they come: the inserted text, the line ends and erases, and the word being composed,
// which is echoed as it grows and sent as committed.
'use strict';

// Whether a key event stands for no key of its own: a commit or composition that the input
// events that follow carry.
function keyOfInput(event) {
  return event.keyCode === 229 || event.key === 'Process' || event.key === 'Unidentified';
}

function takeKeys(term, line) {
  const textarea = term.textarea;
  let keyDown = false;  // a key of a keyboard is down: the terminal takes what it types
  let composed = 0;     // the characters of the word being composed, echoed for now

  term.onData((data) => line.typedText(data));

  textarea.addEventListener('keydown', (event) => {
    keyDown = !keyOfInput(event) && !event.isComposing;
  }, true);
  window.addEventListener('keyup', () => {
    keyDown = false;
  }, true);
  textarea.addEventListener('blur', () => {
    keyDown = false;
  });

  // The word being composed stands in the line as it grows, and is replaced by what is
  // committed; the game sees only the committed word, with the rest of its line.
  function compose(text) {
    line.eraseLast(composed);
    const before = line.line.length;
    line.typedText(text);
    return line.line.length - before;
  }
  const element = term.element;
  for (const name of ['compositionstart', 'compositionupdate', 'compositionend']) {
    element.addEventListener(name, (event) => {
      event.stopPropagation();  // the terminal's own handling would take it a second time
      if (name === 'compositionstart') {
        composed = 0;
      } else if (name === 'compositionupdate') {
        composed = compose(event.data || '');
      } else {
        compose(event.data || '');
        composed = 0;
        textarea.value = '';
      }
    }, true);
  }

  textarea.addEventListener('beforeinput', (event) => {
    if (keyDown || event.isComposing || event.inputType === 'insertCompositionText') return;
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
    line.typedText(text);
  });

  // A paste is typed text, taken at once; neither the terminal nor its textarea need a copy of
  // it (the terminal would make one with every line end changed, of a paste of megabytes).
  element.addEventListener('paste', (event) => {
    event.preventDefault();
    event.stopPropagation();
    if (event.clipboardData) line.typedText(event.clipboardData.getData('text/plain'));
  }, true);

  // Tab goes on to the page's controls, as everywhere on a page; the tab character is Ctrl-I,
  // as on any terminal. A key event of an on-screen keyboard is left to the input events.
  term.attachCustomKeyEventHandler((event) => !keyOfInput(event) &&
      !(event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey));
}
