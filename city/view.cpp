// The view of the location where the character stands.
#include <cstdio>
#include <string>

#include "city/city.h"
#include "console/conio.h"
#include "state/state.h"

namespace {

// What the view writes for a location: its name, its description, the open exits and the
// prompt. Nothing of it changes while the game runs, so each is put together once, the first
// time the location is shown, and written in one piece every turn after.
const std::string& view_of(int area, int i) {
  static std::string views[areas][locations_per_area];
  std::string& view = views[area][i];
  if (!view.empty()) return view;
  const loc& here = locs[area][i];
  view.append(here.name).append("\n").append(here.desc).append("\nPossible Exits: ");
  if (here.canmoven == 0) view.append("North ");
  if (here.canmovee == 0) view.append("East ");
  if (here.canmoves == 0) view.append("South ");
  if (here.canmovew == 0) view.append("West ");
  view.append("\n\n> ");
  return view;
}

}  // namespace

void draw_loc() {
  // Every row is visited; should two share a position, the later one stays on screen.
  for (int i = 0; i < locations_per_area; ++i) {
    const loc& here = locs[parea][i];
    if (here.x != character.x || here.y != character.y) continue;
    loc1 = parea;
    loc2 = i;
    clrscr();
    // Straight into the C stream that std::cout writes to, without its formatting: the view is
    // written every turn, and this is most of what a turn costs.
    const std::string& view = view_of(parea, i);
    std::fwrite(view.data(), 1, view.size(), stdout);
  }
}
