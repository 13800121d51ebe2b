// The turn baseline: the least program that answers piped lines as the game answers no command.
//
// For every line it writes the view of the courthouse steps, the location where a new game
// begins, and flushes before it reads the next line, as the game does before every read.
#include <cstdio>

#include "turn_view.h"

int main() {
  char line[256];
  std::fputs(courthouse_view, stdout);
  std::fflush(stdout);
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::fputs(courthouse_view, stdout);
    std::fflush(stdout);
  }
  return 0;
}
