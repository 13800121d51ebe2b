// The game's global state, all of it ready before main runs.
#include "items/items.h"
#include "sound/nfmod.h"
#include "state/state.h"

// Constant-initialised, so they exist before any initialisation that runs code.
constinit NFMOD tsong;
constinit NFMOD ingame;
constinit NFMOD endgame;

constinit player character = {
  "",
  &weapons[0],
  &armors[0], &armors[0], &armors[0], &armors[0], &armors[0],
  &armors[0], &armors[0], &armors[0], &armors[0],
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {
// Runs during initialisation, after the constant-initialised objects above.
const bool armours_filled = (fill_armors(), true);
}  // namespace
