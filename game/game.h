// The game flow: the character record, the start-up sequence, the title screen and character
// creation. main (game/main.cpp) runs them in that order and then the turn loop.
#pragma once

#include "items/items.h"

struct player {
  char name[100];
  const weap* w;  // every slot refers to a catalogue row; "None" when empty
  const armor* head;
  const armor* neck;
  const armor* torso;
  const armor* arms;
  const armor* hands;
  const armor* ring;
  const armor* waist;
  const armor* legs;
  const armor* feet;
  int race;
  int sclass;
  int hpmax;
  int hp;
  int str;
  int def;
  int xp;
  int nxp;
  int lvl;
  int x;  // grid column, growing towards the east
  int y;  // grid row, growing towards the north
};

// The one character of the game, for the life of the process.
extern player character;

// Writes the "debug" log, starts the audio engine (or ends the process with status 1) and loads
// the three songs. Called once, first thing in main.
void start_up();

// The title picture and the New Game / Load Game / Exit Game menu; returns once a character
// has been created, ends the process with status 0 on Exit Game.
void gtitle();

// Says that loading is not available, then creates a new character. Called by gtitle.
void load_game();

// Asks for race and class, sets up the character and switches to the in-game song.
void new_game();

// The one way out of the game (game/ending.cpp): every ending calls it with its exit status, and
// it stops the music before the process ends. Never returns.
[[noreturn]] void end_game(int status);

// The way out for an interrupt (Ctrl-C, the terminal hanging up, a request to end): the same,
// but the process then ends as the interrupt would have ended it. Called on the thread that
// catch_interrupts (console) gives it; never returns.
[[noreturn]] void end_by_interrupt(int interrupt);

// Reads a number from standard input for a menu question. A line without a number (letters, a
// lone sign, a number beyond 32 bits) is discarded and gives false; at the end of input the game
// ends with status 0.
bool read_number(int& value);
