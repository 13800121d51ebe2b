// The game's global state, all of it ready before main runs.
#include "items/items.h"
#include "state/state.h"

constinit player character = {
  "",
  &weapons[0],
  &armors[0], &armors[0], &armors[0], &armors[0], &armors[0],
  &armors[0], &armors[0], &armors[0], &armors[0],
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
