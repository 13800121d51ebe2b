// The view of the location where the character stands.
#include <iostream>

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
    std::cout << here.name << '\n' << here.desc << '\n' << "Possible Exits: ";
    if (here.canmoven == 0) std::cout << "North ";
    if (here.canmovee == 0) std::cout << "East ";
    if (here.canmoves == 0) std::cout << "South ";
    if (here.canmovew == 0) std::cout << "West ";
    std::cout << "\n\n> ";
  }
}
