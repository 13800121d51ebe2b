// Writes standard output by every way the game and its libraries have, for the output scenarios
// of the Windows build (tests/scenarios/windows.toml).
//
// Each line names its way. On the console all of them must land in the console layer's one
// buffer, in the order written: the lines come out in order, with one console write for all of
// them. To a file they are the C runtime's, as ever. With OUTPUT_PROBE=interrupt in its
// environment it shows a line, writes another and waits for Ctrl-C without showing it: the
// interrupt that ends it must still bring that line onto the console.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "console/conio.h"

int main() {
  const char* const mode = std::getenv("OUTPUT_PROBE");
  if (mode != nullptr && std::strcmp(mode, "interrupt") == 0) {
    catch_interrupts(die_of_interrupt);
    std::cout << "waiting for Ctrl-C" << std::endl;
    std::cout << "written before Ctrl-C\n";
    for (;;) Sleep(1000);
  }
  const char view[] = "fwrite\n";
  std::cout << "cout " << 1 << '\n';
  std::fwrite(view, 1, sizeof view - 1, stdout);
  std::fputs("fputs\n", stdout);
  std::printf("printf %d\n", 2);
  std::fprintf(stdout, "fprintf %s\n", "stdout");
  std::puts("puts");
  std::fputc('c', stdout);
  std::putc('p', stdout);
  std::putchar('\n');
  cputs("cputs");
  putch('!');
  insline();
  std::cout << "flush" << std::flush;
  std::cout << "\nafter the flush\n";
  getche();
  return 0;
}
