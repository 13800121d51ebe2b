// Numbers typed at the menus.
#include <iostream>
#include <limits>

#include "game/game.h"
#include "state/state.h"

bool read_number(int& value) {
  int typed = 0;
  if (std::cin >> typed) {
    value = typed;
    return true;
  }
  // Nothing more will come: the game cannot go on.
  if (std::cin.eof()) end_game(0);
  // No number on this line: throw the line away, so that the question reads a fresh one.
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return false;
}
