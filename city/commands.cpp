// The command reader: compass directions, the warp to the gate, and Quit.
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

#include "city/city.h"
#include "console/conio.h"
#include "state/state.h"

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

constexpr direction_word directions[] = {
  {"North", &loc::canmoven},
  {"East",  &loc::canmovee},
  {"South", &loc::canmoves},
  {"West",  &loc::canmovew},
};

// A line is a command only when it is a command word whole, and none is longer than "Wild
// Harbor": a line is kept up to one character more than that, so that a longer line still
// matches no word, and the rest of it is read and let go. However long a line is typed, the
// game holds no more of it than this.
constexpr std::size_t kept_characters = sizeof "Wild Harbor";

}  // namespace

bool read_line(std::string& line) { return read_stream_line(line, kept_characters); }

void get_input() {
  std::string line;
  // A refused direction reads the next line at once, without a new view.
  for (;;) {
    // No line left to read: nothing more can happen, so the game ends as on Quit.
    if (!read_line(line)) end_game(0);
    const std::string_view typed = line;
    bool refused = false;
    for (int d = 0; d < 4; ++d) {
      if (typed != directions[d].word) continue;
      // Exits are judged by the location last shown, not looked up again by position.
      if (locs[loc1][loc2].*directions[d].exit == 0)
        move(d);
      else
        refused = true;
    }
    if (typed == "Wild Harbor") {
      character.x = 1;
      character.y = 5;
    }
    if (typed == "Quit") end_game(0);
    if (!refused) return;
    std::cout << "Cannot go that way!\n";
  }
}
