// exile: start-up, the title screen, then the city one turn at a time until an ending.
#include <iostream>

#include "city/city.h"
#include "console/conio.h"
#include "game/arguments.h"
#include "game/game.h"
#include "state/state.h"

int main(int argc, char** argv) {
  if (const auto status = answer_arguments(argc, argv, std::cout, std::cerr)) {
    keep_error_on_screen(*status);
    return *status;
  }
  catch_lost_output(end_game);
  catch_interrupts(end_by_interrupt);
  name_the_window();
  start_up();
  gtitle();
  for (;;) {
    clrscr();
    draw_loc();
    trigger();
    get_input();
  }
}
