// The console's own cost of a turn on Windows read from a player: the least programs that answer
// lines the way exile.exe does when a line is no command and the game has to wait for it. For
// every line they write the view of the courthouse steps and flush before reading the next line,
// as the game does when nothing is typed ahead, on a standard output with a buffer, as the
// game's has. They flush even when the lines come from a file, so each stands for a line typed
// while the screen was shown. With no argument they first clear the console as such a turn must
// (every cell blanked with one fill, the cursor put in the corner); with "write" they only write,
// which is the least a turn can cost: its view has to be on the screen before the player reads
// it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>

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
  static const char view[] =
      "Courthouse Steps\n"
      "The steps of which your exile begins.\n"
      "Possible Exits: North \n"
      "\n"
      "> ";
  const bool clears = !(argc > 1 && std::strcmp(argv[1], "write") == 0);
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
    std::setvbuf(stdout, nullptr, _IOFBF, 16 * 1024);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (clears) clear();
    std::fputs(view, stdout);
    std::fflush(stdout);
  }
  return 0;
}
