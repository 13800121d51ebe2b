// The view of the location where the character stands.
#include <iostream>
#include <string>

#include "city/city.h"
#include "console/conio.h"
#include "game/game.h"

void draw_loc() {
  // Every row is visited; should two share a position, the later one stays on screen.
  for (int i = 0; i < locations_per_area; ++i) {
    const loc& here = locs[parea][i];
    if (here.x != character.x || here.y != character.y) continue;
    loc1 = parea;
    loc2 = i;
    clrscr();
    // The view is drawn at every turn: it is put together first and written in one piece.
    std::string view;
    view.reserve(sizeof here.name + sizeof here.desc + 64);
    view.append(here.name).append("\n").append(here.desc).append("\nPossible Exits: ");
    if (here.canmoven == 0) view.append("North ");
    if (here.canmovee == 0) view.append("East ");
    if (here.canmoves == 0) view.append("South ");
    if (here.canmovew == 0) view.append("West ");
    view.append("\n\n> ");
    std::cout << view;
  }
}
