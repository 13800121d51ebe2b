// Two clears with something between them, for the clears scenarios (tests/scenarios/windows.toml).
//
// Whatever came between must be gone after the second clear, which may be left out only when
// nothing came. Each case ends on a screen that names it alone, and waits for Enter.
#include <cstdio>
#include <iostream>
#include <string>

#include "console/conio.h"

namespace {

struct between_clears {
  const char* name;
  void (*what)();
};

const between_clears cases[] = {
  {"nothing", [] {}},
  {"text waiting in the buffer", [] { std::printf("text written, not yet on the screen"); }},
  // Back at its start: the cursor is where the first clear left it, as though nothing came.
  {"text on the screen", [] {
     std::printf("text on the screen already, the cursor back in the corner\r");
     std::fflush(stdout);
   }},
  {"a line read", [] {
     std::string line;
     std::getline(std::cin, line);
   }},
  {"the cursor moved", [] { gotoxy(30, 12); }},
};

}  // namespace

int main() {
  for (const between_clears& c : cases) {
    clrscr();
    c.what();
    clrscr();
    std::printf("%s", c.name);
    getche();
  }
  return 0;
}
