// Interrupts on the web page, which sends none: closing the tab ends everything with it.
#include <cstdio>
#include <cstdlib>

#include "console/conio.h"
#include "console/screen.h"

void catch_interrupts(void (*)(int)) {}

void die_of_interrupt(int interrupt) {
  screen::put_back();
  std::_Exit(128 + interrupt);
}

void leave_at_once(int status) {
  std::fflush(stdout);
  screen::put_back();
  std::_Exit(status);
}
