// The city's one area: eight locations on a grid. Only the trig flags change while playing.
#include "city/city.h"

int parea = 0;
int loc1 = 0;
int loc2 = 0;

// Exit flags N E S W: 0 is an open exit. Story kinds: 0 the exile, 1 the sentence, 2 the resolve,
// 3 the death, 4 the escape; trig 1 marks a location whose story is told (or that has none).
loc locs[areas][locations_per_area] = {{
  // name, desc,
  //   N  E  S  W   x  y  locchange locdir trig type
  {"Courthouse Steps",
   "The steps of which your exile begins.",
     0, 1, 1, 1,  0, 0,  0, 0,  1, 0},
  {"City Streets",
   "The street in front of the courthouse steps.\n"
   "Every journey has it's first steps, trite but true, even here.",
     1, 0, 0, 1,  0, 1,  0, 0,  0, 0},
  {"City Streets",
   "The shadows of this street corner hide your presence.",
     0, 1, 1, 0,  1, 1,  0, 0,  1, 0},
  {"City Streets",
   "Cats linger about your legs.\n"
   "Watch out, they're black.",
     0, 1, 0, 0,  1, 2,  0, 0,  0, 1},
  {"Dead End",
   "You stand in an alley, an alley of which there is no exit.\n"
   "The guards push on, and death is certain.",
     1, 1, 1, 1,  0, 2,  0, 0,  0, 3},
  {"City Streets",
   "The guards are patrol this area...",
     0, 1, 0, 1,  1, 3,  0, 0,  0, 2},
  {"City Streets",
   "The site of the city gate means your freedom,\n"
   "and the light will mean much distance.",
     0, 1, 0, 1,  1, 4,  0, 0,  1, 0},
  {"City Gate",
   "You made it to the gate.",
     1, 1, 1, 1,  1, 5,  1, 0,  0, 4},
}};
