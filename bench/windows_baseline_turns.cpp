// The console's own cost of a turn on Windows: the least program that answers piped lines the
// way exile.exe does when a line is no command. For every line it clears the console twice
// (the turn's clear and the view's, each reading the buffer's size, blanking every cell and
// putting the cursor in the corner), writes the view of the courthouse steps and flushes before
// it reads the next line, as the game does; standard output has a buffer, as the game's has.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

void clear() {
  std::fflush(stdout);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return;
  DWORD written = 0;
  FillConsoleOutputCharacterA(GetStdHandle(STD_OUTPUT_HANDLE), ' ',
                              DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), COORD{0, 0}, &written);
  SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{0, 0});
}

}  // namespace

int main() {
  static const char view[] =
      "Courthouse Steps\n"
      "The steps of which your exile begins.\n"
      "Possible Exits: North \n"
      "\n"
      "> ";
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
    std::setvbuf(stdout, nullptr, _IOFBF, 16 * 1024);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    clear();
    clear();
    std::fputs(view, stdout);
    std::fflush(stdout);
  }
  return 0;
}
