// The Windows console's own cost of a turn: the least program that plays one, for bench/windows.
//
// Each line is answered as exile.exe answers a line that is no command when nothing is typed
// ahead: the view of the courthouse steps, flushed before the next read. It flushes even when
// the lines come from a file, so each stands for a line typed while the screen was shown. With
// no argument each turn first clears the console as such a turn must; with "write" it only
// writes, the least a turn can cost, since its view has to be on the screen before the player
// reads it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "turn_view.h"

namespace {

void clear() {
  std::fflush(stdout);
  DWORD written = 0;
  FillConsoleOutputCharacterW(GetStdHandle(STD_OUTPUT_HANDLE), L' ', DWORD(SHRT_MAX) * SHRT_MAX,
                              COORD{0, 0}, &written);
  SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{0, 0});
}

}  // namespace

int main(int argc, char** argv) {
  const bool clears = !(argc > 1 && std::strcmp(argv[1], "write") == 0);
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
    std::setvbuf(stdout, nullptr, _IOFBF, 16 * 1024);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (clears) clear();
    std::fputs(courthouse_view, stdout);
    std::fflush(stdout);
  }
  return 0;
}
