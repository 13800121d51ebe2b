// What the game writes for a line that is no command on the courthouse steps, where a new game
// begins: the view that the turn baselines write for each line (baseline_turns.cpp,
// windows_baseline_turns.cpp).
#pragma once

inline constexpr char courthouse_view[] =
    "Courthouse Steps\n"
    "The steps of which your exile begins.\n"
    "Possible Exits: North \n"
    "\n"
    "> ";
