// Buttons for what the screen asks for, so that a game can be played with one thumb.
//
// When the game waits, the screen it wrote is read for the choices it offers: the numbers of a
// menu just above the prompt ("1: New Game"), the words after "Possible Exits: ", and, on any
// other screen of text (a story told, "Press enter to start playing.."), Enter. A tap sends exactly what typing would: the line emptied, then the number or the word,
// then the line end. The buttons go as soon as a line is sent, and come back with the next
// screen's; a screen with no such choice has none. They are buttons of the page, so the
// keyboard (Tab) and screen readers reach them too.
'use strict';

// The choices on a screen (screenLines): [{label, sends}].
function choicesOn(lines) {
  const at = lines.findIndex((l) => l.cursor !== null);
  if (at < 0) return [];
  const cursorLine = lines[at].text;
  const exits = lines.slice(0, at + 1).reverse().find((l) => /^Possible Exits:/.test(l.text.trim()));
  if (exits) {
    return exits.text.trim().replace(/^Possible Exits:/, '').trim().split(/\s+/).filter(Boolean)
        .map((word) => ({label: word, sends: word}));
  }
  // A menu: its numbered lines right above the prompt, blank lines between them and it.
  if (/^[>\s]*$/.test(cursorLine)) {
    let i = at - 1;
    while (i >= 0 && lines[i].text.trim() === '') --i;
    const menu = [];
    for (; i >= 0; --i) {
      const item = /^\s*(-?[0-9]+)\s*:\s*(\S.*?)\s*$/.exec(lines[i].text);
      if (!item) break;
      menu.unshift({label: `${item[1]}: ${item[2]}`, sends: item[1]});
    }
    if (menu.length > 0) return menu;
  }
  // Any other screen of text waits for a key (a story told, a press of Enter asked for).
  return lines.some((l) => l.text.trim() !== '') ? [{label: 'Enter', sends: ''}] : [];
}

class Choices {
  constructor(term, element, send) {
    this.term = term;
    this.element = element;
    this.send = send;
    this.offered = '';
  }

  // The game waits for the player: the screen's choices, as buttons.
  offer() {
    const choices = choicesOn(screenLines(this.term));
    const key = JSON.stringify(choices);
    if (key === this.offered) return;
    const hadFocus = this.element.contains(document.activeElement);
    this.offered = key;
    this.element.replaceChildren(...choices.map((choice) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'choice';
      button.textContent = choice.label;
      button.addEventListener('click', () => {
        this.withdraw();
        this.send(`\x15${choice.sends}\r`);
      });
      return button;
    }));
    // A player who chose with the keyboard goes on from the next screen's first choice.
    if (hadFocus) (this.element.querySelector('button') ?? this.term).focus();
  }

  withdraw() {
    if (this.offered === '[]') return;
    const hadFocus = this.element.contains(document.activeElement);
    this.offered = '[]';
    this.element.replaceChildren();
    if (hadFocus) this.element.focus();  // kept near, for the next screen's choices
  }
}
