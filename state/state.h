// What the game's flow and the city share: the character record and the one way out of the game.
#pragma once

struct weap;   // the catalogue rows that the slots refer to (items/items.h)
struct armor;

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

// The one way out of the game (state/ending.cpp): every ending calls it with its exit status, and
// it stops the music before the process ends. Never returns.
[[noreturn]] void end_game(int status);

// The way out for an interrupt (Ctrl-C, the terminal hanging up, a request to end): the same,
// but the process then ends as the interrupt would have ended it. Called on the thread that
// catch_interrupts (console) gives it; never returns.
[[noreturn]] void end_by_interrupt(int interrupt);
