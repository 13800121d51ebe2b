// The command reader: compass directions, the warp to the gate, and Quit.
#include <iostream>
#include <string>
#include <string_view>

#include "city/city.h"
#include "game/game.h"

void move(int d) {
  if (d == 0) character.y += 1;
  if (d == 1) character.x += 1;
  if (d == 2) character.y -= 1;
  if (d == 3) character.x -= 1;
}

namespace {

struct direction_word {
  std::string_view word;
  int loc::*exit;
};

const direction_word directions[] = {
  {"North", &loc::canmoven},
  {"East",  &loc::canmovee},
  {"South", &loc::canmoves},
  {"West",  &loc::canmovew},
};

}  // namespace

void get_input() {
  std::string line;
  // A refused direction reads the next line at once, without a new view.
  for (;;) {
    // No line left to read: nothing more can happen, so the game ends as on Quit.
    if (!std::getline(std::cin, line)) end_game(0);
    bool refused = false;
    for (int d = 0; d < 4; ++d) {
      if (line != directions[d].word) continue;
      // Exits are judged by the location last shown, not looked up again by position.
      if (locs[loc1][loc2].*directions[d].exit == 0)
        move(d);
      else
        refused = true;
    }
    if (line == std::string_view("Wild Harbor")) {
      character.x = 1;
      character.y = 5;
    }
    if (line == std::string_view("Quit")) end_game(0);
    if (!refused) return;
    std::cout << "Cannot go that way!\n";
  }
}
